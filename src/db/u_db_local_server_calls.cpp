#include "db/u_db_local_server_calls.h"

#include "support/u_clock.h"
#include "support/u_common.h"
#include "support/u_exceptions.h"
#include "support/u_scope_guard.h"

#include <chrono>

namespace {

using namespace std::chrono_literals;

// How long a side watches for the other before it sleeps: far longer than a row already read ahead takes,
// far shorter than a wait for the network.
constexpr auto WatchFor = 100us;
// A call still under way then is waited for this long before the window's events are first handled...
constexpr auto FirstWait = 20ms;
// ...and then they are handled this often until it ends.
constexpr auto EventsEvery = 10ms;

// True once flag is set, false when it was not within WatchFor; lets the other thread run meanwhile, on
// a computer of one core too.
bool Watch(const std::atomic<bool> &flag)
{
    const auto until = std::chrono::steady_clock::now() + WatchFor;
    do {
        for (int i = 0; i < 256; ++i)
            if (flag.load(std::memory_order_acquire))
                return true;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < until);
    return flag.load(std::memory_order_acquire);
}

} // namespace

TLocalServerCalls::TLocalServerCalls(int limitSeconds) : FLimitSeconds(limitSeconds), FThread([this] { Work(); }) {}

TLocalServerCalls::~TLocalServerCalls()
{
    {
        const std::lock_guard lock(FMutex);
        FQuit = true;
    }
    FCallReady.notify_one();
    FThread.join();
    SetAttachment(nullptr);
}

void TLocalServerCalls::SetAttachment(Firebird::IAttachment *attachment)
{
    // A reference of our own: a call that detaches releases the caller's, and the abort may come just then.
    if (attachment)
        attachment->addRef();
    if (FAttachment)
        FAttachment->release();
    FAttachment = attachment;
}

void TLocalServerCalls::Run(const std::function<void()> &call)
{
    if (FRunning)
        throw EDatabaseError(QStringLiteral("La base de données est occupée par un autre appel"));
    FRunning = true;
    const TScopeGuard idle([this] { FRunning = false; });
    FCall = &call;
    FError = nullptr;
    FEnded.store(false, std::memory_order_relaxed);
    {
        const std::lock_guard lock(FMutex);
        FPending.store(true, std::memory_order_release);
    }
    FCallReady.notify_one();

    bool aborted = false;
    if (!Watch(FEnded)) {
        const qint64 deadline = SteadyMs() + qint64(FLimitSeconds) * 1000;
        const auto ended = [this] { return FEnded.load(std::memory_order_acquire); };
        std::unique_lock lock(FMutex);
        bool done = FCallEnded.wait_for(lock, FirstWait, ended);
        while (!done) {
            lock.unlock();
            DoEvents();
            if (!aborted && FAttachment && SteadyMs() >= deadline) {
                aborted = true;
                Abort();
            }
            lock.lock();
            done = FCallEnded.wait_for(lock, EventsEvery, ended);
        }
    }
    const std::exception_ptr error = std::exchange(FError, nullptr);
    if (aborted)
        throw EDatabaseError(QStringLiteral("Le serveur Firebird n'a pas répondu en %1 s : la connexion est abandonnée")
                                 .arg(FLimitSeconds));
    if (error)
        std::rethrow_exception(error);
}

void TLocalServerCalls::Abort()
{
    try {
        TFbStatus status;
        FAttachment->cancelOperation(&status, fb_cancel_abort);
    } catch (const Firebird::FbException &) {
        // An attachment already gone has nothing left to abort; the call ends on its own.
    }
}

void TLocalServerCalls::Work()
{
    const auto asked = [this] {
        return FPending.load(std::memory_order_acquire) || FQuit.load(std::memory_order_acquire);
    };
    for (;;) {
        if (!Watch(FPending)) {
            std::unique_lock lock(FMutex);
            FCallReady.wait(lock, asked);
        }
        if (FQuit.load(std::memory_order_acquire))
            return;
        FPending.store(false, std::memory_order_relaxed);
        try {
            (*FCall)();
        } catch (...) {
            FError = std::current_exception();
        }
        {
            const std::lock_guard lock(FMutex);
            FEnded.store(true, std::memory_order_release);
        }
        FCallEnded.notify_one();
    }
}
