// Catalog column records for tests, and the knob of the default-value stand-in.
#pragma once

#include "ochar.h"
#include "osysibm.h"

#include <cstdlib>
#include <cstring>
#include <memory>

// Makes what the stand-in sysibmGetDefaultValue gives for a column whose record
// has an owner table; none makes it give none.
extern ochar* (*gprocSysibmDefaultDouble)();

struct SyscolumnsDeleter
{
    void operator()(SYSCOLUMNS* p) const
    {
        ocharDestroy(p->NAME);
        ocharDestroy(p->DEFAULTVALUE);
        std::free(p);
    }
};
using SyscolumnsPtr = std::unique_ptr<SYSCOLUMNS, SyscolumnsDeleter>;

// A column record as the loaders fill it, for the fields the descriptors read.
inline SyscolumnsPtr makeSyscolumn(const char* pzcName, int32_t iTypeId, int16_t sLength, int16_t sScale = 0,
                                   int16_t sColno = 0, char cNulls = 'N', int16_t sCodepage = 0,
                                   int16_t sDbcsCodepage = 0, int16_t sComposite = 0, int32_t lLongLength = 0)
{
    auto* p = static_cast<SYSCOLUMNS*>(std::calloc(1, sizeof(SYSCOLUMNS)));
    p->header.Obid = OSYSIBM_OBID_SYSCOLUMNS;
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
