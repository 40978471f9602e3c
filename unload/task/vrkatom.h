// Atoms: typed, named values with the span of the control text they came from.
// Every option, parsed value and prepared descriptor of a request is an atom in
// a task's dictionary. The type decides how the value is destroyed, copied and
// printed; an atom owns its value unless flagged otherwise.
#pragma once

#include <cstdint>
#include <cstdio>

struct ochar;
struct olist;
struct ochaine;
struct obf;
struct odict;
struct ostrdict;
struct ostack;
struct oconvert;
struct olexLocation;
struct VRKCOL;
struct VRKNODE;
struct vrkucoreData;

// Atom types (ulAtomType).
enum : uint32_t
{
    AT_TASKCHAINE = 1, // chain of tasks
    AT_BYTE = 2,       // inline 8-bit value
    AT_SHORT = 3,      // inline 16-bit value
    AT_INTEGER = 4,    // inline 32-bit integer; keyword values are EBCDIC letters
    AT_DIM = 5,        // string (or none) and a 32-bit word
    AT_OCHAR = 6,      // string
    AT_CHAR = 7,       // inline character
    AT_OLIST = 8,
    AT_OCHAINE = 9,
    AT_OBF = 10,
    AT_TYPE = 11,     // two inline 32-bit integers
    AT_DBLCHAR = 12,  // two strings, either may be none
    AT_TRISHORT = 13, // three inline 16-bit values
    AT_VRKCOL = 14,   // column descriptor
    AT_VRKNODE = 15,  // expression tree
    AT_OSYSIBM = 16,  // catalog record, never owned in practice
    AT_DBLLIST = 17,  // two lists
    AT_BLOCK = 18,    // memory block of the caller's making
    AT_MATCHCOL = 19, // a view column and its table column
    AT_ONAME = 20,    // inline interned name
    AT_FREE = 21,     // memory block, no label
    AT_ODICT = 22,
    AT_OSTRDICT = 23,
    AT_OSTACK = 24,
    AT_UCOREDATA = 25, // conversion descriptor
    AT_OCONVERT = 26,  // row converter
    AT_LONGLONG = 27,  // inline 64-bit integer
};

// Flag word.
constexpr uint32_t VRKATOM_F_NOT_OWNED = 0x1; // the value belongs to someone else
constexpr uint32_t VRKATOM_F_SPAN = 0x2;      // both locations were given

// The value: inline values start at its first byte; pointer values are
// pointer-wide, two of them for the pair types.
union vrkatomValue
{
    uint8_t uc;
    uint16_t us;
    int32_t i;
    uint32_t ul;
    char c;
    int32_t ai[2];   // AT_TYPE
    uint16_t aus[3]; // AT_TRISHORT
    int64_t ll;      // AT_LONGLONG
    uintptr_t ulp;   // the first word, pointer-wide
    void* pv;
    void* apv[2];
    const char* pname;
    ochar* pchar;
    ochar* apchar[2]; // AT_DBLCHAR
    struct
    {
        ochar* pchar;
        uint32_t ulWord;
    } dim; // AT_DIM
    olist* plist;
    olist* aplist[2]; // AT_DBLLIST
    ochaine* pchaine;
    obf* pbf;
    odict* pdict;
    ostrdict* pstrdict;
    ostack* pstack;
    VRKCOL* pcol;
    VRKCOL* apcol[2]; // AT_MATCHCOL: view column, table column
    VRKNODE* pnode;
    vrkucoreData* pcoreData;
    oconvert* pconvert;
};

struct vrkatom
{
    const char* pname; // interned name, or none ("no_name")
    uint32_t ulAtomType;
    uint32_t ulFlags;
    int16_t sFirstColumn;
    int16_t sFirstLine;
    int16_t sLastColumn;
    int16_t sLastLine;
    vrkatomValue value;
};

// Constructors: a new atom, none when memory runs out. Locations may be none;
// the span is taken from the start location's first line and column and the
// end location's last line and column (held to 16 bits), and flagged only when
// both are given.

