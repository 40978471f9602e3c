// Remote file client of the network services, as the tablespace layer and the
// DB2 client services use it: its functions are those of the network module.
#pragma once

#include "vrksocket.h"
