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

// What the stand-in object was made with: partition, consumer threads,
// SELECTs, flags.
inline const int32_t* vrkunloadDoubleArgs(const vrkunload* punload)
{
    return reinterpret_cast<const int32_t*>(punload);
}
