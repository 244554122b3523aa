/*
 * Executes server-side prepared statements, from a text with named parameters or from a positional
 * one, both through TRemotePrepared. An execution goes through BeginExecution, Prepare when no
 * statement is held, the filling of PendingBinds, Start and Finish. The named query does all of
 * this in one call, while the positional statement can return between Start and Finish, leaving
 * the exchange under way. The prepared statement is kept from one execution to the next, until its
 * text changes, an execution fails, it is closed or the session ends. Pending tells whether an
 * outcome is still to be collected, and no other execution may begin until it is.
 */
#include "db/u_db_remote.h"
#include "db/u_db_remote_exchange.h"
#include "db/u_db_remote_impl.h"
#include "db/u_db_sql_params.h"

#include <algorithm>
#include <utility>

namespace {

// The warnings of a statement the session lists at most, whose messages MySQL keeps to 512 characters.
constexpr qint64 MostWarnings = 1000;
constexpr qsizetype LongestWarning = 512;

} // namespace

TRemotePrepared::TRemotePrepared(TRemoteConnection &connection) : Connection(&connection)
{
    connection.d->Statements.append(this);
}

TRemotePrepared::~TRemotePrepared()
{
    // Released while Connection is still set, since ending a statement under way needs the
    // connection's handle.
    Release();
    if (Connection)
        Connection->d->Statements.removeOne(this);
}

void TRemotePrepared::Fail(const QString &message, unsigned int code, bool gaveUp) const
{
    RaiseClientError(WithoutPassword(message, Connection ? Connection->Password : QString()), code, gaveUp);
}

MYSQL *TRemotePrepared::BeginExecution()
{
    if (Pending)
        Fail(QStringLiteral("A statement is already under way on this query"));
    // A failure kept from a closed session that no one collected is dropped, lest a later Finish
    // take it for the outcome of this execution.
    ClosedWithError.reset();
    MYSQL *handle = Handle();
    if (!handle)
        Fail(QStringLiteral("Not connected to the MySQL server"));
    return handle;
}

void TRemotePrepared::Prepare(MYSQL *handle, const QString &positionalText, qsizetype expectedPlaces)
{
    // Held locally until every check has passed: a failed preparation closes it and leaves
    // Statement as it was.
    TStatementHandle statement(mysql_stmt_init(handle));
    if (!statement)
        Fail(QString::fromUtf8(mysql_error(handle)), mysql_errno(handle));
    const QByteArray utf8 = positionalText.toUtf8();
    if (mysql_stmt_prepare(statement.get(), utf8.constData(), static_cast<unsigned long>(utf8.size())))
        Fail(QString::fromUtf8(mysql_stmt_error(statement.get())), mysql_stmt_errno(statement.get()));
    // A negative count skips the check: StartExecSQL passes -1 and compares the number of values
    // itself at each execution.
    const unsigned long markers = mysql_stmt_param_count(statement.get());
    if (expectedPlaces >= 0 && markers != static_cast<unsigned long>(expectedPlaces))
        Fail(QStringLiteral("The statement has %1 parameter markers for %2 named parameters")
                 .arg(markers)
                 .arg(expectedPlaces));
    Statement = std::move(statement);
}

unsigned long TRemotePrepared::Places() const
{
    return Statement ? mysql_stmt_param_count(Statement.get()) : 0;
}

void TRemotePrepared::Start(MYSQL *handle, int limitMs)
{
    if (!PendingBinds.IsEmpty() && mysql_stmt_bind_param(Statement.get(), PendingBinds.Data())) {
        // Message and code are read before Release, which closes the statement that holds them.
        const QString message = QString::fromUtf8(mysql_stmt_error(Statement.get()));
        const unsigned int code = mysql_stmt_errno(Statement.get());
        Release();
        Fail(message, code);
    }
    Warnings = 0;
    WarningList.clear();
    RowsAffected = 0;
    PendingResult = 0;
    PendingGaveUp = false;
    if (!NonBlocking(handle)) {
        const TBlockingExchange exchange(handle, limitMs);
        PendingResult = mysql_stmt_execute(Statement.get());
        // The limit counts only for an execution that failed: one that succeeded did not give up.
        PendingGaveUp = PendingResult != 0 && exchange.RanOut();
        // The outcome is already known, but Pending is set all the same, so that Finish reports it
        // as for the other path; a status of 0 leaves EndExchange nothing to wait for.
        PendingStatus = 0;
        Pending = true;
        return;
    }
    SetSocketBlocking(handle, false);
    // Returns 0 when the execution ended at once, with its result in PendingResult; otherwise the
    // socket events to wait for, and the socket stays non-blocking until EndExchange.
    PendingStatus = mysql_stmt_execute_start(&PendingResult, Statement.get());
    Pending = true;
    if (PendingStatus == 0)
        SetSocketBlocking(handle, true);
}

