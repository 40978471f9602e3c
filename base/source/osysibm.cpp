// Catalog records: the kinds by OBID with their sizes, destroy and dump
// procedures, and the generic record operations. Records are plain memory
// laid out as osysibm.h declares; each kind's field list (below) drives the
// release of its strings, its fill from a catalog row and its dump.
#include "osysibm_int.h"

#include "oassert.h"
#include "ochaine.h"
#include "ochar.h"
#include "omsgs.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>

// Creates, clears and releases in-memory records of DB2 catalog tables, driven by constant tables
// more than by code per kind. Each record starts with a header whose Obid selects its size, field
// list and procedures, and whose Flag counts the child chain slots behind it. osysibmCreate and
// osysibmCreateFrom set only the header, so osysibmInit or a complete fill must come before
// osysibmDestroy. That call takes down the child chains first, then the strings, then the memory;
// chains from osysibmCreateChaine are given a callback that leads back to it for their own
// records.
OMSGS_MODULE("$SSIBM", "$SSIBMD");

// The child slots follow the header directly in every kind.
static_assert(offsetof(SYSTABLESPACE, TABLEPART_CHILD) == sizeof(osysibmHeader));
// osysibmDestroy reaches the child slots as an array that starts at the first byte after the
// header. A member put between the header and the first child link, or padding there, would make
// it read something else as a chain pointer.
static_assert(offsetof(SYSTABLES, COLUMNS_CHILD) == sizeof(osysibmHeader));
static_assert(offsetof(SYSCOLUMNS, FIELDS_CHILD) == sizeof(osysibmHeader));
// With both links at the same offsets as in ochaineItem, the front of a record can serve as the
// chain's own item, and no separate node is needed. Moving ItemNext or ItemPrev in the header
// stops the build here.
static_assert(offsetof(ochaineItem, next) == offsetof(osysibmHeader, ItemNext));
static_assert(offsetof(ochaineItem, prev) == offsetof(osysibmHeader, ItemPrev));

// ---------------------------------------------------------------------------
// Field lists, in the order of each structure. Fields without a row column are
// the DB2 UDB columns that only the catalog loaders fill.

// SYSTABLESPACE
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(SYSTABLESPACE, name)), form, width, column \
    }
