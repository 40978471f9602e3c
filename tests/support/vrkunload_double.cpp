// Stand-in for the unload object of a table part until the unload of one
// table part lands: it keeps what it was made with. Every test program links
// this file, so it needs nothing but the C++ library.
#include "vrkunload_double.h"

#include <cstdlib>

struct vrkunloadLink;
struct vrkdat;

int32_t giVrkunloadDoubleRc = 0;
int32_t giVrkunloadDoubleLive = 0;
int32_t (*gprocVrkunloadDoubleUnload)(int32_t iPartition) = nullptr;
int32_t giVrkunloadDoubleSelects = 0;

vrkunload* vrkunloadCreate(int32_t iPartition, int32_t iNbThread, int32_t iNbSelect, uint32_t ulFlags, int32_t* piRc)
{
    if (giVrkunloadDoubleRc != 0) {
        *piRc = giVrkunloadDoubleRc;
        return nullptr;
    }
    auto* ai = static_cast<int32_t*>(calloc(4, sizeof(int32_t)));
    if (ai == nullptr)
        return nullptr;
    ai[0] = iPartition;
    ai[1] = iNbThread;
    ai[2] = iNbSelect;
    ai[3] = static_cast<int32_t>(ulFlags);
    giVrkunloadDoubleLive++;
    return reinterpret_cast<vrkunload*>(ai);
}

void vrkunloadDestroy(vrkunload* punload)
{
    if (punload == nullptr)
        return;
    giVrkunloadDoubleLive--;
    free(punload);
}

int32_t vrkunloadInitSelect(vrkunload*, int32_t, vrkunloadLink*, uint32_t)
{
    __atomic_add_fetch(&giVrkunloadDoubleSelects, 1, __ATOMIC_SEQ_CST);
    return 0;
}

int32_t vrkunloadInitTsFromDat(vrkunload*, vrkdat*)
{
    return 0;
}

int32_t vrkunloadInitTsFromBackup(vrkunload*, void*)
{
    return 0;
}

int32_t vrkunloadUnload(vrkunload* punload)
{
    return gprocVrkunloadDoubleUnload != nullptr ? gprocVrkunloadDoubleUnload(vrkunloadDoubleArgs(punload)[0]) : 0;
}

int32_t vrkunloadUnloadDB2(vrkunload* punload)
{
    return vrkunloadUnload(punload);
}
