/*
 * Prepares the data that the benchmark measures against. BuildDatabase creates the practice
 * database, counts its rows per table and marks a share of the generated ones as changed. The two
 * other functions start from a program folder whose settings are loaded first: one dumps each
 * table to a text file with a matching load script, the other lists the IDs in the resume files.
 * Rows are read through ForEachLocalRow, and the totals go to standard output as a keyword and a
 * number.
 */
#include "u_bench_prepare.h"

#include "core/u_objet_TContext.h"
#include "db/u_db_local.h"
#include "fixtures/u_practice_fixture.h"
#include "support/u_exceptions.h"
#include "u_bench_dates.h"
#include "u_bench_local.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <numeric>

namespace {

// Qt::endl flushes, so a reader on a pipe gets the line at once.
void Print(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

void OpenForWriting(QFile &file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Impossible d'écrire %1 : %2").arg(file.fileName(), file.errorString()));
}

struct TTableSize
{
    qint64 All = 0;
    qint64 Generated = 0;
};

// An aggregate without grouping returns exactly one row, even for an empty table, so the visitor
// runs once and fills both counts.
TTableSize SizeOf(const QString &path, const QString &table)
{
    TTableSize size;
    ForEachLocalRow(path, TContext::DefaultCliniNovaDatabaseUser, TContext::DefaultCliniNovaDatabasePassword,
                    QStringLiteral("select count(*) as ALL_ROWS, sum(case when ID >= %2 then 1 else 0 end) as "
                                   "GENERATED_ROWS from %1")
                        .arg(table)
                        .arg(TPracticeFixedRows::FirstGeneratedId),
                    [&](const TLocalQuery &row) {
                        size.All = row.FieldByName(QStringLiteral("ALL_ROWS")).AsInteger();
                        size.Generated = row.FieldByName(QStringLiteral("GENERATED_ROWS")).AsInteger();
                    });
    return size;
}

// Moves the DT_EDIT of `count` generated rows of the table, evenly spaced among its IDs, to ChangedAt.
void ChangeRows(const QString &path, const QString &table, qint64 generated, qint64 count)
{
    // Also keeps the division below from dividing by zero.
    if (count <= 0)
        return;
    // With 1000 generated rows and a count of 300 the step is 3, and the update takes each third
    // ID from the first up to first + 899, which makes 300. This relies on generated IDs without
    // gaps and on a count no greater than the generated rows, since a step of 0 selects nothing
    // sensible.
    const qint64 step = generated / count;
    const qint64 first = TPracticeFixedRows::FirstGeneratedId;
    TPracticeFixture::ExecuteLocal(
        path,
        QStringLiteral("update %1 set DT_EDIT = ? where ID >= %2 and ID < %3 and mod(ID - %2, %4) = 0")
            .arg(table)
            .arg(first)
            .arg(first + step * count)
            .arg(step),
        {QVariant::fromValue(TBenchDates::ChangedAt)});
}

// As the engine sends them: text as it is read (NULL as an empty text), flags of character columns as
// 1 for exactly "T", date-times to the microsecond, NULL date-times as NULL.
QString TsvValue(const TLocalField &field, qint32 fieldType)
{
    switch (fieldType) {
    case sftText: {
        // The backslash is replaced first; done later, it would double the backslashes that the
        // tab and newline replacements put in.
        QString text = field.AsString();
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('\t'), QLatin1String("\\t"))
            .replace(QLatin1Char('\n'), QLatin1String("\\n"));
        return text;
    }
    case sftInteger:
        return QString::number(field.AsInteger());
    case sftFlag:
        if (field.IsCharacter())
            return field.AsString() == QLatin1String("T") ? QStringLiteral("1") : QStringLiteral("0");
        return QString::number(field.AsInteger());
    case sftFloat:
        // Seventeen significant digits are enough to get the same double back from the text.
        return QString::number(field.AsFloat(), 'g', 17);
    case sftDateTime: {
        // LOAD DATA reads \N as NULL, whereas an empty field would not be one.
        if (field.IsNull())
            return QStringLiteral("\\N");
        const TDateTime value = field.AsDateTime();
        // Zero-padded parts keep the fraction right: 5 microseconds must become .000005, not .5.
        // ChangedAt comes out as 2025-06-01 12:00:00.000000.
        return value.Date().toString(Qt::ISODate) + QStringLiteral(" %1:%2:%3.%4")
                                                        .arg(value.Hour(), 2, 10, QLatin1Char('0'))
                                                        .arg(value.Minute(), 2, 10, QLatin1Char('0'))
                                                        .arg(value.Second(), 2, 10, QLatin1Char('0'))
                                                        .arg(value.Microsecond(), 6, 10, QLatin1Char('0'));
    }
    default:
        return QStringLiteral("\\N");
    }
}

} // namespace

