/*
 * The cases here hold the mappings of one table, poids, against a description of its local table
 * and one of its MySQL table, and compare the French lines that come back. TPoids builds a set in
 * which everything agrees; a data row then carries a small function that spoils it in one place or
 * a few, and the lines expected from each side. The test applies the change to a new TPoids, so no
 * row sees another's damage, and asks LocalMismatches and RemoteMismatches in turn. The lists are
 * compared whole, so a line too many, a missing one or another order fails.
 */
#include "core/u_objet_TTableDef.h"
#include "db/u_db_local_schema.h"
#include "db/u_db_remote_schema.h"
#include "sync/u_sync_mapping_check.h"

#include <QTest>
#include <functional>

namespace {

using L = TLocalColumnKind;
using R = TRemoteColumnKind;

// poids as the practice has it: its mappings, and both tables as they should be.
struct TPoids
{
    // The three members are public and built to agree with each other; a change may touch any of
    // them, and both checks then read the changed state.
    TTableDef Table;
    TLocalSchema Local;
    TRemoteSchema Remote;

    TPoids()
    {
        Table.TableName = QStringLiteral("poids");
        Table.SectionName = QStringLiteral("Table_poids");
        Table.CanSynchro = true;
        // The order of these calls sets each field's place, and the messages count from 1:
        // Items(2), the field of POIDS, is told as CN_3, MySQL_3 and Type_3. In the messages type
        // 1 is text, 2 an integer, 4 a number and 5 a date.
        Map("id", "ID", 2);
        Map("id_animal", "ID_ANIMAL", 2);
        Map("poids", "POIDS", 4);
        Map("dt_pesee", "DT_PESEE", 5);
        TLocalSchemaTable local{QStringLiteral("poids"), {}};
        // POIDS must stay at index 2, where LocalPoids() looks for it, and DT_EDIT must stay last,
        // because a case takes it away with removeLast(). DT_EDIT has no mapping, yet both sides
        // are expected to have it.
        local.Columns = {LocalColumn("ID", L::Integer, "INTEGER"), LocalColumn("ID_ANIMAL", L::Integer, "INTEGER"),
                         LocalColumn("POIDS", L::Float, "DOUBLE PRECISION"),
                         LocalColumn("DT_PESEE", L::Timestamp, "TIMESTAMP"),
                         LocalColumn("DT_EDIT", L::Timestamp, "TIMESTAMP")};
        Local.Tables = {local};
        // The last member lists the unique keys, each one a list of columns: here a single key on
        // id alone.
        TRemoteSchemaTable remote{QStringLiteral("poids"), {}, {{QStringLiteral("id")}}};
        // The same order as the local columns, so RemoteColumn(2) is the partner of LocalPoids(),
        // and dt_edit comes last for removeLast().
        remote.Columns = {{QStringLiteral("id"), R::Integer, QStringLiteral("int")},
                          {QStringLiteral("id_animal"), R::Integer, QStringLiteral("int")},
                          {QStringLiteral("poids"), R::Float, QStringLiteral("double")},
                          {QStringLiteral("dt_pesee"), R::DateTime, QStringLiteral("datetime")},
                          {QStringLiteral("dt_edit"), R::DateTime, QStringLiteral("datetime")}};
        Remote.Tables = {remote};
    }

    void Map(const char *mysql, const char *local, qint32 type)
    {
        auto field = std::make_unique<TSynchroField>();
        field->MySQLFieldName = QString::fromLatin1(mysql);
        field->LocalFieldName = QString::fromLatin1(local);
        field->FieldType = type;
        // The table takes ownership of the field, so later changes reach it through
        // Table.Fields.Items().
        Table.Fields.Add(std::move(field));
    }
    static TLocalSchemaColumn LocalColumn(const char *name, L kind, const char *type)
    {
        TLocalSchemaColumn column;
        column.Name = QString::fromLatin1(name);
        column.Kind = kind;
        column.TypeName = QString::fromLatin1(type);
        return column;
    }
    // Both accessors return references into the lists, so assigning to them changes what the
    // checks read. They count from 0 and need the table and the column to be there still: after
    // Tables.clear() or a removed column, an index may point at nothing or at another column.
    TLocalSchemaColumn &LocalPoids() { return Local.Tables[0].Columns[2]; }
    TRemoteSchemaColumn &RemoteColumn(int index) { return Remote.Tables[0].Columns[index]; }
};

using TChange = std::function<void(TPoids &)>;

} // namespace

