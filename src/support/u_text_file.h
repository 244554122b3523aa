#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// Reading and writing the program's small text files (INI files, resume files).
//
// A file is read as bytes and cut into lines; each line keeps its bytes so that a line the program
// does not change can be written back exactly as it was, whatever its encoding. Text is decoded as
// UTF-8 when the whole file is valid UTF-8, otherwise as Windows-1252 (the code page of the practice
// computers), and new text is written in the file's own encoding.

enum class TTextEncoding
{
    Utf8,
    Windows1252,
};

TTextEncoding DetectEncoding(const QByteArray &bytes);
QString DecodeText(const QByteArray &bytes, TTextEncoding encoding);
QByteArray EncodeText(const QString &text, TTextEncoding encoding);

// Lines end at CR LF, a lone CR or a lone LF; the last line needs no line end; a NUL ends the text.
QList<QByteArray> SplitLines(const QByteArray &bytes);
// The same lines, handed over one by one without keeping them all (a resume file may hold millions).
void ForEachLine(const QByteArray &bytes, const std::function<void(QByteArrayView line)> &take);

// Raise EInOutError with a French message naming the file when it cannot be read or written.
QByteArray ReadWholeFile(const QString &fileName);
// Replaces the whole file at once: a crash or a full disk leaves either the old or the new content.
void WriteWholeFile(const QString &fileName, const QByteArray &bytes);
// A missing file is no error; one that is still there afterwards raises EInOutError.
void RemoveFile(const QString &fileName);
