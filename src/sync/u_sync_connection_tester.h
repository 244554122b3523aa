#pragma once

#include "sync/u_sync_connection_test.h"

#include <QString>

class TContext;

// The connection tests of the parameters dialog, over sessions of their own made from the settings given
// (the dialog's, which may not be saved yet): whether the server answers and takes the login, how the MySQL
// session is encrypted, and which mapped tables and columns each side holds. Each is bounded by the
// sessions' time-outs (connectTimeoutSeconds for MySQL's connection; the Firebird server's limit for the
// local side), and the event loop runs while a server is waited for, as in any operation. Nothing is
// logged; a host that gives an encrypted session is remembered in mysql_tls.ini as any session does.
//
// Threading: user-interface thread.
TRemoteTestResult TestRemoteConnection(const TContext &settings, const QString &appFolder,
                                       int connectTimeoutSeconds = 7);
TLocalTestResult TestLocalConnection(const TContext &settings, const QString &appFolder, int serverTimeoutSeconds = 60);
