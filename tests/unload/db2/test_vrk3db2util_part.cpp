// Partitioning of output rows: the map of explicit keys and partitions, the
// key values as DB2's partitioning function receives them (read back from the
// stand-in client's call log), every row of the builder's two-partition
// database mapped to the partition the builder put it on, and the header of
// an output file compared byte for byte with texts written by hand.
#include "vrk3db2util.h"
#include "vrk3db2util_int.h"

#include "codepage_setup.h"
#include "db2util_fixture.h"
#include "failalloc.h"
#include "msgs_capture.h"
#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "ocnvft.h"
#include "odecimal.h"
#include "orow.h"
#include "ostack.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrknode.h"
#include "vrktask.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

std::string hex(const std::string& str)
{
    std::string strOut;
    char ac[4];
    for (unsigned char c : str) {
        std::snprintf(ac, sizeof ac, "%02X", c);
        strOut += ac;
    }
    return strOut;
}

// "length:HEX" as the stand-in logs a key handed to it.
std::string logged(const std::string& strBytes)
{
    return std::to_string(strBytes.size()) + ":" + hex(strBytes);
}

// ulSubType carries precision << 8 | scale for a DECIMAL, whose iLength counts packed bytes: a
// DECIMAL(7,2) has length 4 and subtype 7 << 8 | 2. The name is given in code page 850. The result
// belongs to whatever takes it over next, the key chain of keys() or the atoms of output().
VRKCOL* column(const char* pzcName, int32_t iNumero, uint32_t ulType, int32_t iLength, uint32_t ulSubType = 0,
               uint16_t usFlags = 0)
{
    VRKCOL* pcol = vrkcolCreate(ocharCreateFromFixed(pzcName, static_cast<int>(std::strlen(pzcName)), 850), iNumero,
                                nullptr, usFlags);
    pcol->ulType = ulType;
    pcol->iLength = iLength;
    pcol->ulSubType = ulSubType;
    return pcol;
}

// A SELECT task with what the control step leaves for a TARGET clause and
// the run's CCSIDs, and its output columns.
class PartTask
{
public:
    // tokenInitKeyword runs first because the token names in gapnameTotalToken are used from the
    // next statement on. The CCSIDs set here are the starting values for each task: 819 for
    // single-byte, 1208 for mixed and 1200 for double-byte text.
    PartTask()
    {
        tokenInitKeyword();
        ptask = vrktaskCreateNamed(gapnameTotalToken[TOKEN_SELECT]);
        ccsid(819, 1208, 1200);
    }
    ~PartTask() { vrktaskDestroy(ptask); }
    PartTask(const PartTask&) = delete;
    PartTask& operator=(const PartTask&) = delete;

    // An atom of the same name is taken out and destroyed before the new one goes in, so the last
    // call wins. target() relies on this when it replaces the CCSIDs set by the constructor.
    void add(vrkatom* patom)
    {
        vrkatomDestroy(vrktaskRemoveAtom(ptask, patom->pname));
        EXPECT_EQ(vrktaskAddAtom(ptask, patom), 0);
    }
    void ccsid(uint16_t usSbcs, uint16_t usMixed, uint16_t usDbcs)
    {
        add(vrkatomCreateTripleShort(gapnameTotalToken[TOKEN_CCSID], usSbcs, usMixed, usDbcs, nullptr, nullptr));
    }
    // TARGET KEYS (keys) PARTS (parts); the keys are taken over.
    void keys(std::vector<int> vParts, std::vector<VRKCOL*> vKeys)
    {
        // EBCDIC_KEY marks the clause as one of explicit keys; target() of PartBuilder sets
        // EBCDIC_TBL instead. The partition stack and the key chain are stored as integers cast
        // from their pointers, with AT_OSTACK and AT_OCHAINE telling what they point to.
        add(vrkatomCreateInteger(gapnameTotalToken[TOKEN_TARGET], EBCDIC_KEY, nullptr, nullptr));
        ostack* pstack = ostackCreate(4);
        for (int i : vParts)
            EXPECT_EQ(ostackPushInt(pstack, i), 1);
        add(vrkatomCreate(gapnameTotalToken[TOKEN_TARGET_TBPARTS], AT_OSTACK, 0, reinterpret_cast<uintptr_t>(pstack),
                          nullptr, nullptr));
        // The chain gets vrkcolDestroyChaineItem as the destructor of its items, so the columns go
        // with the chain and a test must not free them. Their order in vKeys is the key order that
        // the map must keep.
        ochaine* pchaine = ochaineCreate(sizeof(VRKCOL), nullptr, vrkcolDestroyChaineItem);
        for (VRKCOL* pcol : vKeys)
            ochaineAppend(pchaine, pcol);
        add(vrkatomCreate(gapnameTotalToken[TOKEN_TARGET_TBKEYS], AT_OCHAINE, 0, reinterpret_cast<uintptr_t>(pchaine),
                          nullptr, nullptr));
    }
    // One output column: its input column and its output descriptor (taken over).
    void output(VRKCOL* pcolSource, VRKCOL* pcolOut)
    {
        vrktask* psub = vrktaskCreateNamed(gapnameTotalToken[TOKEN_ECSTASK]);
        EXPECT_EQ(vrktaskAddAtom(psub, vrkatomCreate(gapnameTotalToken[TOKEN_SOURCECOL], AT_VRKCOL, 0,
                                                     reinterpret_cast<uintptr_t>(pcolSource), nullptr, nullptr)),
                  0);
        EXPECT_EQ(vrktaskAddAtom(psub, vrkatomCreate(gapnameTotalToken[TOKEN_COL], AT_VRKCOL, 0,
                                                     reinterpret_cast<uintptr_t>(pcolOut), nullptr, nullptr)),
                  0);
        EXPECT_EQ(vrktaskAddSubTask(ptask, psub), 0);
    }

    vrktask* ptask = nullptr;
};

// The map of a task, with the bit set of its target partitions.
struct MapOf
{
    // Creation and filling are two steps with one result: ulRc holds the code of
    // db2utilCreatePartMap and, only when that gave a map, the code of db2utilGetPartMap in its
    // place. After a failed creation pmap is null and no partition bit is set.
    explicit MapOf(vrktask* ptask)
    {
        pmap = db2utilCreatePartMap(ptask, &ulRc);
        pbf = obfCreate(1000);
        if (pmap != nullptr)
            ulRc = db2utilGetPartMap(ptask, pmap, pbf);
    }
    ~MapOf()
    {
        db2utilDestroyPartMap(pmap);
        obfDestroy(pbf);
    }
    MapOf(const MapOf&) = delete;
    MapOf& operator=(const MapOf&) = delete;

    uint32_t ulRc = 0;
    db2utilPartMap* pmap = nullptr;
    obf* pbf = nullptr;
};

class PartMap : public Utf8DatabaseTest
{};

