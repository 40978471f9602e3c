// Catalog column records for tests, made and released by the catalog module.
#pragma once

#include <gtest/gtest.h>
#include "ochar.h"
#include "osysibm.h"

#include <cstring>
#include <memory>

struct SyscolumnsDeleter
{
    void operator()(SYSCOLUMNS* p) const { osysibmDestroy(p); }
};
using SyscolumnsPtr = std::unique_ptr<SYSCOLUMNS, SyscolumnsDeleter>;

// A column record as the loaders fill it, for the fields the descriptors read;
// its kind is set so that osysibmDestroy releases its strings with it.
inline SyscolumnsPtr makeSyscolumn(const char* pzcName, int32_t iTypeId, int16_t sLength, int16_t sScale = 0,
                                   int16_t sColno = 0, char cNulls = 'N', int16_t sCodepage = 0,
                                   int16_t sDbcsCodepage = 0, int16_t sComposite = 0, int32_t lLongLength = 0)
{
    auto* p = static_cast<SYSCOLUMNS*>(osysibmCreate(OSYSIBM_OBID_SYSCOLUMNS, nullptr));
    EXPECT_EQ(osysibmInit(p), 0);
    p->NAME = ocharCreateFromFixed(pzcName, static_cast<int>(std::strlen(pzcName)), 850);
    p->TYPEID = iTypeId;
    p->LENGTH = sLength;
    p->SCALE = sScale;
    p->COLNO = sColno;
    p->NULLS = cNulls;
    p->CODEPAGE = sCodepage;
    p->DBCSCODEPG = sDbcsCodepage;
    p->COMPOSITE_CODEPAGE = sComposite;
    p->LENGTH2 = lLongLength;
    return SyscolumnsPtr(p);
}
