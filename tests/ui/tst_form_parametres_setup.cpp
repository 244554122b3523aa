#include "core/u_objet_TContext.h"
#include "core/u_objet_THistory.h"
#include "fixtures/u_new_practice.h"
#include "fixtures/u_test_helpers.h"
#include "fixtures/u_test_servers.h"
#include "support/u_objet_TIniMem.h"
#include "u_modal_driver.h"
#include "ui/u_common_dialog_answers.h"
#include "ui/u_comp_GradientButton.h"
#include "ui/u_form_parametres_database.h"
#include "ui/u_form_proposition_correspondances.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

// The set-up beside the settings of the parameters dialog, driven as a user would, with the real servers
// behind it: the encryption controls, the proposal of mappings and the creation of the remote tables.
class TstParametresSetup : public QObject
{
    Q_OBJECT

    std::unique_ptr<TNewPractice> FPractice;
    std::unique_ptr<THistory> FHistory;

    std::unique_ptr<TFParametresDatabase> MakeDialog()
    {
        FHistory = std::make_unique<THistory>(FPractice->AppFolder);
        auto dialog = std::make_unique<TFParametresDatabase>(*FPractice->Context, *FHistory, nullptr, &FPractice->View);
        dialog->InitDialog();
        return dialog;
    }
    QString Stored(const QString &section, const QString &key) const
    {
        TIniMem store;
        store.LoadFromFile(FPractice->AppFolder + QStringLiteral("config.ini"));
        return store.ReadString(section, key, QStringLiteral("<absent>"));
    }
    void SetConfig(const QString &section, const QString &key, const QString &value)
    {
        TIniMem store;
        const QString file = FPractice->AppFolder + QStringLiteral("config.ini");
        store.LoadFromFile(file);
        store.WriteString(section, key, value);
        store.SaveToFile(file);
        FPractice->Reload();
    }

private slots:
    void initTestCase()
    {
        if (!TTestServers::Available())
            return;
    }
    void init()
    {
        TDialogAnswers::Clear();
        FPractice = std::make_unique<TNewPractice>();
    }
    void cleanup()
    {
        TDialogAnswers::Clear();
        FPractice.reset();
    }

    // Each mode of the list has its sentence; what is chosen goes into today's keys on Ok.
    void encryptionIsChosenAndWritten()
    {
        const auto dialog = MakeDialog();
        QCOMPARE(dialog->cbSslMode->count(), 5);
        QCOMPARE(dialog->cbSslMode->currentText(), QStringLiteral("PREFERRED"));
        QStringList sentences;
        for (int i = 0; i < dialog->cbSslMode->count(); ++i) {
            dialog->cbSslMode->setCurrentIndex(i);
            QVERIFY(!dialog->lbSslMode->text().isEmpty());
            QCOMPARE(dialog->lbSslMode->text(),
                     TFParametresDatabase::SslModeSentence(dialog->cbSslMode->currentText()));
            sentences.append(dialog->lbSslMode->text());
        }
        sentences.removeDuplicates();
        QCOMPARE(sentences.size(), 5);
        dialog->cbSslMode->setCurrentText(QStringLiteral("VERIFY_IDENTITY"));
        QVERIFY(dialog->lbSslMode->text().contains(QStringLiteral("le plus sûr")));
        dialog->edSslCa->setText(QStringLiteral("  ") + TTestServers::MySQLCa() + QStringLiteral(" "));
        dialog->cbCompression->setCurrentIndex(dialog->cbCompression->findData(int(TContext::TCompression::Off)));
        QCOMPARE(dialog->lbCompression->text(), QStringLiteral("Jamais compressée."));
        dialog->btnOk->click();
        QCOMPARE(Stored("MySQL_Database", "SslMode"), QStringLiteral("VERIFY_IDENTITY"));
        QCOMPARE(Stored("MySQL_Database", "SslCa"), TTestServers::MySQLCa());
        QCOMPARE(Stored("MySQL_Database", "Compression"), QStringLiteral("0"));
    }

