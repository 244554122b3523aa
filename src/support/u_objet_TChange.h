#pragma once

#include <QtGlobal>

// Busy counter: raised for the whole of a synchronisation cycle or a table upload, so that a timer
// tick handled inside such an operation does not start another one on top of it.
class TChange
{
public:
    void BeginChange() { ++ChangeCount; }
    void EndChange() { ChangeCount = ChangeCount > 0 ? ChangeCount - 1 : 0; }
    bool IsChanging() const { return ChangeCount > 0; }

    qint32 ChangeCount = 0;
};
