#include "core/u_objet_TConfigReading.h"

#include "support/u_exceptions.h"
#include "support/u_text_file.h"

#include <QHash>
#include <algorithm>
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
    return Folded(section) + QLatin1Char('\n') + Folded(key);
}

// A line as the log may show it: the value of a password is hidden.
QString Quoted(const QString &line)
{
    const std::optional<QString> key = TIniMem::KeyOfLine(line);
    const bool secret = key && key->trimmed().compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
    return QStringLiteral("« ") + (secret ? *key + QStringLiteral("=****") : line) + QStringLiteral(" »");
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

} // namespace

QString TConfigReading::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    FSections.insert(Folded(section));
    FKeys.insert(KeyId(section, key));
    return TIniMem::ReadString(section, key, defaultValue);
}

bool TConfigReading::IsRead(const QString &section, const QString &key) const
{
    return FKeys.contains(KeyId(section, key));
}

bool TConfigReading::IsReadSection(const QString &section) const
{
    return FSections.contains(Folded(section));
}

QStringList TConfigReading::Notices(const QString &fileName) const
{
    QStringList lines;
    try {
        const QByteArray bytes = ReadWholeFile(fileName);
        const std::optional<TTextEncoding> encoding = DetectFileEncoding(bytes);
        if (!encoding)
            return {};
        for (const QByteArray &raw : SplitFileLines(bytes, *encoding))
            lines.append(DecodeText(raw, *encoding));
    } catch (const EInOutError &) {
        return {};
    }

    std::vector<std::pair<int, QString>> notices;
    QHash<QString, int> sectionOpenedAt;
    QHash<QString, TLine> keyLines;
    // Lines whose key has blanks around it, told once every line of their section is known.
    struct TBlanks
    {
        TLine Line;
        QString Section;
        QString Key;
    };
    QList<TBlanks> blanks;
    QString section;
    bool inSection = false;
    bool readHere = false; // in the first section of a name the settings read
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i) + 1;
        const QString &text = lines.at(i);
        if (IsCommentLine(text))
            continue;
        if (IsSectionHeader(text)) {
            const QString name = text.mid(1, text.size() - 2);
            const auto opened = sectionOpenedAt.constFind(Folded(name));
            readHere = IsReadSection(name) && opened == sectionOpenedAt.constEnd();
            if (opened != sectionOpenedAt.constEnd() && IsReadSection(name))
                notices.emplace_back(number,
                                     At(number) + QStringLiteral("la section [%1] est donnée une seconde fois : "
                                                                 "ses lignes ne sont pas lues, seules celles "
                                                                 "de la section de la ligne %2 le sont.")
                                                      .arg(name)
                                                      .arg(opened.value()));
            if (opened == sectionOpenedAt.constEnd())
                sectionOpenedAt.insert(Folded(name), number);
            section = name;
            inSection = true;
            continue;
        }
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (text.startsWith(QLatin1Char('[')) && close > 0) {
            const QString name = text.mid(1, close - 1);
            if (IsReadSection(name))
                notices.emplace_back(number, At(number) + Quoted(text) +
                                                 QStringLiteral(" n'ouvre pas de section [%1], du texte suivant "
                                                                "« ] » : ")
                                                     .arg(name) +
                                                 (inSection ? QStringLiteral("les lignes qui la suivent sont lues "
                                                                             "dans la section [%1].")
                                                                  .arg(section)
                                                            : QStringLiteral("les lignes qui la suivent ne sont pas "
                                                                             "lues.")));
            continue;
        }
        if (!inSection || !readHere)
            continue;
        const std::optional<QString> key = KeyOfLine(text);
        if (!key)
            continue;
        if (IsRead(section, *key)) {
            const auto first = keyLines.constFind(KeyId(section, *key));
            if (first == keyLines.constEnd())
                keyLines.insert(KeyId(section, *key), {number, text});
            else
                notices.emplace_back(number, At(number) + Quoted(text) +
                                                 QStringLiteral(" n'est pas lue, %1 étant déjà donné dans [%2] : "
                                                                "c'est la ligne %3 qui est lue (%4).")
                                                     .arg(key->trimmed(), section)
                                                     .arg(first->Number)
                                                     .arg(Quoted(first->Text)));
        } else if (IsRead(section, key->trimmed())) {
            blanks.append({{number, text}, section, key->trimmed()});
        }
    }
    for (const TBlanks &line : std::as_const(blanks)) {
        const auto read = keyLines.constFind(KeyId(line.Section, line.Key));
        notices.emplace_back(line.Line.Number,
                             At(line.Line.Number) + Quoted(line.Line.Text) +
                                 QStringLiteral(" n'est pas lue, sa clé ayant des blancs autour de « = » : ") +
                                 (read == keyLines.constEnd()
                                      ? QStringLiteral("%1 prend sa valeur par défaut.").arg(line.Key)
                                      : QStringLiteral("%1 est lu à la ligne %2 (%3).")
                                            .arg(line.Key)
                                            .arg(read->Number)
                                            .arg(Quoted(read->Text))));
    }
    std::stable_sort(notices.begin(), notices.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList result;
    for (const auto &notice : notices)
        result.append(notice.second);
    return result;
}
