#pragma once

#include "sync/u_sync_mapping_proposal.h"
#include "sync/u_sync_sessions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TContext;
class TSyncLog;

// The set-up of a practice that the parameters dialog asks for: mappings proposed from the local tables, and
// the remote tables (or the columns they lack) created from the mappings. Each runs as an order of the
// user's, between its header and its "FIN : " line, over sessions of its own made from the settings given
// (the dialog's, which may not be saved yet), with their usual lines; nothing here writes config.ini.
//
// Threading: user-interface thread; the event loop runs while a server is waited for, as in any operation.
class TPracticeSetup
{
public:
    // Everything given must outlive the set-up; appFolder ends with a separator.
    TPracticeSetup(const TContext &settings, TSyncLog &log, const QString &appFolder);

    // The mappings proposed for a table whose section has none.
    struct TTableProposal
    {
        QString Table;
        QList<TProposedMapping> Mappings;
        // Why none are proposed (the table is not in the local database, it has no ID); empty when they are.
        QString Skipped;
    };
    // For the tables whose sections have no mapping, in the list order; none when the local database could
    // not be read, which its lines tell.
    std::optional<QList<TTableProposal>> ProposeMappings();

    // What creating the remote tables did: the tables made, the columns added ("table.column"), and whether
    // both sides could be read and every statement sent went through (what the user declined is no failure).
    struct TCreation
    {
        QStringList Created;
        QStringList Added;
        bool Done = false;
    };
    // Creates the remote tables that the synchronised tables with mappings lack, once confirmTables said
    // yes to their list, then adds to the existing ones the mapped columns they lack (dt_edit among them),
    // once confirmColumns said yes to theirs ("table.column"); each question is asked only when there is
    // something to make, with the sessions closed. Nothing that exists is dropped or altered otherwise.
    // Each statement is logged before it is sent; a table whose mappings or local columns cannot make it is
    // told and left out; a user without the right gets one line that names it.
    TCreation CreateRemoteTables(const std::function<bool(const QStringList &tables)> &confirmTables,
                                 const std::function<bool(const QStringList &columns)> &confirmColumns);

    // For the tests: the sessions' time-outs.
    TSessions &Sessions() { return FSessions; }

private:
    struct TPlan;
    // Reads both sides and says what is missing; false when a session could not be opened.
    bool Plan(TPlan &plan);
    void Apply(const TPlan &plan, bool tables, bool columns, TCreation &creation);
    // The line for a statement the server refused: the right it lacks, or its message.
    QString Refusal(const std::exception &error, const QString &right, const QString &what) const;

    const TContext &FContext;
    TSyncLog &FLog;
    TSessions FSessions;
};
