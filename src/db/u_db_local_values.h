#pragma once

#include "support/u_datetime.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <firebird/Interface.h>

// How values of the local database translate to ours. The connection uses the character set NONE, so
// every text arrives in its column's own character set, named by its id.

enum TFbCharSet : unsigned
{
    FbCharSetNone = 0,
    FbCharSetAscii = 2,
    FbCharSetUnicodeFss = 3,
    FbCharSetUtf8 = 4,
    FbCharSetIso8859_1 = 21,
    FbCharSetWin1252 = 53,
};

// UTF8 and UNICODE_FSS as UTF-8, ASCII and ISO8859_1 as Latin-1; NONE, WIN1252 and any other set as
// Windows-1252, the code page of the practice computers.
QString DecodeFbText(const char *bytes, qsizetype size, unsigned charSet);
QByteArray EncodeFbText(const QString &text, unsigned charSet);
// The bytes of DecodeFbText(bytes, size, charSet).toUtf8(), straight from the row where the set allows.
QByteArray DecodeFbTextToUtf8(const char *bytes, qsizetype size, unsigned charSet);
// The most bytes one character takes, which gives the declared length of a CHAR column.
unsigned FbMaxBytesPerChar(unsigned charSet);

// Wall-clock values, taken part by part: no time zone is involved. A TIME is a time of 30/12/1899.
TDateTime DecodeFbDate(ISC_DATE date);
TDateTime DecodeFbTime(ISC_TIME time);
TDateTime DecodeFbTimestamp(const ISC_TIMESTAMP &value);
// Microseconds below the database's 1/10000 s are dropped.
ISC_TIMESTAMP EncodeFbTimestamp(const TDateTime &value);

// A NUMERIC or DECIMAL held as an integer and a negative power of ten: its exact decimal text with ".",
// without trailing zeros in the fraction ("12.5" for 1250 at scale -2, "3" for 300).
QString ScaledIntegerToText(qint64 value, int scale);
