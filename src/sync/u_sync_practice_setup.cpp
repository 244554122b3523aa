/*
 * Carries out two orders: proposing mappings for the tables that have none, and making in MySQL
 * the tables and columns that the mappings need. The second goes in phases: Plan reads both
 * schemas and collects what is missing, the user confirms tables and columns separately, then
 * Apply reads the remote schema again and runs the statements. Both orders work through FSessions
 * and write to FLog between a header and an end line. Errors that reach the sessions' callback are
 * only logged there, so a value set at the end of the work tells whether it got through.
 */
#include "sync/u_sync_practice_setup.h"

#include "core/u_objet_TContext.h"
#include "db/u_db_local_schema.h"
#include "db/u_db_remote_schema.h"
#include "support/u_exceptions.h"
#include "sync/u_sync_log.h"
#include "sync/u_sync_mapping_check.h"
#include "sync/u_sync_mysql_reserved_words.h"
#include "sync/u_sync_remote_tables.h"
#include "sync/u_sync_statements.h"

#include <algorithm>

namespace {

// Each order's name serves its header and its "FIN : " line, so that the two match in the log.
const QString OrderPropose = QStringLiteral("proposer les correspondances");
const QString OrderCreate = QStringLiteral("créer les tables manquantes dans MySQL");

QStringList TableNames(const QList<const TTableDef *> &tables)
{
    QStringList names;
    for (const TTableDef *table : tables)
        names.append(table->TableName);
    return names;
}

// The CHAR(1) columns of the table that hold T or F and nothing else but blanks.
QSet<QString> FlagColumns(TSessions &sessions, const TLocalSchemaTable &table)
{
    // The same list builds the statement and reads its result, which keeps names and value pairs
    // in step.
    const QStringList candidates = FlagCandidates(table);
    const QString sql = FlagColumnsSql(table, candidates);
    QSet<QString> flags;
    // No candidate, or a name that cannot stand unquoted: no column is then taken for a flag, and
    // the one-character columns are proposed as text.
    if (sql.isEmpty())
        return flags;
    // Uses the local database and transaction of the sessions, so it has to be called from within
    // the work of RunInSessions.
    TLocalQuery query(sessions.IBDatabase, sessions.IBTransaction);
    query.SetSQL(sql);
    query.Open();
    // Candidate i owns fields 2i and 2i+1: the fourth one (i = 3) reads fields 6 and 7. A flag
    // needs a T or F seen (1) and nothing foreign seen (0); a column with blanks alone gives 0 and
    // 0 and stays text.
    for (qsizetype i = 0; i < candidates.size(); ++i)
        if (query.Field(int(2 * i)).AsInteger() == 1 && query.Field(int(2 * i + 1)).AsInteger() == 0)
            flags.insert(candidates.at(i));
    query.Close();
    return flags;
}

} // namespace

// Carries what Plan found over to Apply, across the closing of the first sessions and the user's
// answers. Source is held by value because the schema it is taken from is local to Plan's work,
// whereas Table points to the definition in the settings, which must therefore stay in place until
// Apply is over.
struct TPracticeSetup::TPlan
{
    struct TTable
    {
        const TTableDef *Table = nullptr;
        TLocalSchemaTable Source;
        QStringList Columns; // to add; empty for a table to create
    };
    QList<TTable> Creates;
    QList<TTable> Adds;
};

TPracticeSetup::TPracticeSetup(const TContext &settings, TSyncLog &log, const QString &appFolder)
    : FContext(settings), FLog(log), FSessions(settings, log, appFolder)
{
}

