/*
 * Holds the benchmark's scenarios, with their labels and comparison links, and declares the two
 * printers that take them. A TBenchFigures owns one TScenarioFigures per scenario, and its
 * constructor links them by address, so the object stays where it was built. Each scenario gathers
 * runs, memory peaks or a failure text, from which the summary methods and printers work. All()
 * gives the one ordered list through which scenarios can be handled without naming them.
 */
#pragma once

#include "u_bench_result.h"

#include <QList>
#include <QString>
#include <QTextStream>

// The figures of one scenario over its runs. Every figure printed is the median over the runs that
// passed their checks.
struct TScenarioFigures
{
    // Explicit, so a plain string never turns into a scenario; everything but the label starts
    // from the defaults below.
    explicit TScenarioFigures(QString label) : Label(std::move(label)) {}

    QString Label;
    bool Selected = false;
    QList<TScenarioResult> Runs;
    // Peaks are kept in KiB apart from Runs, because TScenarioResult has no field for memory.
    QList<qint64> PeakKiB;
    QString Failure; // why the scenario has no figure, when a run failed
    // The LOAD DATA over the same route, that its rate is compared with; loopback's when none.
    const TScenarioFigures *Reference = nullptr;
    // Whether its rate compares with LOAD DATA at all: rows verified are not rows loaded.
    bool ComparedWithLoadData = true;

    // One failure text is enough to withhold the figures, even if other runs were recorded: three
    // entries in Runs with a non-empty Failure still give false. A scenario that was never run has
    // no failure but no figure either.
    bool HasFigures() const { return Failure.isEmpty() && !Runs.isEmpty(); }
    bool Limited() const;
    qint64 Rows() const;
    double Seconds() const;
    double CpuSeconds() const;
    double Rate() const; // rows a second
    double PeakMiB() const;
};

// Every scenario of the benchmark, in the order they run and print.
struct TBenchFigures
{
    // The members are declared further down but are already constructed when this body runs, so
    // their addresses can be taken and their fields set.
    TBenchFigures()
    {
        // Scenarios behind the 20 ms proxy are held against a LOAD DATA that pays the same round
        // trips, so that the ratio shows the program's cost rather than the route's.
        for (TScenarioFigures *scenario : {&UploadProxy, &CycleProxy, &UploadProxyTls, &UploadProxyUncompressed})
            scenario->Reference = &LoadDataProxy;
        for (TScenarioFigures *scenario : {&UploadUplink, &UploadUplinkUncompressed})
            scenario->Reference = &LoadDataUplink;
        for (TScenarioFigures *scenario : {&UploadMySQL, &UploadBigMySQL, &CycleMySQL})
            scenario->Reference = &LoadDataMySQL;
        // These keep a null Reference as well; the flag is what tells them from scenarios that
        // fall back to the loopback reference.
        for (TScenarioFigures *scenario : {&CycleOneEachProxy, &Verify, &VerifyProxy, &VerifyBig})
            scenario->ComparedWithLoadData = false;
    }
    // A copy's Reference pointers would still lead to the members of the object it was copied
    // from, and dangle once that one is gone.
    TBenchFigures(const TBenchFigures &) = delete;
    TBenchFigures &operator=(const TBenchFigures &) = delete;

    TScenarioFigures LoadData{QStringLiteral("LOAD DATA LOCAL INFILE (reference)")};
    TScenarioFigures LoadDataProxy{QStringLiteral("LOAD DATA, 20 ms proxy (reference)")};
    TScenarioFigures LoadDataUplink{QStringLiteral("LOAD DATA, 20 ms 10 Mbit/s (reference)")};
    TScenarioFigures Upload{QStringLiteral("Full upload, loopback")};
    TScenarioFigures UploadProxy{QStringLiteral("Full upload, 20 ms proxy")};
    TScenarioFigures UploadUplink{QStringLiteral("Full upload, 20 ms 10 Mbit/s")};
    TScenarioFigures Cycle{QStringLiteral("Cycle, 10,000 changed rows, loopback")};
    TScenarioFigures CycleProxy{QStringLiteral("Cycle, 10,000 changed rows, 20 ms proxy")};
    TScenarioFigures CycleOneEachProxy{QStringLiteral("Cycle, one changed row a table, 20 ms proxy")};
    TScenarioFigures CycleIdle{QStringLiteral("Cycle, no changed row")};
    TScenarioFigures CycleBig{QStringLiteral("Cycle, 10,000 changed rows, loopback, 4 x N")};
    TScenarioFigures Restart{QStringLiteral("Restart, every ID listed, N")};
    TScenarioFigures RestartBig{QStringLiteral("Restart, every ID listed, 4 x N")};
    TScenarioFigures UploadBig{QStringLiteral("Full upload, loopback, 4 x N")};
    TScenarioFigures UploadTls{QStringLiteral("Full upload, loopback, TLS")};
    TScenarioFigures UploadProxyTls{QStringLiteral("Full upload, 20 ms proxy, TLS")};
    TScenarioFigures UploadCompressed{QStringLiteral("Full upload, loopback, Compression=1")};
    TScenarioFigures UploadProxyUncompressed{QStringLiteral("Full upload, 20 ms proxy, Compression=0")};
    TScenarioFigures UploadUplinkUncompressed{QStringLiteral("Full upload, 20 ms 10 Mbit/s, Compression=0")};
    TScenarioFigures Verify{QStringLiteral("Verification, 1 % stale, loopback")};
    TScenarioFigures VerifyProxy{QStringLiteral("Verification, 1 % stale, 20 ms proxy")};
    TScenarioFigures VerifyBig{QStringLiteral("Verification, 1 % stale, loopback, 4 x N")};
    TScenarioFigures LoadDataMySQL{QStringLiteral("MySQL: LOAD DATA LOCAL INFILE (reference)")};
    TScenarioFigures UploadMySQL{QStringLiteral("MySQL: full upload, loopback")};
    TScenarioFigures UploadBigMySQL{QStringLiteral("MySQL: full upload, loopback, 4 x N")};
    TScenarioFigures CycleMySQL{QStringLiteral("MySQL: cycle, 10,000 changed rows, loopback")};

    // The pointers lead into this object and are valid only as long as it lives. A scenario added
    // as a member has to be added here too, at its place in the running order, or code that walks
    // this list will not see it.
    QList<TScenarioFigures *> All()
    {
        return {&LoadData,
                &LoadDataProxy,
                &LoadDataUplink,
                &Upload,
                &UploadProxy,
                &UploadUplink,
                &Cycle,
                &CycleProxy,
                &CycleOneEachProxy,
                &CycleIdle,
                &CycleBig,
                &Restart,
                &RestartBig,
                &UploadBig,
                &UploadTls,
                &UploadProxyTls,
                &UploadCompressed,
                &UploadProxyUncompressed,
                &UploadUplinkUncompressed,
                &Verify,
                &VerifyProxy,
                &VerifyBig,
                &LoadDataMySQL,
                &UploadMySQL,
                &UploadBigMySQL,
                &CycleMySQL};
    }
};

// Takes the figures by non-const reference because All() is not const.
void PrintTable(TBenchFigures &figures, int limitSeconds, QTextStream &out);
void PrintTargets(TBenchFigures &figures, QTextStream &out);
