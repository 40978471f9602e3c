// Private to the sources of the ores module: what its files share.
#pragma once

#include "ores.h"

// 1 when the record is a dictionary (an array), else 0.
int _resIsDict(const oresHeader* pres);

int _resIsArray(const oresHeader* pres);
