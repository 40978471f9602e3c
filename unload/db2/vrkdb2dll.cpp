// Binding hooks of the DB2 client library: the library is linked to the
// program, so nothing is loaded at start-up or released at the end.
#include "vrkdb2dll.h"

void vrkdb2DllCreate() {}

void vrkdb2DllDestroy() {}
