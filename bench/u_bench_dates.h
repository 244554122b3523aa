#pragma once

#include "fixtures/u_practice_fixture.h"

// The windows of the benchmark's synchronisation cycles. The generated rows were edited between 2020
// and 2024 and the fixed ones in January and February 2025 (one of each table on 10 January at 8:00)
// and in 2026; the benchmark moves the DT_EDIT of its changed rows to ChangedAt.
struct TBenchDates
{
    static constexpr TDateTime ChangedAt = FixedDateTime(2025, 6, 1, 12, 0);
    // Around ChangedAt: the changed rows and nothing else.
    static constexpr TDateTime ChangedFrom = FixedDateTime(2025, 6, 1, 11, 59);
    static constexpr TDateTime ChangedTo = FixedDateTime(2025, 6, 1, 12, 1);
    // Around the fixed rows' first edit: one row of each table, so that every table opens a statement
    // while hardly any row is read or sent.
    static constexpr TDateTime OneEachFrom = FixedDateTime(2025, 1, 10, 7, 59);
    static constexpr TDateTime OneEachTo = FixedDateTime(2025, 1, 10, 8, 1);
    // After every row.
    static constexpr TDateTime IdleFrom = FixedDateTime(2027, 1, 1, 0, 0);
    static constexpr TDateTime IdleTo = FixedDateTime(2027, 1, 1, 0, 5);
};
