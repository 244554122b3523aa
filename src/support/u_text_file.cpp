#include "u_text_file.h"

#include "u_exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <array>

namespace {

// Windows-1252 between 0x80 and 0x9F; the five unassigned bytes map to the C1 controls of the same
// value so that every byte decodes and encodes back to itself.
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char EncodeCp1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (size_t i = 0; i < Cp1252High.size(); ++i)
        if (Cp1252High[i] == c)
            return char(0x80 + i);
    return '?';
}

QStringDecoder Utf8Decoder()
{
    // Keeps a byte-order mark as a character: such a file's first line is then not a section header.
    return QStringDecoder(QStringConverter::Utf8,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
}

} // namespace

TTextEncoding DetectEncoding(const QByteArray &bytes)
{
    QStringDecoder decoder = Utf8Decoder();
    const QString ignored = decoder(bytes);
    Q_UNUSED(ignored);
    return decoder.hasError() ? TTextEncoding::Windows1252 : TTextEncoding::Utf8;
}

QString DecodeText(const QByteArray &bytes, TTextEncoding encoding)
{
    if (encoding == TTextEncoding::Utf8) {
        QStringDecoder decoder = Utf8Decoder();
        return decoder(bytes);
    }
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        text.append(b >= 0x80 && b < 0xA0 ? QChar(Cp1252High[b - 0x80]) : QChar(b));
    }
    return text;
}

QByteArray EncodeText(const QString &text, TTextEncoding encoding)
{
    if (encoding == TTextEncoding::Utf8)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes.append(EncodeCp1252(c.unicode()));
    return bytes;
}

void ForEachLine(const QByteArray &source, const std::function<void(QByteArrayView line)> &take)
{
    const qsizetype nul = source.indexOf('\0');
    const QByteArrayView bytes = nul >= 0 ? QByteArrayView(source).first(nul) : QByteArrayView(source);
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const char c = bytes.at(i);
        if (c == '\r' || c == '\n') {
            take(bytes.sliced(start, i - start));
            i += (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < bytes.size())
        take(bytes.sliced(start));
}

QList<QByteArray> SplitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    ForEachLine(bytes, [&lines](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines;
}

QByteArray ReadWholeFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Impossible de lire le fichier %1 : %2").arg(fileName, file.errorString()));
    return file.readAll();
}

void WriteWholeFile(const QString &fileName, const QByteArray &bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(QStringLiteral("Impossible d'écrire le fichier %1 : %2").arg(fileName, file.errorString()));
}

void RemoveFile(const QString &fileName)
{
    QFile file(fileName);
    if (file.remove())
        return;
    const QFileInfo left(fileName);
    if (left.exists() || left.isSymLink())
        throw EInOutError(
            QStringLiteral("Impossible de supprimer le fichier %1 : %2").arg(fileName, file.errorString()));
}
