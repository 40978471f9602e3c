// The output formats built into the program, in the order their converter
// tables are registered. A format's module adds its line here when it lands.
#include "vrkucasc.h"
#include "vrkucixf.h"
#include "vrkucore.h"

static const vrkucoreFormat akFormats[] = {
    {"IXF", aconvertTabLineIxf},
    {"ASC", aconvertTabLineAsc},
};

const std::span<const vrkucoreFormat> gakUcoreFormats(akFormats);
