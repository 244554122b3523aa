#include "app/u_common_var.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "support/u_clock.h"
#include "support/u_exceptions.h"
#include "support/u_objet_TJournal.h"

#include <QtDebug>

QString AppFolder;
std::unique_ptr<TContext> Context;
std::unique_ptr<THistory> History;

void InitCommonVar(const QString &appFolder)
{
    AppFolder = appFolder;
    Context = std::make_unique<TContext>(AppFolder);
    History = std::make_unique<THistory>(AppFolder);
}

namespace {

// What the exit has to say: on the error output and, when it can still be written, in the journal, since the
// window that shows the log is gone.
void TellAtExit(const QString &message)
{
    qCritical().noquote() << QStringLiteral("Tidewell :") << message;
    if (!Context || Context->JoursJournal <= 0)
        return;
    TJournal journal(AppFolder);
    journal.Open(Context->JoursJournal);
    const TDateTime now = Now().WholeSeconds();
    journal.Write(now, FormatDateTimeFr(now) + QStringLiteral(" - ") + message);
    journal.Flush();
}

} // namespace

void DoneCommonVar()
{
    if (Context) {
        try {
            if (!Context->SaveAtExit())
                TellAtExit(QStringLiteral("config.ini n'est pas réécrit à la fermeture : il est endommagé (voir la "
                                          "ligne du démarrage) et « Paramétrage » n'a pas été validé depuis."));
        } catch (const std::exception &error) {
            // The settings of this run are lost; the old file stays as it was.
            TellAtExit(QStringLiteral("config.ini n'a pas pu être enregistré à la fermeture : ") + ErrorMessage(error));
        }
    }
    Context.reset();
    History.reset();
    AppFolder.clear();
}
