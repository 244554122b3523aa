/*
 * Reads and writes one date-time in an ini file and keeps beside it a one-line reason to doubt it.
 * Load settles the date, the encoding that Save reuses, and the flag that stops Save from writing
 * after a decoding failure. The doubt stays in memory until TakeDoubt hands it out, so a caller
 * can ask for it after a Load that raised as well.
 */
#include "core/u_objet_THistory.h"

#include "support/u_clock.h"
#include "support/u_exceptions.h"
#include "support/u_objet_TIniMem.h"

#include <QFileInfo>
#include <utility>

namespace {

const QString Section = QStringLiteral("Settings");
const QString Key = QStringLiteral("LastDateTimeSynchroFrom");
// A stored date this far ahead of the clock is taken for one written by a clock that ran fast.
constexpr qint64 FutureToleranceTicks = 60 * TDateTime::TicksPerSecond;
const QString Repair = QStringLiteral(" ; la base MySQL sera vérifiée après le prochain cycle complet");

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
    if (!QFileInfo::exists(HistoryFileName())) {
        LastDateTimeSynchroFrom = Now();
        return;
    }
    try {
        store.LoadFromFile(HistoryFileName());
    } catch (const EEncodingError &error) {
        FUndecodable = true;
        LastDateTimeSynchroFrom = Now();
        FDoubt = QStringLiteral("history.ini illisible (%1)").arg(error.Message()) + Repair;
        throw;
    } catch (const EInOutError &error) {
        // The date and the encoding keep their earlier values, and Save may still write.
        FDoubt = QStringLiteral("history.ini illisible (%1)").arg(error.Message()) + Repair;
        return;
    }
    FEncoding = store.Encoding();
    // One reading of the clock serves as both the fallback and the reference for the future test.
    // At 10:00:00 a stored 10:01:00 is accepted without remark, and 10:01:01 raises a doubt but is
    // still used.
    const TDateTime now = Now();
    const QString text = store.ReadString(Section, Key, QString());
    const std::optional<TDateTime> stored = text.isEmpty() ? std::nullopt : TryParseDateTimeFr(text);
    LastDateTimeSynchroFrom = stored.value_or(now);
    if (!stored)
        FDoubt = QStringLiteral("history.ini : %1=« %2 » n'est pas une date").arg(Key, text) + Repair;
    else if (stored->Ticks() > now.Ticks() + FutureToleranceTicks)
        FDoubt =
            QStringLiteral("history.ini : %1=%2 est dans le futur (il est %3)").arg(Key, text, FormatDateTimeFr(now)) +
            Repair;
}

QString THistory::TakeDoubt()
{
    return std::exchange(FDoubt, QString());
}

void THistory::Save()
{
    // The flag holds until a later Load gets past the decoding.
    if (FUndecodable)
        return;
    TIniMem store;
    store.SetEncoding(FEncoding);
    store.WriteDateTime(Section, Key, LastDateTimeSynchroFrom);
    store.SaveToFile(HistoryFileName());
}
