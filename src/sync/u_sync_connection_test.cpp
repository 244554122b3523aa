/*
 * Turns the result of a connection test, remote or local, into French sentences for the user. Each
 * of the two public functions chooses by how far the test got: an open connection gives several
 * sentences, every other outcome just one. Both describe the tables through the same helper, while
 * encryption is told for the remote side alone. Nothing here connects or keeps state; the words
 * depend only on the result passed in.
 */
#include "sync/u_sync_connection_test.h"

namespace {

// The side is named only in the plural wordings; the sentence for a single table that was found
// does without it.
QString TablesSentence(const TTablesFound &tables, const QString &side)
{
    if (!tables.AnyMapped())
        return QStringLiteral("Aucune table à chercher : config.ini ne décrit encore aucune correspondance.");
    const qsizetype all = tables.Found.size() + tables.Missing.size();
    // With nothing missing, a total of 1 means that the one table is in Found, so first() has an
    // element to return.
    if (tables.Missing.isEmpty() && tables.MissingColumns.isEmpty())
        return all == 1 ? QStringLiteral("Table %1 trouvée, avec toutes ses colonnes.").arg(tables.Found.first())
                        : QStringLiteral("Les %1 tables %2 sont là, avec toutes leurs colonnes.").arg(all).arg(side);
    // Found A and B, missing C and a column entry B.x give, for MySQL: "Tables MySQL trouvées : A,
    // B (2 sur 3) ; manquent : C ; colonnes manquantes : B.x."
    QStringList parts;
    parts.append(tables.Found.isEmpty() ? QStringLiteral("Aucune des %1 tables %2 n'est là").arg(all).arg(side)
                                        : QStringLiteral("Tables %1 trouvées : %2 (%3 sur %4)")
                                              .arg(side, tables.Found.join(QStringLiteral(", ")))
                                              .arg(tables.Found.size())
                                              .arg(all));
    // When no table was found, the first part already says so, and listing them all as missing
    // would add nothing.
    if (!tables.Missing.isEmpty() && !tables.Found.isEmpty())
        parts.append(QStringLiteral("manquent : ") + tables.Missing.join(QStringLiteral(", ")));
    if (!tables.MissingColumns.isEmpty())
        parts.append(QStringLiteral("colonnes manquantes : ") + tables.MissingColumns.join(QStringLiteral(", ")));
    return parts.join(QStringLiteral(" ; ")) + QLatin1Char('.');
}

QString EncryptionSentence(const TRemoteTestResult &result)
{
    if (result.TlsVersion.isEmpty())
        return result.Disabled ? QStringLiteral("Connexion non chiffrée : SslMode=DISABLED.")
                               : QStringLiteral("Connexion non chiffrée : le serveur ne propose pas TLS.");
    // The name carries its own separator, so an empty one leaves no stray colon before the full
    // stop.
    const QString name =
        result.CertificateName.isEmpty() ? QString() : QStringLiteral(" : « %1 »").arg(result.CertificateName);
    // Tested before Pinned: a certificate that is both verified and pinned is told as verified.
    if (result.Verified)
        return QStringLiteral("Connexion chiffrée (%1), certificat vérifié%2.").arg(result.TlsVersion, name);
    if (result.Pinned)
        return QStringLiteral("Connexion chiffrée (%1), certificat non vérifié, retenu à la première connexion%2.")
            .arg(result.TlsVersion, name);
    return QStringLiteral("Connexion chiffrée (%1), certificat ni vérifié ni retenu%2.").arg(result.TlsVersion, name);
}

} // namespace

QStringList RemoteTestSentences(const TRemoteTestResult &result)
{
    using R = TRemoteTestResult::TReach;
    // There is no default, so that a compiler can warn of an outcome added to the enum and not
    // handled here. Failed leaves the switch for the general sentence after it.
    switch (result.Reach) {
    case R::Open:
        // One arg call with all the strings fills the places in a single pass, so a "%2" inside an
        // address or a login is not taken for a place.
        return {QStringLiteral("Le serveur MySQL %1 répond et accepte %2 sur la base %3.")
                    .arg(result.Address, result.Login, result.Database),
                EncryptionSentence(result), TablesSentence(result.Tables, QStringLiteral("MySQL"))};
    case R::NoAnswer:
        return {QStringLiteral("Le serveur MySQL %1 ne répond pas : vérifiez Host et Port, et la connexion à Internet.")
                    .arg(result.Address)};
    case R::LoginRefused:
        return {QStringLiteral("Le serveur MySQL %1 répond, mais refuse %2 : vérifiez Login et Password.")
                    .arg(result.Address, result.Login)};
    case R::NoDatabase:
        return {QStringLiteral("Le serveur MySQL %1 répond et accepte %2, mais la base %3 n'existe pas ou lui est "
                               "fermée.")
                    .arg(result.Address, result.Login, result.Database)};
    case R::RefusedByProgram:
        // Detail is shown alone here, without the lead-in that Failed puts before it, so it has to
        // read as a full sentence.
        return {result.Detail};
    case R::Failed:
        break;
    }
    return {QStringLiteral("Connexion MySQL impossible : %1").arg(result.Detail)};
}

QStringList LocalTestSentences(const TLocalTestResult &result)
{
    using R = TLocalTestResult::TReach;
    // On a server, address "poste1" and path "D:/base.fdb" give "poste1:D:/base.fdb"; otherwise
    // the path stands alone. Only the sentence for a missing file uses it.
    const QString where = result.OnServer ? result.Address + QLatin1Char(':') + result.Path : result.Path;
    switch (result.Reach) {
    case R::Open:
        return {result.OnServer
                    ? QStringLiteral("Le serveur Firebird %1 répond et accepte %2.").arg(result.Address, result.User)
                    : QStringLiteral("La base CliniNova s'ouvre sur cet ordinateur."),
                TablesSentence(result.Tables, QStringLiteral("CliniNova"))};
    case R::NoAnswer:
        return {QStringLiteral("Aucun serveur Firebird ne répond à l'adresse %1 : vérifiez l'adresse, et que cet "
                               "ordinateur est allumé.")
                    .arg(result.Address)};
    case R::LoginRefused:
        return {QStringLiteral("Le serveur Firebird refuse %1 : vérifiez User et Password de [CliniNova_Database] "
                               "dans config.ini.")
                    .arg(result.User)};
    case R::FileMissing:
        return {QStringLiteral("La base CliniNova est introuvable : %1.").arg(where)};
    case R::Failed:
        break;
    }
    return {QStringLiteral("La base CliniNova ne s'ouvre pas : %1").arg(result.Detail)};
}
