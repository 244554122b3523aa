#pragma once

#include <QString>
#include <QStringList>

class TLocalSchema;
class TRemoteSchema;
class TTableDef;

// The field mappings of a table held against the tables themselves, before any row is read or sent: every
// column they name exists on its side, the time stamps too; the remote table has a key on the column the
// local ID feeds; and each conversion can work from the local column's type to the remote column's. Each
// mismatch is one line that names the table, the column and what is wrong ("clients : la colonne MySQL
// prenom (MySQL_3) n'existe pas dans la table MySQL clients"); no line, nothing wrong.
//
// Only what can never work is a mismatch: a text column mapped as a number or a date passes here, since its
// values may all read as such, and each row that does not is told as it is sent, as before.
//
// The table's mappings must have passed CheckMappings.

QStringList LocalMismatches(const TTableDef &table, const TLocalSchema &local);
// local, when given, tells what the values are made of (a number sent as text fits a numeric column);
// without it only what the remote side shows is held.
QStringList RemoteMismatches(const TTableDef &table, const TRemoteSchema &remote, const TLocalSchema *local);
