#include "support/u_common.h"

#include "support/u_clock.h"
#include "support/u_conversion.h"
#include "support/u_objet_TIntegerList.h"
#include "support/u_text_file.h"

#include <QCoreApplication>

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

void LoadIntegerListFromFile(TIntegerList &list, const QString &fileName)
{
    list.Clear();
    QByteArray bytes;
    try {
        bytes = ReadWholeFile(fileName);
    } catch (const std::exception &) {
        return;
    }
    ForEachLine(bytes, [&list](QByteArrayView line) {
        const auto value = TryStrToInt(QString::fromLatin1(line));
        if (!value)
            return;
        try {
            list.Add(*value);
        } catch (const std::exception &) {
            // a list that cannot grow keeps what it holds; the other lines are skipped as well
        }
    });
}
