/*
 * Tracks from which point in time each table is synchronised next, and which of its rows were
 * refused. Load sets one common bound, then the tables' own ends, which count only when later than
 * that bound; TableEnd and RefusedRows answer from this state. SaveCycle replaces file and memory
 * together, while ResetTo changes memory alone and needs a Save to reach the file.
 */
#include "core/u_objet_THistory.h"

#include "support/u_clock.h"
#include "support/u_exceptions.h"
#include "support/u_objet_TIniMem.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace {

const QString Section = QStringLiteral("Settings");
const QString Key = QStringLiteral("LastDateTimeSynchroFrom");
// The underscore keeps the bound's own key from matching this prefix in Load. Key must stay
// defined above, since these constants are initialised in order.
const QString EndKeyPrefix = Key + QLatin1Char('_');
const QString RefusedKeyPrefix = QStringLiteral("FichesRefusees_");
// A stored date this far ahead of the clock is taken for one written by a clock that ran fast.
constexpr qint64 FutureToleranceTicks = 60 * TDateTime::TicksPerSecond;
const QString Repair = QStringLiteral(" ; la base MySQL sera vérifiée après le prochain cycle complet");

// Table names serve as hash keys, so each insert and lookup has to fold its name the same way.
QString Folded(const QString &table)
{
    return table.toCaseFolded();
}

// Parts that are not 32-bit integers are dropped and a repeated ID keeps its first place: "12,
// 7,x,12" gives 12 and 7.
QList<qint32> ParseIds(const QString &text)
{
    QList<qint32> ids;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint32 id = part.trimmed().toInt(&ok);
        if (ok && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

QString IdsText(const QList<qint32> &ids)
{
    QStringList parts;
    for (const qint32 id : ids)
        parts.append(QString::number(id));
    return parts.join(QLatin1Char(','));
}

} // namespace

THistory::THistory(const QString &appFolder) : LastDateTimeSynchroFrom(Now()), FAppFolder(appFolder) {}

QString THistory::HistoryFileName() const
{
    return FAppFolder + QStringLiteral("history.ini");
}

void THistory::Load()
{
    TIniMem store;
    FUndecodable = false;
    FDoubt.clear();
    FTables = TTables();
    if (!QFileInfo::exists(HistoryFileName())) {
        LastDateTimeSynchroFrom = Now();
        return;
    }
    try {
        store.LoadFromFile(HistoryFileName());
    } catch (const EEncodingError &error) {
        // Makes Write return at once until another Load; memory still moves on with each cycle.
        FUndecodable = true;
        LastDateTimeSynchroFrom = Now();
        FDoubt = QStringLiteral("history.ini illisible (%1)").arg(error.Message()) + Repair;
        throw;
    } catch (const EInOutError &error) {
        FDoubt = QStringLiteral("history.ini illisible (%1)").arg(error.Message()) + Repair;
        return;
    }
    FEncoding = store.Encoding();
    const TDateTime now = Now();
    const QString text = store.ReadString(Section, Key, QString());
    const std::optional<TDateTime> stored = text.isEmpty() ? std::nullopt : TryParseDateTimeFr(text);
    // A date in the future is kept as the bound and only reported; a missing or unparsable one
    // becomes now. This has to come before the keys are walked, because the tables' ends are
    // compared with it.
    LastDateTimeSynchroFrom = stored.value_or(now);
    if (!stored)
        FDoubt = QStringLiteral("history.ini : %1=« %2 » n'est pas une date").arg(Key, text) + Repair;
    else if (stored->Ticks() > now.Ticks() + FutureToleranceTicks)
        FDoubt =
            QStringLiteral("history.ini : %1=%2 est dans le futur (il est %3)").arg(Key, text, FormatDateTimeFr(now)) +
            Repair;

    QStringList keys;
    store.ReadSection(Section, keys);
    for (const QString &key : std::as_const(keys)) {
        const QString value = store.ReadString(Section, key, QString());
        if (key.startsWith(EndKeyPrefix, Qt::CaseInsensitive)) {
            const QString table = Folded(key.mid(EndKeyPrefix.size()));
            // Only later than the bound of every table: an end before it, or no date, starts at the bound.
            if (const std::optional<TDateTime> end = TryParseDateTimeFr(value);
                end && *end > LastDateTimeSynchroFrom && !FTables.Ends.contains(table))
                FTables.Ends.insert(table, *end);
            if (!FTables.Order.contains(table))
                FTables.Order.append(table);
        } else if (key.startsWith(RefusedKeyPrefix, Qt::CaseInsensitive)) {
            const QString table = Folded(key.mid(RefusedKeyPrefix.size()));
            if (const QList<qint32> ids = ParseIds(value); !ids.isEmpty() && !FTables.Refused.contains(table))
                FTables.Refused.insert(table, ids);
            if (!FTables.Order.contains(table))
                FTables.Order.append(table);
        }
    }
}

QString THistory::TakeDoubt()
{
    return std::exchange(FDoubt, QString());
}

TDateTime THistory::TableEnd(const QString &table) const
{
    const auto own = FTables.Ends.constFind(Folded(table));
    // Compared again because LastDateTimeSynchroFrom is public and may have moved past an end
    // since it was stored.
    return own != FTables.Ends.constEnd() && *own > LastDateTimeSynchroFrom ? *own : LastDateTimeSynchroFrom;
}

QList<qint32> THistory::RefusedRows(const QString &table) const
{
    return FTables.Refused.value(Folded(table));
}

void THistory::Save()
{
    Write(LastDateTimeSynchroFrom, FTables);
}

void THistory::SaveCycle(const QList<TTableState> &tables)
{
    if (tables.isEmpty())
        return;
    // With ends 10:00, 10:05 and 10:05, the bound becomes 10:00 and the two later tables keep
    // their own end.
    TDateTime last = tables.first().End;
    for (const TTableState &table : tables)
        last = std::min(last, table.End);
    TTables next;
    for (const TTableState &table : tables) {
        const QString name = Folded(table.Table);
        next.Order.append(name);
        if (table.End > last)
            next.Ends.insert(name, table.End);
        if (!table.Refused.isEmpty())
            next.Refused.insert(name, table.Refused);
    }
    // If this raises, the assignments below are not reached and memory keeps the old windows.
    Write(last, next);
    LastDateTimeSynchroFrom = last;
    FTables = std::move(next);
}

void THistory::ResetTo(const TDateTime &value)
{
    LastDateTimeSynchroFrom = value;
    // An own end later than value would otherwise still win in TableEnd. Order stays, because
    // Write finds the refused rows through it.
    FTables.Ends.clear();
}

void THistory::Write(const TDateTime &last, const TTables &tables) const
{
    if (FUndecodable)
        return;
    // Built from an empty store, so a key of the old file that is not in tables disappears. A
    // table missing from Order is not written.
    TIniMem store;
    store.SetEncoding(FEncoding);
    store.WriteDateTime(Section, Key, last);
    for (const QString &table : tables.Order)
        if (const auto end = tables.Ends.constFind(table); end != tables.Ends.constEnd() && *end > last)
            store.WriteDateTime(Section, EndKeyPrefix + table, *end);
    for (const QString &table : tables.Order)
        if (const auto refused = tables.Refused.constFind(table); refused != tables.Refused.constEnd())
            store.WriteString(Section, RefusedKeyPrefix + table, IdsText(*refused));
    store.SaveToFile(HistoryFileName());
}
