// The knobs of the stand-in for the partitioning services of a TARGET (the
// partition map and the header of output split by partition), until they land
// with the DB2 client services; the stand-in goes then.
#pragma once

#include <cstdint>

// Target partitions the stand-in map gives, ascending (at most 16).
extern int32_t giPartMapDoubleCount;
extern int32_t giPartMapDoubleTargets[16];
// Non-zero: db2utilGetPartMap fails with it.
extern uint32_t gulPartMapDoubleRc;
// Headers made so far; each text is "HDR <partition> <format>\n".
extern int32_t giPartMapDoubleHeaders;
// Non-zero: db2utilHeader fails with it.
extern uint32_t gulPartMapDoubleHeaderRc;
