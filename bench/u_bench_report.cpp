/*
 * Turns the runs of the benchmark's scenarios into printed tables and verdicts. The methods of
 * TScenarioFigures reduce repeated runs to medians, and the printing functions work from those,
 * never from a single timed run. Timed scenarios go to PrintTable and instruction counts to
 * PrintInstructions; PrintTargets then compares scenarios with one another or with fixed limits. A
 * target whose scenarios were not selected or have no figures is still printed, as one without a
 * figure, so a partial benchmark gives the same list of targets.
 */
#include "u_bench_report.h"

#include <QLocale>
#include <algorithm>
#include <functional>

namespace {

// Takes its own copy of the list because it sorts it. An empty list gives 0, which callers cannot
// tell from a measured zero.
double Median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    // An even count has no middle value, so the two around the middle are averaged: 1, 2, 4, 8
    // gives 3, while 1, 2, 8 gives 2.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Each figure has its own median, so the rows, seconds and rate shown for a scenario may come from
// different runs and need not divide into one another exactly.
double MedianOf(const QList<TScenarioResult> &runs, const std::function<double(const TScenarioResult &)> &figure)
{
    QList<double> values;
    for (const TScenarioResult &run : runs)
        values.append(figure(run));
    return Median(values);
}

QString Grouped(double value)
{
    // Adding a half before the cut to an integer rounds to the nearest for values of zero and
    // above: 1234.5 becomes 1,235.
    return QLocale(QLocale::English).toString(qint64(value + 0.5));
}

QString Fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString Percent(double ratio)
{
    // Small ratios keep two decimals so that they don't collapse to a bare digit: 0.85 gives "85
    // %" and 0.034 gives "3.40 %". Negative ratios take the second form as well, so -0.2 gives
    // "-20.00 %".
    return ratio >= 0.1 ? Fixed(ratio * 100, 0) + QStringLiteral(" %") : Fixed(ratio * 100, 2) + QStringLiteral(" %");
}

void Row(QTextStream &out, const QStringList &cells)
{
    // A negative width aligns to the left, a positive one to the right. A row may have at most as
    // many cells as there are widths here, as both are read with the same index.
    static const QList<int> widths = {-46, 10, 10, 10, 13, 10, 9, 14};
    for (qsizetype i = 0; i < cells.size(); ++i)
        out << QStringLiteral("%1").arg(cells[i], widths[i]) << (i + 1 < cells.size() ? " " : "\n");
}

// One target: what it asks, what was measured, and whether it holds.
void Target(QTextStream &out, const QString &what, const QString &measured, std::optional<bool> met,
            bool fromLimitedRun)
{
    // An empty optional means that nothing could be judged, which is kept apart from a target that
    // was missed.
    QString verdict = !met ? QStringLiteral("no figure") : *met ? QStringLiteral("met") : QStringLiteral("NOT MET");
    if (met && fromLimitedRun)
        verdict += QStringLiteral(" (from a run stopped at the limit)");
    // The texts are put in one after the other, so none may hold a percent sign directly followed
    // by a digit: the next arg would take it for a place marker. The space after the sign in "80 %
    // of" avoids that.
    out << QStringLiteral("  %1 %2 %3\n").arg(what, -64).arg(measured, -34).arg(verdict);
}

} // namespace

bool TScenarioFigures::Limited() const
{
    // One run stopped at the limit is enough to mark the whole scenario, even if the others
    // finished.
    return std::any_of(Runs.begin(), Runs.end(), [](const TScenarioResult &run) { return run.Limited; });
}

qint64 TScenarioFigures::Rows() const
{
    // With an even number of runs the median may end in a half, which the conversion drops: 10 and
    // 11 rows give 10.
    return qint64(MedianOf(Runs, [](const TScenarioResult &run) { return double(run.Rows); }));
}

double TScenarioFigures::Seconds() const
{
    return MedianOf(Runs, [](const TScenarioResult &run) { return run.Seconds; });
}

double TScenarioFigures::CpuSeconds() const
{
    return MedianOf(Runs, [](const TScenarioResult &run) { return run.CpuSeconds; });
}

double TScenarioFigures::ServerCpuSeconds() const
{
    // A negative figure marks a run whose server time could not be read. Such runs are left out,
    // as they would pull the median down, and -1 is passed on when no run has a figure.
    QList<double> values;
    for (const TScenarioResult &run : Runs)
        if (run.ServerCpuSeconds >= 0)
            values.append(run.ServerCpuSeconds);
    return values.isEmpty() ? -1 : Median(values);
}

