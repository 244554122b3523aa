#include "support/u_log_text.h"

#include <QtGlobal>
#include <cstring>

namespace {

bool BreaksLine(char16_t c)
{
    return c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Whether four characters read as one word are each printable ASCII (0x20 to 0x7E), as nearly all the
// characters of the log are: a line of the full upload is tested four characters at a time.
bool PrintableAscii(quint64 block)
{
    constexpr quint64 Lanes = 0x0001000100010001ULL;
    constexpr quint64 High = 0x8000800080008000ULL;
    // A character below 0x20 sets its high bit when 0x20 is taken from it; one above 0x7E, when 0x7FFF - 0x7E
    // is added to it, or has it already.
    const quint64 below = (block - Lanes * 0x20) & ~block & High;
    const quint64 above = ((block + Lanes * (0x7FFF - 0x7E)) | block) & High;
    return (below | above) == 0;
}

qsizetype FirstBreaking(const char16_t *data, qsizetype size)
{
    qsizetype at = 0;
    while (at < size) {
        if (at + 4 <= size) {
            quint64 block;
            std::memcpy(&block, data + at, sizeof block);
            if (PrintableAscii(block)) {
                at += 4;
                continue;
            }
        }
        if (BreaksLine(data[at]))
            return at;
        ++at;
    }
    return size;
}

} // namespace

QString LogLineText(const QString &text)
{
    const auto *const data = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    qsizetype at = FirstBreaking(data, size);
    if (at == size)
        return text;
    QString escaped;
    escaped.reserve(size + 8);
    escaped.append(text.constData(), at);
    for (; at < size; ++at) {
        const char16_t c = data[at];
        if (!BreaksLine(c))
            escaped.append(QChar(c));
        else if (c < 0x100)
            escaped.append(QLatin1String("\\x") + QString::number(uint(c), 16).toUpper().rightJustified(2, u'0'));
        else
            escaped.append(QLatin1String("\\u") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
    }
    return escaped;
}
