/*
 * Remembers, for each server, its TLS certificate and RSA key fingerprints in three sections of
 * one ini file, all under the same host-and-port key. Read goes through the file line by line
 * rather than through a TIniMem store, so that it can report damaged lines and still use the
 * others. The two Remember methods load the file, change one host's entries and save it; only the
 * folder is held in memory between calls.
 */
#include "core/u_objet_TKnownTlsHosts.h"

#include "support/u_exceptions.h"
#include "support/u_objet_TIniMem.h"
#include "support/u_text_file.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <optional>
#include <utility>

namespace {

// What the client library connects to when no port is given.
constexpr qint32 MySQLPort = 3306;

// Accepts 32 two-digit hex groups joined by colons, 95 characters in all; Read trims the value
// first.
bool IsFingerprint(const QString &value)
{
    static const QRegularExpression Form(QStringLiteral("^([0-9A-Fa-f]{2}:){31}[0-9A-Fa-f]{2}$"));
    return Form.match(value).hasMatch();
}

// The lines of the file, decoded. A file that cannot be decoded whole is cut at every line end and NUL,
// and each piece decoded on its own, so that the damage of some bytes takes no other line with it.
QStringList DecodedLines(const QByteArray &bytes, bool &notText)
{
    QStringList lines;
    if (const std::optional<TTextEncoding> encoding = DetectFileEncoding(bytes)) {
        for (const QByteArray &raw : SplitFileLines(bytes, *encoding))
            lines.append(DecodeText(raw, *encoding));
        return lines;
    }
    notText = true;
    static const QRegularExpression Ends(QStringLiteral("[\\r\\n\\x{0}]"));
    // Latin-1 maps each byte to one character and back, so no byte changes before each piece gets
    // its own encoding.
    for (const QString &piece : QString::fromLatin1(bytes).split(Ends)) {
        const QByteArray raw = piece.toLatin1();
        lines.append(DecodeText(raw, DetectEncoding(raw)));
    }
    return lines;
}

} // namespace

const QString TKnownTlsHosts::SectionHosts = QStringLiteral("Hosts");
const QString TKnownTlsHosts::SectionVerified = QStringLiteral("VerifiedHosts");
const QString TKnownTlsHosts::SectionRsaKeys = QStringLiteral("RsaKeys");

TKnownTlsHosts::TKnownTlsHosts(const QString &appFolder) : FAppFolder(appFolder) {}

QString TKnownTlsHosts::FileName() const
{
    return FAppFolder + QStringLiteral("mysql_tls.ini");
}

// Part of the stored format: Read finds only what was written under the same text. "Srv1 " with
// port 0 gives "srv1:3306".
QString TKnownTlsHosts::Key(const QString &host, qint32 port)
{
    return host.trimmed().toLower() + QLatin1Char(':') + QString::number(port > 0 ? port : MySQLPort);
}

TKnownTlsReading TKnownTlsHosts::Read(const QString &host, qint32 port) const
{
    TKnownTlsReading reading;
    const QFileInfo file(FileName());
    // exists() is false for a link whose target is missing; such a link goes on to the read
    // instead of counting as no file.
    if (!file.exists() && !file.isSymLink())
        return reading;
    QByteArray bytes;
    try {
        bytes = ReadWholeFile(FileName());
    } catch (const EInOutError &error) {
        reading.Unreadable = error.Message();
        return reading;
    }
    const QString key = Key(host, port);
    TKnownTlsHost &found = reading.Host;
    bool verified = false;
    bool hostsSeen = false;
    bool verifiedSeen = false;
    bool keySeen = false;
    std::optional<QString> section;
    int number = 0;
    for (const QString &line : DecodedLines(bytes, reading.NotText)) {
        ++number;
        if (TIniMem::IsCommentLine(line.trimmed()))
            continue;
        if (TIniMem::IsSectionHeader(line.trimmed())) {
            section = line.trimmed().mid(1, line.trimmed().size() - 2);
            continue;
        }
        const bool ours =
            section && (TIniMem::SameName(*section, SectionHosts) || TIniMem::SameName(*section, SectionVerified) ||
                        TIniMem::SameName(*section, SectionRsaKeys));
        // The lines of a section of someone else's are theirs; outside any section, none is a host's.
        if (section && !ours)
            continue;
        const std::optional<QString> lineKey = TIniMem::KeyOfLine(line);
        if (!lineKey) {
            reading.DamagedLines.append(number);
            continue;
        }
        // The added 1 skips the "=": in "srv1:3306=1" the key has 9 characters and the value
        // starts at index 10.
        const QString value = line.mid(lineKey->size() + 1).trimmed();
        if (TIniMem::SameName(*section, SectionHosts)) {
            // An empty value is no damage here, unlike in RsaKeys: the host then counts as using
            // TLS, with no certificate stored.
            if (!value.isEmpty() && !IsFingerprint(value))
                reading.DamagedLines.append(number);
            // A damaged fingerprint still names the host: it gave TLS, and no certificate matches it.
            if (TIniMem::SameName(*lineKey, key) && !std::exchange(hostsSeen, true)) {
                found.Tls = true;
                found.Certificate = value;
            }
        } else if (TIniMem::SameName(*section, SectionVerified)) {
            // Another value does not use up the host's turn, so a later "1" for the same host
            // still counts.
            if (value != QLatin1String("1"))
                reading.DamagedLines.append(number);
            else if (TIniMem::SameName(*lineKey, key) && !std::exchange(verifiedSeen, true))
                verified = true;
        } else {
            if (!IsFingerprint(value))
                reading.DamagedLines.append(number);
            // The first entry for the host wins even when its fingerprint is damaged; a later one
            // is then ignored.
            if (TIniMem::SameName(*lineKey, key) && !std::exchange(keySeen, true))
                found.RsaKey = value;
        }
    }
    // Settled after the loop because the sections may come in any order; a VerifiedHosts entry
    // without a Hosts entry has no effect.
    found.Verified = found.Tls && verified;
    return reading;
}

void TKnownTlsHosts::RememberCertificate(const QString &host, qint32 port, const QString &fingerprint, bool verified)
{
    TIniMem store;
    store.LoadFromFile(FileName());
    store.WriteString(SectionHosts, Key(host, port), fingerprint);
    // Without the deletion below, the mark of an earlier verified certificate would pass to this
    // one.
    if (verified)
        store.WriteString(SectionVerified, Key(host, port), QStringLiteral("1"));
    else
        store.DeleteKey(SectionVerified, Key(host, port));
    store.SaveToFile(FileName());
}

void TKnownTlsHosts::RememberRsaKey(const QString &host, qint32 port, const QString &fingerprint)
{
    TIniMem store;
    store.LoadFromFile(FileName());
    store.WriteString(SectionRsaKeys, Key(host, port), fingerprint);
    store.SaveToFile(FileName());
}
