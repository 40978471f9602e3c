// Typed resource values: the small records by which translated texts and other
// resources are handed around, each carrying a 32-bit type word and a default
// code page. A string's type word holds its CCSID; dictionaries and arrays have
// type words of their own. Records are read by their fixed 32-bit words.
#pragma once

#include "ochar.h"

#include <cstdint>

// Type words: a string is ORES_T_OCHAR | its CCSID; a dictionary or an array
// matches its value under ORES_T_KIND_MASK (bits 0x60000000 are free flags).
constexpr uint32_t ORES_T_OCHAR = 0x40000000;
constexpr uint32_t ORES_T_DICT = 0x00200000;
constexpr uint32_t ORES_T_ARRAY = 0x00300000;
constexpr uint32_t ORES_T_KIND_MASK = 0x9FFF0000;

// The head of every resource record: the type word is the second word and the
// default code page sits in the low 16 bits of the fifth.
struct oresHeader
{
    uint32_t ulWord0;
    uint32_t ulType;
    uint32_t aulWord[2];
    uint32_t ulCodePage;
};

// An array of resource values: its type word, its count and that many pointers.
struct oresVarArray
{
    uint32_t ulType;
    uint32_t ulCount;
    void* apItem[1]; // ulCount entries (at least the one declared)
};

// The type word of a string.
uint32_t ORES_OCHAR(const ochar* pochar);

// A zero-filled array of ulCount pointers with its type and count set, or none
// when memory is short. oresVarArrayDestroy frees it, not the items.
oresVarArray* oresVarArrayCreate(uint32_t ulType, uint32_t ulCount);
void oresVarArrayDestroy(oresVarArray* parray);

// The given CCSID, or the record's default code page when it is 0; a record
// without one is a programming error (asserted).
uint16_t oresDetermineCodePage(const oresHeader* pres, uint16_t usCcsid);

// The record's default code page.
uint16_t oresGetDefaultCodePage(const oresHeader* pres);
