#pragma once

#include "db/u_db_remote.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <deque>
#include <mysql.h>
#include <vector>

// The binding of values to the places of a prepared statement. The binds point into the values and
// into this object, so both must outlive the execution.
class TRemoteBinds
{
public:
    // Forgets every bind, making room for count of them.
    void Reset(size_t count);
    void Add(const TRemoteValue &value);
    MYSQL_BIND *Data() { return FBinds.data(); }
    bool IsEmpty() const { return FBinds.empty(); }
    size_t Count() const { return FBinds.size(); }

private:
    std::vector<MYSQL_BIND> FBinds;
    // The date-times in the client's form: a deque, so that adding one never moves those that earlier
    // binds point to.
    std::deque<MYSQL_TIME> FTimes;
};

// The values of a statement's named parameters. Names match without regard to case, as column names
// do on the server.
class TRemoteParams
{
public:
    void Set(const QString &name, TRemoteValue value) { FValues.insert(name.toLower(), std::move(value)); }
    void Clear() { FValues.clear(); }

    // One bind per entry of names, in order; a name given no value binds NULL.
    void Bind(const QStringList &names, TRemoteBinds &binds) const;
    static void Bind(const TRemoteValue *values, size_t count, TRemoteBinds &binds);

private:
    QHash<QString, TRemoteValue> FValues;
};