// Two child links lead the list, matching the 2 in this kind's row of _asysibmKinds. The entries
// from OVERHEAD on are SF_NO_ROW and do not count as row columns, which leaves 43 that do, one
// less than the last column 44. REMARKS and NGNAME are still owned strings, so they must stay
// listed to be released. The macro is defined anew for each structure because offsetof needs the
// structure's name.
static constexpr _sysibmField _asysibmFieldsSYSTABLESPACE[] = {
    SYSIBM_FIELD(TABLEPART_CHILD, SF_CHILD, 0, SF_NEXT),
    SYSIBM_FIELD(TABLES_CHILD, SF_CHILD, 0, SF_NEXT),
    SYSIBM_FIELD(NACTIVEF, SF_F64, 0, SF_NEXT),
    SYSIBM_FIELD(dReserved1, SF_F64, 0, SF_NEXT),
    SYSIBM_FIELD(NACTIVE, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(SPACE, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(LOCKMAX, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(SBCS_CCSID, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(DBCS_CCSID, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(MIXED_CCSID, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(DSSIZE, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(NAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(CREATOR, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(DBNAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(BPOOL, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(DSETPASS, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(ROOTNAME, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(ROOTCREATOR, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(CREATEDBY, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(STATSTIME, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(CREATEDTS, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(ALTEREDTS, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(DBID, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(OBID, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(PSID, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(PARTITIONS, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(PGSIZE, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(NTABLES, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(SEGSIZE, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(MAXROWS, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(sReserved1, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(sReserved2, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(LOCKRULE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(ERASERULE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(STATUS, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(IMPLICIT, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(CLOSERULE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(TYPE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(ENCODING_SCHEME, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(LOCKPART, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(LOG, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(cReserved1, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(OVERHEAD, SF_F64, 0, SF_NO_ROW),
    SYSIBM_FIELD(TRANSFERRATE, SF_F64, 0, SF_NO_ROW),
    SYSIBM_FIELD(EXTENTSIZE, SF_I32, 0, SF_NO_ROW),
    SYSIBM_FIELD(PREFETCHSIZE, SF_I32, 0, SF_NO_ROW),
    SYSIBM_FIELD(BUFFERPOOLID, SF_I32, 0, SF_NO_ROW),
    SYSIBM_FIELD(PAGESIZE, SF_I32, 0, SF_NO_ROW),
    SYSIBM_FIELD(REMARKS, SF_VARCHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(NGNAME, SF_VARCHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(TBSPACETYPE, SF_CHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(DATATYPE, SF_CHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(DROP_RECOVERY, SF_CHAR, 0, SF_NO_ROW),
};
#undef SYSIBM_FIELD

// SYSTABLES
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(SYSTABLES, name)), form, width, column \
    }
// Five child links come first, one for each slot that a Flag of 5 makes osysibmDestroy visit. CARD
// is the one field in all these lists with the form SF_CARD; the other plain 32-bit counts use
// SF_I32. Everything from TID on is SF_NO_ROW, so a new row column belongs before it and also
// raises the last column 58 in _asysibmKinds.
static constexpr _sysibmField _asysibmFieldsSYSTABLES[] = {
    SYSIBM_FIELD(COLUMNS_CHILD, SF_CHILD, 0, SF_NEXT),
    SYSIBM_FIELD(RELS_CHILD, SF_CHILD, 0, SF_NEXT),
    SYSIBM_FIELD(INDEXES_CHILD, SF_CHILD, 0, SF_NEXT),
    SYSIBM_FIELD(TABAUTH_CHILD, SF_CHILD, 0, SF_NEXT),
    SYSIBM_FIELD(SYNONYMS_CHILD, SF_CHILD, 0, SF_NEXT),
    SYSIBM_FIELD(CARDF, SF_F64, 0, SF_NEXT),
    SYSIBM_FIELD(NPAGESF, SF_F64, 0, SF_NEXT),
    SYSIBM_FIELD(SPACEF, SF_F64, 0, SF_NEXT),
    SYSIBM_FIELD(CLUSTERRID, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(CARD, SF_CARD, 0, SF_NEXT),
    SYSIBM_FIELD(NPAGES, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(AVGROWLEN, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(NAME, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(CREATOR, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(DBNAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(TSNAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(pcharReserved1, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(pcharReserved2, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(REMARKS, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(pcharReserved3, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(pcharReserved4, SF_FIXED, 16, SF_NEXT),
    SYSIBM_FIELD(pcharReserved5, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(pcharReserved6, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(TBCREATOR, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(TBNAME, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(CREATEDTS, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(ALTEREDTS, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(pcharReserved7, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(pcharReserved8, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(STATSTIME, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(pcharReserved9, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(pcharReserved10, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(DBID, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(OBID, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(COLCOUNT, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(PCTPAGES, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(PARENTS, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(CHILDREN, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(KEYCOLUMNS, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(RECLENGTH, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(KEYOBID, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(PCTROWCOMP, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(CHECKS, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(sReserved1, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(sReserved2, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(sReserved3, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(TYPE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(CLUSTERTYPE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(STATUS, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(CHECKFLAG, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(AUDITING, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(DATACAPTURE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(ENCODING_SCHEME, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(RELCREATED, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(cReserved1, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(cReserved2, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(TID, SF_I16, 0, SF_NO_ROW),
    SYSIBM_FIELD(FPAGES, SF_I32, 0, SF_NO_ROW),
    SYSIBM_FIELD(OVERFLOW, SF_I32, 0, SF_NO_ROW),
    SYSIBM_FIELD(BASE_NAME, SF_VARCHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(BASE_SCHEMA, SF_VARCHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(INDEX_TBSPACE, SF_VARCHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(LONG_TBSPACE, SF_VARCHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(DEFINER, SF_VARCHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(CONST_CHECKED, SF_VARCHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(ROWTYPESCHEMA, SF_VARCHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(ROWTYPENAME, SF_VARCHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(REFRESH_TIME, SF_VARCHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(SELFREFS, SF_I16, 0, SF_NO_ROW),
    SYSIBM_FIELD(PMAP_ID, SF_I16, 0, SF_NO_ROW),
    SYSIBM_FIELD(PCTFREE, SF_I16, 0, SF_NO_ROW),
    SYSIBM_FIELD(LOG_ATTRIBUTE, SF_CHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(APPEND_MODE, SF_CHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(PARTITION_MODE, SF_CHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(REFRESH, SF_CHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(LOCKSIZE, SF_CHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(VOLATILE, SF_CHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(PACKED_DESC, SF_VARCHAR, 0, SF_NO_ROW),
};
#undef SYSIBM_FIELD

// SYSCOLUMNS
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(SYSCOLUMNS, name)), form, width, column \
    }
// This is the only list with explicit column numbers, because the structure's order differs from
// the row's: COLCARDF is the third entry but column 24, while NAME is column 3. The numbers run
// from 2 to 37 with each used once, which gives the 36 row columns that a last column of 37 calls
// for. TYPEID stands among them without a column.
static constexpr _sysibmField _asysibmFieldsSYSCOLUMNS[] = {
    SYSIBM_FIELD(FIELDS_CHILD, SF_CHILD, 0, 2),
    SYSIBM_FIELD(TYPEID, SF_I32, 0, SF_NO_ROW),
    SYSIBM_FIELD(COLCARDF, SF_F64, 0, 24),
    SYSIBM_FIELD(COLCARD, SF_I32, 0, 11),
    SYSIBM_FIELD(LENGTH2, SF_I32, 0, 26),
    SYSIBM_FIELD(DATATYPEID, SF_I32, 0, 27),
    SYSIBM_FIELD(SOURCETYPEID, SF_I32, 0, 28),
    SYSIBM_FIELD(lReserved1, SF_I32, 0, 36),
    SYSIBM_FIELD(STATSTIME, SF_FIXED, 10, 22),
    SYSIBM_FIELD(NAME, SF_VARCHAR, 0, 3),
    SYSIBM_FIELD(TBNAME, SF_VARCHAR, 0, 4),
    SYSIBM_FIELD(TBCREATOR, SF_FIXED, 8, 5),
    SYSIBM_FIELD(COLTYPE, SF_FIXED, 8, 7),
    SYSIBM_FIELD(HIGH2KEY, SF_FIXED, 8, 12),
    SYSIBM_FIELD(LOW2KEY, SF_FIXED, 8, 13),
    SYSIBM_FIELD(REMARKS, SF_VARCHAR, 0, 16),
    SYSIBM_FIELD(LABEL, SF_VARCHAR, 0, 21),
    SYSIBM_FIELD(DEFAULTVALUE, SF_VARCHAR, 0, 23),
    SYSIBM_FIELD(TYPESCHEMA, SF_FIXED, 8, 29),
    SYSIBM_FIELD(TYPENAME, SF_VARCHAR, 0, 30),
    SYSIBM_FIELD(CREATEDTS, SF_FIXED, 10, 31),
    SYSIBM_FIELD(pcharReserved1, SF_FIXED, 10, 35),
    SYSIBM_FIELD(COLNO, SF_I16, 0, 6),
    SYSIBM_FIELD(LENGTH, SF_I16, 0, 8),
    SYSIBM_FIELD(SCALE, SF_I16, 0, 9),
    SYSIBM_FIELD(KEYSEQ, SF_I16, 0, 18),
    SYSIBM_FIELD(sReserved1, SF_I16, 0, 33),
    SYSIBM_FIELD(NULLS, SF_CHAR, 0, 10),
    SYSIBM_FIELD(UPDATES, SF_CHAR, 0, 14),
    SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, 15),
    SYSIBM_FIELD(DEFAULT, SF_CHAR, 0, 17),
    SYSIBM_FIELD(FOREIGNKEY, SF_CHAR, 0, 19),
    SYSIBM_FIELD(FLDPROC, SF_CHAR, 0, 20),
    SYSIBM_FIELD(COLSTATUS, SF_CHAR, 0, 25),
    SYSIBM_FIELD(cReserved1, SF_CHAR, 0, 32),
    SYSIBM_FIELD(cReserved2, SF_CHAR, 0, 34),
    SYSIBM_FIELD(HIDDEN, SF_CHAR, 0, 37),
    SYSIBM_FIELD(AVGCOLLEN, SF_I32, 0, SF_NO_ROW),
    SYSIBM_FIELD(INLINE_LENGTH, SF_I32, 0, SF_NO_ROW),
    SYSIBM_FIELD(DATAMODEL, SF_I32, 0, SF_NO_ROW),
    SYSIBM_FIELD(NUMNULLS, SF_I32, 0, SF_NO_ROW),
    SYSIBM_FIELD(SOURCE_TABSCHEMA, SF_VARCHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(SOURCE_TABNAME, SF_VARCHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(CODEPAGE, SF_I16, 0, SF_NO_ROW),
    SYSIBM_FIELD(DBCSCODEPG, SF_I16, 0, SF_NO_ROW),
    SYSIBM_FIELD(NQUANTILES, SF_I16, 0, SF_NO_ROW),
    SYSIBM_FIELD(NMOSTFREQ, SF_I16, 0, SF_NO_ROW),
    SYSIBM_FIELD(COMPOSITE_CODEPAGE, SF_I16, 0, SF_NO_ROW),
    SYSIBM_FIELD(PARTKEYSEQ, SF_I16, 0, SF_NO_ROW),
    SYSIBM_FIELD(SUB_COUNT, SF_I16, 0, SF_NO_ROW),
    SYSIBM_FIELD(SUB_DELIM_LENGTH, SF_I16, 0, SF_NO_ROW),
    SYSIBM_FIELD(LOGGED, SF_CHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(COMPACT, SF_CHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(GENERATED, SF_CHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(IDENTITY, SF_CHAR, 0, SF_NO_ROW),
    SYSIBM_FIELD(DEFAULTTEXT, SF_VARCHAR, 0, SF_NO_ROW),
};
#undef SYSIBM_FIELD

// Systablepart
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Systablepart, name)), form, width, column \
    }
// A leaf kind: no child links, and all 40 entries count as row columns, against a last column of
// 41. The width given with SF_FIXED belongs to the single field, such as 5 for CHECKRID5B and 10
// for the timestamps.
static constexpr _sysibmField _asysibmFieldsSystablepart[] = {
    SYSIBM_FIELD(PARTITION, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(TSNAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(DBNAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(IXNAME, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(IXCREATOR, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(PQTY, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(SQTY, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(STORTYPE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(STORNAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(VCATNAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(CARD, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(FARINDREF, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(NEARINDREF, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(PERCACTIVE, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(PERCDROP, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(LIMITKEY, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(FREEPAGE, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(PCTFREE, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(CHECKFLAG, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(SPACE, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(COMPRESS, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(PAGESAVE, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(STATSTIME, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(GBPCACHE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(CHECKRID5B, SF_FIXED, 5, SF_NEXT),
    SYSIBM_FIELD(CARDF, SF_F64, 0, SF_NEXT),
    SYSIBM_FIELD(TRACKMOD, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(EPOCH, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(SECQTYI, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(IPREFIX, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(ALTEREDTS, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(CREATEDTS, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(EXTENTS, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(DSNUM, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(LOGICAL_PART, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(LIMITKEY_INTERNAL, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(OLDEST_VERSION, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(CURRENT_VERSION, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(SPACEF, SF_F64, 0, SF_NEXT),
};
#undef SYSIBM_FIELD

// Sysfields
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysfields, name)), form, width, column \
    }
// TYPEID is the only entry without a row column. The other 13 make up columns 2 to 14, so the last
// column in _asysibmKinds is 14 although the list also has 14 entries.
static constexpr _sysibmField _asysibmFieldsSysfields[] = {
    SYSIBM_FIELD(TYPEID, SF_I32, 0, SF_NO_ROW),   SYSIBM_FIELD(TBCREATOR, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(TBNAME, SF_VARCHAR, 0, SF_NEXT), SYSIBM_FIELD(COLNO, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(NAME, SF_VARCHAR, 0, SF_NEXT),   SYSIBM_FIELD(FLDTYPE, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(LENGTH, SF_I16, 0, SF_NEXT),     SYSIBM_FIELD(SCALE, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(FLDPROC, SF_FIXED, 8, SF_NEXT),  SYSIBM_FIELD(WORKAREA, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(EXITPARML, SF_I16, 0, SF_NEXT),  SYSIBM_FIELD(EXITPARM, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),   SYSIBM_FIELD(CREATEDTS, SF_FIXED, 10, SF_NEXT),
};
#undef SYSIBM_FIELD

// Sysrels
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysrels, name)), form, width, column \
    }
// The two child links count as row columns like the plain fields: 2 links and 14 fields give 16,
// one less than the last column 17.
static constexpr _sysibmField _asysibmFieldsSysrels[] = {
    SYSIBM_FIELD(FOREIGNKEYS_CHILD, SF_CHILD, 0, SF_NEXT),
    SYSIBM_FIELD(REFKEYS_CHILD, SF_CHILD, 0, SF_NEXT),
    SYSIBM_FIELD(CREATOR, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(TBNAME, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(RELNAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(REFTBNAME, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(REFTBCREATOR, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(COLCOUNT, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(DELETERULE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(RELOBID1, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(RELOBID2, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(TIMESTAMP, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(IXOWNER, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(IXNAME, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(CHECKEXISTINGDATA, SF_CHAR, 0, SF_NEXT),
};
#undef SYSIBM_FIELD

// SYSINDEXES
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(SYSINDEXES, name)), form, width, column \
    }
// INDEXPART_CHILD and KEYS_CHILD must stay in front, since the soundness check ties the first two
// positions to SF_CHILD. The integer cardinalities FIRSTKEYCARD and FULLKEYCARD and their SF_F64
// counterparts are separate members, each with its own row column.
static constexpr _sysibmField _asysibmFieldsSYSINDEXES[] = {
    SYSIBM_FIELD(INDEXPART_CHILD, SF_CHILD, 0, SF_NEXT),
    SYSIBM_FIELD(KEYS_CHILD, SF_CHILD, 0, SF_NEXT),
    SYSIBM_FIELD(NAME, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(CREATOR, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(TBNAME, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(TBCREATOR, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(UNIQUERULE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(COLCOUNT, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(CLUSTERING, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(CLUSTERED, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(DBID, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(OBID, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(ISOBID, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(DBNAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(INDEXSPACE, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(FIRSTKEYCARD, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(FULLKEYCARD, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(NLEAF, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(NLEVELS, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(BPOOL, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(PGSIZE, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(ERASERULE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(DSETPASS, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(CLOSERULE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(SPACE, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(CLUSTERRATIO, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(CREATEDBY, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(IOFACTOR, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(PREFETCHFACTOR, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(STATSTIME, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(INDEXTYPE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(FIRSTKEYCARDF, SF_F64, 0, SF_NEXT),
    SYSIBM_FIELD(FULLKEYCARDF, SF_F64, 0, SF_NEXT),
    SYSIBM_FIELD(CREATEDTS, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(ALTEREDTS, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(PIECESIZE, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(COPY, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(COPYLRSN, SF_FIXED, 6, SF_NEXT),
    SYSIBM_FIELD(CLUSTERRATIOF, SF_F64, 0, SF_NEXT),
    SYSIBM_FIELD(PADDED, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(VERSION, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(OLDEST_VERSION, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(CURRENT_VERSION, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(RELCREATED, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(AVGKEYLEN, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(REMARKS, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(ENCODING_SCHEME, SF_CHAR, 0, SF_NEXT),
};
#undef SYSIBM_FIELD

// Sysforeignkeys
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysforeignkeys, name)), form, width, column \
    }
// Seven row columns and no children. The four strings, two fixed and two variable, are what
// _sysibmDestroyFields releases; the rest are plain values inside the record.
static constexpr _sysibmField _asysibmFieldsSysforeignkeys[] = {
    SYSIBM_FIELD(CREATOR, SF_FIXED, 8, SF_NEXT), SYSIBM_FIELD(TBNAME, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(RELNAME, SF_FIXED, 8, SF_NEXT), SYSIBM_FIELD(COLNAME, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(COLNO, SF_I16, 0, SF_NEXT),     SYSIBM_FIELD(COLSEQ, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),
};
#undef SYSIBM_FIELD

// Sysindexpart
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysindexpart, name)), form, width, column \
    }
// The form has to follow the member's type in this structure, not the column's name: DSNUM is
// SF_I16 here but SF_I32 in Systablepart and SYSCOPY. Take care when copying entries between the
// two part lists, which share many names but not their order.
static constexpr _sysibmField _asysibmFieldsSysindexpart[] = {
    SYSIBM_FIELD(PARTITION, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(IXNAME, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(IXCREATOR, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(PQTY, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(SQTY, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(STORTYPE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(STORNAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(VCATNAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(CARD, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(FAROFFPOS, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(LEAFDIST, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(NEAROFFPOS, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(LIMITKEY, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(FREEPAGE, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(PCTFREE, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(SPACE, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(STATSTIME, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(GBPCACHE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(FAROFFPOSF, SF_F64, 0, SF_NEXT),
    SYSIBM_FIELD(NEAROFFPOSF, SF_F64, 0, SF_NEXT),
    SYSIBM_FIELD(CARDF, SF_F64, 0, SF_NEXT),
    SYSIBM_FIELD(SECQTYI, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(IPREFIX, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(ALTEREDTS, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(CREATEDTS, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(EXTENTS, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(LEAFNEAR, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(LEAFFAR, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(PSEUDO_DEL_ENTRIES, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(DSNUM, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(OLDEST_VERSION, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(CURRENT_VERSION, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(LOGICAL_PART, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(SPACEF, SF_F64, 0, SF_NEXT),
};
#undef SYSIBM_FIELD

// Syskeys
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Syskeys, name)), form, width, column \
    }
// All seven entries come from the row, giving the last column 8.
static constexpr _sysibmField _asysibmFieldsSyskeys[] = {
    SYSIBM_FIELD(IXNAME, SF_VARCHAR, 0, SF_NEXT),  SYSIBM_FIELD(IXCREATOR, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(COLNAME, SF_VARCHAR, 0, SF_NEXT), SYSIBM_FIELD(COLNO, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(COLSEQ, SF_I16, 0, SF_NEXT),      SYSIBM_FIELD(ORDERING, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),
};
#undef SYSIBM_FIELD

// Sysvtree
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysvtree, name)), form, width, column \
    }
// Three child links fill the first three positions, so a record of this kind can own three chains.
// With the six fields after them they make nine row columns, against a last column of 10.
static constexpr _sysibmField _asysibmFieldsSysvtree[] = {
    SYSIBM_FIELD(VLTREE_CHILD, SF_CHILD, 0, SF_NEXT),  SYSIBM_FIELD(VIEWS_CHILD, SF_CHILD, 0, SF_NEXT),
    SYSIBM_FIELD(VIEWDEP_CHILD, SF_CHILD, 0, SF_NEXT), SYSIBM_FIELD(NAME, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(CREATOR, SF_FIXED, 8, SF_NEXT),       SYSIBM_FIELD(TOTLEN, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),        SYSIBM_FIELD(VTREE, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(TYPE, SF_CHAR, 0, SF_NEXT),
};
#undef SYSIBM_FIELD

// Sysvltree
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysvltree, name)), form, width, column \
    }
// The shortest list, with two row columns and a last column of 3. VTREE is the only string a
// record of this kind owns.
static constexpr _sysibmField _asysibmFieldsSysvltree[] = {
    SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(VTREE, SF_VARCHAR, 0, SF_NEXT),
};
#undef SYSIBM_FIELD

// Sysviews
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysviews, name)), form, width, column \
    }
// TEXT, PATHSCHEMAS and FUNC_PATH are variable-length and carry width 0; a width is required for
// SF_FIXED only. The 15 entries match the last column 16.
static constexpr _sysibmField _asysibmFieldsSysviews[] = {
    SYSIBM_FIELD(NAME, SF_VARCHAR, 0, SF_NEXT),        SYSIBM_FIELD(CREATOR, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(SEQNO, SF_I16, 0, SF_NEXT),           SYSIBM_FIELD(CHECK, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),        SYSIBM_FIELD(TEXT, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(PATHSCHEMAS, SF_VARCHAR, 0, SF_NEXT), SYSIBM_FIELD(RELCREATED, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(TYPE, SF_CHAR, 0, SF_NEXT),           SYSIBM_FIELD(READONLY, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(VALID, SF_CHAR, 0, SF_NEXT),          SYSIBM_FIELD(DEFINER, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(QUALIFIER, SF_FIXED, 8, SF_NEXT),     SYSIBM_FIELD(FUNC_PATH, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(CREATEDTS, SF_FIXED, 10, SF_NEXT),
};
#undef SYSIBM_FIELD

// Sysviewdep
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysviewdep, name)), form, width, column \
    }
// Eight entries, all counted as row columns. BNAME and DNAME are SF_VARCHAR, while the creators
// and BSCHEMA are fixed at 8.
static constexpr _sysibmField _asysibmFieldsSysviewdep[] = {
    SYSIBM_FIELD(BNAME, SF_VARCHAR, 0, SF_NEXT),  SYSIBM_FIELD(BCREATOR, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(BTYPE, SF_CHAR, 0, SF_NEXT),     SYSIBM_FIELD(DNAME, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(DCREATOR, SF_FIXED, 8, SF_NEXT), SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(BSCHEMA, SF_FIXED, 8, SF_NEXT),  SYSIBM_FIELD(DTYPE, SF_CHAR, 0, SF_NEXT),
};
#undef SYSIBM_FIELD

// Sysstogroup
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysstogroup, name)), form, width, column \
    }
// One child link, then eleven fields, for the 12 row columns below the last column 13. SPCDATE is
// a fixed string of width 5, unlike the timestamps of width 10 around it.
static constexpr _sysibmField _asysibmFieldsSysstogroup[] = {
    SYSIBM_FIELD(VOLUMES_CHILD, SF_CHILD, 0, SF_NEXT), SYSIBM_FIELD(NAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(CREATOR, SF_FIXED, 8, SF_NEXT),       SYSIBM_FIELD(VCATNAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(VPASSWORD, SF_FIXED, 8, SF_NEXT),     SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(CREATEDBY, SF_FIXED, 8, SF_NEXT),     SYSIBM_FIELD(STATSTIME, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(SPACE, SF_I32, 0, SF_NEXT),           SYSIBM_FIELD(SPCDATE, SF_FIXED, 5, SF_NEXT),
    SYSIBM_FIELD(ALTEREDTS, SF_FIXED, 10, SF_NEXT),    SYSIBM_FIELD(CREATEDTS, SF_FIXED, 10, SF_NEXT),
};
#undef SYSIBM_FIELD

// Sysvolumes
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysvolumes, name)), form, width, column \
    }
// Records of this kind have no children; their four fields match the last column 5.
static constexpr _sysibmField _asysibmFieldsSysvolumes[] = {
    SYSIBM_FIELD(SGNAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(SGCREATOR, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(VOLID, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),
};
#undef SYSIBM_FIELD

// Sysdatabase
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysdatabase, name)), form, width, column \
    }
// The kind's last column is 0, so _sysibmKindIsSound does not compare the number of these entries
// with a row. An entry added or dropped here is therefore not noticed by the build as it would be
// for the other kinds.
static constexpr _sysibmField _asysibmFieldsSysdatabase[] = {
    SYSIBM_FIELD(NAME, SF_FIXED, 8, SF_NEXT),         SYSIBM_FIELD(CREATOR, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(STGROUP, SF_FIXED, 8, SF_NEXT),      SYSIBM_FIELD(BPOOL, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(DBID, SF_I16, 0, SF_NEXT),           SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(CREATEDBY, SF_FIXED, 8, SF_NEXT),    SYSIBM_FIELD(ROSHARE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(TIMESTAMP, SF_FIXED, 10, SF_NEXT),   SYSIBM_FIELD(TYPE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(GROUP_MEMBER, SF_FIXED, 8, SF_NEXT), SYSIBM_FIELD(CREATEDTS, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(ALTEREDTS, SF_FIXED, 10, SF_NEXT),   SYSIBM_FIELD(ENCODING_SCHEME, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(SBCS_CCSID, SF_I32, 0, SF_NEXT),     SYSIBM_FIELD(DBCS_CCSID, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(MIXED_CCSID, SF_I32, 0, SF_NEXT),    SYSIBM_FIELD(INDEXBP, SF_FIXED, 8, SF_NEXT),
};
#undef SYSIBM_FIELD

// SYSCOPY
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(SYSCOPY, name)), form, width, column \
    }
// DSNAME has the largest fixed width in these lists, 44. ICDATE, ICTIME, START_RBA and PIT_RBA are
// fixed strings of width 6, so each is a separate allocation to release and not a number held in
// the record.
static constexpr _sysibmField _asysibmFieldsSYSCOPY[] = {
    SYSIBM_FIELD(DBNAME, SF_FIXED, 8, SF_NEXT),       SYSIBM_FIELD(TSNAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(DSNUM, SF_I32, 0, SF_NEXT),          SYSIBM_FIELD(ICTYPE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(ICDATE, SF_FIXED, 6, SF_NEXT),       SYSIBM_FIELD(START_RBA, SF_FIXED, 6, SF_NEXT),
    SYSIBM_FIELD(FILESEQNO, SF_I32, 0, SF_NEXT),      SYSIBM_FIELD(DEVTYPE, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),       SYSIBM_FIELD(DSNAME, SF_FIXED, 44, SF_NEXT),
    SYSIBM_FIELD(ICTIME, SF_FIXED, 6, SF_NEXT),       SYSIBM_FIELD(SHRLEVEL, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(DSVOLSER, SF_VARCHAR, 0, SF_NEXT),   SYSIBM_FIELD(TIMESTAMP, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(ICBACKUP, SF_FIXED, 2, SF_NEXT),     SYSIBM_FIELD(ICUNIT, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(STYPE, SF_CHAR, 0, SF_NEXT),         SYSIBM_FIELD(PIT_RBA, SF_FIXED, 6, SF_NEXT),
    SYSIBM_FIELD(GROUP_MEMBER, SF_FIXED, 8, SF_NEXT), SYSIBM_FIELD(OTYPE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(LOWDSNUM, SF_I32, 0, SF_NEXT),       SYSIBM_FIELD(HIGHDSNUM, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(COPYPAGESF, SF_F64, 0, SF_NEXT),     SYSIBM_FIELD(NPAGESF, SF_F64, 0, SF_NEXT),
    SYSIBM_FIELD(CPAGESF, SF_F64, 0, SF_NEXT),        SYSIBM_FIELD(JOBNAME, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(AUTHID, SF_FIXED, 8, SF_NEXT),
};
#undef SYSIBM_FIELD

// Syslgrnx
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Syslgrnx, name)), form, width, column \
    }
// LGRDBID and LGRPSID are fixed strings of width 2, not SF_I16 like the DBID and PSID of
// SYSTABLESPACE, so code that compares the two must convert. LGRPART is the only integer in the
// list.
static constexpr _sysibmField _asysibmFieldsSyslgrnx[] = {
    SYSIBM_FIELD(LGRDBID, SF_FIXED, 2, SF_NEXT),  SYSIBM_FIELD(LGRPSID, SF_FIXED, 2, SF_NEXT),
    SYSIBM_FIELD(LGRUCDT, SF_FIXED, 6, SF_NEXT),  SYSIBM_FIELD(LGRUCTM, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(LGRSRBA, SF_FIXED, 6, SF_NEXT),  SYSIBM_FIELD(LGRSPBA, SF_FIXED, 6, SF_NEXT),
    SYSIBM_FIELD(LGRPART, SF_I16, 0, SF_NEXT),    SYSIBM_FIELD(LGRSLRSN, SF_FIXED, 6, SF_NEXT),
    SYSIBM_FIELD(LGRELRSN, SF_FIXED, 6, SF_NEXT), SYSIBM_FIELD(LGRMEMB, SF_CHAR, 0, SF_NEXT),
};
#undef SYSIBM_FIELD

// Sysdatatypes
#define SYSIBM_FIELD(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysdatatypes, name)), form, width, column \
    }
// Sixteen row columns, for a last column of 17. The list serves _sysibmDestroySysdatatypes, which
// other modules can call directly; osysibmCreate cannot make these records, as OBID 0x151 has no
// entry in the size table.
static constexpr _sysibmField _asysibmFieldsSysdatatypes[] = {
    SYSIBM_FIELD(NAME, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(SCHEMA, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(OWNER, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(CREATEDBY, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(SOURCESCHEMA, SF_FIXED, 8, SF_NEXT),
    SYSIBM_FIELD(SOURCETYPE, SF_VARCHAR, 0, SF_NEXT),
    SYSIBM_FIELD(METATYPE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(DATATYPEID, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(SOURCETYPEID, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(LENGTH, SF_I32, 0, SF_NEXT),
    SYSIBM_FIELD(SCALE, SF_I16, 0, SF_NEXT),
    SYSIBM_FIELD(SUBTYPE, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(ENCODING_SCHEME, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(CREATEDTS, SF_FIXED, 10, SF_NEXT),
    SYSIBM_FIELD(IBMREQD, SF_CHAR, 0, SF_NEXT),
    SYSIBM_FIELD(REMARKS, SF_VARCHAR, 0, SF_NEXT),
};
#undef SYSIBM_FIELD

// ---------------------------------------------------------------------------
// Kinds

#define SYSIBM_KIND(obid, T, flag, last) \
    { \
        obid, #T, sizeof(T), flag, _asysibmFields##T, std::size(_asysibmFields##T), last \
    }
// In each row the first number is how many child links open the field list, and the second is the
// last row column, with 0 switching the count check off. Sysfields shows the sum: 14 entries less
// TYPEID leave 13, which is 14 - 1. The name T picks the structure size, the printed name and the
// field array together, so these cannot drift apart. The OBID is the search key and should appear
// once, because _sysibmFindKind returns the first match.
static constexpr _sysibmKind _asysibmKinds[] = {
    SYSIBM_KIND(OSYSIBM_OBID_SYSTABLESPACE, SYSTABLESPACE, 2, 44),
    SYSIBM_KIND(OSYSIBM_OBID_SYSTABLEPART, Systablepart, 0, 41),
    SYSIBM_KIND(OSYSIBM_OBID_SYSTABLES, SYSTABLES, 5, 58),
    SYSIBM_KIND(OSYSIBM_OBID_SYSCOLUMNS, SYSCOLUMNS, 1, 37),
    SYSIBM_KIND(OSYSIBM_OBID_SYSFIELDS, Sysfields, 0, 14),
    SYSIBM_KIND(OSYSIBM_OBID_SYSRELS, Sysrels, 2, 17),
    SYSIBM_KIND(OSYSIBM_OBID_SYSINDEXES, SYSINDEXES, 2, 49),
    SYSIBM_KIND(OSYSIBM_OBID_SYSFOREIGNKEYS, Sysforeignkeys, 0, 8),
    SYSIBM_KIND(OSYSIBM_OBID_SYSINDEXPART, Sysindexpart, 0, 36),
    SYSIBM_KIND(OSYSIBM_OBID_SYSKEYS, Syskeys, 0, 8),
    SYSIBM_KIND(OSYSIBM_OBID_SYSVTREE, Sysvtree, 3, 10),
    SYSIBM_KIND(OSYSIBM_OBID_SYSVLTREE, Sysvltree, 0, 3),
    SYSIBM_KIND(OSYSIBM_OBID_SYSVIEWS, Sysviews, 0, 16),
    SYSIBM_KIND(OSYSIBM_OBID_SYSVIEWDEP, Sysviewdep, 0, 9),
    SYSIBM_KIND(OSYSIBM_OBID_SYSSTOGROUP, Sysstogroup, 1, 13),
    SYSIBM_KIND(OSYSIBM_OBID_SYSVOLUMES, Sysvolumes, 0, 5),
    SYSIBM_KIND(OSYSIBM_OBID_SYSDATABASE, Sysdatabase, 0, 0),
    SYSIBM_KIND(OSYSIBM_OBID_SYSCOPY, SYSCOPY, 0, 28),
    SYSIBM_KIND(OSYSIBM_OBID_SYSLGRNX, Syslgrnx, 0, 11),
    SYSIBM_KIND(OSYSIBM_OBID_SYSDATATYPES, Sysdatatypes, 0, 17),
};
#undef SYSIBM_KIND

// A fill reads every column of its range exactly once, the child links first.
static constexpr bool _sysibmKindIsSound(const _sysibmKind& kind)
{
    // Counts the fields that take a row column, whether numbered or marked SF_NEXT.
    uint32_t ulFromRow = 0;
    for (uint32_t i = 0; i < kind.ulFieldCount; ++i) {
        const _sysibmField& field = kind.pfield[i];
        // The test works both ways: a child link after the first sFlag positions fails, and so
        // does a plain field among them. For SYSCOLUMNS, with sFlag 1, position 0 must be SF_CHILD
        // and position 1 must not be.
        if ((i < static_cast<uint32_t>(kind.sFlag)) != (field.form == SF_CHILD))
            return false;
        if (field.cColumn != SF_NO_ROW)
            ++ulFromRow;
        // A fixed string has no length of its own in the list, so a width of 0 would describe a
        // field that holds nothing.
        if (field.form == SF_FIXED && field.ucWidth == 0)
            return false;
    }
    // Columns are counted from 2, hence the 1 taken off: Sysvltree has two fields and the last
    // column 3. A kind whose last column is 0 passes whatever its count is.
    return kind.iLastColumn == 0 || ulFromRow == static_cast<uint32_t>(kind.iLastColumn - 1);
}
static constexpr bool _sysibmKindsAreSound()
{
    // One unsound kind is enough to fail the assertion below. The message names no kind, so after
    // an edit look first at the list just changed and at its row in _asysibmKinds.
    for (const _sysibmKind& kind : _asysibmKinds)
        if (!_sysibmKindIsSound(kind))
            return false;
    return true;
}
static_assert(_sysibmKindsAreSound(), "a field list does not match its kind's row columns");

const _sysibmKind* _sysibmFindKind(int16_t sObid)
{
    // A linear search is enough for a table this small. The destroy procedures use the result
    // without testing it, so every OBID constant they pass must have a row in _asysibmKinds.
    for (const _sysibmKind& kind : _asysibmKinds)
        if (kind.sObid == sObid)
            return &kind;
    return nullptr;
}

void _sysibmDestroyFields(const _sysibmKind* pkind, void* precord)
{
    // The kind must be the record's own, since the field offsets are applied to the raw memory.
    // Child links are passed over: osysibmDestroy has to deal with the chains first, because their
    // pointers are lost once the record is freed.
    for (uint32_t i = 0; i < pkind->ulFieldCount; ++i) {
        const _sysibmField& field = pkind->pfield[i];
        // Only these two forms hold an ochar pointer owned by the record; numbers and single
        // characters live inside it. The slot is handed over without a null test, so each one must
        // have been set or cleared before, which osysibmCreate alone does not do.
        if (field.form == SF_FIXED || field.form == SF_VARCHAR) {
            ochar** ppchar = _sysibmAt<ochar*>(precord, field);
            ocharDestroy(*ppchar);
            *ppchar = nullptr;
        }
    }
    // Pairs with the malloc in osysibmCreate and osysibmCreateFrom. A record placed on the stack
    // or inside another block must not come here.
    std::free(precord);
}

// ---------------------------------------------------------------------------
// Destroy procedures, one per kind: each releases the record's strings and the
// record, never its child chains.

#define SYSIBM_DESTROY(function, T, var, obid) \
    static void function(void* precord) \
    { \
        T* var = static_cast<T*>(precord); \
        OASSERT(var != NULL); \
        _sysibmDestroyFields(_sysibmFindKind(obid), var); \
    }

// Each line defines one static function with the signature atableRefFunction expects. The type
// serves the cast and the assertion, while the OBID chooses the field list, so the two must name
// the same kind or strings would be sought at another structure's offsets. Sysdatatypes,
// Sysdatabase and SYSCOPY are written out below: the first two have external linkage, and the
// third adds traces.
SYSIBM_DESTROY(_sysibmDestroySystablespace, SYSTABLESPACE, pTablespace, OSYSIBM_OBID_SYSTABLESPACE)
SYSIBM_DESTROY(_sysibmDestroySystablepart, Systablepart, pTablepart, OSYSIBM_OBID_SYSTABLEPART)
SYSIBM_DESTROY(_sysibmDestroySystables, SYSTABLES, pTables, OSYSIBM_OBID_SYSTABLES)
SYSIBM_DESTROY(_sysibmDestroySyscolumns, SYSCOLUMNS, pColumns, OSYSIBM_OBID_SYSCOLUMNS)
SYSIBM_DESTROY(_sysibmDestroySysfields, Sysfields, pFields, OSYSIBM_OBID_SYSFIELDS)
SYSIBM_DESTROY(_sysibmDestroySysrels, Sysrels, pRels, OSYSIBM_OBID_SYSRELS)
SYSIBM_DESTROY(_sysibmDestroySysforeignkeys, Sysforeignkeys, pFkeys, OSYSIBM_OBID_SYSFOREIGNKEYS)
SYSIBM_DESTROY(_sysibmDestroySysindexes, SYSINDEXES, pIndexes, OSYSIBM_OBID_SYSINDEXES)
SYSIBM_DESTROY(_sysibmDestroySysindexpart, Sysindexpart, pIndexpart, OSYSIBM_OBID_SYSINDEXPART)
SYSIBM_DESTROY(_sysibmDestroySyskeys, Syskeys, pKeys, OSYSIBM_OBID_SYSKEYS)
SYSIBM_DESTROY(_sysibmDestroySysvtree, Sysvtree, pVtree, OSYSIBM_OBID_SYSVTREE)
SYSIBM_DESTROY(_sysibmDestroySysvltree, Sysvltree, pVltree, OSYSIBM_OBID_SYSVLTREE)
SYSIBM_DESTROY(_sysibmDestroySysviewdep, Sysviewdep, pViewdep, OSYSIBM_OBID_SYSVIEWDEP)
SYSIBM_DESTROY(_sysibmDestroySysviews, Sysviews, pViews, OSYSIBM_OBID_SYSVIEWS)
SYSIBM_DESTROY(_sysibmDestroySysvolumes, Sysvolumes, pVolumes, OSYSIBM_OBID_SYSVOLUMES)
SYSIBM_DESTROY(_sysibmDestroySysstogroup, Sysstogroup, pStogroup, OSYSIBM_OBID_SYSSTOGROUP)
SYSIBM_DESTROY(_sysibmDestroySyslgrnx, Syslgrnx, psysibmLgrnx, OSYSIBM_OBID_SYSLGRNX)
#undef SYSIBM_DESTROY

// The values of the type dictionaries are released without a header look-up:
// the dictionaries hold records of one kind only.
void _sysibmDestroySysdatatypes(void* precord)
{
    Sysdatatypes* pDatatypes = static_cast<Sysdatatypes*>(precord);
    OASSERT(pDatatypes != NULL);
    // The OBID is fixed here and not read from the record, so the caller must be sure of the kind.
    // Nothing on this path looks at child chains either, which suits a kind without any.
    _sysibmDestroyFields(_sysibmFindKind(OSYSIBM_OBID_SYSDATATYPES), pDatatypes);
}

void _sysibmDestroySysdatabase(void* precord)
{
    Sysdatabase* pDatabase = static_cast<Sysdatabase*>(precord);
    OASSERT(pDatabase != NULL);
    // Does the same work as the generated procedures, but can be called from other modules as well
    // as through atableRefFunction. A direct call skips the child loop of osysibmDestroy, and this
    // kind has no child links to lose.
    _sysibmDestroyFields(_sysibmFindKind(OSYSIBM_OBID_SYSDATABASE), pDatabase);
}

static void _sysibmDestroySyscopy(void* precord)
{
    SYSCOPY* psysibmCopy = static_cast<SYSCOPY*>(precord);
    OASSERT(psysibmCopy != NULL);
    // The format pads the name to 40 columns and cuts it at 39, so the arrows of the entry and
    // exit traces line up. This name has 21 characters and gets 19 blanks.
    omsgsDebug("\n%-40.39s -->\n", "_sysibmDestroySyscopy");
    _sysibmDestroyFields(_sysibmFindKind(OSYSIBM_OBID_SYSCOPY), psysibmCopy);
    // The record is already freed at this point, so the closing trace may use nothing but
    // literals.
    omsgsDebug("\n%-40.39s <--\n", "_sysibmDestroySyscopy");
}

// ---------------------------------------------------------------------------
// The kinds by OBID, as osysibmDestroy and osysibmDump look them up.

typedef void (*_sysibmDestroyProc)(void* precord);

// Ties an OBID to its two procedures. The destroy procedure is required in every row but the end
// row, while the dump procedure may be null for a kind that has none.
struct _sysibmRefFunction
{
    int16_t sObid;
    _sysibmDestroyProc pDestroyFunction;
    _sysibmDumpProc pDumpFunction;
};

// Row order carries no meaning, as the search is linear: 0x19 stands before 0x17. The row with
// 0xFFFF must stay last because it is what stops _sysibmFindRef, and that value can therefore
// never be a kind's OBID. A new kind needs a row here besides its field list, its row in
// _asysibmKinds and, to be created, a place in the size table.
static const _sysibmRefFunction atableRefFunction[] = {
    {0x11, _sysibmDestroySystablespace, osysibmDumpSystablespace},
    {0x12, _sysibmDestroySystablepart, nullptr},
    {0x13, _sysibmDestroySystables, osysibmDumpSystables},
    {0x14, _sysibmDestroySyscolumns, osysibmDumpSyscolumns},
    {0x15, _sysibmDestroySysfields, nullptr},
    {0x16, _sysibmDestroySysrels, nullptr},
    {0x19, _sysibmDestroySysforeignkeys, nullptr},
    {0x17, _sysibmDestroySysindexes, osysibmDumpSysindexes},
    {0x1A, _sysibmDestroySysindexpart, nullptr},
    {0x1B, _sysibmDestroySyskeys, nullptr},
    {0x151, _sysibmDestroySysdatatypes, nullptr},
    {0x1E, _sysibmDestroySysvtree, nullptr},
    {0x1F, _sysibmDestroySysvltree, nullptr},
    {0x27, _sysibmDestroySysviewdep, nullptr},
    {0x26, _sysibmDestroySysviews, nullptr},
    {0x29, _sysibmDestroySysvolumes, nullptr},
    {0x28, _sysibmDestroySysstogroup, nullptr},
    {0x2A, _sysibmDestroySysdatabase, nullptr},
    {0x2E, _sysibmDestroySyscopy, _sysibmDumpSyscopy},
    {0xD1, _sysibmDestroySyslgrnx, nullptr},
    {static_cast<int16_t>(0xFFFF), nullptr, nullptr},
};

// Index of the OBID's row, or -1 at the end row.
static int _sysibmFindRef(int16_t sObid)
{
    // The cast matters: sObid is a signed 16-bit value, so the end row holds -1. Compared with a
    // bare 0xFFFF, which is the int 65535, it would never be equal, and the loop would run past
    // the table.
    for (int i = 0; atableRefFunction[i].sObid != static_cast<int16_t>(0xFFFF); ++i)
        if (atableRefFunction[i].sObid == sObid)
            return i;
    return -1;
}

_sysibmDumpProc _sysibmFindDumpProc(int16_t sObid)
{
    // Null comes back both for an unknown OBID and for a known kind without a dump procedure, such
    // as 0x12, so the caller has to test the result before calling it.
    int iIndexRef = _sysibmFindRef(sObid);
    return iIndexRef < 0 ? nullptr : atableRefFunction[iIndexRef].pDumpFunction;
}

// Record sizes: the entry of an OBID sits at position OBID - 0x11 (0x11 to
// 0x2E, then 0xD1); kinds without a structure have size 0, 0x151 no entry.
struct _sysibmSize
{
    // Zero marks a position that belongs to no OBID; _sysibmSizeOf relies on this both to reject a
    // position and to end its scan.
    int16_t sObid;
    uint32_t ulSize;
};

// The table is worked out at compile time from _asysibmKinds, so a changed structure carries its
// new size here without a second edit.
static constexpr auto aiSizeOfTable = [] {
    std::array<_sysibmSize, 194> a{};
    // Fills positions 0 to 29. Those from 30 to 191 keep the zeros of the initialiser, which
    // leaves a gap before 0xD1.
    for (int16_t sObid = 0x11; sObid <= 0x2E; ++sObid)
        a[sObid - 0x11].sObid = sObid;
    // 0xD1 - 0x11 is 192, so the array needs at least 193 entries; it has 194. An OBID beyond 0xD2
    // would need a larger array.
    a[0xD1 - 0x11].sObid = 0xD1;
    // An OBID inside the range that matches no kind keeps size 0, and the create functions treat
    // that as unknown.
    for (_sysibmSize& entry : a)
        for (const _sysibmKind& kind : _asysibmKinds)
            if (entry.sObid != 0 && kind.sObid == entry.sObid)
                entry.ulSize = kind.ulSize;
    return a;
}();

// Size of the kind's structure, 0 when it has none.
static uint32_t _sysibmSizeOf(int16_t sObid)
{
    // Worked out in int, so an OBID below 0x11 gives a negative position and is stopped by the
    // range test. OBID 0x13 lands on position 2 and 0xD1 on position 192. Comparing the stored
    // OBID as well turns away values that fall into the gap, such as 0x40 at position 47.
    int iPos = sObid - 0x11;
    if (iPos >= 0 && iPos < static_cast<int>(aiSizeOfTable.size()) && aiSizeOfTable[iPos].sObid == sObid)
        return aiSizeOfTable[iPos].ulSize;
    // Reached when the direct position did not match. The scan ends at the first unused entry,
    // position 30, so it covers 0x11 to 0x2E. For 0x151 the position would be 320, outside the
    // array; the scan finds nothing and the result is 0.
    for (const _sysibmSize& entry : aiSizeOfTable) {
        if (entry.sObid == 0)
            break;
        if (entry.sObid == sObid)
            return entry.ulSize;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Records

void osysibmDestroy(void* precord)
{
    // The record must start with the header and must not be null, as it is read at once. A record
    // that is still linked in a chain has to be taken out first, since nothing here repairs its
    // neighbours' links.
    auto* pheader = static_cast<osysibmHeader*>(precord);
    int16_t sObid = pheader->Obid;
    int16_t sFlag = pheader->Flag;
    // The message gives the number of children in French. Going through uint16_t keeps a negative
    // OBID from being widened with sign bits, so -1 prints as ffff and not ffffffff.
    omsgsDebug("\tNb d'enfant de Table %x: %d\n", static_cast<unsigned>(static_cast<uint16_t>(sObid)), sFlag);
    // Stepping one header further lands on the first child slot. The count comes from the record's
    // own Flag and not from its kind, so Flag must never exceed the child links the structure has,
    // and each slot it covers must be null or a valid chain.
    auto** ppchaineChild = reinterpret_cast<ochaine**>(pheader + 1);
    for (int i = 0; i < sFlag; ++i) {
        if (ppchaineChild[i] == nullptr)
            continue;
        // The OBID printed is that of the parent record, not of the records in the child chain.
        omsgsDebug("\tDestroy child table: %x \n", static_cast<unsigned>(static_cast<uint16_t>(sObid)));
        // Children go before their parent because the parent's memory holds the only pointers to
        // the chains seen here. Child chains made by osysibmCreateChaine were given
        // osysibmChaineDestroyProc, which calls this function again for each record and so works
        // down through the levels, for example from tables to columns to fields.
        ochaineDestroy(ppchaineChild[i]);
        // Clearing the slot matters on the path below where the record is not freed: it then holds
        // no pointer to a destroyed chain.
        ppchaineChild[i] = nullptr;
    }
    int iIndexRef = _sysibmFindRef(sObid);
    // An OBID without a row only leaves a trace message. The child chains are gone by then, but
    // the strings and the record itself stay allocated, and the caller gets no return value to
    // tell it.
    if (iIndexRef < 0) {
        omsgsDebug("Obid non trouve dans la table de conversion\n");
        return;
    }
    // The only row without a destroy procedure is the end row, and _sysibmFindRef never returns
    // its index.
    OASSERT((atableRefFunction[iIndexRef].pDestroyFunction) != NULL);
    // Releases the strings and the memory, so the caller's pointer is invalid from here on.
    atableRefFunction[iIndexRef].pDestroyFunction(precord);
}

void osysibmChaineDestroyProc(ochaine*, void* precord)
{
    // Adapts osysibmDestroy to the callback form of the chain; the chain argument is not needed
    // because the record's header names its kind.
    osysibmDestroy(precord);
}

ochaine* osysibmCreateChaine(int16_t sObid)
{
    // Size 0 means that the kind has no known structure, and then no chain is made. The caller
    // must test for null, which also stands for a failed ochaineCreate.
    uint32_t ulSize = _sysibmSizeOf(sObid);
    if (ulSize == 0)
        return nullptr;
    ochaine* pchaine = ochaineCreate(ulSize, nullptr, osysibmChaineDestroyProc);
    // pData carries the OBID itself, stored as a pointer value: a chain for 0x13 holds 0x13. It
    // points to nothing and must be neither followed nor freed. osysibmGetObidFromOccurs reads it
    // back, so other uses of pData on such a chain would break that call.
    if (pchaine != nullptr)
        pchaine->pData = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint16_t>(sObid)));
    return pchaine;
}

int osysibmSortSyscolumns(const void* ppA, const void* ppB)
{
    // Written for sorting an array of record pointers: the arguments point to the array's
    // elements, which are pointers themselves, hence the extra level. Both records must be
    // SYSCOLUMNS and not null.
    const SYSCOLUMNS* pA = *static_cast<SYSCOLUMNS* const*>(ppA);
    const SYSCOLUMNS* pB = *static_cast<SYSCOLUMNS* const*>(ppB);
    if (pA->COLNO > pB->COLNO)
        return 1;
    if (pA->COLNO < pB->COLNO)
        return -1;
    // Equal column numbers compare as equal, and qsort gives no promise about the order of such
    // records.
    return 0;
}

int16_t osysibmGetObidFromOccurs(ochaine* pchaine)
{
    OASSERT(pchaine != NULL);
    // Undoes the store in osysibmCreateChaine by keeping the low 16 bits. The result means
    // something only for chains whose pData was set that way; a real pointer there would come back
    // as an arbitrary number.
    return static_cast<int16_t>(reinterpret_cast<uintptr_t>(pchaine->pData));
}

void* osysibmCreate(int16_t sObid, void** ppModel)
{
    // The OBID alone decides the size, and nothing is allocated for a kind without one, 0x151
    // among them. Null therefore means either an unknown kind or a failed allocation.
    uint32_t ulSize = _sysibmSizeOf(sObid);
    if (ulSize == 0)
        return nullptr;
    // malloc leaves everything behind the header undefined. Call osysibmInit next, or set every
    // string and child slot, before the record can be given to osysibmDestroy. The caller owns the
    // result.
    auto* pheader = static_cast<osysibmHeader*>(std::malloc(ulSize));
    if (pheader == nullptr)
        return nullptr;
    // A new record belongs to no chain yet.
    pheader->ItemNext = nullptr;
    pheader->ItemPrev = nullptr;
    pheader->Obid = sObid;
    // Both levels are optional: a null ppModel and a null pointer behind it lead to the same
    // defaults.
    if (ppModel != nullptr && *ppModel != nullptr) {
        auto* pmodel = static_cast<const osysibmHeader*>(*ppModel);
        // Only the owner and the child count are taken over, while the OBID stays the one asked
        // for. Since osysibmDestroy visits Flag slots, a model of another kind could announce more
        // children than this structure has; use one of the same kind.
        pheader->pOwner = pmodel->pOwner;
        pheader->Flag = pmodel->Flag;
    } else {
        pheader->pOwner = nullptr;
        // With Flag 0, osysibmDestroy visits no child slots. Whoever attaches child chains must
        // raise it, or the chains are not released with the record.
        pheader->Flag = 0;
    }
    return pheader;
}

int osysibmInit(void* precord)
{
    auto* pheader = static_cast<osysibmHeader*>(precord);
    // Obid must already be set, as it is after either create function, because it is the only
    // source of the size.
    uint32_t ulSize = _sysibmSizeOf(pheader->Obid);
    // 12 reports an OBID without a size, and the record is left untouched; 0 reports success.
    if (ulSize == 0)
        return 12;
    // Clears all that follows the header, so string and child slots become null and numbers zero,
    // while Obid, Flag, owner and links survive. Whatever the slots pointed to is dropped without
    // release, so this is for new records and not for emptying one in use.
    std::memset(pheader + 1, 0, ulSize - sizeof(osysibmHeader));
    return 0;
}

void* osysibmCreateFrom(void* precord)
{
    auto* pheader = static_cast<const osysibmHeader*>(precord);
    // The kind comes from the source record, which is only read.
    uint32_t ulSize = _sysibmSizeOf(pheader->Obid);
    if (ulSize == 0)
        return nullptr;
    // Only the header is copied from the source, not its fields, strings or children. The rest is
    // undefined memory, yet the copied Flag already announces child slots, so osysibmInit has to
    // run before osysibmDestroy may see the new record.
    auto* pheaderNew = static_cast<osysibmHeader*>(std::malloc(ulSize));
    if (pheaderNew == nullptr)
        return nullptr;
    *pheaderNew = *pheader;
    // The copied links still point to the source's neighbours. Left in place, they would make the
    // new record look like a member of a chain that does not know it.
    pheaderNew->ItemNext = nullptr;
    pheaderNew->ItemPrev = nullptr;
    return pheaderNew;
}
