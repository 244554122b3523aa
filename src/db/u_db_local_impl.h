#pragma once

#include "db/u_db_local.h"
#include "db/u_db_local_client.h"
#include "db/u_db_local_rows_ahead.h"
#include "db/u_db_local_server_calls.h"
#include "db/u_db_sql_params.h"
#include "support/u_exceptions.h"

#include <QHash>
#include <QList>
#include <firebird/Interface.h>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The inner state of the local session objects, shared by their implementation files.

constexpr unsigned SqlDialect = 3;

inline EDatabaseError NotConnectedError()
{
    return EDatabaseError(QStringLiteral("La base de données n'est pas connectée"));
}

inline EDatabaseError NotActiveError()
{
    return EDatabaseError(QStringLiteral("La transaction n'est pas active"));
}

struct TLocalDatabase::TImpl
{
    // The calls of a session on a server, bounded; none for a file opened by its path.
    std::unique_ptr<TLocalServerCalls> ServerCalls;
    TFbRef<Firebird::IAttachment> Attachment;
    std::unique_ptr<TLocalTransaction> Default;
    // Every transaction and query bound to this database, so that disconnecting can end them.
    QList<TLocalTransaction::TImpl *> Transactions;
    QList<TLocalQuery::TImpl *> Queries;
};

struct TLocalTransaction::TImpl
{
    TLocalDatabase::TImpl *Database = nullptr; // null once the database is destroyed
    TFbRef<Firebird::ITransaction> Transaction;

    TLocalServerCalls *ServerCalls() const { return Database ? Database->ServerCalls.get() : nullptr; }
};

// One column of a result, as the client library describes it.
struct TLocalColumn
{
    QString Alias;
    QString Relation;  // the table the column comes from, empty for an expression
    unsigned Type = 0; // SQL_TEXT, SQL_LONG, ... without the nullable flag
    int SubType = 0;
    int Scale = 0;
    unsigned CharSet = 0;
    unsigned Length = 0; // bytes in the message
    unsigned Offset = 0;
    unsigned NullOffset = 0;
    unsigned CharLength = 0; // CHAR: the declared length in characters
};

// Whether the fields can read a column of its type, and the type's name for a line that says they cannot.
bool IsReadableColumn(const TLocalColumn &column);
QString ColumnTypeName(const TLocalColumn &column);

using TLocalParamValue = std::variant<std::monostate, qint32, TDateTime>;

struct TLocalQuery::TImpl
{
    TLocalDatabase::TImpl *Database = nullptr; // null once the database is destroyed
    TLocalTransaction::TImpl *Transaction = nullptr;

    QStringList Lines;
    std::optional<TPositionalSql> Positional; // the text in its "?" form, made when first needed
    QHash<QString, TLocalParamValue> Params;  // by name in capitals

    TFbRef<Firebird::IStatement> Statement;
    QString PreparedText;
    QList<TLocalColumn> Columns;
    unsigned MessageLength = 0;

    TFbRef<Firebird::IResultSet> Cursor;
    // The rows fetched ahead, while ReadAhead lasts and until they are taken.
    std::unique_ptr<TLocalRowsAhead> Ahead;
    // The current row, and the buffer the next one is fetched into: at the end the last row stays readable.
    std::vector<unsigned char> Row;
    std::vector<unsigned char> Fetched;
    bool HasRow = false;
    bool AtEof = true;

    QString Text() const { return Lines.join(QLatin1Char('\n')); }
    TLocalServerCalls *ServerCalls() const { return Database ? Database->ServerCalls.get() : nullptr; }
    // Raises unless the database is connected and the transaction active.
    void RequireReady() const;
    const TPositionalSql &PositionalSql();
    // Raises for a name the text does not hold.
    void SetParam(const QString &name, const TLocalParamValue &value);
    void TextChanged();
    void Prepare();
    void Unprepare();
    bool FetchNext();
    void CloseCursor();
    // Raises when the result no longer has that column (the query was prepared again meanwhile).
    const TLocalColumn &Column(int index) const;
    const unsigned char *Data(const TLocalColumn &column) const { return Row.data() + column.Offset; }
    bool IsNull(const TLocalColumn &column) const;
    QByteArray ReadBlob(const TLocalColumn &column) const;
};
