/*
 * Checks how ToPositionalSql turns :name parameters into ? marks. The names come back in the order
 * of the marks, so that a value can be bound to each position.
 */
#include "db/u_db_sql_params.h"

#include <QTest>

class TstSqlParams : public QObject
{
    Q_OBJECT

private slots:
    void namedToPositional_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("window bounds") << "where (DT_EDIT>:DT_EDIT_LAST_DATETIME) and (DT_EDIT<=:DT_EDIT_NOW)"
                                       << "where (DT_EDIT>?) and (DT_EDIT<=?)"
                                       << QStringList({"DT_EDIT_LAST_DATETIME", "DT_EDIT_NOW"});
        // A name is listed once for each use: two names used twice give four marks and the list a,
        // dt_edit, a, dt_edit. Merging the repeats would leave the last two marks without a value.
        QTest::newRow("a name used twice")
            << "insert into t (a, dt_edit)\nVALUES (:a, :dt_edit)\nON DUPLICATE KEY UPDATE\na=:a, dt_edit=:dt_edit"
            << "insert into t (a, dt_edit)\nVALUES (?, ?)\nON DUPLICATE KEY UPDATE\na=?, dt_edit=?"
            << QStringList({"a", "dt_edit", "a", "dt_edit"});
        QTest::newRow("colons in quotes and comments stay")
            << "select ':x', \":y\", `:z` -- :c\nfrom t /* :d */ where a=:e"
            << "select ':x', \":y\", `:z` -- :c\nfrom t /* :d */ where a=?" << QStringList({"e"});
        // The doubled quote does not end the text, so :no is still quoted and stays. Only :ID
        // after the closing quote is replaced.
        QTest::newRow("doubled quote inside a text") << "select 'it''s :no' from t where ID=:ID"
                                                     << "select 'it''s :no' from t where ID=?" << QStringList({"ID"});
        QTest::newRow("colon without a name") << "select a: from t"
                                              << "select a: from t" << QStringList();
        QTest::newRow("accented and dollar names") << "a=:prénom$1"
                                                   << "a=?" << QStringList({"prénom$1"});
    }

    void namedToPositional()
    {
        QFETCH(QString, sql);
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        const TPositionalSql result = ToPositionalSql(sql);
        QCOMPARE(result.Text, text);
        QCOMPARE(result.Names, names);
    }
};

QTEST_GUILESS_MAIN(TstSqlParams)
#include "tst_db_sql_params.moc"
