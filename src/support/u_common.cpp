#include "u_common.h"

#include "u_clock.h"
#include "u_conversion.h"
#include "u_objet_TIntegerList.h"
#include "u_text_file.h"

#include <QCoreApplication>

void DoEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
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
    for (const QByteArray &line : SplitLines(bytes)) {
        const auto value = TryStrToInt(QString::fromLatin1(line));
        if (!value)
            continue;
        try {
            list.Add(*value);
        } catch (const std::exception &) {
            continue;
        }
    }
}
