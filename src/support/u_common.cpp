#include "support/u_common.h"

#include "support/u_clock.h"
#include "support/u_conversion.h"
#include "support/u_objet_TIntegerList.h"
#include "support/u_text_file.h"

#include <QCoreApplication>
#include <limits>
#include <optional>

void DoEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void PumpEvents()
{
    // Input, timers and painting need a pass of the event loop; a few dozen passes a second are enough.
    constexpr quint32 FullPassEveryMs = 15;
    static quint32 lastFullPass = GetTickCount();
    QCoreApplication::sendPostedEvents();
    const quint32 now = GetTickCount();
    if (now - lastFullPass >= FullPassEveryMs) {
        lastFullPass = now;
        DoEvents();
    }
}

void WaitSeconds(int seconds)
{
    const quint32 start = GetTickCount();
    const qint64 limit = qint64(seconds) * 1000;
    quint32 elapsed = 0;
    do {
        QCoreApplication::processEvents();
        elapsed = GetTickCount() - start; // modulo 2^32: a wrap of the counter does no harm
    } while (qint64(elapsed) <= limit);
}

void ForceDecimalPoint()
{
    SetDecimalSeparator(QLatin1Char('.'));
}

namespace {

// An ID as the program writes it: decimal digits, a minus sign before them for a negative one, within 32 bits.
std::optional<qint32> IdOfLine(QByteArrayView line)
{
    const bool negative = line.startsWith('-');
    const QByteArrayView digits = negative ? line.sliced(1) : line;
    if (digits.isEmpty() || digits.size() > 10)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

} // namespace

qint64 LoadIntegerListFromFile(TIntegerList &list, const QString &fileName)
{
    list.Clear();
    QByteArray bytes;
    try {
        bytes = ReadWholeFile(fileName);
    } catch (const std::exception &) {
        return 0;
    }
    // The text ends at a NUL, as everywhere (a crash may leave zeros at the end of a file).
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArrayView text = nul >= 0 ? QByteArrayView(bytes).first(nul) : QByteArrayView(bytes);
    qint64 leftOut = 0;
    bool full = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c != '\r' && c != '\n')
            continue;
        const std::optional<qint32> id = IdOfLine(text.sliced(start, i - start));
        if (!id)
            ++leftOut;
        else if (!full) {
            try {
                list.Add(*id);
            } catch (const std::exception &) {
                full = true; // a list that cannot grow keeps what it holds
            }
        }
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    // A last line without its line end may be the start of a longer ID.
    if (start < text.size())
        ++leftOut;
    return leftOut;
}
