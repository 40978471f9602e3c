// Catalog records: the in-memory copies of DB2 catalog rows that the catalog
// loaders build, chained by kind under a common header. Only the layouts and
// the type translation that the column descriptors read are declared so far.
#pragma once

#include <cstdint>

struct ochaine;
struct ochar;
struct SYSTABLES;

// Every record begins with this header, which makes it an item of a chain.
struct osysibmHeader
{
    void* ItemNext;
    void* ItemPrev;
    void* pOwner;  // the record that owns the chain holding this one (a column's table)
    int16_t Obid;  // record kind
    int16_t Flag;  // number of child-chain slots after the header
};

constexpr int16_t OSYSIBM_OBID_SYSCOLUMNS = 0x14;

// One column of a table. Strings are owned, none for a catalog NULL.
struct SYSCOLUMNS
{
    osysibmHeader header;
    ochaine* FIELDS_CHILD;
    int32_t TYPEID;  // internal data-type id
    double COLCARDF;
    int32_t COLCARD;
    int32_t LENGTH2; // LONGLENGTH
    int32_t DATATYPEID;
    int32_t SOURCETYPEID;
    int32_t lReserved1;
    ochar* STATSTIME;
    ochar* NAME;
    ochar* TBNAME;
    ochar* TBCREATOR;
    ochar* COLTYPE;
    ochar* HIGH2KEY;
    ochar* LOW2KEY;
    ochar* REMARKS;
    ochar* LABEL;
    ochar* DEFAULTVALUE;
    ochar* TYPESCHEMA;
    ochar* TYPENAME;
    ochar* CREATEDTS;
    ochar* pcharReserved1;
    int16_t COLNO;
    int16_t LENGTH;  // precision for DECIMAL
    int16_t SCALE;
    int16_t KEYSEQ;
    int16_t sReserved1;
    char NULLS;      // 'Y' for a nullable column
    char UPDATES;
    char IBMREQD;
    char DEFAULT;
    char FOREIGNKEY;
    char FLDPROC;
    char COLSTATUS;
    char cReserved1;
    char cReserved2;
    char HIDDEN;
    int32_t AVGCOLLEN;
    int32_t INLINE_LENGTH;
    int32_t DATAMODEL;
    int32_t NUMNULLS;
    ochar* SOURCE_TABSCHEMA;
    ochar* SOURCE_TABNAME;
    int16_t CODEPAGE;  // code pages above 32767 read back through uint16_t
    int16_t DBCSCODEPG;
    int16_t NQUANTILES;
    int16_t NMOSTFREQ;
    int16_t COMPOSITE_CODEPAGE;
    int16_t PARTKEYSEQ;
    int16_t SUB_COUNT;
    int16_t SUB_DELIM_LENGTH;
    char LOGGED;
    char COMPACT;
    char GENERATED;
    char IDENTITY;
};

// Internal data-type ids of columns (also the data-type codes of expression nodes).
constexpr int32_t OSYSIBM_SMALLINT = 1;
constexpr int32_t OSYSIBM_INTEGER = 2;
constexpr int32_t OSYSIBM_DECIMAL = 3;
constexpr int32_t OSYSIBM_DOUBLE = 4;
constexpr int32_t OSYSIBM_FLOAT = 5;
constexpr int32_t OSYSIBM_BIGINT = 6;
constexpr int32_t OSYSIBM_CHAR = 7;
constexpr int32_t OSYSIBM_VARCHAR = 8;
constexpr int32_t OSYSIBM_LONGVARCHAR = 9;
constexpr int32_t OSYSIBM_DATE = 10;
constexpr int32_t OSYSIBM_TIME = 11;
constexpr int32_t OSYSIBM_TIMESTAMP = 12;
constexpr int32_t OSYSIBM_GRAPHIC = 13;
constexpr int32_t OSYSIBM_VARGRAPHIC = 14;
constexpr int32_t OSYSIBM_LONGVARGRAPHIC = 15;
constexpr int32_t OSYSIBM_BLOB = 16;
constexpr int32_t OSYSIBM_CLOB = 17;
constexpr int32_t OSYSIBM_DBCLOB = 18;
constexpr int32_t OSYSIBM_ROWID = 19;
constexpr int32_t OSYSIBM_DISTINCT = 47;

// The internal id of a DB2 CLI SQL type, -1 when it has none; the binary types
// also store 1 at piForBitData (left alone otherwise).
int32_t osysibmSql2Internal(int16_t sSqlType, int32_t* piForBitData);
