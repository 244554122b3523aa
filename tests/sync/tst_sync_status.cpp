/*
 * Checks the French status line that TSyncStatus derives from the events it is told: start,
 * progress and end of an operation, periodic synchronisation on or off, and the last successful
 * date. Each row of the main test stores a list of steps as a function; the test runs it on a new
 * status and compares the resulting text. The clock is a function that returns the shared
 * PinnedNow, so steps move time by assigning it. Separate tests cover the wording of causes and
 * the real clock in a zone with daylight saving.
 */
#include "support/u_clock.h"
#include "sync/u_sync_status.h"

#include <QDateTime>
#include <QTest>
#include <ctime>
#include <functional>

namespace {

// Shared by the rows: steps write it and Pinned reads it when the status asks for the time.
// eachState sets it again before every row, so no row inherits the time of the one before.
TDateTime PinnedNow;

TDateTime Pinned()
{
    return PinnedNow;
}

TDateTime At(int day, int hour, int minute)
{
    // January 2027 is fixed, so At(4, 14, 32) is shown as 04/01/2027 à 14:32.
    return TDateTime::Encode(2027, 1, day, hour, minute, 0);
}

TSyncEnd End(TSyncOperation operation, TSyncOutcome outcome, const TDateTime &at)
{
    TSyncEnd end;
    end.Operation = operation;
    end.Outcome = outcome;
    end.At = at;
    return end;
}

TSyncProgress Table(TSyncOperation operation, const char *table)
{
    TSyncProgress progress;
    progress.Operation = operation;
    progress.Table = QString::fromLatin1(table);
    return progress;
}

using TSteps = std::function<void(TSyncStatus &)>;
using C = TSyncCause::TKind;
using O = TSyncOperation;
using R = TSyncOutcome;

// A cycle that ran from its start to its end at the pinned time, and what it sent.
void Cycle(TSyncStatus &status, R outcome, const TDateTime &at, qint64 rows = 0, C cause = C::None)
{
    // The clock is set before the status is told anything, so the clock and the time recorded in
    // the end agree. It stays there afterwards, and Text() is then read at the time of the last
    // cycle.
    PinnedNow = at;
    status.Started(O::Cycle);
    status.Ended(End(O::Cycle, outcome, at), {cause, {}, 0}, rows);
}

} // namespace

// QTest::addColumn and QFETCH carry values through Qt's meta-type system, which this makes TSteps
// known to. The macro has to stand outside any namespace, hence its place after the anonymous one.
Q_DECLARE_METATYPE(TSteps)