double TScenarioFigures::Rate() const
{
    // The rate is worked out run by run before the median is taken. A run of zero seconds counts
    // as rate 0, which avoids the division and which the targets treat as no usable base.
    return MedianOf(Runs, [](const TScenarioResult &run) { return run.Seconds > 0 ? run.Rows / run.Seconds : 0; });
}

double TScenarioFigures::PeakMiB() const
{
    // The peaks come from a list of their own, not from Runs. They are kept in KiB: 51,200 becomes
    // 50 MiB.
    QList<double> values;
    for (const qint64 peak : PeakKiB)
        values.append(double(peak) / 1024);
    return Median(values);
}

void PrintTable(TBenchFigures &figures, int limitSeconds, QTextStream &out)
{
    Row(out, {QStringLiteral("scenario"), QStringLiteral("rows"), QStringLiteral("seconds"), QStringLiteral("rows/s"),
              QStringLiteral("x LOAD DATA"), QStringLiteral("peak MiB"), QStringLiteral("CPU s"),
              QStringLiteral("server CPU s")});
    for (const TScenarioFigures *scenario : figures.All()) {
        // Scenarios that count instructions are left to PrintInstructions, so their times never
        // stand beside those of the ordinary runs.
        if (!scenario->Selected || scenario->Counted)
            continue;
        if (!scenario->HasFigures()) {
            out << QStringLiteral("%1 FAILED: %2\n").arg(scenario->Label, -46).arg(scenario->Failure);
            continue;
        }
        const bool counted = scenario->Rows() > 0;
        // A scenario is set against its own reference if it has one, otherwise against the general
        // LOAD DATA run.
        const TScenarioFigures &against = scenario->Reference ? *scenario->Reference : figures.LoadData;
        // Zero stands for "nothing to compare with" and ends as a dash below, which also keeps it
        // from being used as a divisor.
        const double reference =
            scenario->ComparedWithLoadData && against.Selected && against.HasFigures() ? against.Rate() : 0;
        // For a limited scenario the time is given as a lower bound, such as "> 600" with a limit
        // of 600, because the median would pass for a finished run. Without rows, the rate and its
        // ratio are dashes.
        Row(out, {scenario->Label, Grouped(double(scenario->Rows())),
                  scenario->Limited() ? QStringLiteral("> %1").arg(limitSeconds) : Fixed(scenario->Seconds(), 2),
                  counted ? Grouped(scenario->Rate()) : QStringLiteral("-"),
                  counted && reference > 0 ? Percent(scenario->Rate() / reference) : QStringLiteral("-"),
                  Fixed(scenario->PeakMiB(), 1), Fixed(scenario->CpuSeconds(), 2),
                  scenario->ServerCpuSeconds() >= 0 ? Fixed(scenario->ServerCpuSeconds(), 2) : QStringLiteral("-")});
    }
}

void PrintInstructions(TBenchFigures &figures, QTextStream &out)
{
    const QList<TScenarioFigures *> all = figures.All();
    // Without a selected counting scenario the heading is left out too, not just the lines.
    if (std::none_of(all.begin(), all.end(), [](const TScenarioFigures *s) { return s->Selected && s->Counted; }))
        return;
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QStringLiteral("Instructions of the program's work (callgrind)"), -46)
               .arg(QStringLiteral("rows"), 10)
               .arg(QStringLiteral("instructions"), 16)
               .arg(QStringLiteral("a row"), 10);
    for (const TScenarioFigures *scenario : all) {
        if (!scenario->Selected || !scenario->Counted)
            continue;
        // Having run is not enough here: a scenario without an instruction count is reported as
        // failed, and this test is what makes the call to first() below valid.
        if (!scenario->HasFigures() || scenario->Instructions.isEmpty()) {
            out << QStringLiteral("%1 FAILED: %2\n").arg(scenario->Label, -46).arg(scenario->Failure);
            continue;
        }
        const qint64 rows = scenario->Rows();
        // The first count is used, with no median over several, whereas the rows beside it are a
        // median.
        const qint64 instructions = scenario->Instructions.first();
        out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(scenario->Label, -46)
                   .arg(Grouped(double(rows)), 10)
                   .arg(Grouped(double(instructions)), 16)
                   .arg(rows > 0 ? Grouped(double(instructions) / double(rows)) : QStringLiteral("-"), 10);
    }
    out << "\n";
}

