#include "db/u_db_local.h"

#include "db/u_db_local_client.h"
#include "db/u_db_local_impl.h"
#include "db/u_db_local_legacy_types.h"
#include "db/u_db_local_lock_folder.h"

#include <optional>

namespace {

// Keeps the first failure of a series of clean-up steps that must all run.
class TFirstError
{
public:
    template <typename F> void Run(F &&step)
    {
        try {
            step();
        } catch (const EDatabaseError &error) {
            if (!FError)
                FError = error;
        }
    }
    void RaiseIfAny() const
    {
        if (FError)
            throw *FError;
    }

private:
    std::optional<EDatabaseError> FError;
};

} // namespace

// ---- database

TLocalDatabase::TLocalDatabase() : d(std::make_unique<TImpl>())
{
    d->Default = std::make_unique<TLocalTransaction>(*this);
}

TLocalDatabase::~TLocalDatabase()
{
    try {
        Disconnect();
    } catch (const EDatabaseError &) {
        // the handles are released whatever happens; a destructor has nobody to tell
    }
    d->Default.reset();
    for (TLocalTransaction::TImpl *transaction : std::as_const(d->Transactions))
        transaction->Database = nullptr;
    for (TLocalQuery::TImpl *query : std::as_const(d->Queries)) {
        query->Database = nullptr;
        query->Transaction = nullptr;
    }
}

void TLocalDatabase::Connect()
{
    if (d->Attachment)
        return;
    // A file opened by its path goes through the embedded engine and its lock files.
    if (ServerTimeoutSeconds <= 0)
        RefuseUnsafeLockFolder();
    if (ServerTimeoutSeconds > 0)
        d->ServerCalls = std::make_unique<TLocalServerCalls>(ServerTimeoutSeconds);
    else
        d->ServerCalls.reset();
    // The same limit bounds the first exchange with the server, before any attachment can be aborted.
    const int connectTimeout = ServerTimeoutSeconds;
    try {
        d->Attachment = FbGuard(d->ServerCalls.get(), [&] {
            TFbStatus status;
            return FbAttach(status, DatabaseName, UserName, Password, connectTimeout);
        });
    } catch (const EDatabaseError &) {
        d->ServerCalls.reset();
        throw;
    }
    if (d->ServerCalls)
        d->ServerCalls->SetAttachment(d->Attachment.get());
    try {
        FbGuard(d->ServerCalls.get(), [&] {
            TFbStatus status;
            FbUseLegacyTypes(status, d->Attachment.get());
        });
    } catch (const EDatabaseError &error) {
        // A session that would read the newer types in a form this layer cannot take is no session.
        try {
            Disconnect();
        } catch (const EDatabaseError &) {
            // the first failure is the one to report
        }
        throw EDatabaseError(QStringLiteral("Le serveur Firebird refuse les réglages de la session : ") +
                             error.Message());
    }
}

void TLocalDatabase::Disconnect()
{
    if (!d->Attachment)
        return;
    // Every step runs even when one fails, so that the database always ends disconnected and can be
    // connected again (after a server was lost, for instance); the first failure is raised at the end.
    TFirstError errors;
    for (TLocalQuery::TImpl *query : std::as_const(d->Queries))
        errors.Run([&] { query->CloseCursor(); });
    for (TLocalQuery::TImpl *query : std::as_const(d->Queries))
        query->Unprepare();
    TLocalServerCalls *calls = d->ServerCalls.get();
    for (TLocalTransaction::TImpl *transaction : std::as_const(d->Transactions)) {
        errors.Run([&] {
            FbEnd(calls, transaction->Transaction, [](auto *ending, TFbStatus &status) { ending->rollback(&status); });
        });
    }
    errors.Run([&] { FbEnd(calls, d->Attachment, [](auto *ending, TFbStatus &status) { ending->detach(&status); }); });
    d->ServerCalls.reset();
    errors.RaiseIfAny();
}

bool TLocalDatabase::Connected() const
{
    return d->Attachment != nullptr;
}

TLocalTransaction &TLocalDatabase::DefaultTransaction()
{
    return *d->Default;
}

// ---- transaction

TLocalTransaction::TLocalTransaction(TLocalDatabase &database) : d(std::make_unique<TImpl>())
{
    d->Database = database.d.get();
    d->Database->Transactions.append(d.get());
}

TLocalTransaction::~TLocalTransaction()
{
    if (d->Transaction) {
        try {
            Rollback();
        } catch (const EDatabaseError &) {
            // nothing more can be done from a destructor
        }
    }
    if (d->Database) {
        d->Database->Transactions.removeOne(d.get());
        for (auto *query : std::as_const(d->Database->Queries))
            if (query->Transaction == d.get())
                query->Transaction = nullptr;
    }
}

void TLocalTransaction::StartTransaction()
{
    if (!d->Database || !d->Database->Attachment)
        throw NotConnectedError();
    if (d->Transaction)
        throw EDatabaseError(QStringLiteral("La transaction est déjà active"));
    d->Transaction = FbGuard(d->ServerCalls(), [&] {
        TFbStatus status;
        // The program never writes to the local database.
        return FbStartTransaction(status, d->Database->Attachment.get(), true);
    });
}

bool TLocalTransaction::Active() const
{
    return d->Transaction != nullptr;
}

void TLocalTransaction::CommitRetaining()
{
    if (!d->Transaction)
        throw NotActiveError();
    FbGuard(d->ServerCalls(), [&] {
        TFbStatus status;
        d->Transaction->commitRetaining(&status);
    });
}

void TLocalTransaction::Rollback()
{
    if (!d->Transaction)
        throw NotActiveError();
    // A rollback ends the results read through this transaction: close them first, as a disconnection does.
    TFirstError errors;
    if (d->Database)
        for (auto *query : std::as_const(d->Database->Queries))
            if (query->Transaction == d.get())
                errors.Run([&] { query->CloseCursor(); });
    errors.Run([&] {
        FbEnd(d->ServerCalls(), d->Transaction, [](auto *ending, TFbStatus &status) { ending->rollback(&status); });
    });
    errors.RaiseIfAny();
}