// Returns no value when the work did not reach its end, and an empty list when it did but every
// table already had mappings: the caller can tell a failure from nothing to propose.
std::optional<QList<TPracticeSetup::TTableProposal>> TPracticeSetup::ProposeMappings()
{
    FLog.OrderHeader(OrderPropose);
    std::optional<QList<TTableProposal>> proposals;
    QList<const TTableDef *> tables;
    // A table with even one mapping is left alone, so what the user has already set is not
    // proposed anew.
    for (const TTableDef *table : FContext.Tables)
        if (table->Fields.Count() == 0)
            tables.append(table);
    FSessions.RunInSessions(
        TSessions::TUse::LocalAndRemote,
        [&] {
            const TLocalSchema schema =
                ReadLocalSchema(FSessions.IBDatabase, FSessions.IBTransaction, TableNames(tables));
            QList<TTableProposal> found;
            for (const TTableDef *table : std::as_const(tables)) {
                TTableProposal proposal{table->TableName, {}, {}};
                const TLocalSchemaTable *local = schema.Table(table->TableName);
                if (!local) {
                    proposal.Skipped =
                        QStringLiteral("la table %1 n'existe pas dans la base CliniNova").arg(table->TableName);
                } else {
                    // The leading :: is needed: inside this class the plain name would find the
                    // member function, which hides the free one.
                    proposal.Mappings = ::ProposeMappings(*local, FlagColumns(FSessions, *local));
                    const auto id = std::find_if(proposal.Mappings.cbegin(), proposal.Mappings.cend(),
                                                 [](const TProposedMapping &mapping) { return mapping.Required; });
                    // An ID that is listed but cannot be sent, a binary BLOB for instance, counts
                    // the same as none.
                    if (id == proposal.Mappings.cend() || !id->NotProposed.isEmpty())
                        proposal.Skipped =
                            QStringLiteral("la table CliniNova %1 n'a pas de colonne ID qu'un envoi puisse "
                                           "lire : chaque fiche y est nommée par son ID")
                                .arg(table->TableName);
                }
                // The caller gets either mappings or a reason, not both: those already built are
                // dropped when the table is skipped.
                if (!proposal.Skipped.isEmpty()) {
                    proposal.Mappings.clear();
                    FLog.Add(QStringLiteral("%1 : aucune correspondance proposée, %2")
                                 .arg(table->TableName, proposal.Skipped));
                } else {
                    // With 12 columns listed of which 2 carry a reason, the line reads 10 out of
                    // 12. DT_EDIT is in neither number, since it is not listed.
                    const auto proposed =
                        std::count_if(proposal.Mappings.cbegin(), proposal.Mappings.cend(),
                                      [](const TProposedMapping &mapping) { return mapping.NotProposed.isEmpty(); });
                    FLog.Add(QStringLiteral("%1 : %2 colonne(s) proposée(s) sur %3")
                                 .arg(table->TableName)
                                 .arg(proposed)
                                 .arg(proposal.Mappings.size()));
                }
                found.append(proposal);
            }
            // Set last, so that an error on one of the tables leaves the result without a value
            // instead of with part of the list.
            proposals = found;
        },
        [this](const std::exception &error) { FLog.Add(QStringLiteral("exception: ") + ErrorMessage(error)); });
    if (tables.isEmpty())
        FLog.Add(QStringLiteral("Chaque table a déjà ses correspondances dans config.ini : rien n'est proposé"));
    FLog.Add(QStringLiteral("FIN : ") + OrderPropose);
    return proposals;
}

