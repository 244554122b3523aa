/*
 * Opens a local database, runs one select in a transaction and calls the visitor for each row, all
 * within a single call and connection.
 */
#include "u_bench_local.h"

#include "db/u_db_local.h"

void ForEachLocalRow(const QString &path, const QString &user, const QString &password, const QString &sql,
                     const std::function<void(const TLocalQuery &row)> &visit)
{
    TLocalDatabase database;
    database.DatabaseName = path;
    database.UserName = user;
    database.Password = password;
    database.Connect();
    TLocalTransaction &transaction = database.DefaultTransaction();
    transaction.StartTransaction();
    {
        // The block destroys the query before the database it works on is disconnected.
        TLocalQuery query(database, transaction);
        query.SetSQL(sql);
        for (query.Open(); !query.Eof(); query.Next())
            visit(query);
        query.Close();
    }
    database.Disconnect();
}
