#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <sys/types.h>

// Child processes of the benchmark, measured by the kernel's own accounting (wait4): peak resident
// memory and CPU time belong to the child alone.

struct TChildOptions
{
    QString Input;          // a file for the standard input; none when empty
    QString ErrorLog;       // where the standard error goes; inherited when empty
    int TimeoutSeconds = 0; // killed past it; 0 for no limit
};

struct TChildRun
{
    bool Succeeded = false; // ended by itself with code 0
    bool TimedOut = false;
    int ExitCode = -1;
    QString Output; // the standard output, whole
    double WallSeconds = 0;
    double CpuSeconds = 0; // user and system
    qint64 PeakKiB = 0;    // maximum resident set size

    // The last line of the output, where a failing step says why.
    QString LastLine() const;
};

// Runs the command (its first item is the program, looked up in PATH) and waits for its end.
TChildRun RunChild(const QStringList &command, const TChildOptions &options = {});

// A program that runs beside the benchmark until it ends: started, its first output line read, and
// terminated on destruction.
class TBackgroundChild
{
public:
    explicit TBackgroundChild(const QStringList &command);
    ~TBackgroundChild();
    TBackgroundChild(const TBackgroundChild &) = delete;
    TBackgroundChild &operator=(const TBackgroundChild &) = delete;

    QString FirstLine() const { return FFirstLine; }

private:
    pid_t FPid = -1;
    int FOutput = -1;
    QString FFirstLine;
};
