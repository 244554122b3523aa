/*
 * Scans a statement once from left to right, copying its text and replacing each named parameter
 * with a question mark. Each branch takes a whole token and moves the index past it, so colons
 * within quotes or comments never reach the parameter branch.
 */
#include "db/u_db_sql_params.h"

namespace {

bool IsNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool IsNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

} // namespace

TPositionalSql ToPositionalSql(const QString &sql)
{
    TPositionalSql result;
    result.Text.reserve(sql.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // a quoted text or name; a doubled quote stays inside it
            qsizetype end = i + 1;
            while (end < sql.size()) {
                if (sql.at(end) == c) {
                    // In 'it''s' the pair after "it" is skipped as a whole, and the scan ends at
                    // the last quote.
                    if (end + 1 < sql.size() && sql.at(end + 1) == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            // Without a closing quote, end is the text's size: mid copies what is left and the
            // loop stops.
            result.Text += sql.mid(i, end - i + 1);
            i = end + 1;
        } else if (c == QLatin1Char('-') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = end < 0 ? sql.size() : end;
            result.Text += sql.mid(i, stop - i);
            i = stop;
        } else if (c == QLatin1Char('/') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? sql.size() : end + 2;
            result.Text += sql.mid(i, stop - i);
            i = stop;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && IsNameStart(sql.at(i + 1))) {
            // "a = :id OR b = :id" becomes "a = ? OR b = ?" with the names id and id. A colon
            // before a digit or an equals sign, as in 12:30 or :=, is copied unchanged.
            qsizetype end = i + 1;
            while (end < sql.size() && IsNamePart(sql.at(end)))
                ++end;
            result.Names.append(sql.mid(i + 1, end - i - 1));
            result.Text += QLatin1Char('?');
            i = end;
        } else {
            result.Text += c;
            ++i;
        }
    }
    return result;
}
