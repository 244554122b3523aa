#include "core/u_objet_THistory.h"

#include "support/u_clock.h"
#include "support/u_exceptions.h"
#include "support/u_objet_TIniMem.h"

#include <QFileInfo>

namespace {

const QString Section = QStringLiteral("Settings");
const QString Key = QStringLiteral("LastDateTimeSynchroFrom");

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
    if (!QFileInfo::exists(HistoryFileName())) {
        LastDateTimeSynchroFrom = Now();
        return;
    }
    try {
        store.LoadFromFile(HistoryFileName());
    } catch (const EEncodingError &) {
        FUndecodable = true;
        LastDateTimeSynchroFrom = Now();
        throw;
    }
    FEncoding = store.Encoding();
    LastDateTimeSynchroFrom = store.ReadDateTime(Section, Key, Now());
}

void THistory::Save()
{
    if (FUndecodable)
        return;
    TIniMem store;
    store.SetEncoding(FEncoding);
    store.WriteDateTime(Section, Key, LastDateTimeSynchroFrom);
    store.SaveToFile(HistoryFileName());
}
