// Catalog records: the in-memory copies of DB2 catalog rows, chained by kind.
// Every record starts with one header that makes it an item of an ochaine and
// names its kind (the OBID); the child chains of a record follow the header.
// The module also keeps the data-type dictionary that turns catalog type texts
// and CLI SQL types into the internal type ids, and fills and dumps records.
#pragma once

#include <cstdint>
#include <cstdio>

struct ochaine;
struct ochar;
struct orow;

// ---------------------------------------------------------------------------
// Header and record kinds

// Every record begins with this header, which makes it an item of a chain.
struct osysibmHeader
{
    void* ItemNext;
    void* ItemPrev;
    void* pOwner; // the record that owns the chain holding this one (a column's table)
    int16_t Obid; // record kind; the loaders leave it 0 (see osysibmDestroy)
    int16_t Flag; // number of child-chain slots after the header
};

constexpr int16_t OSYSIBM_OBID_SYSTABLESPACE = 0x11;
constexpr int16_t OSYSIBM_OBID_SYSTABLEPART = 0x12;
constexpr int16_t OSYSIBM_OBID_SYSTABLES = 0x13;
constexpr int16_t OSYSIBM_OBID_SYSCOLUMNS = 0x14;
constexpr int16_t OSYSIBM_OBID_SYSFIELDS = 0x15;
constexpr int16_t OSYSIBM_OBID_SYSRELS = 0x16;
constexpr int16_t OSYSIBM_OBID_SYSINDEXES = 0x17;
constexpr int16_t OSYSIBM_OBID_SYSFOREIGNKEYS = 0x19;
constexpr int16_t OSYSIBM_OBID_SYSINDEXPART = 0x1A;
constexpr int16_t OSYSIBM_OBID_SYSKEYS = 0x1B;
constexpr int16_t OSYSIBM_OBID_SYSVTREE = 0x1E;
constexpr int16_t OSYSIBM_OBID_SYSVLTREE = 0x1F;
constexpr int16_t OSYSIBM_OBID_SYSVIEWS = 0x26;
constexpr int16_t OSYSIBM_OBID_SYSVIEWDEP = 0x27;
constexpr int16_t OSYSIBM_OBID_SYSSTOGROUP = 0x28;
constexpr int16_t OSYSIBM_OBID_SYSVOLUMES = 0x29;
constexpr int16_t OSYSIBM_OBID_SYSDATABASE = 0x2A;
constexpr int16_t OSYSIBM_OBID_SYSCOPY = 0x2E;
constexpr int16_t OSYSIBM_OBID_SYSLGRNX = 0xD1;
constexpr int16_t OSYSIBM_OBID_SYSDATATYPES = 0x151;

// ---------------------------------------------------------------------------
// The three kinds that the catalog loaders build. Strings are owned, none for
// a catalog NULL; fields the loaders do not fill stay zero.

struct SYSTABLESPACE
{
    osysibmHeader header;
    ochaine* TABLEPART_CHILD;
    ochaine* TABLES_CHILD; // the tablespace's SYSTABLES records
    double NACTIVEF;
    double dReserved1;
    int32_t NACTIVE;
    int32_t SPACE;
    int32_t LOCKMAX;
    int32_t SBCS_CCSID;
    int32_t DBCS_CCSID;
    int32_t MIXED_CCSID;
    int32_t DSSIZE;
    ochar* NAME;
    ochar* CREATOR;
    ochar* DBNAME;
    ochar* BPOOL;
    ochar* DSETPASS;
    ochar* ROOTNAME;
    ochar* ROOTCREATOR;
    ochar* CREATEDBY;
    ochar* STATSTIME;
    ochar* CREATEDTS;
    ochar* ALTEREDTS;
    int16_t DBID;
    int16_t OBID; // TBSPACEID
    int16_t PSID;
    int16_t PARTITIONS;
    int16_t PGSIZE;
    int16_t NTABLES;
    int16_t SEGSIZE;
    int16_t MAXROWS;
    int16_t sReserved1;
    int16_t sReserved2;
    char LOCKRULE;
    char ERASERULE;
    char STATUS;
    char IMPLICIT;
    char CLOSERULE;
    char IBMREQD;
    char TYPE;
    char ENCODING_SCHEME;
    char LOCKPART;
    char LOG;
    char cReserved1;
    double OVERHEAD;
    double TRANSFERRATE;
    int32_t EXTENTSIZE;
    int32_t PREFETCHSIZE;
    int32_t BUFFERPOOLID;
    int32_t PAGESIZE;
    ochar* REMARKS;
    ochar* NGNAME;
    char TBSPACETYPE;
    char DATATYPE; // 'A' or 'L' for the tablespaces the live loader selects
    char DROP_RECOVERY;
};

