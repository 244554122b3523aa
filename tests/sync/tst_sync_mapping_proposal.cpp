/*
 * These cases follow a local table on its way to MySQL: which mappings are proposed for its
 * columns, how one-character texts are found to be flags, which names are refused, and what CREATE
 * or ALTER statement makes the remote side. Schemas are built by hand with Column() and mappings
 * with Map(), and the SQL is compared as text, never run. The steps share no state: the result of
 * one, such as the candidates or the missing columns, is handed to the next as an argument.
 */
#include "core/u_objet_TTableDef.h"
#include "db/u_db_local_schema.h"
#include "db/u_db_remote_schema.h"
#include "sync/u_sync_mapping_proposal.h"
#include "sync/u_sync_mysql_reserved_words.h"
#include "sync/u_sync_remote_tables.h"

#include <QTest>

namespace {

using L = TLocalColumnKind;

// A zero stands for a size that the kind does not use: a text gives only its length, an integer
// its bits, and a NUMERIC its bits, precision and scale.
TLocalSchemaColumn Column(const QString &name, L kind, const QString &type, int length = 0, int bits = 0,
                          int precision = 0, int scale = 0)
{
    TLocalSchemaColumn column;
    column.Name = name;
    column.Kind = kind;
    column.TypeName = type;
    column.Length = length;
    // Derived from the type's text, so the two cannot disagree: VARCHAR(60) is varying, CHAR(5) is
    // not.
    column.Varying = type.startsWith(QStringLiteral("VARCHAR"));
    column.Bits = bits;
    column.Precision = precision;
    column.Scale = scale;
    return column;
}

// Fields keep the order of the calls, and the column order in the expected SQL follows it.
void Map(TTableDef &table, const QString &mysql, const QString &local, qint32 type)
{
    auto field = std::make_unique<TSynchroField>();
    field->MySQLFieldName = mysql;
    field->LocalFieldName = local;
    field->FieldType = type;
    table.Fields.Add(std::move(field));
}

} // namespace

// Needed for the column to travel through QVariant from the data rows to QFETCH; it must stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(TLocalSchemaColumn)

