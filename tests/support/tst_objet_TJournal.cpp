/*
 * Checks a log that writes one file a day to a journal folder, deletes old files, holds lines back
 * before writing them and reports when the disk refuses them. Each test gets a fresh temporary
 * folder and a clock that reads FNow, so a test moves time by assigning that field. Lines go
 * through Write; a flush, the timer or the end of the journal puts them on disk, and then the
 * folder and the file bytes are compared. Failures come from a plain file in the folder's place or
 * from a simulated full disk.
 */
#include "fixtures/u_test_helpers.h"
#include "support/u_clock.h"
#include "support/u_file_write.h"
#include "support/u_objet_TJournal.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The files of the journal folder, by name.
QStringList Files(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The date is written year first, so day files sorted by name are also sorted by day.
QString DayFile(const char *day)
{
    return QStringLiteral("tidewell-%1.log").arg(QLatin1String(day));
}

} // namespace

class TstJournal : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FApp;
    // The override reads this field at each call, so a new value counts at once.
    TDateTime FNow;
    // Its lambda holds this, so it must not outlast the test object; cleanup ends it after each
    // test.
    std::unique_ptr<TClockOverride> FClock;

    // Ends with a slash, since JournalFolder and the tests append names straight to it.
    QString AppFolder() const { return FApp->path() + QLatin1Char('/'); }
    QString JournalFolder() const { return AppFolder() + QStringLiteral("journal/"); }

