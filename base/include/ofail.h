// One way to fail. A failure's message and its return-code word are made in
// one expression (`return orcFail(code, vrku364e, ...);`), so the two cannot
// drift apart and no caller returns a code nobody explained. Damaged input
// (a page, a record, an image, a catalog value from outside) gets codes of its
// own class, reason bit ORC_DAMAGED, that callers and tests tell from our own
// errors; it is reported by orcDamaged alone.
#pragma once

#include <cstdint>

#include "omsgs.h"
#include "omsgs_table.h"
#include "orc.h"

// Reason bit of the damaged-input class. No reason of an internal error uses
// it: those are small numbers or an errno.
constexpr uint32_t ORC_DAMAGED = 0x800;

// The damaged-input code of a module (its number in the high 16 bits) and a
// reason below 0x800: always severity 2 (level 8), as damaged input loses data.
constexpr uint32_t orcDamagedCode(uint32_t ulModule, uint32_t ulReason)
{
    return (ulModule & 0xFFFF0000u) | 0x8000u | 0x2000u | ORC_DAMAGED | (ulReason & 0x7FFu);
}

// True for a code of the damaged-input class.
constexpr bool orcIsDamaged(uint32_t ulRc)
{
    return (ulRc & (0x8000u | ORC_DAMAGED)) == (0x8000u | ORC_DAMAGED) && orcLevel(ulRc) >= 8;
}

// Issues the message with its arguments and returns the code.
template <typename Rc, typename... Args>
[[nodiscard]] inline Rc orcFail(Rc rc, const char* pzcMessage, Args... args) noexcept
{
    omsgsFMTEDO(pzcMessage, args...);
    return rc;
}

// A failed allocation: VRK0666F "NO MORE MEMORY WHILE <what>", and the code.
[[nodiscard]] uint32_t orcNoMemory(uint32_t ulRc, const char* pzcWhile) noexcept;

// How many failed allocations orcNoMemory has reported in this process: a
// caller that reads a failure as a choice (a SELECT handed to DB2, say) tells
// by it that memory ran out instead.
uint64_t orcNoMemoryCount() noexcept;

// Damaged input: VRKU347E naming the object (a file, an image, a table) with
// the place (page, slot, record, byte) and the reason in the format, and the
// code forced into the damaged-input class.
[[nodiscard]] uint32_t orcDamaged(uint32_t ulRc, const char* pzcObject, const char* pzcFormat, ...) noexcept
    __attribute__((format(printf, 3, 4)));

// Test builds: with ZAL_TEST_STOP=point=prefix in the environment, the
// process that reaches the named point makes the file prefix.reached and
// waits until one byte can be read from the FIFO prefix.go, so that a test
// knows the run is there and decides when it goes on. Nothing in other builds.
void ofailTestStop(const char* pzcPoint) noexcept;
