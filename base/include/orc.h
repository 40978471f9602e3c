// Return-code words. Every product function returns one, 0 being success; bits
// 12 to 14 hold its severity. Its level, 4 times the severity (0, 4, 8, 12 or
// 16), decides whether later steps run and becomes the program's exit status.
#pragma once

#include <cstdint>

// Level of a return-code word.
constexpr int orcLevel(uint32_t ulRc)
{
    return static_cast<int>((ulRc & 0x7000) >> 10);
}

// The word of higher level; the first on a tie.
constexpr uint32_t orcHigher(uint32_t ulRc, uint32_t ulNew)
{
    return orcLevel(ulNew) > orcLevel(ulRc) ? ulNew : ulRc;
}

// The word that stands for both: a failure replaces success even at level
// 0, and of two failures the higher level counts, the first on a tie.
constexpr uint32_t orcJoin(uint32_t ulRc, uint32_t ulNew)
{
    return ulRc == 0 ? ulNew : orcHigher(ulRc, ulNew);
}
