#pragma once

#include "sync/u_sync_view.h"

#include <exception>

// What a session that could not be opened met, in the kinds the status line tells: read from the error's
// class and the server's code, never from its words.
TSyncCause RemoteFailureCause(const std::exception &error);
TSyncCause LocalFailureCause(const std::exception &error);
