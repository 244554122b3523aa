#pragma once

#include <QString>

// Whether a MySQL host is this computer or on its local network: the name "localhost" (or none, which the
// client library takes for it), a loopback or link-local address, one of this computer's own addresses,
// or an address in the subnet of one of its network interfaces. A name is looked up first (a blocking
// look-up, as the client library's own); a name that does not resolve, or one of whose addresses is
// farther, is not local.
bool IsOnLocalNetwork(const QString &host);
