#pragma once

#include "db/u_db_remote.h"
#include "support/u_datetime.h"

#include <QString>
#include <memory>

class TContext;
class TSessions;
class TSyncLog;

// How the last operation of this computer went, in a MySQL table that the practice's web site can read
// ("données à jour au …") and its maintainer can watch: one row a computer, named by the MySQL_Database
// key TableEtat (empty: none), made when it is missing. Written after each operation through a session
// of its own that logs nothing, and only when the operation's own connection neither failed nor was lost
// (then the server is out of reach, and the row would only cost one more wait): a server that cannot be
// reached only misses the row, and one that refuses the table costs one line and no further try until the
// program starts again.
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

    void Write(const TRow &row);

    // The statement that makes the table.
    static QString CreateTableSql(const QString &table);

private:
    void Replace(const TRow &row);

    const TContext &FSettings;
    TSessions &FSessions;
    TSyncLog &FLog;
    // Said once a run: a name that is no table's, a server that refused the table.
    bool FOff = false;
    TRemoteConnection FConnection;
    std::unique_ptr<TRemoteQuery> FQuery;
};
