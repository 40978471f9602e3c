// Growable stack of pointer-wide slots, each holding a pointer or an integer,
// pushed and pulled at the top and also read and written by index from the
// bottom (slot 0 is the oldest value). The array doubles when full; a push
// that cannot grow it fails and changes nothing. Not locked.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr uint32_t OSTACK_MARKER = 0x0ACCEDED; // the array belongs to the record

struct ostack
{
    uintptr_t* ppCursor; // next free slot; the top value is in the slot before it
    uintptr_t* apStack;  // the slot array; none before initialisation
    uintptr_t* ppBase;   // always apStack
    uintptr_t* ppEnd;    // one past the last slot
    uint32_t ulSize;     // capacity in slots
    uint32_t ulMarker;   // OSTACK_MARKER once the array is owned
    uint32_t ulCount;    // slots in use, ppCursor - ppBase
};

// Allocates and initialises a stack with the given capacity; none when memory
// is short (a record without its array is never handed out).
ostack* ostackCreate(uint32_t ulSize);

// Initialises caller storage (zeroed, or at least its marker, before the first
// call). Releases the array of an already initialised record first, so it may
// be called again to start afresh. Returns 1, or 0 when the array cannot be had.
[[nodiscard]] int ostackInit(ostack* pstack, uint32_t ulSize);

void ostackDestroy(ostack* pstack);
// Releases the array; the record needs ostackInit before further use.
void ostackDelete(ostack* pstack);
// Empties the stack and keeps its array and capacity.
void ostackReset(ostack* pstack);

// 1, or 0 when the array cannot grow: the stack is unchanged and the caller
// names the exhausted memory.
[[nodiscard]] int ostackPush(ostack* pstack, void* pValue);
[[nodiscard]] int ostackPushInt(ostack* pstack, int iValue);
// Pushes both values, or neither (0) when the array cannot grow: stacks read
// in pairs stay aligned.
[[nodiscard]] int ostackPushPair(ostack* pstack, void* pFirst, void* pSecond);
// Take the top value, clearing its slot; an empty stack is an invariant failure
// ("Stack Underflow") and gives 0.
void* ostackPull(ostack* pstack);
int ostackPullInt(ostack* pstack);

void* ostackGetTop(const ostack* pstack);
uint32_t ostackGetCount(const ostack* pstack);
int ostackIsEmpty(const ostack* pstack);
// By index from the bottom; an index at or beyond the count is an invariant
// failure: GetAt gives 0 and SetAt changes nothing.
void* ostackGetAt(const ostack* pstack, uint32_t ulIndex);
void ostackSetAt(ostack* pstack, uint32_t ulIndex, void* pValue);

// Pushes every value of the added stack, bottom first; the added stack stays.
// 1, or 0 with nothing pushed when the array cannot grow.
[[nodiscard]] int ostackPushStack(ostack* pstack, const ostack* pstackToAdd);
// A full copy: its capacity is the source's count, so its first push doubles
// it. None when memory is short.
ostack* ostackClone(const ostack* pstack);

// Header line, then the slots in use two to a line; nothing without a stream.
void ostackDump(const ostack* pstack, FILE* pfileOut);
