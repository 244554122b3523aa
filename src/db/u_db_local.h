#pragma once

#include "support/u_datetime.h"
#include "support/u_exceptions.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>

// Read access to the practice's local Firebird database through the client library's object API.
//
// The database name is a file path (the engine is loaded in-process) or "address:path" (a Firebird
// server on another computer). Text is read in each column's own character set: a CHAR(n) yields n
// characters, and a column declared without a character set is decoded as Windows-1252. Date-times
// are taken as the wall-clock values they are, with no time-zone conversion. On a Firebird 4 or later
// engine the session reads the newer column types in their older forms, and time stamps with a zone
// as this computer's wall-clock time (u_db_local_legacy_types.h).
//
// Every failure raises EDatabaseError with the client library's message. Not thread-safe: the
// objects belong to the user-interface thread (a database on a server hands each call to a helper thread
// of its own, and that thread handles its events until the call ends: see ServerTimeoutSeconds).

class TLocalDatabase;

// A select whose result has a column of a type this layer cannot read (an array, or a type newer than the
// engines it knows); the message names the column, its table and its type. Raised when it is opened, so
// that nothing of it is read.
class ELocalUnreadableColumn : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// The client library's set-up for the whole process: once, at start-up, before any session. A user who
// may not write the embedded engine's shared lock folder gets one of their own (u_db_local_lock_folder.h).
void StartLocalClient();
// Ends the client library's work (the embedded engine's threads and files) once every session is
// closed: once, at exit.
void ShutdownLocalClient();

// A read-committed, record-version, no-wait transaction. Started by the caller; rolled back when its
// database disconnects while it is still active.
class TLocalTransaction
{
public:
    explicit TLocalTransaction(TLocalDatabase &database);
    ~TLocalTransaction();
    TLocalTransaction(const TLocalTransaction &) = delete;
    TLocalTransaction &operator=(const TLocalTransaction &) = delete;

    void StartTransaction();
    bool Active() const;
    // Commits and keeps the transaction context: open results stay open and readable to their end.
    void CommitRetaining();
    void Rollback();

private:
    friend class TLocalDatabase;
    friend class TLocalQuery;
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

class TLocalDatabase
{
public:
    TLocalDatabase();
    ~TLocalDatabase();
    TLocalDatabase(const TLocalDatabase &) = delete;
    TLocalDatabase &operator=(const TLocalDatabase &) = delete;

    QString DatabaseName;
    QString UserName;
    QString Password;
    // For a database on a server: each call waits for the server at most this long, on a helper thread
    // while this thread handles its events; past it the connection is given up and the call fails. 0 (the
    // default, for a file opened by its path): the calls run on this thread, unbounded. Taken at Connect.
    int ServerTimeoutSeconds = 0;

    // Connects without prompting for a login.
    void Connect();
    // Rolls back the default transaction if it is active, closes every open query, then detaches.
    void Disconnect();
    bool Connected() const;
    TLocalTransaction &DefaultTransaction();

private:
    friend class TLocalTransaction;
    friend class TLocalQuery;
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

// A field of the current row of an open query, looked up by column name.
class TLocalField
{
public:
    // NULL reads as "", 0, 0.0 and the zero date-time.
    QString AsString() const;
    // The bytes of AsString().toUtf8(), read straight from the row for the texts of a single-byte set.
    QByteArray AsUtf8() const;
    // Raises EConvertError when the value has no exact 32-bit integer form (beyond the range, a text
    // that is not a number). A number with a fraction is rounded to the nearest integer, a half to even.
    qint32 AsInteger() const;
    double AsFloat() const;
    TDateTime AsDateTime() const;
    bool IsNull() const;
    // True for CHAR and VARCHAR columns.
    bool IsCharacter() const;

private:
    friend class TLocalQuery;
    TLocalField(const class TLocalQuery &query, int column) : FQuery(query), FColumn(column) {}
    const TLocalQuery &FQuery;
    int FColumn;
};

// A select on the local database. The text is set whole or line by line; ":name" parameters are set
// by name (a name may occur more than once) and kept across Close and Open.
class TLocalQuery
{
public:
    TLocalQuery(TLocalDatabase &database, TLocalTransaction &transaction);
    ~TLocalQuery();
    TLocalQuery(const TLocalQuery &) = delete;
    TLocalQuery &operator=(const TLocalQuery &) = delete;

    void SetSQL(const QString &text);
    void ClearSQL();
    void AddSQL(const QString &line);
    QString SQL() const;

    void SetParamDateTime(const QString &name, const TDateTime &value);
    void SetParamInteger(const QString &name, qint32 value);

    // Runs the select and stands on the first row. Raises ELocalUnreadableColumn for a result with a
    // column no field can read.
    void Open();
    void Next();
    // Until StopReadingAhead or Close, the rows after the current one are fetched by a thread of their own,
    // ahead of the caller, where that pays: a file opened by its path, whose engine works in the caller's
    // thread, and a result without blobs. Meanwhile nothing but Next, Eof, IsEmpty and the fields may be
    // used on the query's database. A fetch that fails raises at the Next that reaches it, as without.
    void ReadAhead();
    // Rows already fetched ahead are still met by Next, then the query fetches its rows itself again.
    void StopReadingAhead();
    bool Eof() const;
    bool IsEmpty() const;
    // Closing a closed query does nothing.
    void Close();
    bool Active() const;

    // Raises EDatabaseError for a column the result does not have.
    TLocalField FieldByName(const QString &name) const;
    // The place of a column in the open result, to read it row after row without looking its name up
    // again; raises as FieldByName does.
    int FieldIndex(const QString &name) const;
    TLocalField Field(int index) const { return TLocalField(*this, index); }

private:
    friend class TLocalField;
    friend class TLocalDatabase;
    struct TImpl;
    std::unique_ptr<TImpl> d;
};
