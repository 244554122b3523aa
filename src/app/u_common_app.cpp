#include "app/u_common_app.h"

#include "app/u_close_request.h"
#include "app/u_common_var.h"
#include "app/u_single_instance.h"
#include "support/u_common.h"
#include "ui/u_common_dialogs.h"
#include "ui/u_comp_InfoVersion.h"
#include "ui/u_comp_PiconeBarreTache.h"
#include "ui/u_form_main.h"

#include <QApplication>
#include <memory>

int RunTidewell(const QString &appFolder)
{
    // Before any file of the folder is read or written.
    TSingleInstance instance(appFolder);
    TFMain *running = nullptr;
    if (!instance.TryRunFirst([&running] {
            if (running)
                running->PiconeBarreTache1->ShowApplication();
        })) {
        ShowMessagePerso(QStringLiteral("Tidewell est déjà lancé depuis ce dossier."));
        return 1;
    }

    // The installer's request, before it replaces the program: the window closed as its close button
    // closes it, the program ending once an operation in progress has.
    const TCloseRequests closeRequests(appFolder, [&running] {
        if (running)
            running->hide();
        QCoreApplication::quit();
    });

    InitCommonVar(appFolder);
    ForceDecimalPoint();
    // What the health table of the web site reports.
    QCoreApplication::setApplicationVersion(TInfoVersion().GetVersionText());

    int exitCode = 0;
    {
        const auto window = std::make_unique<TFMain>(*Context, *History, AppFolder);
        running = window.get();
        if (window->PiconeBarreTache1->ShowMainFormAtStart())
            window->show();
        exitCode = QApplication::exec();
        running = nullptr;
    }
    DoneCommonVar();
    return exitCode;
}
