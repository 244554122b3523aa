#pragma once

#include "support/u_exceptions.h"

#include <QString>
#include <firebird/Interface.h>
#include <memory>
#include <utility>

// The Firebird client library's entry points, shared by the local session and the test fixture.

Firebird::IMaster *FbMaster();
Firebird::IUtil *FbUtil();
// The dispatcher, which routes a database name to the embedded engine or to a server.
Firebird::IProvider *FbProvider();

// A status for a series of calls: a failing call throws Firebird::FbException.
class TFbStatus : public Firebird::ThrowStatusWrapper
{
public:
    TFbStatus() : ThrowStatusWrapper(FbMaster()->getStatus()) {}
    ~TFbStatus() { status->dispose(); }
    TFbStatus(const TFbStatus &) = delete;
    TFbStatus &operator=(const TFbStatus &) = delete;
};

// The client library's message for a status vector, on one line.
QString FbErrorMessage(const Firebird::IStatus *status);
// The first error code of a status vector (isc_login, isc_network_error, ...); 0 when it holds none.
int FbErrorCode(const Firebird::IStatus *status);

// Runs call; a client failure leaves it as EDatabaseError with the client library's message and first code.
template <typename F> decltype(auto) FbGuard(F &&call)
{
    try {
        return call();
    } catch (const Firebird::FbException &error) {
        throw EDatabaseError(FbErrorMessage(error.getStatus()), FbErrorCode(error.getStatus()));
    }
}

// A parameter block under construction, disposed with its owner.
struct TFbXpbDisposer
{
    void operator()(Firebird::IXpbBuilder *builder) const { builder->dispose(); }
};
using TFbXpb = std::unique_ptr<Firebird::IXpbBuilder, TFbXpbDisposer>;
TFbXpb FbNewXpb(TFbStatus &status, unsigned kind);

// An interface of the client library held by its one owner, released when the owner goes without
// having ended it (a metadata, a builder, or a handle after a failure).
struct TFbReleaser
{
    template <typename T> void operator()(T *object) const { object->release(); }
};
template <typename T> using TFbRef = std::unique_ptr<T, TFbReleaser>;

// Attaches with the connection character set NONE, so that each text keeps its column's own character
// set. A user name or password left empty is not sent. For a server, connectTimeoutSeconds (when above 0)
// bounds the first exchange with it; the system bounds the connection itself.
TFbRef<Firebird::IAttachment> FbAttach(TFbStatus &status, const QString &databaseName, const QString &user,
                                       const QString &password, int connectTimeoutSeconds = 0);

// Starts a read-committed, record-version, no-wait transaction.
TFbRef<Firebird::ITransaction> FbStartTransaction(TFbStatus &status, Firebird::IAttachment *attachment, bool readOnly);

// FbGuard as a callable, the default way an interface is ended below.
struct TFbGuardHere
{
    template <typename F> decltype(auto) operator()(F &&call) const { return FbGuard(std::forward<F>(call)); }
};

// Ends an interface with the call that closes it on the server side (close, free, detach, rollback,
// commit), which also releases it; guard runs that call (a session on a server passes its own). When
// that call fails the interface is released all the same and the failure raised as EDatabaseError. The
// holder is empty afterwards in every case.
template <typename T, typename F, typename G = TFbGuardHere> void FbEnd(TFbRef<T> &object, F &&end, G &&guard = {})
{
    TFbRef<T> ending = std::move(object);
    if (!ending)
        return;
    guard([&] {
        TFbStatus status;
        end(ending.get(), status);
        // The call that ended it has released it.
        static_cast<void>(ending.release());
    });
}
