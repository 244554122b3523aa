#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TRemoteConnection;

// What a MariaDB Galera cluster asks of the statements sent to one of its nodes: it replicates each
// transaction whole and refuses one beyond its bounds, and it replicates InnoDB tables only.
struct TClusterLimits
{
    bool Cluster = false; // wsrep_on
    qint64 MaxRows = 0;   // rows one transaction may change (wsrep_max_ws_rows); 0: no bound
    qint64 MaxBytes = 0;  // bytes of one transaction's write set (wsrep_max_ws_size); 0: no bound

    // How many rows one statement may change: at most cap, within the bounds, one at least.
    qint64 RowsPerStatement(qint64 cap) const;
};

// Read from the server of the open session: not a cluster where the server has no such variables (MySQL) or
// does not tell them. Raises nothing.
TClusterLimits ReadClusterLimits(TRemoteConnection &connection);

// On a cluster, one line for each of the tables whose engine is not InnoDB, naming the table and its engine:
// its rows stay on the node written to. Nothing elsewhere. Raises nothing.
QStringList NotReplicatedTableLines(TRemoteConnection &connection, const TClusterLimits &limits,
                                    const QStringList &tables);
