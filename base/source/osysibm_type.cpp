// The data-type table of the catalog: internal type ids by catalog COLTYPE
// text, type names for messages, SQLDA codes, and the translation of DB2 CLI
// SQL types. The COLTYPE dictionary is built once, before threads start, and
// only read afterwards; the two other dictionaries are never filled by a run.
#include "osysibm_int.h"

#include "oassert.h"
#include "ochar.h"
#include "odict.h"
#include "omsgs.h"
#include "ostrdict.h"

#include <algorithm>
#include <cstring>

OMSGS_MODULE("$SSIBM", "$SSIBMD");

// Rows 1 to 19 hold the ids 1 to 19 in order, so the row of id n is row n;
// REAL shares id 5 with FLOAT.
const osysibmSqlId aSqlId[] = {
    {"SMALLINT", "SMALLINT", 500, 501, OSYSIBM_SMALLINT},
    {"INTEGER", "INTEGER ", 496, 497, OSYSIBM_INTEGER},
    {"DECIMAL", "DECIMAL ", 484, 485, OSYSIBM_DECIMAL},
    {"DOUBLE", "DOUBLE  ", 508, 509, OSYSIBM_DOUBLE},
    {"FLOAT", "FLOAT   ", 480, 481, OSYSIBM_FLOAT},
    {"BIGINTEGER", "BIGINT  ", 492, 493, OSYSIBM_BIGINT},
    {"CHAR", "CHAR    ", 452, 453, OSYSIBM_CHAR},
    {"VARCHAR", "VARCHAR ", 448, 449, OSYSIBM_VARCHAR},
    {"LONGVARCHAR", "LONGVAR ", 456, 457, OSYSIBM_LONGVARCHAR},
    {"DATE", "DATE    ", 384, 385, OSYSIBM_DATE},
    {"TIME", "TIME    ", 388, 389, OSYSIBM_TIME},
    {"TIMESTAMP", "TIMESTMP", 392, 393, OSYSIBM_TIMESTAMP},
    {"GRAPHIC", "GRAPHIC ", 468, 469, OSYSIBM_GRAPHIC},
    {"VARGRAPHIC", "VARGRAPH", 464, 465, OSYSIBM_VARGRAPHIC},
    {"LONGVARGRAPHIC", "LONGVARG", 472, 473, OSYSIBM_LONGVARGRAPHIC},
    {"BLOB", "BLOB    ", -1, -1, OSYSIBM_BLOB},
    {"CLOB", "CLOB    ", -1, -1, OSYSIBM_CLOB},
    {"DBCLOB", "DBCLOB  ", -1, -1, OSYSIBM_DBCLOB},
    {"ROWID", "ROWID   ", -1, -1, OSYSIBM_ROWID},
    {"DISTINCT", "DISTINCT", -1, -1, OSYSIBM_DISTINCT},
    {"REAL", "REAL    ", 480, 481, OSYSIBM_FLOAT},
    {nullptr, "        ", 0, 0, 0},
};

static ostrdict* pstrdictType = nullptr;
static odict* pdictDatatypes = nullptr;
static ostrdict* pstrdictDatabase = nullptr;

static constexpr int32_t _kCOLTYPE_SIZE = 8;