TEST_F(PartMap, ExplicitKeysRepeatTheListedPartitionsThroughTheMap)
{
    PartTask task;
    // Key order is the clause's, whatever the select list's.
    task.keys({3, 1, 2}, {column("B", 2, 3, 4, 7 << 8 | 2, COL_NULL), column("A", 1, 2, 4)});
    MsgsCapture capture;
    MapOf map(task.ptask);
    ASSERT_EQ(map.ulRc, 0u);
    EXPECT_EQ(capture.text(), "");
    const db2utilPartMap& m = *map.pmap;
    EXPECT_EQ(m.ulKind, DB2UTIL_TARGET_KEYS);
    EXPECT_EQ(m.sqlupi.pmaplen, 8192);
    // The listed partitions repeat in the order of the clause: entry 4 is ausList[4 % 3] = 1 and
    // the last, entry 4095, is ausList[0] = 3. The pmaplen above counts bytes, 4,096 entries of
    // two bytes being 8192. Differences are summed so that a wrong map gives one failure, not
    // thousands.
    const uint16_t ausList[] = {3, 1, 2};
    int iWrong = 0;
    for (int i = 0; i < SQL_PDB_MAP_SIZE; i++)
        iWrong += m.sqlupi.pmap[i] != ausList[i % 3];
    EXPECT_EQ(iWrong, 0);
    EXPECT_EQ(m.iNbTargetPart, 3);
    EXPECT_EQ(obfGetSize(map.pbf), 4u);
    EXPECT_EQ(obfGetNbSet(map.pbf), 3u);
    EXPECT_EQ(obfGet(map.pbf, 0), 0);
    EXPECT_EQ(m.usCtryCode, 1);
    EXPECT_EQ(m.ccsidSbcs, 819);
    EXPECT_EQ(m.ccsidMixed, 1208);
    EXPECT_EQ(m.ccsidDbcs, 1200);
    ASSERT_EQ(m.sqlupi.sqld, 2);
    // A nullable DECIMAL(7,2): 484 + 1, precision << 8 | scale.
    EXPECT_EQ(m.sqlupi.sqlpartkey[0].sqltype, 485);
    // 7 * 256 + 2 = 1794: a DECIMAL key has precision and scale here, not its 4 packed bytes. The
    // INTEGER below is not nullable, so it keeps the even code 496, and its length is in bytes.
    EXPECT_EQ(m.sqlupi.sqlpartkey[0].sqllen, 1794);
    EXPECT_EQ(m.sqlupi.sqlpartkey[1].sqltype, 496);
    EXPECT_EQ(m.sqlupi.sqlpartkey[1].sqllen, 4);
    EXPECT_EQ(m.pulKeyNumbers[0], 2u);
    EXPECT_EQ(m.pulKeyNumbers[1], 1u);
    EXPECT_EQ(std::string(ocharGetBuffer(m.ppcharKeyNames[0]), 1), "B");
    // The blank of CCSID 1200 is the big-endian pair 00 20. The expected string needs its explicit
    // length, since its first byte is a zero that would end a C string.
    ASSERT_EQ(m.pcharDbcsBlank->iSizeUsed, 2);
    EXPECT_EQ(std::string(ocharGetBuffer(m.pcharDbcsBlank), 2), std::string("\0 ", 2));
}

TEST_F(PartMap, OnePartitionMakesAOneEntryMapWithoutKeys)
{
    PartTask task;
    task.keys({5}, {column("A", 1, 2, 4)});
    MsgsCapture capture;
    MapOf map(task.ptask);
    ASSERT_EQ(map.ulRc, 0u);
    EXPECT_EQ(capture.text(), "VRKU379I TARGET CLAUSE WILL BE IGNORED (THERE IS ONLY ONE TARGET PART)\n");
    // One partition leaves nothing to choose, so the map shrinks to a single two-byte entry and
    // the key given in the clause is dropped: sqld is 0.
    EXPECT_EQ(map.pmap->sqlupi.pmaplen, 2);
    EXPECT_EQ(map.pmap->sqlupi.pmap[0], 5);
    EXPECT_EQ(map.pmap->sqlupi.sqld, 0);
    EXPECT_EQ(map.pmap->iNbTargetPart, 1);
    EXPECT_EQ(obfGetSize(map.pbf), 6u);
    EXPECT_EQ(obfGetNbSet(map.pbf), 1u);
    EXPECT_EQ(obfGet(map.pbf, 5), 1);
    uint32_t ulRc = 0;
    // A null key with code 0 is no failure: there is no key value to compute. A target table on
    // one partition behaves differently: in TargetOfOnePartitionAnswersWithoutDb2 a key is
    // returned and answers each row.
    EXPECT_EQ(db2utilCreatePartKey(map.pmap, &ulRc), nullptr);
    EXPECT_EQ(ulRc, 0u);
}

