#include "support/u_clock_boot.h"

#include <time.h>

qint64 BootClockMs()
{
    // CLOCK_MONOTONIC, behind QElapsedTimer, stops while the computer is suspended; CLOCK_BOOTTIME does not.
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
