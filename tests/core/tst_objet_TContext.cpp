/*
 * Checks how the program's settings context reads and writes config.ini, by working on real files
 * in temporary folders. The usual path is to write exact bytes, load them into a TContext, compare
 * its fields, then save and compare the bytes or lines that come back. Other cases seal passwords
 * with a key file kept outside the application folder, or make a load or save fail and check that
 * neither the user's file nor the settings in memory are damaged. The application folder is new
 * for each test row, while the key's folder is shared by the whole run, so a test that alters the
 * key file must leave it usable for the next one.
 */
#include "core/u_objet_TContext.h"
#include "core/u_objet_TSecretBox.h"
#include "fixtures/u_test_helpers.h"
#include "support/u_exceptions.h"
#include "support/u_file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Splits on CRLF only, so a line saved with a bare LF would stay glued to its neighbour and a
// search for the exact line would fail. Text ending in CRLF gives one empty string at the end of
// the list.
QStringList Lines(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
}

// Every key the program writes, with the values it would write back, so that a save changes no byte.
const QString FullConfig = QStringLiteral("[Settings]\r\n"
                                          "FrequenceSynchroInMinutes=5\r\n"
                                          "SynchroAutoStart=1\r\n"
                                          "CliniNovaDatabaseIsLocal=0\r\n"
                                          "CliniNovaDatabaseIP=10.0.0.5\r\n"
                                          "CliniNovaDatabasePathFileName=D:\\Données\\BASE.CN2\r\n"
                                          "JoursJournal=30\r\n"
                                          "SupprimerFichesEffacees=1\r\n"
                                          "HeureVerification=02:30\r\n"
                                          "RecouvrementMinutes=5\r\n"
                                          "\r\n"
                                          "[MySQL_Database]\r\n"
                                          "Host=web.vétérinaire.fr\r\n"
                                          "Port=3306\r\n"
                                          "DatabaseName=cabinet\r\n"
                                          "Login=véto\r\n"
                                          "Password=\r\n"
                                          "SslMode=VERIFY_IDENTITY\r\n"
                                          "SslCa=\r\n"
                                          "Compression=0\r\n"
                                          "TableEtat=tidewell_etat\r\n"
                                          "\r\n"
                                          "[Table_clients]\r\n"
                                          "CanSynchro=1\r\n"
                                          "FieldCount=2\r\n"
                                          "MySQL_1=id\r\n"
                                          "CN_1=ID\r\n"
                                          "Type_1=2\r\n"
                                          "MySQL_2=prénom\r\n"
                                          "CN_2=PRÉNOM\r\n"
                                          "Type_2=1\r\n"
                                          "\r\n"
                                          "[Table_animaux]\r\nCanSynchro=0\r\n\r\n"
                                          "[Table_poids]\r\nCanSynchro=0\r\n\r\n"
                                          "[Table_events]\r\nCanSynchro=0\r\n\r\n"
                                          "[Table_relances]\r\nCanSynchro=0\r\n\r\n"
                                          "[CliniNova_Database]\r\n"
                                          "User=SYSDBA\r\n"
                                          "Password=\r\n"
                                          "\r\n");

} // namespace

// Each private slot is run by Qt Test as a test, except initTestCase and init, which prepare the
// ground, and the slots ending in _data, which fill the rows that the slot of the same name
// fetches. A column's name and type in QFETCH must match those given to addColumn.
class TstTContext : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FHome; // the user's configuration folder, where the key lives
    // Held by pointer so that init can replace it: assigning a new folder destroys the previous
    // one, and with it the config.ini the previous row left behind.
    std::unique_ptr<QTemporaryDir> FApp;
    // The closing slash matters: the tests hand this text to TContext as its folder, and
    // ConfigFile appends the file name directly to it. Both must give the same path, or a test
    // would look at a file the context never touched.
    QString AppFolder() const { return FApp->path() + QLatin1Char('/'); }
    QString ConfigFile() const { return AppFolder() + QStringLiteral("config.ini"); }

