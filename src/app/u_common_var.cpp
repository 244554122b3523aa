#include "app/u_common_var.h"

#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "support/u_exceptions.h"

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

void DoneCommonVar()
{
    if (Context) {
        try {
            Context->Save();
        } catch (const std::exception &error) {
            // Nobody is left to show a window to; the settings of this run are lost, the old file stays.
            qCritical().noquote() << QStringLiteral("Tidewell : config.ini n'a pas pu être enregistré :")
                                  << ErrorMessage(error);
        }
    }
    Context.reset();
    History.reset();
    AppFolder.clear();
}