// The mappings proposed from a local table, and the MySQL columns made for them, without a server.
class TstMappingProposal : public QObject
{
    Q_OBJECT

private slots:
    // A row gives either a MySQL type and an empty reason, or a reason with type 0 and an empty
    // MySQL type. The flag column says whether the caller has already found the column to hold
    // only flags.
    void eachColumnGetsTheTypeItsKindCallsFor_data()
    {
        QTest::addColumn<TLocalSchemaColumn>("column");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("notProposed");
        QTest::newRow("varchar") << Column("NOM", L::Text, "VARCHAR(60)", 60) << false << 1 << "VARCHAR(60)"
                                 << "";
        QTest::newRow("char") << Column("CODE", L::Text, "CHAR(5)", 5) << false << 1 << "CHAR(5)"
                              << "";
        QTest::newRow("char(1) of codes") << Column("SEXE", L::Text, "CHAR(1)", 1) << false << 1 << "CHAR(1)"
                                          << "";
        // The same CHAR(1) as the row before, told apart only by the flag: the declaration alone
        // cannot show what the rows hold, so the caller must say it.
        QTest::newRow("char(1) of T and F") << Column("ACTIF", L::Text, "CHAR(1)", 1) << true << 3 << "TINYINT"
                                            << "";
        QTest::newRow("text blob") << Column("NOTE", L::TextBlob, "BLOB SUB_TYPE TEXT") << false << 1 << "LONGTEXT"
                                   << "";
        QTest::newRow("smallint") << Column("RANG", L::Integer, "SMALLINT", 0, 16) << false << 2 << "SMALLINT"
                                  << "";
        QTest::newRow("integer") << Column("ID_CLIENT", L::Integer, "INTEGER", 0, 32) << false << 2 << "INT"
                                 << "";
        // 32 bits are what type 2 reads: a wider integer goes as a double, whole up to 15 digits
        QTest::newRow("bigint") << Column("QUANTITE", L::Integer, "BIGINT", 0, 64) << false << 4 << "BIGINT"
                                << "";
        // No MySQL integer is 128 bits wide, so the column becomes a decimal of 38 digits, the
        // most a signed 128-bit number can fill whole.
        QTest::newRow("int128") << Column("GRAND", L::Integer, "INT128", 0, 128) << false << 4 << "DECIMAL(38,0)"
                                << "";
        QTest::newRow("numeric of 15 digits")
            << Column("MONTANT", L::Fixed, "NUMERIC(15, 2)", 0, 64, 15, 2) << false << 4 << "DECIMAL(15,2)"
            << "";
        // The mapping's type stays 4 past the 15 digits a double surely keeps; precision and scale
        // still pass unchanged into the DECIMAL.
        QTest::newRow("numeric of 18 digits")
            << Column("TOTAL", L::Fixed, "NUMERIC(18, 4)", 0, 64, 18, 4) << false << 4 << "DECIMAL(18,4)"
            << "";
        QTest::newRow("double") << Column("POIDS", L::Float, "DOUBLE PRECISION") << false << 4 << "DOUBLE"
                                << "";
        QTest::newRow("date") << Column("NAISSANCE", L::Date, "DATE") << false << 5 << "DATE"
                              << "";
        // Four decimals of a second are kept for a mapped time stamp, unlike the dt_edit column
        // that the program adds itself, which is a plain DATETIME.
        QTest::newRow("timestamp") << Column("DT_PESEE", L::Timestamp, "TIMESTAMP") << false << 5 << "DATETIME(4)"
                                   << "";
        // A time of day goes as text: 09:30:00 fills the eight characters.
        QTest::newRow("time") << Column("HEURE", L::Time, "TIME") << false << 1 << "VARCHAR(8)"
                              << "";
        QTest::newRow("boolean") << Column("VU", L::Boolean, "BOOLEAN") << false << 3 << "TINYINT"
                                 << "";
        QTest::newRow("binary blob") << Column("IMAGE", L::BinaryBlob, "BLOB SUB_TYPE 0") << false << 0 << ""
                                     << "BLOB binaire : le programme n'envoie que du texte, des nombres et des dates";
        QTest::newRow("array") << Column("TABLEAU", L::Unreadable, "ARRAY") << false << 0 << ""
                               << "type ARRAY, que ce programme ne sait pas lire";
        // A name stored in small letters needs quotes, since without them SQL folds nom to NOM.
        // The type is an ordinary one, so the name alone causes the refusal.
        QTest::newRow("quoted name") << Column("nom", L::Text, "VARCHAR(60)", 60) << false << 0 << ""
                                     << "son nom ne s'écrit pas sans guillemets dans une requête";
        QTest::newRow("name with a blank") << Column("DATE VUE", L::Date, "DATE") << false << 0 << ""
                                           << "son nom ne s'écrit pas sans guillemets dans une requête";
        // The name is tested as it would be written in MySQL, in small letters, hence rank in the
        // message for RANK.
        QTest::newRow("reserved by MySQL") << Column("RANK", L::Integer, "INTEGER", 0, 32) << false << 0 << ""
                                           << "« rank » est un mot réservé de MySQL";
    }
    void eachColumnGetsTheTypeItsKindCallsFor()
    {
        QFETCH(TLocalSchemaColumn, column);
        QFETCH(bool, flag);
        QFETCH(int, type);
        QFETCH(QString, remote);
        QFETCH(QString, notProposed);
        TLocalSchemaTable table{QStringLiteral("divers"), {column}};
        // The set holds the local names of the columns known to be flags; an empty set makes each
        // column follow its declared type.
        const QList<TProposedMapping> proposal =
            ProposeMappings(table, flag ? QSet<QString>{column.Name} : QSet<QString>());
        // A refused column still comes back, with its reason, so the list accounts for it.
        QCOMPARE(proposal.size(), 1);
        const TProposedMapping &mapping = proposal.first();
        QCOMPARE(mapping.LocalFieldName, column.Name);
        // The MySQL name is the local one in small letters, and it is filled in even when the
        // column is refused.
        QCOMPARE(mapping.MySQLFieldName, column.Name.toLower());
        QCOMPARE(mapping.LocalType, column.TypeName);
        QCOMPARE(mapping.FieldType, type);
        QCOMPARE(mapping.NotProposed, notProposed);
        // A refused column has no MySQL type to compare. For the others, the proposal is turned
        // into a field as a configuration would hold it, which proves that the proposed type and
        // the local column together lead to the expected MySQL type.
        if (notProposed.isEmpty()) {
            TSynchroField field;
            field.MySQLFieldName = mapping.MySQLFieldName;
            field.LocalFieldName = mapping.LocalFieldName;
            field.FieldType = mapping.FieldType;
            QCOMPARE(RemoteColumnType(field, column), remote);
        }
    }

