#pragma once

#include "fixtures/u_practice_fixture.h"
#include "u_bench_child.h"

#include <QString>
#include <map>
#include <memory>
#include <utility>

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

// How the program or the mariadb client reaches MySQL: directly, through the relay that adds 20 ms to
// every round trip, or through the same relay capped at 10 Mbit/s each way (a practice's uplink).
enum class TRoute
{
    Direct,
    Proxy,
    Uplink,
};

// What a program folder's config.ini asks for, besides its database.
struct TFolderOptions
{
    TFolderOptions(TRoute route = TRoute::Direct, bool encrypted = false)
        : Route(route), Encrypted(encrypted), Compression(route == TRoute::Direct ? "auto" : "1")
    {
    }
    TFolderOptions(TRoute route, bool encrypted, const QByteArray &compression)
        : Route(route), Encrypted(encrypted), Compression(compression)
    {
    }

    TRoute Route = TRoute::Direct;
    // SslMode=VERIFY_IDENTITY with the server's CA when true, DISABLED otherwise.
    bool Encrypted = false;
    // The value of Compression: the program's default unless said. Through a relay, which listens on this
    // computer, "auto" would see a local host: the relays stand for a web host far away, for which
    // "auto" compresses, so their folders say 1.
    QByteArray Compression;
};

// Everything the scenarios run on, in the work folder:
//   practice-<clients>.fdb       the databases (with a .rows file once complete)
//   <name>/config.ini            the program folders, each naming one database and one MySQL access
//   load-data*/                  the rows of a database for LOAD DATA, and load.sql (load-data for the N
//                                database, load-data-4n and load-data-tenth for the others)
//   callgrind/                   the counts of the -ir scenarios
//   logs/                        the standard error of every step
class TBenchSetup
{
public:
    TBenchSetup(const QString &workFolder, const TBenchTools &tools, const TRemoteAccess &server);

    // Builds the database of about `rows` rows, unless the work folder already holds it.
    TBenchDatabase Database(qint64 rows);
    // The port to connect to for the route; a relay is started the first time it is needed.
    int Port(TRoute route);
    // Writes a program folder whose config.ini names the database and MySQL as the options say; an
    // encrypted session verifies the server's certificate (VERIFY_IDENTITY and the CA that
    // TIDEWELL_TEST_MYSQL_CA names).
    QString ProgramFolder(const QString &name, const TBenchDatabase &database, const TFolderOptions &options = {});
    // Makes the folder's resume files list every ID of its database.
    void ListEveryId(const QString &programFolder, const TBenchDatabase &database);
    // Exports the rows of the folder's database for LOAD DATA into the work folder's subfolder of that name;
    // returns the script that loads them.
    QString ExportForLoadData(const QString &programFolder, const QString &name);

    QString LogFile(const QString &name) const;
    const TBenchTools &Tools() const { return FTools; }

private:
    TChildRun Step(const QString &logName, const QStringList &arguments);

    QString FWork;
    TBenchTools FTools;
    TRemoteAccess FServer;
    // One relay per route that goes through one, with its port.
    std::map<TRoute, std::pair<std::unique_ptr<TBackgroundChild>, int>> FRelays;
};
