#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>
#include <optional>

// Conversions between numbers and text that the program itself performs (INI values, resume files).

// The separator the program's own number texts use. It starts as the French ","; ForceDecimalPoint
// sets it to "." for the whole run. Nothing outside the program is changed.
QChar DecimalSeparator();
void SetDecimalSeparator(QChar separator);

// A signed 32-bit integer: leading blanks, an optional sign, then decimal digits, or hexadecimal ones
// after "$", "x", "X", "0x" or "0X" (taken as a 32-bit pattern, so FFFFFFFF is -1). Nothing may follow.
std::optional<qint32> TryStrToInt(const QString &text);
qint32 StrToIntDef(const QString &text, qint32 defaultValue);

// General format with up to 15 significant digits, the exponent written as E followed by its value.
QString FloatToStr(double value);
std::optional<double> TryStrToFloat(const QString &text);
