#pragma once

#include <QString>

// Whether MySQL or MariaDB refuses this name, unquoted, as a column's: the names of the program's
// statements are never quoted, so a mapping may not name such a column.
bool IsMySQLReservedWord(const QString &name);
