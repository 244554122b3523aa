#include "u_objet_THistory.h"

#include "u_clock.h"
#include "u_objet_TIniMem.h"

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
    if (!QFileInfo::exists(HistoryFileName())) {
        LastDateTimeSynchroFrom = Now();
        return;
    }
    store.LoadFromFile(HistoryFileName());
    LastDateTimeSynchroFrom = store.ReadDateTime(Section, Key, Now());
}

void THistory::Save()
{
    TIniMem store;
    store.WriteDateTime(Section, Key, LastDateTimeSynchroFrom);
    store.SaveToFile(HistoryFileName());
}
