// The dump switches of the command line (--dump-emp, --dump-dat): set once by
// the start-up before any thread starts, read by the storage, backup and run
// folders, which the start-up cannot reach.
#pragma once

// Extent-map extents read by the tablespace layer go to its debug trace.
extern int gboDumpEmp;
// Extent-map pages met in backup images go to the backup reader's debug trace.
extern int gboDumpEmpBck;
// The unload units dump data pages and record types to their debug trace.
extern int gboDumpDat;
