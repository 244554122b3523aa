/*
 * Remembers the sections and keys asked for through ReadString, then replays the lines of the
 * loaded file against that record to tell which ones were passed over. Notices hands the record,
 * as two callbacks, to a TNoticeScan, which takes the lines in file order and returns the
 * messages. Notices must come after the settings have been looked up: a key not asked for yet
 * counts as one that is not read, and its lines go unmentioned.
 */
#include "core/u_objet_TConfigReading.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

QString Folded(const QString &name)
{
    return name.toCaseFolded();
}

QString KeyId(const QString &section, const QString &key)
{
    // The line feed keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would
    // give the same id.
    return Folded(section) + QLatin1Char('\n') + Folded(key);
}

QString At(int number)
{
    return QStringLiteral("config.ini, ligne %1 : ").arg(number);
}

struct TLine
{
    int Number = 0;
    QString Text;
};

// One pass over the lines of the file, section after section, as the reading rules go through them.
class TNoticeScan
{
public:
    // isRead tells whether the settings read a key of a section; isReadSection, a section.
    TNoticeScan(std::function<bool(const QString &, const QString &)> isRead,
                std::function<bool(const QString &)> isReadSection)
        : FIsRead(std::move(isRead)), FIsReadSection(std::move(isReadSection))
    {
    }

    void Line(int number, const QString &text)
    {
        if (TIniMem::IsCommentLine(text))
            return;
        // The whole header is tried before the broken one, since both start with "[". "[Settings]"
        // goes to Header as "Settings"; "[Settings] x" has its "]" at index 9, so the 8 characters
        // before it go to BrokenHeader.
        if (TIniMem::IsSectionHeader(text))
            Header(number, text.mid(1, text.size() - 2));
        else if (const qsizetype close = text.indexOf(QLatin1Char(']')); text.startsWith(QLatin1Char('[')) && close > 0)
            BrokenHeader(number, text, text.mid(1, close - 1));
        else if (FReadHere)
            KeyLine(number, text);
    }

