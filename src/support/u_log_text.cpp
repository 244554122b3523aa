#include "support/u_log_text.h"

namespace {

bool BreaksLine(char16_t c)
{
    return c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

QString LogLineText(const QString &text)
{
    const QChar *const data = text.constData();
    const qsizetype size = text.size();
    qsizetype at = 0;
    while (at < size && !BreaksLine(data[at].unicode()))
        ++at;
    if (at == size)
        return text;
    QString escaped;
    escaped.reserve(size + 8);
    escaped.append(data, at);
    for (; at < size; ++at) {
        const char16_t c = data[at].unicode();
        if (!BreaksLine(c))
            escaped.append(data[at]);
        else if (c < 0x100)
            escaped.append(QLatin1String("\\x") + QString::number(uint(c), 16).toUpper().rightJustified(2, u'0'));
        else
            escaped.append(QLatin1String("\\u") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
    }
    return escaped;
}
