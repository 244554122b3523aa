#pragma once

#include "support/u_datetime.h"
#include "support/u_text_file.h"

#include <QHash>
#include <QList>
#include <QString>

// Where periodic synchronisation stopped, in history.ini, section "Settings", to the whole second:
// - "LastDateTimeSynchroFrom", the end of the last window that every table went through: the exclusive lower
//   bound of the next cycle, and the only key a file written by an older version holds;
// - "LastDateTimeSynchroFrom_" + table, for a table whose own window went further (another table failed, or
//   its config.ini section was damaged): that table's next cycle starts there;
// - "FichesRefusees_" + table, the IDs of the rows of a table that MySQL refused (or that could not be read),
//   each tried again at every cycle until it goes through, so that one bad row holds back neither its table
//   nor the others, and no other row is sent again for it.
// When every table is at the same end and no row is refused, the file holds the first key alone, as ever.
class THistory
{
public:
    // Starts at the current date and time; history.ini is looked for in appFolder.
    explicit THistory(const QString &appFolder);

    // The stored value, or now when there is no file or no readable value. A file that exists but cannot
    // be read leaves the value as it was. A file in an encoding that cannot be decoded gives now and
    // raises EEncodingError; Save then leaves that file alone. A file that cannot be read or decoded, a
    // value that is no date-time and a date-time later than now by more than a minute each make the value
    // doubtful: the rows changed since the real last cycle may lie outside the next windows. A table's own
    // end that is no date is forgotten: the table starts from LastDateTimeSynchroFrom.
    void Load();
    // Replaces the whole file, in the encoding it had when loaded. Raises EInOutError when it cannot be
    // written. Writes nothing while the loaded file could not be decoded: the value then lives in
    // memory only.
    void Save();
    QString HistoryFileName() const;

    TDateTime LastDateTimeSynchroFrom;

    // The end of the last window that this table went through: its own when it went further than
    // LastDateTimeSynchroFrom, that one otherwise.
    TDateTime TableEnd(const QString &table) const;
    // The IDs of the table's rows that were refused, in the order they were.
    QList<qint32> RefusedRows(const QString &table) const;

    // What a cycle leaves of one table.
    struct TTableState
    {
        QString Table;
        TDateTime End;
        QList<qint32> Refused;
    };
    // Stores the state of every table after a cycle, LastDateTimeSynchroFrom becoming the earliest end: the
    // file first, then memory. Raises EInOutError, and changes nothing, when the file cannot be written; so
    // the next cycle reads the same windows again.
    void SaveCycle(const QList<TTableState> &tables);
    // Every table starts from value on (the parameters dialog); the refused rows are still tried.
    void ResetTo(const TDateTime &value);

    // Why the value loaded last cannot be trusted, in one line that says what was read; empty when it
    // can. Given once: taking it clears it.
    QString TakeDoubt();

private:
    // What the file holds besides LastDateTimeSynchroFrom, in memory.
    struct TTables
    {
        // By table name: the ends later than LastDateTimeSynchroFrom, and the refused rows.
        QHash<QString, TDateTime> Ends;
        QHash<QString, QList<qint32>> Refused;
        // The tables in the order the file names them.
        QStringList Order;
    };
    void Write(const TDateTime &last, const TTables &tables) const;

    QString FAppFolder;
    TTextEncoding FEncoding = TTextEncoding::Utf8;
    bool FUndecodable = false;
    QString FDoubt;
    TTables FTables;
};
