#pragma once

#include <QtGlobal>

// What the remote session needs of the operating system's sockets, one source file per system (chosen by
// CMake): the client library hands its socket over while a statement is under way, and waits on it are
// made here so that each one is bounded.
namespace RemoteSocket {

// The events waited for, and those that came. An error or a hang-up comes as Read, so that the client
// library reads it and fails.
struct TEvents
{
    bool Read = false;
    bool Write = false;
    bool Except = false;
};

// Gives the socket the blocking mode asked; a socket that cannot be changed is left as it is.
void SetBlocking(qintptr socket, bool blocking);
// Waits up to timeoutMs (for ever when negative) for one of the events asked, and says which came; false
// when the time ran out first.
bool Wait(qintptr socket, const TEvents &asked, int timeoutMs, TEvents &came);
// Ends the connection both ways, so that whatever reads or writes it next fails at once.
void Shutdown(qintptr socket);

// The socket's own time-out for reads, which bounds each wait of a blocking call: timeoutMs, or none when
// negative. For a session whose TLS library keeps the client library to its blocking calls
// (NonBlockingKeepsTls, u_db_tls_library.h).
void SetReadTimeout(qintptr socket, int timeoutMs);

} // namespace RemoteSocket
