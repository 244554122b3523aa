/*
 * Checks how TContext reads config.ini and writes it back: defaults, table mappings, normalised
 * numbers and protected passwords. Each case writes a file into a fresh folder, calls Load, looks
 * at the fields, and often calls Save to compare the bytes or to read them into a second context.
 * The key that seals passwords lives in another folder, shared by all cases, so a case that
 * replaces it leaves the new one to those that follow.
 */
#include "u_exceptions.h"
#include "u_objet_TContext.h"
#include "u_objet_TSecretBox.h"
#include "u_test_helpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Splits at CRLF only, so a line ended by a lone LF would stay joined to the next and not be
// found.
QStringList Lines(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
}

} // namespace

class TstTContext : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FHome; // the user's configuration folder, where the key lives
    std::unique_ptr<QTemporaryDir> FApp;
    QString AppFolder() const { return FApp->path() + QLatin1Char('/'); }
    QString ConfigFile() const { return AppFolder() + QStringLiteral("config.ini"); }

private slots:
    // Set before any password is sealed, so that the key file is created in the temporary folder.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", FHome.path().toLocal8Bit()); }
    void init() { FApp = std::make_unique<QTemporaryDir>(); }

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
        QCOMPARE(context.Tables.size(), 5);
        for (const TTableDef *table : context.Tables) {
            QVERIFY(!table->CanSynchro);
            QCOMPARE(table->Fields.Count(), 0);
        }
        // Tables and TablesInFileOrder are two separate orders, so an index into one must not be
        // used in the other.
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
        // Even the default password, which no file supplied, is written in protected form.
        QVERIFY(written.contains("\r\n[CliniNova_Database]\r\nUser=SYSDBA\r\nPassword={protected}"));
        QCOMPARE(ConfigLines(written), ConfigLinesFromNothing());
    }

    void mappingsSurviveWhileCanSynchroIsRewritten()
    {
        // FieldCount=2 limits what is read, so MySQL_9 gives no mapping, but it has to stay in the
        // file as text.
        const QByteArray mappings = "FieldCount=2\r\nMySQL_1=id\r\nCN_1=ID\r\nType_1=2\r\nMySQL_2=nom\r\nCN_2=NOM\r\n"
                                    "Type_2=1\r\nMySQL_9=ignored\r\n";
        WriteBytes(ConfigFile(), "[Table_clients]\r\nCanSynchro=1\r\n" + mappings + "[Unknown]\r\nKeep=me\r\n");
        TContext context(AppFolder());
        context.Load();
        QVERIFY(context.TableClients.CanSynchro);
        QCOMPARE(context.TableClients.Fields.Count(), 2);
        // Items counts from 0 and the keys from 1: Items(1) comes from MySQL_2, CN_2 and Type_2.
        QCOMPARE(context.TableClients.Fields.Items(1).MySQLFieldName, QStringLiteral("nom"));
        QCOMPARE(context.TableClients.Fields.Items(1).LocalFieldName, QStringLiteral("NOM"));
        QCOMPARE(context.TableClients.Fields.Items(1).FieldType, 1);

        context.TableClients.CanSynchro = false;
        context.Save();
        const QByteArray saved = ReadBytes(ConfigFile());
        // Only the CanSynchro line differs from the input, apart from the blank line that Save
        // puts before the next section. The section the program does not know is kept.
        QVERIFY(saved.startsWith("[Table_clients]\r\nCanSynchro=0\r\n" + mappings + "\r\n[Unknown]\r\nKeep=me\r\n"));
    }

    void mappingsWithMissingKeys_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QStringList>("expected"); // MySQL name / local name / type, per mapping
        // FieldCount alone decides how many mappings are read: without it, complete keys give
        // none, and a negative count gives none either.
        QTest::newRow("no FieldCount") << QByteArray("MySQL_1=id\r\nCN_1=ID\r\n") << QStringList();
        QTest::newRow("negative FieldCount") << QByteArray("FieldCount=-1\r\n") << QStringList();
        // Two are announced and one is there: the missing Type_1 reads as 0, and the second
        // mapping still exists with empty names and type 0, hence "//0".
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
        // Negative numbers become 0 and a switch of 2 counts as true. Save then writes the
        // normalised values, so -5 turns into 0 and 2 into 1 in the file.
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

    void plainPasswordsBecomeProtected()
    {
        // Holds a character outside ASCII as well as = and ;, which have a meaning in INI files,
        // so a reader that cuts the value at one of them is caught.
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
        QVERIFY(!saved.contains(mysqlPassword.toUtf8()));
        QVERIFY(!saved.contains("masterkey"));
        QVERIFY(saved.contains("Password={protected}"));

        // A second context has only the file to go by, which shows that the sealed text can be
        // opened again.
        TContext reread(AppFolder());
        reread.Load();
        QCOMPARE(reread.Password, mysqlPassword);
        QCOMPARE(reread.CliniNovaDatabasePassword, QStringLiteral("masterkey"));
        QVERIFY(reread.UnreadablePasswords.isEmpty());

        QFile key(TSecretBox::KeyFileName());
        // Qt reports the current user's rights beside the owner's, so those two flags are masked
        // out. What remains must be the owner's read and write, with nothing for the group or
        // others.
        QCOMPARE(key.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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
        // Sealed with the key in place now; the two rows then make it unreadable, either by
        // changing the key or by changing the text.
        QByteArray stored = TSecretBox::Protect(QStringLiteral("ancien")).toLatin1();
        if (anotherKey) {
            QVERIFY(QFile::remove(TSecretBox::KeyFileName()));
            // Called only for its effect: with the key file gone, sealing something creates
            // another key, under which the stored text no longer opens.
            TSecretBox::Protect(QStringLiteral("creates a new key"));
        } else {
            // Six characters are taken off and six put back, so the length stays the same and only
            // the content is wrong.
            stored.chop(6);
            stored += "AAAAAA";
        }
        WriteBytes(ConfigFile(), "[MySQL_Database]\r\nPassword=" + stored + "\r\n");
        TContext context(AppFolder());
        context.Load();
        QCOMPARE(context.Password, QString());
        // Only the password that failed to open is listed; the other one is absent from the file
        // and is not reported.
        QCOMPARE(context.UnreadablePasswords, QStringList({QStringLiteral("MySQL")}));
        context.Save();
        // The password reads as empty, but Save puts the old sealed text back unchanged, so saving
        // other settings does not destroy it.
        QVERIFY(ReadBytes(ConfigFile()).contains("\r\nPassword=" + stored + "\r\n"));

        // A password set by hand takes the place of the kept text at the next Save.
        context.Password = QStringLiteral("nouveau");
        context.Save();
        TContext reread(AppFolder());
        reread.Load();
        QCOMPARE(reread.Password, QStringLiteral("nouveau"));
    }

    void saveIntoAFolderThatIsGoneRaises()
    {
        TContext context(AppFolder() + QStringLiteral("gone/"));
        // Load accepts a missing folder just as it does a missing file; only Save raises.
        context.Load();
        QVERIFY_THROWS_EXCEPTION(EInOutError, context.Save());
    }
};

QTEST_GUILESS_MAIN(TstTContext)
#include "tst_TContext.moc"
