// The main window over a real practice: what a row's value or a server's message holds never makes a line
// of its own, in the window or in the journal.
#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_objet_TIniMem.h"
#include "support/u_objet_TJournal.h"
#include "ui/u_comp_GradientButton.h"
#include "ui/u_comp_LogBox.h"
#include "ui/u_form_main.h"

#include <QLoggingCategory>
#include <QTest>

class TstMainJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
        // The offscreen platform has no notification area, and says so each time the icon changes.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect.warning=false"));
    }

    // A town with CR and LF in it, read through a mapping that asks for an integer: the row fails, and the
    // line that quotes the value stays one line, escaped, where the value would have forged a line of a
    // row sent.
    void aValueWithLineBreaksStaysOneLine()
    {
        TEngineFixture fixture;
        const QString forged = QStringLiteral("synchro clients ID=4242");
        fixture.ExecuteLocal("update clients set VILLE = 'x' || ascii_char(13) || ascii_char(10) || '" + forged +
                             "' where ID = 2");
        TIniMem config;
        config.LoadFromFile(fixture.AppFolder + "config.ini");
        const int count = config.ReadInteger("Table_clients", "FieldCount", 0);
        int town = 0;
        for (int n = 1; n <= count && !town; ++n)
            if (config.ReadString("Table_clients", QStringLiteral("CN_%1").arg(n), {}) == "VILLE")
                town = n;
        QVERIFY(town > 0);
        fixture.SetConfig("Table_clients", QStringLiteral("Type_%1").arg(town), "2");

        TFMain window(*fixture.Context, *fixture.History, fixture.AppFolder);
        QTest::mouseClick(window.btnUploadAll, Qt::LeftButton);
        window.Journal().Flush();

        const QString quoted = "exception: 'x\\x0D\\x0A" + forged + "' n'est pas une valeur entière correcte";
        const QStringList shown = window.Log->LogText().split(QLatin1Char('\n'));
        QStringList journal = QString::fromUtf8(ReadBytes(window.Journal().TodayFileName())).split("\r\n");
        QCOMPARE(journal.takeLast(), QString());
        for (const QStringList &lines : {shown, journal}) {
            const qsizetype failed = lines.indexOf(QRegularExpression(".* - error synchro clients ID=2$"));
            QVERIFY2(failed > 0, qPrintable(lines.join('\n')));
            QVERIFY2(lines.value(failed + 1).endsWith(" - " + quoted), qPrintable(lines.value(failed + 1)));
            QVERIFY(lines.filter(forged).size() == 1);
            for (const QString &line : lines)
                QVERIFY2(!line.contains('\r') && !line.contains('\n'), qPrintable(line));
        }
        QCOMPARE(journal, shown);
    }
};

QTEST_MAIN(TstMainJournal)
#include "tst_form_main_journal.moc"
