#pragma once

#include "db/u_db_local_client.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <firebird/Interface.h>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

// The calls of a session on a Firebird server, each run on a helper thread of the session's own while the
// calling thread (the user interface's) goes on handling its events, and each bounded: a server that
// stops answering (switched off, its cable pulled, its process stopped) is given up after the limit,
// whatever the system's TCP keep-alive would take. The client library then closes its side of the
// connection (IAttachment::cancelOperation with fb_cancel_abort), the call fails, and so does every later
// call of that attachment, at once.
//
// A file opened by its path (the embedded engine) needs none of this: its calls run on the calling thread
// as they are, at no cost.
//
// Threading: the calling thread is the user-interface thread; one call at a time. A call made from an
// event handled meanwhile is refused (the session is busy), never run alongside.
class TLocalServerCalls
{
public:
    explicit TLocalServerCalls(int limitSeconds);
    // Ends the helper thread (no call is under way: calls are made and waited for by the calling thread).
    ~TLocalServerCalls();
    TLocalServerCalls(const TLocalServerCalls &) = delete;
    TLocalServerCalls &operator=(const TLocalServerCalls &) = delete;

    // The attachment that a call past the limit aborts, held until replaced (null before the attachment
    // exists: an attach that waits longer cannot be aborted, and only its connection time-out bounds it).
    void SetAttachment(Firebird::IAttachment *attachment);

    // Runs call on the helper thread and returns once it ended, raising what it raised. Past the limit the
    // connection is aborted and, once the call has given up, EDatabaseError says so.
    void Run(const std::function<void()> &call);

private:
    void Work();
    void Abort();

    const int FLimitSeconds;
    Firebird::IAttachment *FAttachment = nullptr; // one reference of our own
    bool FRunning = false;                        // the calling thread's: a call is under way

    // The hand-over between the two threads: each side first watches the flag it waits for a little
    // while (a row of a result read ahead by the client library is there within microseconds, and the
    // next call comes as soon), then sleeps on its condition; the flags change under the mutex, so that
    // a sleeper always hears of it.
    std::mutex FMutex;
    std::condition_variable FCallReady;
    std::condition_variable FCallEnded;
    std::atomic<bool> FPending = false;
    std::atomic<bool> FEnded = false;
    std::atomic<bool> FQuit = false;
    const std::function<void()> *FCall = nullptr;
    std::exception_ptr FError;
    std::thread FThread;
};

// FbGuard for a session that may be on a server: with calls, the call runs through them, bounded;
// without (a file opened by its path), it runs here as it is.
template <typename F> decltype(auto) FbGuard(TLocalServerCalls *calls, F &&call)
{
    using TResult = decltype(call());
    if (!calls)
        return FbGuard(std::forward<F>(call));
    if constexpr (std::is_void_v<TResult>) {
        FbGuard([&] { calls->Run(call); });
    } else {
        std::optional<TResult> result;
        FbGuard([&] { calls->Run([&] { result.emplace(call()); }); });
        return TResult(std::move(*result));
    }
}

// FbEnd for a session that may be on a server, as FbGuard above.
template <typename T, typename F> void FbEnd(TLocalServerCalls *calls, TFbRef<T> &object, F &&end)
{
    FbEnd(object, std::forward<F>(end), [calls](auto &&call) { FbGuard(calls, call); });
}
