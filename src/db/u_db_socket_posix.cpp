/*
 * Carries out the socket operations with POSIX calls on the descriptor held in the qintptr. None
 * of them closes it, so it still belongs to its owner, even after Shutdown.
 */
#include "db/u_db_socket.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace RemoteSocket {

void SetBlocking(qintptr socket, bool blocking)
{
    const int fd = int(socket);
    if (fd < 0)
        return;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return;
    // Changes only the O_NONBLOCK bit and keeps the descriptor's other status flags.
    const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    if (wanted != flags)
        fcntl(fd, F_SETFL, wanted);
}

bool Wait(qintptr socket, const TEvents &asked, int timeoutMs, TEvents &came)
{
    pollfd entry{int(socket), 0, 0};
    if (asked.Read)
        entry.events |= POLLIN;
    if (asked.Write)
        entry.events |= POLLOUT;
    if (asked.Except)
        entry.events |= POLLPRI;
    int ready = 0;
    // A signal can interrupt poll before any event, which is no answer, so the wait is made again.
    do {
        ready = poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs);
    } while (ready < 0 && errno == EINTR);
    came = TEvents();
    if (ready == 0)
        return false;
    // poll reports errors and hang-ups even when only writing was asked for.
    came.Read = (entry.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
    came.Write = (entry.revents & POLLOUT) != 0;
    came.Except = (entry.revents & POLLPRI) != 0;
    return true;
}

void Shutdown(qintptr socket)
{
    shutdown(int(socket), SHUT_RDWR);
}

void SetReadTimeout(qintptr socket, int timeoutMs)
{
    // A zero time-out waits for ever.
    const int ms = timeoutMs < 0 ? 0 : timeoutMs;
    // Split into seconds and microseconds: 2500 ms becomes 2 s and 500000 µs.
    const timeval timeout{ms / 1000, (ms % 1000) * 1000};
    setsockopt(int(socket), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

} // namespace RemoteSocket