    // The notices in the order of the file.
    QStringList Finish()
    {
        // Left to the end because the line that is read instead may stand further down. These
        // notices are therefore added late, and the sort by line number puts them back in place.
        for (const TBlanks &line : std::as_const(FBlanks))
            Blanks(line);
        std::stable_sort(FNotices.begin(), FNotices.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList result;
        for (const auto &notice : FNotices)
            result.append(notice.second);
        return result;
    }

private:
    // A line whose key has blanks around it, told once every line of its section is known.
    struct TBlanks
    {
        TLine Line;
        QString Section;
        QString Key;
    };

    void Header(int number, const QString &name)
    {
        // Looked up before the insertion below, so "first" speaks of the headers above this one.
        // The number kept stays that of the first opening, which the notice of any later one
        // quotes.
        const auto opened = FSectionOpenedAt.constFind(Folded(name));
        const bool first = opened == FSectionOpenedAt.constEnd();
        if (!first && FIsReadSection(name))
            FNotices.emplace_back(number, At(number) + QStringLiteral("la section [%1] est donnée une seconde fois : "
                                                                      "ses lignes ne sont pas lues, seules celles de "
                                                                      "la section de la ligne %2 le sont.")
                                                           .arg(name)
                                                           .arg(opened.value()));
        if (first)
            FSectionOpenedAt.insert(Folded(name), number);
        FSection = name;
        FInSection = true;
        // False in a repeated section, so its keys get no notices of their own and cannot enter
        // FKeyLines as the line that is read; the notice on the section covers them.
        FReadHere = first && FIsReadSection(name);
    }

    // Leaves FSection and FReadHere alone: the lines below still belong to the section opened
    // before, and are checked as such.
    void BrokenHeader(int number, const QString &text, const QString &name)
    {
        if (!FIsReadSection(name))
            return;
        const QString after =
            FInSection ? QStringLiteral("les lignes qui la suivent sont lues dans la section [%1].").arg(FSection)
                       : QStringLiteral("les lignes qui la suivent ne sont pas lues.");
        FNotices.emplace_back(
            number, At(number) + TConfigReading::Quoted(text) +
                        QStringLiteral(" n'ouvre pas de section [%1], du texte suivant « ] » : ").arg(name) + after);
    }

    void KeyLine(int number, const QString &text)
    {
        const std::optional<QString> key = TIniMem::KeyOfLine(text);
        if (!key)
            return;
        // A key is compared with its blanks first: "SslMode " is not a key looked up, but
        // "SslMode" is, so the line is put aside for Blanks. A key unknown both ways is passed
        // over in silence.
        if (!FIsRead(FSection, *key)) {
            if (FIsRead(FSection, key->trimmed()))
                FBlanks.append({{number, text}, FSection, key->trimmed()});
            return;
        }
        const auto first = FKeyLines.constFind(KeyId(FSection, *key));
        if (first == FKeyLines.constEnd()) {
            FKeyLines.insert(KeyId(FSection, *key), {number, text});
            return;
        }
        FNotices.emplace_back(number, At(number) + TConfigReading::Quoted(text) +
                                          QStringLiteral(" n'est pas lue, %1 étant déjà donné dans [%2] : c'est la "
                                                         "ligne %3 qui est lue (%4).")
                                              .arg(key->trimmed(), FSection)
                                              .arg(first->Number)
                                              .arg(TConfigReading::Quoted(first->Text)));
    }

    void Blanks(const TBlanks &line)
    {
        // FKeyLines is complete by now: no entry means that no line of the file gives the key in
        // its exact form, so the default applies.
        const auto read = FKeyLines.constFind(KeyId(line.Section, line.Key));
        const QString instead = read == FKeyLines.constEnd()
                                    ? QStringLiteral("%1 prend sa valeur par défaut.").arg(line.Key)
                                    : QStringLiteral("%1 est lu à la ligne %2 (%3).")
                                          .arg(line.Key)
                                          .arg(read->Number)
                                          .arg(TConfigReading::Quoted(read->Text));
        FNotices.emplace_back(line.Line.Number,
                              At(line.Line.Number) + TConfigReading::Quoted(line.Line.Text) +
                                  QStringLiteral(" n'est pas lue, sa clé ayant des blancs autour de « = » : ") +
                                  instead);
    }

    const std::function<bool(const QString &, const QString &)> FIsRead;
    const std::function<bool(const QString &)> FIsReadSection;
    // The number is that of the line in the file, by which Finish sorts.
    std::vector<std::pair<int, QString>> FNotices;
    QHash<QString, int> FSectionOpenedAt;
    // The first line of each key read, by KeyId.
    QHash<QString, TLine> FKeyLines;
    QList<TBlanks> FBlanks;
    QString FSection;
    bool FInSection = false;
    // In the first section of a name the settings read.
    bool FReadHere = false;
};

} // namespace

QString TConfigReading::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    // Noted whether or not the file holds the key: a key that is missing in its exact form is just
    // what the notices on blanks need to know.
    FSections.insert(Folded(section));
    FKeys.insert(KeyId(section, key));
    return TIniMem::ReadString(section, key, defaultValue);
}

QString TConfigReading::Quoted(const QString &line)
{
    // Nothing after a password's key is shown, wherever the key stands on the line (a broken section
    // header, the value of another key).
    static const QRegularExpression Secret(QStringLiteral("password\\s*="), QRegularExpression::CaseInsensitiveOption);
    // The cut falls right after the "=": "Password=abc" is shown as « Password=**** ».
    const QRegularExpressionMatch secret = Secret.match(line);
    return QStringLiteral("« ") +
           (secret.hasMatch() ? line.left(secret.capturedEnd()) + QStringLiteral("****") : line) + QStringLiteral(" »");
}

bool TConfigReading::IsRead(const QString &section, const QString &key) const
{
    return FKeys.contains(KeyId(section, key));
}

bool TConfigReading::IsReadSection(const QString &section) const
{
    return FSections.contains(Folded(section));
}

QStringList TConfigReading::Notices() const
{
    TNoticeScan scan([this](const QString &section, const QString &key) { return IsRead(section, key); },
                     [this](const QString &section) { return IsReadSection(section); });
    const QStringList &lines = FileLines();
    // Lines are numbered from 1, as a text editor shows them.
    for (qsizetype i = 0; i < lines.size(); ++i)
        scan.Line(int(i) + 1, lines.at(i));
    return scan.Finish();
}
