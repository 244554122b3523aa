#include "u_sync_engine.h"
