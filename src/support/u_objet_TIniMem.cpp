/*
 * Holds an INI text in memory as an ordered list of sections, each with its ordered lines, and
 * reads, edits and saves it. Loading decodes the file and passes each line to AppendLine, which
 * opens a section or adds to the last one. The typed readers go through ReadString and the typed
 * writers through WriteString, so lookup rules and defaults are settled there. A loaded line keeps
 * its original bytes beside its text; an edit drops them, and Render encodes only what has none.
 */
#include "support/u_objet_TIniMem.h"

#include "support/u_conversion.h"
#include "support/u_exceptions.h"

#include <QFileInfo>

namespace {

// The first section of that name, found the same way in a store read or written.
template <typename TSections> auto FindNamed(TSections &sections, const QString &name) -> decltype(&*sections.begin())
{
    // The loop binds by reference because the address of the stored section is returned; it holds
    // only until the list of sections changes.
    for (auto &section : sections)
        if (TIniMem::SameName(section.Name, name))
            return &section;
    return nullptr;
}

} // namespace

// The one rule for comparing names, of sections and keys alike: case is ignored but blanks count.
bool TIniMem::SameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// An empty line counts as a comment; one made of spaces does not, and is kept as a line without a
// key.
bool TIniMem::IsCommentLine(const QString &line)
{
    return line.isEmpty() || line.startsWith(QLatin1Char(';'));
}

bool TIniMem::IsSectionHeader(const QString &line)
{
    return line.size() >= 2 && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'));
}

std::optional<QString> TIniMem::KeyOfLine(const QString &line)
{
    // The first "=" ends the key: "a=b=c" has the key "a" and the value "b=c". A line without one
    // has no key, whereas "=x" has an empty key.
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return std::nullopt;
    return line.left(equals);
}

TIniMem::~TIniMem()
{
    Clear();
}

const TIniMem::TIniSection *TIniMem::FindSection(const QString &name) const
{
    return FindNamed(Sections, name);
}

TIniMem::TIniSection *TIniMem::FindSection(const QString &name)
{
    return FindNamed(Sections, name);
}

// Returns the first match, so of two lines with the same key the upper one is read and replaced.
// Blanks are not trimmed: "Port =1" is not found under "Port".
qsizetype TIniMem::FindKey(const TIniSection &section, const QString &key)
{
    for (qsizetype i = 0; i < section.Lines.size(); ++i) {
        const std::optional<QString> lineKey = KeyOfLine(section.Lines.at(i).Text);
        if (lineKey && SameName(*lineKey, key))
            return i;
    }
    return -1;
}

QString TIniMem::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const TIniSection *found = FindSection(section);
    if (!found)
        return defaultValue;
    const qsizetype index = FindKey(*found, key);
    if (index < 0)
        return defaultValue;
    const QString &text = found->Lines.at(index).Text;
    return text.mid(text.indexOf(QLatin1Char('=')) + 1);
}

void TIniMem::WriteString(const QString &section, const QString &key, const QString &value)
{
    TIniSection *found = FindSection(section);
    if (!found)
        found = &AddSection(section);
    // The empty raw bytes make Render encode the new text instead of writing back the old line.
    const TIniLine line{key + QLatin1Char('=') + value, {}};
    const qsizetype index = FindKey(*found, key);
    // A replaced line keeps its place in the section but takes the key's spelling from the caller.
    if (index >= 0)
        found->Lines[index] = line;
    else
        found->Lines.append(line);
}

qint32 TIniMem::ReadInteger(const QString &section, const QString &key, qint32 defaultValue) const
{
    // A missing key gives an empty text, which is no integer, so it ends in the default just as an
    // unreadable value does.
    return StrToIntDef(ReadString(section, key, QString()), defaultValue);
}

void TIniMem::WriteInteger(const QString &section, const QString &key, qint32 value)
{
    WriteString(section, key, QString::number(value));
}

bool TIniMem::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    // Any integer other than 0 is true, such as 2 or -1; a word such as "true" is no integer and
    // gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniMem::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

TDateTime TIniMem::ReadDate(const QString &section, const QString &key, const TDateTime &defaultValue) const
{
    const QString text = ReadString(section, key, QString());
    return text.isEmpty() ? defaultValue : TryParseDateFr(text).value_or(defaultValue);
}

TDateTime TIniMem::ReadDateTime(const QString &section, const QString &key, const TDateTime &defaultValue) const
{
    const QString text = ReadString(section, key, QString());
    return text.isEmpty() ? defaultValue : TryParseDateTimeFr(text).value_or(defaultValue);
}

double TIniMem::ReadFloat(const QString &section, const QString &key, double defaultValue) const
{
    const QString text = ReadString(section, key, QString());
    return text.isEmpty() ? defaultValue : TryStrToFloat(text).value_or(defaultValue);
}

TDateTime TIniMem::ReadTime(const QString &section, const QString &key, const TDateTime &defaultValue) const
{
    const QString text = ReadString(section, key, QString());
    return text.isEmpty() ? defaultValue : TryParseTimeFr(text).value_or(defaultValue);
}

void TIniMem::WriteDate(const QString &section, const QString &key, const TDateTime &value)
{
    WriteString(section, key, FormatDateFr(value));
}

void TIniMem::WriteDateTime(const QString &section, const QString &key, const TDateTime &value)
{
    // The fraction is cut before the test because the written forms have none: 00:00:00.4 is
    // written as the date alone.
    const bool midnight = value.WholeSeconds().TimeOfDayTicks() == 0;
    WriteString(section, key, midnight ? FormatDateFr(value) : FormatDateTimeFr(value));
}

