/*
 * Parses a greeting's version text into family and numbers, and compares those numbers with a
 * wanted minimum.
 */
#include "db/u_db_remote_server.h"

#include <QRegularExpression>
#include <tuple>

TRemoteServer TRemoteServer::FromGreeting(const QString &greeting)
{
    TRemoteServer server;
    QString text = greeting.trimmed();
    if (text.contains(QLatin1String("mariadb"), Qt::CaseInsensitive)) {
        server.Family = TFamily::MariaDB;
        // The prefix that MariaDB servers put before their real version for clients that read only 5.x.
        if (text.startsWith(QLatin1String("5.5.5-")))
            text.remove(0, 6);
    }
    // The patch is optional: "10.11" gives 10, 11 and 0, as an empty capture converts to 0.
    static const QRegularExpression version(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = version.match(text);
    if (match.hasMatch()) {
        server.Major = match.captured(1).toInt();
        server.Minor = match.captured(2).toInt();
        server.Patch = match.captured(3).toInt();
    }
    return server;
}

bool TRemoteServer::AtLeast(int major, int minor, int patch) const
{
    // Compared from left to right, so 10.2.0 passes for 8.0.19. Family is not considered: check it
    // separately.
    return std::tie(Major, Minor, Patch) >= std::tie(major, minor, patch);
}
