// Stand-ins for the modules of column descriptors, expression trees, catalog
// records and conversion descriptors (see vrkvalues_double.h).
#include "vrkvalues_double.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

template <typename T> static T* _doubleNew(int iMark)
{
    T* p = static_cast<T*>(std::malloc(sizeof(T)));
    p->iMark = iMark;
    return p;
}

VRKCOL* doubleCreateCol(int iMark)
{
    return _doubleNew<VRKCOL>(iMark);
}

VRKNODE* doubleCreateNode(int iMark)
{
    return _doubleNew<VRKNODE>(iMark);
}

vrkucoreData* doubleCreateCoreData(int iMark)
{
    return _doubleNew<vrkucoreData>(iMark);
}

void* doubleCreateCatalogRecord()
{
    return std::calloc(1, 64);
}

void vrkcolDestroy(VRKCOL* pcol)
{
    std::free(pcol);
}

VRKCOL* vrkcolClone(VRKCOL* pcol)
{
    return _doubleNew<VRKCOL>(pcol->iMark);
}

void vrkcolPrint(VRKCOL* pcol, FILE* pfile)
{
    std::fprintf(pfile, "COL %d\n", pcol->iMark);
}

void vrkcolPrintServices(VRKCOL* pcol, const char* pzcSelector)
{
    (void)pcol;
    (void)pzcSelector;
}

void vrknodeDestroy(VRKNODE* pnode)
{
    std::free(pnode);
}

VRKNODE* vrknodeClone(VRKNODE* pnode)
{
    return pnode != nullptr ? _doubleNew<VRKNODE>(pnode->iMark) : nullptr;
}

void vrknodePrint(VRKNODE* pnode, FILE* pfile, int32_t iDepth)
{
    std::fprintf(pfile, "NODE %d %d\n", pnode->iMark, iDepth);
}

void vrknodePrintServices(VRKNODE* pnode, const char* pzcSelector, int32_t iDepth)
{
    (void)pnode;
    (void)pzcSelector;
    (void)iDepth;
}

void osysibmDestroy(void* precord)
{
    std::free(precord);
}

int vrkucoreDataDestroy(vrkucoreData* pcoreData)
{
    std::free(pcoreData);
    return 0;
}

vrkucoreData* vrkucoreDataClone(vrkucoreData* pcoreData)
{
    return _doubleNew<vrkucoreData>(pcoreData->iMark);
}
