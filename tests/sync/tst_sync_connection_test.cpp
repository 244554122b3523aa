/*
 * Checks the French sentences that RemoteTestSentences and LocalTestSentences make out of the
 * result of a connection test. The results are filled in by hand, so the cases need neither a
 * MySQL nor a Firebird server. Each data row carries a function that alters a successful result,
 * and the exact list of sentences expected from it. QTest runs remote_data() before remote() and
 * local_data() before local(), then calls the test once for each row. The whole list is compared,
 * so the order, the number and the punctuation of the sentences all count.
 */
#include "sync/u_sync_connection_test.h"

#include <QTest>
#include <functional>

namespace {

using TRemote = std::function<void(TRemoteTestResult &)>;
using TLocal = std::function<void(TLocalTestResult &)>;
using RR = TRemoteTestResult::TReach;
using LR = TLocalTestResult::TReach;

// The successful result that the rows start from. It is built anew for each row, so a change
// cannot leak into the next one. The values are repeated in the expected sentences of
// remote_data(): altering one here means altering them there.
TRemoteTestResult Remote()
{
    TRemoteTestResult result;
    result.Reach = RR::Open;
    result.Address = QStringLiteral("web.cabinet.fr:3306");
    result.Login = QStringLiteral("veto");
    result.Database = QStringLiteral("cabinet");
    result.TlsVersion = QStringLiteral("TLSv1.3");
    result.Verified = true;
    result.CertificateName = QStringLiteral("web.cabinet.fr");
    result.Tables.Found = {"clients", "animaux", "poids", "events", "relances"};
    return result;
}

} // namespace

// QTest keeps the cells of a row by metatype, so both function types must be declared before
// addColumn and QFETCH use them. The macro has to stand at global scope, hence after the unnamed
// namespace.
Q_DECLARE_METATYPE(TRemote)
Q_DECLARE_METATYPE(TLocal)

