#pragma once

#include "u_practice_fixture.h"

#include <QString>
#include <QStringList>

// The five tables, by the names the program's settings give them.
const QStringList &BenchTableNames();

// Rows of the five MySQL tables that meet the condition (every row when it is empty).
qint64 RemoteRows(const TRemoteAccess &server, const QString &condition = QString());