struct SYSTABLES
{
    osysibmHeader header;
    ochaine* COLUMNS_CHILD; // the table's SYSCOLUMNS records, in COLNO order
    ochaine* RELS_CHILD;
    ochaine* INDEXES_CHILD;
    ochaine* TABAUTH_CHILD;
    ochaine* SYNONYMS_CHILD;
    double CARDF;
    double NPAGESF;
    double SPACEF;
    int32_t CLUSTERRID;
    int64_t CARD;
    int32_t NPAGES;
    int32_t AVGROWLEN;
    ochar* NAME;
    ochar* CREATOR;
    ochar* DBNAME;
    ochar* TSNAME;
    ochar* pcharReserved1;
    ochar* pcharReserved2;
    ochar* REMARKS;
    ochar* pcharReserved3;
    ochar* pcharReserved4;
    ochar* pcharReserved5;
    ochar* pcharReserved6;
    ochar* TBCREATOR;
    ochar* TBNAME;
    ochar* CREATEDTS;
    ochar* ALTEREDTS;
    ochar* pcharReserved7;
    ochar* pcharReserved8;
    ochar* STATSTIME;
    ochar* pcharReserved9;
    ochar* pcharReserved10;
    int16_t DBID;
    int16_t OBID; // the table's object id (FID)
    int16_t COLCOUNT;
    int16_t PCTPAGES;
    int16_t PARENTS; // -1 for a catalog NULL, as the other counts below
    int16_t CHILDREN;
    int16_t KEYCOLUMNS;
    int16_t RECLENGTH;
    int16_t KEYOBID;
    int16_t PCTROWCOMP;
    int16_t CHECKS;
    int16_t sReserved1;
    int16_t sReserved2;
    int16_t sReserved3;
    char TYPE;
    char CLUSTERTYPE;
    char IBMREQD;
    char STATUS;
    char CHECKFLAG;
    char AUDITING;
    char DATACAPTURE;
    char ENCODING_SCHEME;
    char RELCREATED;
    char cReserved1;
    char cReserved2;
    int16_t TID; // tablespace id
    int32_t FPAGES;
    int32_t OVERFLOW;
    ochar* BASE_NAME;
    ochar* BASE_SCHEMA;
    ochar* INDEX_TBSPACE;
    ochar* LONG_TBSPACE;
    ochar* DEFINER;
    ochar* CONST_CHECKED;
    ochar* ROWTYPESCHEMA;
    ochar* ROWTYPENAME;
    ochar* REFRESH_TIME;
    int16_t SELFREFS;
    int16_t PMAP_ID;
    int16_t PCTFREE;
    char LOG_ATTRIBUTE;
    char APPEND_MODE;
    char PARTITION_MODE;
    char REFRESH;
    char LOCKSIZE;
    char VOLATILE;
    ochar* PACKED_DESC; // binary, CCSID 0xFFFF
};

struct SYSCOLUMNS
{
    osysibmHeader header;
    ochaine* FIELDS_CHILD;
    int32_t TYPEID; // internal data-type id, from COLTYPE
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
    int16_t LENGTH; // precision for DECIMAL
    int16_t SCALE;
    int16_t KEYSEQ;
    int16_t sReserved1;
    char NULLS; // 'Y' for a nullable column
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
    int16_t CODEPAGE; // code pages above 32767 read back through uint16_t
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
    ochar* DEFAULTTEXT; // the catalog's DEFAULT text as written; none without one
};

// ---------------------------------------------------------------------------
// The other kinds: the program never builds them, but they can be made, filled
// from catalog rows, dumped and destroyed like the three above.

