#pragma once

#include <QString>
#include <QStringList>

// What a connection test found, and the short sentences that tell it in the parameters dialog.

// The synchronised tables with mappings, and what of them the database holds.
struct TTablesFound
{
    QStringList Found;
    QStringList Missing;
    // "table.column": the mapped columns (and the time stamps) a found table lacks.
    QStringList MissingColumns;
    // Whether any table has mappings to look for.
    bool AnyMapped() const { return !Found.isEmpty() || !Missing.isEmpty(); }
};

struct TRemoteTestResult
{
    enum class TReach
    {
        Open,             // the server answered and took the login
        NoAnswer,         // no server answered, or none in time
        LoginRefused,     // the server refused the user or the password
        NoDatabase,       // the login went through, the database does not exist or is closed to the user
        RefusedByProgram, // the program refused the server itself (encryption, certificate, login method)
        Failed,           // anything else
    };
    TReach Reach = TReach::Failed;
    // The words of the server or of the program, when it did not open.
    QString Detail;
    QString Address; // host:port
    QString Login;
    QString Database;
    // How the open session goes: its TLS version, empty when it is not encrypted; whether SslMode
    // disabled encryption; whether the certificate verified for the host's name, or is the one remembered
    // at the first contact; the name it is made out to.
    QString TlsVersion;
    bool Disabled = false;
    bool Verified = false;
    bool Pinned = false;
    QString CertificateName;
    TTablesFound Tables;
};

struct TLocalTestResult
{
    enum class TReach
    {
        Open,
        NoAnswer,     // no Firebird server answered at the address
        LoginRefused, // the server refused the user or the password
        FileMissing,  // no database at that path
        Failed,
    };
    TReach Reach = TReach::Failed;
    QString Detail;
    bool OnServer = false;
    QString Address;
    QString Path;
    QString User;
    TTablesFound Tables;
};

// One short sentence each: whether the server answers and takes the login; for MySQL, how the session is
// encrypted; which tables and mapped columns are there.
QStringList RemoteTestSentences(const TRemoteTestResult &result);
QStringList LocalTestSentences(const TLocalTestResult &result);
