/*
 * Converts numbers to text and back by fixed rules of its own instead of the system's regional
 * settings. Both floating-point functions share one process-wide separator, so a text written
 * before it changes may no longer read back afterwards. Readers report failure as an empty
 * optional, and StrToIntDef turns that into a default.
 */
#include "support/u_conversion.h"

#include <cmath>
#include <limits>

namespace {

QChar &CurrentDecimalSeparator()
{
    // Held inside the function so that it is ready even for a caller that runs during static
    // initialisation.
    static QChar separator = QLatin1Char(',');
    return separator;
}

int HexDigit(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

} // namespace

QChar DecimalSeparator()
{
    return CurrentDecimalSeparator();
}

void SetDecimalSeparator(QChar separator)
{
    CurrentDecimalSeparator() = separator;
}

std::optional<qint32> TryStrToInt(const QString &source)
{
    QString text = source;
    if (text.size() > 2 && (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))))
        text = QLatin1Char('$') + text.mid(2);

    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }

    bool hex = false;
    if (i < text.size() &&
        (text.at(i) == QLatin1Char('$') || text.at(i) == QLatin1Char('x') || text.at(i) == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text.at(i) == QLatin1Char('0') &&
               (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // An empty text, or a sign or prefix with no digit after it, is no number.
    if (i >= text.size())
        return std::nullopt;

    quint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        // isDigit also accepts the digits of other scripts, hence the ASCII limit.
        const int digit = hex ? HexDigit(text.at(i))
                              : (text.at(i).isDigit() && text.at(i).unicode() < 128 ? text.at(i).unicode() - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * (hex ? 16 : 10) + quint64(digit);
        // Checked at each digit, so that magnitude cannot overflow its 64 bits however long the
        // text is.
        if (magnitude > 0xFFFFFFFFull)
            return std::nullopt;
    }

    if (hex) {
        // A minus negates the pattern in unsigned arithmetic: -$1 gives -1, and -$80000000 stays
        // the lowest value instead of overflowing.
        const auto pattern = qint32(quint32(magnitude));
        return negative ? qint32(0u - quint32(pattern)) : pattern;
    }
    // Compared in 64 bits, so that -2147483648 passes while 2147483648 is refused.
    const qint64 value = negative ? -qint64(magnitude) : qint64(magnitude);
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

qint32 StrToIntDef(const QString &text, qint32 defaultValue)
{
    return TryStrToInt(text).value_or(defaultValue);
}

QString FloatToStr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString text = QString::number(value, 'g', 15);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // 1.5e+20 -> 1.5E20, 1e-07 -> 1E-7
        const QString mantissa = text.left(e);
        // toInt drops the plus sign and the leading zeros of the exponent.
        const int exponent = text.mid(e + 1).toInt();
        text = mantissa + QLatin1Char('E') + QString::number(exponent);
    }
    return text.replace(QLatin1Char('.'), DecimalSeparator());
}

std::optional<double> TryStrToFloat(const QString &source)
{
    QString text = source.trimmed();
    if (text.isEmpty() || (text.contains(QLatin1Char('.')) && DecimalSeparator() != QLatin1Char('.')))
        return std::nullopt;
    text.replace(DecimalSeparator(), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}
