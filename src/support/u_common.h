#pragma once

#include <QString>

class TIntegerList;

// Processes the pending events of the application, twice over, so that long loops keep the window
// painted and let timer ticks and clicks through. Whatever runs in those handlers runs re-entrantly on
// top of the caller.
void DoEvents();

// Waits about n seconds while processing events; n below 0 returns after one pass.
void WaitSeconds(int seconds);

// Makes the program's own number texts use "." as the decimal separator, for this run only.
void ForceDecimalPoint();

// Empties the list, then appends the integer of every line of the file that converts; other lines
// are skipped. A file that cannot be read leaves the list empty, silently.
void LoadIntegerListFromFile(TIntegerList &list, const QString &fileName);

// For the rows of a long loop: delivers at once what the program itself posted (a click handled
// through a queued call, a queued timer tick), and runs DoEvents at most every few milliseconds, so
// that the window stays responsive without costing each row a full pass of the event loop.
void PumpEvents();