void TRemotePrepared::Finish(int limitMs)
{
    // Either nothing was started, or the closing of the session has already ended it: a failure
    // kept from then is thrown once, and a second call returns quietly.
    if (!Pending) {
        if (ClosedWithError)
            throw *std::exchange(ClosedWithError, std::nullopt);
        return;
    }
    if (!EndExchange(limitMs))
        Fail(QStringLiteral("Not connected to the MySQL server"));
    if (PendingResult != 0) {
        const QString message = QString::fromUtf8(mysql_stmt_error(Statement.get()));
        const unsigned int code = mysql_stmt_errno(Statement.get());
        // Prepared afresh next time: after a lost connection the server no longer knows this statement.
        Release();
        Fail(message, code, PendingGaveUp);
    }
    Warnings = unsigned(mysql_stmt_warning_count(Statement.get()));
    RowsAffected = qint64(mysql_stmt_affected_rows(Statement.get()));
    // A statement that does return rows must not leave them pending on the connection: they are read and
    // dropped one by one, never held.
    if (mysql_stmt_field_count(Statement.get()) > 0)
        mysql_stmt_free_result(Statement.get());
    // Comes last: the connection takes another command only once the rows of this one are off it.
    if (Warnings > 0)
        ListWarnings();
}

void TRemotePrepared::ListWarnings()
{
    try {
        bool abandoned = false;
        // The list stops at 1000 while Warnings keeps the statement's own count: with 1500
        // warnings, Warnings is 1500 and the list holds 1000 at most.
        ForEachRow(
            Handle(), QByteArrayLiteral("SHOW WARNINGS LIMIT ") + QByteArray::number(MostWarnings),
            [this](const TRemoteConnection::TRow &row) {
                if (row.size() >= 3)
                    WarningList.push_back({QString::fromUtf8(row[0].first(std::min(row[0].size(), LongestName))),
                                           row[1].toByteArray().toInt(),
                                           QString::fromUtf8(row[2].first(std::min(row[2].size(), LongestWarning)))});
            },
            MostWarnings, abandoned);
    } catch (const EDatabaseError &) {
        // The statement itself was taken; a list left short says so to whoever reads it, and a session
        // lost meanwhile fails the next statement.
    }
}

bool TRemotePrepared::EndExchange(int limitMs)
{
    MYSQL *handle = Handle();
    const bool ended = !Pending || handle;
    if (Pending && handle) {
        // Each turn waits for the events the library asked for and hands it those that came, until
        // it asks for none. The limit bounds one wait, not their sum: three waits of 4 seconds all
        // pass under a limit of 5.
        while (PendingStatus != 0)
            PendingStatus = mysql_stmt_execute_cont(&PendingResult, Statement.get(),
                                                    WaitForSocket(handle, PendingStatus, limitMs, PendingGaveUp));
        SetSocketBlocking(handle, true);
    }
    // Cleared even when the session is gone, so that a later Release does not try to end the
    // exchange again.
    Pending = false;
    return ended;
}

void TRemotePrepared::SessionClosing()
{
    if (Pending) {
        try {
            Finish(ConnectionTimeouts);
        } catch (const ERemoteError &error) {
            // Kept for the next Finish to throw. A success needs no such care: the warnings and
            // the affected rows are members, which outlive the statement released below.
            ClosedWithError = error;
        }
    }
    Release();
}

// Raises nothing about a statement it brings to its end: the outcome is dropped, and a Finish
// called afterwards finds nothing pending. SessionClosing therefore calls Finish first.
void TRemotePrepared::Release()
{
    if (!Statement)
        return;
    // A statement under way is first brought to its end, whatever it was, so that the connection can
    // go on with the next one.
    EndExchange(ConnectionTimeouts);
    Statement.reset();
}

// The named query: its text, the values of its names, and the names of the places of the text prepared.
struct TRemoteQuery::TImpl
{
    explicit TImpl(TRemoteConnection &connection) : Prepared(connection) {}
    void Execute(int limitMs);

    QStringList Lines;
    TRemoteParams Params;
    // The text and names that the held statement was prepared from; they mean something only while
    // Prepared holds one.
    QString PreparedText;
    QStringList PreparedNames;
    TRemotePrepared Prepared;
};

void TRemoteQuery::TImpl::Execute(int limitMs)
{
    MYSQL *handle = Prepared.BeginExecution();
    const QString text = Lines.join(QLatin1Char('\n'));
    if (Prepared.Prepared() && text != PreparedText)
        Prepared.Release();
    if (!Prepared.Prepared()) {
        const TPositionalSql positional = ToPositionalSql(text);
        Prepared.Prepare(handle, positional.Text, positional.Names.size());
        // Recorded only once the preparation has succeeded; after a failure no statement is held,
        // so the next execution prepares again whatever the text.
        PreparedText = text;
        PreparedNames = positional.Names;
    }
    // The binds point into Params, which stays unchanged until Finish below has ended the
    // exchange.
    Params.Bind(PreparedNames, Prepared.PendingBinds);
    Prepared.Start(handle, limitMs);
    Prepared.Finish(limitMs);
}

