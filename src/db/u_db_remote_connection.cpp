#include "db/u_db_remote.h"
#include "db/u_db_remote_exchange.h"
#include "db/u_db_remote_impl.h"
#include "db/u_db_remote_plugin_folder.h"
#include "db/u_db_tls_library.h"

#include <errmsg.h>
#include <utility>

namespace {

// The largest packet the client takes from the server: one row of an answer is read at a time, and no row
// the program asks for comes near it.
constexpr size_t LargestAnswerPacket = 16 * 1024 * 1024;
// The columns of its database that the session takes at most.
constexpr qint64 MostColumns = 100000;

QByteArray Utf8OrNull(const QString &text)
{
    return text.isEmpty() ? QByteArray() : text.toUtf8();
}

const char *DataOrNull(const QByteArray &bytes)
{
    return bytes.isNull() ? nullptr : bytes.constData();
}

// Auto-commit on, and strict for every table engine when the server's mode is strict for transactional
// tables: in that mode a statement of several rows that meets a bad value after its first row would
// otherwise store it altered on a MyISAM table, where the same row sent alone is refused.
const char *const SessionSettingsSql =
    "SET SESSION autocommit = 1, sql_mode = IF(FIND_IN_SET('STRICT_TRANS_TABLES', @@SESSION.sql_mode) > 0 "
    "AND FIND_IN_SET('STRICT_ALL_TABLES', @@SESSION.sql_mode) = 0, "
    "CONCAT(@@SESSION.sql_mode, ',STRICT_ALL_TABLES'), @@SESSION.sql_mode)";
// The packet limit, then every column of the session's database, in one exchange. The schema is named in
// a WHERE clause: the server then reads that database alone.
const char *const LimitsAndColumnsSql =
    "SELECT @@max_allowed_packet, NULL, NULL, NULL, NULL, NULL "
    "UNION ALL SELECT NULL, TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATETIME_PRECISION, IS_NULLABLE "
    "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE()";
// For a server whose information schema has no DATETIME_PRECISION (older than fractional seconds).
const char *const LimitsSql = "SELECT @@max_allowed_packet";

QString ColumnKey(const QString &table, const QString &column)
{
    return table.toLower() + QLatin1Char('.') + column.toLower();
}

} // namespace

TRemoteConnection::TRemoteConnection() : d(std::make_unique<TImpl>()) {}

TRemoteConnection::~TRemoteConnection()
{
    Disconnect();
    for (TRemotePrepared *statement : std::as_const(d->Statements))
        statement->Connection = nullptr;
}

void TRemoteConnection::Connect()
{
    if (d->Handle)
        return;
    d->OpenTrusted(*this);
}

void TRemoteConnection::Disconnect()
{
    if (!d->Handle)
        return;
    // No statement outlives the session it was prepared on.
    for (TRemotePrepared *statement : std::as_const(d->Statements))
        statement->SessionClosing();
    d->Handle.reset();
}

