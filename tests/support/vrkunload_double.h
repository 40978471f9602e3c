// The knobs of the stand-in for the creation of a table part's unload object,
// until the unload of one table part lands in the run step; the stand-in
// goes then.
#pragma once

#include <cstdint>

struct vrkunload;

// Non-zero: vrkunloadCreate fails with it.
extern int32_t giVrkunloadDoubleRc;
// Objects made and not yet destroyed.
extern int32_t giVrkunloadDoubleLive;

// Called by the stand-in's unload of a table part (vrkunloadUnload, and
// vrkunloadUnloadDB2 with partition -1) with the object's partition; its
// result is the unload's. None: 0.
extern int32_t (*gprocVrkunloadDoubleUnload)(int32_t iPartition);
// Entries initialised by vrkunloadInitSelect, over every object (atomic).
extern int32_t giVrkunloadDoubleSelects;

// What the stand-in object was made with: partition, consumer threads,
// SELECTs, flags.
inline const int32_t* vrkunloadDoubleArgs(const vrkunload* punload)
{
    return reinterpret_cast<const int32_t*>(punload);
}
