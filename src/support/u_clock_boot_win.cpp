#include "support/u_clock_boot.h"

#include <windows.h>

qint64 BootClockMs()
{
    // Counts the time spent asleep or hibernated too, unlike the unbiased interrupt time.
    return qint64(GetTickCount64());
}
