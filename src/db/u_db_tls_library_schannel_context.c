/* The security context of a session's Schannel TLS, for u_db_tls_library_schannel.cpp. Apart, in C, because
 * its layout comes from the client library's own headers (those of the very Connector/C built for the
 * program, which scripts/build-windows keeps beside its public ones), which C++ cannot read. They need the
 * TLS switch on, as the library's own sources have it. */
#define HAVE_TLS
#include <ma_schannel.h>

CtxtHandle *TlsSchannelContext(MYSQL *handle)
{
    /* Built with Schannel, the client library keeps the session's state there. */
    if (!handle || !handle->net.pvio || !handle->net.pvio->ctls || !handle->net.pvio->ctls->ssl)
        return NULL;
    return &((SC_CTX *)handle->net.pvio->ctls->ssl)->hCtxt;
}
