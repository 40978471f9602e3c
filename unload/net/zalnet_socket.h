// Socket layer of the network services, as the DB2 client services use it
// (the short canonical name of a host): its functions are those of the network
// module.
#pragma once

#include "vrksocket.h"
