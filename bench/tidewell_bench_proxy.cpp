// tidewell-bench-proxy: a TCP relay that stands for a distant MySQL server.
//
//   tidewell-bench-proxy <target port> <delay in milliseconds> [--mbit R] [target host]
//
// Listens on 127.0.0.1 on a free port, writes that port on its standard output, then forwards every
// connection to the target. Each chunk read in either direction is written out once the delay has
// passed since it arrived, in order: a round trip costs twice the delay, while chunks that follow one
// another close behind travel together, so without --mbit the relay adds latency and never limits
// throughput. With --mbit, each direction of each connection is also a link of R Mbit/s (counting the
// bytes relayed): a chunk first waits for the link to be free, takes its time on it (8 bits a byte at
// R Mbit/s), then the delay. Runs until it is terminated.

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

struct TChunk
{
    std::vector<char> Bytes; // empty: the sender has finished
    TClock::time_point Due;
};

// One direction of one connection: a reader queues what arrives, a writer sends it out when it is due.
class TDirection
{
public:
    TDirection(int from, int to, std::chrono::milliseconds delay, double mbit)
        : FFrom(from), FTo(to), FDelay(delay), FMbit(mbit)
    {
    }

    void Read()
    {
        // On a capped link, small pieces leave one after the other as they would on a wire, instead of a
        // large read arriving whole at the end of its time on the link.
        std::vector<char> buffer(FMbit > 0 ? 16 * 1024 : 256 * 1024);
        for (;;) {
            const ssize_t count = ::read(FFrom, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR)
                continue;
            Push(count > 0 ? std::vector<char>(buffer.begin(), buffer.begin() + count) : std::vector<char>());
            if (count <= 0)
                return;
        }
    }

    void Write()
    {
        for (;;) {
            const TChunk chunk = Pop();
            std::this_thread::sleep_until(chunk.Due);
            if (chunk.Bytes.empty()) {
                ::shutdown(FTo, SHUT_WR);
                return;
            }
            if (!WriteAll(chunk.Bytes)) {
                // the other side is gone: wake the reader of this direction so that it ends too
                ::shutdown(FFrom, SHUT_RDWR);
                ::shutdown(FTo, SHUT_RDWR);
                return;
            }
        }
    }

private:
    void Push(std::vector<char> bytes)
    {
        const std::lock_guard lock(FMutex);
        TClock::time_point sent = TClock::now();
        if (FMbit > 0) {
            // Serialised on the link: a chunk starts once the ones before it are through.
            sent = std::max(sent, FLinkFree) +
                   std::chrono::duration_cast<TClock::duration>(
                       std::chrono::duration<double>(double(bytes.size()) * 8 / (FMbit * 1e6)));
            FLinkFree = sent;
        }
        FQueue.push_back({std::move(bytes), sent + FDelay});
        FReady.notify_one();
    }

    TChunk Pop()
    {
        std::unique_lock lock(FMutex);
        FReady.wait(lock, [this] { return !FQueue.empty(); });
        TChunk chunk = std::move(FQueue.front());
        FQueue.pop_front();
        return chunk;
    }

    bool WriteAll(const std::vector<char> &bytes) const
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t count = ::send(FTo, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            done += size_t(count);
        }
        return true;
    }

    int FFrom;
    int FTo;
    std::chrono::milliseconds FDelay;
    double FMbit;                 // 0: no cap
    TClock::time_point FLinkFree; // when the last chunk queued is through the link
    std::mutex FMutex;
    std::condition_variable FReady;
    std::deque<TChunk> FQueue;
};

// Both sockets of a relayed connection, closed when the last of its four threads lets go.
struct TConnection
{
    TConnection(int client, int server, std::chrono::milliseconds delay, double mbit)
        : Client(client), Server(server), Up(client, server, delay, mbit), Down(server, client, delay, mbit)
    {
    }
    ~TConnection()
    {
        ::close(Client);
        ::close(Server);
    }
    int Client;
    int Server;
    TDirection Up;
    TDirection Down;
};

void NoDelay(int socket)
{
    // the delay must be the only one: no coalescing of small writes on top of it
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int ConnectTo(const std::string &host, int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    if (socket < 0 || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (socket >= 0)
            ::close(socket);
        return -1;
    }
    NoDelay(socket);
    return socket;
}

void Relay(int client, const std::string &host, int port, std::chrono::milliseconds delay, double mbit)
{
    const int server = ConnectTo(host, port);
    if (server < 0) {
        std::perror("tidewell-bench-proxy: connect");
        ::close(client);
        return;
    }
    NoDelay(client);
    const auto connection = std::make_shared<TConnection>(client, server, delay, mbit);
    std::thread([connection] { connection->Up.Read(); }).detach();
    std::thread([connection] { connection->Up.Write(); }).detach();
    std::thread([connection] { connection->Down.Read(); }).detach();
    std::thread([connection] { connection->Down.Write(); }).detach();
}

int Listen()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (socket < 0 || ::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(socket, 64) != 0 || ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("tidewell-bench-proxy: listen");
        std::exit(1);
    }
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    return socket;
}

int Usage()
{
    std::fprintf(stderr, "usage: tidewell-bench-proxy <target port> <delay ms> [--mbit R] [target host]\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        return Usage();
    const int port = std::atoi(argv[1]);
    const std::chrono::milliseconds delay(std::atoi(argv[2]));
    double mbit = 0;
    std::string host = "127.0.0.1";
    bool hostGiven = false;
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--mbit" && i + 1 < argc) {
            char *end = nullptr;
            mbit = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(mbit > 0))
                return Usage();
        } else if (!hostGiven && argument.rfind("--", 0) != 0) {
            host = argument;
            hostGiven = true;
        } else {
            return Usage();
        }
    }
    std::signal(SIGPIPE, SIG_IGN);

    const int listener = Listen();
    for (;;) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client >= 0)
            Relay(client, host, port, delay, mbit);
        else if (errno != EINTR)
            std::perror("tidewell-bench-proxy: accept");
    }
}
