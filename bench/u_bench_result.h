#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// What a scenario process tells tidewell-bench, as the last line of its standard output:
//   RESULT rows=<rows> seconds=<wall seconds> cpu=<CPU seconds> server=<server CPU seconds> limited=<0|1>
// The figures cover the operation alone, not the start of the process nor the checks after it; the
// server's is -1 when its process cannot be read. A run that cannot be trusted prints "FAILED <reason>"
// instead and ends with a non-zero code.
struct TScenarioResult
{
    qint64 Rows = 0; // rows sent, or skipped for a restart
    double Seconds = 0;
    double CpuSeconds = 0;
    double ServerCpuSeconds = -1; // the MySQL server's process meanwhile; negative when unknown
    bool Limited = false;         // stopped by the time limit: the figures are those of the part that ran

    QString Format() const
    {
        return QStringLiteral("RESULT rows=%1 seconds=%2 cpu=%3 server=%4 limited=%5")
            .arg(Rows)
            .arg(Seconds, 0, 'f', 4)
            .arg(CpuSeconds, 0, 'f', 4)
            .arg(ServerCpuSeconds, 0, 'f', 4)
            .arg(Limited ? 1 : 0);
    }

    static std::optional<TScenarioResult> Parse(const QString &line)
    {
        const QStringList parts = line.trimmed().split(QLatin1Char(' '));
        if (parts.size() != 6 || parts[0] != QLatin1String("RESULT"))
            return std::nullopt;
        const auto value = [&](int index) { return parts[index].section(QLatin1Char('='), 1); };
        TScenarioResult result;
        result.Rows = value(1).toLongLong();
        result.Seconds = value(2).toDouble();
        result.CpuSeconds = value(3).toDouble();
        result.ServerCpuSeconds = value(4).toDouble();
        result.Limited = value(5) == QLatin1String("1");
        return result;
    }
};
