// Private to the sources of the vrkts module: what its files share.
#pragma once

#include "vrkts.h"

// Decodes a pointer record (type 2) into the page (identifier >> 8) and the slot
// (low 8 bits) it designates. The page number is an absolute page for the
// object's page reader. The record must come from vrktsReadSlot.
void _vrktsReadPointerRec(vrkts* pts, const uint8_t* pPtrRec, uint32_t* ppageIdPointed,
                          int16_t* pisPointedSlot) noexcept;
