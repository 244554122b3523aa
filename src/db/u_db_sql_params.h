#pragma once

#include <QString>
#include <QStringList>

// A statement whose ":name" parameters were turned into the positional "?" that the client libraries
// take. Names keeps one entry per position, in order, so a name used twice appears twice. Colons
// inside quoted texts, quoted names and comments are left alone.
struct TPositionalSql
{
    QString Text;
    QStringList Names;
};

TPositionalSql ToPositionalSql(const QString &sql);