// Type 2 keeps the low byte of the value, type 3 its low 16 bits, any other
// type the whole pointer-wide value.
vrkatom* vrkatomCreate(const char* pname, uint32_t ulType, uint32_t ulFlags, uintptr_t ulValue,
                       const olexLocation* plocStart, const olexLocation* plocEnd);
// Inline values, not owned.
vrkatom* vrkatomCreateInteger(const char* pname, int32_t iValue, const olexLocation* plocStart,
                              const olexLocation* plocEnd);
vrkatom* vrkatomCreateBig(const char* pname, int64_t llValue, const olexLocation* plocStart,
                          const olexLocation* plocEnd);
vrkatom* vrkatomCreateType(const char* pname, int32_t iFirst, int32_t iSecond, const olexLocation* plocStart,
                           const olexLocation* plocEnd);
vrkatom* vrkatomCreateTripleShort(const char* pname, uint16_t us1, uint16_t us2, uint16_t us3,
                                  const olexLocation* plocStart, const olexLocation* plocEnd);
// Owned values: the atom takes the strings or lists over.
vrkatom* vrkatomCreateChar(const char* pname, ochar* pchar, const olexLocation* plocStart, const olexLocation* plocEnd);
vrkatom* vrkatomCreateDim(const char* pname, ochar* pchar, uint32_t ulWord, const olexLocation* plocStart,
                          const olexLocation* plocEnd);
vrkatom* vrkatomCreateDoubleChar(const char* pname, ochar* pchar1, ochar* pchar2, const olexLocation* plocStart,
                                 const olexLocation* plocEnd);
vrkatom* vrkatomCreateDoubleList(const char* pname, olist* plist1, olist* plist2, const olexLocation* plocStart,
                                 const olexLocation* plocEnd);

const char* vrkatomGetName(const vrkatom* patom);
uint32_t vrkatomGetType(const vrkatom* patom);
// The first word of the value, pointer-wide (an integer sits in its low bits).
uintptr_t vrkatomGetValue(const vrkatom* patom);

// Non-zero: the atom owns its value; zero: it no longer does.
void vrkatomSetOwned(vrkatom* patom, int boOwned);

// Destroys an owned value by its type, then the record; none does nothing.
void vrkatomDestroy(vrkatom* patom);

// A copy. An owned value is copied by its type, except catalog records,
// memory blocks and dictionaries, whose copy shares the value without owning
// it; a value that is not owned is shared. None when memory runs out.
vrkatom* vrkatomClone(const vrkatom* patom);

// The picture of the atom to a stream, or as raw trace text under a selector.
// The password and the remote command line never show in clear.
void vrkatomPrint(const vrkatom* patom, FILE* pfile);
void vrkatomPrintServices(const vrkatom* patom, const char* pzcSelector);

// ---------------------------------------------------------------------------
// Values that modules above the task model own: column descriptors, expression
// trees and conversion descriptors. Their modules register how such a value is
// released, copied and printed before any atom holds one (at their start), so
// that the task model needs none of their headers.

enum vrkatomValueKind : uint32_t
{
    VRKATOM_VALUE_COL,   // VRKCOL, in AT_VRKCOL and both halves of AT_MATCHCOL
    VRKATOM_VALUE_NODE,  // VRKNODE, in AT_VRKNODE
    VRKATOM_VALUE_UCORE, // vrkucoreData, in AT_UCOREDATA
    VRKATOM_VALUE_KINDS
};

struct vrkatomValueOps
{
    void (*procDestroy)(void* pv);
    void* (*procClone)(const void* pv); // none when the copy cannot be made
    // To the file when one is given, else to the trace selector.
    void (*procPrint)(const void* pv, FILE* pfile, const char* pzcSelector);
};

// Registers the operations of one value kind (a static table of the owner).
// A later registration of the same kind replaces the earlier one.
void vrkatomRegisterValueOps(vrkatomValueKind kind, const vrkatomValueOps* pops);
