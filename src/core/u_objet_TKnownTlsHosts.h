#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// What mysql_tls.ini says of one MySQL host.
struct TKnownTlsHost
{
    // The host gave an encrypted session, with the certificate of this SHA-256 fingerprint the last time
    // (empty when it could not be read).
    bool Tls = false;
    QString Certificate;
    // That certificate verified against the CAs for the host's name.
    bool Verified = false;
    // The fingerprint of the RSA key the host handed out on a plain session; empty when none is known.
    QString RsaKey;
};

// One reading of the file, for one host.
struct TKnownTlsReading
{
    TKnownTlsHost Host;
    // Why the file could not be read at all (the system's reason); empty when it could, or when there is
    // none. Nothing can then be known of any host.
    QString Unreadable;
    // The lines that were not understood, by their number: the file is damaged there, and every other line
    // is read all the same. NotText: some of its bytes are no text of any encoding it may be in.
    QList<int> DamagedLines;
    bool NotText = false;
};

// The MySQL hosts (a host name and a port) that gave this computer an encrypted session, and what they
// showed: kept in mysql_tls.ini, one line "host:port=…" per host in each section, so that a user can take a
// host back out with any editor:
//   [Hosts]         host:port=the SHA-256 fingerprint of the certificate it showed last ("5F:3A:…")
//   [VerifiedHosts] host:port=1, when that certificate verified for the host's name
//   [RsaKeys]       host:port=the SHA-256 fingerprint of the RSA key it handed out on a plain session
// A file of an earlier version holds the first section alone. A line of [VerifiedHosts] counts only with
// the host's line in [Hosts]. The file is read at each question, so such an edit counts from the next
// session on.
class TKnownTlsHosts
{
public:
    static const QString SectionHosts;
    static const QString SectionVerified;
    static const QString SectionRsaKeys;

    // The file is looked for in appFolder, which ends with a separator.
    explicit TKnownTlsHosts(const QString &appFolder);

    QString FileName() const;
    // "host:port" as the file names it: the host in lower case, MySQL's own port when none is set.
    static QString Key(const QString &host, qint32 port);

    // What the file says of the host. A damaged file is read line by line, whatever its encoding: the
    // hosts of the lines it understands stay known, before the damage and after it.
    TKnownTlsReading Read(const QString &host, qint32 port) const;
    // Remembers that the host gave an encrypted session with this certificate, verified for its name or
    // not; and the RSA key it handed out. The lines of the other hosts stay as they were. Raise EInOutError
    // when the file cannot be read or written (a file in an encoding that cannot be decoded is never
    // written over).
    void RememberCertificate(const QString &host, qint32 port, const QString &fingerprint, bool verified);
    void RememberRsaKey(const QString &host, qint32 port, const QString &fingerprint);

private:
    QString FAppFolder;
};