    // A mode written by hand stays as it is written, known or not, unless another is chosen.
    void aModeWrittenByHandStays_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("small letters") << "verify_identity"
                                       << "VERIFY_IDENTITY";
        QTest::newRow("unknown") << "VERIFY_FULL"
                                 << "VERIFY_FULL";
    }
    void aModeWrittenByHandStays()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        SetConfig("MySQL_Database", "SslMode", stored);
        {
            const auto dialog = MakeDialog();
            QCOMPARE(dialog->cbSslMode->currentText(), shown);
            QCOMPARE(dialog->lbSslMode->text(), TFParametresDatabase::SslModeSentence(stored));
            dialog->btnOk->click();
            QCOMPARE(Stored("MySQL_Database", "SslMode"), stored);
        }
        const auto dialog = MakeDialog();
        dialog->cbSslMode->setCurrentText(QStringLiteral("REQUIRED"));
        dialog->btnOk->click();
        QCOMPARE(Stored("MySQL_Database", "SslMode"), QStringLiteral("REQUIRED"));
    }

    void caFileIsPickedInTheChooser()
    {
        const auto dialog = MakeDialog();
        const QString ca = TTestServers::MySQLCa();
        // The chooser opens over a dialog that is not shown here: it is modal, never active.
        std::function<void()> pick = [&] {
            auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!chooser) {
                QTimer::singleShot(10, pick);
                return;
            }
            chooser->selectFile(ca);
            static_cast<QDialog *>(chooser)->accept();
        };
        QTimer::singleShot(0, pick);
        dialog->btnSslCa->click();
        QCOMPARE(dialog->edSslCa->text(), QDir::toNativeSeparators(ca));
    }

    // The proposal shows each table and column, ticked; what is unticked is not written, and nothing is
    // before "Écrire dans config.ini".
    void proposalIsWrittenOnlyAsConfirmed()
    {
        const QByteArray before = ReadBytes(FPractice->AppFolder + QStringLiteral("config.ini"));
        {
            const auto dialog = MakeDialog();
            WhenModalShown([](QWidget *shown) {
                auto *proposal = qobject_cast<TFPropositionCorrespondances *>(shown);
                QVERIFY(proposal);
                proposal->btnCancel->click();
            });
            dialog->btnProposerCorrespondancesClick();
        }
        QCOMPARE(ReadBytes(FPractice->AppFolder + QStringLiteral("config.ini")), before);

        const auto dialog = MakeDialog();
        WhenModalShown([](QWidget *shown) {
            auto *proposal = qobject_cast<TFPropositionCorrespondances *>(shown);
            QVERIFY(proposal);
            QCOMPARE(proposal->tvCorrespondances->topLevelItemCount(), 5);
            QTreeWidgetItem *id = proposal->ColumnItem(QStringLiteral("clients"), QStringLiteral("ID"));
            QVERIFY(id);
            QCOMPARE(id->checkState(0), Qt::Checked);
            QVERIFY(!(id->flags() & Qt::ItemIsEnabled)); // it names each row
            QTreeWidgetItem *ville = proposal->ColumnItem(QStringLiteral("clients"), QStringLiteral("VILLE"));
            QCOMPARE(ville->text(2), QStringLiteral("ville"));
            QCOMPARE(ville->text(3), QStringLiteral("1 : texte"));
            ville->setCheckState(0, Qt::Unchecked);
            proposal->TableItem(QStringLiteral("events"))->setCheckState(0, Qt::Unchecked);
            proposal->btnOk->click();
        });
        dialog->btnProposerCorrespondancesClick();
        QCOMPARE(Stored("Table_clients", "CanSynchro"), QStringLiteral("1"));
        QCOMPARE(Stored("Table_clients", "FieldCount"), QStringLiteral("6"));
        QCOMPARE(Stored("Table_clients", "CN_4"), QStringLiteral("ACTIF"));
        QCOMPARE(Stored("Table_events", "FieldCount"), QStringLiteral("<absent>"));
        QCOMPARE(Stored("Table_events", "CanSynchro"), QStringLiteral("0"));
        QCOMPARE(FPractice->Context->TableClients.Fields.Count(), 6);
        QVERIFY(FPractice->View.Log.contains(QStringLiteral(
            "Correspondances écrites dans config.ini : clients (6), animaux (7), poids (4), relances (5)")));
    }

    // The creation asks, lists what it would make, and makes it only on "Oui".
    void creationAsksThenCreates()
    {
        {
            TPracticeSetup setup(*FPractice->Context, FPractice->Log, FPractice->AppFolder);
            FPractice->TakeEveryProposal(*setup.ProposeMappings());
        }
        const auto dialog = MakeDialog();
        TDialogAnswers::QueueEditMessage(btNon);
        TDialogAnswers::QueueEditMessage(btOk);
        dialog->btnCreerTablesClick();
        QCOMPARE(TDialogAnswers::Shown().size(), 2);
        QCOMPARE(
            TDialogAnswers::Shown().at(0).Text,
            QStringLiteral("\r\nCréer dans la base MySQL « tidewell_setup »\r\nles tables manquantes :\r\nclients, "
                           "animaux, poids, relances, events ?"));
        QCOMPARE(TDialogAnswers::Shown().at(1).Text.trimmed(), QStringLiteral("Rien n'a été créé."));
        QCOMPARE(FPractice->QueryRemote(QStringLiteral("select count(*) from information_schema.TABLES where "
                                                       "TABLE_SCHEMA = DATABASE()")),
                 QList<QStringList>({{"0"}}));

        TDialogAnswers::Clear();
        TDialogAnswers::QueueEditMessage(btOui);
        TDialogAnswers::QueueEditMessage(btOk);
        dialog->btnCreerTablesClick();
        QCOMPARE(TDialogAnswers::Shown().at(1).Text.trimmed(),
                 QStringLiteral("Tables créées : clients, animaux, poids, relances, events"));
        QCOMPARE(FPractice->QueryRemote(QStringLiteral("select count(*) from information_schema.TABLES where "
                                                       "TABLE_SCHEMA = DATABASE()")),
                 QList<QStringList>({{"5"}}));
        QCOMPARE(Matching(FPractice->View.Log, QStringLiteral("CREATE TABLE ")).size(), 5);
    }
};

QTEST_MAIN(TstParametresSetup)
#include "tst_form_parametres_setup.moc"
