#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// The MySQL hosts (a host name and a port) that gave this computer an encrypted session, each with the
// SHA-256 fingerprint of the certificate it showed last. Kept in mysql_tls.ini, section "Hosts", one line
// "host:port=fingerprint" per host, so that a user can take a host back out with any editor. The file is
// read at each question, so such an edit counts from the next session on.
class TKnownTlsHosts
{
public:
    // The file is looked for in appFolder, which ends with a separator.
    explicit TKnownTlsHosts(const QString &appFolder);

    QString FileName() const;
    // "host:port" as the file names it: the host in lower case, MySQL's own port when none is set.
    static QString Key(const QString &host, qint32 port);

    // The fingerprint of the host's last certificate (empty when it could not be read), or nothing for a
    // host that never gave an encrypted session. A file that cannot be read counts as empty.
    std::optional<QString> Fingerprint(const QString &host, qint32 port) const;
    // Remembers that the host gave an encrypted session with this certificate. The lines of the other
    // hosts stay as they were. Raises EInOutError when the file cannot be read or written (a file in an
    // encoding that cannot be decoded is never written over).
    void Remember(const QString &host, qint32 port, const QString &fingerprint);

private:
    QString FAppFolder;
};