void BuildDatabase(const QString &path, int clients, int changed)
{
    TPracticeFixture::CreateLocalDatabase(path, TPracticeRows{clients});
    // The fixed row that tests a mapping beyond 32 bits would make every full upload log an error.
    TPracticeFixture::ExecuteLocal(path, QStringLiteral("update events set QUANTITE = 1 where QUANTITE > 2147483647"));

    // Only the table definitions of this context are used; the database is reached through the
    // path given.
    const TContext names{QString()};
    qint64 rows = 0;
    qint64 generatedTotal = 0;
    QList<qint64> generated;
    for (const TTableDef *table : names.Tables) {
        const TTableSize size = SizeOf(path, table->TableName);
        rows += size.All;
        generated.append(size.Generated);
        generatedTotal += size.Generated;
    }
    // Shared by size; what rounding leaves over goes to the biggest table.
    changed = int(std::min<qint64>(changed, generatedTotal));
    // With 600, 300 and 100 generated rows and 55 to change, the integer divisions give 33, 16 and
    // 5. The missing one goes to the first table, which then changes 34.
    QList<qint64> shares;
    for (const qint64 size : generated)
        shares.append(generatedTotal > 0 ? changed * size / generatedTotal : 0);
    const auto biggest = std::max_element(generated.begin(), generated.end()) - generated.begin();
    shares[biggest] += changed - std::accumulate(shares.begin(), shares.end(), qint64(0));
    // The lists of sizes and shares were filled in table order, so one index serves all three.
    for (qsizetype i = 0; i < names.Tables.size(); ++i)
        ChangeRows(path, names.Tables[i]->TableName, generated[i], shares[i]);

    Print(QStringLiteral("ROWS %1").arg(rows));
    Print(QStringLiteral("CHANGED %1").arg(changed));
}

void ExportForLoadData(const QString &appFolder, const QString &folder)
{
    TContext context(appFolder);
    context.Load();
    QDir().mkpath(folder);
    QFile script(QDir(folder).filePath(QStringLiteral("load.sql")));
    OpenForWriting(script);
    QTextStream statements(&script);
    for (const TTableDef *table : context.Tables) {
        // These three lists run in parallel: position i holds the local column, its MySQL name and
        // the type that decides how the value is written. Whatever is added to one must be added
        // to the others.
        QStringList local;
        QStringList remote;
        QList<qint32> types;
        for (qsizetype i = 0; i < table->Fields.Count(); ++i) {
            local.append(table->Fields.Items(i).LocalFieldName);
            remote.append(table->Fields.Items(i).MySQLFieldName);
            types.append(table->Fields.Items(i).FieldType);
        }
        local.append(QStringLiteral("DT_EDIT"));
        remote.append(QStringLiteral("dt_edit"));
        types.append(sftDateTime);

        // An absolute path, so that the load statement does not depend on the client's working
        // directory.
        const QString fileName = QDir(folder).absoluteFilePath(table->TableName + QStringLiteral(".tsv"));
        QFile file(fileName);
        OpenForWriting(file);
        // Declared after the file, so it is destroyed first and flushes its buffer while the file
        // is still open.
        QTextStream out(&file);
        ForEachLocalRow(
            context.CliniNovaDatabasePathFileName, context.CliniNovaDatabaseUser, context.CliniNovaDatabasePassword,
            QStringLiteral("select ") + local.join(QStringLiteral(", ")) + QStringLiteral(" from ") + table->TableName,
            [&](const TLocalQuery &row) {
                for (qsizetype i = 0; i < local.size(); ++i) {
                    if (i > 0)
                        out << '\t';
                    out << TsvValue(row.FieldByName(local[i]), types[i]);
                }
                out << '\n';
            });
        // The path ends up inside a quoted SQL string, where a backslash or a quote has to be
        // escaped.
        QString quoted = fileName;
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
        // No FIELDS or LINES clause is given, so the defaults apply: tab, newline and backslash
        // escapes, just what was written above. The column list ties the fields to the MySQL
        // columns by position.
        statements << "LOAD DATA LOCAL INFILE '" << quoted << "' INTO TABLE " << table->TableName
                   << " CHARACTER SET utf8mb4 (" << remote.join(QStringLiteral(", ")) << ");\n";
    }
}

void WriteFullResumeFiles(const QString &appFolder)
{
    TContext context(appFolder);
    context.Load();
    qint64 count = 0;
    for (const TTableDef *table : context.Tables) {
        // The folder and the name are joined as they are, with no separator put between them.
        QFile file(appFolder + table->GetResumeFileName());
        OpenForWriting(file);
        QTextStream out(&file);
        ForEachLocalRow(context.CliniNovaDatabasePathFileName, context.CliniNovaDatabaseUser,
                        context.CliniNovaDatabasePassword,
                        QStringLiteral("select ID from ") + table->TableName + QStringLiteral(" order by ID"),
                        [&](const TLocalQuery &row) {
                            // One ID to a line, ended by CR and LF; the count runs on across the
                            // tables.
                            out << row.FieldByName(QStringLiteral("ID")).AsInteger() << "\r\n";
                            ++count;
                        });
    }
    Print(QStringLiteral("IDS %1").arg(count));
}
