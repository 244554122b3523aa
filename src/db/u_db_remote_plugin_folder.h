#pragma once

#include <mysql.h>

// Where the client library may load the module of a login method it does not hold when a server asks for
// one by name (one source file per system, chosen by CMake).
void SetPluginFolder(MYSQL *handle);
