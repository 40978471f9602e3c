// Socket layer of the network services, as the DB2 client services use it:
// the short canonical name of a host from the name service.
#pragma once

struct ochar;

// The host's canonical name cut at its first point, as a new string in CCSID
// 850; none when the name service does not know the host.
ochar* ptSOCKETresolveHostAlias(const char* pzcHostName);
