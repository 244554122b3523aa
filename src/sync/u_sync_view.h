#pragma once

#include <QString>

// What the five buttons of the main window show; each state stands for one row of the window's
// button table (captions, colour schemes, enabling).
enum class TButtonsState
{
    Rest,               // every operation can be started
    SynchroRunning,     // periodic synchronisation on: the start/stop button interrupts it
    SynchroStopPending, // a stop was asked for and the running cycle is unwinding
    UploadRunning,      // the full upload runs: its button interrupts it
    Clearing,           // the remote tables are being emptied
};

// How the synchronisation engine talks to whoever shows it: the main window, or a recording view in
// the tests. Called on the user-interface thread only.
class ISyncView
{
public:
    virtual ~ISyncView() = default;

    // Appends one time-stamped line to the log.
    virtual void AddToLog(const QString &message) = 0;
    // restCaption is the start/stop button's caption when it rests; the engine recomputes it only at
    // start-up and when a stop of periodic synchronisation completes.
    virtual void ShowButtons(TButtonsState state, const QString &restCaption) = 0;
    // Asks a yes/no question ("#" marks line breaks); true for yes.
    virtual bool AskConfirmation(const QString &question) = 0;
    // An error that no operation expected: shown the way the application shows such errors.
    virtual void ShowUnexpectedError(const QString &message) = 0;
};
