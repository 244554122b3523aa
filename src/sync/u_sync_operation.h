#pragma once

#include "support/u_clock.h"

#include <QString>
#include <functional>

class TContext;
class TSyncLog;
class TSyncProgressReport;

// What an operation is given besides the sessions: the settings and the program folder, where its lines
// and its progress go, whether it was asked to stop, and the clock.
struct TOperationContext
{
    TContext &Settings;
    // Ends with a separator: the resume files live there.
    QString AppFolder;
    TSyncLog &Log;
    TSyncProgressReport &Progress;
    // True once the operation should leave at its next test, after the row in progress.
    std::function<bool()> StopAsked;
    TDateTime (*Now)() = ::Now;
    qint64 (*SteadyMs)() = ::SteadyMs;
};
