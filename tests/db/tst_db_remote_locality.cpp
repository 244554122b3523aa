#include "db/u_db_remote_locality.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTest>

// Which MySQL hosts count as this computer or its local network, where Compression=auto sends plain.
class TstRemoteLocality : public QObject
{
    Q_OBJECT

    // An address of this computer on a network other than loopback, and its prefix, if it has one.
    static std::optional<QNetworkAddressEntry> OwnNetworkAddress()
    {
        for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces())
            if (interface.flags().testFlag(QNetworkInterface::IsUp))
                for (const QNetworkAddressEntry &entry : interface.addressEntries())
                    if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback() &&
                        entry.prefixLength() > 0 && entry.prefixLength() < 31)
                        return entry;
        return std::nullopt;
    }

private slots:
    void hostsOfThisComputerAndFarther_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("local");
        QTest::newRow("no host") << "" << true;
        QTest::newRow("localhost") << "LocalHost" << true;
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("another loopback address") << "127.1.2.3" << true;
        QTest::newRow("IPv6 loopback") << "::1" << true;
        QTest::newRow("link-local") << "169.254.10.20" << true;
        // Documentation ranges, on no real network.
        QTest::newRow("an address elsewhere") << "203.0.113.7" << false;
        QTest::newRow("an IPv6 address elsewhere") << "2001:db8::7" << false;
        QTest::newRow("a name that does not resolve") << "serveur.invalid" << false;
        if (const std::optional<QNetworkAddressEntry> own = OwnNetworkAddress()) {
            QTest::newRow("this computer's own address") << own->ip().toString() << true;
            // The other end of its subnet.
            const quint32 mask = ~quint32(0) << (32 - own->prefixLength());
            const QHostAddress neighbour((own->ip().toIPv4Address() & mask) | (~mask - 1));
            QTest::newRow("a computer of its subnet") << neighbour.toString() << true;
        }
    }

    void hostsOfThisComputerAndFarther()
    {
        QFETCH(QString, host);
        QFETCH(bool, local);
        QCOMPARE(IsOnLocalNetwork(host), local);
    }
};

QTEST_GUILESS_MAIN(TstRemoteLocality)
#include "tst_db_remote_locality.moc"
