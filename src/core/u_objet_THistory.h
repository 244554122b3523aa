#pragma once

#include "support/u_datetime.h"
#include "support/u_text_file.h"

#include <QString>

// The end of the last completely synchronised window: the exclusive lower bound of the next cycle.
// Kept in history.ini, section "Settings", key "LastDateTimeSynchroFrom", to the whole second.
class THistory
{
public:
    // Starts at the current date and time; history.ini is looked for in appFolder.
    explicit THistory(const QString &appFolder);

    // The stored value, or now when there is no file or no readable value. Raises EInOutError when
    // the file exists but cannot be read; the value is then left as it was. A file in an encoding that
    // cannot be decoded gives now and raises EEncodingError; Save then leaves that file alone.
    void Load();
    // Replaces the whole file, in the encoding it had when loaded. Raises EInOutError when it cannot be
    // written. Writes nothing while the loaded file could not be decoded: the value then lives in
    // memory only.
    void Save();
    QString HistoryFileName() const;

    TDateTime LastDateTimeSynchroFrom;

private:
    QString FAppFolder;
    TTextEncoding FEncoding = TTextEncoding::Utf8;
    bool FUndecodable = false;
};
