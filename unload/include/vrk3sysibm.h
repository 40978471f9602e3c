// Catalog loaders: the catalog of a live database or of a backup image, and
// the default values that a table's packed descriptor holds.
#pragma once

struct ochar;
struct SYSTABLES;
struct SYSCOLUMNS;

// A new string holding the column's default value as the table's packed
// descriptor stores it; none when there is no descriptor or no default.
ochar* sysibmGetDefaultValue(SYSTABLES* ptable, SYSCOLUMNS* pcolumn);
