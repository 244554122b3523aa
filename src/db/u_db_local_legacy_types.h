#pragma once

#include "db/u_db_local_client.h"

#include <QString>
#include <firebird/Interface.h>

// Firebird 4 and later know column types that a Firebird 3 client cannot even describe (DECFLOAT, INT128,
// NUMERIC beyond 18 digits, TIME and TIMESTAMP WITH TIME ZONE) and that this layer does not read. A
// session on such a server asks for them in their older forms: DOUBLE PRECISION, BIGINT or NUMERIC(18),
// and a time or time stamp without a zone, in the session's zone, which is set to this computer's: a time
// stamp with a zone then arrives as the practice's wall-clock time, whatever the server's own zone (a
// server set to convert them itself, DataTypeCompatibility, would use its own). An engine that knows
// none of this (Firebird 3, on-disk structure 12) is left as it is.
void FbUseLegacyTypes(TFbStatus &status, Firebird::IAttachment *attachment);

// The zone the session is set to: this computer's by its name ("Europe/Paris"), or its offset from UTC
// now ("+01:00") when the system gives no name fit for a statement.
QString FbSessionTimeZone();