// The status line for each state, on a pinned clock, and once on the real one.
class TstSyncStatus : public QObject
{
    Q_OBJECT

private slots:
    void eachState_data()
    {
        // The functions are only stored here; they run later, in eachState, against that row's own
        // status.
        QTest::addColumn<TSteps>("steps");
        QTest::addColumn<QString>("text");
        QTest::newRow("at rest, never synchronised")
            << TSteps([](TSyncStatus &) {})
            << "Synchronisation arrêtée : aucune synchronisation réussie pour l'instant";
        QTest::newRow("at rest, the history's date")
            << TSteps([](TSyncStatus &s) { s.SetLastSynchronised(At(3, 18, 2)); })
            << "Synchronisation arrêtée : dernière synchronisation réussie le 03/01/2027 à 18:02";
        QTest::newRow("started, no cycle through yet")
            << TSteps([](TSyncStatus &s) { s.SetPeriodic(true); })
            << "Synchronisation lancée : aucune synchronisation réussie pour "
               "l'instant";
        QTest::newRow("a cycle before its first table") << TSteps([](TSyncStatus &s) {
            s.SetPeriodic(true);
            s.Started(O::Cycle);
        }) << "Synchronisation en cours…";
        QTest::newRow("a cycle at a table") << TSteps([](TSyncStatus &s) {
            s.SetPeriodic(true);
            s.Started(O::Cycle);
            s.Progress(Table(O::Cycle, "poids"));
        }) << "Synchronisation en cours : poids…";
        QTest::newRow("up to date") << TSteps([](TSyncStatus &s) {
            s.SetPeriodic(true);
            // Rows add up over the cycles of one day: 9 and 3 give the 12 of the text, while the
            // time shown is that of the later cycle.
            Cycle(s, R::Completed, At(4, 14, 2), 9);
            Cycle(s, R::Completed, At(4, 14, 32), 3);
        }) << "À jour : dernière synchronisation réussie le 04/01/2027 à 14:32 (12 fiches envoyées aujourd'hui)";
        QTest::newRow("one row") << TSteps([](TSyncStatus &s) {
            s.SetPeriodic(true);
            Cycle(s, R::Completed, At(4, 14, 32), 1);
        }) << "À jour : dernière synchronisation réussie le 04/01/2027 à 14:32 (1 fiche envoyée aujourd'hui)";
        QTest::newRow("rows counted by thousands") << TSteps([](TSyncStatus &s) {
            s.SetPeriodic(true);
            // Thousands are parted by U+202F, a narrow no-break space; an ordinary space in the
            // text would make the comparison fail.
            Cycle(s, R::Completed, At(4, 14, 32), 12345);
        })
                                                   << "À jour : dernière synchronisation réussie le 04/01/2027 à 14:32 "
                                                      "(12\u202f345 fiches envoyées aujourd'hui)";
        QTest::newRow("the next day counts afresh") << TSteps([](TSyncStatus &s) {
            s.SetPeriodic(true);
            Cycle(s, R::Completed, At(4, 23, 58), 7);
            // The 7 rows of the day before are dropped at the change of date, and with 0 rows sent
            // today the bracket is left out altogether.
            Cycle(s, R::Completed, At(5, 0, 3), 0);
        }) << "À jour : dernière synchronisation réussie le 05/01/2027 à 00:03";
        QTest::newRow("failing since the first failure") << TSteps([](TSyncStatus &s) {
            s.SetPeriodic(true);
            Cycle(s, R::Completed, At(4, 14, 0), 2);
            Cycle(s, R::Failed, At(4, 14, 5), 0, C::MySQLUnreachable);
            // A second failure in a row does not move the start: the text keeps 14:05, not 14:10.
            // The date is left out because the failure began on the clock's current day.
            Cycle(s, R::Failed, At(4, 14, 10), 0, C::MySQLUnreachable);
        }) << "Échec depuis 14:05 : le serveur MySQL ne répond pas (voir le journal)";
        QTest::newRow("failing since another day, with the last cause")
            << TSteps([](TSyncStatus &s) {
                   s.SetPeriodic(true);
                   Cycle(s, R::Failed, At(3, 22, 15), 0, C::MySQLUnreachable);
                   // The start and the cause come from different cycles: the date from the first
                   // failure on the 3rd, the reason from the latest one on the 4th. As the clock
                   // now stands on another day, the date is written out.
                   Cycle(s, R::Failed, At(4, 8, 0), 0, C::MySQLLoginRefused);
               })
            << "Échec depuis le 03/01/2027 à 22:15 : le serveur MySQL refuse l'identifiant ou le mot de passe (voir le "
               "journal)";
        QTest::newRow("a completed cycle ends the failure") << TSteps([](TSyncStatus &s) {
            s.SetPeriodic(true);
            Cycle(s, R::Failed, At(4, 14, 5), 0, C::LocalUnreachable);
            Cycle(s, R::Completed, At(4, 14, 10), 4);
        }) << "À jour : dernière synchronisation réussie le 04/01/2027 à 14:10 (4 fiches envoyées aujourd'hui)";
        QTest::newRow("a stopped cycle changes nothing") << TSteps([](TSyncStatus &s) {
            s.SetPeriodic(true);
            Cycle(s, R::Failed, At(4, 14, 5), 0, C::LocalUnreachable);
            // An interrupted cycle is neither success nor failure, so the earlier failure keeps
            // its time and its cause.
            Cycle(s, R::Interrupted, At(4, 14, 6));
        }) << "Échec depuis 14:05 : la base CliniNova ne répond pas (voir le journal)";
        QTest::newRow("a refused row says which") << TSteps([](TSyncStatus &s) {
            s.SetPeriodic(true);
            PinnedNow = At(4, 14, 5);
            // The cause carries kind, table and ID, and this wording uses all three. The end is
            // given without a start before it, which the status accepts.
            s.Ended(End(O::Cycle, R::Failed, PinnedNow), {C::RowRefused, QStringLiteral("events"), 5}, 0);
        }) << "Échec depuis 14:05 : MySQL refuse une fiche de events (ID 5) (voir le journal)";
        QTest::newRow("the full upload at a table") << TSteps([](TSyncStatus &s) {
            s.Started(O::Upload);
            s.Progress(Table(O::Upload, "clients"));
        }) << "Remontée de toute la base en cours : clients…";
        QTest::newRow("the full upload failed") << TSteps([](TSyncStatus &s) {
            PinnedNow = At(4, 9, 0);
            s.Started(O::Upload);
            // A failed upload has its own sentence, with the time of the failure and no "depuis".
            // Periodic synchronisation is off here, and the failure is shown all the same.
            s.Ended(End(O::Upload, R::Failed, PinnedNow), {C::LocalMissing, {}, 0}, 0);
        }) << "Échec de la remontée de toute la base à 09:00 : la base CliniNova est introuvable (voir le journal)";
        QTest::newRow("the full upload through, rows counted")
            << TSteps([](TSyncStatus &s) {
                   s.SetLastSynchronised(At(3, 18, 2));
                   PinnedNow = At(4, 9, 0);
                   s.Ended(End(O::Upload, R::Failed, PinnedNow), {C::LocalMissing, {}, 0}, 0);
                   // The completed upload clears its failure and adds its 300 rows to the day's
                   // count, but leaves the last successful synchronisation at the 3rd: that date
                   // follows cycles, not uploads.
                   s.Ended(End(O::Upload, R::Completed, PinnedNow), {}, 300);
               })
            << "Synchronisation arrêtée : dernière synchronisation réussie le 03/01/2027 à 18:02 (300 fiches envoyées "
               "aujourd'hui)";
        QTest::newRow("a failed cycle outweighs the upload's") << TSteps([](TSyncStatus &s) {
            PinnedNow = At(4, 9, 0);
            s.Ended(End(O::Upload, R::Failed, PinnedNow), {C::LocalMissing, {}, 0}, 0);
            s.SetPeriodic(true);
            // The upload's failure has not been cleared by anything at this point; the cycle's
            // failure takes precedence in the line.
            Cycle(s, R::Failed, At(4, 9, 30), 0, C::MySQLCertificate);
        }) << "Échec depuis 09:30 : le certificat du serveur MySQL n'est pas celui attendu (voir le journal)";
        QTest::newRow("clearing") << TSteps([](TSyncStatus &s) { s.Started(O::Clearing); })
                                  << "Vidage des tables MySQL en cours…";
        QTest::newRow("verification") << TSteps([](TSyncStatus &s) {
            s.Started(O::Verification);
            s.Progress(Table(O::Verification, "animaux"));
        }) << "Vérification des tables MySQL en cours : animaux…";
    }
    void eachState()
    {
        QFETCH(TSteps, steps);
        QFETCH(QString, text);
        // A default for rows whose steps do not set the time; it must come before the status is
        // built and the steps are run.
        PinnedNow = At(4, 12, 0);
        TSyncStatus status(Pinned);
        steps(status);
        QCOMPARE(status.Text(), text);
    }