// Fills plan and returns true once both schemas were read. A table whose mappings do not fit is
// told in the log and left out of the plan, without making the result false.
bool TPracticeSetup::Plan(TPlan &plan)
{
    QList<const TTableDef *> tables;
    for (const TTableDef *table : FContext.Tables) {
        if (!table->CanSynchro || table->Fields.Count() == 0)
            continue;
        try {
            // Has to pass before LocalMismatches is called, which relies on checked mappings. The
            // error is caught per table, so that the others are still planned.
            CheckMappings(*table);
        } catch (const EConvertError &error) {
            FLog.Add(QStringLiteral("%1 : %2").arg(table->TableName, error.Message()));
            continue;
        }
        // All the reserved names of the table are gathered first, so that the user can rename them
        // in one go.
        QStringList reserved;
        for (qsizetype i = 0; i < table->Fields.Count(); ++i)
            if (IsMySQLReservedWord(table->Fields.Items(i).MySQLFieldName))
                reserved.append(table->Fields.Items(i).MySQLFieldName);
        if (!reserved.isEmpty()) {
            FLog.Add(QStringLiteral(
                         "%1 : la table MySQL ne peut pas être créée d'après config.ini, où %2 est un mot réservé "
                         "de MySQL : renommez cette colonne (MySQL_n)")
                         .arg(table->TableName, reserved.join(QStringLiteral(", "))));
            continue;
        }
        tables.append(table);
    }
    bool opened = false;
    FSessions.RunInSessions(
        TSessions::TUse::LocalAndRemote,
        [&] {
            const TLocalSchema local =
                ReadLocalSchema(FSessions.IBDatabase, FSessions.IBTransaction, TableNames(tables));
            // The local schema is read before the remote connection is asked for. When that fails,
            // opened stays false and the order ends as not done.
            if (!FSessions.EnsureDatabaseDistante())
                return;
            const TRemoteSchema remote = ReadRemoteSchema(FSessions.Connection(), TableNames(tables));
            opened = true;
            for (const TTableDef *table : std::as_const(tables)) {
                const QStringList faults = LocalMismatches(*table, local);
                const TRemoteSchemaTable *there = remote.Table(table->TableName);
                const TLocalSchemaTable *source = local.Table(table->TableName);
                // A table absent from the local schema already gives a line in faults; testing
                // source as well protects the copies made of it below.
                if (!faults.isEmpty() || !source) {
                    for (const QString &fault : faults)
                        FLog.Add(fault);
                    FLog.Add(
                        QStringLiteral("%1 : la table MySQL n'est pas %2 tant que ses correspondances ne conviennent "
                                       "pas à la table CliniNova")
                            .arg(table->TableName, there ? QStringLiteral("complétée") : QStringLiteral("créée")));
                    continue;
                }
                // An absent table is planned whole, with no column list, and an existing one only
                // for the columns it lacks. A table that lacks nothing enters neither list.
                if (!there) {
                    plan.Creates.append({table, *source, {}});
                    continue;
                }
                const QStringList missing = MissingRemoteColumns(*table, *there);
                if (!missing.isEmpty())
                    plan.Adds.append({table, *source, missing});
            }
        },
        [this](const std::exception &error) { FLog.Add(QStringLiteral("exception: ") + ErrorMessage(error)); });
    return opened;
}

// Words a refused statement for the log. Missing rights get a text that names the user, the right
// and the database, which the user can pass on to the host; any other error keeps its own message
// after what.
QString TPracticeSetup::Refusal(const std::exception &error, const QString &right, const QString &what) const
{
    // The right and the database each appear twice in the text; arg replaces both places of a
    // number at once.
    if (IsAccessDenied(error))
        return QStringLiteral("%1 : l'utilisateur MySQL %2 n'a pas le droit %3 sur la base %4. Demandez-le à "
                              "l'hébergeur du site (GRANT %3 ON %4.* TO …), ou faites-le avec un compte qui l'a")
            .arg(what, FContext.Login, right, FContext.DatabaseName);
    return QStringLiteral("%1 : %2").arg(what, ErrorMessage(error));
}

