// Stand-in for the partitioning services of a TARGET until they land with
// the DB2 client services. Every test program links this file, so it needs
// nothing but the base library. The map is an opaque block.
#include "partmap_double.h"

#include "obf.h"
#include "ochar.h"

#include <cstdio>
#include <cstdlib>

struct vrktask;
struct db2utilPartMap;

int32_t giPartMapDoubleCount = 3;
int32_t giPartMapDoubleTargets[16] = {0, 1, 2};
uint32_t gulPartMapDoubleRc = 0;
int32_t giPartMapDoubleHeaders = 0;
uint32_t gulPartMapDoubleHeaderRc = 0;

db2utilPartMap* db2utilCreatePartMap(vrktask*, uint32_t* prc)
{
    *prc = 0;
    return static_cast<db2utilPartMap*>(calloc(1, 16));
}

uint32_t db2utilGetPartMap(vrktask*, db2utilPartMap*, obf* pbfParts)
{
    if (gulPartMapDoubleRc != 0)
        return gulPartMapDoubleRc;
    int32_t iLast = giPartMapDoubleCount > 0 ? giPartMapDoubleTargets[giPartMapDoubleCount - 1] : 0;
    obfResize(pbfParts, static_cast<uint32_t>(iLast) + 1);
    for (int32_t i = 0; i < giPartMapDoubleCount; i++)
        obfSet(pbfParts, static_cast<uint32_t>(giPartMapDoubleTargets[i]));
    return 0;
}

void db2utilDestroyPartMap(db2utilPartMap* pmap)
{
    free(pmap);
}

ochar* db2utilHeader(db2utilPartMap*, vrktask*, int32_t iPartition, int32_t iFormat, uint32_t* prc)
{
    if (gulPartMapDoubleHeaderRc != 0) {
        *prc = gulPartMapDoubleHeaderRc;
        return nullptr;
    }
    char ac[48];
    int iLen = snprintf(ac, sizeof(ac), "HDR %d %d\n", iPartition, iFormat);
    *prc = 0;
    giPartMapDoubleHeaders++;
    return ocharCreateFromFixed(ac, iLen, 850);
}