// QFETCH and addColumn carry the change through QVariant, which needs the type declared to Qt, at
// global scope and ahead of its first use.
Q_DECLARE_METATYPE(TChange)

// The mappings held against both tables, without a server: each mismatch gives its line, and only those.
class TstMappingCheck : public QObject
{
    Q_OBJECT

private slots:
    // An empty list is a demand too: that side must stay silent. This is how a row shows which of
    // the two checks owns a mismatch.
    void mismatches_data()
    {
        QTest::addColumn<TChange>("change");
        QTest::addColumn<QStringList>("local");
        QTest::addColumn<QStringList>("remote");

        // The unchanged set must give nothing on either side; without that, the lines of the other
        // rows could not be put down to their change.
        QTest::newRow("as the practice has it") << TChange([](TPoids &) {}) << QStringList() << QStringList();

        // the local side
        QTest::newRow("local column missing")
            << TChange([](TPoids &p) { p.Table.Fields.Items(2).LocalFieldName = QStringLiteral("POID"); })
            << QStringList{"poids : la colonne POID (CN_3) n'existe pas dans la table CliniNova poids"}
            << QStringList();
        // One line stands for the whole table, not one for each of its four mappings, and the
        // remote check stays silent even though it is handed a local schema without the table.
        QTest::newRow("local table missing")
            << TChange([](TPoids &p) { p.Local.Tables.clear(); })
            << QStringList{"poids : la table poids n'existe pas dans la base CliniNova"} << QStringList();
        // The last column is DT_EDIT. No mapping names it, so this line can only come from a check
        // made apart from the mappings.
        QTest::newRow("local DT_EDIT missing")
            << TChange([](TPoids &p) { p.Local.Tables[0].Columns.removeLast(); })
            << QStringList{"poids : la colonne DT_EDIT, où le programme lit la date de modification de chaque fiche, "
                           "n'existe pas dans la table CliniNova poids"}
            << QStringList();
        // The mapping says poids and the schema says POIDS: local names are compared without
        // regard to case.
        QTest::newRow("local name in small letters is the same column")
            << TChange([](TPoids &p) { p.Table.Fields.Items(2).LocalFieldName = QStringLiteral("poids"); })
            << QStringList() << QStringList();
        QTest::newRow("a type no field reads")
            << TChange([](TPoids &p) {
                   // The type name is changed with the kind because the message quotes it. The
                   // remote side still sees a number going into a double and has nothing to say.
                   p.LocalPoids().Kind = L::Unreadable;
                   p.LocalPoids().TypeName = QStringLiteral("ARRAY");
               })
            << QStringList{"poids : la colonne CliniNova POIDS (CN_3) est de type ARRAY, que ce programme ne sait pas "
                           "lire"}
            << QStringList();
        // Type 5 on a DOUBLE PRECISION column is wrong twice: the number cannot be read as a date,
        // and the MySQL double does not take one. Each side tells its own half.
        QTest::newRow("a date from a number")
            << TChange([](TPoids &p) { p.Table.Fields.Items(2).FieldType = 5; })
            << QStringList{"poids : la colonne CliniNova POIDS (CN_3), de type DOUBLE "
                           "PRECISION, ne peut pas être lue comme une date (Type_3=5)"}
            << QStringList{"poids : la colonne MySQL poids (MySQL_3), de type double, "
                           "ne prend pas une date (Type_3=5, de la colonne CliniNova "
                           "POIDS de type DOUBLE PRECISION)"};
        // The remote column becomes a bigint along with the type, so the integer would fit there
        // and the local line is the only one left.
        QTest::newRow("an integer from a time stamp") << TChange([](TPoids &p) {
            p.Table.Fields.Items(3).FieldType = 2;
            p.RemoteColumn(3) = {QStringLiteral("dt_pesee"), R::Integer, QStringLiteral("bigint")};
        })
                                                      << QStringList{"poids : la colonne CliniNova DT_PESEE (CN_4), de "
                                                                     "type TIMESTAMP, ne peut pas être lue comme "
                                                                     "un nombre entier (Type_4=2)"}
                                                      << QStringList();
        // a text column may hold numbers and dates: its rows tell, one by one
        QTest::newRow("a number from a text column") << TChange([](TPoids &p) {
            p.LocalPoids().Kind = L::Text;
            p.LocalPoids().TypeName = QStringLiteral("VARCHAR(10)");
        }) << QStringList() << QStringList();
        // Type 0 is held against neither column's kind, so it passes on both sides.
        QTest::newRow("a type that sends NULL")
            << TChange([](TPoids &p) { p.Table.Fields.Items(2).FieldType = 0; }) << QStringList() << QStringList();

        // the remote side
        QTest::newRow("remote table missing") << TChange([](TPoids &p) { p.Remote.Tables.clear(); }) << QStringList()
                                              << QStringList{"poids : la table MySQL poids n'existe pas"};
        // Only the MySQL name of the second mapping changes, so the local check still finds
        // ID_ANIMAL, and the remote line carries the number 2 from Items(1).
        QTest::newRow("remote column missing")
            << TChange([](TPoids &p) { p.Table.Fields.Items(1).MySQLFieldName = QStringLiteral("animal"); })
            << QStringList()
            << QStringList{"poids : la colonne MySQL animal (MySQL_2) n'existe pas dans la table MySQL poids"};
        QTest::newRow("remote name in capitals is the same column")
            << TChange([](TPoids &p) { p.Table.Fields.Items(1).MySQLFieldName = QStringLiteral("ID_ANIMAL"); })
            << QStringList() << QStringList();
        // As on the local side, dt_edit is looked for without a mapping.
        QTest::newRow("remote dt_edit missing")
            << TChange([](TPoids &p) { p.Remote.Tables[0].Columns.removeLast(); }) << QStringList()
            << QStringList{"poids : la colonne MySQL dt_edit, qui reçoit la date de modification de chaque fiche, "
                           "n'existe pas dans la table MySQL poids"};
        QTest::newRow("remote dt_edit as a date alone")
            << TChange([](TPoids &p) {
                   // The column is there under its name; only its kind is wrong. A plain date
                   // would lose the time of the change.
                   p.RemoteColumn(4) = {QStringLiteral("dt_edit"), R::Date, QStringLiteral("date")};
               })
            << QStringList()
            << QStringList{"poids : la colonne MySQL dt_edit est de type date : elle doit tenir une date et une heure "
                           "(DATETIME)"};
        // Shared by the three rows that leave id without a key of its own. The text names both
        // ends of the mapping, id in MySQL and ID in the local table.
        const QString noKey = QStringLiteral("poids : la table MySQL poids n'a ni clé primaire ni clé unique sur la "
                                             "seule colonne id, que remplit ID : une fiche envoyée de nouveau y serait "
                                             "ajoutée une seconde fois au lieu d'être mise à jour");
        QTest::newRow("no key") << TChange([](TPoids &p) { p.Remote.Tables[0].UniqueKeys.clear(); }) << QStringList()
                                << QStringList{noKey};
        // A key on the pair is not enough: (1, 7) and (1, 8) may both stand in the table, so it
        // does not stop the same id from coming in twice.
        QTest::newRow("key of two columns") << TChange([](TPoids &p) {
            p.Remote.Tables[0].UniqueKeys = {{QStringLiteral("id"), QStringLiteral("id_animal")}};
        }) << QStringList() << QStringList{noKey};
        // The key that counts may come anywhere in the list and in any case: the first key, on n,
        // is passed over, and ID matches the mapped id.
        QTest::newRow("unique key on the column of ID") << TChange([](TPoids &p) {
            p.Remote.Tables[0].UniqueKeys = {{QStringLiteral("n")}, {QStringLiteral("ID")}};
        }) << QStringList() << QStringList();
        QTest::newRow("text into an integer column")
            << TChange([](TPoids &p) {
                   // All four settings are needed. With POIDS still a DOUBLE PRECISION, type 1
                   // would send the text of a number, which a number column takes; only a VARCHAR
                   // source makes the text doubtful for an int.
                   p.Table.Fields.Items(2).FieldType = 1;
                   p.LocalPoids().Kind = L::Text;
                   p.LocalPoids().TypeName = QStringLiteral("VARCHAR(10)");
                   p.RemoteColumn(2) = {QStringLiteral("poids"), R::Integer, QStringLiteral("int")};
               })
            << QStringList()
            << QStringList{"poids : la colonne MySQL poids (MySQL_3), de type int, ne prend pas du texte (Type_3=1, de "
                           "la colonne CliniNova POIDS de type VARCHAR(10))"};
        // the text of a number is a number: a BIGINT travels whole that way
        QTest::newRow("the text of a number into a number column")
            << TChange([](TPoids &p) { p.Table.Fields.Items(2).FieldType = 1; }) << QStringList() << QStringList();
        // The local side can read a time stamp as text, so it is silent; the datetime column
        // refuses text even when it comes from a time stamp.
        QTest::newRow("text into a date column")
            << TChange([](TPoids &p) { p.Table.Fields.Items(3).FieldType = 1; }) << QStringList()
            << QStringList{"poids : la colonne MySQL dt_pesee (MySQL_4), de type "
                           "datetime, ne prend pas du texte (Type_4=1, de la "
                           "colonne CliniNova DT_PESEE de type TIMESTAMP)"};
        QTest::newRow("a number into a date column")
            << TChange([](TPoids &p) {
                   // The mapping keeps its type 4, so the local reading stays right and only the
                   // MySQL column is at odds with it.
                   p.RemoteColumn(2) = {QStringLiteral("poids"), R::Date, QStringLiteral("date")};
               })
            << QStringList()
            << QStringList{
                   "poids : la colonne MySQL poids (MySQL_3), de type date, ne prend pas un nombre (Type_3=4, de "
                   "la colonne CliniNova POIDS de type DOUBLE PRECISION)"};
        // The reverse of the text sent to a date column: a text column takes a date, so the check
        // is not symmetrical.
        QTest::newRow("a date into a text column") << TChange([](TPoids &p) {
            p.RemoteColumn(3) = {QStringLiteral("dt_pesee"), R::Text, QStringLiteral("varchar(20)")};
        }) << QStringList() << QStringList();
        QTest::newRow("several at once")
            << TChange([](TPoids &p) {
                   // The check goes on after its first finding, and the missing column is told
                   // before the missing key.
                   p.Table.Fields.Items(1).MySQLFieldName = QStringLiteral("animal");
                   p.Remote.Tables[0].UniqueKeys.clear();
               })
            << QStringList()
            << QStringList{"poids : la colonne MySQL animal (MySQL_2) n'existe pas dans la table MySQL poids", noKey};
    }
    void mismatches()
    {
        QFETCH(TChange, change);
        QFETCH(QStringList, local);
        QFETCH(QStringList, remote);
        TPoids poids;
        change(poids);
        // The local check needs no remote schema, so its lines cannot depend on what a change did
        // to the MySQL side.
        QCOMPARE(LocalMismatches(poids.Table, poids.Local), local);
        // The local schema goes along because the remote check uses it: for the source type quoted
        // in its messages, and to tell the text of a number from any other text.
        QCOMPARE(RemoteMismatches(poids.Table, poids.Remote, &poids.Local), remote);
    }

