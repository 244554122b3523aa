#pragma once

#include "db/u_db_local.h"
#include "sync/u_sync_operation.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class TRemoteQuery;
class TSessions;
class TTableDef;
struct TTableVerification;

// "Vérifier la base MySQL": every synchronised table compared by key with its MySQL table, both read in
// ID order and merged. A row that MySQL lacks, or holds with another DT_EDIT, is sent with the upsert of
// the cycle; a row that MySQL holds and the local database no longer does is counted and, when
// SupprimerFichesEffacees asks for it and the guards allow it, deleted once the table was compared
// completely. One summary line per table. It leaves after the row in progress once a stop is asked.
//
// Threading: user-interface thread only; re-entered only through the event loop it runs between rows.
class TVerification
{
public:
    // Everything given must outlive the verification.
    TVerification(TSessions &sessions, const TOperationContext &context);
    ~TVerification();
    TVerification(const TVerification &) = delete;
    TVerification &operator=(const TVerification &) = delete;

    // From the order's header to its "FIN : " line.
    TOperationResult Run();

    // The verification of one table, with its summary line; false when the table failed or was
    // interrupted.
    bool doVerifyTable(TTableDef &table);

private:
    // The merge of the local and remote keys: missing and stale rows sent, the IDs to delete collected.
    void CompareTableKeys(TTableDef &table, TTableVerification &found);
    void DeleteRemoteOnlyRowsIfSafe(const TTableDef &table, TTableVerification &found);
    // The rows of a table that MySQL holds and the local database no longer does, deleted in statements
    // bounded by bytes and by a cluster's rows per transaction; the rows that failed are counted.
    void DeleteRemoteRows(const TTableDef &table, const std::vector<qint64> &ids, qint64 &deleted, qint64 &failed);
    // One statement's IDs, [from, to): a statement refused is sent again in halves, down to one ID.
    void DeleteRemoteRowsPart(const TTableDef &table, const qint64 *from, const qint64 *to, qint64 &deleted,
                              qint64 &failed);

    TSessions &FSessions;
    const TOperationContext &FContext;
    // Query reads a table's local keys, QueryAll the whole row of one ID; FRemoteQuery deletes.
    TLocalQuery Query;
    TLocalQuery QueryAll;
    std::unique_ptr<TRemoteQuery> FRemoteQuery;
    // The stop was met inside a table, which said "Break".
    bool FBreakLogged = false;
};