struct Systablepart
{
    osysibmHeader header;
    int16_t PARTITION;
    ochar* TSNAME;
    ochar* DBNAME;
    ochar* IXNAME;
    ochar* IXCREATOR;
    int32_t PQTY;
    int16_t SQTY;
    char STORTYPE;
    ochar* STORNAME;
    ochar* VCATNAME;
    int32_t CARD;
    int32_t FARINDREF;
    int32_t NEARINDREF;
    int16_t PERCACTIVE;
    int16_t PERCDROP;
    char IBMREQD;
    ochar* LIMITKEY;
    int16_t FREEPAGE;
    int16_t PCTFREE;
    char CHECKFLAG;
    int32_t SPACE;
    char COMPRESS;
    int16_t PAGESAVE;
    ochar* STATSTIME;
    char GBPCACHE;
    ochar* CHECKRID5B;
    double CARDF;
    char TRACKMOD;
    int32_t EPOCH;
    int32_t SECQTYI;
    char IPREFIX;
    ochar* ALTEREDTS;
    ochar* CREATEDTS;
    int16_t EXTENTS;
    int32_t DSNUM;
    int16_t LOGICAL_PART;
    ochar* LIMITKEY_INTERNAL;
    int16_t OLDEST_VERSION;
    int16_t CURRENT_VERSION;
    double SPACEF;
};

struct Sysfields
{
    osysibmHeader header;
    int32_t TYPEID; // internal data-type id, from FLDTYPE
    ochar* TBCREATOR;
    ochar* TBNAME;
    int16_t COLNO;
    ochar* NAME;
    ochar* FLDTYPE;
    int16_t LENGTH;
    int16_t SCALE;
    ochar* FLDPROC;
    int32_t WORKAREA;
    int16_t EXITPARML;
    ochar* EXITPARM;
    char IBMREQD;
    ochar* CREATEDTS;
};

struct Sysrels
{
    osysibmHeader header;
    ochaine* FOREIGNKEYS_CHILD;
    ochaine* REFKEYS_CHILD;
    ochar* CREATOR;
    ochar* TBNAME;
    ochar* RELNAME;
    ochar* REFTBNAME;
    ochar* REFTBCREATOR;
    int16_t COLCOUNT;
    char DELETERULE;
    char IBMREQD;
    int16_t RELOBID1;
    int16_t RELOBID2;
    ochar* TIMESTAMP;
    ochar* IXOWNER;
    ochar* IXNAME;
    char CHECKEXISTINGDATA;
};

struct SYSINDEXES
{
    osysibmHeader header;
    ochaine* INDEXPART_CHILD;
    ochaine* KEYS_CHILD;
    ochar* NAME;
    ochar* CREATOR;
    ochar* TBNAME;
    ochar* TBCREATOR;
    char UNIQUERULE;
    int16_t COLCOUNT;
    char CLUSTERING;
    char CLUSTERED;
    int16_t DBID;
    int16_t OBID;
    int16_t ISOBID;
    ochar* DBNAME;
    ochar* INDEXSPACE;
    int32_t FIRSTKEYCARD;
    int32_t FULLKEYCARD;
    int32_t NLEAF;
    int16_t NLEVELS;
    ochar* BPOOL;
    int16_t PGSIZE;
    char ERASERULE;
    ochar* DSETPASS;
    char CLOSERULE;
    int32_t SPACE;
    char IBMREQD;
    int16_t CLUSTERRATIO;
    ochar* CREATEDBY;
    int16_t IOFACTOR;
    int16_t PREFETCHFACTOR;
    ochar* STATSTIME;
    char INDEXTYPE;
    double FIRSTKEYCARDF;
    double FULLKEYCARDF;
    ochar* CREATEDTS;
    ochar* ALTEREDTS;
    int32_t PIECESIZE;
    char COPY;
    ochar* COPYLRSN;
    double CLUSTERRATIOF;
    char PADDED;
    int16_t VERSION;
    int16_t OLDEST_VERSION;
    int16_t CURRENT_VERSION;
    char RELCREATED;
    int32_t AVGKEYLEN;
    ochar* REMARKS;
    char ENCODING_SCHEME;
};

struct Sysforeignkeys
{
    osysibmHeader header;
    ochar* CREATOR;
    ochar* TBNAME;
    ochar* RELNAME;
    ochar* COLNAME;
    int16_t COLNO;
    int16_t COLSEQ;
    char IBMREQD;
};

