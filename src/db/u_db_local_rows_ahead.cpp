#include "db/u_db_local_rows_ahead.h"

#include "db/u_db_local_client.h"

#include <cstring>

namespace {

// Rows a block holds, and blocks fetched ahead at most: a few thousand rows, a few MiB at most. The two
// threads meet once a block, so that waking one another (tens of microseconds) weighs little on a row.
constexpr int BlockRows = 256;
constexpr size_t BlocksAhead = 8;

} // namespace

TLocalRowsAhead::TLocalRowsAhead(Firebird::IResultSet *cursor, unsigned messageLength)
    : FCursor(cursor), FLength(messageLength)
{
    FFree.resize(BlocksAhead);
    for (TBlock &block : FFree)
        block.Rows.resize(size_t(BlockRows) * messageLength);
    FThread = std::thread([this] { Work(); });
}

TLocalRowsAhead::~TLocalRowsAhead()
{
    Stop();
}

void TLocalRowsAhead::Stop()
{
    {
        const std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FChanged.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void TLocalRowsAhead::Work()
{
    for (;;) {
        TBlock block;
        {
            std::unique_lock lock(FMutex);
            FThreadWaits = true;
            FChanged.wait(lock, [this] { return FStopping || !FFree.empty(); });
            FThreadWaits = false;
            if (FStopping) {
                FRunning = false;
                if (FCallerWaits)
                    FChanged.notify_all();
                return;
            }
            block = std::move(FFree.back());
            FFree.pop_back();
        }
        Fill(block);
        const bool last = block.End;
        {
            const std::lock_guard lock(FMutex);
            FReady.push_back(std::move(block));
            if (last)
                FRunning = false;
            if (FCallerWaits)
                FChanged.notify_all();
        }
        if (last)
            return;
    }
}

void TLocalRowsAhead::Fill(TBlock &block)
{
    block.Count = 0;
    block.Taken = 0;
    try {
        // One status for the block: getting and disposing of one costs a few hundred instructions, a
        // good part of a row's fetch outside the engine.
        TFbStatus status;
        while (block.Count < BlockRows) {
            unsigned char *row = block.Rows.data() + size_t(block.Count) * FLength;
            const int result = FbGuard([&] { return FCursor->fetchNext(&status, row); });
            if (result != Firebird::IStatus::RESULT_OK) {
                block.End = true;
                return;
            }
            ++block.Count;
        }
    } catch (...) {
        block.Error = std::current_exception();
        block.End = true;
    }
}

std::optional<bool> TLocalRowsAhead::Take(std::vector<unsigned char> &row)
{
    for (;;) {
        if (FEnded)
            return false;
        if (FCurrent && FCurrent->Taken < FCurrent->Count) {
            std::memcpy(row.data(), FCurrent->Rows.data() + size_t(FCurrent->Taken) * FLength, FLength);
            ++FCurrent->Taken;
            return true;
        }
        if (FCurrent && FCurrent->End) {
            FEnded = true;
            if (FCurrent->Error)
                std::rethrow_exception(FCurrent->Error);
            return false;
        }
        // The block is used up: it goes back to the thread, and the next one is taken.
        std::unique_lock lock(FMutex);
        if (FCurrent) {
            FFree.push_back(std::move(*FCurrent));
            FCurrent.reset();
            if (FThreadWaits)
                FChanged.notify_all();
        }
        FCallerWaits = true;
        FChanged.wait(lock, [this] { return !FReady.empty() || !FRunning; });
        FCallerWaits = false;
        if (FReady.empty())
            return std::nullopt;
        FCurrent = std::move(FReady.front());
        FReady.pop_front();
    }
}
