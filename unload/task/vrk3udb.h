// What the control statements store beside plain atoms: the output-file items
// of OUTPUT clauses (also built by the command-line output option), the LOB
// path items of LOB IN clauses, and the words and codes the parser stores for
// keyword values, which later steps compare against.
#pragma once

#include <cstdint>

struct obf;
struct ochar;
struct olist;

// Keyword values: EBCDIC letters packed big-endian, as a rule the first three
// letters of the keyword; NO and ASIS keep two letters, REAL is REL, BEFORE BFO.
constexpr int32_t EBCDIC_YES = 0xE8C5E2;
constexpr int32_t EBCDIC_NO = 0xD5D6;
constexpr int32_t EBCDIC_FOR = 0xC6D6D9; // FORCE
constexpr int32_t EBCDIC_FIR = 0xC6C9D9; // HEADER FIRST
constexpr int32_t EBCDIC_ALL = 0xC1D3D3; // HEADER ALL
constexpr int32_t EBCDIC_NON = 0xD5D6D5; // HEADER NONE
constexpr int32_t EBCDIC_EXT = 0xC5E7E3; // HEADER EXTERNAL
constexpr int32_t EBCDIC_REL = 0xD9C5D3; // LENGTH REAL
constexpr int32_t EBCDIC_MAX = 0xD4C1E7; // LENGTH MAX
constexpr int32_t EBCDIC_AFT = 0xC1C6E3; // NULLPOS AFTER
constexpr int32_t EBCDIC_BFO = 0xC2C6D6; // NULLPOS BEFORE
constexpr int32_t EBCDIC_AS = 0xC1E2;    // ASIS
constexpr int32_t EBCDIC_ASC = 0xC1E2C3; // ASCII
constexpr int32_t EBCDIC_EBC = 0xC5C2C3; // EBCDIC
constexpr int32_t EBCDIC_UNI = 0xE4D5C9; // UNICODE
constexpr int32_t EBCDIC_LOC = 0xD3D6C3; // LOCALE
constexpr int32_t EBCDIC_TSM = 0xE3E2D4; // USE TSM
constexpr int32_t EBCDIC_XBS = 0xE7C2E2; // USE XBSA
constexpr int32_t EBCDIC_TBL = 0xE3C2D3; // TARGET TABLE
constexpr int32_t EBCDIC_KEY = 0xD2C5E8; // TARGET KEYS

// Codes of the FORMAT atom. DEL and DELIMITED are distinct formats.
constexpr int32_t FORMAT_DELIMITED = 1;
constexpr int32_t FORMAT_DSNTIAUL = 2;
constexpr int32_t FORMAT_IXF = 11;
constexpr int32_t FORMAT_ASC = 12;
constexpr int32_t FORMAT_DEL = 13;

// Internal data-type ids that the DATE, TIME and TIMESTAMP options store.
constexpr int32_t TYPE_ID_DATE = 10;
constexpr int32_t TYPE_ID_TIME = 11;
constexpr int32_t TYPE_ID_TIMESTAMP = 12;

// Value of a TASKTYPE atom of a GLOBAL task.
constexpr int32_t TASKTYPE_GLOBAL = 9;

// Partition numbers that the partition clauses accept.
constexpr int32_t UDB_PART_MIN = 0;
constexpr int32_t UDB_PART_MAX = 999;
constexpr uint32_t UDB_PART_BITS = 1000;

// Flags of an output-file item: one mode bit and one host bit.
constexpr uint32_t UDB_OUT_REPLACE = 0x1;
constexpr uint32_t UDB_OUT_APPEND = 0x2;
constexpr uint32_t UDB_OUT_CURRENT_HOST = 0x4;
constexpr uint32_t UDB_OUT_REMOTE_HOST = 0x8;
constexpr uint32_t UDB_OUT_NAMED_HOST = 0x10;

// One file of an OUTPUT list; the link comes first, as list items require.
struct udbOutFile
{
    udbOutFile* next;
    ochar* pcharFileName; // owned
    ochar* pcharHostName; // owned; only for a named host
    uint32_t ulFlags;     // UDB_OUT_*
    obf* pbfParts;        // owned FOR PARTS set, or none
    olist* plistDirs;     // owned list of directory strings, or none
};

// One directory of a LOB IN list.
struct udbLobPath
{
    ochar* pcharPath; // owned
    obf* pbfParts;    // owned
};

// A zero-filled item holding the five values; it takes them over.
udbOutFile* udbOutFileCreate(ochar* pcharFileName, ochar* pcharHostName, obf* pbfParts, uint32_t ulFlags,
                             olist* plistDirs);
// A deep copy; what the source lacks, the copy lacks.
udbOutFile* udbOutFileClone(const udbOutFile* pOutFile);
// Releases the item and everything it holds; the item is required.
void udbOutFileDestroy(udbOutFile* pOutFile);
// Item procedures of OUTPUT lists.
void* udbOutFileCloneItem(olist* plist, void* pitem);
void udbOutFileDestroyItem(olist* plist, void* pitem);

// A zero-filled LOB path item.
udbLobPath* udbLobPathCreate();
// Releases the item, its path and its set (LOB lists do not own their items).
void udbLobPathDestroy(udbLobPath* plob);