static void _sysibmCreateDictType()
{
    pstrdictType = ostrdictCreate(50, 50);
    if (pstrdictType == nullptr)
        return;
    omsgsDebug("Ad pdictType: %lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pstrdictType)));
    for (const osysibmSqlId* prow = aSqlId; prow->pzcTypeName != nullptr; ++prow)
        ostrdictStoreFixed(pstrdictType, prow->acColType, _kCOLTYPE_SIZE, reinterpret_cast<uintptr_t>(prow));
}

void osysibmCreateDictType()
{
    if (pstrdictType == nullptr)
        _sysibmCreateDictType();
    OASSERT(pstrdictType != NULL);
}

// The row of a COLTYPE text padded with blanks or cut to 8 characters.
static const osysibmSqlId* _sysibmFindColType(const ochar* pcharColType)
{
    OASSERT(pstrdictType != NULL);
    char acKey[_kCOLTYPE_SIZE];
    std::memset(acKey, ' ', sizeof acKey);
    int iLen = std::clamp(pcharColType->iSizeUsed, 0, _kCOLTYPE_SIZE);
    if (iLen > 0)
        std::memcpy(acKey, ocharGetBuffer(pcharColType), static_cast<size_t>(iLen));
    return reinterpret_cast<const osysibmSqlId*>(ostrdictLoadFixed(pstrdictType, acKey, _kCOLTYPE_SIZE));
}

int32_t osysibmGetId(const ochar* pcharColType)
{
    OASSERT(pcharColType != NULL);
    const osysibmSqlId* prow = _sysibmFindColType(pcharColType);
    return prow == nullptr ? 0 : prow->iId;
}

// The first row of the id (row n for ids 1 to 19), or the end row.
static const osysibmSqlId* _sysibmRowOfId(int32_t iId)
{
    const osysibmSqlId* prow = aSqlId;
    while (prow->pzcTypeName != nullptr && prow->iId != iId)
        ++prow;
    return prow;
}

const char* osysibmGetTypeStr(int32_t iId)
{
    const osysibmSqlId* prow = _sysibmRowOfId(iId);
    return prow->pzcTypeName == nullptr ? "UNKNOWN" : prow->pzcTypeName;
}

const char* osysibmGetDb2TypeStr(int32_t iId)
{
    return _sysibmRowOfId(iId)->acColType;
}

int16_t osysibmGetSqlId(const ochar* pcharColType, char cNull)
{
    // The assertion text is the expression as written.
    // clang-format off
    OASSERT((cNull == 'Y')||(cNull == 'y')|| (cNull == 'N')||(cNull == 'n'));
    // clang-format on
    OASSERT(pstrdictType != NULL);
    const osysibmSqlId* prow = reinterpret_cast<const osysibmSqlId*>(
        ostrdictLoadFixed(pstrdictType, ocharGetBuffer(pcharColType), pcharColType->iSizeUsed));
    if (prow == nullptr)
        return -1;
    return (cNull == 'Y' || cNull == 'y') ? prow->sSqlTypeNull : prow->sSqlType;
}

int32_t osysibmSql2Internal(int16_t sSqlType, int32_t* piForBitData)
{
    switch (sSqlType) {
    case 1: return OSYSIBM_CHAR;     // SQL_CHAR
    case 3: return OSYSIBM_DECIMAL;  // SQL_DECIMAL
    case 4: return OSYSIBM_INTEGER;  // SQL_INTEGER
    case 5: return OSYSIBM_SMALLINT; // SQL_SMALLINT
    case 6: return OSYSIBM_FLOAT;    // SQL_FLOAT
    case 7: return OSYSIBM_FLOAT;    // SQL_REAL
    case 8: return OSYSIBM_DOUBLE;   // SQL_DOUBLE
    case 10:
    case 92: return OSYSIBM_TIME; // SQL_TIME, SQL_TYPE_TIME
    case 11:
    case 93: return OSYSIBM_TIMESTAMP;       // SQL_TIMESTAMP, SQL_TYPE_TIMESTAMP
    case 12: return OSYSIBM_VARCHAR;         // SQL_VARCHAR
    case 91: return OSYSIBM_DATE;            // SQL_TYPE_DATE
    case -1: return OSYSIBM_LONGVARCHAR;     // SQL_LONGVARCHAR
    case -5: return OSYSIBM_BIGINT;          // SQL_BIGINT
    case -10: return OSYSIBM_VARCHAR;        // SQL_WLONGVARCHAR
    case -95: return OSYSIBM_GRAPHIC;        // SQL_GRAPHIC
    case -96: return OSYSIBM_VARGRAPHIC;     // SQL_VARGRAPHIC
    case -97: return OSYSIBM_LONGVARGRAPHIC; // SQL_LONGVARGRAPHIC
    case -98: return OSYSIBM_BLOB;           // SQL_BLOB
    case -99: return OSYSIBM_CLOB;           // SQL_CLOB
    case -350: return OSYSIBM_DBCLOB;        // SQL_DBCLOB
    case -2:
    case -3:
    case -4: // SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY
        if (piForBitData != nullptr)
            *piForBitData = 1;
        return sSqlType == -2 ? OSYSIBM_CHAR : sSqlType == -3 ? OSYSIBM_VARCHAR : OSYSIBM_LONGVARCHAR;
    default: return -1;
    }
}

// ---------------------------------------------------------------------------
// User-defined types and databases

int osysibmInitDictDatatypes()
{
    if (pdictDatatypes != nullptr)
        return 4;
    pdictDatatypes = odictCreate(100, 80);
    if (pdictDatatypes == nullptr)
        return 12;
    odictSetDestroyProc(pdictDatatypes, _sysibmDestroySysdatatypes);
    return 0;
}

void osysibmDestroyDictDatatypes()
{
    if (pdictDatatypes != nullptr)
        odictDestroy(pdictDatatypes);
    pdictDatatypes = nullptr;
}

Sysdatatypes* osysibmGetSysDatatypes(int32_t lKey)
{
    OASSERT(pdictDatatypes != NULL);
    return reinterpret_cast<Sysdatatypes*>(odictLoad(pdictDatatypes, static_cast<uint32_t>(lKey)));
}

int osysibmStoreSysDatatypes(int32_t lKey, Sysdatatypes* precord)
{
    if (pdictDatatypes == nullptr)
        return 12;
    if (odictLoad(pdictDatatypes, static_cast<uint32_t>(lKey)) != 0)
        return 4;
    return odictStore(pdictDatatypes, static_cast<uint32_t>(lKey), reinterpret_cast<uintptr_t>(precord)) == 1 ? 0 : 12;
}

int osysibmInitDictDatabase()
{
    if (pstrdictDatabase != nullptr)
        return 4;
    pstrdictDatabase = ostrdictCreate(20, 80);
    if (pstrdictDatabase == nullptr)
        return 12;
    odictSetDestroyProc(pstrdictDatabase->pdict, _sysibmDestroySysdatabase);
    return 0;
}

void osysibmDestroyDictDatabase()
{
    if (pstrdictDatabase != nullptr)
        ostrdictDestroy(pstrdictDatabase);
    pstrdictDatabase = nullptr;
}

Sysdatabase* osysibmGetSysDatabase(const ochar* pcharDb)
{
    OASSERT(pstrdictDatabase != NULL);
    OASSERT(pcharDb != NULL);
    // Names are kept blank-padded to 8 characters.
    char acKey[8];
    std::memset(acKey, ' ', sizeof acKey);
    int iLen = std::clamp(pcharDb->iSizeUsed, 0, 8);
    if (iLen > 0)
        std::memcpy(acKey, ocharGetBuffer(pcharDb), static_cast<size_t>(iLen));
    return reinterpret_cast<Sysdatabase*>(ostrdictLoadFixed(pstrdictDatabase, acKey, sizeof acKey));
}

void osysibmDetermineCcsid(uint16_t) {}
