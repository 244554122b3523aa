#pragma once

#include "fixtures/u_practice_fixture.h"

#include <QString>
#include <QStringList>
#include <optional>

// The five tables, by the names the program's settings give them.
const QStringList &BenchTableNames();

// Rows of the five MySQL tables that meet the condition (every row when it is empty).
qint64 RemoteRows(const TRemoteAccess &server, const QString &condition = QString());

// Makes one row in `oneIn` of each MySQL table (by ID, as the program folder's mappings name it) stale:
// its dt_edit a day earlier, or a fixed date where it had none. Returns how many rows changed.
qint64 MakeRemoteRowsStale(const TRemoteAccess &server, const QString &appFolder, int oneIn);

// The processor time (user and system, every thread) that the MySQL server's process has used so far,
// when that process runs on this computer and can be read (its pid file, /proc); none otherwise. Its
// resolution is the kernel's clock tick (10 ms).
class TServerClock
{
public:
    explicit TServerClock(const TRemoteAccess &server);
    std::optional<double> CpuSeconds() const;

private:
    QString FStat; // /proc/<pid>/stat; empty when the process is not known
};