// The sentences of the connection tests, one for each thing a test tells.
class TstConnectionTest : public QObject
{
    Q_OBJECT

private slots:
    // An open connection gives three sentences, in this order: the server's answer, the
    // encryption, the tables. Any other reach in these rows gives one sentence alone, although the
    // TLS and table values of Remote() are still in the result.
    void remote_data()
    {
        QTest::addColumn<TRemote>("change");
        QTest::addColumn<QStringList>("sentences");
        const QString open =
            QStringLiteral("Le serveur MySQL web.cabinet.fr:3306 répond et accepte veto sur la base cabinet.");
        const QString all = QStringLiteral("Les 5 tables MySQL sont là, avec toutes leurs colonnes.");
        // The lambda is wrapped in TRemote because the type of a cell must be that of its column,
        // and a bare lambda has a type of its own. This one changes nothing: the row tests
        // Remote() as it is.
        QTest::newRow("verified") << TRemote([](TRemoteTestResult &) {
        }) << QStringList{open, "Connexion chiffrée (TLSv1.3), certificat vérifié : « web.cabinet.fr ».", all};
        // Verified has to be cleared as well as Pinned set, since Remote() starts with a verified
        // certificate.
        QTest::newRow("pinned")
            << TRemote([](TRemoteTestResult &r) {
                   r.Verified = false;
                   r.Pinned = true;
                   r.CertificateName = QStringLiteral("MySQL_Server_9.7.4_Auto_Generated_Server_Certificate");
               })
            << QStringList{open,
                           "Connexion chiffrée (TLSv1.3), certificat non vérifié, retenu à la première connexion : "
                           "« MySQL_Server_9.7.4_Auto_Generated_Server_Certificate ».",
                           all};
        // Pinned is not set by Remote(), so this row counts on its being false by default.
        QTest::newRow("neither") << TRemote([](TRemoteTestResult &r) { r.Verified = false; })
                                 << QStringList{open,
                                                "Connexion chiffrée (TLSv1.3), certificat ni vérifié ni retenu : « "
                                                "web.cabinet.fr ».",
                                                all};
        // An empty TLS version is what tells an unencrypted connection. Verified and the
        // certificate's name stay set, and must not show in the sentence.
        QTest::newRow("not encrypted") << TRemote([](TRemoteTestResult &r) {
            r.TlsVersion.clear();
        }) << QStringList{open, "Connexion non chiffrée : le serveur ne propose pas TLS.", all};
        // The same empty version, but Disabled puts the cause on the setting instead of the
        // server.
        QTest::newRow("encryption off") << TRemote([](TRemoteTestResult &r) {
            r.TlsVersion.clear();
            r.Disabled = true;
        }) << QStringList{open, "Connexion non chiffrée : SslMode=DISABLED.", all};
        // The total is found plus missing: 2 + 3 gives "2 sur 5". Missing columns end the same
        // sentence, which replaces the short one in "all".
        QTest::newRow("tables and columns missing")
            << TRemote([](TRemoteTestResult &r) {
                   r.Tables.Found = {"clients", "animaux"};
                   r.Tables.Missing = {"poids", "events", "relances"};
                   r.Tables.MissingColumns = {"clients.prenom", "animaux.dt_edit"};
               })
            << QStringList{open, "Connexion chiffrée (TLSv1.3), certificat vérifié : « web.cabinet.fr ».",
                           "Tables MySQL trouvées : clients, animaux (2 sur 5) ; manquent : poids, events, relances ; "
                           "colonnes manquantes : clients.prenom, animaux.dt_edit."};
        QTest::newRow("no table") << TRemote([](TRemoteTestResult &r) {
            // Copied before Found is cleared: the other way round both lists would be empty, which
            // is the "nothing mapped" case below.
            r.Tables.Missing = r.Tables.Found;
            r.Tables.Found.clear();
        })
                                  << QStringList{
                                         open, "Connexion chiffrée (TLSv1.3), certificat vérifié : « web.cabinet.fr ».",
                                         "Aucune des 5 tables MySQL n'est là."};
        // Both lists empty means that there was nothing to look for, unlike the row above where 0
        // of 5 were found. The encryption is still told.
        QTest::newRow("nothing mapped") << TRemote([](TRemoteTestResult &r) { r.Tables = {}; })
                                        << QStringList{open,
                                                       "Connexion chiffrée (TLSv1.3), certificat vérifié : « "
                                                       "web.cabinet.fr ».",
                                                       "Aucune table à chercher : config.ini ne décrit encore aucune "
                                                       "correspondance."};
        QTest::newRow("no answer") << TRemote([](TRemoteTestResult &r) { r.Reach = RR::NoAnswer; })
                                   << QStringList{
                                          "Le serveur MySQL web.cabinet.fr:3306 ne répond pas : vérifiez Host et "
                                          "Port, et la connexion à Internet."};
        QTest::newRow("login refused") << TRemote([](TRemoteTestResult &r) { r.Reach = RR::LoginRefused; })
                                       << QStringList{"Le serveur MySQL web.cabinet.fr:3306 répond, mais refuse veto : "
                                                      "vérifiez Login et Password."};
        QTest::newRow("no database") << TRemote([](TRemoteTestResult &r) { r.Reach = RR::NoDatabase; })
                                     << QStringList{"Le serveur MySQL web.cabinet.fr:3306 répond et accepte veto, mais "
                                                    "la base cabinet n'existe pas ou lui est fermée."};
        // Here Detail is the whole sentence, whereas "failed" below puts its own words in front of
        // it.
        QTest::newRow("refused by the program") << TRemote([](TRemoteTestResult &r) {
            r.Reach = RR::RefusedByProgram;
            r.Detail = QStringLiteral("Connexion MySQL refusée : …");
        }) << QStringList{"Connexion MySQL refusée : …"};
        QTest::newRow("failed") << TRemote([](TRemoteTestResult &r) {
            r.Reach = RR::Failed;
            r.Detail = QStringLiteral("Unknown error");
        }) << QStringList{"Connexion MySQL impossible : Unknown error"};
    }
    void remote()
    {
        QFETCH(TRemote, change);
        QFETCH(QStringList, sentences);
        TRemoteTestResult result = Remote();
        change(result);
        QCOMPARE(RemoteTestSentences(result), sentences);
    }

