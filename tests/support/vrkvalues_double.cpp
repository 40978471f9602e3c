// Stand-in for the module of conversion descriptors (see vrkvalues_double.h).
#include "vrkvalues_double.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Hands out heap records that carry just a mark. Creation and cloning both go through _doubleNew,
// so a clone is a separate record that needs its own vrkucoreDataDestroy.
template <typename T> static T* _doubleNew(int iMark)
{
    T* p = static_cast<T*>(std::malloc(sizeof(T)));
    p->iMark = iMark;
    return p;
}

vrkucoreData* doubleCreateCoreData(int iMark)
{
    return _doubleNew<vrkucoreData>(iMark);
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
