#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Reading and writing the program's small text files (INI files, resume files).
//
// A file is read as bytes and cut into lines; each line keeps its bytes so that a line the program
// does not change can be written back exactly as it was, whatever its encoding. A file that begins with
// a byte-order mark is read in the encoding the mark names (UTF-8, UTF-16 little or big endian), as
// Windows editors write them; text without a mark is decoded as UTF-8 when the whole file is valid
// UTF-8, otherwise as Windows-1252 (the code page of the practice computers). New text is written in the
// file's own encoding, after its mark.

enum class TTextEncoding
{
    Utf8,
    Windows1252,
    Utf8WithMark,
    Utf16LE, // with its mark, as every UTF-16 file the program reads
    Utf16BE,
};

// UTF-8 when the bytes are valid UTF-8, Windows-1252 otherwise; a mark is not looked for.
TTextEncoding DetectEncoding(const QByteArray &bytes);
// A mark at the start of the bytes is kept as a character: only whole files have one.
QString DecodeText(const QByteArray &bytes, TTextEncoding encoding);
QByteArray EncodeText(const QString &text, TTextEncoding encoding);
// Windows-1252 bytes as UTF-8: the bytes of DecodeText(bytes, Windows1252).toUtf8(), without the text in
// between (a full upload converts every text of every row).
QByteArray Windows1252ToUtf8(QByteArrayView bytes);
// What a file in that encoding begins with; empty for the encodings without a mark.
QByteArray ByteOrderMark(TTextEncoding encoding);

// The encoding of a whole file: the one its byte-order mark names, otherwise DetectEncoding's. Nothing
// when the program cannot decode the file, because reading it would drop or garble what it holds: text
// that does not follow its mark, an odd number of bytes or a lone surrogate in UTF-16, a UTF-32 mark, or
// a NUL followed by more text (which UTF-16 without a mark gives). NULs that only pad the end are no
// fault: the text ends at the first one.
std::optional<TTextEncoding> DetectFileEncoding(const QByteArray &bytes);
// The lines of a whole file in its encoding, its mark left out, each with its own bytes. In UTF-16 the
// line ends and the NUL that ends the text are UTF-16 characters.
QList<QByteArray> SplitFileLines(const QByteArray &bytes, TTextEncoding encoding);

// Whether the text of a whole file in its encoding stops in the middle of a line: it is not empty and its
// last character (before the NULs that may pad it) is no CR or LF. The program ends every line it writes;
// a file that stops inside one was cut while it was written (a full disk, an editor that crashed) or was
// saved without a last line end by hand.
bool EndsInsideLine(const QByteArray &bytes, TTextEncoding encoding);

// Lines end at CR LF, a lone CR or a lone LF; the last line needs no line end; a NUL ends the text.
QList<QByteArray> SplitLines(const QByteArray &bytes);
// The same lines, handed over one by one without keeping them all (a resume file may hold millions).
void ForEachLine(const QByteArray &bytes, const std::function<void(QByteArrayView line)> &take);

// Raise EInOutError with a French message naming the file when it cannot be read or written.
QByteArray ReadWholeFile(const QString &fileName);
// Replaces the whole file at once: a crash, a full disk or an I/O error leaves either the old content byte for
// byte or the new one whole. Every write and the sync of the new file are checked before it takes the old
// one's place; the folder is synced after. Raises EInOutError, with the system's reason, when it fails.
void WriteWholeFile(const QString &fileName, const QByteArray &bytes);
// A missing file is no error; one that is still there afterwards raises EInOutError.
void RemoveFile(const QString &fileName);
