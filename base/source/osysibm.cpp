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

OMSGS_MODULE("$SSIBM", "$SSIBMD");

// The child slots follow the header directly in every kind.
static_assert(offsetof(SYSTABLESPACE, TABLEPART_CHILD) == sizeof(osysibmHeader));
static_assert(offsetof(SYSTABLES, COLUMNS_CHILD) == sizeof(osysibmHeader));
static_assert(offsetof(SYSCOLUMNS, FIELDS_CHILD) == sizeof(osysibmHeader));
static_assert(offsetof(ochaineItem, next) == offsetof(osysibmHeader, ItemNext));
static_assert(offsetof(ochaineItem, prev) == offsetof(osysibmHeader, ItemPrev));

// ---------------------------------------------------------------------------
// Field lists, in the order of each structure. Fields without a row column are
// the DB2 UDB columns that only the catalog loaders fill.

// SYSTABLESPACE
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(SYSTABLESPACE, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSYSTABLESPACE[] = {
    _F(TABLEPART_CHILD, SF_CHILD, 0, SF_NEXT),
    _F(TABLES_CHILD, SF_CHILD, 0, SF_NEXT),
    _F(NACTIVEF, SF_F64, 0, SF_NEXT),
    _F(dReserved1, SF_F64, 0, SF_NEXT),
    _F(NACTIVE, SF_I32, 0, SF_NEXT),
    _F(SPACE, SF_I32, 0, SF_NEXT),
    _F(LOCKMAX, SF_I32, 0, SF_NEXT),
    _F(SBCS_CCSID, SF_I32, 0, SF_NEXT),
    _F(DBCS_CCSID, SF_I32, 0, SF_NEXT),
    _F(MIXED_CCSID, SF_I32, 0, SF_NEXT),
    _F(DSSIZE, SF_I32, 0, SF_NEXT),
    _F(NAME, SF_FIXED, 8, SF_NEXT),
    _F(CREATOR, SF_FIXED, 8, SF_NEXT),
    _F(DBNAME, SF_FIXED, 8, SF_NEXT),
    _F(BPOOL, SF_FIXED, 8, SF_NEXT),
    _F(DSETPASS, SF_FIXED, 8, SF_NEXT),
    _F(ROOTNAME, SF_VARCHAR, 0, SF_NEXT),
    _F(ROOTCREATOR, SF_FIXED, 8, SF_NEXT),
    _F(CREATEDBY, SF_FIXED, 8, SF_NEXT),
    _F(STATSTIME, SF_FIXED, 10, SF_NEXT),
    _F(CREATEDTS, SF_FIXED, 10, SF_NEXT),
    _F(ALTEREDTS, SF_FIXED, 10, SF_NEXT),
    _F(DBID, SF_I16, 0, SF_NEXT),
    _F(OBID, SF_I16, 0, SF_NEXT),
    _F(PSID, SF_I16, 0, SF_NEXT),
    _F(PARTITIONS, SF_I16, 0, SF_NEXT),
    _F(PGSIZE, SF_I16, 0, SF_NEXT),
    _F(NTABLES, SF_I16, 0, SF_NEXT),
    _F(SEGSIZE, SF_I16, 0, SF_NEXT),
    _F(MAXROWS, SF_I16, 0, SF_NEXT),
    _F(sReserved1, SF_I16, 0, SF_NEXT),
    _F(sReserved2, SF_I16, 0, SF_NEXT),
    _F(LOCKRULE, SF_CHAR, 0, SF_NEXT),
    _F(ERASERULE, SF_CHAR, 0, SF_NEXT),
    _F(STATUS, SF_CHAR, 0, SF_NEXT),
    _F(IMPLICIT, SF_CHAR, 0, SF_NEXT),
    _F(CLOSERULE, SF_CHAR, 0, SF_NEXT),
    _F(IBMREQD, SF_CHAR, 0, SF_NEXT),
    _F(TYPE, SF_CHAR, 0, SF_NEXT),
    _F(ENCODING_SCHEME, SF_CHAR, 0, SF_NEXT),
    _F(LOCKPART, SF_CHAR, 0, SF_NEXT),
    _F(LOG, SF_CHAR, 0, SF_NEXT),
    _F(cReserved1, SF_CHAR, 0, SF_NEXT),
    _F(OVERHEAD, SF_F64, 0, SF_NO_ROW),
    _F(TRANSFERRATE, SF_F64, 0, SF_NO_ROW),
    _F(EXTENTSIZE, SF_I32, 0, SF_NO_ROW),
    _F(PREFETCHSIZE, SF_I32, 0, SF_NO_ROW),
    _F(BUFFERPOOLID, SF_I32, 0, SF_NO_ROW),
    _F(PAGESIZE, SF_I32, 0, SF_NO_ROW),
    _F(REMARKS, SF_VARCHAR, 0, SF_NO_ROW),
    _F(NGNAME, SF_VARCHAR, 0, SF_NO_ROW),
    _F(TBSPACETYPE, SF_CHAR, 0, SF_NO_ROW),
    _F(DATATYPE, SF_CHAR, 0, SF_NO_ROW),
    _F(DROP_RECOVERY, SF_CHAR, 0, SF_NO_ROW),
};
#undef _F

// SYSTABLES
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(SYSTABLES, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSYSTABLES[] = {
    _F(COLUMNS_CHILD, SF_CHILD, 0, SF_NEXT),
    _F(RELS_CHILD, SF_CHILD, 0, SF_NEXT),
    _F(INDEXES_CHILD, SF_CHILD, 0, SF_NEXT),
    _F(TABAUTH_CHILD, SF_CHILD, 0, SF_NEXT),
    _F(SYNONYMS_CHILD, SF_CHILD, 0, SF_NEXT),
    _F(CARDF, SF_F64, 0, SF_NEXT),
    _F(NPAGESF, SF_F64, 0, SF_NEXT),
    _F(SPACEF, SF_F64, 0, SF_NEXT),
    _F(CLUSTERRID, SF_I32, 0, SF_NEXT),
    _F(CARD, SF_CARD, 0, SF_NEXT),
    _F(NPAGES, SF_I32, 0, SF_NEXT),
    _F(AVGROWLEN, SF_I32, 0, SF_NEXT),
    _F(NAME, SF_VARCHAR, 0, SF_NEXT),
    _F(CREATOR, SF_FIXED, 8, SF_NEXT),
    _F(DBNAME, SF_FIXED, 8, SF_NEXT),
    _F(TSNAME, SF_FIXED, 8, SF_NEXT),
    _F(pcharReserved1, SF_FIXED, 8, SF_NEXT),
    _F(pcharReserved2, SF_FIXED, 8, SF_NEXT),
    _F(REMARKS, SF_VARCHAR, 0, SF_NEXT),
    _F(pcharReserved3, SF_VARCHAR, 0, SF_NEXT),
    _F(pcharReserved4, SF_FIXED, 16, SF_NEXT),
    _F(pcharReserved5, SF_FIXED, 8, SF_NEXT),
    _F(pcharReserved6, SF_FIXED, 8, SF_NEXT),
    _F(TBCREATOR, SF_FIXED, 8, SF_NEXT),
    _F(TBNAME, SF_VARCHAR, 0, SF_NEXT),
    _F(CREATEDTS, SF_FIXED, 10, SF_NEXT),
    _F(ALTEREDTS, SF_FIXED, 10, SF_NEXT),
    _F(pcharReserved7, SF_FIXED, 8, SF_NEXT),
    _F(pcharReserved8, SF_VARCHAR, 0, SF_NEXT),
    _F(STATSTIME, SF_FIXED, 10, SF_NEXT),
    _F(pcharReserved9, SF_FIXED, 8, SF_NEXT),
    _F(pcharReserved10, SF_FIXED, 8, SF_NEXT),
    _F(DBID, SF_I16, 0, SF_NEXT),
    _F(OBID, SF_I16, 0, SF_NEXT),
    _F(COLCOUNT, SF_I16, 0, SF_NEXT),
    _F(PCTPAGES, SF_I16, 0, SF_NEXT),
    _F(PARENTS, SF_I16, 0, SF_NEXT),
    _F(CHILDREN, SF_I16, 0, SF_NEXT),
    _F(KEYCOLUMNS, SF_I16, 0, SF_NEXT),
    _F(RECLENGTH, SF_I16, 0, SF_NEXT),
    _F(KEYOBID, SF_I16, 0, SF_NEXT),
    _F(PCTROWCOMP, SF_I16, 0, SF_NEXT),
    _F(CHECKS, SF_I16, 0, SF_NEXT),
    _F(sReserved1, SF_I16, 0, SF_NEXT),
    _F(sReserved2, SF_I16, 0, SF_NEXT),
    _F(sReserved3, SF_I16, 0, SF_NEXT),
    _F(TYPE, SF_CHAR, 0, SF_NEXT),
    _F(CLUSTERTYPE, SF_CHAR, 0, SF_NEXT),
    _F(IBMREQD, SF_CHAR, 0, SF_NEXT),
    _F(STATUS, SF_CHAR, 0, SF_NEXT),
    _F(CHECKFLAG, SF_CHAR, 0, SF_NEXT),
    _F(AUDITING, SF_CHAR, 0, SF_NEXT),
    _F(DATACAPTURE, SF_CHAR, 0, SF_NEXT),
    _F(ENCODING_SCHEME, SF_CHAR, 0, SF_NEXT),
    _F(RELCREATED, SF_CHAR, 0, SF_NEXT),
    _F(cReserved1, SF_CHAR, 0, SF_NEXT),
    _F(cReserved2, SF_CHAR, 0, SF_NEXT),
    _F(TID, SF_I16, 0, SF_NO_ROW),
    _F(FPAGES, SF_I32, 0, SF_NO_ROW),
    _F(OVERFLOW, SF_I32, 0, SF_NO_ROW),
    _F(BASE_NAME, SF_VARCHAR, 0, SF_NO_ROW),
    _F(BASE_SCHEMA, SF_VARCHAR, 0, SF_NO_ROW),
    _F(INDEX_TBSPACE, SF_VARCHAR, 0, SF_NO_ROW),
    _F(LONG_TBSPACE, SF_VARCHAR, 0, SF_NO_ROW),
    _F(DEFINER, SF_VARCHAR, 0, SF_NO_ROW),
    _F(CONST_CHECKED, SF_VARCHAR, 0, SF_NO_ROW),
    _F(ROWTYPESCHEMA, SF_VARCHAR, 0, SF_NO_ROW),
    _F(ROWTYPENAME, SF_VARCHAR, 0, SF_NO_ROW),
    _F(REFRESH_TIME, SF_VARCHAR, 0, SF_NO_ROW),
    _F(SELFREFS, SF_I16, 0, SF_NO_ROW),
    _F(PMAP_ID, SF_I16, 0, SF_NO_ROW),
    _F(PCTFREE, SF_I16, 0, SF_NO_ROW),
    _F(LOG_ATTRIBUTE, SF_CHAR, 0, SF_NO_ROW),
    _F(APPEND_MODE, SF_CHAR, 0, SF_NO_ROW),
    _F(PARTITION_MODE, SF_CHAR, 0, SF_NO_ROW),
    _F(REFRESH, SF_CHAR, 0, SF_NO_ROW),
    _F(LOCKSIZE, SF_CHAR, 0, SF_NO_ROW),
    _F(VOLATILE, SF_CHAR, 0, SF_NO_ROW),
    _F(PACKED_DESC, SF_VARCHAR, 0, SF_NO_ROW),
};
#undef _F

// SYSCOLUMNS
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(SYSCOLUMNS, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSYSCOLUMNS[] = {
    _F(FIELDS_CHILD, SF_CHILD, 0, 2),
    _F(TYPEID, SF_I32, 0, SF_NO_ROW),
    _F(COLCARDF, SF_F64, 0, 24),
    _F(COLCARD, SF_I32, 0, 11),
    _F(LENGTH2, SF_I32, 0, 26),
    _F(DATATYPEID, SF_I32, 0, 27),
    _F(SOURCETYPEID, SF_I32, 0, 28),
    _F(lReserved1, SF_I32, 0, 36),
    _F(STATSTIME, SF_FIXED, 10, 22),
    _F(NAME, SF_VARCHAR, 0, 3),
    _F(TBNAME, SF_VARCHAR, 0, 4),
    _F(TBCREATOR, SF_FIXED, 8, 5),
    _F(COLTYPE, SF_FIXED, 8, 7),
    _F(HIGH2KEY, SF_FIXED, 8, 12),
    _F(LOW2KEY, SF_FIXED, 8, 13),
    _F(REMARKS, SF_VARCHAR, 0, 16),
    _F(LABEL, SF_VARCHAR, 0, 21),
    _F(DEFAULTVALUE, SF_VARCHAR, 0, 23),
    _F(TYPESCHEMA, SF_FIXED, 8, 29),
    _F(TYPENAME, SF_VARCHAR, 0, 30),
    _F(CREATEDTS, SF_FIXED, 10, 31),
    _F(pcharReserved1, SF_FIXED, 10, 35),
    _F(COLNO, SF_I16, 0, 6),
    _F(LENGTH, SF_I16, 0, 8),
    _F(SCALE, SF_I16, 0, 9),
    _F(KEYSEQ, SF_I16, 0, 18),
    _F(sReserved1, SF_I16, 0, 33),
    _F(NULLS, SF_CHAR, 0, 10),
    _F(UPDATES, SF_CHAR, 0, 14),
    _F(IBMREQD, SF_CHAR, 0, 15),
    _F(DEFAULT, SF_CHAR, 0, 17),
    _F(FOREIGNKEY, SF_CHAR, 0, 19),
    _F(FLDPROC, SF_CHAR, 0, 20),
    _F(COLSTATUS, SF_CHAR, 0, 25),
    _F(cReserved1, SF_CHAR, 0, 32),
    _F(cReserved2, SF_CHAR, 0, 34),
    _F(HIDDEN, SF_CHAR, 0, 37),
    _F(AVGCOLLEN, SF_I32, 0, SF_NO_ROW),
    _F(INLINE_LENGTH, SF_I32, 0, SF_NO_ROW),
    _F(DATAMODEL, SF_I32, 0, SF_NO_ROW),
    _F(NUMNULLS, SF_I32, 0, SF_NO_ROW),
    _F(SOURCE_TABSCHEMA, SF_VARCHAR, 0, SF_NO_ROW),
    _F(SOURCE_TABNAME, SF_VARCHAR, 0, SF_NO_ROW),
    _F(CODEPAGE, SF_I16, 0, SF_NO_ROW),
    _F(DBCSCODEPG, SF_I16, 0, SF_NO_ROW),
    _F(NQUANTILES, SF_I16, 0, SF_NO_ROW),
    _F(NMOSTFREQ, SF_I16, 0, SF_NO_ROW),
    _F(COMPOSITE_CODEPAGE, SF_I16, 0, SF_NO_ROW),
    _F(PARTKEYSEQ, SF_I16, 0, SF_NO_ROW),
    _F(SUB_COUNT, SF_I16, 0, SF_NO_ROW),
    _F(SUB_DELIM_LENGTH, SF_I16, 0, SF_NO_ROW),
    _F(LOGGED, SF_CHAR, 0, SF_NO_ROW),
    _F(COMPACT, SF_CHAR, 0, SF_NO_ROW),
    _F(GENERATED, SF_CHAR, 0, SF_NO_ROW),
    _F(IDENTITY, SF_CHAR, 0, SF_NO_ROW),
    _F(DEFAULTTEXT, SF_VARCHAR, 0, SF_NO_ROW),
};
#undef _F

// Systablepart
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Systablepart, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSystablepart[] = {
    _F(PARTITION, SF_I16, 0, SF_NEXT),
    _F(TSNAME, SF_FIXED, 8, SF_NEXT),
    _F(DBNAME, SF_FIXED, 8, SF_NEXT),
    _F(IXNAME, SF_VARCHAR, 0, SF_NEXT),
    _F(IXCREATOR, SF_FIXED, 8, SF_NEXT),
    _F(PQTY, SF_I32, 0, SF_NEXT),
    _F(SQTY, SF_I16, 0, SF_NEXT),
    _F(STORTYPE, SF_CHAR, 0, SF_NEXT),
    _F(STORNAME, SF_FIXED, 8, SF_NEXT),
    _F(VCATNAME, SF_FIXED, 8, SF_NEXT),
    _F(CARD, SF_I32, 0, SF_NEXT),
    _F(FARINDREF, SF_I32, 0, SF_NEXT),
    _F(NEARINDREF, SF_I32, 0, SF_NEXT),
    _F(PERCACTIVE, SF_I16, 0, SF_NEXT),
    _F(PERCDROP, SF_I16, 0, SF_NEXT),
    _F(IBMREQD, SF_CHAR, 0, SF_NEXT),
    _F(LIMITKEY, SF_VARCHAR, 0, SF_NEXT),
    _F(FREEPAGE, SF_I16, 0, SF_NEXT),
    _F(PCTFREE, SF_I16, 0, SF_NEXT),
    _F(CHECKFLAG, SF_CHAR, 0, SF_NEXT),
    _F(SPACE, SF_I32, 0, SF_NEXT),
    _F(COMPRESS, SF_CHAR, 0, SF_NEXT),
    _F(PAGESAVE, SF_I16, 0, SF_NEXT),
    _F(STATSTIME, SF_FIXED, 10, SF_NEXT),
    _F(GBPCACHE, SF_CHAR, 0, SF_NEXT),
    _F(CHECKRID5B, SF_FIXED, 5, SF_NEXT),
    _F(CARDF, SF_F64, 0, SF_NEXT),
    _F(TRACKMOD, SF_CHAR, 0, SF_NEXT),
    _F(EPOCH, SF_I32, 0, SF_NEXT),
    _F(SECQTYI, SF_I32, 0, SF_NEXT),
    _F(IPREFIX, SF_CHAR, 0, SF_NEXT),
    _F(ALTEREDTS, SF_FIXED, 10, SF_NEXT),
    _F(CREATEDTS, SF_FIXED, 10, SF_NEXT),
    _F(EXTENTS, SF_I16, 0, SF_NEXT),
    _F(DSNUM, SF_I32, 0, SF_NEXT),
    _F(LOGICAL_PART, SF_I16, 0, SF_NEXT),
    _F(LIMITKEY_INTERNAL, SF_VARCHAR, 0, SF_NEXT),
    _F(OLDEST_VERSION, SF_I16, 0, SF_NEXT),
    _F(CURRENT_VERSION, SF_I16, 0, SF_NEXT),
    _F(SPACEF, SF_F64, 0, SF_NEXT),
};
#undef _F

// Sysfields
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysfields, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSysfields[] = {
    _F(TYPEID, SF_I32, 0, SF_NO_ROW), _F(TBCREATOR, SF_FIXED, 8, SF_NEXT),  _F(TBNAME, SF_VARCHAR, 0, SF_NEXT),
    _F(COLNO, SF_I16, 0, SF_NEXT),    _F(NAME, SF_VARCHAR, 0, SF_NEXT),     _F(FLDTYPE, SF_FIXED, 8, SF_NEXT),
    _F(LENGTH, SF_I16, 0, SF_NEXT),   _F(SCALE, SF_I16, 0, SF_NEXT),        _F(FLDPROC, SF_FIXED, 8, SF_NEXT),
    _F(WORKAREA, SF_I32, 0, SF_NEXT), _F(EXITPARML, SF_I16, 0, SF_NEXT),    _F(EXITPARM, SF_VARCHAR, 0, SF_NEXT),
    _F(IBMREQD, SF_CHAR, 0, SF_NEXT), _F(CREATEDTS, SF_FIXED, 10, SF_NEXT),
};
#undef _F

// Sysrels
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysrels, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSysrels[] = {
    _F(FOREIGNKEYS_CHILD, SF_CHILD, 0, SF_NEXT),
    _F(REFKEYS_CHILD, SF_CHILD, 0, SF_NEXT),
    _F(CREATOR, SF_FIXED, 8, SF_NEXT),
    _F(TBNAME, SF_VARCHAR, 0, SF_NEXT),
    _F(RELNAME, SF_FIXED, 8, SF_NEXT),
    _F(REFTBNAME, SF_VARCHAR, 0, SF_NEXT),
    _F(REFTBCREATOR, SF_FIXED, 8, SF_NEXT),
    _F(COLCOUNT, SF_I16, 0, SF_NEXT),
    _F(DELETERULE, SF_CHAR, 0, SF_NEXT),
    _F(IBMREQD, SF_CHAR, 0, SF_NEXT),
    _F(RELOBID1, SF_I16, 0, SF_NEXT),
    _F(RELOBID2, SF_I16, 0, SF_NEXT),
    _F(TIMESTAMP, SF_FIXED, 10, SF_NEXT),
    _F(IXOWNER, SF_FIXED, 8, SF_NEXT),
    _F(IXNAME, SF_VARCHAR, 0, SF_NEXT),
    _F(CHECKEXISTINGDATA, SF_CHAR, 0, SF_NEXT),
};
#undef _F

// SYSINDEXES
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(SYSINDEXES, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSYSINDEXES[] = {
    _F(INDEXPART_CHILD, SF_CHILD, 0, SF_NEXT),
    _F(KEYS_CHILD, SF_CHILD, 0, SF_NEXT),
    _F(NAME, SF_VARCHAR, 0, SF_NEXT),
    _F(CREATOR, SF_FIXED, 8, SF_NEXT),
    _F(TBNAME, SF_VARCHAR, 0, SF_NEXT),
    _F(TBCREATOR, SF_FIXED, 8, SF_NEXT),
    _F(UNIQUERULE, SF_CHAR, 0, SF_NEXT),
    _F(COLCOUNT, SF_I16, 0, SF_NEXT),
    _F(CLUSTERING, SF_CHAR, 0, SF_NEXT),
    _F(CLUSTERED, SF_CHAR, 0, SF_NEXT),
    _F(DBID, SF_I16, 0, SF_NEXT),
    _F(OBID, SF_I16, 0, SF_NEXT),
    _F(ISOBID, SF_I16, 0, SF_NEXT),
    _F(DBNAME, SF_FIXED, 8, SF_NEXT),
    _F(INDEXSPACE, SF_FIXED, 8, SF_NEXT),
    _F(FIRSTKEYCARD, SF_I32, 0, SF_NEXT),
    _F(FULLKEYCARD, SF_I32, 0, SF_NEXT),
    _F(NLEAF, SF_I32, 0, SF_NEXT),
    _F(NLEVELS, SF_I16, 0, SF_NEXT),
    _F(BPOOL, SF_FIXED, 8, SF_NEXT),
    _F(PGSIZE, SF_I16, 0, SF_NEXT),
    _F(ERASERULE, SF_CHAR, 0, SF_NEXT),
    _F(DSETPASS, SF_FIXED, 8, SF_NEXT),
    _F(CLOSERULE, SF_CHAR, 0, SF_NEXT),
    _F(SPACE, SF_I32, 0, SF_NEXT),
    _F(IBMREQD, SF_CHAR, 0, SF_NEXT),
    _F(CLUSTERRATIO, SF_I16, 0, SF_NEXT),
    _F(CREATEDBY, SF_FIXED, 8, SF_NEXT),
    _F(IOFACTOR, SF_I16, 0, SF_NEXT),
    _F(PREFETCHFACTOR, SF_I16, 0, SF_NEXT),
    _F(STATSTIME, SF_FIXED, 10, SF_NEXT),
    _F(INDEXTYPE, SF_CHAR, 0, SF_NEXT),
    _F(FIRSTKEYCARDF, SF_F64, 0, SF_NEXT),
    _F(FULLKEYCARDF, SF_F64, 0, SF_NEXT),
    _F(CREATEDTS, SF_FIXED, 10, SF_NEXT),
    _F(ALTEREDTS, SF_FIXED, 10, SF_NEXT),
    _F(PIECESIZE, SF_I32, 0, SF_NEXT),
    _F(COPY, SF_CHAR, 0, SF_NEXT),
    _F(COPYLRSN, SF_FIXED, 6, SF_NEXT),
    _F(CLUSTERRATIOF, SF_F64, 0, SF_NEXT),
    _F(PADDED, SF_CHAR, 0, SF_NEXT),
    _F(VERSION, SF_I16, 0, SF_NEXT),
    _F(OLDEST_VERSION, SF_I16, 0, SF_NEXT),
    _F(CURRENT_VERSION, SF_I16, 0, SF_NEXT),
    _F(RELCREATED, SF_CHAR, 0, SF_NEXT),
    _F(AVGKEYLEN, SF_I32, 0, SF_NEXT),
    _F(REMARKS, SF_VARCHAR, 0, SF_NEXT),
    _F(ENCODING_SCHEME, SF_CHAR, 0, SF_NEXT),
};
#undef _F

// Sysforeignkeys
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysforeignkeys, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSysforeignkeys[] = {
    _F(CREATOR, SF_FIXED, 8, SF_NEXT),   _F(TBNAME, SF_VARCHAR, 0, SF_NEXT), _F(RELNAME, SF_FIXED, 8, SF_NEXT),
    _F(COLNAME, SF_VARCHAR, 0, SF_NEXT), _F(COLNO, SF_I16, 0, SF_NEXT),      _F(COLSEQ, SF_I16, 0, SF_NEXT),
    _F(IBMREQD, SF_CHAR, 0, SF_NEXT),
};
#undef _F

// Sysindexpart
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysindexpart, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSysindexpart[] = {
    _F(PARTITION, SF_I16, 0, SF_NEXT),
    _F(IXNAME, SF_VARCHAR, 0, SF_NEXT),
    _F(IXCREATOR, SF_FIXED, 8, SF_NEXT),
    _F(PQTY, SF_I32, 0, SF_NEXT),
    _F(SQTY, SF_I16, 0, SF_NEXT),
    _F(STORTYPE, SF_CHAR, 0, SF_NEXT),
    _F(STORNAME, SF_FIXED, 8, SF_NEXT),
    _F(VCATNAME, SF_FIXED, 8, SF_NEXT),
    _F(CARD, SF_I32, 0, SF_NEXT),
    _F(FAROFFPOS, SF_I32, 0, SF_NEXT),
    _F(LEAFDIST, SF_I32, 0, SF_NEXT),
    _F(NEAROFFPOS, SF_I32, 0, SF_NEXT),
    _F(IBMREQD, SF_CHAR, 0, SF_NEXT),
    _F(LIMITKEY, SF_VARCHAR, 0, SF_NEXT),
    _F(FREEPAGE, SF_I16, 0, SF_NEXT),
    _F(PCTFREE, SF_I16, 0, SF_NEXT),
    _F(SPACE, SF_I32, 0, SF_NEXT),
    _F(STATSTIME, SF_FIXED, 10, SF_NEXT),
    _F(GBPCACHE, SF_CHAR, 0, SF_NEXT),
    _F(FAROFFPOSF, SF_F64, 0, SF_NEXT),
    _F(NEAROFFPOSF, SF_F64, 0, SF_NEXT),
    _F(CARDF, SF_F64, 0, SF_NEXT),
    _F(SECQTYI, SF_I32, 0, SF_NEXT),
    _F(IPREFIX, SF_CHAR, 0, SF_NEXT),
    _F(ALTEREDTS, SF_FIXED, 10, SF_NEXT),
    _F(CREATEDTS, SF_FIXED, 10, SF_NEXT),
    _F(EXTENTS, SF_I16, 0, SF_NEXT),
    _F(LEAFNEAR, SF_I32, 0, SF_NEXT),
    _F(LEAFFAR, SF_I32, 0, SF_NEXT),
    _F(PSEUDO_DEL_ENTRIES, SF_I32, 0, SF_NEXT),
    _F(DSNUM, SF_I16, 0, SF_NEXT),
    _F(OLDEST_VERSION, SF_I16, 0, SF_NEXT),
    _F(CURRENT_VERSION, SF_I16, 0, SF_NEXT),
    _F(LOGICAL_PART, SF_I16, 0, SF_NEXT),
    _F(SPACEF, SF_F64, 0, SF_NEXT),
};
#undef _F

// Syskeys
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Syskeys, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSyskeys[] = {
    _F(IXNAME, SF_VARCHAR, 0, SF_NEXT), _F(IXCREATOR, SF_FIXED, 8, SF_NEXT), _F(COLNAME, SF_VARCHAR, 0, SF_NEXT),
    _F(COLNO, SF_I16, 0, SF_NEXT),      _F(COLSEQ, SF_I16, 0, SF_NEXT),      _F(ORDERING, SF_CHAR, 0, SF_NEXT),
    _F(IBMREQD, SF_CHAR, 0, SF_NEXT),
};
#undef _F

// Sysvtree
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysvtree, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSysvtree[] = {
    _F(VLTREE_CHILD, SF_CHILD, 0, SF_NEXT),  _F(VIEWS_CHILD, SF_CHILD, 0, SF_NEXT),
    _F(VIEWDEP_CHILD, SF_CHILD, 0, SF_NEXT), _F(NAME, SF_VARCHAR, 0, SF_NEXT),
    _F(CREATOR, SF_FIXED, 8, SF_NEXT),       _F(TOTLEN, SF_I32, 0, SF_NEXT),
    _F(IBMREQD, SF_CHAR, 0, SF_NEXT),        _F(VTREE, SF_VARCHAR, 0, SF_NEXT),
    _F(TYPE, SF_CHAR, 0, SF_NEXT),
};
#undef _F

// Sysvltree
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysvltree, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSysvltree[] = {
    _F(IBMREQD, SF_CHAR, 0, SF_NEXT),
    _F(VTREE, SF_VARCHAR, 0, SF_NEXT),
};
#undef _F

// Sysviews
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysviews, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSysviews[] = {
    _F(NAME, SF_VARCHAR, 0, SF_NEXT),        _F(CREATOR, SF_FIXED, 8, SF_NEXT),
    _F(SEQNO, SF_I16, 0, SF_NEXT),           _F(CHECK, SF_CHAR, 0, SF_NEXT),
    _F(IBMREQD, SF_CHAR, 0, SF_NEXT),        _F(TEXT, SF_VARCHAR, 0, SF_NEXT),
    _F(PATHSCHEMAS, SF_VARCHAR, 0, SF_NEXT), _F(RELCREATED, SF_CHAR, 0, SF_NEXT),
    _F(TYPE, SF_CHAR, 0, SF_NEXT),           _F(READONLY, SF_CHAR, 0, SF_NEXT),
    _F(VALID, SF_CHAR, 0, SF_NEXT),          _F(DEFINER, SF_FIXED, 8, SF_NEXT),
    _F(QUALIFIER, SF_FIXED, 8, SF_NEXT),     _F(FUNC_PATH, SF_VARCHAR, 0, SF_NEXT),
    _F(CREATEDTS, SF_FIXED, 10, SF_NEXT),
};
#undef _F

// Sysviewdep
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysviewdep, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSysviewdep[] = {
    _F(BNAME, SF_VARCHAR, 0, SF_NEXT), _F(BCREATOR, SF_FIXED, 8, SF_NEXT), _F(BTYPE, SF_CHAR, 0, SF_NEXT),
    _F(DNAME, SF_VARCHAR, 0, SF_NEXT), _F(DCREATOR, SF_FIXED, 8, SF_NEXT), _F(IBMREQD, SF_CHAR, 0, SF_NEXT),
    _F(BSCHEMA, SF_FIXED, 8, SF_NEXT), _F(DTYPE, SF_CHAR, 0, SF_NEXT),
};
#undef _F

// Sysstogroup
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysstogroup, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSysstogroup[] = {
    _F(VOLUMES_CHILD, SF_CHILD, 0, SF_NEXT), _F(NAME, SF_FIXED, 8, SF_NEXT),       _F(CREATOR, SF_FIXED, 8, SF_NEXT),
    _F(VCATNAME, SF_FIXED, 8, SF_NEXT),      _F(VPASSWORD, SF_FIXED, 8, SF_NEXT),  _F(IBMREQD, SF_CHAR, 0, SF_NEXT),
    _F(CREATEDBY, SF_FIXED, 8, SF_NEXT),     _F(STATSTIME, SF_FIXED, 10, SF_NEXT), _F(SPACE, SF_I32, 0, SF_NEXT),
    _F(SPCDATE, SF_FIXED, 5, SF_NEXT),       _F(ALTEREDTS, SF_FIXED, 10, SF_NEXT), _F(CREATEDTS, SF_FIXED, 10, SF_NEXT),
};
#undef _F

// Sysvolumes
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysvolumes, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSysvolumes[] = {
    _F(SGNAME, SF_FIXED, 8, SF_NEXT),
    _F(SGCREATOR, SF_FIXED, 8, SF_NEXT),
    _F(VOLID, SF_VARCHAR, 0, SF_NEXT),
    _F(IBMREQD, SF_CHAR, 0, SF_NEXT),
};
#undef _F

// Sysdatabase
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysdatabase, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSysdatabase[] = {
    _F(NAME, SF_FIXED, 8, SF_NEXT),         _F(CREATOR, SF_FIXED, 8, SF_NEXT),
    _F(STGROUP, SF_FIXED, 8, SF_NEXT),      _F(BPOOL, SF_FIXED, 8, SF_NEXT),
    _F(DBID, SF_I16, 0, SF_NEXT),           _F(IBMREQD, SF_CHAR, 0, SF_NEXT),
    _F(CREATEDBY, SF_FIXED, 8, SF_NEXT),    _F(ROSHARE, SF_CHAR, 0, SF_NEXT),
    _F(TIMESTAMP, SF_FIXED, 10, SF_NEXT),   _F(TYPE, SF_CHAR, 0, SF_NEXT),
    _F(GROUP_MEMBER, SF_FIXED, 8, SF_NEXT), _F(CREATEDTS, SF_FIXED, 10, SF_NEXT),
    _F(ALTEREDTS, SF_FIXED, 10, SF_NEXT),   _F(ENCODING_SCHEME, SF_CHAR, 0, SF_NEXT),
    _F(SBCS_CCSID, SF_I32, 0, SF_NEXT),     _F(DBCS_CCSID, SF_I32, 0, SF_NEXT),
    _F(MIXED_CCSID, SF_I32, 0, SF_NEXT),    _F(INDEXBP, SF_FIXED, 8, SF_NEXT),
};
#undef _F

// SYSCOPY
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(SYSCOPY, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSYSCOPY[] = {
    _F(DBNAME, SF_FIXED, 8, SF_NEXT),       _F(TSNAME, SF_FIXED, 8, SF_NEXT),     _F(DSNUM, SF_I32, 0, SF_NEXT),
    _F(ICTYPE, SF_CHAR, 0, SF_NEXT),        _F(ICDATE, SF_FIXED, 6, SF_NEXT),     _F(START_RBA, SF_FIXED, 6, SF_NEXT),
    _F(FILESEQNO, SF_I32, 0, SF_NEXT),      _F(DEVTYPE, SF_FIXED, 8, SF_NEXT),    _F(IBMREQD, SF_CHAR, 0, SF_NEXT),
    _F(DSNAME, SF_FIXED, 44, SF_NEXT),      _F(ICTIME, SF_FIXED, 6, SF_NEXT),     _F(SHRLEVEL, SF_CHAR, 0, SF_NEXT),
    _F(DSVOLSER, SF_VARCHAR, 0, SF_NEXT),   _F(TIMESTAMP, SF_FIXED, 10, SF_NEXT), _F(ICBACKUP, SF_FIXED, 2, SF_NEXT),
    _F(ICUNIT, SF_CHAR, 0, SF_NEXT),        _F(STYPE, SF_CHAR, 0, SF_NEXT),       _F(PIT_RBA, SF_FIXED, 6, SF_NEXT),
    _F(GROUP_MEMBER, SF_FIXED, 8, SF_NEXT), _F(OTYPE, SF_CHAR, 0, SF_NEXT),       _F(LOWDSNUM, SF_I32, 0, SF_NEXT),
    _F(HIGHDSNUM, SF_I32, 0, SF_NEXT),      _F(COPYPAGESF, SF_F64, 0, SF_NEXT),   _F(NPAGESF, SF_F64, 0, SF_NEXT),
    _F(CPAGESF, SF_F64, 0, SF_NEXT),        _F(JOBNAME, SF_FIXED, 8, SF_NEXT),    _F(AUTHID, SF_FIXED, 8, SF_NEXT),
};
#undef _F

// Syslgrnx
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Syslgrnx, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSyslgrnx[] = {
    _F(LGRDBID, SF_FIXED, 2, SF_NEXT), _F(LGRPSID, SF_FIXED, 2, SF_NEXT),  _F(LGRUCDT, SF_FIXED, 6, SF_NEXT),
    _F(LGRUCTM, SF_FIXED, 8, SF_NEXT), _F(LGRSRBA, SF_FIXED, 6, SF_NEXT),  _F(LGRSPBA, SF_FIXED, 6, SF_NEXT),
    _F(LGRPART, SF_I16, 0, SF_NEXT),   _F(LGRSLRSN, SF_FIXED, 6, SF_NEXT), _F(LGRELRSN, SF_FIXED, 6, SF_NEXT),
    _F(LGRMEMB, SF_CHAR, 0, SF_NEXT),
};
#undef _F

// Sysdatatypes
#define _F(name, form, width, column) \
    { \
#name, static_cast < uint16_t>(offsetof(Sysdatatypes, name)), form, width, column \
    }
static constexpr _sysibmField _asysibmFieldsSysdatatypes[] = {
    _F(NAME, SF_VARCHAR, 0, SF_NEXT),
    _F(SCHEMA, SF_FIXED, 8, SF_NEXT),
    _F(OWNER, SF_FIXED, 8, SF_NEXT),
    _F(CREATEDBY, SF_FIXED, 8, SF_NEXT),
    _F(SOURCESCHEMA, SF_FIXED, 8, SF_NEXT),
    _F(SOURCETYPE, SF_VARCHAR, 0, SF_NEXT),
    _F(METATYPE, SF_CHAR, 0, SF_NEXT),
    _F(DATATYPEID, SF_I32, 0, SF_NEXT),
    _F(SOURCETYPEID, SF_I32, 0, SF_NEXT),
    _F(LENGTH, SF_I32, 0, SF_NEXT),
    _F(SCALE, SF_I16, 0, SF_NEXT),
    _F(SUBTYPE, SF_CHAR, 0, SF_NEXT),
    _F(ENCODING_SCHEME, SF_CHAR, 0, SF_NEXT),
    _F(CREATEDTS, SF_FIXED, 10, SF_NEXT),
    _F(IBMREQD, SF_CHAR, 0, SF_NEXT),
    _F(REMARKS, SF_VARCHAR, 0, SF_NEXT),
};
#undef _F

// ---------------------------------------------------------------------------
// Kinds

#define _K(obid, T, flag, last) \
    { \
        obid, #T, sizeof(T), flag, _asysibmFields##T, std::size(_asysibmFields##T), last \
    }
static constexpr _sysibmKind _asysibmKinds[] = {
    _K(OSYSIBM_OBID_SYSTABLESPACE, SYSTABLESPACE, 2, 44), _K(OSYSIBM_OBID_SYSTABLEPART, Systablepart, 0, 41),
    _K(OSYSIBM_OBID_SYSTABLES, SYSTABLES, 5, 58),         _K(OSYSIBM_OBID_SYSCOLUMNS, SYSCOLUMNS, 1, 37),
    _K(OSYSIBM_OBID_SYSFIELDS, Sysfields, 0, 14),         _K(OSYSIBM_OBID_SYSRELS, Sysrels, 2, 17),
    _K(OSYSIBM_OBID_SYSINDEXES, SYSINDEXES, 2, 49),       _K(OSYSIBM_OBID_SYSFOREIGNKEYS, Sysforeignkeys, 0, 8),
    _K(OSYSIBM_OBID_SYSINDEXPART, Sysindexpart, 0, 36),   _K(OSYSIBM_OBID_SYSKEYS, Syskeys, 0, 8),
    _K(OSYSIBM_OBID_SYSVTREE, Sysvtree, 3, 10),           _K(OSYSIBM_OBID_SYSVLTREE, Sysvltree, 0, 3),
    _K(OSYSIBM_OBID_SYSVIEWS, Sysviews, 0, 16),           _K(OSYSIBM_OBID_SYSVIEWDEP, Sysviewdep, 0, 9),
    _K(OSYSIBM_OBID_SYSSTOGROUP, Sysstogroup, 1, 13),     _K(OSYSIBM_OBID_SYSVOLUMES, Sysvolumes, 0, 5),
    _K(OSYSIBM_OBID_SYSDATABASE, Sysdatabase, 0, 0),      _K(OSYSIBM_OBID_SYSCOPY, SYSCOPY, 0, 28),
    _K(OSYSIBM_OBID_SYSLGRNX, Syslgrnx, 0, 11),           _K(OSYSIBM_OBID_SYSDATATYPES, Sysdatatypes, 0, 17),
};
#undef _K

// A fill reads every column of its range exactly once, the child links first.
static constexpr bool _sysibmKindIsSound(const _sysibmKind& kind)
{
    uint32_t ulFromRow = 0;
    for (uint32_t i = 0; i < kind.ulFieldCount; ++i) {
        const _sysibmField& field = kind.pfield[i];
        if ((i < static_cast<uint32_t>(kind.sFlag)) != (field.form == SF_CHILD))
            return false;
        if (field.cColumn != SF_NO_ROW)
            ++ulFromRow;
        if (field.form == SF_FIXED && field.ucWidth == 0)
            return false;
    }
    return kind.iLastColumn == 0 || ulFromRow == static_cast<uint32_t>(kind.iLastColumn - 1);
}
static constexpr bool _sysibmKindsAreSound()
{
    for (const _sysibmKind& kind : _asysibmKinds)
        if (!_sysibmKindIsSound(kind))
            return false;
    return true;
}
static_assert(_sysibmKindsAreSound(), "a field list does not match its kind's row columns");

const _sysibmKind* _sysibmFindKind(int16_t sObid)
{
    for (const _sysibmKind& kind : _asysibmKinds)
        if (kind.sObid == sObid)
            return &kind;
    return nullptr;
}

void _sysibmDestroyFields(const _sysibmKind* pkind, void* precord)
{
    for (uint32_t i = 0; i < pkind->ulFieldCount; ++i) {
        const _sysibmField& field = pkind->pfield[i];
        if (field.form == SF_FIXED || field.form == SF_VARCHAR) {
            ochar** ppchar = _sysibmAt<ochar*>(precord, field);
            ocharDestroy(*ppchar);
            *ppchar = nullptr;
        }
    }
    std::free(precord);
}

// ---------------------------------------------------------------------------
// Destroy procedures, one per kind: each releases the record's strings and the
// record, never its child chains.

#define _SYSIBM_DESTROY(function, T, var, obid) \
    static void function(void* precord) \
    { \
        T* var = static_cast<T*>(precord); \
        OASSERT(var != NULL); \
        _sysibmDestroyFields(_sysibmFindKind(obid), var); \
    }

_SYSIBM_DESTROY(_sysibmDestroySystablespace, SYSTABLESPACE, pTablespace, OSYSIBM_OBID_SYSTABLESPACE)
_SYSIBM_DESTROY(_sysibmDestroySystablepart, Systablepart, pTablepart, OSYSIBM_OBID_SYSTABLEPART)
_SYSIBM_DESTROY(_sysibmDestroySystables, SYSTABLES, pTables, OSYSIBM_OBID_SYSTABLES)
_SYSIBM_DESTROY(_sysibmDestroySyscolumns, SYSCOLUMNS, pColumns, OSYSIBM_OBID_SYSCOLUMNS)
_SYSIBM_DESTROY(_sysibmDestroySysfields, Sysfields, pFields, OSYSIBM_OBID_SYSFIELDS)
_SYSIBM_DESTROY(_sysibmDestroySysrels, Sysrels, pRels, OSYSIBM_OBID_SYSRELS)
_SYSIBM_DESTROY(_sysibmDestroySysforeignkeys, Sysforeignkeys, pFkeys, OSYSIBM_OBID_SYSFOREIGNKEYS)
_SYSIBM_DESTROY(_sysibmDestroySysindexes, SYSINDEXES, pIndexes, OSYSIBM_OBID_SYSINDEXES)
_SYSIBM_DESTROY(_sysibmDestroySysindexpart, Sysindexpart, pIndexpart, OSYSIBM_OBID_SYSINDEXPART)
_SYSIBM_DESTROY(_sysibmDestroySyskeys, Syskeys, pKeys, OSYSIBM_OBID_SYSKEYS)
_SYSIBM_DESTROY(_sysibmDestroySysvtree, Sysvtree, pVtree, OSYSIBM_OBID_SYSVTREE)
_SYSIBM_DESTROY(_sysibmDestroySysvltree, Sysvltree, pVltree, OSYSIBM_OBID_SYSVLTREE)
_SYSIBM_DESTROY(_sysibmDestroySysviewdep, Sysviewdep, pViewdep, OSYSIBM_OBID_SYSVIEWDEP)
_SYSIBM_DESTROY(_sysibmDestroySysviews, Sysviews, pViews, OSYSIBM_OBID_SYSVIEWS)
_SYSIBM_DESTROY(_sysibmDestroySysvolumes, Sysvolumes, pVolumes, OSYSIBM_OBID_SYSVOLUMES)
_SYSIBM_DESTROY(_sysibmDestroySysstogroup, Sysstogroup, pStogroup, OSYSIBM_OBID_SYSSTOGROUP)
_SYSIBM_DESTROY(_sysibmDestroySyslgrnx, Syslgrnx, psysibmLgrnx, OSYSIBM_OBID_SYSLGRNX)
#undef _SYSIBM_DESTROY

// The values of the type dictionaries are released without a header look-up:
// the dictionaries hold records of one kind only.
void _sysibmDestroySysdatatypes(void* precord)
{
    Sysdatatypes* pDatatypes = static_cast<Sysdatatypes*>(precord);
    OASSERT(pDatatypes != NULL);
    _sysibmDestroyFields(_sysibmFindKind(OSYSIBM_OBID_SYSDATATYPES), pDatatypes);
}

void _sysibmDestroySysdatabase(void* precord)
{
    Sysdatabase* pDatabase = static_cast<Sysdatabase*>(precord);
    OASSERT(pDatabase != NULL);
    _sysibmDestroyFields(_sysibmFindKind(OSYSIBM_OBID_SYSDATABASE), pDatabase);
}

static void _sysibmDestroySyscopy(void* precord)
{
    SYSCOPY* psysibmCopy = static_cast<SYSCOPY*>(precord);
    OASSERT(psysibmCopy != NULL);
    omsgsDebug("\n%-40.39s -->\n", "_sysibmDestroySyscopy");
    _sysibmDestroyFields(_sysibmFindKind(OSYSIBM_OBID_SYSCOPY), psysibmCopy);
    omsgsDebug("\n%-40.39s <--\n", "_sysibmDestroySyscopy");
}

// ---------------------------------------------------------------------------
// The kinds by OBID, as osysibmDestroy and osysibmDump look them up.

typedef void (*_sysibmDestroyProc)(void* precord);

struct _sysibmRefFunction
{
    int16_t sObid;
    _sysibmDestroyProc pDestroyFunction;
    _sysibmDumpProc pDumpFunction;
};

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
    for (int i = 0; atableRefFunction[i].sObid != static_cast<int16_t>(0xFFFF); ++i)
        if (atableRefFunction[i].sObid == sObid)
            return i;
    return -1;
}

_sysibmDumpProc _sysibmFindDumpProc(int16_t sObid)
{
    int iIndexRef = _sysibmFindRef(sObid);
    return iIndexRef < 0 ? nullptr : atableRefFunction[iIndexRef].pDumpFunction;
}

// Record sizes: the entry of an OBID sits at position OBID - 0x11 (0x11 to
// 0x2E, then 0xD1); kinds without a structure have size 0, 0x151 no entry.
struct _sysibmSize
{
    int16_t sObid;
    uint32_t ulSize;
};

static constexpr auto aiSizeOfTable = [] {
    std::array<_sysibmSize, 194> a{};
    for (int16_t sObid = 0x11; sObid <= 0x2E; ++sObid)
        a[sObid - 0x11].sObid = sObid;
    a[0xD1 - 0x11].sObid = 0xD1;
    for (_sysibmSize& entry : a)
        for (const _sysibmKind& kind : _asysibmKinds)
            if (entry.sObid != 0 && kind.sObid == entry.sObid)
                entry.ulSize = kind.ulSize;
    return a;
}();

// Size of the kind's structure, 0 when it has none.
static uint32_t _sysibmSizeOf(int16_t sObid)
{
    int iPos = sObid - 0x11;
    if (iPos >= 0 && iPos < static_cast<int>(aiSizeOfTable.size()) && aiSizeOfTable[iPos].sObid == sObid)
        return aiSizeOfTable[iPos].ulSize;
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
    auto* pheader = static_cast<osysibmHeader*>(precord);
    int16_t sObid = pheader->Obid;
    int16_t sFlag = pheader->Flag;
    omsgsDebug("\tNb d'enfant de Table %x: %d\n", static_cast<unsigned>(static_cast<uint16_t>(sObid)), sFlag);
    auto** ppchaineChild = reinterpret_cast<ochaine**>(pheader + 1);
    for (int i = 0; i < sFlag; ++i) {
        if (ppchaineChild[i] == nullptr)
            continue;
        omsgsDebug("\tDestroy child table: %x \n", static_cast<unsigned>(static_cast<uint16_t>(sObid)));
        ochaineDestroy(ppchaineChild[i]);
        ppchaineChild[i] = nullptr;
    }
    int iIndexRef = _sysibmFindRef(sObid);
    if (iIndexRef < 0) {
        omsgsDebug("Obid non trouve dans la table de conversion\n");
        return;
    }
    OASSERT((atableRefFunction[iIndexRef].pDestroyFunction) != NULL);
    atableRefFunction[iIndexRef].pDestroyFunction(precord);
}

void osysibmChaineDestroyProc(ochaine*, void* precord)
{
    osysibmDestroy(precord);
}

ochaine* osysibmCreateChaine(int16_t sObid)
{
    uint32_t ulSize = _sysibmSizeOf(sObid);
    if (ulSize == 0)
        return nullptr;
    ochaine* pchaine = ochaineCreate(ulSize, nullptr, osysibmChaineDestroyProc);
    if (pchaine != nullptr)
        pchaine->pData = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint16_t>(sObid)));
    return pchaine;
}

int osysibmSortSyscolumns(const void* ppA, const void* ppB)
{
    const SYSCOLUMNS* pA = *static_cast<SYSCOLUMNS* const*>(ppA);
    const SYSCOLUMNS* pB = *static_cast<SYSCOLUMNS* const*>(ppB);
    if (pA->COLNO > pB->COLNO)
        return 1;
    if (pA->COLNO < pB->COLNO)
        return -1;
    return 0;
}

int16_t osysibmGetObidFromOccurs(ochaine* pchaine)
{
    OASSERT(pchaine != NULL);
    return static_cast<int16_t>(reinterpret_cast<uintptr_t>(pchaine->pData));
}

void* osysibmCreate(int16_t sObid, void** ppModel)
{
    uint32_t ulSize = _sysibmSizeOf(sObid);
    if (ulSize == 0)
        return nullptr;
    auto* pheader = static_cast<osysibmHeader*>(std::malloc(ulSize));
    if (pheader == nullptr)
        return nullptr;
    pheader->ItemNext = nullptr;
    pheader->ItemPrev = nullptr;
    pheader->Obid = sObid;
    if (ppModel != nullptr && *ppModel != nullptr) {
        auto* pmodel = static_cast<const osysibmHeader*>(*ppModel);
        pheader->pOwner = pmodel->pOwner;
        pheader->Flag = pmodel->Flag;
    } else {
        pheader->pOwner = nullptr;
        pheader->Flag = 0;
    }
    return pheader;
}

int osysibmInit(void* precord)
{
    auto* pheader = static_cast<osysibmHeader*>(precord);
    uint32_t ulSize = _sysibmSizeOf(pheader->Obid);
    if (ulSize == 0)
        return 12;
    std::memset(pheader + 1, 0, ulSize - sizeof(osysibmHeader));
    return 0;
}

void* osysibmCreateFrom(void* precord)
{
    auto* pheader = static_cast<const osysibmHeader*>(precord);
    uint32_t ulSize = _sysibmSizeOf(pheader->Obid);
    if (ulSize == 0)
        return nullptr;
    auto* pheaderNew = static_cast<osysibmHeader*>(std::malloc(ulSize));
    if (pheaderNew == nullptr)
        return nullptr;
    *pheaderNew = *pheader;
    pheaderNew->ItemNext = nullptr;
    pheaderNew->ItemPrev = nullptr;
    return pheaderNew;
}