TEST_F(PartMap, KeyTypesDb2CannotPartitionOnAreRefused)
{
    struct Case
    {
        uint32_t ulType;
        const char* pzcMessage;
    };
    const Case cases[] = {
        {9, "VRKU376E INVALID KEY COLUMN (COLUMN TYPE IS LONGVARCHAR)\n"},
        {15, "VRKU376E INVALID KEY COLUMN (COLUMN TYPE IS LONGVARGRAPHIC)\n"},
        {16, "VRKU376E INVALID KEY COLUMN (COLUMN TYPE IS BLOB)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ulType);
        PartTask task;
        task.keys({0, 1}, {column("A", 1, 2, 4), column("L", 2, c.ulType, 100)});
        MsgsCapture capture;
        MapOf map(task.ptask);
        EXPECT_EQ(map.ulRc, DB2UTIL_RC_KEYTYPE);
        EXPECT_EQ(capture.text(), c.pzcMessage);
    }
}

// ---- Key values as DB2 receives them ------------------------------------------------------

// An input-row definition: type code (0x0800 nullable), length, value offset.
orowColDef definition(uint32_t ulType, uint32_t ulLength, int32_t iOffset, void* pData = nullptr)
{
    // Value-initialised, so members not set here are zero. Besides the plain type codes the cases
    // use 0x20 for an expression and 0x30 for a constant, whose value comes from the node in pData
    // instead of the row.
    orowColDef def{};
    def.ulType = ulType;
    def.ulLength = ulLength;
    def.iOffset = iOffset;
    def.pData = pData;
    return def;
}

class PartKeyValues : public Db2Util
{
protected:
    void SetUp() override
    {
        Db2Util::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function; without this check
        // the code pages would be set up over a half-built fixture.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(useUtf8Database(), 0);
    }
    void TearDown() override
    {
        dropCodePages();
        Db2Util::TearDown();
    }

    // The arguments of the last sqlggrpn line of the log, from the keys on.
    std::string lastKeys() const
    {
        // Takes the last sqlggrpn call by searching from the end, cuts its line at the newline and
        // drops the first argument. The 9 is the length of the name with its parenthesis: from
        // "sqlggrpn(x, 4:00010203, 1, 1208, 12) = 0" it keeps "4:00010203, 1, 1208, 12) = 0".
        // Without a call the result is empty, which no case expects.
        std::string strCalls = calls();
        size_t ul = strCalls.rfind("sqlggrpn(");
        if (ul == std::string::npos)
            return "";
        size_t ulEnd = strCalls.find('\n', ul);
        std::string strLine = strCalls.substr(ul + 9, ulEnd - ul - 9);
        return strLine.substr(strLine.find(", ") + 2);
    }
};

TEST_F(PartKeyValues, EachTypeIsHandedInDb2sForm)
{
    const std::string strDate = "2005-11-28", strTime = "13.45.07", strStamp = "2005-11-28-13.45.07.123456";
    // The key and the definition are made by functions, not stored as values, because each is
    // built afresh inside the loop: the clause takes over the column, and the constants allocate a
    // node that the loop destroys.
    struct Case
    {
        const char* pzcWhat;
        std::function<VRKCOL*()> key;    // the key column of the clause
        std::function<orowColDef()> def; // its input-row definition
        Bytes row;                       // the input row
        std::string strLogged;           // what sqlggrpn receives
    };
    // Dates and times lie packed in the row, two digits to a byte, and go to DB2 as text, so a
    // DATE has 4 bytes in the column and 10 in the definition. A VARCHAR holds offset and length:
    // 00 05 00 03 points past the filler EE to xyz. An expression holds a length, an indicator and
    // then its bytes: 00 02 00 h i j gives hi, not hij. A nullable fixed value has its indicator
    // behind it: 01 after the DECIMAL makes NULL.
    const Case cases[] = {
        {"DATE",
         [] { return column("K", 1, 10, 4); },
         [] { return definition(10, 10, 0); },
         {0x20, 0x05, 0x11, 0x28},
         logged(strDate)},
        {"TIME",
         [] { return column("K", 1, 11, 3); },
         [] { return definition(11, 8, 0); },
         {0x13, 0x45, 0x07},
         logged(strTime)},
        {"TIMESTAMP",
         [] { return column("K", 1, 12, 10); },
         [] { return definition(12, 26, 0); },
         {0x20, 0x05, 0x11, 0x28, 0x13, 0x45, 0x07, 0x12, 0x34, 0x56},
         logged(strStamp)},
        {"SMALLINT", [] { return column("K", 1, 1, 2); }, [] { return definition(1, 2, 0); }, {0xFF, 0xFE}, "2:FFFE"},
        {"INTEGER",
         [] { return column("K", 1, 2, 4); },
         [] { return definition(2, 4, 2); },
         {0xEE, 0xEE, 0x00, 0x01, 0x02, 0x03},
         "4:00010203"},
        {"BIGINT",
         [] { return column("K", 1, 6, 8); },
         [] { return definition(6, 8, 0); },
         {0x80, 0, 0, 0, 0, 0, 0, 0x01},
         "8:8000000000000001"},
        {"DOUBLE",
         [] { return column("K", 1, 4, 8); },
         [] { return definition(4, 8, 0); },
         {0x3F, 0xF8, 0, 0, 0, 0, 0, 0},
         "8:3FF8000000000000"},
        {"REAL",
         [] { return column("K", 1, 5, 4); },
         [] { return definition(5, 4, 0); },
         {0x3F, 0xC0, 0, 0},
         "4:3FC00000"},
        {"DECIMAL(7,2)",
         [] { return column("K", 1, 3, 4, 7 << 8 | 2, COL_NULL); },
         [] { return definition(3 | 0x0800, 7 << 8 | 2, 0); },
         {0x00, 0x12, 0x34, 0x5D, 0x00},
         "4:0012345D"},
        {"DECIMAL NULL",
         [] { return column("K", 1, 3, 4, 7 << 8 | 2, COL_NULL); },
         [] { return definition(3 | 0x0800, 7 << 8 | 2, 0); },
         {0x00, 0x12, 0x34, 0x5D, 0x01},
         "NULL"},
        {"CHAR(4)",
         [] { return column("K", 1, 7, 4); },
         [] { return definition(7, 4, 0); },
         {'a', 'b', ' ', ' '},
         "4:61622020"},
        {"VARCHAR",
         [] { return column("K", 1, 8, 10); },
         [] { return definition(8, 10, 0); },
         {0x00, 0x05, 0x00, 0x03, 0xEE, 'x', 'y', 'z'},
         "3:78797A"},
        {"VARCHAR expression",
         [] { return column("K", 1, 8, 10); },
         [] { return definition(0x20, 10, 0); },
         {0x00, 0x02, 0x00, 'h', 'i', 'j'},
         "2:6869"},
        {"VARCHAR expression NULL",
         [] { return column("K", 1, 8, 10, 0, COL_NULL); },
         [] { return definition(0x20 | 0x0800, 10, 0); },
         {0x00, 0x02, 0x01, 'h', 'i'},
         "NULL"},
        // Trailing double-byte blanks are not part of the value.
        {"GRAPHIC(4)",
         [] { return column("K", 1, 13, 4); },
         [] { return definition(13, 4, 0); },
         {0x00, 'A', 0x00, 'B', 0x00, ' ', 0x00, ' '},
         "4:00410042"},
        {"GRAPHIC(4) of blanks",
         [] { return column("K", 1, 13, 4); },
         [] { return definition(13, 4, 0); },
         {0x00, ' ', 0x00, ' ', 0x00, ' ', 0x00, ' '},
         "0:"},
        {"VARGRAPHIC",
         [] { return column("K", 1, 14, 4); },
         [] { return definition(14, 4, 0); },
         {0x00, 0x04, 0x00, 0x04, 0x00, 'C', 0x00, ' '},
         "4:00430020"},
        // Constants of the select list: their own bytes, numbers big-endian.
        {"INTEGER constant",
         [] { return column("K", 1, 2, 4); },
         [] { return definition(0x30, 4, 0, vrknodeCreateInteger(1234, nullptr, nullptr)); },
         {},
         "4:000004D2"},
        {"FLOAT constant",
         [] { return column("K", 1, 4, 8); },
         [] { return definition(0x30, 8, 0, vrknodeCreateFloat(1.5, nullptr, nullptr)); },
         {},
         "8:3FF8000000000000"},
        {"DECIMAL constant",
         [] { return column("K", 1, 3, 3, 5 << 8 | 2); },
         [] {
             // Precision 5 and scale 2 give three packed bytes, 12 34 5B: the digits of 123.45
             // without the point and a negative sign in the last half byte.
             odec* pdec = odecCreate();
             EXPECT_EQ(odecInitFromFixed(pdec, "-123.45", 5, 2), 0);
             return definition(0x30, 5 << 8 | 2, 0, vrknodeCreateDecimal(pdec, nullptr, nullptr));
         },
         {},
         "3:12345B"},
        {"CHAR constant",
         [] { return column("K", 1, 7, 2); },
         [] {
             ochar* pchar = ocharCreateFromFixed("AB", 2, 1208);
             VRKNODE* pnode = vrknodeCreateLitteral(pchar, nullptr, nullptr);
             ocharDestroy(pchar);
             return definition(0x30, 2, 0, pnode);
         },
         {},
         "2:4142"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        PartTask task;
        task.keys({0, 1}, {c.key()});
        MapOf map(task.ptask);
        ASSERT_EQ(map.ulRc, 0u);
        uint32_t ulRc = 0;
        db2utilPartKey* pkey = db2utilCreatePartKey(map.pmap, &ulRc);
        ASSERT_EQ(ulRc, 0u);
        orowColDef def = c.def();
        ASSERT_EQ(db2utilGetPartKey(pkey, 1, &def), 0u);
        Bytes row = c.row;
        // Constants have an empty row, whose data() may be null; 64 bytes give each case a valid
        // pointer and zero bytes behind its value.
        row.resize(64, 0);
        clearLog();
        int16_t sPart = -1;
        EXPECT_EQ(db2utilGetRowPartNumber(row.data(), pkey, &sPart), 0u);
        std::string strExpected = c.strLogged + ", 1, 1208, 12) = 0";
        EXPECT_EQ(lastKeys().substr(0, strExpected.size()), strExpected);
        EXPECT_TRUE(sPart == 0 || sPart == 1) << sPart;
        db2utilDestroyPartKey(pkey);
        if (def.pData != nullptr)
            vrknodeDestroy(static_cast<VRKNODE*>(def.pData));
    }
}

// Character keys go to DB2 in the map's code page: a value that grows in its
// conversion still fits, and its converted length is handed over.
TEST_F(PartKeyValues, CharacterKeysAreConvertedIntoTheMapsCodePage)
{
    struct Case
    {
        const char* pzcWhat;
        uint32_t ulType;
        Bytes row;
        std::string strLogged;
    };
    // The key grows from 4 to 6 bytes in both cases, beyond the declared length 4: in code page
    // 850 0x90 is a capital E acute, C3 89 in UTF-8, and 0x82 the small one, C3 A9. The first
    // expected literal is split before AB because A and B are hex digits and would otherwise join
    // the escape of 89.
    const Case cases[] = {
        // Two accented letters of code page 850 take two bytes each in UTF-8.
        {"CHAR(4)",
         7,
         {0x90, 0x90, 'A', 'B'},
         logged("\xC3\x89\xC3\x89"
                "AB")},
        {"VARCHAR", 8, {0x00, 0x04, 0x00, 0x04, 0x82, 'x', 0x82, 'y'}, logged("\xC3\xA9x\xC3\xA9y")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        PartTask task;
        task.keys({0, 1}, {column("K", 1, c.ulType, 4)});
        MapOf map(task.ptask);
        ASSERT_EQ(map.ulRc, 0u);
        uint32_t ulRc = 0;
        db2utilPartKey* pkey = db2utilCreatePartKey(map.pmap, &ulRc);
        orowColDef def = definition(c.ulType, 4, 0);
        ASSERT_EQ(db2utilGetPartKey(pkey, 1, &def), 0u);
        // The database being unloaded is of code page 850.
        ocnvftSetDB(nullptr, 850);
        clearLog();
        int16_t sPart = -1;
        EXPECT_EQ(db2utilGetRowPartNumber(c.row.data(), pkey, &sPart), 0u);
        std::string strExpected = c.strLogged + ", 1, 1208, 12) = 0";
        EXPECT_EQ(lastKeys().substr(0, strExpected.size()), strExpected);
        ocnvftSetDB(nullptr, 1208);
        db2utilDestroyPartKey(pkey);
    }
}

// A character key that memory leaves unconverted is a memory failure of the
// row with VRK0666F, not DB2's refusal: each allocation of the conversion
// fails in turn, with the code-page service's converters still to be opened.
TEST_F(PartKeyValues, KeyThatMemoryLeavesUnconvertedIsAMemoryFailure)
{
    PartTask task;
    task.keys({0, 1}, {column("K", 1, 7, 4)});
    MapOf map(task.ptask);
    ASSERT_EQ(map.ulRc, 0u);
    uint32_t ulRc = 0;
    db2utilPartKey* pkey = db2utilCreatePartKey(map.pmap, &ulRc);
    orowColDef def = definition(7, 4, 0);
    ASSERT_EQ(db2utilGetPartKey(pkey, 1, &def), 0u);
    const uint8_t aucRow[4] = {0x90, 0x90, 'A', 'B'};
    // The capture of the messages takes its memory with new.
    failallocCountNew(false);
    uint64_t ulFailed = 0;
    // Round ul fails the ul-th allocation, and the first round that does not reach it ends the
    // loop. The bound of 200 only keeps a test that never gets there from running on.
    for (uint64_t ul = 1; ul < 200; ul++) {
        SCOPED_TRACE(ul);
        // Converters once opened would serve the later rounds too, which would then need fewer
        // allocations. Destroying the service in each round makes all rounds start equal. The
        // pointer is set to null so that ocnvftGlobal builds a new service, and the database's
        // code page has to be set again on that one.
        ocnvftDestroy(gpcnvft);
        gpcnvft = nullptr;
        ASSERT_NE(ocnvftGlobal(), nullptr);
        ocnvftSetDB(nullptr, 850);
        MsgsCapture capture;
        int16_t sPart = -1;
        failallocArm(ul);
        uint32_t ulRow = db2utilGetRowPartNumber(aucRow, pkey, &sPart);
        bool boHit = failallocHit();
        failallocDisarm();
        if (!boHit) {
            EXPECT_EQ(ulRow, 0u);
            break;
        }
        ulFailed++;
        EXPECT_EQ(ulRow, DB2UTIL_RC_MEMORY);
        EXPECT_EQ(capture.text().rfind("VRK0666F", 0), 0u) << capture.text();
    }
    failallocCountNew(true);
    EXPECT_GT(ulFailed, 0u);
    ocnvftSetDB(nullptr, 1208);
    db2utilDestroyPartKey(pkey);
}

TEST_F(PartKeyValues, Db2RefusingTheRowIsReported)
{
    PartTask task;
    task.keys({0, 1}, {column("K", 1, 2, 4)});
    MapOf map(task.ptask);
    uint32_t ulRc = 0;
    db2utilPartKey* pkey = db2utilCreatePartKey(map.pmap, &ulRc);
    orowColDef def = definition(2, 4, 0);
    ASSERT_EQ(db2utilGetPartKey(pkey, 1, &def), 0u);
    db2TestFaults("sqlggrpn@1=-6024");
    MsgsCapture capture;
    const uint8_t aucRow[4] = {0, 0, 0, 1};
    int16_t sPart = -1;
    EXPECT_EQ(db2utilGetRowPartNumber(aucRow, pkey, &sPart), DB2UTIL_RC_ROWPART);
    EXPECT_EQ(capture.text().rfind("VRKU374E ERROR WHILE GETTING ROW PARTITION NUMBER\nVRKU306E DB2 ERROR: ", 0), 0u)
        << capture.text();
    db2utilDestroyPartKey(pkey);
}

// ---- Rows of the builder's two-partition database ---------------------------------------

const char* const kPartsDescription = R"JSON({
  "instance": "db2inst1", "database": "PARTS", "codepage": 1208, "country_code": 33,
  "partitions": [{"number": 0}, {"number": 1}],
  "users": {"DB2INST1": {"authorities": ["SYSADM", "CONNECT"], "password": "secret"}},
  "tablespaces": [{"name": "USERSPACE1", "type": "SMS", "pagesize": 4096, "extentsize": 4,
                   "containers": ["SQLT0002.0"]},
                  {"name": "ONEPART", "type": "SMS", "pagesize": 4096, "extentsize": 4,
                   "containers": ["SQLT0003.0"], "nodegroup": "IBMCATGROUP"}],
  "tables": [
    {"schema": "DB2INST1", "name": "NUMS", "tablespace": "USERSPACE1",
     "columns": [{"name": "I", "type": "INTEGER"}, {"name": "S", "type": "SMALLINT"},
                 {"name": "B", "type": "BIGINT"}, {"name": "D", "type": "DECIMAL(9,2)"},
                 {"name": "F", "type": "DOUBLE"}, {"name": "R", "type": "REAL"}],
     "partition_key": ["S", "B", "D", "F", "R", "I"], "generate": {"count": 150, "seed": 3}},
    {"schema": "DB2INST1", "name": "TEMPS", "tablespace": "USERSPACE1",
     "columns": [{"name": "I", "type": "INTEGER"}, {"name": "DT", "type": "DATE"},
                 {"name": "TM", "type": "TIME"}, {"name": "TS", "type": "TIMESTAMP"}],
     "partition_key": ["DT", "TM", "TS"], "generate": {"count": 150, "seed": 4}},
    {"schema": "DB2INST1", "name": "TEXTS", "tablespace": "USERSPACE1",
     "columns": [{"name": "I", "type": "INTEGER"}, {"name": "C", "type": "CHAR(12)"},
                 {"name": "V", "type": "VARCHAR(30)"}],
     "partition_key": ["V", "C"], "generate": {"count": 150, "seed": 5}},
    {"schema": "DB2INST1", "name": "GRAPHS", "tablespace": "USERSPACE1",
     "columns": [{"name": "I", "type": "INTEGER"}, {"name": "G", "type": "GRAPHIC(6)"},
                 {"name": "VG", "type": "VARGRAPHIC(10)"}],
     "partition_key": ["G", "VG"], "generate": {"count": 150, "seed": 6}},
    {"schema": "DB2INST1", "name": "ALONE", "tablespace": "ONEPART",
     "columns": [{"name": "K", "type": "INTEGER"}], "rows": [[1], [null]]}
  ]
})JSON";

// Column types of the builder's tables, as the row images need them.
struct RowColumn
{
    const char*
        pzcType; // INTEGER SMALLINT BIGINT DECIMAL DOUBLE REAL DATE TIME TIMESTAMP CHAR VARCHAR GRAPHIC VARGRAPHIC
    // iPrecision is the number of digits of a DECIMAL, of bytes of a CHAR and of double-byte
    // characters of a GRAPHIC. It does not count for types of fixed size, nor for the varying
    // ones, whose fixed part is a 4-byte descriptor.
    int iPrecision, iScale;
};

// Undoes the escapes of a manifest field, needed because there a tab separates fields and a
// newline ends a row. An escape not listed gives the character itself, so a doubled backslash
// gives one, and a lone backslash at the very end stays. The null marker \N must be tested before:
// here it would come out as N.
std::string unescape(const std::string& str)
{
    std::string strOut;
    for (size_t ul = 0; ul < str.size(); ul++) {
        if (str[ul] != '\\' || ul + 1 >= str.size()) {
            strOut += str[ul];
            continue;
        }
        char c = str[++ul];
        if (c == 't')
            strOut += '\t';
        else if (c == 'n')
            strOut += '\n';
        else if (c == 'r')
            strOut += '\r';
        else if (c == 'x') {
            strOut += static_cast<char>(std::stoi(str.substr(ul + 1, 2), nullptr, 16));
            ul += 2;
        } else
            strOut += c;
    }
    return strOut;
}

std::string utf16be(const std::string& strUtf8)
{
    std::string strOut;
    for (size_t ul = 0; ul < strUtf8.size();) {
        unsigned char c = static_cast<unsigned char>(strUtf8[ul]);
        // The lead byte tells how many bytes follow, and 0x3F >> iMore keeps its payload bits:
        // 0x1F, 0x0F or 0x07. For C3 89 the code is 3 << 6 | 9 = 0xC9, written as 00 C9. The input
        // has to be well-formed UTF-8, since the bytes after the lead are taken as they come.
        int iMore = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        uint32_t ulCode = iMore == 0 ? c : c & (0x3F >> iMore);
        for (int i = 1; i <= iMore; i++)
            ulCode = ulCode << 6 | (static_cast<unsigned char>(strUtf8[ul + i]) & 0x3F);
        ul += 1 + iMore;
        auto unit = [&](uint32_t u) {
            strOut += static_cast<char>(u >> 8);
            strOut += static_cast<char>(u & 0xFF);
        };
        // Codes past 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper ten
        // bits give D83D and lower ten bits DE00.
        if (ulCode >= 0x10000) {
            unit(0xD800 + ((ulCode - 0x10000) >> 10));
            unit(0xDC00 + ((ulCode - 0x10000) & 0x3FF));
        } else {
            unit(ulCode);
        }
    }
    return strOut;
}

// Writes the low iBytes bytes of the value, most significant first, over bytes the row already
// has. A negative number works through its two's complement: -2 in two bytes is FF FE.
void putBig(Bytes* prow, size_t ulAt, uint64_t ullValue, int iBytes)
{
    for (int i = 0; i < iBytes; i++)
        (*prow)[ulAt + i] = static_cast<uint8_t>(ullValue >> (8 * (iBytes - 1 - i)));
}

// Packed digits: the decimal digits of the text, two to a byte.
void putDigits(Bytes* prow, size_t ulAt, const std::string& str)
{
    // Separators are dropped, so 13.45.07 becomes the bytes 13 45 07. The number of digits has to
    // be even, since they are taken in pairs: 8 for a DATE, 6 for a TIME and 20 for a TIMESTAMP.
    std::string strDigits;
    for (char c : str)
        if (c >= '0' && c <= '9')
            strDigits += c;
    for (size_t ul = 0; ul < strDigits.size(); ul += 2)
        (*prow)[ulAt + ul / 2] = static_cast<uint8_t>((strDigits[ul] - '0') << 4 | (strDigits[ul + 1] - '0'));
}

// The row image of a manifest line in DB2's internal form: the fixed part
// (each nullable column followed by its indicator byte), then the varying
// values that the fixed part's descriptors point to.
Bytes rowImage(const std::vector<RowColumn>& vColumns, const std::string& strLine)
{
    std::vector<std::string> vFields;
    std::istringstream in(strLine);
    for (std::string str; std::getline(in, str, '\t');)
        vFields.push_back(str);
    // getline yields no field after a final tab, so an empty string in the last column would be
    // missing; resize adds it as an empty field and keeps one field per column.
    vFields.resize(vColumns.size());
    auto fixedSize = [](const RowColumn& col) -> size_t {
        std::string strType = col.pzcType;
        if (strType == "INTEGER" || strType == "REAL" || strType == "DATE")
            return 4;
        if (strType == "SMALLINT")
            return 2;
        if (strType == "BIGINT" || strType == "DOUBLE")
            return 8;
        if (strType == "DECIMAL")
            return col.iPrecision / 2 + 1;
        if (strType == "TIME")
            return 3;
        if (strType == "TIMESTAMP")
            return 10;
        if (strType == "CHAR")
            return col.iPrecision;
        if (strType == "GRAPHIC")
            return 2 * col.iPrecision;
        // VARCHAR and VARGRAPHIC leave two 2-byte numbers here, the offset of the value in the row
        // and its length in bytes.
        return 4;
    };
    // The fixed part must have its full size before any value is placed, because varying values
    // are appended behind it and their offsets are taken from row.size(). For TEXTS it is 5 + 13 +
    // 5 = 23 bytes, each column counted with its indicator.
    size_t ulFixed = 0;
    for (const RowColumn& col : vColumns)
        ulFixed += fixedSize(col) + 1;
    Bytes row(ulFixed, 0);
    size_t ulAt = 0;
    for (size_t ul = 0; ul < vColumns.size(); ul++) {
        const RowColumn& col = vColumns[ul];
        std::string strType = col.pzcType;
        const std::string& strField = vFields[ul];
        size_t ulSize = fixedSize(col);
        // For a null only the indicator behind the value is set to 1: the value bytes stay zero,
        // and a varying column gets no descriptor and appends nothing.
        if (strField == "\\N") {
            row[ulAt + ulSize] = 1;
        } else if (strType == "INTEGER" || strType == "SMALLINT" || strType == "BIGINT") {
            putBig(&row, ulAt, static_cast<uint64_t>(std::stoll(strField)), static_cast<int>(ulSize));
        } else if (strType == "DOUBLE") {
            // bit_cast hands putBig the IEEE bits, not a rounded integer: 1.5 is 3FF8000000000000.
            // A REAL goes through a 32-bit type, so that its four bytes are not those of a double.
            putBig(&row, ulAt, std::bit_cast<uint64_t>(std::strtod(strField.c_str(), nullptr)), 8);
        } else if (strType == "REAL") {
            putBig(&row, ulAt, std::bit_cast<uint32_t>(std::strtof(strField.c_str(), nullptr)), 4);
        } else if (strType == "DECIMAL") {
            bool boNegative = strField[0] == '-';
            std::string strDigits;
            for (char c : strField)
                if (c >= '0' && c <= '9')
                    strDigits += c;
            // ulDigits is what the packed bytes hold beside the sign. For -123.45 in DECIMAL(9,2)
            // the nine digits are 000012345, and with the colon they pack to 00 00 12 34 5A; the
            // last statement then makes the sign D, or C for a positive number. The field must
            // have both its decimals, as the point is simply dropped.
            size_t ulDigits = ulSize * 2 - 1;
            strDigits.insert(0, ulDigits - strDigits.size(), '0');
            strDigits += boNegative ? ":" : "<"; // '0' + 10 and + 12 below
            for (size_t ulD = 0; ulD < strDigits.size(); ulD += 2)
                row[ulAt + ulD / 2] = static_cast<uint8_t>((strDigits[ulD] - '0') << 4 | (strDigits[ulD + 1] - '0'));
            row[ulAt + ulSize - 1] = static_cast<uint8_t>((row[ulAt + ulSize - 1] & 0xF0) | (boNegative ? 0xD : 0xC));
        } else if (strType == "DATE" || strType == "TIME" || strType == "TIMESTAMP") {
            putDigits(&row, ulAt, strField);
        } else if (strType == "CHAR" || strType == "GRAPHIC") {
            std::string strBytes = unescape(strField);
            if (strType == "GRAPHIC")
                strBytes = utf16be(strBytes);
            std::memcpy(row.data() + ulAt, strBytes.data(), std::min(strBytes.size(), ulSize));
        } else {
            std::string strBytes = unescape(strField);
            if (strType == "VARGRAPHIC")
                strBytes = utf16be(strBytes);
            // The descriptor is written before the value is appended, while row.size() is still
            // the place where the value will start. In a TEXTS row V's value starts at 23, so its
            // descriptor, at byte 18, begins with 00 17.
            putBig(&row, ulAt, row.size(), 2);
            putBig(&row, ulAt + 2, strBytes.size(), 2);
            row.insert(row.end(), strBytes.begin(), strBytes.end());
        }
        ulAt += ulSize + 1;
    }
    return row;
}

// The database is built once for the suite and its location is kept in static members that the
// tests share. A failure during that build is kept in gstrFail and raised by SetUp, so each test
// fails with the reason instead of running against nothing.
class PartBuilder : public testing::Test
{
protected:
    static inline std::string gstrOut, gstrFail, gstrDir;

    static void SetUpTestSuite()
    {
        char acTemplate[] = "/tmp/db2partsXXXXXX";
        if (mkdtemp(acTemplate) == nullptr) {
            gstrFail = "no temporary directory";
            return;
        }
        gstrDir = acTemplate;
        BuilderDatabase db = builderDatabase("db2parts", kPartsDescription);
        gstrOut = db.strOut;
        gstrFail = db.strFail;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(gstrDir); }

    void SetUp() override
    {
        ASSERT_EQ(gstrFail, "");
        ASSERT_EQ(useUtf8Database(), 0);
        setenv("DB2INSTANCE", "db2inst1", 1);
        setenv("ZALDB2_INSTHOME", (gstrOut + "/home/db2inst1").c_str(), 1);
        setenv("ZALDB2_CALLLOG", (gstrDir + "/calls.log").c_str(), 1);
        db2TestFaults(nullptr);
    }
    void TearDown() override
    {
        db2utilDisconnect(&ghenv, &ghdbc);
        dropCodePages();
        unsetenv("ZALDB2_CALLLOG");
        unsetenv("DB2INSTANCE");
        unsetenv("ZALDB2_INSTHOME");
    }

    // TARGET TABLE DB2INST1.<name> IN PARTS.
    static void target(PartTask* ptask, const char* pzcTable)
    {
        auto text = [&](int iToken, const char* pzc) {
            ptask->add(vrkatomCreateChar(gapnameTotalToken[iToken],
                                         ocharCreateFromFixed(pzc, static_cast<int>(std::strlen(pzc)), 850), nullptr,
                                         nullptr));
        };
        ptask->add(vrkatomCreateInteger(gapnameTotalToken[TOKEN_TARGET], EBCDIC_TBL, nullptr, nullptr));
        text(TOKEN_TARGET_TBQUALIFIER, "DB2INST1");
        text(TOKEN_TARGET_TBNAME, pzcTable);
        text(TOKEN_DBNAME, "PARTS");
        text(TOKEN_INSTANCE_NAME, "db2inst1");
        ptask->ccsid(1208, 1208, 1200);
    }
};

TEST_F(PartBuilder, EveryRowMapsToThePartitionTheBuilderPutItOn)
{
    struct Table
    {
        const char* pzcName;
        std::vector<RowColumn> vColumns;
        uint16_t usKeys;
    };
    // The columns stand in table order, since the row image follows it. The partitioning keys and
    // their order are not given here but have to come from the database; usKeys checks only their
    // number. In NUMS the key starts with S, the second column.
    const Table tables[] = {
        {"NUMS",
         {{"INTEGER", 0, 0}, {"SMALLINT", 0, 0}, {"BIGINT", 0, 0}, {"DECIMAL", 9, 2}, {"DOUBLE", 0, 0}, {"REAL", 0, 0}},
         6},
        {"TEMPS", {{"INTEGER", 0, 0}, {"DATE", 0, 0}, {"TIME", 0, 0}, {"TIMESTAMP", 0, 0}}, 3},
        {"TEXTS", {{"INTEGER", 0, 0}, {"CHAR", 12, 0}, {"VARCHAR", 30, 0}}, 2},
        {"GRAPHS", {{"INTEGER", 0, 0}, {"GRAPHIC", 6, 0}, {"VARGRAPHIC", 10, 0}}, 2},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.pzcName);
        PartTask task;
        target(&task, t.pzcName);
        MapOf map(task.ptask);
        ASSERT_EQ(map.ulRc, 0u);
        EXPECT_EQ(map.pmap->usCtryCode, 33);
        EXPECT_EQ(map.pmap->iNbTargetPart, 2);
        EXPECT_EQ(map.pmap->sqlupi.sqld, t.usKeys);
        uint32_t ulRc = 0;
        db2utilPartKey* pkey = db2utilCreatePartKey(map.pmap, &ulRc);
        // No definition is passed, in contrast to the key-value tests: the rows are images of the
        // table's own columns, not of a select list.
        ASSERT_EQ(db2utilGetPartKey(pkey, 0, nullptr), 0u);
        int aiRows[2] = {0, 0}, iWrong = 0;
        for (int iNode : {0, 1}) {
            char acFile[64];
            std::snprintf(acFile, sizeof acFile, "/manifest/DB2INST1.%s.NODE%04d.txt", t.pzcName, iNode);
            std::istringstream in(readFile(gstrOut + acFile));
            for (std::string strLine; std::getline(in, strLine);) {
                Bytes row = rowImage(t.vColumns, strLine);
                int16_t sPart = -1;
                ASSERT_EQ(db2utilGetRowPartNumber(row.data(), pkey, &sPart), 0u) << strLine;
                aiRows[iNode]++;
                // The increment is reached only for a wrong row, so iWrong counts them all while
                // only the first five are printed.
                if (sPart != iNode && iWrong++ < 5)
                    ADD_FAILURE() << "row on partition " << iNode << " mapped to " << sPart << ": " << strLine;
            }
        }
        EXPECT_EQ(iWrong, 0);
        // Rows on both partitions are required, or a mapping that answers the same number for each
        // row could go unnoticed.
        EXPECT_GT(aiRows[0], 0);
        EXPECT_GT(aiRows[1], 0);
        db2utilDestroyPartKey(pkey);
    }
}

