#include "u_common_app.h"

#include "u_common.h"
#include "u_common_var.h"
#include "u_comp_PiconeBarreTache.h"
#include "u_form_main.h"

#include <QApplication>
#include <memory>

int RunTidewell(const QString &appFolder)
{
    InitCommonVar(appFolder);
    ForceDecimalPoint();

    int exitCode = 0;
    {
        const auto window = std::make_unique<TFMain>(*Context, *History, AppFolder);
        if (window->PiconeBarreTache1->ShowMainFormAtStart())
            window->show();
        exitCode = QApplication::exec();
    }
    DoneCommonVar();
    return exitCode;
}
