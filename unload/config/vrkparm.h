// The parmlib: the installation's built-in default parameters, twelve members
// of numbered fields with fixed types and compiled-in defaults. A field is
// reached by its id (member index << 16 | field number) and read or written in
// place. Fields change only at start-up, in the main process, before threads
// and children exist; afterwards they are only read.
#pragma once

#include <cstdint>
#include <cstdio>

// Field types of the description tables.
constexpr uint32_t PARM_TYPE_CHAR = 1; // characters, no terminator
constexpr uint32_t PARM_TYPE_INT32 = 2;
constexpr uint32_t PARM_TYPE_INT16 = 3;
constexpr uint32_t PARM_TYPE_FLOAT = 4;
constexpr uint32_t PARM_TYPE_TEXT = 5;    // printed as text; no field has it
constexpr uint32_t PARM_TYPE_TIME = 6;    // time text, characters
constexpr uint32_t PARM_TYPE_COUNTED = 7; // a 16-bit length, then a text pointer

constexpr int PARM_MEMBERS = 12;

// Ids of the fields the system reads or writes.
enum : uint32_t
{
    PARM_OPTDB2_QCAT = 0x50007,      // char 5
    PARM_OPTDB2_IDDELIM = 0x50008,   // char 1
    PARM_OPTDB2_STRDELIM = 0x50009,  // char 1
    PARM_OPTDB2_DECIMSEP = 0x5000a,  // char 1
    PARM_OPTDB2_MIXSITE = 0x5000b,   // char 1
    PARM_OPTUNL_ULSEDB2 = 0x60001,   // char 3
    PARM_OPTUNL_ULLOCK = 0x60002,    // char 3
    PARM_OPTUNL_ULQSCE = 0x60003,    // char 3
    PARM_OPTUNL_ULNULL = 0x60004,    // char 4
    PARM_OPTUNL_ULDATE = 0x60005,    // char 1
    PARM_OPTUNL_ULTIME = 0x60006,    // char 1
    PARM_OPTUNL_ULTMSTP = 0x60007,   // char 2
    PARM_OPTUNL_ULPIC = 0x60008,     // char 7
    PARM_OPTUNL_ULOPTLDTA = 0x60009, // int16 length of ULOPTLDT
    PARM_OPTUNL_ULOPTLDTB = 0x6000a, // its text pointer
    PARM_OPTUNL_ULOPTLDPA = 0x6000b, // int16 length of ULOPTLDP
    PARM_OPTUNL_ULOPTLDPB = 0x6000c, // its text pointer
    PARM_OPTUNL_NULLPOS = 0x6000e,   // int16, 0 BEFORE, else AFTER
    PARM_OPTUNL_UNLSCHEM = 0x60010,  // char 1
    PARM_OPTUNL_ULMASK = 0x60013,    // char 4
    PARM_OPTDB2I_DECPDATE = 0xa0008, // char 5
    PARM_OPTDB2I_DECPAR = 0xa000c,   // char 1
    PARM_OPTDB2I_DECPSID = 0xa000e,  // int16
    PARM_OPTDB2I_DECPMID = 0xa000f,  // int16
    PARM_OPTDB2I_DECPGID = 0xa0010,  // int16
};

// A counted text: its length field's address is the address of the record.
struct parmCountedText
{
    int16_t sLength;
    const char* pzcText;
};

typedef void* (*parmAccessProc)(const int* piField);

// A member: its 8-character name (blank-padded, not terminated) and accessor.
struct parmLink
{
    char acName[8];
    parmAccessProc procAccess;
};

// The members in index order, then an end entry of zeros.
extern const parmLink Gaparmlink[PARM_MEMBERS + 1];

// An entry of a member's description table; a table ends with an entry whose
// name begins with a zero byte. A counted text is described under its length.
struct parmCsectEntry
{
    char acName[12]; // label blank-padded to 8, then zero bytes
    uint32_t ulType;
    uint16_t usLength; // characters of types 1 and 6, else 1
    uint16_t usReserved;
    uint32_t ulId;
};

extern const parmCsectEntry tParmCsectAuttime[];
extern const parmCsectEntry tParmCsectOptgen[];
extern const parmCsectEntry tParmCsectQuavsmig[];
extern const parmCsectEntry tParmCsectOptsort[];
extern const parmCsectEntry tParmCsectOptacmd[];
extern const parmCsectEntry tParmCsectOptdb2[];
extern const parmCsectEntry tParmCsectOptunl[];
extern const parmCsectEntry tParmCsectOptrgol[];
extern const parmCsectEntry tParmCsectOptrgar[];
extern const parmCsectEntry tParmCsectOptload[];
extern const parmCsectEntry tParmCsectOptdb2i[];
extern const parmCsectEntry tParmCsectOptdfsms[];

// The address of a field; none for an unknown field number or a member index
// outside 0 to 11.
void* parmGet(uint32_t ulId);
// The member's 8-character name (not terminated); none for an unknown member.
const char* parmGetCsectName(uint32_t ulId);
// As parmGet; an unknown id also goes to the module's error reporter.
void* parmGetWithControl(uint32_t ulId, void* pContext);

// Member accessors: the address of a field by number, or none.
void* asmAuttime(const int* piField);
void* asmOptgen(const int* piField);
void* asmQuavsmig(const int* piField);
void* asmOptsort(const int* piField);
void* asmOptacmd(const int* piField);
void* asmOptdb2(const int* piField);
void* asmOptunl(const int* piField);
void* asmOptrgol(const int* piField);
void* asmOptrgar(const int* piField);
void* asmOptload(const int* piField);
void* asmOptdb2i(const int* piField);
void* asmOptdfsms(const int* piField);

// One line "<label> = <value>" by type; nothing without a file or for an
// unknown type.
void parmPrint(FILE* pfile, int iLength, uint32_t ulType, const char* pzcLabel, const void* pvField);
// The listing of one member.
void parmCsectTrace(FILE* pfile, const parmCsectEntry* ptable);
// Members are neither saved nor loaded: -1.
[[nodiscard]] int vrkparmStoreFake(int iMember);
[[nodiscard]] int vrkparmLoadFake(int iMember);