    void eachCauseInAPracticesWords_data()
    {
        // The kind travels as an int, which Qt's meta-type system knows already, and is cast back
        // in the test; the enumeration needs no declaration of its own.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("words");
        QTest::newRow("MySQL gone") << int(C::MySQLLost) << "la connexion au serveur MySQL a été coupée";
        QTest::newRow("no database") << int(C::MySQLNoDatabase)
                                     << "la base MySQL n'existe pas ou est fermée à cet identifiant";
        QTest::newRow("encryption") << int(C::MySQLEncryption)
                                    << "la connexion au serveur MySQL ne peut pas être chiffrée comme demandé";
        QTest::newRow("local login") << int(C::LocalLoginRefused)
                                     << "la base CliniNova refuse l'identifiant ou le mot de passe";
        // Of these rows, this is the one whose words name the table. The test passes poids with
        // every kind, so the others also show that they leave it out.
        QTest::newRow("mapping") << int(C::Mapping) << "les correspondances de la table poids ne conviennent pas";
        QTest::newRow("file") << int(C::FileNotWritten) << "un fichier du programme n'a pas pu être écrit";
        QTest::newRow("other") << int(C::Other) << "une erreur est survenue";
    }
    void eachCauseInAPracticesWords()
    {
        QFETCH(int, kind);
        QFETCH(QString, words);
        QCOMPARE(TSyncStatus::CauseText({C(kind), QStringLiteral("poids"), 0}), words);
    }

    // The real clock, in a zone with a change of hour: the time told is the wall clock's.
    void realClock()
    {
        // tzset() makes the C library read TZ again, so both calls must precede the first use of
        // the clock. Paris is one or two hours from UTC, so a time told in UTC would miss the
        // tolerance below by far. The setting stays in force for the rest of the process.
        qputenv("TZ", "Europe/Paris");
        tzset();
        TSyncStatus status;
        status.SetPeriodic(true);
        status.Started(O::Cycle);
        status.Ended(End(O::Cycle, R::Completed, Now()), {}, 2);
        // Taken after the end was recorded, so the wall time is at or slightly after the time
        // told.
        const QDateTime wall = QDateTime::currentDateTime();
        const QString text = status.Text();
        QVERIFY2(text.startsWith(QStringLiteral("À jour : dernière synchronisation réussie le %1 à ")
                                     .arg(wall.date().toString(QStringLiteral("dd/MM/yyyy")))),
                 qPrintable(text));
        QVERIFY(text.endsWith(QStringLiteral(" (2 fiches envoyées aujourd'hui)")));
        // The part after the first " à " starts with the time, as in "14:32 (2 fiches…", and its
        // first five characters are hh:mm. The capital À at the start of the line does not match
        // the separator.
        const QTime told = QTime::fromString(text.section(QStringLiteral(" à "), 1).left(5), QStringLiteral("hh:mm"));
        // The text has no seconds: 14:32 told at 14:32:59 already differs by 59 seconds. Allowing
        // just under 120 covers that and a short delay, yet not an hour's shift.
        QVERIFY(qAbs(told.secsTo(wall.time())) < 120);
    }
};

QTEST_GUILESS_MAIN(TstSyncStatus)
#include "tst_sync_status.moc"
