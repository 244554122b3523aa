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

    // The stored value, or now when there is no file or no readable value. A file that exists but cannot
    // be read leaves the value as it was. A file in an encoding that cannot be decoded gives now and
    // raises EEncodingError; Save then leaves that file alone. A file that cannot be read or decoded, a
    // value that is no date-time and a date-time later than now by more than a minute each make the value
    // doubtful: the rows changed since the real last cycle may lie outside the next windows.
    void Load();
    // Replaces the whole file, in the encoding it had when loaded. Raises EInOutError when it cannot be
    // written. Writes nothing while the loaded file could not be decoded: the value then lives in
    // memory only.
    void Save();
    QString HistoryFileName() const;

    TDateTime LastDateTimeSynchroFrom;

    // Why the value loaded last cannot be trusted, in one line that says what was read; empty when it
    // can. Given once: taking it clears it.
    QString TakeDoubt();

private:
    QString FAppFolder;
    TTextEncoding FEncoding = TTextEncoding::Utf8;
    bool FUndecodable = false;
    QString FDoubt;
};
