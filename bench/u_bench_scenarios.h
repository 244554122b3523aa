#pragma once

#include "support/u_datetime.h"
#include "u_bench_result.h"

#include <QString>

// The operations the benchmark times, each driven through the program's real main window over a
// program folder whose config.ini names the practice database and the MySQL server (directly or
// through the latency relay). The MySQL tables are checked directly, on the server that
// TIDEWELL_TEST_MYSQL_* names.
//
// Each function prepares what it needs, times the operation alone, then checks the outcome: the log has
// no error line and MySQL holds what it should. A run that fails its checks raises Exception.
struct TScenarioOptions
{
    QString AppFolder;    // ends with a separator
    qint64 Expected = 0;  // rows the operation must send (or, for a restart, skip)
    int LimitSeconds = 0; // past it the operation is interrupted as a user would; 0 for none
};

// A full upload into emptied MySQL tables, with no resume file.
TScenarioResult RunFullUpload(const TScenarioOptions &options);
// A full upload whose resume files already list every ID: nothing must be sent.
TScenarioResult RunRestart(const TScenarioOptions &options);
// The first cycle of a periodic synchronisation over the window (from, to]. The rows of that window
// are first made stale in MySQL, so that only this cycle can bring them back.
TScenarioResult RunCycle(const TScenarioOptions &options, const TDateTime &from, const TDateTime &to);
// A verification of MySQL tables that hold every row of the database, one row in StaleOneIn (by ID)
// first made stale there: exactly those rows must be sent, and nothing deleted.
constexpr int StaleOneIn = 100;
TScenarioResult RunVerify(const TScenarioOptions &options);
