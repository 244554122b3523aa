#pragma once

#include "u_bench_child.h"
#include "u_practice_fixture.h"

#include <QString>
#include <memory>

// The benchmark's tools: the step runner and the relay beside tidewell-bench, and practice-fixture.
struct TBenchTools
{
    QString Scenario;
    QString Proxy;
    QString PracticeFixture;
};

// A practice database of the benchmark: built once per run (or kept in a work folder that is given)
// and shared by every scenario and repetition.
struct TBenchDatabase
{
    QString Path;
    qint64 Rows = 0;
    qint64 Changed = 0; // rows whose DT_EDIT lies in the changed-rows window
};

// Everything the scenarios run on, in the work folder:
//   practice-<clients>.fdb       the databases (with a .rows file once complete)
//   <name>/config.ini            the program folders, each naming one database and one MySQL access
//   load-data/                   the rows of the N database for LOAD DATA, and load.sql
//   logs/                        the standard error of every step
class TBenchSetup
{
public:
    TBenchSetup(const QString &workFolder, const TBenchTools &tools, const TRemoteAccess &server);

    // Builds the database of about `rows` rows, unless the work folder already holds it.
    TBenchDatabase Database(qint64 rows);
    // Starts the relay that adds 10 ms each way, once; returns its port.
    int ProxyPort();
    // Writes a program folder whose config.ini names the database and MySQL, through the relay or not;
    // the session is plain (SslMode=DISABLED) or encrypted with the server's certificate verified
    // (VERIFY_IDENTITY and the CA that TIDEWELL_TEST_MYSQL_CA names).
    QString ProgramFolder(const QString &name, const TBenchDatabase &database, bool throughProxy,
                          bool encrypted = false);
    // Makes the folder's resume files list every ID of its database.
    void ListEveryId(const QString &programFolder, const TBenchDatabase &database);
    // Exports the rows of the folder's database for LOAD DATA; returns the script that loads them.
    QString ExportForLoadData(const QString &programFolder);

    QString LogFile(const QString &name) const;
    const TBenchTools &Tools() const { return FTools; }

private:
    TChildRun Step(const QString &logName, const QStringList &arguments);

    QString FWork;
    TBenchTools FTools;
    TRemoteAccess FServer;
    std::unique_ptr<TBackgroundChild> FProxy;
    int FProxyPort = 0;
};
