#include "db/u_db_remote_system_ca.h"

void VerifyAgainstSystemCas(MYSQL *handle)
{
    // Where Debian and most Linux systems keep the certificates of the CAs they trust.
    mysql_optionsv(handle, MYSQL_OPT_SSL_CAPATH, "/etc/ssl/certs");
}
