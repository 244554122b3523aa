/*
 * Detects the encoding of a text file, cuts its bytes into lines, converts between bytes and text,
 * and reads, replaces or removes whole files. For a file of unknown encoding, DetectFileEncoding
 * comes first, because SplitFileLines, DecodeText and EndsInsideLine take its answer on trust.
 * Lines are cut while still raw bytes, so a caller can keep the original bytes of a line beside
 * its decoded text. Text stops at the first NUL wherever lines are cut, and detection refuses a
 * file with anything but NULs after it. Apart from constant tables and marks, the functions share
 * no state.
 */
#include "support/u_text_file.h"

#include "support/u_exceptions.h"
#include "support/u_file_write.h"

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

// Lossy for characters that Windows-1252 lacks: each becomes "?". U+20AC is found at index 0 of
// the table and gives 0x80, while U+0080 is neither in the direct ranges nor in the table and
// gives "?".
char EncodeCp1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (size_t i = 0; i < Cp1252High.size(); ++i)
        if (Cp1252High[i] == c)
            return char(0x80 + i);
    return '?';
}

// Both UTF-8 forms take the default branch, since the mark is handled apart. Windows-1252 would
// land there too, so callers must branch it off first.
QStringConverter::Encoding UnicodeOf(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case TTextEncoding::Utf16BE:
        return QStringConverter::Utf16BE;
    default:
        return QStringConverter::Utf8;
    }
}

bool IsUtf16(TTextEncoding encoding)
{
    return encoding == TTextEncoding::Utf16LE || encoding == TTextEncoding::Utf16BE;
}

// A mark inside the bytes is kept as a character: the decoder never takes one away.
QStringDecoder Decoder(QStringConverter::Encoding encoding)
{
    // Stateless makes a sequence cut off at the end of the input an error instead of holding it
    // for a next call; the detection below relies on that through hasError.
    return QStringDecoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
}

QStringDecoder Utf8Decoder()
{
    return Decoder(QStringConverter::Utf8);
}

const QByteArray MarkUtf8("\xEF\xBB\xBF");
const QByteArray MarkUtf16LE("\xFF\xFE");
const QByteArray MarkUtf16BE("\xFE\xFF");
// The explicit length is needed: a constructor that stops at the first NUL would reduce this mark
// to the UTF-16LE one and the next to nothing.
const QByteArray MarkUtf32LE("\xFF\xFE\x00\x00", 4);
const QByteArray MarkUtf32BE("\x00\x00\xFE\xFF", 4);

// Whether nothing but NULs follows the first NUL: the text then simply ends there.
bool OnlyPaddingAfterNul(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul < 0)
        return true;
    for (qsizetype i = nul; i < bytes.size(); ++i)
        if (bytes.at(i) != '\0')
            return false;
    return true;
}

// The same for text, and no surrogate without its partner.
bool IsWholeUtf16Text(const QString &text)
{
    bool nulSeen = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isNull()) {
            nulSeen = true;
        } else if (nulSeen) {
            return false;
        } else if (c.isHighSurrogate()) {
            // A high surrogate must be followed at once by a low one; the pair is then stepped
            // over together, so a low surrogate met by the loop itself has no partner.
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// Cuts UTF-16 text into lines the way ForEachLine cuts 8-bit text, two bytes a character.
void ForEachUtf16Line(QByteArrayView bytes, bool bigEndian, const std::function<void(QByteArrayView line)> &take)
{
    const auto unitAt = [&](qsizetype i) -> char16_t {
        const auto first = static_cast<unsigned char>(bytes.at(i));
        const auto second = static_cast<unsigned char>(bytes.at(i + 1));
        return bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    };
    // An odd last byte is left out. With an even end, any even index below it has its second byte
    // too, which unitAt needs.
    const qsizetype end = bytes.size() - bytes.size() % 2;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < end) {
        const char16_t c = unitAt(i);
        if (c == 0)
            break;
        if (c == u'\r' || c == u'\n') {
            take(bytes.sliced(start, i - start));
            // CR LF counts as one line end of four bytes. For "a", CR, LF, "b" the CR is at 2, so
            // the first line is bytes 0 to 1 and the next starts at 6.
            i += (c == u'\r' && i + 2 < end && unitAt(i + 2) == u'\n') ? 4 : 2;
            start = i;
        } else {
            i += 2;
        }
    }
    if (start < i)
        take(bytes.sliced(start, i - start));
}

} // namespace

