// The output formats built into the program, in the order their converter
// tables are registered. A format's module adds its line here when it lands.
#include "vrkucasc.h"
#include "vrkucdel.h"
#include "vrkucixf.h"
#include "vrkucore.h"
#include "vrkuctia.h"

static const vrkucoreFormat akFormats[] = {
    {"DSNTIAUL", aconvertTabLineTia},
    {"IXF", aconvertTabLineIxf},
    {"ASC", aconvertTabLineAsc},
    {"DELIMITED", aconvertTabLineDel},
};

const std::span<const vrkucoreFormat> gakUcoreFormats(akFormats);
