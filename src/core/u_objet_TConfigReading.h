#pragma once

#include "support/u_objet_TIniMem.h"

#include <QSet>
#include <QString>
#include <QStringList>

// config.ini as the settings read it, noting every key of every section that they look up, so that the
// lines the program will not read as their writer meant can be told. The reading rules stay as they are
// (a key is its whole text, the first line and the first section of a name win, a header ends with its
// "]"); what they leave unread is only named:
// - a line whose key is a key looked up once the blanks around its "=" are taken away ("SslMode = …");
// - a second line of a key looked up, in its section, and a second section of a name looked up;
// - a line that would open a section looked up but has text after its "]" ("[MySQL_Database] ").
class TConfigReading : public TIniMem
{
public:
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const override;

    // One line for the log for each such line of the file loaded, in the order of the file, naming the line
    // and what is read instead. The value of a password is never quoted.
    QStringList Notices() const;
    // A line of the file as the log may show it, between « »: nothing after a password's key is shown.
    static QString Quoted(const QString &line);

private:
    bool IsRead(const QString &section, const QString &key) const;
    bool IsReadSection(const QString &section) const;

    // "section", and "section" "\n" "key", case-folded.
    mutable QSet<QString> FSections;
    mutable QSet<QString> FKeys;
};