    // Without the local side, only what the remote side shows is held.
    void remoteAloneHoldsWhatItShows()
    {
        // The first half repeats the row that sends text into an integer column, but with nullptr
        // in place of the local schema. The source's kind is then unknown, the text might be that
        // of a number, and no line is given.
        TPoids poids;
        poids.Table.Fields.Items(2).FieldType = 1;
        poids.LocalPoids().Kind = L::Text;
        poids.RemoteColumn(2) = {QStringLiteral("poids"), R::Integer, QStringLiteral("int")};
        QCOMPARE(RemoteMismatches(poids.Table, poids.Remote, nullptr), QStringList());
        // This removes the id column but leaves the unique key on id, so the missing column is the
        // one line expected. The columns behind it move down by one, so RemoteColumn(2) would now
        // be dt_pesee.
        poids.Remote.Tables[0].Columns.removeFirst();
        QCOMPARE(RemoteMismatches(poids.Table, poids.Remote, nullptr),
                 QStringList{"poids : la colonne MySQL id (MySQL_1) n'existe pas dans la table MySQL poids"});
    }
};

// The checks work on values in memory; a QCoreApplication without a display is enough to run them.
QTEST_GUILESS_MAIN(TstMappingCheck)
#include "tst_sync_mapping_check.moc"
