#pragma once

#include "support/u_datetime.h"
#include "support/u_text_file.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A whole INI file held in memory as an ordered list of sections, each an ordered list of raw lines.
// Nothing touches the disk except LoadFromFile, SaveToFile and UpdateFile.
//
// Look-ups are linear and the first match wins: a duplicate section or key after the first is never
// read, replaced or removed, but it stays and is written back. Section names and keys are compared
// without regard to letter case and without trimming; a line's key is the text before its first "=".
// A line the program does not write is saved back with the very bytes it was read with.
//
// Not thread-safe: a store belongs to the operation that made it.
class TIniMem
{
public:
    struct TIniLine
    {
        QString Text;
        QByteArray Raw; // the bytes read from the file; empty once the line is written by the program
    };
    struct TIniSection
    {
        QString Name;
        QByteArray RawHeader;
        QList<TIniLine> Lines;
    };

    TIniMem() = default;
    virtual ~TIniMem();
    TIniMem(const TIniMem &) = delete;
    TIniMem &operator=(const TIniMem &) = delete;

    virtual QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    virtual void WriteString(const QString &section, const QString &key, const QString &value);
    virtual qint32 ReadInteger(const QString &section, const QString &key, qint32 defaultValue) const;
    virtual void WriteInteger(const QString &section, const QString &key, qint32 value);
    virtual bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    virtual void WriteBool(const QString &section, const QString &key, bool value);
    virtual TDateTime ReadDate(const QString &section, const QString &key, const TDateTime &defaultValue) const;
    virtual TDateTime ReadDateTime(const QString &section, const QString &key, const TDateTime &defaultValue) const;
    virtual double ReadFloat(const QString &section, const QString &key, double defaultValue) const;
    virtual TDateTime ReadTime(const QString &section, const QString &key, const TDateTime &defaultValue) const;
    virtual void WriteDate(const QString &section, const QString &key, const TDateTime &value);
    virtual void WriteDateTime(const QString &section, const QString &key, const TDateTime &value);
    virtual void WriteFloat(const QString &section, const QString &key, double value);
    virtual void WriteTime(const QString &section, const QString &key, const TDateTime &value);
    virtual void ReadSection(const QString &section, QStringList &target) const;
    virtual void ReadSections(QStringList &target) const;
    virtual void ReadSectionValues(const QString &section, QStringList &target) const;
    virtual void EraseSection(const QString &section);
    virtual void DeleteKey(const QString &section, const QString &key);
    virtual void UpdateFile();

    // The rules by which a line of a file is read: a comment (empty, or starting with ";"), a section's
    // header ("[" first and "]" last, the name between them), or a line whose key is the text before its
    // first "=" (none without one).
    static bool IsCommentLine(const QString &line);
    static bool IsSectionHeader(const QString &line);
    static std::optional<QString> KeyOfLine(const QString &line);
    // Whether two section names, or two keys, are the same to a look-up.
    static bool SameName(const QString &a, const QString &b);

    void Clear();
    TIniSection &AddSection(const QString &name);
    void GetStrings(QStringList &target) const;
    void SetStrings(const QStringList &source);
    // A missing file (or an empty name) empties the store; an unreadable one raises EInOutError, and one
    // in an encoding the store cannot decode raises EEncodingError; either leaves the store as it was.
    // The file's encoding (u_text_file.h) is kept for saving.
    void LoadFromFile(const QString &fileName);
    // Raises EInOutError when the file cannot be written; the previous file is then left whole. The file
    // is written in the encoding of the file last loaded, after its byte-order mark if it has one; an
    // empty store gives an empty file.
    void SaveToFile(const QString &fileName);
    TTextEncoding Encoding() const { return FEncoding; }
    // Every line of the file last loaded, decoded, comments and the lines before any section included, in
    // the order of the file: for whoever tells of a line by its number. Empty without a file.
    const QStringList &FileLines() const { return FFileLines; }
    // Whether the file last loaded stops in the middle of its last line (EndsInsideLine, u_text_file.h).
    bool FileEndsInsideLine() const { return FEndsInsideLine; }
    // For a store that writes a file it did not load.
    void SetEncoding(TTextEncoding encoding) { FEncoding = encoding; }

    QString FileName;

private:
    TIniSection *FindSection(const QString &name);
    const TIniSection *FindSection(const QString &name) const;
    static qsizetype FindKey(const TIniSection &section, const QString &key);
    void AppendLine(const QString &text, const QByteArray &raw);
    QByteArray Render() const;

    QList<TIniSection> Sections;
    TTextEncoding FEncoding = TTextEncoding::Utf8;
    QStringList FFileLines;
    bool FEndsInsideLine = false;
};
