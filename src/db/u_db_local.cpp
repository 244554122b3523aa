#include "u_db_local.h"
