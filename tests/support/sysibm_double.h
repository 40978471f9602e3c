// The knob of the stand-in for the default values of a table's packed
// descriptor, until the backup catalog module lands.
#pragma once

#include "syscolumn.h"

struct ochar;

// Makes what the stand-in sysibmGetDefaultValue gives for a column whose record
// has an owner table; none makes it give none.
extern ochar* (*gprocSysibmDefaultDouble)();
