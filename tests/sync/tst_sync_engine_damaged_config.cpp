#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"

#include <QMap>
#include <QTest>

// A config.ini cut in the middle (a disk that filled, an editor that crashed) is told, never written over
// by the exit, and the tables it touches fail instead of being switched off: nothing moves past their rows,
// which arrive once the file is mended, while the other tables go on meanwhile.
namespace {

// The sections of a config.ini in the order a config.ini written from nothing has them.
QByteArray InProgramOrder(const QByteArray &config)
{
    QMap<QByteArray, QByteArray> sections;
    for (const QByteArray &part : ("\r\n" + config).split('['))
        if (const qsizetype close = part.indexOf(']'); close > 0)
            sections.insert(part.left(close), "[" + part.trimmed() + "\r\n\r\n");
    QByteArray ordered;
    for (const char *name : {"Settings", "MySQL_Database", "Table_clients", "Table_animaux", "Table_poids",
                             "Table_events", "Table_relances", "CliniNova_Database"})
        ordered += sections.take(name);
    for (const QByteArray &rest : std::as_const(sections))
        ordered += rest;
    return ordered;
}

} // namespace

class TstDamagedConfig : public QObject
{
    Q_OBJECT

private:
    TDateTime FNow;
    std::unique_ptr<TClockOverride> FClock;

private slots:
    // Every case needs the test servers: one check for all of them.
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
    }

    void init()
    {
        FClock = std::make_unique<TClockOverride>([this] { return FNow; });
    }
    void cleanup() { FClock.reset(); }

    void cutInsideTableEventsHoldsItsRowsBackUntilMended()
    {
        TEngineFixture fixture;
        fixture.ExecuteLocal("delete from events where ID = 5"); // a row that fails on the local side
        const QString config = fixture.AppFolder + "config.ini";
        fixture.History->LastDateTimeSynchroFrom = At(2026, 11, 1);
        FNow = At(2026, 11, 2);
        fixture.Engine->StartSynchro();
        fixture.Engine->btnStartStopSynchroClick();
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);

        // In the order of the sections the program writes, cut in the middle of a line of [Table_events]:
        // [Table_relances] and what follows are lost.
        const QByteArray whole = InProgramOrder(ReadBytes(config));
        WriteBytes(config, whole);
        const QByteArray cut = whole.left(whole.indexOf("CN_3=", whole.indexOf("[Table_events]")) + 3);
        WriteBytes(config, cut);
        const QVariant edited = QVariant::fromValue(At(2026, 11, 3));
        for (const char *table : {"clients", "events", "relances"})
            fixture.ExecuteLocal(QStringLiteral("update %1 set DT_EDIT = ? where ID = 1").arg(table), {edited});
        fixture.Reload();
        QCOMPARE(fixture.Context->DamageNotice,
                 QStringLiteral("config.ini est endommagé (il s'arrête au milieu de la ligne « CN_ » de [Table_events] "
                                "; la section [Table_relances] manque) : les tables events, relances restent en échec, "
                                "sans qu'aucune fiche soit perdue, jusqu'à ce qu'il soit réparé et Tidewell redémarré "
                                "; il n'est pas réécrit à la fermeture tant que « Paramétrage » n'a pas été validé."));

        FNow = At(2026, 11, 4);
        fixture.Engine->StartSynchro();
        fixture.Engine->btnStartStopSynchroClick();
        QCOMPARE(Matching(fixture.View.Log, "synchro "), QStringList({"synchro clients ID=1"}));
        for (const char *table : {"events", "relances"}) {
            const QString name = QString::fromLatin1(table);
            QCOMPARE(
                Matching(fixture.View.Log, "exception: doSelectRecordChangedOnDatabaseLocale(" + name + "): ").size(),
                1);
            QCOMPARE(fixture.History->TableEnd(name), At(2026, 11, 2));
        }
        QCOMPARE(fixture.History->TableEnd("clients"), FNow);
        QCOMPARE(int(fixture.View.Ends.last().Outcome), int(TSyncOutcome::Failed));
        // The exit leaves the file as it is.
        QVERIFY(!fixture.Context->SaveAtExit());
        QCOMPARE(ReadBytes(config), cut);

        // Mended, the next start sends the rows of both tables edited meanwhile.
        WriteBytes(config, whole);
        fixture.Reload();
        QVERIFY(fixture.Context->DamageNotice.isEmpty());
        fixture.View.Log.clear();
        FNow = At(2026, 11, 5);
        fixture.Engine->StartSynchro();
        fixture.Engine->btnStartStopSynchroClick();
        QCOMPARE(Matching(fixture.View.Log, "synchro "), QStringList({"synchro events ID=1", "synchro relances ID=1"}));
        QCOMPARE(fixture.Remote("select dt_edit from events where id = 1"),
                 QList<QStringList>({{"2026-11-03 00:00:00"}}));
        QCOMPARE(fixture.Remote("select dt_edit from relances where id = 1"),
                 QList<QStringList>({{"2026-11-03 00:00:00"}}));
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, FNow);
        QVERIFY(fixture.Context->SaveAtExit());
    }
};

QTEST_GUILESS_MAIN(TstDamagedConfig)
#include "tst_sync_engine_damaged_config.moc"
