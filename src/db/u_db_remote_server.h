#pragma once

#include <QString>

// The family and version of a MySQL-protocol server, as its greeting tells them. The two families
// understand different SQL in places (only MySQL 8.0.19 and later name the row being inserted with an
// alias; MariaDB knows only VALUES() there), so what is sent may depend on it.
struct TRemoteServer
{
    enum class TFamily
    {
        MySQL,
        MariaDB,
    };

    // From the version text of the greeting: "9.7.4-2", "8.0.36-log", "10.11.6-MariaDB-0+deb12u1", or
    // "5.5.5-10.11.6-MariaDB" as MariaDB servers before 11 announce themselves to old clients. MariaDB when
    // the text names it, MySQL otherwise; version 0.0.0 when no number starts it.
    static TRemoteServer FromGreeting(const QString &greeting);

    bool AtLeast(int major, int minor, int patch) const;

    TFamily Family = TFamily::MySQL;
    int Major = 0;
    int Minor = 0;
    int Patch = 0;
};
