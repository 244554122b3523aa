#pragma once

#include "u_practice_fixture.h"

// The windows of the benchmark's synchronisation cycles. The generated rows were edited between 2020
// and 2024 and the fixed ones in January and February 2025 and in 2026; the benchmark moves the
// DT_EDIT of its changed rows to ChangedAt.
struct TBenchDates
{
    static constexpr TDateTime ChangedAt = FixedDateTime(2025, 6, 1, 12, 0);
    // Around ChangedAt: the changed rows and nothing else.
    static constexpr TDateTime ChangedFrom = FixedDateTime(2025, 6, 1, 11, 59);
    static constexpr TDateTime ChangedTo = FixedDateTime(2025, 6, 1, 12, 1);
    // After every row.
    static constexpr TDateTime IdleFrom = FixedDateTime(2027, 1, 1, 0, 0);
    static constexpr TDateTime IdleTo = FixedDateTime(2027, 1, 1, 0, 5);
};
