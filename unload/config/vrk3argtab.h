// The option table of db2zal's command line as glibc's getopt_long_only reads
// it. The program's own scanner and the daemon, which reads the options of a
// remote run with the same rules before it builds the program's command line,
// share this one table, so both see the same option in every spelling (grouped
// short options, attached values, "=" forms, abbreviated long options).
#pragma once

#include <getopt.h>

// Values that the scanner returns for the long-only options; the others
// return their short letter.
enum : int
{
    VRKARGS_OPT_PART = 0,
    VRKARGS_OPT_VERBOSE = 1,
    VRKARGS_OPT_IDENTITY = 2,
    VRKARGS_OPT_HOST = 3,
    VRKARGS_OPT_PLUGIN = 4,
    VRKARGS_OPT_CFGFILE = 5,
    VRKARGS_OPT_EXTERNAL = 6,
    VRKARGS_OPT_TRACES = 7,
    VRKARGS_OPT_DEBUG = 8,
    VRKARGS_OPT_AUTHOR = 9,
    VRKARGS_OPT_DUMP_EMP = 10,
    VRKARGS_OPT_DUMP_DAT = 11,
    VRKARGS_OPT_REMOTE_PARTS = 12,
};

// The 31 options followed by an all-zero entry.
extern const struct option gaoVrkargsOptions[];
constexpr int VRKARGS_OPTION_COUNT = 31;

// The short options, without the leading characters that choose the scan's
// ordering and silence.
constexpr const char* VRKARGS_SHORT_OPTIONS = "c:d:f:hi:lm:no:p:st:u:vw:z";
