#pragma once

#include "ui/u_form_main.h"

#include <QString>
#include <functional>

// The main window, with a say in what happens while an operation writes its lines.
class TWatchedMain : public TFMain
{
public:
    using TFMain::TFMain;
    void AddToLog(const QString &message) override
    {
        TFMain::AddToLog(message);
        if (OnLine)
            OnLine(message);
    }
    void AddLinesToLog(const QStringList &messages) override
    {
        TFMain::AddLinesToLog(messages);
        if (OnLine)
            for (const QString &message : messages)
                OnLine(message);
    }
    std::function<void(const QString &)> OnLine;
};