    void idIsRequiredAndDtEditLeftOut()
    {
        TLocalSchemaTable table{QStringLiteral("poids"),
                                {Column("ID", L::Integer, "INTEGER", 0, 32),
                                 Column("POIDS", L::Float, "DOUBLE PRECISION"),
                                 Column("DT_EDIT", L::Timestamp, "TIMESTAMP")}};
        const QList<TProposedMapping> proposal = ProposeMappings(table, {});
        // Three columns give two proposals. DT_EDIT needs no mapping because the statements below
        // add dt_edit by themselves; ID is marked as required, as it fills the key.
        QCOMPARE(proposal.size(), 2);
        QVERIFY(proposal.at(0).Required);
        QVERIFY(!proposal.at(1).Required);
    }

    // Candidates are texts of one character, CHAR or VARCHAR alike: NOM is too long and ID is no
    // text. Being a candidate proves nothing yet; the query looks at the rows.
    void flagCandidatesAreReadByTheirCodes()
    {
        TLocalSchemaTable table{QStringLiteral("clients"),
                                {Column("ID", L::Integer, "INTEGER", 0, 32), Column("ACTIF", L::Text, "CHAR(1)", 1),
                                 Column("NOM", L::Text, "VARCHAR(60)", 60), Column("SEXE", L::Text, "VARCHAR(1)", 1)}};
        const QStringList candidates = FlagCandidates(table);
        QCOMPARE(candidates, QStringList({"ACTIF", "SEXE"}));
        // The cast to octets makes ascii_val read the plain byte whatever the column's character
        // set: 84 is T and 70 is F.
        const QString actif = QStringLiteral("ascii_val(cast(ACTIF as varchar(4) character set octets))");
        const QString sexe = QStringLiteral("ascii_val(cast(SEXE as varchar(4) character set octets))");
        // Each candidate gives two answers, in the order of the list. The first is 1 when some row
        // holds T or F, the second when some row holds anything else, with null, a space (32) and
        // 0 left out of account. Rows T, F and null give 1 and 0; rows F and M give 1 and 1, so
        // SEXE would be seen to hold codes.
        QCOMPARE(FlagColumnsSql(table, candidates),
                 QStringLiteral("select max(case when %1 in (84, 70) then 1 else 0 end), "
                                "max(case when ACTIF is null or %1 in (84, 70, 32, 0) then 0 else 1 end), "
                                "max(case when %2 in (84, 70) then 1 else 0 end), "
                                "max(case when SEXE is null or %2 in (84, 70, 32, 0) then 0 else 1 end) from clients")
                     .arg(actif, sexe));
        // Without candidates there is nothing to select, so the result is empty and must not be
        // run.
        QCOMPARE(FlagColumnsSql(table, {}), QString());
    }

