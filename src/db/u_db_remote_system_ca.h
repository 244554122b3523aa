#pragma once

#include <mysql.h>

// Has the client library verify the server's certificate against the CAs the system trusts, which each
// system keeps in its own way (one source file per system, chosen by CMake).
void VerifyAgainstSystemCas(MYSQL *handle);
