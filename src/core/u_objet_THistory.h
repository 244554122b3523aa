#pragma once

#include "u_datetime.h"

#include <QString>

// The end of the last completely synchronised window: the exclusive lower bound of the next cycle.
// Kept in history.ini, section "Settings", key "LastDateTimeSynchroFrom", to the whole second.
class THistory
{
public:
    // Starts at the current date and time; history.ini is looked for in appFolder.
    explicit THistory(const QString &appFolder);

    // The stored value, or now when there is no file or no readable value. Raises EInOutError when
    // the file exists but cannot be read; the value is then left as it was.
    void Load();
    // Replaces the whole file. Raises EInOutError when it cannot be written.
    void Save();
    QString HistoryFileName() const;

    TDateTime LastDateTimeSynchroFrom;

private:
    QString FAppFolder;
};
