// Private to the sources of the link and table-part unload module.
#pragma once

#include "vrk3unload.h"

// The ending procedure of every writer of a link: for a data file (a task) it
// names the file in the SELECT's OUTPUT_LIST when its format has LOAD
// statements (ASC, DSNTIAUL) and reports its rows (VRKU410I); for a separate
// header file (no task) it reports the header (VRKU381I). The parameter is
// this host's name.
void _vrkunloadEndingProc(const char* pzcFile, int64_t llRecords, void* pEndingParm, vrktask* ptask);
