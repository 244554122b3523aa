#include "ui/CompSuperForm.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

// A form that writes down its events in order.
class TRecordedForm : public TSuperForm
{
public:
    TRecordedForm()
    {
        AutoFillFieldsWhenShow = true;
        OnShowFirstTime = [this](QObject *) { Events.append(QStringLiteral("first")); };
        OnShow = [this](QObject *) { Events.append(QStringLiteral("show")); };
        OnFillFields = [this](QObject *) { Events.append(QStringLiteral("fill")); };
        OnActivate = [this](QObject *) { Events.append(QStringLiteral("activate")); };
        OnFirstActivate = [this](QObject *) { Events.append(QStringLiteral("first activate")); };
    }
    QStringList Events;
};

// Shows the form modally and ends the modal loop as soon as it runs.
int ShowModalAndClose(TSuperForm &form)
{
    QTimer::singleShot(0, &form, [&form] { form.done(1); });
    return form.ShowModal();
}

} // namespace

class TstSuperForm : public QObject
{
    Q_OBJECT

private slots:
    void showFirstTimeIsRaisedOnceWhicheverWayTheFormIsShown_data()
    {
        QTest::addColumn<QStringList>("ways");
        QTest::addColumn<QStringList>("expected");
        // A modal showing fills before it shows and again after OnShow.
        QTest::newRow("modal twice") << QStringList{"modal", "modal"}
                                     << QStringList{"first", "fill", "show", "fill", "|", "fill", "show", "fill"};
        QTest::newRow("modeless then modal")
            << QStringList{"modeless", "modal"} << QStringList{"first", "show", "fill", "|", "fill", "show", "fill"};
        QTest::newRow("modal then modeless")
            << QStringList{"modal", "modeless"} << QStringList{"first", "fill", "show", "fill", "|", "show", "fill"};
    }
    void showFirstTimeIsRaisedOnceWhicheverWayTheFormIsShown()
    {
        QFETCH(QStringList, ways);
        QFETCH(QStringList, expected);
        TRecordedForm form;
        form.OnActivate = nullptr;
        form.OnFirstActivate = nullptr;
        for (const QString &way : ways) {
            if (!form.Events.isEmpty())
                form.Events.append(QStringLiteral("|"));
            if (way == QLatin1String("modal")) {
                QCOMPARE(ShowModalAndClose(form), 1);
            } else {
                form.show();
                form.hide();
            }
        }
        QCOMPARE(form.Events, expected);
        QVERIFY(form.ShownOnce());
    }

    void firstActivateIsRaisedOnceAfterTheFirstActivation()
    {
        TRecordedForm form;
        form.OnShowFirstTime = form.OnShow = form.OnFillFields = nullptr;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.Events, (QStringList{"activate", "first activate"}));

        QWidget other;
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.Events, (QStringList{"activate", "first activate", "activate"}));
        QVERIFY(form.AlreadyPassedInFirstActivate);
    }

    void closingFreesTheFormOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("autoFree");
        QTest::addColumn<bool>("keepOpen"); // the OnClose handler turns the action into "stay open"
        QTest::addColumn<bool>("freed");
        QTest::addColumn<bool>("visible");
        QTest::newRow("left alone") << false << false << false << false;
        QTest::newRow("auto free") << true << false << true << false;
        QTest::newRow("auto free, handler keeps it open") << true << true << false << true;
    }
    void closingFreesTheFormOnlyWhenAsked()
    {
        QFETCH(bool, autoFree);
        QFETCH(bool, keepOpen);
        QFETCH(bool, freed);
        QFETCH(bool, visible);
        QPointer<TSuperForm> form = new TSuperForm;
        std::unique_ptr<TSuperForm> owner(form.data());
        form->AutoFreeOnClose = autoFree;
        QList<TCloseAction> seen;
        form->OnClose = [&](QObject *, TCloseAction &action) {
            seen.append(action);
            if (keepOpen)
                action = TCloseAction::caNone;
        };
        form->show();
        form->close();
        QCOMPARE(seen, QList<TCloseAction>{autoFree ? TCloseAction::caFree : TCloseAction::caHide});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (freed)
            (void)owner.release(); // gone already: must not be freed again
        QCOMPARE(form.isNull(), freed);
        if (!freed)
            QCOMPARE(form->isVisible(), visible);
    }

    // The platform's codes: a close request is Cancel, as Escape is.
    void closeBoxAndEscapeGiveCancel_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close box") << false;
        QTest::newRow("Escape") << true;
    }
    void closeBoxAndEscapeGiveCancel()
    {
        QFETCH(bool, escape);
        TSuperForm form;
        QTimer::singleShot(0, &form, [&form, escape] {
            if (escape)
                QTest::keyClick(&form, Qt::Key_Escape);
            else
                form.close();
        });
        QCOMPARE(form.ShowModal(), 2);
        QVERIFY(!form.isVisible());
    }

    void messagesReachSuperFormsOnly()
    {
        TSuperForm sender;
        TSuperForm target;
        QStringList received;
        target.OnReceiveMessage = [&](QObject *from, const QString &text) {
            QCOMPARE(from, &target);
            received.append(text);
        };
        sender.OnReceiveMessage = [&](QObject *, const QString &text) {
            received.append(QStringLiteral("sender ") + text);
        };
        QWidget plain;
        sender.SendMessageToForm(&plain, QStringLiteral("ignored"));
        sender.SendMessageToForm(nullptr, QStringLiteral("ignored too"));
        sender.SendMessageToForm(&target, QStringLiteral("bonjour"));
        QCOMPARE(received, QStringList{QStringLiteral("bonjour")});
    }

    void showBevelRepaintsTheVisibleFormAtOnce()
    {
        TSuperForm form;
        form.resize(120, 80);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QImage plain = form.grab().toImage();

        class TPaintCounter : public QObject
        {
        public:
            int Count = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                Count += event->type() == QEvent::Paint;
                return false;
            }
        } counter;
        form.installEventFilter(&counter);
        form.SetShowBevel(true);
        QCOMPARE(counter.Count, 1); // painted before any event was processed
        QVERIFY(form.grab().toImage() != plain);
        counter.Count = 0;
        form.SetShowBevel(false);
        QCOMPARE(counter.Count, 1);
        QCOMPARE(form.grab().toImage(), plain);
    }
};

QTEST_MAIN(TstSuperForm)
#include "tst_CompSuperForm.moc"