private slots:
    void init()
    {
        FApp = std::make_unique<QTemporaryDir>();
        FNow = At(2024, 3, 31, 10, 0, 0);
        FClock = std::make_unique<TClockOverride>([this] { return FNow; });
    }
    void cleanup()
    {
        FClock.reset();
        // The folder is deleted with its object. The journals are local to the tests, so they have
        // written their last lines before this runs.
        FApp.reset();
    }

    // Files of days more than daysKept days before today go when the journal opens, and again when the
    // day changes; other files of the folder are left alone. With 0 days nothing is written or deleted.
    void oldFilesGoAtOpenAndAtEachNewDay_data()
    {
        QTest::addColumn<int>("daysKept");
        QTest::addColumn<QStringList>("atOpen");
        QTest::addColumn<QStringList>("nextDay");
        // The day files come first, oldest to newest, so that mid(n) drops the n oldest.
        const QStringList all = {DayFile("2024-02-29"),       DayFile("2024-03-01"),
                                 DayFile("2024-03-30"),       DayFile("2024-03-31"),
                                 QStringLiteral("notes.txt"), QStringLiteral("tidewell-old.log")};
        // Today is 31 March: 1 March is 30 days back and stays, 29 February is 31 days back and
        // goes. On 1 April, 1 March is 31 days back and goes too.
        QTest::newRow("30 days") << 30 << all.mid(1) << all.mid(2);
        QTest::newRow("1 day") << 1 << all.mid(2) << all.mid(3);
        QTest::newRow("off") << 0 << all << all;
    }
    void oldFilesGoAtOpenAndAtEachNewDay()
    {
        QFETCH(int, daysKept);
        QFETCH(QStringList, atOpen);
        QFETCH(QStringList, nextDay);
        QDir().mkpath(JournalFolder());
        for (const char *name : {"2024-02-29", "2024-03-01", "2024-03-30", "2024-03-31"})
            WriteBytes(JournalFolder() + DayFile(name), "");
        WriteBytes(JournalFolder() + QStringLiteral("notes.txt"), "");
        // Has the journal's prefix and extension but no date, so it must not be taken for a day
        // file.
        WriteBytes(JournalFolder() + QStringLiteral("tidewell-old.log"), "");

        TJournal journal(AppFolder());
        journal.Open(daysKept);
        // The rows put notes.txt after the day files while the folder listing puts it before them,
        // hence the sort.
        QStringList expected = atOpen;
        expected.sort();
        QCOMPARE(Files(JournalFolder()), expected);

        // Midnight passes with nothing logged: the timer's check deletes one day more.
        FNow = At(2024, 4, 1, 0, 0, 1);
        journal.CheckDay();
        expected = nextDay;
        expected.sort();
        QCOMPARE(Files(JournalFolder()), expected);

        // With 0 days this line must leave no file, even after a flush.
        journal.Write(FNow, QStringLiteral("01/04/2024 00:00:01 - ligne"));
        journal.Flush();
        QCOMPARE(QFile::exists(JournalFolder() + DayFile("2024-04-01")), daysKept > 0);
    }

    void firstLineOfANewDayDeletesTheFilesThatBecameOld()
    {
        // FNow stays at 31 March here: the day of a line comes from the time given to Write. The
        // line of 1 April starts a new file, and 30 March, now 2 days back with 1 kept, goes.
        TJournal journal(AppFolder());
        journal.Open(1);
        journal.Write(At(2024, 3, 30, 23, 0, 0), QStringLiteral("veille"));
        journal.Write(FNow, QStringLiteral("jour"));
        journal.Flush();
        QCOMPARE(Files(JournalFolder()), QStringList({DayFile("2024-03-30"), DayFile("2024-03-31")}));
        journal.Write(At(2024, 4, 1, 0, 0, 0), QStringLiteral("lendemain"));
        journal.Flush();
        QCOMPARE(Files(JournalFolder()), QStringList({DayFile("2024-03-31"), DayFile("2024-04-01")}));
    }

    void linesWaitThenGoToDiskByThemselves()
    {
        TJournal journal(AppFolder());
        journal.Open(30);
        journal.Write(FNow, QStringLiteral("31/03/2024 10:00:00 - première"));
        journal.Write(FNow, QStringLiteral("31/03/2024 10:00:00 - a\nb"));
        const QString file = JournalFolder() + DayFile("2024-03-31");
        // Checked before the event loop runs again, so the lines are still held in memory.
        QVERIFY(!QFile::exists(file));
        // Within the second, without a flush asked for.
        QTRY_COMPARE(ReadBytes(file), QStringLiteral("31/03/2024 10:00:00 - première\r\n"
                                                     "31/03/2024 10:00:00 - a\r\nb\r\n")
                                          .toUtf8());
        // This line may still wait in the first journal when the second one writes, so only the
        // end of the file is checked below.
        journal.Write(FNow, QStringLiteral("dernière"));
        // A journal that goes writes what waits.
        {
            TJournal other(AppFolder());
            other.Open(30);
            other.Write(FNow, QStringLiteral("autre"));
        }
        QVERIFY(ReadBytes(file).endsWith("\r\nautre\r\n"));
    }

    // Lines written together with their time stamp are the lines written one by one with it.
    void linesWrittenTogetherAreTheSameLines()
    {
        const QString stamp = QStringLiteral("31/03/2024 10:00:00 - ");
        // A line break inside a line becomes CR LF without a second stamp, and an empty line still
        // gets its stamp.
        const QStringList lines = {QStringLiteral("première"), QStringLiteral("a\nb"), QString(),
                                   QStringLiteral("dernière")};
        {
            // The inner scope ends the journal, which writes what waits before the file is read.
            TJournal journal(AppFolder());
            journal.Open(30);
            journal.Write(FNow, stamp, lines);
        }
        const QString file = JournalFolder() + DayFile("2024-03-31");
        const QByteArray together = ReadBytes(file);
        // A second journal would append to the file, so it is removed to let both ways start from
        // nothing.
        QVERIFY(QFile::remove(file));
        {
            TJournal journal(AppFolder());
            journal.Open(30);
            for (const QString &line : lines)
                journal.Write(FNow, stamp + line);
        }
        QCOMPARE(together, ReadBytes(file));
        // The exact bytes are checked as well: the comparison above would also hold if both ways
        // were wrong alike.
        QCOMPARE(together, QStringLiteral("31/03/2024 10:00:00 - première\r\n31/03/2024 10:00:00 - a\r\nb\r\n"
                                          "31/03/2024 10:00:00 - \r\n31/03/2024 10:00:00 - dernière\r\n")
                               .toUtf8());
    }

    // A folder that cannot be written is told once, for as long as it stays so; lines are dropped and the
    // journal tries again, and tells again after it could write.
    void unwritableFolderIsToldOnceAWhile()
    {
        WriteBytes(AppFolder() + QStringLiteral("journal"), "a file where the folder should be");
        TJournal journal(AppFolder());
        QStringList errors;
        journal.OnError = [&errors](const QString &message) { errors.append(message); };
        journal.Open(30);
        for (int i = 0; i < 3; ++i) {
            journal.Write(FNow, QStringLiteral("perdue"));
            journal.Flush();
        }
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("Impossible d'écrire le journal ") + JournalFolder()),
                 qPrintable(errors.first()));

        QVERIFY(QFile::remove(AppFolder() + QStringLiteral("journal")));
        journal.Write(FNow, QStringLiteral("gardée"));
        journal.Flush();
        // Only the new line is there: the lost ones were dropped, not kept for later. The journal
        // has also made its folder by itself.
        QCOMPARE(ReadBytes(JournalFolder() + DayFile("2024-03-31")), QByteArray("gardée\r\n"));

        // The write that succeeded arms the message again, so this new obstacle must give a second
        // error.
        QVERIFY(QDir(JournalFolder()).removeRecursively());
        WriteBytes(AppFolder() + QStringLiteral("journal"), "");
        journal.Write(FNow, QStringLiteral("perdue"));
        journal.Flush();
        QCOMPARE(errors.size(), 2);
    }

    // A full disk: the journal says so once with the system's reason, cuts back what it had begun to write,
    // and says once more, with the count of the lines the file misses, when it can write again.
    void fullDiskIsToldWithItsReasonAndAgainOnceItWrites()
    {
        TJournal journal(AppFolder());
        QStringList errors;
        QStringList recoveries;
        journal.OnError = [&errors](const QString &message) { errors.append(message); };
        journal.OnRecovered = [&recoveries](const QString &message) { recoveries.append(message); };
        journal.Open(30);
        journal.Write(FNow, QStringLiteral("avant"));
        journal.Flush();
        {
            // The disk is full for as long as this object lives; the end of the scope gives the
            // room back.
            const TDiskFullSeam disk(3);
            for (const char *line : {"coupée", "perdue"}) {
                journal.Write(FNow, QString::fromUtf8(line));
                journal.Flush();
            }
            QVERIFY(journal.Failing());
        }
        const QString file = JournalFolder() + DayFile("2024-03-31");
        QCOMPARE(errors, QStringList({QStringLiteral("Impossible d'écrire le journal %1 : No space left on device ; "
                                                     "l'historique n'est gardé que dans cette fenêtre.")
                                          .arg(file)}));
        // Nothing of the line that was cut short may stay, or the next line would be joined to it.
        QCOMPARE(ReadBytes(file), QByteArray("avant\r\n"));
        QVERIFY(recoveries.isEmpty());

        journal.Write(FNow, QStringLiteral("après"));
        journal.Flush();
        // The 2 stands for the two lines flushed while the disk was full.
        QCOMPARE(recoveries, QStringList({QStringLiteral("Le journal %1 est de nouveau écrit ; 2 ligne(s) n'ont pas pu "
                                                         "y être écrites, elles ne sont que dans cette fenêtre.")
                                              .arg(file)}));
        QCOMPARE(ReadBytes(file), QByteArray("avant\r\naprès\r\n"));
        QVERIFY(!journal.Failing());
        QCOMPARE(errors.size(), 1);
    }
};

QTEST_MAIN(TstJournal)
#include "tst_objet_TJournal.moc"
