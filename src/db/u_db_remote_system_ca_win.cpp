#include "db/u_db_remote_system_ca.h"

void VerifyAgainstSystemCas(MYSQL *handle)
{
    // With Schannel the library checks the certificate against Windows' own store when it is given no CA,
    // but only together with the server's name: it has no option for the chain alone. So without SslCa,
    // VERIFY_CA checks the name as VERIFY_IDENTITY does; SslCa gives the chain alone.
    const my_bool on = 1;
    mysql_optionsv(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
}
