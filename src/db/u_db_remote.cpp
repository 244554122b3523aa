#include "u_db_remote.h"