TRemoteQuery::TRemoteQuery(TRemoteConnection &connection) : d(std::make_unique<TImpl>(connection)) {}

TRemoteQuery::~TRemoteQuery() = default;

void TRemoteQuery::SetSQL(const QString &text)
{
    // An empty text gives no line rather than an empty one: a following AddSQL("SELECT 1") makes
    // "SELECT 1", without a line break before it.
    d->Lines = text.isEmpty() ? QStringList() : QStringList{text};
}

void TRemoteQuery::ClearSQL()
{
    d->Lines.clear();
}

void TRemoteQuery::AddSQL(const QString &line)
{
    d->Lines.append(line);
}

QString TRemoteQuery::SQL() const
{
    return d->Lines.join(QLatin1Char('\n'));
}

void TRemoteQuery::SetParamText(const QString &name, const QString &value)
{
    // A null QString is bound as an empty text, not as NULL, which takes SetParamNull.
    d->Params.Set(name, value.toUtf8());
}

void TRemoteQuery::SetParamInteger(const QString &name, qint64 value)
{
    d->Params.Set(name, value);
}

void TRemoteQuery::SetParamFloat(const QString &name, double value)
{
    d->Params.Set(name, value);
}

void TRemoteQuery::SetParamDateTime(const QString &name, const TDateTime &value)
{
    d->Params.Set(name, value);
}

void TRemoteQuery::SetParamNull(const QString &name)
{
    // Binds as a name never set would, but also replaces a value given earlier.
    d->Params.Set(name, TRemoteValue());
}

void TRemoteQuery::SetParam(const QString &name, const TRemoteValue &value)
{
    d->Params.Set(name, value);
}

void TRemoteQuery::ClearParams()
{
    d->Params.Clear();
}

void TRemoteQuery::ExecSQL()
{
    d->Execute(ConnectionTimeouts);
}

void TRemoteQuery::ExecSQLWithLimit(int limitSeconds)
{
    // In milliseconds from here on: 30 becomes 30000, and a negative limit counts as 0.
    d->Execute(std::max(limitSeconds, 0) * 1000);
}

qint64 TRemoteQuery::RowsAffected() const
{
    // Start puts it back to 0 and only a successful Finish fills it, so it reads 0 after a failed
    // execution.
    return d->Prepared.RowsAffected;
}

void TRemoteQuery::Close()
{
    // The text and the values stay: the next execution prepares the statement again.
    d->Prepared.Release();
}

// The positional statement: its text alone.
struct TRemoteStatement::TImpl
{
    TImpl(TRemoteConnection &connection, QString text) : Text(std::move(text)), Prepared(connection) {}

    QString Text;
    TRemotePrepared Prepared;
};

TRemoteStatement::TRemoteStatement(TRemoteConnection &connection, QString text)
    : d(std::make_unique<TImpl>(connection, std::move(text)))
{
}

TRemoteStatement::~TRemoteStatement() = default;

const QString &TRemoteStatement::SQL() const
{
    return d->Text;
}

void TRemoteStatement::ExecSQL(const TRemoteValue *values, size_t count)
{
    StartExecSQL(values, count);
    FinishExecSQL();
}

// The values must stay in place and unchanged until FinishExecSQL returns, since the binds point
// into them.
void TRemoteStatement::StartExecSQL(const TRemoteValue *values, size_t count)
{
    TRemotePrepared &prepared = d->Prepared;
    MYSQL *handle = prepared.BeginExecution();
    // The text never changes here, so a statement already held is always the right one.
    if (!prepared.Prepared())
        prepared.Prepare(handle, d->Text, -1);
    // Checked before binding, as the library takes the array without its length: it would read
    // past the end of one that is too short.
    if (count != size_t(prepared.Places()))
        prepared.Fail(QStringLiteral("%1 values for %2 parameter places").arg(count).arg(prepared.Places()));
    TRemoteParams::Bind(values, count, prepared.PendingBinds);
    prepared.Start(handle, ConnectionTimeouts);
}

void TRemoteStatement::FinishExecSQL()
{
    d->Prepared.Finish(ConnectionTimeouts);
}

unsigned int TRemoteStatement::Warnings() const
{
    return d->Prepared.Warnings;
}

const std::vector<TRemoteWarning> &TRemoteStatement::WarningList() const
{
    // The list itself, not a copy: the next execution empties it.
    return d->Prepared.WarningList;
}

qint64 TRemoteStatement::RowsAffected() const
{
    return d->Prepared.RowsAffected;
}

void TRemoteStatement::Close()
{
    // Between StartExecSQL and FinishExecSQL, this waits for the statement to end and drops its
    // outcome.
    d->Prepared.Release();
}