TEST_F(PartBuilder, TargetOfOnePartitionAnswersWithoutDb2)
{
    PartTask task;
    target(&task, "ALONE");
    MsgsCapture capture;
    MapOf map(task.ptask);
    ASSERT_EQ(map.ulRc, 0u);
    EXPECT_EQ(capture.text(), "VRKU379I TARGET CLAUSE WILL BE IGNORED (THERE IS ONLY ONE TARGET PART)\n");
    EXPECT_EQ(map.pmap->iNbTargetPart, 1);
    uint32_t ulRc = 0;
    db2utilPartKey* pkey = db2utilCreatePartKey(map.pmap, &ulRc);
    ASSERT_NE(pkey, nullptr);
    ASSERT_EQ(db2utilGetPartKey(pkey, 0, nullptr), 0u);
    // Emptied after the map and the key are ready, so the search below sees only the calls made
    // for rows.
    std::ofstream(gstrDir + "/calls.log", std::ios::trunc);
    for (Bytes row : {Bytes{0, 0, 0, 1, 0}, Bytes{0, 0, 0, 0, 1}}) {
        int16_t sPart = -1;
        EXPECT_EQ(db2utilGetRowPartNumber(row.data(), pkey, &sPart), 0u);
        EXPECT_EQ(sPart, 0);
    }
    EXPECT_EQ(readFile(gstrDir + "/calls.log").find("sqlggrpn"), std::string::npos);
    db2utilDestroyPartKey(pkey);
}