void TRemoteConnection::TImpl::Open(const TRemoteConnection &settings, const TAttempt &attempt)
{
    const bool tls = attempt.Tls;
    TMysqlHandle owned(mysql_init(nullptr));
    MYSQL *handle = owned.get();
    if (!handle)
        throw ERemoteError(QStringLiteral("Not enough memory for a MySQL connection"));

    const unsigned int connectTimeout =
        settings.ConnectTimeoutSeconds > 0 ? unsigned(settings.ConnectTimeoutSeconds) : 0;
    const unsigned int readWriteTimeout =
        settings.ReadWriteTimeoutSeconds > 0 ? unsigned(settings.ReadWriteTimeoutSeconds) : 0;
    const unsigned int noLocalInfile = 0;
    // TCP always, so that the configured port counts even for "localhost".
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    const my_bool noReconnect = 0;
    // Statements may then be sent without waiting for their outcome; the blocking calls work as ever.
    mysql_optionsv(handle, MYSQL_OPT_NONBLOCK, 0);
    if (connectTimeout > 0)
        mysql_optionsv(handle, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    if (readWriteTimeout > 0) {
        mysql_optionsv(handle, MYSQL_OPT_READ_TIMEOUT, &readWriteTimeout);
        mysql_optionsv(handle, MYSQL_OPT_WRITE_TIMEOUT, &readWriteTimeout);
    }
    mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_optionsv(handle, MYSQL_OPT_LOCAL_INFILE, &noLocalInfile);
    mysql_optionsv(handle, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(handle, MYSQL_OPT_RECONNECT, &noReconnect);
    mysql_optionsv(handle, MARIADB_OPT_RESTRICTED_AUTH, LoginMethods);
    mysql_optionsv(handle, MYSQL_OPT_MAX_ALLOWED_PACKET, &LargestAnswerPacket);
    SetPluginFolder(handle);
    // The library drops the request when the server does not offer compression.
    if (settings.Compression)
        mysql_optionsv(handle, MYSQL_OPT_COMPRESS, nullptr);
    const QByteArray caFile = settings.SslCa.toLocal8Bit();
    ApplyTls(handle, tls, attempt.Checks, caFile);

    const QByteArray host = Utf8OrNull(settings.HostName);
    const QByteArray user = settings.User.toUtf8();
    const QByteArray password = settings.Password.toUtf8();
    const QByteArray database = Utf8OrNull(settings.Database);
    const QString mode = SslModeName(settings.SslMode);
    QString rsaKey;
    {
        TRemoteHandshakeWatch watch(handle, attempt.Guard);
        TConnectWait wait(settings.ConnectTimeoutSeconds, settings.WhileConnecting);
        const TOpeningScope opening(handle, wait);
        const unsigned int port = settings.Port > 0 ? unsigned(settings.Port) : 0;
        MYSQL *opened = nullptr;
        // Where the non-blocking calls would go past TLS, the blocking connect, bounded by the library's
        // time-outs; its waits through the io_wait hook still let the window answer.
        if (!tls || NonBlockingKeepsTls()) {
            int status = mysql_real_connect_start(&opened, handle, DataOrNull(host), user.constData(),
                                                  password.constData(), DataOrNull(database), port, nullptr, 0);
            while (status != 0)
                status = mysql_real_connect_cont(&opened, handle, wait.ForLibrary(handle, status));
        } else {
            opened = mysql_real_connect(handle, DataOrNull(host), user.constData(), password.constData(),
                                        DataOrNull(database), port, nullptr, 0);
        }
        const bool connected = opened != nullptr;
        // Whatever the library made of it: a connection the watch stopped goes no further.
        RaiseIfStopped(watch, attempt.Guard);
        rsaKey = watch.ShownRsaKey();
        if (!connected) {
            const QString message = WithoutPassword(QString::fromUtf8(mysql_error(handle)), settings.Password);
            const int code = int(mysql_errno(handle));
            if (wait.GaveUp())
                throw ERemoteTimeout(QStringLiteral("Le serveur MySQL n'a pas répondu en %1 s (%2)")
                                         .arg(settings.ConnectTimeoutSeconds)
                                         .arg(message),
                                     code);
            if (code == CR_SSL_CONNECTION_ERROR && watch.GreetingSeen() && !watch.TlsOffered())
                throw ERemoteTlsError(NoTlsOfferedMessage(mode), code, true);
            if (code == CR_SSL_CONNECTION_ERROR)
                throw ERemoteTlsError(
                    QStringLiteral("Chiffrement MySQL impossible (SslMode=%1) : %2").arg(mode, message), code);
            if (code == CR_PLUGIN_NOT_ALLOWED)
                throw ERemoteLoginMethodError(LoginMethodMessage(watch.LoginMethod(), message), watch.LoginMethod());
            throw ERemoteError(message, code);
        }
    }
    // Should a client library ever let a server without TLS through all the same, the session goes no
    // further than this.
    if (tls && !Encrypted(handle))
        throw ERemoteTlsError(NoTlsOfferedMessage(mode), 0, true);
    try {
        Select(handle, SessionSettingsSql, 0);
        ReadLimits(handle);
    } catch (const EDatabaseError &error) {
        RaiseWithoutPassword(error, settings.Password);
    }
    Server = TRemoteServer::FromGreeting(QString::fromUtf8(mysql_get_server_info(handle)));
    TlsFingerprint = tls ? Sha256Fingerprint(TlsPeerCertificate(handle)) : QString();
    Verified = tls && attempt.Checks == TSslMode::VerifyIdentity;
    RsaKey = rsaKey;
    Handle = std::move(owned);
    ++Sessions;
}

void TRemoteConnection::TImpl::ReadLimits(MYSQL *handle)
{
    Columns.clear();
    TRows rows;
    try {
        rows = Select(handle, LimitsAndColumnsSql, MostColumns);
    } catch (const ERemoteAnswerTooLarge &) {
        throw;
    } catch (const EDatabaseError &) {
        // An older server, without DATETIME_PRECISION, keeps no fraction of a second in any column.
        rows = Select(handle, LimitsSql, 1);
    }
    MaxAllowedPacket = 0;
    for (const QList<QByteArray> &row : std::as_const(rows)) {
        if (row.size() < 6 || row.at(1).isNull()) {
            if (!row.isEmpty() && !row.first().isNull())
                MaxAllowedPacket = row.first().toLongLong();
            continue;
        }
        if (row.at(1).size() > LongestName || row.at(2).size() > LongestName)
            continue;
        const QByteArray type = row.at(3).toLower();
        TRemoteColumn column;
        if (type == "datetime" || type == "timestamp" || type == "time")
            column.FractionDigits = row.at(4).toInt(); // NULL, on a server without fractions, reads 0
        else if (type == "date")
            column.FractionDigits = 0;
        column.NotNull = row.at(5).toUpper() == "NO";
        Columns.insert(ColumnKey(QString::fromUtf8(row.at(1)), QString::fromUtf8(row.at(2))), column);
    }
    if (MaxAllowedPacket <= 0)
        throw ERemoteError(QStringLiteral("The server did not tell its max_allowed_packet"));
}

bool TRemoteConnection::Connected() const
{
    return d->Handle != nullptr;
}

quint64 TRemoteConnection::SessionNumber() const
{
    return d->Handle ? d->Sessions : 0;
}

QString TRemoteConnection::TlsVersion() const
{
    if (!d->Handle || !Encrypted(d->Handle.get()))
        return QString();
    const char *version = nullptr;
    if (mariadb_get_infov(d->Handle.get(), MARIADB_CONNECTION_TLS_VERSION, &version) || !version)
        return QStringLiteral("TLS");
    return QString::fromLatin1(version);
}

QString TRemoteConnection::TlsFingerprint() const
{
    return d->Handle ? d->TlsFingerprint : QString();
}

QString TRemoteConnection::CertificateName() const
{
    return d->Handle ? TlsCertificateName(TlsPeerCertificate(d->Handle.get())) : QString();
}

bool TRemoteConnection::CertificateVerified() const
{
    return d->Handle && d->Verified;
}

QString TRemoteConnection::RsaKeyFingerprint() const
{
    return d->Handle ? d->RsaKey : QString();
}

bool TRemoteConnection::Compressed() const
{
    return d->Handle && d->Handle->net.compress;
}

const TRemoteServer &TRemoteConnection::Server() const
{
    static const TRemoteServer None;
    return d->Handle ? d->Server : None;
}

qint64 TRemoteConnection::MaxAllowedPacket() const
{
    return d->MaxAllowedPacket;
}

std::optional<TRemoteColumn> TRemoteConnection::Column(const QString &table, const QString &column) const
{
    const auto found = d->Columns.constFind(ColumnKey(table, column));
    if (found == d->Columns.constEnd())
        return std::nullopt;
    return found.value();
}

void TRemoteConnection::SelectRows(const QString &sql, const TOnRow &onRow, qint64 maxRows)
{
    MYSQL *handle = d->Handle.get();
    if (!handle)
        throw ERemoteError(QStringLiteral("Not connected to the MySQL server"));
    bool abandoned = false;
    try {
        ForEachRow(handle, sql.toUtf8(), onRow, maxRows, abandoned);
    } catch (const ERemoteAnswerTooLarge &) {
        Disconnect();
        throw;
    } catch (const EDatabaseError &error) {
        if (abandoned)
            Disconnect();
        RaiseWithoutPassword(error, Password);
    } catch (...) {
        if (abandoned)
            Disconnect();
        throw;
    }
}