    // A word reserved by either MySQL or MariaDB counts, in any case. An underscore decides
    // nothing: year_month is reserved, dt_edit is not.
    void reservedWords_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("reserved");
        QTest::newRow("select") << "select" << true;
        QTest::newRow("key, in capitals") << "KEY" << true;
        QTest::newRow("offset, MariaDB's") << "offset" << true;
        QTest::newRow("rank, MySQL's") << "rank" << true;
        QTest::newRow("nom") << "nom" << false;
        QTest::newRow("libelle") << "libelle" << false;
        QTest::newRow("dt_edit") << "dt_edit" << false;
        QTest::newRow("with an underscore after a word") << "year_month" << true;
    }
    void reservedWords()
    {
        QFETCH(QString, name);
        QFETCH(bool, reserved);
        QCOMPARE(IsMySQLReservedWord(name), reserved);
    }

    void createTableHasItsKeyAndStamp()
    {
        TTableDef poids;
        poids.TableName = QStringLiteral("poids");
        Map(poids, "id", "ID", 2);
        Map(poids, "poids", "POIDS", 4);
        Map(poids, "dt_pesee", "DT_PESEE", 5);
        const TLocalSchemaTable local{
            QStringLiteral("poids"),
            {Column("ID", L::Integer, "INTEGER", 0, 32), Column("POIDS", L::Float, "DOUBLE PRECISION"),
             Column("DT_PESEE", L::Timestamp, "TIMESTAMP"), Column("DT_EDIT", L::Timestamp, "TIMESTAMP")}};
        // Only id is NOT NULL, as the primary key must be. dt_edit comes after the mapped columns
        // without being one of them, and the key lets a row sent again find the one already there.
        QCOMPARE(CreateTableSql(poids, local),
                 QStringLiteral("CREATE TABLE poids (id INT NOT NULL, poids DOUBLE NULL, dt_pesee DATETIME(4) NULL, "
                                "dt_edit DATETIME NULL, PRIMARY KEY (id)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));

        // The remote table has its id in capitals, which must count as present; otherwise the
        // ALTER would add a column that MySQL already has.
        const TRemoteSchemaTable remote{QStringLiteral("poids"),
                                        {{QStringLiteral("ID"), TRemoteColumnKind::Integer, QStringLiteral("int")}},
                                        {{QStringLiteral("ID")}}};
        const QStringList missing = MissingRemoteColumns(poids, remote);
        // Mapped columns come first, in the order of the mappings, then dt_edit.
        QCOMPARE(missing, QStringList({"poids", "dt_pesee", "dt_edit"}));
        // One statement adds them all, each with the type that CREATE TABLE would have given it.
        QCOMPARE(AddColumnsSql(poids, local, missing),
                 QStringLiteral("ALTER TABLE poids ADD COLUMN poids DOUBLE NULL, ADD COLUMN dt_pesee DATETIME(4) NULL, "
                                "ADD COLUMN dt_edit DATETIME NULL"));
        // Nothing missing gives no statement, rather than an ALTER TABLE without a clause.
        QCOMPARE(AddColumnsSql(poids, local, {}), QString());
    }

    // utf8mb4 takes four bytes a character: the widest texts become TEXT types until the row fits in what
    // MySQL allows a row.
    void wideTextsGiveWayUntilTheRowFits()
    {
        TTableDef notes;
        notes.TableName = QStringLiteral("notes");
        TLocalSchemaTable local{QStringLiteral("notes"), {Column("ID", L::Integer, "INTEGER", 0, 32)}};
        Map(notes, "id", "ID", 2);
        // In bytes these are 48000, 24000, 400 and 80000, together 152400, against the 65535 that
        // MySQL allows a row. Turning d into a TEXT type leaves 72400, still too much; turning a
        // as well leaves 24400, so b and c stay VARCHAR. The widest is put last to show that width
        // decides, not place.
        for (const auto &[name, length] : {std::pair{"a", 12000}, {"b", 6000}, {"c", 100}, {"d", 20000}}) {
            local.Columns.append(Column(QString::fromLatin1(name).toUpper(), L::Text,
                                        QStringLiteral("VARCHAR(%1)").arg(length), length));
            // Each name goes into both the schema and the mappings, because the statement takes
            // the order from the mappings and the length from the local column.
            Map(notes, QString::fromLatin1(name), QString::fromLatin1(name).toUpper(), 1);
        }
        // The TEXT type depends on the width: 48000 bytes fit in a TEXT, which ends at 65535,
        // while the 80000 of d need a MEDIUMTEXT. dt_edit is added although this local table has
        // no DT_EDIT.
        QCOMPARE(CreateTableSql(notes, local),
                 QStringLiteral("CREATE TABLE notes (id INT NOT NULL, a TEXT NULL, b VARCHAR(6000) NULL, "
                                "c VARCHAR(100) NULL, d MEDIUMTEXT NULL, dt_edit DATETIME NULL, PRIMARY KEY (id)) "
                                "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
    }
};

// Nothing here opens a window or a connection, so the main without a display is enough.
QTEST_GUILESS_MAIN(TstMappingProposal)
#include "tst_sync_mapping_proposal.moc"
