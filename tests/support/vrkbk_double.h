// Stand-in for the backup image reader's candidate calls until that module
// lands: records the calls and answers with a chosen code.
#pragma once

#include <cstdint>

struct pbkCandidat;

struct VrkbkDouble
{
    uint32_t ulInitRc; // what vrkbkInitCandidat answers
    int iInitCalls;
    int iStopCalls;
    pbkCandidat* pLastCandidat; // argument of the last call
};

extern VrkbkDouble gvrkbkDouble;
