// Stand-in for the evaluator's binding of procedures, which the expression
// check calls; it goes when the evaluator lands.
#pragma once

#include <cstdint>

// Calls of the stand-in since the last reset.
struct vrknodeCheckDoubleCounts
{
    int iBind = 0;
};
extern vrknodeCheckDoubleCounts gvrknodeCheckDoubleCounts;
