#include "u_sync_engine.h"

#include "u_objet_TContext.h"
#include "u_objet_THistory.h"
#include "u_sync_upsert_batch.h"

TSyncEngine::TSyncEngine(TContext &context, THistory &history, const QString &appFolder, ISyncView &view,
                         QObject *parent)
    : QObject(parent), FContext(context), FHistory(history), FAppFolder(appFolder), FView(view),
      IBTransaction(IBDatabase.DefaultTransaction()), Query(IBDatabase, IBTransaction),
      QueryAll(IBDatabase, IBTransaction)
{
    connect(&FTimer, &QTimer::timeout, this, &TSyncEngine::TimerTimer);
}

TSyncEngine::~TSyncEngine()
{
    FTimer.stop();
    CloseSession(FConnection, FRemoteQuery);
}

void TSyncEngine::ShowRestingState()
{
    FStartStopCaption = GetCaptionStartStopSynchro();
    ShowButtons(TButtonsState::Rest);
}

QString TSyncEngine::GetCaptionStartStopSynchro() const
{
    const qint32 minutes = FContext.FrequenceSynchroInMinutes;
    return QStringLiteral("Synchroniser#toutes les ") +
           (minutes == 1 ? QStringLiteral("minutes") : QString::number(minutes) + QStringLiteral(" minutes"));
}

void TSyncEngine::AddToLog(const QString &message)
{
    if (FOpenBatch)
        FOpenBatch->AddLines({message});
    else
        FView.AddToLog(message);
}