TEST_F(PartBuilder, UnknownTargetTableIsReported)
{
    PartTask task;
    // The quote in the name must be doubled where the name is written as a delimited identifier,
    // as the expected message shows: NO"SUCH becomes "NO""SUCH".
    target(&task, "NO\"SUCH");
    MsgsCapture capture;
    MapOf map(task.ptask);
    EXPECT_EQ(map.ulRc, DB2UTIL_RC_PARTINFO);
    EXPECT_EQ(capture.text().rfind("VRKU373E ERROR WHILE GETTING PARTITION MAPPING DATA FOR TABLE "
                                   "\"DB2INST1\".\"NO\"\"SUCH\" IN DATABASE PARTS OF INSTANCE db2inst1\n"
                                   "VRKU306E DB2 ERROR: SQL0204N ",
                                   0),
              0u)
        << capture.text();
}

// ---- Header of an output file -------------------------------------------------------------

// The map lines of a full map whose entries alternate between two partitions,
// twenty a line, 4,096 entries.
std::string alternating(int iFirst, int iSecond)
{
    // Ten pairs make a line of twenty numbers: 204 lines hold 4,080 entries and the last, shorter
    // line the other 16. Each number has a blank behind it, also the last of a line.
    std::string strPair = std::to_string(iFirst) + " " + std::to_string(iSecond) + " ";
    std::string strLine;
    for (int i = 0; i < 10; i++)
        strLine += strPair;
    std::string str;
    for (int i = 0; i < 204; i++)
        str += strLine + "\n";
    for (int i = 0; i < 8; i++)
        str += strPair;
    return str + "\n";
}

