#include "u_sync_engine.h"

#include "u_common.h"
#include "u_exceptions.h"
#include "u_objet_THistory.h"
#include "u_objet_TTableDef.h"
#include "u_sync_statements.h"

namespace {

QString IdText(const TLocalQuery &source)
{
    try {
        return QString::number(source.FieldByName(QStringLiteral("ID")).AsInteger());
    } catch (const std::exception &) {
        return QStringLiteral("?");
    }
}

// Sets the parameter of one mapping from the current row, converted by its type code.
void BindField(TRemoteQuery &statement, const TSynchroField &mapping, const TLocalQuery &source)
{
    const QString &name = mapping.MySQLFieldName;
    switch (mapping.FieldType) {
    case sftText:
        statement.SetParamText(name, source.FieldByName(mapping.LocalFieldName).AsString());
        break;
    case sftInteger:
        statement.SetParamInteger(name, source.FieldByName(mapping.LocalFieldName).AsInteger());
        break;
    case sftFlag: {
        const TLocalField field = source.FieldByName(mapping.LocalFieldName);
        if (field.IsCharacter())
            statement.SetParamInteger(name, field.AsString() == QLatin1String("T") ? 1 : 0);
        else
            statement.SetParamInteger(name, field.AsInteger());
        break;
    }
    case sftFloat:
        statement.SetParamFloat(name, source.FieldByName(mapping.LocalFieldName).AsFloat());
        break;
    case sftDateTime: {
        const TLocalField field = source.FieldByName(mapping.LocalFieldName);
        if (field.IsNull())
            statement.SetParamNull(name);
        else
            statement.SetParamDateTime(name, field.AsDateTime());
        break;
    }
    default:
        statement.SetParamNull(name);
        break;
    }
}

} // namespace

bool TSyncEngine::doSelectRecordChangedOnDatabaseLocale(TTableDef &table, const TDateTime &dateTimeNow)
{
    bool result = true;
    try {
        if (!table.CanSynchro)
            return true;
        CheckMappings(table);
        Query.Close();
        Query.ClearSQL();
        for (const QString &line : ChangeScanLines(table))
            Query.AddSQL(line);
        Query.SetParamDateTime(QStringLiteral("DT_EDIT_LAST_DATETIME"), FHistory.LastDateTimeSynchroFrom);
        Query.SetParamDateTime(QStringLiteral("DT_EDIT_NOW"), dateTimeNow);
        Query.Open();
        DoEvents();
        if (!FRunning) {
            AddToLog(QStringLiteral("Break"));
            return result;
        }
        if (!Query.IsEmpty()) {
            if (!EnsureDatabaseDistante()) {
                result = false;
            } else {
                DoEvents();
                if (!FRunning) {
                    AddToLog(QStringLiteral("Break"));
                    return result;
                }
                while (!Query.Eof()) {
                    DoEvents();
                    if (!FRunning) {
                        AddToLog(QStringLiteral("Break"));
                        Query.Next();
                        break;
                    }
                    if (!doSynchroRecord(table, Query))
                        result = false; // a failed row does not stop the others
                    Query.Next();
                }
            }
        }
        Query.Close();
    } catch (const std::exception &error) {
        result = false;
        AddToLog(QStringLiteral("exception: doSelectRecordChangedOnDatabaseLocale(") + table.TableName +
                 QStringLiteral("): ") + ErrorMessage(error));
    }
    return result;
}

bool TSyncEngine::doSynchroRecord(TTableDef &table, TLocalQuery &source)
{
    bool result = false;
    if (!table.CanSynchro)
        return false;
    std::unique_ptr<TRemoteQuery> statement;
    if (!FConnection || !CreateQuery(*FConnection, statement))
        return false;
    try {
        CheckMappings(table);
        statement->ClearSQL();
        for (const QString &line : UpsertLines(table))
            statement->AddSQL(line);
        // A row without a time stamp is sent without one rather than with a made-up date.
        const TLocalField edited = source.FieldByName(QStringLiteral("DT_EDIT"));
        if (edited.IsNull())
            statement->SetParamNull(QStringLiteral("dt_edit"));
        else
            statement->SetParamDateTime(QStringLiteral("dt_edit"), edited.AsDateTime());
        for (qsizetype i = 0; i < table.Fields.Count(); ++i)
            BindField(*statement, table.Fields.Items(i), source);
        statement->ExecSQL();
        result = true;
        AddToLog(QStringLiteral("synchro ") + table.TableName + QStringLiteral(" ID=") +
                 QString::number(source.FieldByName(QStringLiteral("ID")).AsInteger()));
    } catch (const std::exception &error) {
        AddToLog(QStringLiteral("error synchro ") + table.TableName + QStringLiteral(" ID=") + IdText(source));
        AddToLog(QStringLiteral("exception: ") + ErrorMessage(error));
    }
    return result;
}