struct Sysindexpart
{
    osysibmHeader header;
    int16_t PARTITION;
    ochar* IXNAME;
    ochar* IXCREATOR;
    int32_t PQTY;
    int16_t SQTY;
    char STORTYPE;
    ochar* STORNAME;
    ochar* VCATNAME;
    int32_t CARD;
    int32_t FAROFFPOS;
    int32_t LEAFDIST;
    int32_t NEAROFFPOS;
    char IBMREQD;
    ochar* LIMITKEY;
    int16_t FREEPAGE;
    int16_t PCTFREE;
    int32_t SPACE;
    ochar* STATSTIME;
    char GBPCACHE;
    double FAROFFPOSF;
    double NEAROFFPOSF;
    double CARDF;
    int32_t SECQTYI;
    char IPREFIX;
    ochar* ALTEREDTS;
    ochar* CREATEDTS;
    int16_t EXTENTS;
    int32_t LEAFNEAR;
    int32_t LEAFFAR;
    int32_t PSEUDO_DEL_ENTRIES;
    int16_t DSNUM;
    int16_t OLDEST_VERSION;
    int16_t CURRENT_VERSION;
    int16_t LOGICAL_PART;
    double SPACEF;
};

struct Syskeys
{
    osysibmHeader header;
    ochar* IXNAME;
    ochar* IXCREATOR;
    ochar* COLNAME;
    int16_t COLNO;
    int16_t COLSEQ;
    char ORDERING;
    char IBMREQD;
};

struct Sysvtree
{
    osysibmHeader header;
    ochaine* VLTREE_CHILD;
    ochaine* VIEWS_CHILD;
    ochaine* VIEWDEP_CHILD;
    ochar* NAME;
    ochar* CREATOR;
    int32_t TOTLEN;
    char IBMREQD;
    ochar* VTREE;
    char TYPE;
};

struct Sysvltree
{
    osysibmHeader header;
    char IBMREQD;
    ochar* VTREE;
};

struct Sysviews
{
    osysibmHeader header;
    ochar* NAME;
    ochar* CREATOR;
    int16_t SEQNO;
    char CHECK;
    char IBMREQD;
    ochar* TEXT;
    ochar* PATHSCHEMAS;
    char RELCREATED;
    char TYPE;
    char READONLY;
    char VALID;
    ochar* DEFINER;
    ochar* QUALIFIER;
    ochar* FUNC_PATH;
    ochar* CREATEDTS;
};

struct Sysviewdep
{
    osysibmHeader header;
    ochar* BNAME;
    ochar* BCREATOR;
    char BTYPE;
    ochar* DNAME;
    ochar* DCREATOR;
    char IBMREQD;
    ochar* BSCHEMA;
    char DTYPE;
};

struct Sysstogroup
{
    osysibmHeader header;
    ochaine* VOLUMES_CHILD;
    ochar* NAME;
    ochar* CREATOR;
    ochar* VCATNAME;
    ochar* VPASSWORD;
    char IBMREQD;
    ochar* CREATEDBY;
    ochar* STATSTIME;
    int32_t SPACE;
    ochar* SPCDATE;
    ochar* ALTEREDTS;
    ochar* CREATEDTS;
};

struct Sysvolumes
{
    osysibmHeader header;
    ochar* SGNAME;
    ochar* SGCREATOR;
    ochar* VOLID;
    char IBMREQD;
};

struct Sysdatabase
{
    osysibmHeader header;
    ochar* NAME;
    ochar* CREATOR;
    ochar* STGROUP;
    ochar* BPOOL;
    int16_t DBID;
    char IBMREQD;
    ochar* CREATEDBY;
    char ROSHARE;
    ochar* TIMESTAMP;
    char TYPE;
    ochar* GROUP_MEMBER;
    ochar* CREATEDTS;
    ochar* ALTEREDTS;
    char ENCODING_SCHEME;
    int32_t SBCS_CCSID;
    int32_t DBCS_CCSID;
    int32_t MIXED_CCSID;
    ochar* INDEXBP;
};

