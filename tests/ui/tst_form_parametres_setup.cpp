/*
 * Drives the parameters dialog through its buttons and boxes and checks what reaches its labels,
 * config.ini, the practice's context and log, and the remote database. A new practice is built
 * before each test function and data row, and dropped afterwards. The usual path is to prepare the
 * configuration, build a dialog on it, act, then read the results back from outside the dialog.
 * The order matters twice: settings are written before the dialog that must show them is built,
 * and answers to modal windows are arranged before the click that opens them, since that click
 * returns only once they are closed.
 */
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
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

// The set-up beside the settings of the parameters dialog, driven as a user would, with the real servers
// behind it: the encryption controls, the connection tests, the proposal of mappings and the creation of
// the remote tables.
class TstParametresSetup : public QObject
{
    Q_OBJECT

    std::unique_ptr<TNewPractice> FPractice;
    // Kept here because the dialog is handed a reference to it. It is replaced whenever a dialog
    // is built.
    std::unique_ptr<THistory> FHistory;

    // Each call destroys the history given to the previous dialog, so a test that needs two
    // dialogs closes the first in a block of its own before asking for the second.
    std::unique_ptr<TFParametresDatabase> MakeDialog()
    {
        FHistory = std::make_unique<THistory>(FPractice->AppFolder);
        auto dialog = std::make_unique<TFParametresDatabase>(*FPractice->Context, *FHistory, nullptr, &FPractice->View);
        dialog->InitDialog();
        return dialog;
    }
    // Reads the file again from disk at each call, so a test sees what was really written and not
    // what the dialog or the context holds in memory. The default "<absent>" tells a key that is
    // missing from one that is there but empty.
    QString Stored(const QString &section, const QString &key) const
    {
        TIniMem store;
        store.LoadFromFile(FPractice->AppFolder + QStringLiteral("config.ini"));
        return store.ReadString(section, key, QStringLiteral("<absent>"));
    }
    // Loads the file before writing so that its other keys survive, then reloads the practice.
    // Call it before MakeDialog: a dialog already open was filled from the earlier values.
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
    // Qt Test runs this before every test function and every data row, so no row sees the
    // configuration or the tables left by another.
    void init()
    {
        TDialogAnswers::Clear();
        FPractice = std::make_unique<TNewPractice>();
    }
    // Runs after a failed check too. The test's local dialog is already destroyed by then, so the
    // practice whose context it refers to can go. Answers left in the queue are dropped so that
    // they don't reach the next test.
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
        // A new practice has no mode chosen yet, and this is what the box shows for it.
        QCOMPARE(dialog->cbSslMode->currentText(), QStringLiteral("PREFERRED"));
        QStringList sentences;
        for (int i = 0; i < dialog->cbSslMode->count(); ++i) {
            dialog->cbSslMode->setCurrentIndex(i);
            QVERIFY(!dialog->lbSslMode->text().isEmpty());
            QCOMPARE(dialog->lbSslMode->text(),
                     TFParametresDatabase::SslModeSentence(dialog->cbSslMode->currentText()));
            sentences.append(dialog->lbSslMode->text());
        }
        // Five sentences must still be five once duplicates are removed, which proves that no two
        // modes share the same explanation.
        sentences.removeDuplicates();
        QCOMPARE(sentences.size(), 5);
        dialog->cbSslMode->setCurrentText(QStringLiteral("VERIFY_IDENTITY"));
        QVERIFY(dialog->lbSslMode->text().contains(QStringLiteral("le plus sûr")));
        // The spaces around the path are there on purpose: the value read back below must be the
        // bare path, so the dialog has to trim it.
        dialog->edSslCa->setText(QStringLiteral("  ") + TTestServers::MySQLCa() + QStringLiteral(" "));
        // Looks the entry up by the enum value it carries, so the test depends neither on the
        // order of the list nor on its wording.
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
        // Shown in capitals like the entry of the list, but the file must keep the small letters.
        QTest::newRow("small letters") << "verify_identity"
                                       << "VERIFY_IDENTITY";
        // Not one of the five modes, so the box has to show a text of its own instead of falling
        // back to a known mode.
        QTest::newRow("unknown") << "VERIFY_FULL"
                                 << "VERIFY_FULL";
    }
    void aModeWrittenByHandStays()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        SetConfig("MySQL_Database", "SslMode", stored);
        {
            // First pass: Ok is clicked with the mode untouched, so the stored spelling must come
            // back unchanged, "verify_identity" and not the "VERIFY_IDENTITY" on screen.
            const auto dialog = MakeDialog();
            QCOMPARE(dialog->cbSslMode->currentText(), shown);
            QCOMPARE(dialog->lbSslMode->text(), TFParametresDatabase::SslModeSentence(stored));
            dialog->btnOk->click();
            QCOMPARE(Stored("MySQL_Database", "SslMode"), stored);
        }
        // Second pass on a new dialog: once the user picks a mode, it replaces the handwritten
        // one, known or not.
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
                // The chooser may not be up yet when the timer fires, so the function arms itself
                // again every 10 ms until it finds one. It captures itself by reference for that,
                // and stays alive because the click below returns only after the chooser is
                // closed.
                QTimer::singleShot(10, pick);
                return;
            }
            chooser->selectFile(ca);
            // QFileDialog makes accept() protected while QDialog has it public. The call is
            // virtual, so the chooser's own version still runs.
            static_cast<QDialog *>(chooser)->accept();
        };
        // Must be queued before the click: the click blocks in the chooser's event loop, and only
        // that loop can run the timer.
        QTimer::singleShot(0, pick);
        dialog->btnSslCa->click();
        QCOMPARE(dialog->edSslCa->text(), QDir::toNativeSeparators(ca));
    }

    // The proposal shows each table and column, ticked; what is unticked is not written, and nothing is
    // before "Écrire dans config.ini".
    void proposalIsWrittenOnlyAsConfirmed()
    {
        // The raw bytes are kept, so even a rewrite that changed only the order or the layout of
        // the file would be noticed after Cancel.
        const QByteArray before = ReadBytes(FPractice->AppFolder + QStringLiteral("config.ini"));
        {
            const auto dialog = MakeDialog();
            // Armed before the button is pressed, because the call below doesn't return while the
            // proposal is open.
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
            // One column and one whole table are unticked, to check both levels: clients must lose
            // VILLE only, and events must lose all its fields.
            ville->setCheckState(0, Qt::Unchecked);
            proposal->TableItem(QStringLiteral("events"))->setCheckState(0, Qt::Unchecked);
            proposal->btnOk->click();
        });
        dialog->btnProposerCorrespondancesClick();
        QCOMPARE(Stored("Table_clients", "CanSynchro"), QStringLiteral("1"));
        // Six is the number of columns left once VILLE is unticked.
        QCOMPARE(Stored("Table_clients", "FieldCount"), QStringLiteral("6"));
        QCOMPARE(Stored("Table_clients", "CN_4"), QStringLiteral("ACTIF"));
        // An unticked table is still mentioned, with CanSynchro at 0, but gets no list of fields.
        QCOMPARE(Stored("Table_events", "FieldCount"), QStringLiteral("<absent>"));
        QCOMPARE(Stored("Table_events", "CanSynchro"), QStringLiteral("0"));
        // The context in memory must follow the file at once, without the test reloading the
        // practice.
        QCOMPARE(FPractice->Context->TableClients.Fields.Count(), 6);
        QVERIFY(FPractice->View.Log.contains(QStringLiteral(
            "Correspondances écrites dans config.ini : clients (6), animaux (7), poids (4), relances (5)")));
    }

    // "Tester" beside MySQL tells in a sentence each whether the server answers and takes the login, and how
    // the session is encrypted, with the values the boxes hold; a server that does not answer is given up
    // within its bound, the window answering meanwhile.
    void remoteTestTellsWhatItFound_data()
    {
        QTest::addColumn<QString>("sslMode");
        QTest::addColumn<bool>("ownCa");
        QTest::addColumn<QString>("password"); // empty: the right one
        QTest::addColumn<bool>("silentServer");
        QTest::addColumn<QString>("expected"); // a pattern of the sentences
        // Start of the sentences for a server that takes the login. The port and the login are
        // matched by pattern since they depend on the test server.
        const QString open = QStringLiteral("^Le serveur MySQL 127\\.0\\.0\\.1:\\d+ répond et accepte \\S+ sur la base "
                                            "tidewell_setup\\. ");
        // End of the same sentences, for a practice without mappings. With "^" in the first part
        // and "$" here, the whole label has to match, so an extra sentence would fail the row.
        const QString noTable = QStringLiteral(" Aucune table à chercher : config\\.ini ne décrit encore aucune "
                                               "correspondance\\.$");
        // The only row that gives the CA file, needed to check the certificate. The pattern takes
        // TLS 1.2 or 1.3, whichever the server and client agree on.
        QTest::newRow("verified") << "VERIFY_IDENTITY" << true << QString() << false
                                  << open + "Connexion chiffrée \\(TLSv1\\.[23]\\), certificat vérifié : « .+ »\\." +
                                         noTable;
        QTest::newRow("not verified") << "REQUIRED" << false << QString() << false
                                      << open +
                                             "Connexion chiffrée \\(TLSv1\\.[23]\\), certificat non vérifié, retenu à "
                                             "la première connexion : « .+ »\\." +
                                             noTable;
        QTest::newRow("not encrypted") << "DISABLED" << false << QString() << false
                                       << open + "Connexion non chiffrée : SslMode=DISABLED\\." + noTable;
        // Here and in the next row the text must stop after the first sentence: without a session
        // there is nothing to say about encryption or tables.
        QTest::newRow("bad login")
            << "PREFERRED" << false << "not the password" << false
            << "^Le serveur MySQL 127\\.0\\.0\\.1:\\d+ répond, mais refuse \\S+ : vérifiez Login et "
               "Password\\.$";
        QTest::newRow("no answer")
            << "PREFERRED" << false << QString() << true
            << "^Le serveur MySQL 127\\.0\\.0\\.1:\\d+ ne répond pas : vérifiez Host et Port, et la "
               "connexion à Internet\\.$";
    }

    void remoteTestTellsWhatItFound()
    {
        QFETCH(QString, sslMode);
        QFETCH(bool, ownCa);
        QFETCH(QString, password);
        QFETCH(bool, silentServer);
        QFETCH(QString, expected);
        const auto dialog = MakeDialog();
        constexpr int BoundSeconds = 2;
        // Shortens both bounds to 2 s, so that the row with the silent server ends quickly.
        dialog->SetTestTimeoutSeconds(BoundSeconds, BoundSeconds);
        dialog->cbSslMode->setCurrentText(sslMode);
        dialog->edSslCa->setText(ownCa ? TTestServers::MySQLCa() : QString());
        // An empty password leaves the box as the dialog filled it, with the right one.
        if (!password.isEmpty())
            dialog->edPassword->setText(password);
        // Takes the connection and never answers it.
        QTcpServer silent;
        if (silentServer) {
            // No port is given, so the system picks a free one, read back below. The system
            // completes the connection by itself, so the client connects and then waits for a
            // MySQL greeting that never comes.
            QVERIFY(silent.listen(QHostAddress::LocalHost));
            dialog->edHost->setText(QStringLiteral("127.0.0.1"));
            dialog->edPort->setText(QString::number(silent.serverPort()));
        }
        // Counts the beats of a 50 ms timer during the click. They can only come if the event loop
        // keeps running while the server is tried; a blocked window would leave the count at 0.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(50);
        QElapsedTimer elapsed;
        elapsed.start();
        // Returns once the test of the connection is over, so the time and the label can be read
        // right after it.
        QTest::mouseClick(dialog->btnTesterMySQL, Qt::LeftButton);
        const qint64 waited = elapsed.elapsed();

        QVERIFY2(QRegularExpression(expected).match(dialog->lbTestMySQL->text()).hasMatch(),
                 qPrintable(dialog->lbTestMySQL->text()));
        // Whatever the outcome, the dialog must be ready for another try.
        QVERIFY(dialog->btnTesterMySQL->isEnabled() && !dialog->Busy());
        if (silentServer) {
            // The limit is (2 + 5) * 1000 = 7000 ms: the bound itself plus 5 s of slack for a slow
            // machine.
            QVERIFY2(waited < (BoundSeconds + 5) * 1000, qPrintable(QString::number(waited)));
            // A 2 s wait has room for about 40 beats, so 5 is a low bar that still rules out a
            // frozen window. Checked for the silent server only, as a quick answer may leave no
            // time for 5.
            QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        }
    }

    // Once the mappings are written, the test names the tables it finds and the mapped columns they lack.
    void remoteTestNamesTablesAndColumns()
    {
        {
            // Accepts every mapping directly, without the proposal window. The block ends before
            // the dialog is built, so the dialog starts from mappings already in place.
            TPracticeSetup setup(*FPractice->Context, FPractice->Log, FPractice->AppFolder);
            FPractice->TakeEveryProposal(*setup.ProposeMappings());
        }
        // Only one of the five mapped tables is made, and without its columns poids and dt_pesee.
        // The sentence must then count 1 of 5, name the four other tables, and list those two
        // columns.
        TPracticeFixture::ExecuteRemote(FPractice->Remote,
                                        "create table poids (id int primary key, id_animal int, dt_edit datetime)");
        const auto dialog = MakeDialog();
        dialog->btnTesterMySQLClick();
        // Only the end is compared, because the sentences before it depend on the server and its
        // encryption.
        QVERIFY2(dialog->lbTestMySQL->text().endsWith(QStringLiteral(
                     " Tables MySQL trouvées : poids (1 sur 5) ; manquent : clients, animaux, events, relances ; "
                     "colonnes manquantes : poids.poids, "
                     "poids.dt_pesee.")),
                 qPrintable(dialog->lbTestMySQL->text()));
        dialog->btnTesterCliniNovaClick();
        QCOMPARE(dialog->lbTestCliniNova->text(),
                 QStringLiteral("La base CliniNova s'ouvre sur cet ordinateur. Les 5 tables CliniNova sont là, avec "
                                "toutes leurs colonnes."));
    }

    // "Tester" beside CliniNova on another computer that takes the connection and never answers: given up
    // within its bound, the window answering meanwhile.
    void localServerThatDoesNotAnswer()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // With 0 the database is reached through the address below rather than as a file of this
        // computer.
        SetConfig(QStringLiteral("Settings"), QStringLiteral("CliniNovaDatabaseIsLocal"), QStringLiteral("0"));
        SetConfig(QStringLiteral("Settings"), QStringLiteral("CliniNovaDatabaseIP"),
                  QStringLiteral("127.0.0.1/%1").arg(silent.serverPort()));
        const auto dialog = MakeDialog();
        constexpr int BoundSeconds = 2;
        dialog->SetTestTimeoutSeconds(BoundSeconds, BoundSeconds);
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(50);
        QElapsedTimer elapsed;
        elapsed.start();
        QTest::mouseClick(dialog->btnTesterCliniNova, Qt::LeftButton);
        const qint64 waited = elapsed.elapsed();
        QVERIFY2(
            dialog->lbTestCliniNova->text().startsWith(
                QStringLiteral("Aucun serveur Firebird ne répond à l'adresse 127.0.0.1/%1").arg(silent.serverPort())),
            qPrintable(dialog->lbTestCliniNova->text()));
        QVERIFY2(waited < (BoundSeconds + 5) * 1000, qPrintable(QString::number(waited)));
        // As for MySQL, five beats of 50 ms are enough to show that the event loop ran during the
        // wait.
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    }

    // "Tester" beside CliniNova on the Firebird server: the login it takes, and one it refuses, whose
    // password is never shown.
    void localServerTellsTheLogin_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sentence");
        // <address> and <user> are placeholders, replaced in the test once the database is known.
        QTest::newRow("accepted") << TTestServers::FirebirdPassword()
                                  << QStringLiteral("Le serveur Firebird <address> répond et accepte <user>.");
        // The prefix makes the password wrong whatever the right one is.
        QTest::newRow("refused") << QStringLiteral("Faux-") + TTestServers::FirebirdPassword()
                                 << QStringLiteral("Le serveur Firebird refuse <user> : vérifiez User et Password de "
                                                   "[CliniNova_Database] dans config.ini.");
    }
    void localServerTellsTheLogin()
    {
        QFETCH(QString, password);
        QFETCH(QString, sentence);
        // The process number in the name keeps two runs at the same time from sharing one
        // database.
        const TLocalAccess database = TTestServers::FirebirdDatabase(
            QStringLiteral("setup_login_%1.fdb").arg(QCoreApplication::applicationPid()));
        TPracticeFixture::CreateLocalDatabase(database);
        // Removes the database even when a check fails and leaves the function early. The dialog
        // is declared later, so it is destroyed before the removal.
        const auto removed = qScopeGuard([&] { TTestServers::RemoveLocalDatabase(database); });
        SetConfig(QStringLiteral("Settings"), QStringLiteral("CliniNovaDatabaseIsLocal"), QStringLiteral("0"));
        SetConfig(QStringLiteral("Settings"), QStringLiteral("CliniNovaDatabaseIP"), database.Address);
        SetConfig(QStringLiteral("Settings"), QStringLiteral("CliniNovaDatabasePathFileName"), database.Path);
        // The login of [CliniNova_Database], which the dialog does not show.
        FPractice->Context->CliniNovaDatabaseUser = database.User;
        // Set after the last SetConfig, since each of those calls reloads the practice, and before
        // the dialog is built on this context.
        FPractice->Context->CliniNovaDatabasePassword = password;
        const auto dialog = MakeDialog();
        QTest::mouseClick(dialog->btnTesterCliniNova, Qt::LeftButton);
        const QString text = dialog->lbTestCliniNova->text();
        // Only the start is compared, as the accepted login is followed by what was found in the
        // database. The refused sentence has no <address>, so that replacement changes nothing
        // there.
        QVERIFY2(text.startsWith(QString(sentence)
                                     .replace(QStringLiteral("<address>"), database.Address)
                                     .replace(QStringLiteral("<user>"), database.User)),
                 qPrintable(text));
        QVERIFY(!text.contains(password));
    }

    // "Tester" beside CliniNova: a database that opens, and one that is not where the boxes say.
    void localTestTellsWhatItFound()
    {
        const auto dialog = MakeDialog();
        QTest::mouseClick(dialog->btnTesterCliniNova, Qt::LeftButton);
        // Two openings are accepted, because the practice's database may be a file opened on this
        // computer or one held by a Firebird server.
        QVERIFY2(dialog->lbTestCliniNova->text().startsWith(QStringLiteral("La base CliniNova s'ouvre sur cet "
                                                                           "ordinateur.")) ||
                     dialog->lbTestCliniNova->text().startsWith(QStringLiteral("Le serveur Firebird ")),
                 qPrintable(dialog->lbTestCliniNova->text()));
        QVERIFY(dialog->lbTestCliniNova->text().endsWith(QStringLiteral("config.ini ne décrit encore aucune "
                                                                        "correspondance.")));
        // Nothing creates this file, so the second try, in the same dialog, must replace the
        // sentence of the first one.
        dialog->edPathFileName->setText(FPractice->AppFolder + QStringLiteral("absente.fdb"));
        QTest::mouseClick(dialog->btnTesterCliniNova, Qt::LeftButton);
        // The successful sentence also starts with "La base CliniNova ", so the absence of
        // "s'ouvre" is what tells the failure apart.
        QVERIFY2(dialog->lbTestCliniNova->text().startsWith(QStringLiteral("La base CliniNova ")) &&
                     !dialog->lbTestCliniNova->text().contains(QStringLiteral("s'ouvre")),
                 qPrintable(dialog->lbTestCliniNova->text()));
    }

    // The creation asks, lists what it would make, and makes it only on "Oui".
    void creationAsksThenCreates()
    {
        {
            TPracticeSetup setup(*FPractice->Context, FPractice->Log, FPractice->AppFolder);
            FPractice->TakeEveryProposal(*setup.ProposeMappings());
        }
        const auto dialog = MakeDialog();
        // Answers are used in the order they are queued: "Non" for the question, then Ok for the
        // message that reports the result.
        TDialogAnswers::QueueEditMessage(btNon);
        TDialogAnswers::QueueEditMessage(btOk);
        dialog->btnCreerTablesClick();
        QCOMPARE(TDialogAnswers::Shown().size(), 2);
        QCOMPARE(
            TDialogAnswers::Shown().at(0).Text,
            QStringLiteral("\r\nCréer dans la base MySQL « tidewell_setup »\r\nles tables manquantes :\r\nclients, "
                           "animaux, poids, relances, events ?"));
        QCOMPARE(TDialogAnswers::Shown().at(1).Text.trimmed(), QStringLiteral("Rien n'a été créé."));
        // Asks the server itself, limited to the current database, so the message alone isn't
        // taken as proof. The result is one row with one column, given as text.
        QCOMPARE(FPractice->QueryRemote(QStringLiteral("select count(*) from information_schema.TABLES where "
                                                       "TABLE_SCHEMA = DATABASE()")),
                 QList<QStringList>({{"0"}}));

        // Also forgets the messages already shown, so index 1 below is the report of this second
        // run and not "Rien n'a été créé."
        TDialogAnswers::Clear();
        TDialogAnswers::QueueEditMessage(btOui);
        TDialogAnswers::QueueEditMessage(btOk);
        dialog->btnCreerTablesClick();
        QCOMPARE(TDialogAnswers::Shown().at(1).Text.trimmed(),
                 QStringLiteral("Tables créées : clients, animaux, poids, relances, events"));
        QCOMPARE(FPractice->QueryRemote(QStringLiteral("select count(*) from information_schema.TABLES where "
                                                       "TABLE_SCHEMA = DATABASE()")),
                 QList<QStringList>({{"5"}}));
        // The log covers both runs, so exactly 5 also shows that the refused one issued no CREATE
        // TABLE.
        QCOMPARE(Matching(FPractice->View.Log, QStringLiteral("CREATE TABLE ")).size(), 5);
    }
};

// Supplies the main function with a QApplication, which the widgets need. The .moc file is
// included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstParametresSetup)
#include "tst_form_parametres_setup.moc"
