// Fixed-binary output for mainframe loaders: every output column becomes one
// field of the same width in every record, numbers big-endian or packed as
// stored, strings at their full declared width (varying ones behind a 2-byte
// length and filled with X'00'), dates and times as the text of their template.
// A field may carry a null indicator before or after its value.
#pragma once

#include "oconvert.h"

#include <cstdint>

struct orow;
struct vrkucoreData;

// The fixed-binary conversion table, ended by an entry without function. Two
// keys are entered twice on purpose (0x0807e007 and 0xd807e007): the later
// entry, the NoNull converter, is the one the registry keeps.
extern const oconvertTabLine aconvertTabLineTia[];