class PartHeader : public Utf8DatabaseTest
{
protected:
    // Output columns: NAME CHAR(10), not nullable; K INTEGER, nullable, binary
    // in ASC; D DECIMAL(9,2) packed. Keys of the clause as asked.
    void outputs(PartTask* ptask)
    {
        // In ASC, NAME fills places 1 to 10, K 11 to 14 with its null indicator at 15, and D 16 to
        // 20. The output length of D is its 9 digits, which packed take 5 bytes. Source and output
        // types of K and D differ by the DB2UTIL_COL_BINARY and DB2UTIL_COL_PACKED flags.
        ptask->output(column("NAME", 1, 7, 10), column("NAME", 1, 7, 10));
        ptask->output(column("K", 2, 2, 4, 0, COL_NULL), column("K", 2, 2 | DB2UTIL_COL_BINARY, 4, 0, COL_NULL));
        ptask->output(column("D", 3, 3, 5, 9 << 8 | 2), column("D", 3, 3 | DB2UTIL_COL_PACKED, 9, 9 << 8 | 2));
    }
    std::string header(db2utilPartMap* pmap, vrktask* ptask, int iPartition, int32_t iFormat, uint32_t* pulRc)
    {
        ochar* pchar = db2utilHeader(pmap, ptask, iPartition, iFormat, pulRc);
        if (pchar == nullptr)
            return "(none)";
        std::string str(ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed));
        ocharDestroy(pchar);
        return str;
    }
};