void TIniMem::WriteFloat(const QString &section, const QString &key, double value)
{
    // At most 15 significant digits are written, so a double that needs more reads back slightly
    // changed.
    WriteString(section, key, FloatToStr(value));
}

void TIniMem::WriteTime(const QString &section, const QString &key, const TDateTime &value)
{
    WriteString(section, key, FormatTimeFr(value));
}

void TIniMem::ReadSection(const QString &section, QStringList &target) const
{
    target.clear();
    if (const TIniSection *found = FindSection(section))
        for (const auto &line : found->Lines) {
            const qsizetype equals = line.Text.indexOf(QLatin1Char('='));
            // A line without "=" still adds an empty name, so the entries match those of
            // ReadSectionValues index for index.
            target.append(equals >= 0 ? line.Text.left(equals) : QString());
        }
}

void TIniMem::ReadSections(QStringList &target) const
{
    target.clear();
    for (const auto &section : Sections)
        target.append(section.Name);
}

void TIniMem::ReadSectionValues(const QString &section, QStringList &target) const
{
    target.clear();
    if (const TIniSection *found = FindSection(section))
        for (const auto &line : found->Lines)
            target.append(line.Text);
}

void TIniMem::EraseSection(const QString &section)
{
    // Removes the first section of that name, the one FindSection returns, and stops there, as the
    // indexes have shifted.
    for (qsizetype i = 0; i < Sections.size(); ++i)
        if (SameName(Sections.at(i).Name, section)) {
            Sections.removeAt(i);
            return;
        }
}

void TIniMem::DeleteKey(const QString &section, const QString &key)
{
    if (TIniSection *found = FindSection(section)) {
        const qsizetype index = FindKey(*found, key);
        if (index >= 0)
            found->Lines.removeAt(index);
    }
}

void TIniMem::UpdateFile()
{
    SaveToFile(FileName);
}

void TIniMem::Clear()
{
    Sections.clear();
}

TIniMem::TIniSection &TIniMem::AddSection(const QString &name)
{
    Sections.append(TIniSection{name, {}, {}});
    // The reference is good only until the next change to the list of sections.
    return Sections.last();
}

void TIniMem::GetStrings(QStringList &target) const
{
    target.clear();
    for (const auto &section : Sections) {
        target.append(QLatin1Char('[') + section.Name + QLatin1Char(']'));
        for (const auto &line : section.Lines)
            target.append(line.Text);
        // The empty line separates sections for a reader; SetStrings skips it when the list is fed
        // back.
        target.append(QString());
    }
}

void TIniMem::AppendLine(const QString &text, const QByteArray &raw)
{
    if (IsCommentLine(text))
        return;
    if (IsSectionHeader(text)) {
        // "[Base]" has 6 characters, so the 4 from index 1 give "Base". A repeated name opens
        // another section rather than joining the first, and lookups by name stop at the first.
        AddSection(text.mid(1, text.size() - 2)).RawHeader = raw;
        return;
    }
    // A line before the first header belongs to no section and is not kept.
    if (!Sections.isEmpty())
        Sections.last().Lines.append(TIniLine{text, raw});
}

void TIniMem::SetStrings(const QStringList &source)
{
    // The encoding is left as it was, so a later save still uses that of the last file loaded.
    Clear();
    for (const QString &line : source)
        AppendLine(line, {});
}

void TIniMem::LoadFromFile(const QString &fileName)
{
    if (fileName.isEmpty() || !QFileInfo::exists(fileName)) {
        Clear();
        FEncoding = TTextEncoding::Utf8;
        FFileLines.clear();
        FEndsInsideLine = false;
        return;
    }
    // Reading and detection come before Clear: if either throws, the store keeps its former
    // content and encoding.
    const QByteArray bytes = ReadWholeFile(fileName);
    const std::optional<TTextEncoding> encoding = DetectFileEncoding(bytes);
    if (!encoding)
        throw EEncodingError(QStringLiteral("Le fichier %1 n'est ni en UTF-8, ni en UTF-16 avec marque d'ordre des "
                                            "octets, ni en Windows-1252")
                                 .arg(fileName));
    Clear();
    FEncoding = *encoding;
    FFileLines.clear();
    FEndsInsideLine = EndsInsideLine(bytes, FEncoding);
    for (const QByteArray &raw : SplitFileLines(bytes, FEncoding)) {
        // Every line goes here, comments and blank ones included, while AppendLine keeps only
        // those that belong to the sections.
        FFileLines.append(DecodeText(raw, FEncoding));
        AppendLine(FFileLines.last(), raw);
    }
}

QByteArray TIniMem::Render() const
{
    // A store without sections gives no bytes at all, not even a byte order mark.
    if (Sections.isEmpty())
        return {};
    // The line end is encoded like the text: in UTF-16 its two characters take four bytes.
    const QByteArray lineEnd = EncodeText(QStringLiteral("\r\n"), FEncoding);
    QByteArray bytes = ByteOrderMark(FEncoding);
    for (const auto &section : Sections) {
        bytes += section.RawHeader.isEmpty() ? EncodeText(QLatin1Char('[') + section.Name + QLatin1Char(']'), FEncoding)
                                             : section.RawHeader;
        bytes += lineEnd;
        for (const auto &line : section.Lines) {
            // Lines nobody changed go back byte for byte, without a trip through decoding and
            // encoding.
            bytes += line.Raw.isEmpty() ? EncodeText(line.Text, FEncoding) : line.Raw;
            bytes += lineEnd;
        }
        bytes += lineEnd;
    }
    return bytes;
}

void TIniMem::SaveToFile(const QString &fileName)
{
    // The name is remembered before writing, so later calls of UpdateFile go to this file.
    FileName = fileName;
    WriteWholeFile(fileName, Render());
}
