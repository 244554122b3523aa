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
    QList<qint64> PeakKiB;
    QList<qint64> Instructions; // of the program's work, for a scenario counted by callgrind
    QString Failure;            // why the scenario has no figure, when a run failed
    // The LOAD DATA over the same route, that its rate is compared with; loopback's when none.
    const TScenarioFigures *Reference = nullptr;
    // Whether its rate compares with LOAD DATA at all: rows verified are not rows loaded.
    bool ComparedWithLoadData = true;
    // Counted by callgrind: its instructions are its figure, its seconds mean nothing.
    bool Counted = false;

    bool HasFigures() const { return Failure.isEmpty() && !Runs.isEmpty(); }
    bool Limited() const;
    qint64 Rows() const;
    double Seconds() const;
    double CpuSeconds() const;
    // The MySQL server's processor time during the operation; negative when its process could not be read.
    double ServerCpuSeconds() const;
    double Rate() const; // rows a second
    double PeakMiB() const;
};

// Every scenario of the benchmark, in the order they run and print.
struct TBenchFigures
{
    TBenchFigures()
    {
        for (TScenarioFigures *scenario : {&UploadProxy, &CycleProxy, &UploadProxyTls, &UploadProxyUncompressed})
            scenario->Reference = &LoadDataProxy;
        for (TScenarioFigures *scenario : {&UploadUplink, &UploadUplinkUncompressed})
            scenario->Reference = &LoadDataUplink;
        for (TScenarioFigures *scenario : {&UploadMySQL, &CycleMySQL})
            scenario->Reference = &LoadDataMySQL;
        UploadBig.Reference = &LoadDataBig;
        UploadTenth.Reference = &LoadDataTenth;
        UploadBigMySQL.Reference = &LoadDataBigMySQL;
        for (TScenarioFigures *scenario : {&CycleOneEachProxy, &Verify, &VerifyProxy, &VerifyBig})
            scenario->ComparedWithLoadData = false;
        for (TScenarioFigures *scenario : {&UploadInstructions, &CycleInstructions, &VerifyInstructions})
            scenario->Counted = true;
    }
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
    TScenarioFigures LoadDataBig{QStringLiteral("LOAD DATA, 4 x N (reference)")};
    TScenarioFigures LoadDataTenth{QStringLiteral("LOAD DATA, N / 10 (reference)")};
    TScenarioFigures UploadTenth{QStringLiteral("Full upload, loopback, N / 10")};
    TScenarioFigures LoadDataMySQL{QStringLiteral("MySQL: LOAD DATA LOCAL INFILE (reference)")};
    TScenarioFigures UploadMySQL{QStringLiteral("MySQL: full upload, loopback")};
    TScenarioFigures LoadDataBigMySQL{QStringLiteral("MySQL: LOAD DATA, 4 x N (reference)")};
    TScenarioFigures UploadBigMySQL{QStringLiteral("MySQL: full upload, loopback, 4 x N")};
    TScenarioFigures CycleMySQL{QStringLiteral("MySQL: cycle, 10,000 changed rows, loopback")};
    TScenarioFigures UploadInstructions{QStringLiteral("Full upload, loopback")};
    TScenarioFigures CycleInstructions{QStringLiteral("Cycle, 10,000 changed rows, loopback")};
    TScenarioFigures VerifyInstructions{QStringLiteral("Verification, 1 % stale, loopback")};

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
                &LoadDataBig,
                &LoadDataTenth,
                &UploadTenth,
                &LoadDataMySQL,
                &UploadMySQL,
                &LoadDataBigMySQL,
                &UploadBigMySQL,
                &CycleMySQL,
                &UploadInstructions,
                &CycleInstructions,
                &VerifyInstructions};
    }
};

void PrintTable(TBenchFigures &figures, int limitSeconds, QTextStream &out);
// The scenarios counted by callgrind, when any ran.
void PrintInstructions(TBenchFigures &figures, QTextStream &out);
// rowsAtN: the rows of the N database; the targets drawn from instruction counts are judged at the default
// N only, the one their figures of before were measured at.
void PrintTargets(TBenchFigures &figures, qint64 rowsAtN, QTextStream &out);