namespace {

// The figures of before the full upload was made to run at the server's speed, measured at the default N
// (the 299,999 rows that --rows 300000 builds) on the build host: the program's instructions (callgrind,
// from the engine's handler to its return) for the full upload, the first cycle of 10,000 changed rows and
// the verification, all on loopback.
constexpr qint64 DefaultRows = 299999;
// Over the 299,999 rows this is about 32,561 instructions a row, so the target of one half allows
// about 16,281.
constexpr double UploadInstructionsBefore = 9768350188.0;
// With the 3 % margin, the limit for the cycle is about 1,314.9 million instructions.
constexpr double CycleInstructionsBefore = 1276634846.0;
// With the same margin, the limit for the verification is about 4,021.2 million.
constexpr double VerifyInstructionsBefore = 3904083041.0;

} // namespace

void PrintTargets(TBenchFigures &figures, qint64 rowsAtN, QTextStream &out)
{
    out << "Targets\n";
    // Each target tests its scenarios with this before it uses their medians, since a median over
    // no runs is 0 and would look like a result.
    const auto has = [](const TScenarioFigures &scenario) { return scenario.Selected && scenario.HasFigures(); };

    // The rate of a scenario over the rate of another, when both have figures.
    const auto ratioTarget = [&](const QString &what, const TScenarioFigures &measured, const TScenarioFigures &base,
                                 double atLeast) {
        const bool both = has(measured) && has(base) && base.Rate() > 0;
        // 90,000 rows/s against 100,000 gives 0.9, which meets a target of 0.8. The verdict uses
        // the unrounded ratio, so 0.796 is printed as "80 %" and still misses it.
        const double ratio = both ? measured.Rate() / base.Rate() : 0;
        Target(out, what, both ? Percent(ratio) : QString(), both ? std::optional(ratio >= atLeast) : std::nullopt,
               measured.Limited() || base.Limited());
    };
    ratioTarget(QStringLiteral("Full upload, loopback: at least 80 % of its LOAD DATA"), figures.Upload,
                figures.LoadData, 0.8);
    // The bigger upload is compared with a LOAD DATA of its own size, so the effect of the table's
    // size falls on both sides.
    ratioTarget(QStringLiteral("Full upload, loopback, 4 x N: at least 80 % of its LOAD DATA"), figures.UploadBig,
                figures.LoadDataBig, 0.8);
    ratioTarget(QStringLiteral("MySQL: full upload, loopback: at least 80 % of its LOAD DATA"), figures.UploadMySQL,
                figures.LoadDataMySQL, 0.8);
    ratioTarget(QStringLiteral("MySQL: full upload, 4 x N: at least 80 % of its LOAD DATA"), figures.UploadBigMySQL,
                figures.LoadDataBigMySQL, 0.8);
    ratioTarget(QStringLiteral("Full upload of N / 10 rows: at least 60 % of its LOAD DATA"), figures.UploadTenth,
                figures.LoadDataTenth, 0.6);

    // Counts of instructions, against those of before: judged at the N they were measured at.
    const auto countTarget = [&](const QString &what, const TScenarioFigures &counted, double before, double atMost,
                                 bool perRow) {
        // The row count must be above zero because the text for a target per row divides by it.
        const bool known = has(counted) && !counted.Instructions.isEmpty() && counted.Rows() > 0;
        // The earlier counts are totals for one database size. At another N the ratio would mostly
        // show the difference in rows, so no verdict is given.
        if (!known || rowsAtN != DefaultRows) {
            Target(out, what, known ? QStringLiteral("(judged at the default N only)") : QString(), std::nullopt,
                   false);
            return;
        }
        const double instructions = double(counted.Instructions.first());
        // The ratio is one of totals even when the text shows instructions a row. The two agree as
        // long as both counts cover the same number of rows, which the test on rowsAtN is there
        // for.
        const double ratio = instructions / before;
        Target(out, what,
               perRow ? Grouped(instructions / double(counted.Rows())) + QStringLiteral(" a row (") + Fixed(ratio, 2) +
                            QStringLiteral(" x before)")
                      : Fixed(ratio, 3) + QStringLiteral(" x before"),
               ratio <= atMost, false);
    };
    countTarget(QStringLiteral("Full upload, instructions a row at N: at most half of before"),
                figures.UploadInstructions, UploadInstructionsBefore, 0.5, true);
    countTarget(QStringLiteral("Cycle, 10,000 rows, instructions: no more than before (3 %)"),
                figures.CycleInstructions, CycleInstructionsBefore, 1.03, false);
    countTarget(QStringLiteral("Verification, instructions: no more than before (3 %)"), figures.VerifyInstructions,
                VerifyInstructionsBefore, 1.03, false);

    // A bound above 1: on the slow link the upload has to be faster than its LOAD DATA, not merely
    // close to it.
    ratioTarget(QStringLiteral("Full upload, 20 ms 10 Mbit/s: at least 150 % of its LOAD DATA"), figures.UploadUplink,
                figures.LoadDataUplink, 1.5);

    const bool proxyUpload = has(figures.UploadProxy);
    Target(out, QStringLiteral("Full upload, 20 ms proxy: at least 10,000 rows/s"),
           proxyUpload ? Grouped(figures.UploadProxy.Rate()) + QStringLiteral(" rows/s") : QString(),
           proxyUpload ? std::optional(figures.UploadProxy.Rate() >= 10000) : std::nullopt,
           figures.UploadProxy.Limited());

    // What the changed rows add to a cycle through the relay, above what a cycle of one row a table already
    // takes there (its sessions, its change scans, its round trips).
    const bool proxyCycles = has(figures.CycleProxy) && has(figures.CycleOneEachProxy);
    // Subtracting the cycle of one row a table leaves the cost of the rows themselves: 1.05 s less
    // 0.90 s is 0.15 s, within the 0.2 s allowed. Noise can make the difference negative, which
    // also meets the target.
    const double rowsCost = proxyCycles ? figures.CycleProxy.Seconds() - figures.CycleOneEachProxy.Seconds() : 0;
    Target(out, QStringLiteral("Cycle, 20 ms proxy: 10,000 rows add at most 0.2 s to one a table"),
           proxyCycles ? Fixed(rowsCost, 2) + QStringLiteral(" s") : QString(),
           proxyCycles ? std::optional(rowsCost <= 0.2) : std::nullopt,
           figures.CycleProxy.Limited() || figures.CycleOneEachProxy.Limited());

    // Timed on the scenario's database, and brought to a million rows at its rate.
    const auto millionTarget = [&](const QString &what, const TScenarioFigures &scenario, double underSeconds) {
        const bool timed = has(scenario);
        // At 125,000 rows/s a million rows take 8.0 s. A rate of 0 leaves the projection at 0, so
        // the verdict tests the rate too; otherwise 0 s would pass as under the limit.
        const double projected = timed && scenario.Rate() > 0 ? 1e6 / scenario.Rate() : 0;
        Target(out, what,
               timed ? Fixed(projected, 1) + QStringLiteral(" s (rate at ") + Grouped(double(scenario.Rows())) +
                           QStringLiteral(" rows)")
                     : QString(),
               timed ? std::optional(scenario.Rate() > 0 && projected < underSeconds) : std::nullopt,
               scenario.Limited());
    };
    // On the biggest database there is.
    millionTarget(QStringLiteral("Restart, 1,000,000 IDs listed: under 10 s"),
                  has(figures.RestartBig) ? figures.RestartBig : figures.Restart, 10);

    // Linear: the time per ID does not grow with the list (a scan of the list per ID would make it
    // four times as long at four times the rows).
    const bool compared = has(figures.Restart) && has(figures.RestartBig) && figures.RestartBig.Rate() > 0;
    // Time per ID is the inverse of the rate, so the rate at N goes on top: 100,000 over 90,000
    // gives 1.11, within 1.25, while a time per ID four times as long would give 4.
    const double growth = compared ? figures.Restart.Rate() / figures.RestartBig.Rate() : 0;
    Target(out, QStringLiteral("Restart linear: time per ID at 4 x N / at N at most 1.25"),
           compared ? Fixed(growth, 2) : QString(), compared ? std::optional(growth <= 1.25) : std::nullopt,
           figures.Restart.Limited() || figures.RestartBig.Limited());

    // Encryption of the session: the same upload, plain and through TLS.
    const auto encryptionCost = [&](const QString &where, const TScenarioFigures &plain, const TScenarioFigures &tls) {
        const bool both = has(plain) && has(tls) && tls.Rate() > 0;
        // The extra time relative to plain: 100,000 rows/s plain and 90,000 through TLS give
        // 0.111, printed as "11 % slower". A faster TLS run gives a negative cost, which meets the
        // target.
        const double cost = both ? plain.Rate() / tls.Rate() - 1 : 0;
        Target(out, QStringLiteral("Full upload, %1, TLS: at most 15 % slower than plain").arg(where),
               both ? Percent(cost) + QStringLiteral(" slower") : QString(),
               both ? std::optional(cost <= 0.15) : std::nullopt, plain.Limited() || tls.Limited());
    };
    encryptionCost(QStringLiteral("loopback"), figures.Upload, figures.UploadTls);
    encryptionCost(QStringLiteral("20 ms proxy"), figures.UploadProxy, figures.UploadProxyTls);

    // Compression is worth its cost on loopback only if the uplink gains more. On loopback `upload` is plain
    // (Compression=auto), `upload-compressed` asks for it.
    const bool weighedCompression = has(figures.Upload) && has(figures.UploadCompressed) && has(figures.UploadUplink) &&
                                    has(figures.UploadUplinkUncompressed) && figures.UploadCompressed.Rate() > 0 &&
                                    figures.UploadUplinkUncompressed.Rate() > 0;
    // Both figures are relative to the slower side of their pair when compression behaves as
    // expected. With 100,000 plain and 80,000 compressed on loopback the cost is 25 %; with 3,000
    // against 2,000 on the uplink the gain is 50 %, so the target is met. Equal figures miss it,
    // as the comparison is strict.
    const double loopbackCost = weighedCompression ? figures.Upload.Rate() / figures.UploadCompressed.Rate() - 1 : 0;
    const double uplinkGain =
        weighedCompression ? figures.UploadUplink.Rate() / figures.UploadUplinkUncompressed.Rate() - 1 : 0;
    Target(out, QStringLiteral("Compression: gains more on the uplink than it costs on loopback"),
           weighedCompression ? QStringLiteral("%1 cost, %2 gain").arg(Percent(loopbackCost), Percent(uplinkGain))
                              : QString(),
           weighedCompression ? std::optional(uplinkGain > loopbackCost) : std::nullopt,
           figures.Upload.Limited() || figures.UploadCompressed.Limited() || figures.UploadUplink.Limited() ||
               figures.UploadUplinkUncompressed.Limited());

    const auto memoryTarget = [&](const QString &what, const TScenarioFigures &atN, const TScenarioFigures &at4N) {
        const bool weighed = has(atN) && has(at4N);
        // 100 MiB at N and 108 MiB at four times the rows give 1.08, within the limit. Memory that
        // grew in step with the rows would come close to 4.
        const double growth = weighed ? at4N.PeakMiB() / atN.PeakMiB() : 0;
        Target(out, what,
               weighed ? Fixed(atN.PeakMiB(), 0) + QStringLiteral(" -> ") + Fixed(at4N.PeakMiB(), 0) +
                             QStringLiteral(" MiB (") + Fixed(growth, 2) + QStringLiteral(")")
                       : QString(),
               weighed ? std::optional(growth <= 1.1) : std::nullopt, atN.Limited() || at4N.Limited());
    };
    memoryTarget(QStringLiteral("Peak memory of the full upload, 4 x N / N: at most 1.1"), figures.Upload,
                 figures.UploadBig);
    memoryTarget(QStringLiteral("MySQL: peak memory of the full upload, 4 x N / N: at most 1.1"), figures.UploadMySQL,
                 figures.UploadBigMySQL);

    millionTarget(QStringLiteral("Verification, 1,000,000 rows, loopback: under 10 s"), figures.Verify, 10);
    // Thirty seconds for a million rows asks for a rate above 33,333 rows/s, where the loopback
    // target asks for more than 100,000.
    millionTarget(QStringLiteral("Verification, 1,000,000 rows, 20 ms proxy: under 30 s"), figures.VerifyProxy, 30);
    memoryTarget(QStringLiteral("Peak memory of the verification, 4 x N / N: at most 1.1"), figures.Verify,
                 figures.VerifyBig);
    memoryTarget(QStringLiteral("Peak memory of the cycle and its look-back, 4 x N / N: at most 1.1"), figures.Cycle,
                 figures.CycleBig);
}
