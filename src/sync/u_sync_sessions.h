#pragma once

#include "core/u_objet_TKnownTlsHosts.h"
#include "db/u_db_local.h"
#include "db/u_db_remote.h"
#include "sync/u_sync_cluster.h"
#include "sync/u_sync_schema_check.h"
#include "sync/u_sync_view.h"

#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

class TContext;
class TSyncLog;
class TTableDef;

// The two database sessions of the operations, and their one owner: the practice's local database
// (IBDatabase and its default transaction IBTransaction, on which each operation makes its own queries) and
// the remote MySQL session (the connection, and the query FRemoteQuery that OpenSession makes on it). Every
// opening and closing writes its own log line; nothing here raises. The database layer raises, and this is
// where its errors become lines: a session that cannot be opened or closed is told by its "…: error" line,
// then by its cause on the line after (TellFailure), as a failure of the operation.
//
// Threading: user-interface thread only.
class TSessions
{
public:
    // The settings and the log must outlive the sessions. appFolder, which ends with a separator, keeps
    // the hosts that gave an encrypted session.
    TSessions(const TContext &settings, TSyncLog &log, const QString &appFolder);
    // Closes the remote session without a line.
    ~TSessions();
    TSessions(const TSessions &) = delete;
    TSessions &operator=(const TSessions &) = delete;

    // Which sessions an operation uses.
    enum class TUse
    {
        RemoteOnly,
        LocalAndRemote,
    };
    // Runs the work of an operation between the opening and the closing of its sessions, with their log
    // lines. The remote session starts closed and is opened when the work first needs it; the local one,
    // when used, is connected first, and nothing runs when it cannot be. An error the work raises goes to
    // onError, and the sessions are closed after it. checkMappings: each side, as it opens, is held against
    // the mappings (TSchemaCheck), and MappingsFit tells the work which tables may be sent.
    void RunInSessions(TUse use, const std::function<void()> &work,
                       const std::function<void(const std::exception &)> &onError, bool checkMappings = false);
    // False once a side opened in this operation showed that the table's mappings do not fit it: nothing of
    // the table is to be sent.
    bool MappingsFit(const TTableDef &table) const;

    // Local session. On a server (CliniNovaDatabaseIsLocal=0), each call waits for it at most this long
    // (60 s; tests shorten it) while the window goes on answering; a file opened by its path has no limit.
    // Holds for the sessions opened afterwards.
    void SetLocalServerTimeoutSeconds(int seconds) { FLocalServerTimeoutSeconds = seconds; }
    bool doConnectDatabaseLocale();
    bool doDisconnectDatabaseLocale();
    // Commits, keeping the transaction and its open results; false instead of raising.
    static bool CommitTransaction(TLocalTransaction &transaction);

    // Remote session. The time-out after which a statement that the server does not answer fails (30 s;
    // tests shorten it) holds for the sessions opened afterwards.
    void SetRemoteTimeoutSeconds(int seconds) { FRemoteTimeoutSeconds = seconds; }
    // The time-out of a connection that is opened (7 s; tests shorten it), for the sessions opened
    // afterwards.
    void SetConnectTimeoutSeconds(int seconds) { FConnectTimeoutSeconds = seconds; }
    // Opens the operation's remote session once, with its lines: when it cannot be opened, the line that
    // says why; true when it is open.
    bool doConnectToDatabaseDistante();
    // True when the session is open, or opened now. A connection that failed or was lost ends the
    // operation's use of MySQL: false then at once, without trying again, until the next operation.
    bool EnsureDatabaseDistante();
    bool RemoteConnected() const { return FRemoteConnected; }
    // The operation found the session lost (a statement failed for want of it): nothing more is sent.
    void RemoteLost();
    // Whether the operation's connection failed or was lost.
    bool RemoteGone() const { return FRemoteGone; }
    // The remote session, when it is open: each operation makes its queries on it (CreateQuery).
    TRemoteConnection &Connection() { return FConnection; }
    // Whether the open session is encrypted, and how, as the log tells it.
    static QString EncryptionLine(const TRemoteConnection &connection);
    // What the server of the operation's session bounds a transaction to when it is a node of a Galera
    // cluster, read as the session opened; each opening also tells the mapped tables that such a cluster
    // does not replicate.
    const TClusterLimits &ClusterLimits() const { return FClusterLimits; }
    // Called each time the operation's remote session has just opened.
    void SetOnRemoteOpened(std::function<void()> opened) { FOnRemoteOpened = std::move(opened); }