struct SYSCOPY
{
    osysibmHeader header;
    ochar* DBNAME;
    ochar* TSNAME;
    int32_t DSNUM;
    char ICTYPE;
    ochar* ICDATE;
    ochar* START_RBA;
    int32_t FILESEQNO;
    ochar* DEVTYPE;
    char IBMREQD;
    ochar* DSNAME;
    ochar* ICTIME;
    char SHRLEVEL;
    ochar* DSVOLSER;
    ochar* TIMESTAMP;
    ochar* ICBACKUP;
    char ICUNIT;
    char STYPE;
    ochar* PIT_RBA;
    ochar* GROUP_MEMBER;
    char OTYPE;
    int32_t LOWDSNUM;
    int32_t HIGHDSNUM;
    double COPYPAGESF;
    double NPAGESF;
    double CPAGESF;
    ochar* JOBNAME;
    ochar* AUTHID;
};

struct Syslgrnx
{
    osysibmHeader header;
    ochar* LGRDBID;
    ochar* LGRPSID;
    ochar* LGRUCDT;
    ochar* LGRUCTM;
    ochar* LGRSRBA;
    ochar* LGRSPBA;
    int16_t LGRPART;
    ochar* LGRSLRSN;
    ochar* LGRELRSN;
    char LGRMEMB;
};

struct Sysdatatypes
{
    osysibmHeader header;
    ochar* NAME;
    ochar* SCHEMA;
    ochar* OWNER;
    ochar* CREATEDBY;
    ochar* SOURCESCHEMA;
    ochar* SOURCETYPE;
    char METATYPE;
    int32_t DATATYPEID;
    int32_t SOURCETYPEID;
    int32_t LENGTH;
    int16_t SCALE;
    char SUBTYPE;
    char ENCODING_SCHEME;
    ochar* CREATEDTS;
    char IBMREQD;
    ochar* REMARKS;
};

// ---------------------------------------------------------------------------
// Records: create, destroy, sort

// Releases a record by its header: each non-empty child chain of its Flag
// slots first (ochaineDestroy), then its strings and the record through the
// kind's destroy procedure. A record of an OBID that no kind has (the loaders'
// records carry 0) gets a debug line and is not released: SELECT tasks keep
// referring to the loaders' table records after their chain is gone.
void osysibmDestroy(void* precord);

// Item destroy procedure of every catalog chain: osysibmDestroy on the record.
void osysibmChaineDestroyProc(ochaine* pchaine, void* precord);

// A catalog chain as the loaders make it: items of the kind's size, no clone
// procedure, osysibmChaineDestroyProc, and the OBID in the data word. None for
// a kind without a size or when memory runs out.
ochaine* osysibmCreateChaine(int16_t sObid);

// ochaineSort procedure: a and b point to pointers to SYSCOLUMNS records;
// 1, -1 or 0 as a's COLNO is greater than, smaller than or equal to b's.
[[nodiscard]] int osysibmSortSyscolumns(const void* ppA, const void* ppB);

// The OBID of the records of a chain, from its data word (asserted not none).
int16_t osysibmGetObidFromOccurs(ochaine* pchaine);

// A record of the kind, body uninitialised, Obid set and both links cleared;
// pOwner and Flag from *ppModel when a model is given, else cleared. None for
// a kind without a size or when memory runs out.
void* osysibmCreate(int16_t sObid, void** ppModel);
// Clears everything after the header. 0, or 12 for a kind without a size.
[[nodiscard]] int osysibmInit(void* precord);
// A record of the same kind with the header copied and both links cleared,
// body uninitialised; none for a kind without a size or when memory runs out.
void* osysibmCreateFrom(void* precord);

// ---------------------------------------------------------------------------
// Data types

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

// One row of the type table.
struct osysibmSqlId
{
    const char* pzcTypeName; // for messages; none on the end row
    char acColType[9];       // catalog COLTYPE, 8 characters blank-padded
    int16_t sSqlType;        // SQLDA code of a NOT NULL column, -1 for none
    int16_t sSqlTypeNull;    // SQLDA code of a nullable column
    int32_t iId;
};
extern const osysibmSqlId aSqlId[];

// Builds the COLTYPE dictionary once per process; later calls do nothing.
// Called before any look-up and before threads start. 0, or 12 when memory
// runs out (no dictionary; a later call tries again).
[[nodiscard]] int osysibmCreateDictType();

