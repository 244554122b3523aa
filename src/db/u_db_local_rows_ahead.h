#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <firebird/Interface.h>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The rows of an open cursor fetched by a thread of their own, ahead of the caller, for a file opened by
// its path: there the engine runs in the caller's thread, and reading a row costs about as much as the
// caller's work on it. Rows go over in blocks, so that the two threads meet once in many rows.
//
// Threading: made, taken from and stopped by one thread, the caller's; the cursor is used by the helper
// thread alone until Stop returns.
class TLocalRowsAhead
{
public:
    TLocalRowsAhead(Firebird::IResultSet *cursor, unsigned messageLength);
    // Stops the thread.
    ~TLocalRowsAhead();
    TLocalRowsAhead(const TLocalRowsAhead &) = delete;
    TLocalRowsAhead &operator=(const TLocalRowsAhead &) = delete;

    // The next row, copied into row: true, or false at the end of the result; raises what the fetch that
    // reached it raised. None once the thread is stopped and every row it fetched has been taken.
    std::optional<bool> Take(std::vector<unsigned char> &row);
    // Ends the thread once the block it fetches is complete; the rows fetched stay to be taken.
    void Stop();

private:
    struct TBlock
    {
        std::vector<unsigned char> Rows;
        int Count = 0;
        int Taken = 0;
        bool End = false; // the result ends after its rows
        std::exception_ptr Error;
    };
    void Work();
    void Fill(TBlock &block);

    Firebird::IResultSet *const FCursor;
    const unsigned FLength;
    // The block the caller takes its rows from, its own.
    std::optional<TBlock> FCurrent;
    bool FEnded = false; // the end, or the failure, has been taken
    // What the two threads hand over, under the mutex.
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<TBlock> FReady;
    std::vector<TBlock> FFree;
    bool FStopping = false;
    bool FRunning = true;
    // A side that sleeps, so that the other wakes it only then.
    bool FCallerWaits = false;
    bool FThreadWaits = false;
    std::thread FThread;
};
