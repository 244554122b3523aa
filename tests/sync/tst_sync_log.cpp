#include "fixtures/u_recording_view.h"
#include "sync/u_sync_log.h"

#include <QTest>

// The log's queue: a row handed to a batch holds its place until its outcome is told, and the lines
// added meanwhile keep theirs behind it. Each step is one letter: a line ("i" information, "f" failure,
// "F" failure told at once), a row handed over ("w"), a row's outcome ("s" sent, "x" failed, "d"
// dropped, "S" the two rows that wait longest sent together).

namespace {

// Marks where each block of lines told together begins.
class TBlockView : public TRecordingView
{
public:
    void AddLinesToLog(const QStringList &messages) override
    {
        Log.append(QStringLiteral("|"));
        TRecordingView::AddLinesToLog(messages);
    }
};

} // namespace

class TstSyncLog : public QObject
{
    Q_OBJECT

private slots:
    void linesKeepTheirPlaceBehindRows_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("firstFailure");
        QTest::newRow("no row: at once") << "if" << QStringList({"i1", "f2"}) << "f2";
        QTest::newRow("behind a row sent") << "wis" << QStringList({"s1", "i2"}) << "";
        QTest::newRow("between two rows") << "wiws" << QStringList({"s1", "i2"}) << "";
        QTest::newRow("both rows told") << "wiwss" << QStringList({"s1", "i2", "s3"}) << "";
        QTest::newRow("a failed row, then its lines") << "wfwxs" << QStringList({"x1", "cause x1", "f2", "s3"}) << "x1";
        QTest::newRow("a dropped row shows what waited behind it") << "wfd" << QStringList({"f2"}) << "f2";
        QTest::newRow("told at once, ahead of the rows") << "wiFs" << QStringList({"F3", "s1", "i2"}) << "F3";
        QTest::newRow("the first failure shown, not the first added")
            << "wfx" << QStringList({"x1", "cause x1", "f2"}) << "x1";
        QTest::newRow("rows sent together, with the lines behind each")
            << "wiwfS" << QStringList({"|", "s1", "i2", "s3", "f4"}) << "f4";
        QTest::newRow("rows sent together stop at the next row that waits")
            << "wwiwiSs" << QStringList({"|", "s1", "s2", "i3", "s4", "i5"}) << "";
        QTest::newRow("a line told at once stays ahead of a block")
            << "wwFiS" << QStringList({"F3", "|", "s1", "s2", "i4"}) << "F3";
    }

    void linesKeepTheirPlaceBehindRows()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, shown);
        QFETCH(QString, firstFailure);
        TBlockView view;
        TSyncLog log(view);
        log.BeginOperation();
        // Rows are numbered where they are handed over, lines where they are added.
        QList<int> rows;
        for (int i = 0; i < steps.size(); ++i) {
            const QString number = QString::number(i + 1);
            switch (steps.at(i).toLatin1()) {
            case 'i':
                log.Add(QStringLiteral("i") + number);
                break;
            case 'f':
                log.AddFailure(QStringLiteral("f") + number);
                break;
            case 'F':
                log.AddFailureNow(QStringLiteral("F") + number);
                break;
            case 'w':
                log.RowWaits();
                rows.append(i + 1);
                break;
            case 's':
                log.RowSent(QStringLiteral("s%1").arg(rows.takeFirst()));
                break;
            case 'S': {
                const QString first = QStringLiteral("s%1").arg(rows.takeFirst());
                log.RowsSent({first, QStringLiteral("s%1").arg(rows.takeFirst())});
                break;
            }
            case 'x': {
                const QString row = QStringLiteral("x%1").arg(rows.takeFirst());
                log.RowFailed(row, QStringLiteral("cause ") + row);
                break;
            }
            case 'd':
                rows.takeFirst();
                log.RowDropped();
                break;
            }
        }
        QCOMPARE(view.Log, shown);
        QCOMPARE(log.FirstFailure().Line, firstFailure);
    }

    // The words of a line never make it a failure, nor the failure's cause another line's.
    void failuresAreToldNotRecognised()
    {
        TRecordingView view;
        TSyncLog log(view);
        log.BeginOperation();
        log.Add(QStringLiteral("doConnectToDatabaseDistante: error"));
        log.Add(QStringLiteral("exception: rien"));
        log.Add(QStringLiteral("error synchro clients ID=1"));
        QVERIFY(log.FirstFailure().IsEmpty());
        log.AddFailure(QStringLiteral("doConnectDatabaseLocale: error"), QStringLiteral("exception: I/O error"));
        log.AddFailure(QStringLiteral("exception: I/O error"));
        QCOMPARE(log.FirstFailure().Line, QStringLiteral("doConnectDatabaseLocale: error"));
        QCOMPARE(log.FirstFailure().Cause, QStringLiteral("exception: I/O error"));
        log.BeginOperation();
        QVERIFY(log.FirstFailure().IsEmpty());
    }

    // The failure kept for the operation's end is escaped as the view shows it.
    void firstFailureEscaped()
    {
        TRecordingView view;
        TSyncLog log(view);
        log.AddFailure(QStringLiteral("exception: a\r\nb"));
        QCOMPARE(log.FirstFailure().Line, QStringLiteral("exception: a\\x0D\\x0Ab"));
        QCOMPARE(view.Log.last(), QStringLiteral("exception: a\r\nb"));
    }

    // Lines that wait too long behind rows ask for the rows to be sent.
    void fullQueueAsksForTheRows()
    {
        TRecordingView view;
        TSyncLog log(view);
        int asked = 0;
        log.SetOnQueueFull([&] {
            ++asked;
            log.RowSent(QStringLiteral("sent"));
        });
        log.RowWaits();
        for (size_t i = 1; i < TSyncLog::MaxWaitingEntries; ++i)
            log.Add(QStringLiteral("line"));
        QCOMPARE(asked, 1);
        QCOMPARE(view.Log.size(), qsizetype(TSyncLog::MaxWaitingEntries));
        QCOMPARE(view.Log.first(), QStringLiteral("sent"));
        log.Add(QStringLiteral("next"));
        QCOMPARE(view.Log.last(), QStringLiteral("next"));
    }
};

QTEST_APPLESS_MAIN(TstSyncLog)
#include "tst_sync_log.moc"
