// Stand-ins for the catalog module until it lands: the SQL type translation
// and the default values of a table's packed descriptor. Every test program
// links this file, so it needs nothing but the C++ library.
#include <cstdint>

struct ochar;
struct SYSTABLES;
struct SYSCOLUMNS;

ochar* (*gprocSysibmDefaultDouble)() = nullptr;

int32_t osysibmSql2Internal(int16_t sSqlType, int32_t* piForBitData)
{
    struct Row
    {
        int16_t sSqlType;
        int32_t iType;
        bool boBinary;
    };
    static const Row aRows[] = {
        {1, 7, false},    {3, 3, false},    {4, 2, false},    {5, 1, false},    {6, 5, false},
        {7, 5, false},    {8, 4, false},    {10, 11, false},  {92, 11, false},  {11, 12, false},
        {93, 12, false},  {12, 8, false},   {91, 10, false},  {-1, 9, false},   {-2, 7, true},
        {-3, 8, true},    {-4, 9, true},    {-5, 6, false},   {-10, 8, false},  {-95, 13, false},
        {-96, 14, false}, {-97, 15, false}, {-98, 16, false}, {-99, 17, false}, {-350, 18, false},
    };
    for (const Row& row : aRows)
        if (row.sSqlType == sSqlType)
        {
            if (row.boBinary && piForBitData != nullptr)
                *piForBitData = 1;
            return row.iType;
        }
    return -1;
}

ochar* sysibmGetDefaultValue(SYSTABLES* ptable, SYSCOLUMNS* pcolumn)
{
    if (ptable == nullptr || pcolumn == nullptr || gprocSysibmDefaultDouble == nullptr)
        return nullptr;
    return gprocSysibmDefaultDouble();
}
