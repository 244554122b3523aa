#pragma once

#include <QString>
#include <memory>

class TContext;
class THistory;

// The process-wide values. They exist from before the main window is created until after it is gone,
// so every handler of every window can use them.

// The folder of the executable, ending with a separator; every file of the program is in it.
extern QString AppFolder;
// The settings, read from config.ini by the main window's creation and written back at exit.
extern std::unique_ptr<TContext> Context;
// The end of the last completely synchronised window; never written at exit.
extern std::unique_ptr<THistory> History;

// Sets AppFolder, then creates Context and History. Nothing is read from disk.
void InitCommonVar(const QString &appFolder);

// Writes config.ini from Context (TContext::SaveAtExit: not a damaged one), then frees Context and History
// and clears AppFolder. A config.ini that cannot be written, or is left as it was, is told on the standard
// error output and in the journal, and the rest still runs.
void DoneCommonVar();