// The id of a COLTYPE text (padded or cut to 8 characters), 0 when unknown.
int32_t osysibmGetId(const ochar* pcharColType);
// Type name for messages ("BIGINTEGER" for 6); "UNKNOWN" for an id without a row.
const char* osysibmGetTypeStr(int32_t iId);
// COLTYPE text (8 characters); 8 blanks for an id without a row.
const char* osysibmGetDb2TypeStr(int32_t iId);
// SQLDA type of a full 8-character COLTYPE: nullable code for 'Y'/'y', NOT NULL
// code for 'N'/'n' (any other indicator is asserted); -1 for an unknown text.
int16_t osysibmGetSqlId(const ochar* pcharColType, char cNull);

// The internal id of a DB2 CLI SQL type, -1 when it has none; the binary types
// also store 1 at piForBitData (left alone otherwise).
int32_t osysibmSql2Internal(int16_t sSqlType, int32_t* piForBitData);

// User-defined types by 32-bit key, and database records by 8-character name.
// Init: 0, 4 when the dictionary exists, 12 when it cannot be made. Get asserts
// that the dictionary exists; none when the key is absent.
[[nodiscard]] int osysibmInitDictDatatypes();
void osysibmDestroyDictDatatypes();
Sysdatatypes* osysibmGetSysDatatypes(int32_t lKey);
// Stores a record under its key; the dictionary then owns it. 0; 4 when the
// key holds a record already (the given one stays the caller's); 12 without
// a dictionary or memory (likewise).
[[nodiscard]] int osysibmStoreSysDatatypes(int32_t lKey, Sysdatatypes* precord);
[[nodiscard]] int osysibmInitDictDatabase();
void osysibmDestroyDictDatabase();
Sysdatabase* osysibmGetSysDatabase(const ochar* pcharDb);

// Does nothing: no CCSID is derived from the catalog records.
void osysibmDetermineCcsid(uint16_t usCcsid);

// ---------------------------------------------------------------------------
// Fill operations: each fills the caller's record of its kind from one row of
// the catalog table (columns 2 onwards: the child links, pointer-wide, then the
// fields; columns 0 and 1 are not read), clears pOwner and sets Obid and Flag.
// 0, or 12 when the row has too few columns or a column cannot hold its field
// (a varying length past its column, a column narrower than its field); the
// record may then be partly filled, and osysibmDestroy still releases it.

int osysibmPutSystablespace(orow* prow, SYSTABLESPACE* precord);
int osysibmPutSystablepart(orow* prow, Systablepart* precord);
int osysibmPutSystables(orow* prow, SYSTABLES* precord);
[[nodiscard]] int osysibmPutSyscolumns(orow* prow, SYSCOLUMNS* precord);
[[nodiscard]] int osysibmPutSysfields(orow* prow, Sysfields* precord);
int osysibmPutSysrels(orow* prow, Sysrels* precord);
int osysibmPutSysindexes(orow* prow, SYSINDEXES* precord);
int osysibmPutSysforeignkeys(orow* prow, Sysforeignkeys* precord);
int osysibmPutSysindexpart(orow* prow, Sysindexpart* precord);
int osysibmPutSyskeys(orow* prow, Syskeys* precord);
int osysibmPutSysvtree(orow* prow, Sysvtree* precord);
int osysibmPutSysvltree(orow* prow, Sysvltree* precord);
int osysibmPutSysviews(orow* prow, Sysviews* precord);
int osysibmPutSysviewdep(orow* prow, Sysviewdep* precord);
int osysibmPutSysstogroup(orow* prow, Sysstogroup* precord);
int osysibmPutSysvolumes(orow* prow, Sysvolumes* precord);
[[nodiscard]] int osysibmPutSyscopy(orow* prow, SYSCOPY* precord);
int osysibmPutSyslgrnx(orow* prow, Syslgrnx* precord);
int osysibmPutSysdatatypes(orow* prow, Sysdatatypes* precord);

// ---------------------------------------------------------------------------
// Dumps: to the stream when one is given, else as debug text under "$SSIBMD"
// (nothing while it is not selected).

// Every record of the chain and, depth first, every child chain of each.
void osysibmDump(FILE* pfile, ochaine* pchaine);
void osysibmDumpHeader(FILE* pfile, void* precord);
void osysibmDumpSystablespace(FILE* pfile, void* precord);
void osysibmDumpSystables(FILE* pfile, void* precord);
void osysibmDumpSyscolumns(FILE* pfile, void* precord);
void osysibmDumpSysindexes(FILE* pfile, void* precord);
