#pragma once

#include "u_datetime.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mysql.h>
#include <variant>
#include <vector>

// The values of a statement's named parameters, and their binding to the positions of a prepared
// statement. Names match without regard to case, as column names do on the server.
class TRemoteParams
{
public:
    void SetText(const QString &name, const QString &value);
    void SetInteger(const QString &name, qint64 value);
    void SetFloat(const QString &name, double value);
    void SetDateTime(const QString &name, const TDateTime &value);
    void SetNull(const QString &name);
    void Clear();

    // One bind per entry of names, in order; a name given no value binds NULL. The binds point into this
    // object and stay valid until its values change.
    std::vector<MYSQL_BIND> Bind(const QStringList &names);

private:
    using TValue = std::variant<std::monostate, QByteArray, qint64, double, MYSQL_TIME>;
    static QString Key(const QString &name) { return name.toLower(); }

    QHash<QString, TValue> FValues;
};
