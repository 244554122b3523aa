#include "db/u_db_socket.h"

#include <winsock2.h>

namespace RemoteSocket {

void SetBlocking(qintptr socket, bool blocking)
{
    if (SOCKET(socket) == INVALID_SOCKET)
        return;
    // Windows cannot tell a socket's mode; setting it again when it is already so is harmless.
    u_long nonBlocking = blocking ? 0 : 1;
    ioctlsocket(SOCKET(socket), FIONBIO, &nonBlocking);
}

bool Wait(qintptr socket, const TEvents &asked, int timeoutMs, TEvents &came)
{
    // WSAPoll rejects POLLPRI; out-of-band data is what select reports as an exception, and a failed
    // connection attempt too, so the whole wait goes through select.
    fd_set readSet;
    fd_set writeSet;
    fd_set exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    const SOCKET handle = SOCKET(socket);
    if (asked.Read)
        FD_SET(handle, &readSet);
    if (asked.Write)
        FD_SET(handle, &writeSet);
    // A connection that failed or was reset shows in the exception set only: it is read, so that the
    // client library meets the failure.
    FD_SET(handle, &exceptSet);
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int ready = select(0, &readSet, &writeSet, &exceptSet, timeoutMs < 0 ? nullptr : &timeout);
    came = TEvents();
    if (ready == 0)
        return false;
    if (ready == SOCKET_ERROR) {
        // A socket the system no longer knows: the library's next read fails and says why.
        came.Read = true;
        return true;
    }
    const bool failed = FD_ISSET(handle, &exceptSet) != 0;
    came.Read = FD_ISSET(handle, &readSet) != 0 || (failed && !asked.Except);
    came.Write = FD_ISSET(handle, &writeSet) != 0;
    came.Except = failed && asked.Except;
    return true;
}

void Shutdown(qintptr socket)
{
    shutdown(SOCKET(socket), SD_BOTH);
}

void SetReadTimeout(qintptr socket, int timeoutMs)
{
    // In milliseconds here; 0 waits for ever.
    const DWORD timeout = timeoutMs < 0 ? 0 : DWORD(timeoutMs);
    setsockopt(SOCKET(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&timeout), sizeof timeout);
}

} // namespace RemoteSocket
