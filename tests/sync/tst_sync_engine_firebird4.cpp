#include "fixtures/u_engine_fixture.h"
#include "fixtures/u_engine_probe.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_clock.h"

#include <QTest>

namespace {

const QString UploadEnd = QStringLiteral("FIN : Remonter toute la base CliniNova vers Internet");

// A practice that moved to Firebird 4: its events hold an amount in DECFLOAT(16), mapped, a total in
// DECFLOAT(34) that no mapping names, and a DT_EDIT with a time zone, written by workstations that give
// their own zone or UTC. The server runs in UTC, the computer (and the practice) in Europe/Paris.
void MakeFirebird4Events(const TEngineFixture &fixture)
{
    fixture.ExecuteLocal("drop table events");
    fixture.ExecuteLocal("create table events (ID INTEGER NOT NULL PRIMARY KEY, ID_ANIMAL INTEGER, "
                         "LIBELLE VARCHAR(200), MONTANT DECFLOAT(16), QUANTITE BIGINT, DT_EVENT TIMESTAMP, "
                         "DT_EDIT TIMESTAMP WITH TIME ZONE, TOTAL_TTC DECFLOAT(34))");
    fixture.ExecuteLocal("grant select on events to public");
    const char *const rows[] = {
        // 08:00:00 in Paris: the window's upper bound, included
        "(1, 1, 'Consultation', 45.5, 1, '2025-01-05 09:15:00', '2025-01-10 08:00:00 Europe/Paris', 54.6)",
        // 08:00:01 in Paris, given in UTC: just after the window
        "(2, 2, 'Stérilisation', 1234567.89, 3, '2025-01-06 10:00:00', '2025-01-10 07:00:01 UTC', "
        "1481481.468000000000000000000001)",
        // 07:30:00 in Paris: the window's lower bound, excluded
        "(3, 1, 'Vaccin', 0.1, 1, null, '2025-01-10 06:30:00 UTC', null)",
        // the second 02:30 of the autumn fold in Paris
        "(4, 1, 'Rappel', 59.9, 2, null, '2026-10-25 02:30:00 +01:00', 71.88)",
    };
    for (const char *row : rows)
        fixture.ExecuteLocal(QStringLiteral("insert into events (ID, ID_ANIMAL, LIBELLE, MONTANT, QUANTITE, DT_EVENT, "
                                            "DT_EDIT, TOTAL_TTC) values ") +
                             QLatin1String(row));
}

} // namespace

// A practice database of Firebird 4 (made by its server, on-disk structure 13) with its newer types, read
// through this program's Firebird 3 client, and through Firebird 4's in the _fb4client run.
class TstFirebird4Practice : public QObject
{
    Q_OBJECT

private slots:
    // Every case needs the test servers: one check for all of them.
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
    }

    void fullUploadSendsEveryRowWithNoBox()
    {
        TEngineFixture fixture;
        MakeFirebird4Events(fixture);
        fixture.Engine->btnUploadAllClick();

        QVERIFY2(fixture.View.UnexpectedErrors.isEmpty(), qPrintable(fixture.View.UnexpectedErrors.join('\n')));
        QVERIFY2(fixture.View.Log.contains(UploadEnd), qPrintable(fixture.View.Log.join('\n')));
        QVERIFY2(Matching(fixture.View.Log, "exception").isEmpty(), qPrintable(fixture.View.Log.join('\n')));
        // The amounts exactly, the time stamps as the practice's wall-clock time.
        QCOMPARE(fixture.Remote("select id, montant, dt_edit from events order by id"),
                 QList<QStringList>({{"1", "45.5", "2025-01-10 08:00:00"},
                                     {"2", "1234567.89", "2025-01-10 08:00:01"},
                                     {"3", "0.1", "2025-01-10 07:30:00"},
                                     {"4", "59.9", "2026-10-25 02:30:00"}}));
        QCOMPARE(fixture.RemoteCount("clients"), 4);
        QCOMPARE(fixture.ResumeIds("events"), QList<int>({1, 2, 3, 4}));
    }

    // L < DT_EDIT <= U in Paris time, whatever zone each row was written in and the server's own.
    void cycleSelectsExactlyTheWindowInThePracticesTime()
    {
        TEngineFixture fixture;
        MakeFirebird4Events(fixture);
        fixture.History->LastDateTimeSynchroFrom = At(2025, 1, 10, 7, 30, 0);
        const TClockOverride clock([] { return At(2025, 1, 10, 8, 0, 0); });
        fixture.Engine->StartSynchro();
        TSyncEngineProbe::StopSynchro(*fixture.Engine);

        QVERIFY2(Matching(fixture.View.Log, "exception").isEmpty(), qPrintable(fixture.View.Log.join('\n')));
        QCOMPARE(fixture.Remote("select id, montant, dt_edit from events order by id"),
                 QList<QStringList>({{"1", "45.5", "2025-01-10 08:00:00"}}));
        // The other tables' DT_EDIT, a TIMESTAMP, at 08:00 too.
        QCOMPARE(fixture.Remote("select id from clients"), QList<QStringList>({{"1"}}));
        QCOMPARE(fixture.History->LastDateTimeSynchroFrom, At(2025, 1, 10, 8, 0, 0));
    }
};

QTEST_GUILESS_MAIN(TstFirebird4Practice)
#include "tst_sync_engine_firebird4.moc"