    // An open local base gives two sentences, how it was reached and its tables; there is none on
    // encryption.
    void local_data()
    {
        QTest::addColumn<TLocal>("change");
        QTest::addColumn<QStringList>("sentences");
        QTest::newRow("a file") << TLocal([](TLocalTestResult &) {})
                                << QStringList{"La base CliniNova s'ouvre sur cet ordinateur.",
                                               "Les 5 tables CliniNova sont là, avec toutes leurs colonnes."};
        // The address and the user are set in every row, but on an open base only OnServer brings
        // them into the sentence.
        QTest::newRow("a server") << TLocal([](TLocalTestResult &r) { r.OnServer = true; })
                                  << QStringList{"Le serveur Firebird 192.168.1.20 répond et accepte SYSDBA.",
                                                 "Les 5 tables CliniNova sont là, avec toutes leurs colonnes."};
        // One missing column is enough for the long form, even with 5 tables out of 5.
        QTest::newRow("a column missing")
            << TLocal([](TLocalTestResult &r) { r.Tables.MissingColumns = {"poids.POID"}; })
            << QStringList{"La base CliniNova s'ouvre sur cet ordinateur.",
                           "Tables CliniNova trouvées : clients, animaux, poids, events, relances (5 sur 5) ; colonnes "
                           "manquantes : poids.POID."};
        // A single table is named and told in the singular, not counted.
        QTest::newRow("one table mapped") << TLocal([](TLocalTestResult &r) { r.Tables.Found = {"poids"}; })
                                          << QStringList{"La base CliniNova s'ouvre sur cet ordinateur.",
                                                         "Table poids trouvée, avec toutes ses colonnes."};
        // The address is told without OnServer being set: this reach is enough.
        QTest::newRow("no answer") << TLocal([](TLocalTestResult &r) { r.Reach = LR::NoAnswer; })
                                   << QStringList{
                                          "Aucun serveur Firebird ne répond à l'adresse 192.168.1.20 : vérifiez "
                                          "l'adresse, et que cet ordinateur est allumé."};
        QTest::newRow("login refused") << TLocal([](TLocalTestResult &r) { r.Reach = LR::LoginRefused; })
                                       << QStringList{
                                              "Le serveur Firebird refuse SYSDBA : vérifiez User et Password de "
                                              "[CliniNova_Database] dans config.ini."};
        QTest::newRow("file missing") << TLocal([](TLocalTestResult &r) { r.Reach = LR::FileMissing; })
                                      << QStringList{"La base CliniNova est introuvable : D:\\CliniNova\\BASE.CN2."};
        // With OnServer the address goes in front of the path, separated by a colon; the row above
        // has the path alone.
        QTest::newRow("file missing on a server") << TLocal([](TLocalTestResult &r) {
            r.Reach = LR::FileMissing;
            r.OnServer = true;
        }) << QStringList{"La base CliniNova est introuvable : 192.168.1.20:D:\\CliniNova\\BASE.CN2."};
        QTest::newRow("failed") << TLocal([](TLocalTestResult &r) {
            r.Reach = LR::Failed;
            r.Detail = QStringLiteral("unsupported on-disk structure");
        }) << QStringList{"La base CliniNova ne s'ouvre pas : unsupported on-disk structure"};
    }
    void local()
    {
        QFETCH(TLocal, change);
        QFETCH(QStringList, sentences);
        // OnServer, Detail and the missing lists are left at their defaults, so a row sets them
        // only when it needs them.
        TLocalTestResult result;
        result.Reach = LR::Open;
        result.Address = QStringLiteral("192.168.1.20");
        result.Path = QStringLiteral("D:\\CliniNova\\BASE.CN2");
        result.User = QStringLiteral("SYSDBA");
        result.Tables.Found = {"clients", "animaux", "poids", "events", "relances"};
        change(result);
        QCOMPARE(LocalTestSentences(result), sentences);
    }
};

// The tests need no window, so the main is the one without a GUI. The moc file is included because
// the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TstConnectionTest)
#include "tst_sync_connection_test.moc"
