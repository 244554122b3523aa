#pragma once

#include <QString>

// The life of the program from start-up to shutdown, in a process whose application object exists:
// the process-wide values for appFolder (ending with a separator), the "." decimal separator, the main
// window, the event loop; then the window is destroyed and config.ini written. Returns the exit code
// of the event loop. When another instance already runs from appFolder, it is asked to show its window,
// the message "Tidewell est déjà lancé depuis ce dossier." is shown, and 1 is returned without any file
// of the folder having been read or written.
int RunTidewell(const QString &appFolder);
