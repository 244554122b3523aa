/*
 * Looks up and records certificate fingerprints in an ini file without keeping a copy in memory:
 * each lookup loads the file afresh. Both directions name the entry through Key, so a host typed
 * with other capitals or without its port finds the same line.
 */
#include "core/u_objet_TKnownTlsHosts.h"

#include "support/u_exceptions.h"
#include "support/u_objet_TIniMem.h"

namespace {

const QString SectionHosts = QStringLiteral("Hosts");
// What the client library connects to when no port is given.
constexpr qint32 MySQLPort = 3306;

} // namespace

TKnownTlsHosts::TKnownTlsHosts(const QString &appFolder) : FAppFolder(appFolder) {}

QString TKnownTlsHosts::FileName() const
{
    return FAppFolder + QStringLiteral("mysql_tls.ini");
}

QString TKnownTlsHosts::Key(const QString &host, qint32 port)
{
    // " DB.Local " with port 0 gives "db.local:3306".
    return host.trimmed().toLower() + QLatin1Char(':') + QString::number(port > 0 ? port : MySQLPort);
}

std::optional<QString> TKnownTlsHosts::Fingerprint(const QString &host, qint32 port) const
{
    TIniMem store;
    try {
        store.LoadFromFile(FileName());
    } catch (const EInOutError &) {
        return std::nullopt;
    }
    // A line with no value still names the host.
    const QString absent = QStringLiteral("\n");
    // A value read from a single line cannot hold a line feed, so this default cannot be mistaken
    // for a stored value.
    const QString stored = store.ReadString(SectionHosts, Key(host, port), absent);
    if (stored == absent)
        return std::nullopt;
    return stored.trimmed();
}

void TKnownTlsHosts::Remember(const QString &host, qint32 port, const QString &fingerprint)
{
    TIniMem store;
    // Loaded first so that the other hosts' lines are in the store when the file is saved.
    store.LoadFromFile(FileName());
    store.WriteString(SectionHosts, Key(host, port), fingerprint);
    store.SaveToFile(FileName());
}
