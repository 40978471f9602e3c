// Private to the sources of the vrkts_emp module: what its files share.
#pragma once

#include "vrkts_emp.h"

// Fills the 36-byte descriptor of the current shape at pDest from one (or two)
// 24-byte descriptors of the older shape.
void _vrktsCombineObjectDesc(uint8_t* pDest, const uint8_t* pOld, const uint8_t* pOld2);
