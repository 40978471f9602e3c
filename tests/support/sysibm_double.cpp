// Stand-in for the default values of a table's packed descriptor until the
// backup catalog module lands. Every test program links this file, so it
// needs nothing but the C++ library.
struct ochar;
struct SYSTABLES;
struct SYSCOLUMNS;

ochar* (*gprocSysibmDefaultDouble)() = nullptr;

ochar* sysibmGetDefaultValue(SYSTABLES* ptable, SYSCOLUMNS* pcolumn)
{
    if (ptable == nullptr || pcolumn == nullptr || gprocSysibmDefaultDouble == nullptr)
        return nullptr;
    return gprocSysibmDefaultDouble();
}