// Pure ASCII is reported as UTF-8. A lone 0xE9 is a broken UTF-8 sequence and makes the whole
// content Windows-1252, while 0xC3 0xA9 passes as UTF-8.
TTextEncoding DetectEncoding(const QByteArray &bytes)
{
    QStringDecoder decoder = Utf8Decoder();
    // The decoder does its work only when its result is converted to a QString, so this variable
    // must stay, and hasError means nothing before it.
    const QString ignored = decoder(bytes);
    Q_UNUSED(ignored);
    return decoder.hasError() ? TTextEncoding::Windows1252 : TTextEncoding::Utf8;
}

QString DecodeText(const QByteArray &bytes, TTextEncoding encoding)
{
    if (encoding != TTextEncoding::Windows1252) {
        QStringDecoder decoder = Decoder(UnicodeOf(encoding));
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

// Gives the UTF-8 directly, without a QString in between. Byte 0xE9 becomes C3 A9; byte 0x80 is
// U+20AC in the table and becomes E2 82 AC.
QByteArray Windows1252ToUtf8(QByteArrayView bytes)
{
    // Every character of Windows-1252 is in the Basic Multilingual Plane: at most three bytes in UTF-8.
    QByteArray utf8(bytes.size() * 3, Qt::Uninitialized);
    char *out = utf8.data();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        const char16_t c = b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : char16_t(b);
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    // The buffer was sized for the worst case and its unused tail is uninitialised, so it must be
    // cut off.
    utf8.truncate(out - utf8.constData());
    return utf8;
}

QByteArray EncodeText(const QString &text, TTextEncoding encoding)
{
    if (encoding != TTextEncoding::Windows1252) {
        QStringEncoder encoder(UnicodeOf(encoding), QStringConverter::Flag::Stateless);
        return encoder(text);
    }
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes.append(EncodeCp1252(c.unicode()));
    return bytes;
}

// CR, LF and CR LF each end a line, and a line end at the very end adds no empty line: "a", CR LF,
// LF, "b" gives "a", an empty line and "b". The views point into source, so take must copy what it
// wants to keep.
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

QByteArray ByteOrderMark(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf8WithMark:
        return MarkUtf8;
    case TTextEncoding::Utf16LE:
        return MarkUtf16LE;
    case TTextEncoding::Utf16BE:
        return MarkUtf16BE;
    case TTextEncoding::Utf8:
    case TTextEncoding::Windows1252:
        break;
    }
    return {};
}

std::optional<TTextEncoding> DetectFileEncoding(const QByteArray &bytes)
{
    // Tested before UTF-16, because the UTF-32LE mark begins with the UTF-16LE one.
    if (bytes.startsWith(MarkUtf32LE) || bytes.startsWith(MarkUtf32BE))
        return std::nullopt;
    for (const TTextEncoding encoding : {TTextEncoding::Utf16LE, TTextEncoding::Utf16BE}) {
        const QByteArray mark = ByteOrderMark(encoding);
        if (!bytes.startsWith(mark))
            continue;
        const QByteArrayView text = QByteArrayView(bytes).sliced(mark.size());
        // Half a character at the end means the file is cut or is not UTF-16; it is refused rather
        // than read in part.
        if (text.size() % 2 != 0)
            return std::nullopt;
        QStringDecoder decoder = Decoder(UnicodeOf(encoding));
        const QString decoded = decoder(text);
        if (decoder.hasError() || !IsWholeUtf16Text(decoded))
            return std::nullopt;
        return encoding;
    }
    if (bytes.startsWith(MarkUtf8)) {
        const QByteArrayView text = QByteArrayView(bytes).sliced(MarkUtf8.size());
        QStringDecoder decoder = Utf8Decoder();
        const QString decoded = decoder(text);
        // Once the mark promises UTF-8, invalid bytes refuse the file; there is no fallback to
        // Windows-1252 as for a file without a mark.
        if (decoder.hasError() || !OnlyPaddingAfterNul(text))
            return std::nullopt;
        return TTextEncoding::Utf8WithMark;
    }
    // Cutting lines stops at the first NUL, so content after it would be lost without notice. An
    // empty file passes and comes out as UTF-8.
    if (!OnlyPaddingAfterNul(bytes))
        return std::nullopt;
    return DetectEncoding(bytes);
}

// The lines come back without mark or line ends, still in the file's encoding; DecodeText turns
// each into text.
QList<QByteArray> SplitFileLines(const QByteArray &bytes, TTextEncoding encoding)
{
    const QByteArray mark = ByteOrderMark(encoding);
    const QByteArray text = bytes.startsWith(mark) ? bytes.sliced(mark.size()) : bytes;
    if (!IsUtf16(encoding))
        return SplitLines(text);
    QList<QByteArray> lines;
    ForEachUtf16Line(text, encoding == TTextEncoding::Utf16BE,
                     [&lines](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines;
}

bool EndsInsideLine(const QByteArray &bytes, TTextEncoding encoding)
{
    const QByteArray mark = ByteOrderMark(encoding);
    const QByteArrayView text = QByteArrayView(bytes).sliced(bytes.startsWith(mark) ? mark.size() : 0);
    if (!IsUtf16(encoding)) {
        const qsizetype nul = text.indexOf('\0');
        const QByteArrayView kept = nul >= 0 ? text.first(nul) : text;
        return !kept.isEmpty() && kept.back() != '\r' && kept.back() != '\n';
    }
    const bool bigEndian = encoding == TTextEncoding::Utf16BE;
    char16_t last = 0;
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const auto first = static_cast<unsigned char>(text.at(i));
        const auto second = static_cast<unsigned char>(text.at(i + 1));
        const char16_t unit = bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
        if (unit == 0)
            break;
        last = unit;
    }
    // Zero means that no character came before the end or the first NUL, so an empty text does not
    // end inside a line.
    return last != 0 && last != u'\r' && last != u'\n';
}

QByteArray ReadWholeFile(const QString &fileName)
{
    QFile file(fileName);
    // A missing file fails here like an unreadable one; a caller that accepts its absence must
    // test for it first.
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Impossible de lire le fichier %1 : %2").arg(fileName, file.errorString()));
    return file.readAll();
}

void WriteWholeFile(const QString &fileName, const QByteArray &bytes)
{
    QSaveFile file(fileName);
    QString error;
    // Unbuffered, every write is checked as it is made: Qt's commit() renames the new file over the old one
    // even when the flush that emptied its buffer failed. The new file is on the disk before the rename,
    // and the rename is, once the folder is.
    bool saved = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!saved)
        error = file.errorString();
    else
        saved = WriteChecked(file, bytes, error) && SyncFile(file, error);
    if (saved && !file.commit()) {
        saved = false;
        error = file.errorString();
    }
    if (!saved) {
        file.cancelWriting(); // the temporary file goes, the old one stays as it was
        throw EInOutError(QStringLiteral("Impossible d'écrire le fichier %1 : %2").arg(fileName, error));
    }
    // Raised after the rename: unlike the failure above, the new content is already in place under
    // fileName.
    if (!SyncFolderOf(fileName, error))
        throw EInOutError(QStringLiteral("Le fichier %1 est écrit, mais son dossier n'a pas pu être mis sur le disque "
                                         ": %2")
                              .arg(fileName, error));
}

void RemoveFile(const QString &fileName)
{
    QFile file(fileName);
    if (file.remove())
        return;
    // A file that was not there counts as removed. The link test is separate because exists()
    // follows a link and says no for one whose target is gone, though the link itself remains.
    const QFileInfo left(fileName);
    if (left.exists() || left.isSymLink())
        throw EInOutError(
            QStringLiteral("Impossible de supprimer le fichier %1 : %2").arg(fileName, file.errorString()));
}
