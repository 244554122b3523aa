/*
 * Reads a server's environment file into access details plus a list of variables, and applies that
 * list to this process for a limited scope. Child processes inherit the environment at their
 * start, so only those started while a TServerEnvironment lives see its values.
 */
#include "u_bench_server.h"

#include "support/u_exceptions.h"

#include <QFile>

TBenchServer TBenchServer::FromEnvironmentFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("cannot read %1").arg(path));
    TBenchServer server;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Skips blank lines, lines without an equals sign and lines with nothing before it.
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray name = line.left(equals);
        // Only the first equals sign separates, so "A=b=c" gives the name A and the value "b=c".
        const QByteArray value = line.mid(equals + 1);
        server.Variables.append({name, value});
        const QString text = QString::fromUtf8(value);
        if (name == "TIDEWELL_TEST_MYSQL_HOST")
            server.Access.Host = text;
        else if (name == "TIDEWELL_TEST_MYSQL_PORT")
            server.Access.Port = text.toInt();
        else if (name == "TIDEWELL_TEST_MYSQL_DATABASE")
            server.Access.Database = text;
        else if (name == "TIDEWELL_TEST_MYSQL_USER")
            server.Access.User = text;
        else if (name == "TIDEWELL_TEST_MYSQL_PASSWORD")
            server.Access.Password = text;
    }
    // toInt() gives 0 for text that is not a number, so an unreadable port is refused like an
    // absent one.
    if (server.Access.Port <= 0)
        throw Exception(QStringLiteral("%1 names no MySQL port").arg(path));
    server.Variables.append({QByteArrayLiteral("MYSQL_PWD"), server.Access.Password.toUtf8()});
    return server;
}

TServerEnvironment::TServerEnvironment(const TBenchServer *server)
{
    // A null server leaves the environment untouched, so a caller can use the same scope for both
    // families.
    if (!server)
        return;
    for (const auto &[name, value] : server->Variables) {
        // An unset variable is recorded apart from an empty one, so that the destructor can unset
        // it again.
        FPrevious.append({name, qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData()))
                                                                            : std::nullopt});
        qputenv(name.constData(), value);
    }
}

TServerEnvironment::~TServerEnvironment()
{
    for (const auto &[name, value] : FPrevious) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}
