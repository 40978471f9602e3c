// Binding hooks of the DB2 client library. The library is linked to the
// program, so there is nothing to load or release; the hooks stay as the
// points where the start-up expects them.
#pragma once

#include <cstdint>

void vrkdb2DllCreate();

void vrkdb2DllDestroy();
