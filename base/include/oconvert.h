// The converter registry and row conversion. Every output column is produced
// by a conversion function chosen by its input and output type codes; the
// output formats register their tables once at start-up, before any thread,
// and the registry is only read afterwards. A row converter binds an input and
// an output row and runs one function per column, in column order.
#pragma once

#include "orow.h"

#include <cstdint>

struct odict;

// (input type << 16) | output type; the registry treats keys as opaque.
typedef uint32_t oconvertKey;

// Converts the column at the rows' current index: reads the input field through
// the input row's definition, writes at the output row's position and advances
// it, and adds 1 to the current column of both rows. 0 when the column
// converted cleanly.
typedef uint32_t (*oconvertFunction)(orow* prowIn, orow* prowOut);

// One entry of a format's table; a table ends with an entry without function.
struct oconvertTabLine
{
    uint16_t usTypeIn;
    uint16_t usTypeOut;
    oconvertFunction pfuncConvert;
};

constexpr uint32_t OCONVERT_F_OWN_ROW_IN = 0x1;  // the converter clones and destroys the input row
constexpr uint32_t OCONVERT_F_OWN_ROW_OUT = 0x2; // likewise the output row

constexpr uint32_t OCONVERT_E_STOP = 0x10A003;        // a column result at or above it ends the record
constexpr uint32_t OCONVERT_E_COLUMNS = 0x10A006;     // the rows' column counts differ
constexpr uint32_t OCONVERT_E_NO_FUNCTION = 0x10A007; // a key without function (after VRKI154E)
constexpr uint32_t OCONVERT_E_NO_REGISTRY = 0x10A008; // the registry cannot be made
constexpr uint32_t OCONVERT_E_NO_MEMORY = 0x10A004;   // no converter record: a code of level 8, as every failure here

struct oconvert
{
    uint32_t ulFlags;
    orow* prowIn;
    orow* prowOut;
    oconvertFunction* ppfuncConvert; // one per column, owned
};

extern odict* gpdictConvert; // key -> function
extern int gbInitialized;

// Creates the registry (replacing one made by an earlier registration) when the
// module is not initialised. 0 or OCONVERT_E_NO_REGISTRY.
[[nodiscard]] uint32_t oconvertInitModule() noexcept;
void oconvertDestroyModule() noexcept;

// Stores the entry's function under its key; the last registration of a key
// wins. 0 or OCONVERT_E_NO_REGISTRY.
[[nodiscard]] uint32_t oconvertRegisterConversion(const oconvertTabLine* ptabLine) noexcept;
// Registers the entries before the first without function, in table order.
[[nodiscard]] uint32_t oconvertRegisterTabConversion(const oconvertTabLine* ptabLine) noexcept;

// Binds the rows and looks up each column's function. None on failure, with
// *piRc = OCONVERT_E_COLUMNS (rows stay the caller's), OCONVERT_E_NO_MEMORY
// (likewise), OCONVERT_E_NO_FUNCTION (the rows the flags gave are destroyed)
// or OCONVERT_E_NO_REGISTRY.
oconvert* oconvertCreate(orow* prowIn, orow* prowOut, uint32_t ulFlags, uint32_t* piRc) noexcept;

// Runs the functions in column order, stopping after the first whose result is
// OCONVERT_E_STOP or more; gives the highest result. The caller attaches the
// record and rewinds both rows first. Allocates nothing.
[[nodiscard]] uint32_t oconvertConvert(oconvert* pconvert) noexcept;

// A copy that owns clones of the rows the source owns and shares the others.
oconvert* oconvertClone(const oconvert* pconvert) noexcept;
void oconvertDestroy(oconvert* pconvert) noexcept;

orow* oconvertGetRowIn(const oconvert* pconvert) noexcept;
orow* oconvertGetRowOut(const oconvert* pconvert) noexcept;
