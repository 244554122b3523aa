#pragma once

#include <QString>

// The life of the program from start-up to shutdown, in a process whose application object exists:
// the process-wide values for appFolder (ending with a separator), the "." decimal separator, the main
// window, the event loop; then the window is destroyed and config.ini written. Returns the exit code
// of the event loop.
int RunTidewell(const QString &appFolder);
