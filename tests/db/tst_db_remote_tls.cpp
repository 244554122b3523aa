/*
 * Checks that a TLS mode name is read whatever its case and surrounding blanks, and that an empty
 * or misspelt name gives no mode.
 */
#include "db/u_db_remote_ssl_mode.h"

#include <QTest>

class TstRemoteTls : public QObject
{
    Q_OBJECT

private slots:
    void modeNamesAreThoseOfMySQLClients_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode"); // -1: none
        QTest::newRow("disabled") << "DISABLED" << int(TSslMode::Disabled);
        QTest::newRow("lower case, spaces") << "  verify_identity " << int(TSslMode::VerifyIdentity);
        QTest::newRow("verify ca") << "Verify_CA" << int(TSslMode::VerifyCa);
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("typo") << "VERIFY-CA" << -1;
    }

    void modeNamesAreThoseOfMySQLClients()
    {
        QFETCH(QString, name);
        QFETCH(int, mode);
        const std::optional<TSslMode> parsed = SslModeFromName(name);
        QCOMPARE(parsed ? int(*parsed) : -1, mode);
        // Goes back through SslModeName, so a mode whose written name did not read back as itself
        // would fail here.
        if (parsed)
            QCOMPARE(SslModeFromName(SslModeName(*parsed)), parsed);
    }
};

QTEST_APPLESS_MAIN(TstRemoteTls)
#include "tst_db_remote_tls.moc"
