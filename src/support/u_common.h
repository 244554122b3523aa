#pragma once

#include <QString>
#include <QtGlobal>

class TIntegerList;

// Processes the pending events of the application, twice over, so that long loops keep the window
// painted and let timer ticks and clicks through. Whatever runs in those handlers runs re-entrantly on
// top of the caller.
void DoEvents();

// Waits about n seconds while processing events; n below 0 returns after one pass.
void WaitSeconds(int seconds);

// Makes the program's own number texts use "." as the decimal separator, for this run only.
void ForceDecimalPoint();

// Empties the list, then appends the ID of every line of the file that is one as the program writes them:
// decimal digits, a minus sign before them for a negative one, within 32 bits, and the line's end (CR LF,
// CR or LF). Returns how many lines it left out: any other text ("0x1", " 3", "+4", an empty line), and a
// last line without its end, which may be the start of a longer ID. A file that cannot be read leaves the
// list empty and counts nothing.
qint64 LoadIntegerListFromFile(TIntegerList &list, const QString &fileName);

// For the rows of a long loop: delivers at once what the program itself posted (a click handled
// through a queued call, a queued timer tick), and runs DoEvents at most every few milliseconds, so
// that the window stays responsive without costing each row a full pass of the event loop.
void PumpEvents();