private slots:
    // Runs once, before the first test, so that the key is created in the temporary folder and not
    // in the configuration folder of whoever runs the tests. It must come before anything asks for
    // the key file.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", FHome.path().toLocal8Bit()); }
    // Runs before each test and before each row of a test with data, so every row starts without a
    // config.ini.
    void init() { FApp = std::make_unique<QTemporaryDir>(); }

    // A missing config.ini is no error: Load returns normally and leaves each setting at its
    // default. The values here are therefore what a first start sees, and changing a default in
    // the program means changing it here too.
    void defaultsWithoutAFile()
    {
        TContext context(AppFolder());
        context.Load();
        QCOMPARE(context.FrequenceSynchroInMinutes, 0);
        QCOMPARE(context.SynchroAutoStart, false);
        QCOMPARE(context.CliniNovaDatabaseIsLocal, true);
        QCOMPARE(context.CliniNovaDatabaseIP, TContext::DefaultCliniNovaDatabaseIP);
        QCOMPARE(context.CliniNovaDatabasePathFileName,
                 QStringLiteral("C:\\Program Files (x86)\\CliniNova 2\\Database\\BASE.CN2"));
        QCOMPARE(context.Host, QString());
        QCOMPARE(context.Port, 0);
        QCOMPARE(context.Password, QString());
        QCOMPARE(context.CliniNovaDatabaseUser, QStringLiteral("SYSDBA"));
        QCOMPARE(context.CliniNovaDatabasePassword, QStringLiteral("fernglade"));
        QCOMPARE(context.JoursJournal, 30);
        QCOMPARE(context.Compression, TContext::TCompression::Auto);
        QCOMPARE(context.SupprimerFichesEffacees, false);
        QCOMPARE(context.HeureVerification, QStringLiteral("03:00"));
        QCOMPARE(context.RecouvrementMinutes, 10);
        QCOMPARE(context.TableEtat, QString());
        QCOMPARE(context.Tables.size(), 5);
        // With no table section to read, a table is neither synchronised nor mapped, so nothing is
        // synchronised until the user asks for it.
        for (const TTableDef *table : context.Tables) {
            QVERIFY(!table->CanSynchro);
            QCOMPARE(table->Fields.Count(), 0);
        }
        // Tables and TablesInFileOrder are both indexed by position, so the order of the five
        // tables is part of what is checked: a table inserted before "poids" or before
        // "Table_events" would break these two lines.
        QCOMPARE(context.Tables.at(2)->TableName, QStringLiteral("poids"));
        QCOMPARE(context.TablesInFileOrder().at(3)->SectionName, QStringLiteral("Table_events"));
        QVERIFY(context.UnreadablePasswords.isEmpty());
    }

    void fileWrittenFromNothingHasTheKeysInOrder()
    {
        TContext context(AppFolder());
        context.Load();
        context.Save();
        const QByteArray written = ReadBytes(ConfigFile());
        // The default password is sealed as well: even a save with nothing entered by the user
        // puts the {protected} form in the file, not the plain text.
        QVERIFY(written.contains("\r\n[CliniNova_Database]\r\nUser=SYSDBA\r\nPassword={protected}"));
        QCOMPARE(ConfigLines(written), ConfigLinesFromNothing());
    }

    void mappingsSurviveWhileCanSynchroIsRewritten()
    {
        // FieldCount=2 makes MySQL_9 a line that is not read as a mapping. It is there to show
        // that a save keeps the lines of a section it does not understand, instead of rebuilding
        // the section from what was loaded.
        const QByteArray mappings = "FieldCount=2\r\nMySQL_1=id\r\nCN_1=ID\r\nType_1=2\r\nMySQL_2=nom\r\nCN_2=NOM\r\n"
                                    "Type_2=1\r\nMySQL_9=ignored\r\n";
        WriteBytes(ConfigFile(), "[Table_clients]\r\nCanSynchro=1\r\n" + mappings + "[Unknown]\r\nKeep=me\r\n");
        TContext context(AppFolder());
        context.Load();
        QVERIFY(context.TableClients.CanSynchro);
        QCOMPARE(context.TableClients.Fields.Count(), 2);
        // Items counts from 0 while the keys in the file count from 1, so Items(1) is the mapping
        // made of MySQL_2, CN_2 and Type_2.
        QCOMPARE(context.TableClients.Fields.Items(1).MySQLFieldName, QStringLiteral("nom"));
        QCOMPARE(context.TableClients.Fields.Items(1).LocalFieldName, QStringLiteral("NOM"));
        QCOMPARE(context.TableClients.Fields.Items(1).FieldType, 1);

        context.TableClients.CanSynchro = false;
        context.Save();
        const QByteArray saved = ReadBytes(ConfigFile());
        // CanSynchro changes in place, from 1 to 0, and the mapping lines follow untouched. The
        // save also puts a blank line before [Unknown], which the input did not have. Only the
        // start of the file is compared, since the sections that were missing are added after it.
        QVERIFY(saved.startsWith("[Table_clients]\r\nCanSynchro=0\r\n" + mappings + "\r\n[Unknown]\r\nKeep=me\r\n"));
    }

    void mappingsWithMissingKeys_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QStringList>("expected"); // MySQL name / local name / type, per mapping
        // FieldCount alone decides how many mappings are read: without it, the two keys of mapping
        // 1 are ignored and the list stays empty. A negative count is taken as none.
        QTest::newRow("no FieldCount") << QByteArray("MySQL_1=id\r\nCN_1=ID\r\n") << QStringList();
        QTest::newRow("negative FieldCount") << QByteArray("FieldCount=-1\r\n") << QStringList();
        // A mapping counted but not written keeps its place, with empty names and type 0, so the
        // later numbers would not shift. With FieldCount=2 and only mapping 1 given, the result is
        // "id/ID/0" then "//0"; the first type is 0 too, Type_1 being absent.
        QTest::newRow("second mapping absent")
            << QByteArray("FieldCount=2\r\nMySQL_1=id\r\nCN_1=ID\r\n") << QStringList({"id/ID/0", "//0"});
    }

    void mappingsWithMissingKeys()
    {
        QFETCH(QByteArray, section);
        QFETCH(QStringList, expected);
        WriteBytes(ConfigFile(), "[Table_animaux]\r\nCanSynchro=1\r\n" + section);
        TContext context(AppFolder());
        context.Load();
        QStringList mappings;
        for (qsizetype i = 0; i < context.TableAnimaux.Fields.Count(); ++i) {
            const TSynchroField &field = context.TableAnimaux.Fields.Items(i);
            mappings.append(field.MySQLFieldName + '/' + field.LocalFieldName + '/' + QString::number(field.FieldType));
        }
        QCOMPARE(mappings, expected);
    }

    void valuesAreNormalisedOnTheWayThrough()
    {
        // Each value is out of its normal form: a negative interval and a negative number of days
        // become 0, and a switch set to 2 counts as on. The save then writes the corrected values,
        // so 2 comes back as 1 and -5 as 0.
        WriteBytes(ConfigFile(), "[Settings]\r\nFrequenceSynchroInMinutes=-5\r\nSynchroAutoStart=2\r\n"
                                 "CliniNovaDatabaseIsLocal=0\r\nJoursJournal=-3\r\n");
        TContext context(AppFolder());
        context.Load();
        QCOMPARE(context.FrequenceSynchroInMinutes, 0);
        QCOMPARE(context.JoursJournal, 0);
        QVERIFY(context.SynchroAutoStart);
        QVERIFY(!context.CliniNovaDatabaseIsLocal);
        context.Save();
        const QStringList lines = Lines(ReadBytes(ConfigFile()));
        QVERIFY(lines.contains(QStringLiteral("FrequenceSynchroInMinutes=0")));
        QVERIFY(lines.contains(QStringLiteral("SynchroAutoStart=1")));
        QVERIFY(lines.contains(QStringLiteral("CliniNovaDatabaseIsLocal=0")));
        QVERIFY(lines.contains(QStringLiteral("JoursJournal=0")));
    }

    void compressionIsAutoUnlessSaid_data()
    {
        // The three columns follow one value through a load and a save: the line as found, the
        // state in memory, and the text written back. An absent key is not left absent, since the
        // save writes "auto" for it.
        QTest::addColumn<QByteArray>("line"); // empty: no key
        QTest::addColumn<int>("compression");
        QTest::addColumn<QString>("saved");
        QTest::newRow("absent") << QByteArray() << int(TContext::TCompression::Auto) << "auto";
        QTest::newRow("auto") << QByteArray("Compression=auto") << int(TContext::TCompression::Auto) << "auto";
        // Blanks around the value and letter case do not count, unlike blanks around a key, which
        // make the line unread.
        QTest::newRow("auto, capitals and blanks")
            << QByteArray("Compression= AUTO ") << int(TContext::TCompression::Auto) << "auto";
        QTest::newRow("on") << QByteArray("Compression=1") << int(TContext::TCompression::On) << "1";
        // Any number but 0 shown here means on and is saved as 1, whereas a word that is not a
        // number, such as "oui", falls back to Auto rather than to on or off.
        QTest::newRow("on, any number") << QByteArray("Compression=2") << int(TContext::TCompression::On) << "1";
        QTest::newRow("off") << QByteArray("Compression=0") << int(TContext::TCompression::Off) << "0";
        QTest::newRow("a word") << QByteArray("Compression=oui") << int(TContext::TCompression::Auto) << "auto";
    }

    void compressionIsAutoUnlessSaid()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, compression);
        QFETCH(QString, saved);
        WriteBytes(ConfigFile(), "[MySQL_Database]\r\n" + line + "\r\n");
        TContext context(AppFolder());
        context.Load();
        QCOMPARE(int(context.Compression), compression);
        context.Save();
        // The filter keeps every line containing the word, and the comparison is with a list of
        // one, so a save that added a second Compression line beside the old one would fail here.
        QCOMPARE(Lines(ReadBytes(ConfigFile())).filter(QStringLiteral("Compression")),
                 QStringList{"Compression=" + saved});
    }

    void plainPasswordsBecomeProtected()
    {
        // Chosen to upset a careless reader of the file: "=" must not split the value a second
        // time, ";" must not start a comment, and "€" takes several bytes in UTF-8. The password
        // must come back whole.
        const QString mysqlPassword = QStringLiteral("s3cr€t=;x");
        WriteBytes(ConfigFile(), "[MySQL_Database]\r\nPassword=" + mysqlPassword.toUtf8() +
                                     "\r\n[CliniNova_Database]\r\nUser=LECTEUR\r\nPassword=masterkey\r\n");
        TContext context(AppFolder());
        context.Load();
        QCOMPARE(context.Password, mysqlPassword);
        QCOMPARE(context.CliniNovaDatabaseUser, QStringLiteral("LECTEUR"));
        QCOMPARE(context.CliniNovaDatabasePassword, QStringLiteral("masterkey"));
        context.Save();

        const QByteArray saved = ReadBytes(ConfigFile());
        // Plain passwords are accepted on reading, but the save replaces them by their sealed
        // form. Both are searched for in the whole file, so a plain copy left on any other line
        // would be found too.
        QVERIFY(!saved.contains(mysqlPassword.toUtf8()));
        QVERIFY(!saved.contains("masterkey"));
        QVERIFY(saved.contains("Password={protected}"));

        // A second context knows nothing but the file and the key on disk, so it proves that the
        // sealed text can be opened again, which the first context, still holding the plain
        // password in memory, could not.
        TContext reread(AppFolder());
        reread.Load();
        QCOMPARE(reread.Password, mysqlPassword);
        QCOMPARE(reread.CliniNovaDatabasePassword, QStringLiteral("masterkey"));
        QVERIFY(reread.UnreadablePasswords.isEmpty());

        QFile key(TSecretBox::KeyFileName());
        // Qt reports the rights of the current user beside those of the owner, so the User flags
        // are masked out before comparing. What remains must be read and write for the owner, with
        // nothing for the group or others.
        QCOMPARE(key.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // A key file that others may reach is checked before its key is read: open to them, it is told and
    // made its owner's alone; another user's, it is told and not used, its passwords left unread.
    void aKeyFileOthersMayReachIsTold_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("notice"); // a part of it; empty: none
        QTest::newRow("the owner's alone") << "own"
                                           << "";
        QTest::newRow("readable by others") << "open"
                                            << "était ouverte à d'autres utilisateurs (droits 644) : elle est "
                                               "désormais réservée à son propriétaire (600)";
        QTest::newRow("another user's") << "other"
                                        << "appartient à un autre utilisateur : elle n'est pas utilisée";
    }

    void aKeyFileOthersMayReachIsTold()
    {
        QFETCH(QString, kind);
        QFETCH(QString, notice);
        // Sealing comes first because it needs the key, and so makes sure that the key file exists
        // before its rights or owner are changed below.
        const QString stored = TSecretBox::Protect(QStringLiteral("s3cret"));
        WriteBytes(ConfigFile(), "[MySQL_Database]\r\nPassword=" + stored.toLatin1() + "\r\n");
        const QByteArray key = QFile::encodeName(TSecretBox::KeyFileName());
        if (kind == "open")
            QCOMPARE(chmod(key.constData(), 0644), 0);
        if (kind == "other") {
            // Changing a file's owner needs root, so without it this row is skipped, not failed.
            // The rows before it run for any user.
            if (geteuid() != 0)
                QSKIP("only root can give a file to another user");
            QCOMPARE(chown(key.constData(), 65534, 65534), 0);
        }
        TContext context(AppFolder());
        context.Load();
        // The state of the key file is taken after Load, so the rights compared at the end are
        // those that Load left, not those the test set.
        struct stat info;
        QCOMPARE(stat(key.constData(), &info), 0);
        // The key folder outlives this row, so the file is given back to root before the checks
        // that may end the test early. Otherwise the tests that follow would find a key they are
        // not allowed to use.
        if (kind == "other")
            QCOMPARE(chown(key.constData(), 0, 0), 0);
        if (notice.isEmpty()) {
            QCOMPARE(context.KeyFileNotice, QString());
        } else {
            QVERIFY2(context.KeyFileNotice.startsWith("La clé de chiffrement des mots de passe " +
                                                      TSecretBox::KeyFileName() + " "),
                     qPrintable(context.KeyFileNotice));
            QVERIFY2(context.KeyFileNotice.contains(notice), qPrintable(context.KeyFileNotice));
        }
        // The two cases differ in what is lost. A key open to others is still used, its password
        // read and its rights tightened from 644 to 600; a key owned by someone else is not used,
        // so the password is empty and listed as unreadable.
        QCOMPARE(context.Password, kind == "other" ? QString() : QStringLiteral("s3cret"));
        QCOMPARE(context.UnreadablePasswords.isEmpty(), kind != "other");
        if (kind != "other")
            QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }

    void unreadablePasswordIsEmptyAndKept_data()
    {
        QTest::addColumn<bool>("anotherKey");
        QTest::newRow("damaged text") << false;
        QTest::newRow("sealed with another user's key") << true;
    }

    void unreadablePasswordIsEmptyAndKept()
    {
        QFETCH(bool, anotherKey);
        QByteArray stored = TSecretBox::Protect(QStringLiteral("ancien")).toLatin1();
        // Two ways to make a sealed text impossible to open. Either the key is removed and the
        // next Protect creates a different one, or the key stays and the last six characters of
        // the text are replaced, which keeps its length but not its content.
        if (anotherKey) {
            QVERIFY(QFile::remove(TSecretBox::KeyFileName()));
            TSecretBox::Protect(QStringLiteral("creates a new key"));
        } else {
            stored.chop(6);
            stored += "AAAAAA";
        }
        WriteBytes(ConfigFile(), "[MySQL_Database]\r\nPassword=" + stored + "\r\n");
        TContext context(AppFolder());
        context.Load();
        QCOMPARE(context.Password, QString());
        QCOMPARE(context.UnreadablePasswords, QStringList({QStringLiteral("MySQL")}));
        context.Save();
        // The password in memory is empty, yet the save must not write that emptiness: it puts
        // back the stored text exactly, so the password can still be recovered if the right key
        // returns. Writing an empty value would destroy it.
        QVERIFY(ReadBytes(ConfigFile()).contains("\r\nPassword=" + stored + "\r\n"));

        // A password entered by the user ends this protection: the new value replaces the
        // unreadable text, and the next load reads it normally.
        context.Password = QStringLiteral("nouveau");
        context.Save();
        TContext reread(AppFolder());
        reread.Load();
        QCOMPARE(reread.Password, QStringLiteral("nouveau"));
    }

    // A config.ini saved by a Windows editor with a byte-order mark, or as Notepad's "Unicode": every
    // setting and mapping is read, a save with nothing changed gives the very same bytes, and a changed
    // setting is written in the file's own encoding.
    void encodingsWithAMark_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("afterHostChange");
        const QString host = QStringLiteral("Host=web.vétérinaire.fr\r\n");
        const QString changedHost = QStringLiteral("Host=autre.fr\r\n");
        for (const auto &[name, encoding] :
             {std::pair{"UTF-8", QStringConverter::Utf8}, std::pair{"UTF-16 LE", QStringConverter::Utf16LE},
              std::pair{"UTF-16 BE", QStringConverter::Utf16BE}}) {
            QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
            QByteArray file = encoder(FullConfig);
            // An encoder keeps its state and writes the mark only at the start of its first
            // output. Using the first encoder again would give bytes without a mark, so the second
            // text needs an encoder of its own.
            QStringEncoder again(encoding, QStringConverter::Flag::WriteBom);
            // FullConfig is copied before the replacement, because replace changes the string it
            // is called on. The expected bytes differ from the input by the Host line alone.
            QTest::newRow(name) << file << QByteArray(again(QString(FullConfig).replace(host, changedHost)));
        }
    }

    void encodingsWithAMark()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, afterHostChange);
        WriteBytes(ConfigFile(), file);
        TContext context(AppFolder());
        context.Load();
        QVERIFY(!context.LoadFailed());
        QCOMPARE(context.FrequenceSynchroInMinutes, 5);
        QVERIFY(context.SynchroAutoStart);
        QVERIFY(!context.CliniNovaDatabaseIsLocal);
        QCOMPARE(context.CliniNovaDatabaseIP, QStringLiteral("10.0.0.5"));
        QCOMPARE(context.CliniNovaDatabasePathFileName, QStringLiteral("D:\\Données\\BASE.CN2"));
        QCOMPARE(context.Host, QStringLiteral("web.vétérinaire.fr"));
        QCOMPARE(context.Port, 3306);
        QCOMPARE(context.Login, QStringLiteral("véto"));
        QCOMPARE(context.Compression, TContext::TCompression::Off);
        QCOMPARE(context.HeureVerification, QStringLiteral("02:30"));
        QCOMPARE(context.RecouvrementMinutes, 5);
        QCOMPARE(context.TableEtat, QStringLiteral("tidewell_etat"));
        QVERIFY(context.TableClients.CanSynchro);
        QCOMPARE(context.TableClients.Fields.Count(), 2);
        QCOMPARE(context.TableClients.Fields.Items(1).MySQLFieldName, QStringLiteral("prénom"));
        QCOMPARE(context.TableClients.Fields.Items(1).LocalFieldName, QStringLiteral("PRÉNOM"));
        QCOMPARE(context.TableClients.Fields.Items(1).FieldType, 1);

        context.Save();
        // Whole files are compared, which covers the mark, the encoding, the order of the keys,
        // and the two empty Password lines, which must stay empty rather than become sealed text.
        QCOMPARE(ReadBytes(ConfigFile()), file);
        context.Host = QStringLiteral("autre.fr");
        context.Save();
        QCOMPARE(ReadBytes(ConfigFile()), afterHostChange);
    }

    // A config.ini that cannot be read or decoded leaves every setting at its default and is never
    // written over: the user's real settings are in it.
    void settingsThatCannotBeLoadedAreNeverSavedOver_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: a folder stands where the file should be
        QTest::addColumn<bool>("undecodable");
        // The length is given because the text is full of zero bytes: 18 characters of two bytes
        // each make 36. Without it, QByteArray would stop at the first zero and hold only "[".
        QTest::newRow("UTF-16 without a mark")
            << QByteArray("[\0S\0e\0t\0t\0i\0n\0g\0s\0]\0\r\0\n\0H\0o\0s\0t\0=\0x\0", 36) << true;
        // The mark promises UTF-8, but the byte E9 followed by "t" is not valid UTF-8. The load
        // must raise instead of falling back to another encoding, as it may for a file without a
        // mark.
        QTest::newRow("UTF-8 mark before Windows-1252 text")
            << QByteArray("\xEF\xBB\xBF[MySQL_Database]\r\nLogin=v\xE9to\r\n") << true;
        QTest::newRow("a folder") << QByteArray() << false;
    }

    void settingsThatCannotBeLoadedAreNeverSavedOver()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, undecodable);
        if (file.isEmpty())
            QVERIFY(QDir(AppFolder()).mkdir(QStringLiteral("config.ini")));
        else
            WriteBytes(ConfigFile(), file);
        TContext context(AppFolder());
        // Set beforehand to show that a failed load does not leave old values in place: Host must
        // be empty afterwards, as after a load that finds no file.
        context.Host = QStringLiteral("set before loading");
        if (undecodable)
            QVERIFY_THROWS_EXCEPTION(EEncodingError, context.Load());
        else
            QVERIFY_THROWS_EXCEPTION(EInOutError, context.Load());
        QVERIFY(context.LoadFailed());
        QCOMPARE(context.Host, QString());
        QVERIFY(context.CliniNovaDatabaseIsLocal);
        QCOMPARE(context.CliniNovaDatabasePathFileName, TContext::DefaultCliniNovaDatabasePathFileName);

        context.Host = QStringLiteral("typed in the dialog");
        // Written out by hand, not with the macro used above, because the message is checked too:
        // it must name the file, so that the user knows which one to repair. The refusal must hold
        // even though a setting was changed after the failed load.
        try {
            context.Save();
            QFAIL("saved over a file that was never read");
        } catch (const EInOutError &error) {
            QVERIFY2(error.Message().contains(ConfigFile()), qPrintable(error.Message()));
        }
        if (file.isEmpty())
            QVERIFY(QFileInfo(ConfigFile()).isDir());
        else
            QCOMPARE(ReadBytes(ConfigFile()), file);
    }

    // A "FieldCount" that no real table reaches must not make start-up loop over every number: the
    // mappings stop at the highest number the section holds, and the cut is reported.
    void hugeFieldCountStopsAtTheHighestMapping_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<int>("expectedCount");
        QTest::addColumn<int>("reportedStored"); // 0: no cut reported
        // Mapping 2 has only its CN key, which is enough for it to count: the highest number held
        // is 2 whichever of the three keys carries it.
        const QByteArray two = "MySQL_1=id\r\nCN_1=ID\r\nType_1=2\r\nCN_2=NOM\r\n";
        QTest::newRow("largest integer") << "FieldCount=2147483647\r\n" + two << 2 << 2147483647;
        // The bound is 4096. A count of 4097 is cut to the highest mapping held, here 2, and
        // reported; a count of 4096 is accepted as it stands and gives 4096 mappings, nearly all
        // empty, with no report.
        QTest::newRow("one above the bound") << "FieldCount=4097\r\n" + two << 2 << 4097;
        QTest::newRow("at the bound, read as stored") << "FieldCount=4096\r\n" + two << 4096 << 0;
        QTest::newRow("no mapping held") << QByteArray("FieldCount=999999\r\n") << 0 << 999999;
        // Numbers count only in the form in which the program would look them up, so "07", "+8"
        // and "9x" are passed over. 99999 is above the bound and is passed over as well, not
        // lowered to 4096, so the result stays 2.
        QTest::newRow("numbers no read would find are not held")
            << "FieldCount=999999\r\n" + two + "MySQL_07=x\r\nCN_+8=x\r\nType_9x=1\r\nCN_99999=x\r\n"
            << 2 << 999999;
        // The count may be written in hexadecimal, 0x7FFFFFFF being 2147483647, and key names are
        // matched without regard to case: "mysql_3" makes the highest number 3, with mappings 1
        // and 2 left empty.
        QTest::newRow("letter case as the reads find it")
            << QByteArray("FieldCount=0x7FFFFFFF\r\nmysql_3=c\r\n") << 3 << 2147483647;
        // Type_4096 is the last number that may count, and Type_4097 is ignored, so 4096 mappings
        // are kept out of 5000 and the cut is still reported.
        QTest::newRow("highest number beyond the bound")
            << QByteArray("FieldCount=5000\r\nType_4096=1\r\nType_4097=1\r\n") << 4096 << 5000;
    }

    void hugeFieldCountStopsAtTheHighestMapping()
    {
        QFETCH(QByteArray, section);
        QFETCH(int, expectedCount);
        QFETCH(int, reportedStored);
        WriteBytes(ConfigFile(), "[Table_poids]\r\nCanSynchro=1\r\n" + section);
        TContext context(AppFolder());
        context.Load();
        QCOMPARE(context.TablePoids.Fields.Count(), expectedCount);
        // Only the rows built on the shared mappings hold these names, so the others are checked
        // by their count alone.
        if (expectedCount >= 2 && section.contains("MySQL_1=id")) {
            QCOMPARE(context.TablePoids.Fields.Items(0).MySQLFieldName, QStringLiteral("id"));
            QCOMPARE(context.TablePoids.Fields.Items(1).LocalFieldName, QStringLiteral("NOM"));
        }
        if (reportedStored == 0) {
            QVERIFY(context.FieldCountCuts.isEmpty());
        } else {
            QCOMPARE(context.FieldCountCuts.size(), 1);
            QCOMPARE(context.FieldCountCuts.first().SectionName, QStringLiteral("Table_poids"));
            QCOMPARE(context.FieldCountCuts.first().Stored, reportedStored);
            QCOMPARE(context.FieldCountCuts.first().Kept, expectedCount);
        }
    }

    // Lines that the reading rules leave unread, though their writer surely meant them to count: each is
    // told, and the values read stay exactly as before.
    void linesNotReadAsMeantAreTold_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("sslMode"); // as read
        QTest::addColumn<QStringList>("notices");

        QTest::newRow("as meant") << FullConfig.toUtf8() << "VERIFY_IDENTITY" << QStringList();
        QTest::newRow("blanks around =") << QByteArray("[MySQL_Database]\r\nSslMode = VERIFY_IDENTITY\r\n")
                                         << "PREFERRED"
                                         << QStringList{"config.ini, ligne 2 : « SslMode = VERIFY_IDENTITY » n'est pas "
                                                        "lue, sa clé ayant des blancs autour de « = » : SslMode prend "
                                                        "sa valeur par défaut."};
        QTest::newRow("blanks, the key given too")
            << QByteArray("[MySQL_Database]\r\n SslMode=VERIFY_CA\r\nSslMode=REQUIRED\r\n") << "REQUIRED"
            << QStringList{"config.ini, ligne 2 : «  SslMode=VERIFY_CA » n'est pas lue, sa clé ayant des blancs autour "
                           "de « = » : SslMode est lu à la ligne 3 (« SslMode=REQUIRED »)."};
        // The first of two equal keys wins, and the notice is about the second one. The same holds
        // for sections below, where the repeated header is recognised despite its different letter
        // case.
        QTest::newRow("a key given twice")
            << QByteArray("[MySQL_Database]\r\nSslMode=PREFERRED\r\nSslMode=VERIFY_IDENTITY\r\n") << "PREFERRED"
            << QStringList{"config.ini, ligne 3 : « SslMode=VERIFY_IDENTITY » n'est pas lue, SslMode étant déjà donné "
                           "dans [MySQL_Database] : c'est la ligne 2 qui est lue (« SslMode=PREFERRED »)."};
        QTest::newRow("a section given twice")
            << QByteArray("[MySQL_Database]\r\nHost=web\r\n\r\n[mysql_database]\r\nSslMode=VERIFY_IDENTITY\r\n")
            << "PREFERRED"
            << QStringList{"config.ini, ligne 4 : la section [mysql_database] est donnée une seconde fois : ses lignes "
                           "ne sont pas lues, seules celles de la section de la ligne 1 le sont."};
        // A header must end at its bracket. With a blank after it the line opens nothing, so
        // SslMode falls into [Settings], where it is not looked for, and PREFERRED remains. When
        // no section comes before, as in the next row, the lines belong to none.
        QTest::newRow("a header with a blank after ]")
            << QByteArray("[Settings]\r\nJoursJournal=5\r\n[MySQL_Database] \r\nSslMode=VERIFY_IDENTITY\r\n")
            << "PREFERRED"
            << QStringList{"config.ini, ligne 3 : « [MySQL_Database]  » n'ouvre pas de section [MySQL_Database], du "
                           "texte suivant « ] » : les lignes qui la suivent sont lues dans la section [Settings]."};
        QTest::newRow("a header with a comment after ], first in the file")
            << QByteArray("[MySQL_Database] ; hébergeur\r\nSslMode=VERIFY_IDENTITY\r\n") << "PREFERRED"
            << QStringList{"config.ini, ligne 1 : « [MySQL_Database] ; hébergeur » n'ouvre pas de section "
                           "[MySQL_Database], du texte suivant « ] » : les lignes qui la suivent ne sont pas lues."};
        QTest::newRow("a password is never quoted")
            << QByteArray("[MySQL_Database]\r\nPassword = s3cret\r\nPassword=autre\r\nPassword=encore\r\n")
            << "PREFERRED"
            << QStringList{"config.ini, ligne 2 : « Password =**** » n'est pas lue, sa clé ayant des blancs autour de "
                           "« = » : Password est lu à la ligne 3 (« Password=**** »).",
                           "config.ini, ligne 4 : « Password=**** » n'est pas lue, Password étant déjà donné dans "
                           "[MySQL_Database] : c'est la ligne 3 qui est lue (« Password=**** »)."};
        QTest::newRow("a password after a broken header")
            << QByteArray("[MySQL_Database] Password=s3cret\r\nSslMode=VERIFY_IDENTITY\r\n") << "PREFERRED"
            << QStringList{"config.ini, ligne 1 : « [MySQL_Database] Password=**** » n'ouvre pas de section "
                           "[MySQL_Database], du texte suivant « ] » : les lignes qui la suivent ne sont pas lues."};
        // Hiding depends on the word being found anywhere in the line, in any letter case, not on
        // the key: here the key is Login, whose own value stays visible up to the password.
        QTest::newRow("a password in the value of another key")
            << QByteArray("[MySQL_Database]\r\nLogin = veto ; password = s3cret\r\n") << "PREFERRED"
            << QStringList{"config.ini, ligne 2 : « Login = veto ; password =**** » n'est pas lue, sa clé ayant des "
                           "blancs autour de « = » : Login prend sa valeur par défaut."};
        QTest::newRow("a table's key") << QByteArray("[Table_clients]\r\nCanSynchro = 1\r\n") << "PREFERRED"
                                       << QStringList{"config.ini, ligne 2 : « CanSynchro = 1 » n'est pas lue, sa clé "
                                                      "ayant des blancs autour de « = » : CanSynchro prend sa valeur "
                                                      "par défaut."};
        // Broken headers, repeated keys and blanks around "=" are told only where the program
        // would have read the line. An unknown section, an unknown key or a commented line gives
        // no notice, as nothing the program uses is lost.
        QTest::newRow("what the program does not read is left alone")
            << QByteArray("[Autre] \r\nSslMode = X\r\n[Autre]\r\n[MySQL_Database]\r\nInconnue = 1\r\nInconnue=2\r\n"
                          "Inconnue=3\r\n; SslMode = VERIFY_CA\r\n")
            << "PREFERRED" << QStringList();
    }

    void linesNotReadAsMeantAreTold()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, sslMode);
        QFETCH(QStringList, notices);
        WriteBytes(ConfigFile(), file);
        TContext context(AppFolder());
        context.Load();
        QCOMPARE(context.SslMode, sslMode);
        QCOMPARE(context.ConfigNotices, notices);
        // Repeated apart from the exact comparison, so that a password copied by mistake into an
        // expected text above would still fail the test.
        for (const QString &notice : std::as_const(context.ConfigNotices))
            QVERIFY(!notice.contains("s3cret") && !notice.contains("autre") && !notice.contains("encore"));
    }

    // The mappings a user confirmed go into their sections; every other byte of the file stays, in its own
    // encoding, and memory holds them at once.
    void confirmedMappingsAreWrittenAndEverythingElseKept()
    {
        // as the program writes a file: a blank line after each section
        const QByteArray before =
            QByteArray("[Settings]\r\nCliniNovaDatabasePathFileName=D:\\Donn\xe9"
                       "es\\BASE.CN2\r\n\r\n"
                       "[Table_clients]\r\nCanSynchro=0\r\n\r\n"
                       "[Table_animaux]\r\nCanSynchro=0\r\n\r\n"
                       "[Table_poids]\r\nCanSynchro=0\r\nAutre=  gard\xe9 tel quel \r\n\r\n"
                       "[Table_events]\r\nCanSynchro=1\r\nFieldCount=1\r\nMySQL_1=id\r\nCN_1=ID\r\n"
                       "Type_1=2\r\n\r\n"
                       "[Table_relances]\r\nCanSynchro=0\r\n\r\n[Inconnue]\r\nCl\xe9=1\r\n\r\n");
        // There is no mark, and "é" is the single byte E9, so the file is not UTF-8 and a save
        // must not turn it into UTF-8. In the first path the literal is cut after \xe9 because the
        // following "e" is a hexadecimal digit and would be taken into the escape.
        WriteBytes(ConfigFile(), before);
        TContext context(AppFolder());
        context.Load();
        std::vector<TSynchroField> poids(2);
        poids[0].MySQLFieldName = QStringLiteral("id");
        poids[0].LocalFieldName = QStringLiteral("ID");
        poids[0].FieldType = 2;
        poids[1].MySQLFieldName = QStringLiteral("poids");
        poids[1].LocalFieldName = QStringLiteral("POIDS");
        poids[1].FieldType = 4;
        // Takes pairs of a table and its new mappings, so several tables can be confirmed in one
        // call. Here only one is given, and the other tables, including Table_events with its own
        // mapping, must stay as they were.
        context.SaveMappings({{&context.TablePoids, poids}});

        QByteArray expected = before;
        // In the expected result CanSynchro goes from 0 to 1, since confirming mappings turns the
        // table on. The new keys come after the last line of the section but before its blank
        // line, and the unknown key keeps its odd blanks and its E9 byte.
        expected.replace("[Table_poids]\r\nCanSynchro=0\r\nAutre=  gard\xe9 tel quel \r\n\r\n",
                         "[Table_poids]\r\nCanSynchro=1\r\nAutre=  gard\xe9 tel quel \r\nFieldCount=2\r\n"
                         "MySQL_1=id\r\nCN_1=ID\r\nType_1=2\r\nMySQL_2=poids\r\nCN_2=POIDS\r\nType_2=4\r\n\r\n");
        QCOMPARE(ReadBytes(ConfigFile()), expected);
        QVERIFY(context.TablePoids.CanSynchro);
        QCOMPARE(context.TablePoids.Fields.Count(), 2);
        QCOMPARE(context.TablePoids.Fields.Items(1).LocalFieldName, QStringLiteral("POIDS"));
        QCOMPARE(context.TablePoids.Fields.Items(1).FieldType, 4);
        // read back as the next start reads it
        TContext next(AppFolder());
        // Reading the file afresh shows that the written keys follow the reading rules, that the
        // mapping of the other table survived, and that the accented path is still decoded
        // properly.
        next.Load();
        QCOMPARE(next.TablePoids.Fields.Count(), 2);
        QCOMPARE(next.TableEvents.Fields.Count(), 1);
        QCOMPARE(next.CliniNovaDatabasePathFileName, QStringLiteral("D:\\Données\\BASE.CN2"));
    }

    // A copy saved writes the very file the original writes: no setting is left behind.
    void assignedSettingsAreEverySetting()
    {
        WriteBytes(ConfigFile(), FullConfig.toUtf8());
        TContext original(AppFolder());
        original.Load();
        original.Password = QStringLiteral("mot de passe");
        original.CliniNovaDatabasePassword = QStringLiteral("autre");
        QTemporaryDir other;
        // The copy has its own folder and never loads anything, so whatever its save writes can
        // only come from AssignSettings or from a default. A setting forgotten there would show up
        // as a default in the copy's file, provided the original's value differs from it.
        TContext copy(other.path() + QLatin1Char('/'));
        copy.AssignSettings(original);
        original.Save();
        copy.Save();
        // The mappings are the original file's own lines, which a save keeps and never writes.
        QStringList expected = ConfigLines(ReadBytes(ConfigFile()));
        static const QRegularExpression mapping(QStringLiteral("^(FieldCount|MySQL_\\d+|CN_\\d+|Type_\\d+)="));
        // Save leaves the mapping lines of an existing file alone and does not create them in a
        // new one, so they are taken out of the expected lines. In memory the mappings are copied,
        // as the count of 2 below shows.
        expected.removeIf([](const QString &line) { return mapping.match(line).hasMatch(); });
        QCOMPARE(ConfigLines(ReadBytes(copy.ConfigFileName())), expected);
        QCOMPARE(copy.Password, original.Password);
        QCOMPARE(copy.CliniNovaDatabasePassword, original.CliniNovaDatabasePassword);
        QCOMPARE(copy.TableClients.Fields.Count(), 2);
        QCOMPARE(copy.TableClients.Fields.Items(1).LocalFieldName, QStringLiteral("PRÉNOM"));
        // a copy of its own
        copy.TableClients.Fields.Items(1).LocalFieldName = QStringLiteral("NOM");
        copy.Host = QStringLiteral("ailleurs");
        QCOMPARE(original.TableClients.Fields.Items(1).LocalFieldName, QStringLiteral("PRÉNOM"));
        QCOMPARE(original.Host, QStringLiteral("web.vétérinaire.fr"));
    }

    void mappingsThatCannotBeWrittenChangeNothing()
    {
        WriteBytes(ConfigFile(), WithTableSections("[Settings]\r\nFrequenceSynchroInMinutes=5\r\n"));
        const QByteArray before = ReadBytes(ConfigFile());
        TContext context(AppFolder());
        context.Load();
        std::vector<TSynchroField> fields(1);
        fields[0].MySQLFieldName = QStringLiteral("id");
        fields[0].LocalFieldName = QStringLiteral("ID");
        fields[0].FieldType = 2;
        {
            // The inner braces limit the simulated full disk to this one call, so the checks after
            // them read the file under normal conditions.
            const TDiskFullSeam full(10);
            QVERIFY_THROWS_EXCEPTION(EInOutError, context.SaveMappings({{&context.TableClients, fields}}));
        }
        // A failed write must leave the two sides in agreement: the file keeps its old bytes in
        // full, with no partial text, and the table in memory is neither turned on nor mapped. A
        // change to SaveMappings must therefore not update memory before the write has succeeded,
        // unless it undoes it.
        QCOMPARE(ReadBytes(ConfigFile()), before);
        QVERIFY(!context.TableClients.CanSynchro);
        QCOMPARE(context.TableClients.Fields.Count(), 0);
    }

    void saveIntoAFolderThatIsGoneRaises()
    {
        // The folder does not exist, which Load treats like a missing file, so it does not raise.
        // Save must raise instead of returning quietly, or the user would believe the settings had
        // been kept.
        TContext context(AppFolder() + QStringLiteral("gone/"));
        context.Load();
        QVERIFY_THROWS_EXCEPTION(EInOutError, context.Save());
    }
};

// Runs the tests with a core application and no graphical one, so no display is needed. The moc
// output is included below because the class with Q_OBJECT is defined in a source file, not in a
// header.
QTEST_GUILESS_MAIN(TstTContext)
#include "tst_objet_TContext.moc"
