#pragma once

#include "ui/u_form_main.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The program's main window as it runs, counting the lines the operations write while it shows them,
// so that a run can be checked without reading the whole log back.
class TBenchWindow : public TFMain
{
public:
    using TFMain::TFMain;

    void AddToLog(const QString &message) override;
    void AddLinesToLog(const QStringList &messages) override;

    qint64 Sent = 0;              // "synchro <table> ID=<id>": one row written to MySQL
    qint64 Skipped = 0;           // the already-sent line of a restarted full upload
    qint64 RemoteConnections = 0; // "doConnectToDatabaseDistante: OK"
    qint64 Breaks = 0;
    qint64 Verified = 0;   // local rows compared, from the summary line of each verified table
    bool Finished = false; // a "FIN : " line was written
    QStringList Errors;    // the first lines that report an error or an exception

private:
    void Count(const QString &message);
};
