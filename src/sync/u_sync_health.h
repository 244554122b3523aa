#pragma once

#include "db/u_db_remote.h"
#include "support/u_datetime.h"

#include <QString>
#include <memory>
#include <optional>

class TContext;
class TSessions;
class TSyncLog;

// How the last operation of this computer went, in a MySQL table that the practice's web site can read
// ("données à jour au …") and its maintainer can watch: one row a computer, named by the MySQL_Database
// key TableEtat (empty: none), made when it is missing. Written after each operation through a session
// of its own, but not right after an operation whose own connection failed or was lost (the server is out
// of reach then, and a second try would only wait as long). A row that cannot be written (a server out of
// reach, a cluster node that lost its quorum) waits, and is written as soon as an operation's session opens
// again, so that the site sees the failure once the server takes writes again, then the outcome of that
// operation; a failed write on an open session is told once, until one passes again. Only a server that
// refuses the right to make or write the table, and a name that is no table's, stop it until the program
// starts again, with one line.
//
// Threading: user-interface thread only.
class THealthReport
{
public:
    // What is written.
    struct TRow
    {
        QString Operation;
        QString Outcome;
        TDateTime Start;
        TDateTime End;
        QString FirstError; // empty: NULL
        qint64 RowsSent = 0;
        TDateTime LastComplete; // the end of the last complete cycle's window
    };

    // The settings, the sessions (whose settings the health session takes) and the log must outlive it.
    THealthReport(const TContext &settings, TSessions &sessions, TSyncLog &log);
    ~THealthReport();
    THealthReport(const THealthReport &) = delete;
    THealthReport &operator=(const THealthReport &) = delete;

    // Writes the row of an operation that ended, in place of any row still waiting.
    void Write(const TRow &row);
    // Writes the row still waiting, if any: for when the operation's session has just opened.
    void WritePending();

    // The statement that makes the table.
    static QString CreateTableSql(const QString &table);

private:
    void Replace(const TRow &row);
    // Writes the waiting row through a session of its own; true when it was written.
    bool WriteThroughOwnSession(const TRow &row);

    const TContext &FSettings;
    TSessions &FSessions;
    TSyncLog &FLog;
    // Said once a run: a name that is no table's, a server that refused the table.
    bool FOff = false;
    // The last row not written yet.
    std::optional<TRow> FPending;
    // A failed write was told, and no write has passed since.
    bool FFailureTold = false;
    TRemoteConnection FConnection;
    std::unique_ptr<TRemoteQuery> FQuery;
};
