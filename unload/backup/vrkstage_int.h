// Private to the sources of the vrkstage module: what its files share.
#pragma once

#include "vrkstage.h"

[[nodiscard]] uint32_t _vrkstagePages(pstage* pstage, uint32_t ulFirstPage, const uint8_t* pPages, int32_t iNbPages);

[[nodiscard]] uint32_t _vrkstageRaw(pstage* pstage, uint64_t ullOffset, const uint8_t* pData, uint32_t ulByteLen);
