#pragma once

#include <QtGlobal>

// The system's own clock that only moves forward and goes on counting while the computer sleeps or
// hibernates, in milliseconds since an arbitrary start; one source file per system (chosen by CMake).
// Behind SteadyMs() and GetTickCount().
qint64 BootClockMs();