TEST_F(PartHeader, TwoPartitionMapIsWrittenAsLaidOut)
{
    struct Case
    {
        const char* pzcWhat;
        int iKey; // 2: K, 3: D
        int32_t iFormat;
        bool boNullBefore;
        const char* pzcKeyLine;
    };
    // A key line holds the name, the SQL type, the SQL length, the place and the length in the
    // file. With NULLPOS BEFORE the indicator comes ahead of K and moves it from 11 to 12. In DEL
    // the place is the column's number, 2, and the length is 0, since fields there have no fixed
    // position. For D, 2306 is 9 * 256 + 2.
    const Case cases[] = {
        {"ASC", 2, FORMAT_ASC, false, "Key: \"K\" 497 4 11 4\n"},
        {"ASC, NULLPOS BEFORE", 2, FORMAT_ASC, true, "Key: \"K\" 497 4 12 4\n"},
        {"DEL", 2, FORMAT_DEL, false, "Key: \"K\" 497 4 2 0\n"},
        // After the 10 of NAME and the 4 and indicator of K; packed 9/2 + 1.
        {"ASC DECIMAL", 3, FORMAT_ASC, false, "Key: \"D\" 484 2306 16 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        PartTask task;
        outputs(&task);
        if (c.iKey == 2)
            task.keys({0, 1}, {column("K", 2, 2, 4, 0, COL_NULL)});
        else
            task.keys({0, 1}, {column("D", 3, 3, 5, 9 << 8 | 2)});
        if (c.boNullBefore)
            task.add(vrkatomCreateInteger(gapnameTotalToken[TOKEN_NULLPOS], EBCDIC_BFO, nullptr, nullptr));
        MapOf map(task.ptask);
        ASSERT_EQ(map.ulRc, 0u);
        uint32_t ulRc = 1;
        // The parts are the file's partition, the map, the number of keys and the key lines, with
        // a separator after the map and at the end. ulRc starts at 1, so the 0 checked below must
        // have been written by the call.
        std::string strExpected = "0\n" + alternating(0, 1) + "===PDB===\n" + "1\n" + c.pzcKeyLine + "===PDB===\n";
        EXPECT_EQ(header(map.pmap, task.ptask, 0, c.iFormat, &ulRc), strExpected);
        EXPECT_EQ(ulRc, 0u);
    }
}

TEST_F(PartHeader, OnePartitionMapHasOneMapLine)
{
    PartTask task;
    outputs(&task);
    task.keys({5}, {column("K", 2, 2, 4)});
    MapOf map(task.ptask);
    ASSERT_EQ(map.ulRc, 0u);
    uint32_t ulRc = 1;
    // The key K of the clause does not appear: with one partition the map has no keys, so the
    // count is 0 and no key line follows.
    EXPECT_EQ(header(map.pmap, task.ptask, 5, FORMAT_ASC, &ulRc), "5\n5 \n===PDB===\n0\n===PDB===\n");
    EXPECT_EQ(ulRc, 0u);
}

// ASC output split by partition without TARGET: the instance's partitions and
// the first output column; the partition of the file defaults to the first
// local one; the text is in the run's mixed CCSID.
TEST_F(PartHeader, WithoutTargetThePartitionsOfTheInstanceAndTheFirstColumn)
{
    PartTask task;
    outputs(&task);
    auto* pentries = static_cast<db2utilNodeEntry*>(std::calloc(3, sizeof(db2utilNodeEntry)));
    pentries[0] = {0, "h1", 0, "", DB2UTIL_NODE_REMOTE | DB2UTIL_NODE_FILLED};
    pentries[1] = {-1, "", 0, "", 0};
    pentries[2] = {2, "h2", 0, "", DB2UTIL_NODE_LOCAL | DB2UTIL_NODE_FILLED};
    task.add(vrkatomCreate(gapnameTotalToken[TOKEN_NODES], AT_BLOCK, 0, reinterpret_cast<uintptr_t>(pentries), nullptr,
                           nullptr));
    task.add(vrkatomCreateInteger(gapnameTotalToken[TOKEN_NODES_NB], 3, nullptr, nullptr));
    // Partition -1 asks for the default, and 2 is the first local entry. The map alternates
    // between 0 and 2, with the gap at index 1 left out. NAME is a CHAR that is not nullable, SQL
    // type 452, at place 1 with length 10.
    std::string strExpected = "2\n" + alternating(0, 2) + "===PDB===\n1\nKey: \"NAME\" 452 10 1 10\n===PDB===\n";
    uint32_t ulRc = 1;
    EXPECT_EQ(header(nullptr, task.ptask, -1, FORMAT_ASC, &ulRc), strExpected);
    EXPECT_EQ(ulRc, 0u);

    // Replaces the CCSIDs, so the same call now gives EBCDIC text. Code page 37 takes one byte for
    // each character, hence the buffer of equal size.
    task.ccsid(37, 37, 1200);
    std::string strEbcdic(strExpected.size(), '\0');
    ocharTranslateCopy(850, 37, strExpected.data(), static_cast<int>(strExpected.size()), strEbcdic.data());
    EXPECT_EQ(header(nullptr, task.ptask, -1, FORMAT_ASC, &ulRc), strEbcdic);

    // A first column DB2 cannot partition on leaves no text.
    PartTask taskLong;
    taskLong.output(column("L", 1, 9, 100), column("L", 1, 9, 100));
    taskLong.add(vrkatomCreate(gapnameTotalToken[TOKEN_NODES], AT_BLOCK, 0,
                               reinterpret_cast<uintptr_t>(std::calloc(1, sizeof(db2utilNodeEntry))), nullptr,
                               nullptr));
    taskLong.add(vrkatomCreateInteger(gapnameTotalToken[TOKEN_NODES_NB], 1, nullptr, nullptr));
    MsgsCapture capture;
    EXPECT_EQ(header(nullptr, taskLong.ptask, 0, FORMAT_ASC, &ulRc), "(none)");
    EXPECT_EQ(ulRc, DB2UTIL_RC_KEYTYPE);
    EXPECT_EQ(capture.text(), "VRKU376E INVALID KEY COLUMN (COLUMN TYPE IS LONGVARCHAR)\n");
}

// A header that memory cuts is no header: never one with a key's name left
// in the catalog's code page, never a failure without its message. Each
// allocation fails in turn, with the code-page service's converters still to
// be opened.
TEST_F(PartHeader, HeaderThatMemoryCutsFailsWithItsMessage)
{
    PartTask task;
    outputs(&task);
    // A key name of the catalog, in UTF-8: the header takes it through 850.
    VRKCOL* pcolKey = vrkcolCreate(ocharCreateFromFixed("K\xC3\x89", 3, 1208), 2, nullptr, COL_NULL);
    pcolKey->ulType = 2;
    pcolKey->iLength = 4;
    task.keys({0, 1}, {pcolKey});
    MapOf map(task.ptask);
    ASSERT_EQ(map.ulRc, 0u);
    uint32_t ulRc = 1;
    // The header made with enough memory is the measure for the rounds below. It also has to show
    // the accented name in UTF-8, which proves that the name came through its conversions whole.
    const std::string strSpare = header(map.pmap, task.ptask, 0, FORMAT_ASC, &ulRc);
    ASSERT_EQ(ulRc, 0u);
    ASSERT_NE(strSpare.find("Key: \"K\xC3\x89\" 497"), std::string::npos) << strSpare;
    // The capture of the messages takes its memory with new.
    failallocCountNew(false);
    uint64_t ulFailed = 0;
    for (uint64_t ul = 1; ul < 200; ul++) {
        SCOPED_TRACE(ul);
        // The code pages are dropped and set up again before arming, so each round opens its
        // converters anew and its allocations are numbered alike. The map is built once, outside
        // the loop, and serves all rounds.
        dropCodePages();
        ASSERT_EQ(useUtf8Database(), 0);
        MsgsCapture capture;
        failallocArm(ul);
        std::string strHeader = header(map.pmap, task.ptask, 0, FORMAT_ASC, &ulRc);
        bool boHit = failallocHit();
        failallocDisarm();
        if (!boHit) {
            EXPECT_EQ(strHeader, strSpare);
            break;
        }
        ulFailed++;
        // A failed allocation may be made good, but then the header must equal the full one to the
        // byte. With any other code there is no header, and the memory message comes first.
        if (ulRc == 0) {
            EXPECT_EQ(strHeader, strSpare);
        } else {
            EXPECT_EQ(strHeader, "(none)");
            EXPECT_EQ(ulRc, DB2UTIL_RC_MEMORY);
            EXPECT_EQ(capture.text().rfind("VRK0666F", 0), 0u) << capture.text();
        }
    }
    failallocCountNew(true);
    EXPECT_GT(ulFailed, 0u);
}

} // namespace
