#pragma once

#include "fixtures/u_practice_fixture.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// A MySQL server beside the MariaDB one, for the scenarios of that family: what the environment file of
// tests/servers/mysql-server holds. Its steps run with its variables in place of the MariaDB server's.
struct TBenchServer
{
    // Raises when the file cannot be read or names no port.
    static TBenchServer FromEnvironmentFile(const QString &path);

    TRemoteAccess Access;
    // The file's variables (TIDEWELL_TEST_MYSQL_*) and the mariadb client's password (MYSQL_PWD).
    QList<std::pair<QByteArray, QByteArray>> Variables;
};

// Sets the server's variables for the life of the object, so that the children started meanwhile reach
// that server, and puts the previous values back.
class TServerEnvironment
{
public:
    explicit TServerEnvironment(const TBenchServer *server);
    ~TServerEnvironment();
    TServerEnvironment(const TServerEnvironment &) = delete;
    TServerEnvironment &operator=(const TServerEnvironment &) = delete;

private:
    QList<std::pair<QByteArray, std::optional<QByteArray>>> FPrevious;
};
