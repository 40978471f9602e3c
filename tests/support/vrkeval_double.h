// Stand-ins for what the expression check calls in modules not built yet: the
// evaluator's binding of procedures, the LIKE pattern check and the code-page
// walk. They go when those modules land.
#pragma once

#include <cstdint>

// Calls of each stand-in since the last reset.
struct vrknodeCheckDoubleCounts
{
    int iBind = 0;
    int iResolve = 0;
    int iLike = 0;
};
extern vrknodeCheckDoubleCounts gvrknodeCheckDoubleCounts;