    // The building blocks, also for a connection of the caller's: the settings applied to a connection,
    // with what mysql_tls.ini says of the host (a host that gave an encrypted session before must give one
    // again under PREFERRED; a file that cannot be read makes every host count as such); a query made in
    // the slot; a session opened with a query in the slot (whatever the connection had open is closed
    // first); both closed. None of them raises but SetupConnection, for an unknown mode.
    void SetupConnection(TRemoteConnection &connection, const TKnownTlsReading &known) const;
    static bool CreateQuery(TRemoteConnection &connection, std::unique_ptr<TRemoteQuery> &slot);
    bool OpenSession(TRemoteConnection &connection, std::unique_ptr<TRemoteQuery> &querySlot);
    static void CloseSession(TRemoteConnection &connection, std::unique_ptr<TRemoteQuery> &querySlot);

    TLocalDatabase IBDatabase;
    TLocalTransaction &IBTransaction;

private:
    // A session that could not be opened or closed: its line, then the line of its cause, when there is
    // one.
    void TellFailure(const QString &line, const QString &cause, const TSyncCause &why = {});
    // Why the local session failed, as the line after its error line tells it.
    static QString LocalCause(const std::exception &error);
    // Why the remote session could not be opened.
    QString RemoteCause(const std::exception &error, const TRemoteConnection &connection) const;
    void CloseRemoteSessionIfOpen();
    // Remembers what the host of the open session showed: its certificate when the session is encrypted
    // (a changed one is told once, and remembered only when it verified), its RSA key on a plain session.
    void RememberHost();
    void SaveKnownHost(const std::function<void()> &save);
    // Tells once what is wrong with mysql_tls.ini: a damage, or a file that cannot be read at all.
    void TellKnownHostsFile();
    // Adds the line, once a run.
    void TellOnce(const QString &line);
    // Why the program refused the connection itself, and how to accept what it refused where the host
    // really changed.
    QString Refusal(const ERemoteRefused &error, const TRemoteConnection &connection) const;
    QString DowngradeRefusal() const;
    // Reads the cluster's bounds of the session just opened; the lines that tell the tables it does not
    // replicate.
    QStringList LearnCluster();
    QString HostKey() const;

    const TContext &FContext;
    TSyncLog &FLog;
    bool FRemoteConnected = false;
    bool FRemoteGone = false;
    // Why the last connection failed: the program refused it itself (encryption that could not be had, a
    // login method that is not allowed), or the server could not be reached or refused the login.
    QString FRemoteCause;
    TSyncCause FRemoteWhy;
    TKnownTlsHosts FTlsHosts;
    // What the file said of the host when the session was last opened.
    TKnownTlsReading FTlsReading;
    // A file of the hosts that cannot be written is told once a run.
    bool FTlsHostsFailureReported = false;
    // The damage last told (told again when it changes), and whether the file could not be read.
    QList<int> FToldDamage;
    bool FToldUnreadable = false;
    QSet<QString> FToldLines;
    // The first connection of the run tells whether the session is encrypted; later ones do not.
    bool FEncryptionReported = false;
    int FRemoteTimeoutSeconds = 30;
    int FConnectTimeoutSeconds = 7;
    int FLocalServerTimeoutSeconds = 60;
    // Opened and closed as the operations need it; it outlives the queries and the batches made on it.
    TRemoteConnection FConnection;
    std::unique_ptr<TRemoteQuery> FRemoteQuery;
    TClusterLimits FClusterLimits;
    std::function<void()> FOnRemoteOpened;
    TSchemaCheck FSchemaCheck;
    bool FCheckMappings = false;
};