void TPracticeSetup::Apply(const TPlan &plan, bool tables, bool columns, TCreation &creation)
{
    // Stays false when the remote connection cannot be had or when an error leaves the work before
    // its last line.
    bool applied = false;
    FSessions.RunInSessions(
        TSessions::TUse::RemoteOnly,
        [&] {
            if (!FSessions.EnsureDatabaseDistante())
                return;
            QStringList names;
            for (const TTableDef *table : FContext.Tables)
                names.append(table->TableName);
            // What another may have made since the question was asked is left as it is.
            const TRemoteSchema remote = ReadRemoteSchema(FSessions.Connection(), names);
            bool refused = false;
            // Runs one statement and returns whether it passed. The statement is logged before it
            // runs, so that the log shows it above its refusal too. The error is caught here and
            // not by the sessions, which lets the next table be tried after a fault that concerns
            // one table alone.
            const auto run = [&](const QString &sql, const QString &right, const QString &what) {
                FLog.Add(sql);
                try {
                    TRemoteQuery query(FSessions.Connection());
                    query.SetSQL(sql);
                    query.ExecSQL();
                    return true;
                } catch (const std::exception &error) {
                    FLog.Add(Refusal(error, right, what));
                    // Without the right, every statement after it would be refused the same way.
                    refused = IsAccessDenied(error) || IsLostConnection(error);
                    return false;
                }
            };
            bool done = true;
            for (const TPlan::TTable &create : plan.Creates) {
                // Tables the user declined are passed over as a whole, and a refusal ends the
                // loop. Neither test touches done: the failed statement has already cleared it.
                if (!tables || refused)
                    break;
                const QString &name = create.Table->TableName;
                // A table that appeared since Plan counts as no failure, and it is not listed in
                // Created, which names those made by this run.
                if (remote.Table(name))
                    continue;
                if (run(CreateTableSql(*create.Table, create.Source), QStringLiteral("CREATE"),
                        QStringLiteral("La table MySQL %1 n'est pas créée").arg(name))) {
                    FLog.Add(QStringLiteral("Table MySQL %1 créée").arg(name));
                    creation.Created.append(name);
                } else {
                    done = false;
                }
            }
            for (const TPlan::TTable &add : plan.Adds) {
                // The refusal may come from the loop above: once a CREATE was denied or the
                // connection lost, no ALTER is tried.
                if (!columns || refused)
                    break;
                const QString &name = add.Table->TableName;
                const TRemoteSchemaTable *there = remote.Table(name);
                if (!there)
                    continue;
                // The planned columns are checked against the schema just read: if a and b were
                // planned and a has been added since, the statement names b alone. Adding a column
                // that exists would make MySQL refuse the statement.
                QStringList missing;
                for (const QString &column : add.Columns)
                    if (!there->Column(column))
                        missing.append(column);
                if (missing.isEmpty())
                    continue;
                // The missing columns of a table go in one call, so they are recorded together
                // when it passes and not at all when it fails.
                if (run(AddColumnsSql(*add.Table, add.Source, missing), QStringLiteral("ALTER"),
                        QStringLiteral("Les colonnes %1 ne sont pas ajoutées à la table MySQL %2")
                            .arg(missing.join(QStringLiteral(", ")), name))) {
                    FLog.Add(QStringLiteral("Colonne(s) ajoutée(s) à la table MySQL %1 : %2")
                                 .arg(name, missing.join(QStringLiteral(", "))));
                    // Added holds table and column joined by a dot, the same form in which the
                    // user was asked to confirm them.
                    for (const QString &column : missing)
                        creation.Added.append(name + QLatin1Char('.') + column);
                } else {
                    done = false;
                }
            }
            creation.Done = done && !refused;
            applied = true;
        },
        [this](const std::exception &error) { FLog.Add(QStringLiteral("exception: ") + ErrorMessage(error)); });
    // Done came in as true from Plan, so it has to be cleared here when the work was cut short.
    // Created and Added keep what was made before that.
    if (!applied)
        creation.Done = false;
}

// Plans, asks, then applies. Each callback gets the names concerned and returns the user's
// consent; the result tells what was made and whether the order went through.
TPracticeSetup::TCreation
TPracticeSetup::CreateRemoteTables(const std::function<bool(const QStringList &tables)> &confirmTables,
                                   const std::function<bool(const QStringList &columns)> &confirmColumns)
{
    FLog.OrderHeader(OrderCreate);
    TCreation creation;
    TPlan plan;
    // What the user declines is no failure; a session that cannot be opened, or a statement refused, is.
    creation.Done = Plan(plan);
    if (creation.Done) {
        QStringList tables;
        for (const TPlan::TTable &create : std::as_const(plan.Creates))
            tables.append(create.Table->TableName);
        QStringList columns;
        for (const TPlan::TTable &add : std::as_const(plan.Adds))
            for (const QString &column : add.Columns)
                columns.append(add.Table->TableName + QLatin1Char('.') + column);
        // Also reached when tables were left out of the plan for their mappings; the lines that
        // say so come earlier in the log.
        if (tables.isEmpty() && columns.isEmpty()) {
            FLog.Add(QStringLiteral("Rien à créer : chaque table MySQL a déjà les colonnes de ses correspondances"));
        } else {
            // Each question on its own: no session waits for the answer.
            const bool createTables = !tables.isEmpty() && confirmTables(tables);
            // An empty list asks nothing, since && then leaves the callback uncalled: with columns
            // alone missing, the user sees one question.
            const bool addColumns = !columns.isEmpty() && confirmColumns(columns);
            if (!tables.isEmpty() && !createTables)
                FLog.Add(QStringLiteral("Création des tables %1 non confirmée").arg(tables.join(QStringLiteral(", "))));
            if (!columns.isEmpty() && !addColumns)
                FLog.Add(QStringLiteral("Ajout des colonnes %1 non confirmé").arg(columns.join(QStringLiteral(", "))));
            // With both declined no second session is opened, and Done keeps the true that Plan
            // gave it.
            if (createTables || addColumns)
                Apply(plan, createTables, addColumns, creation);
        }
    }
    FLog.Add(QStringLiteral("FIN : ") + OrderCreate);
    return creation;
}
