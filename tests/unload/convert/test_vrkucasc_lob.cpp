// ASC fields of LOB columns (inline, and as references to LOB files) and of
// VARCHAR and VARGRAPHIC expression results: widths, padding, conversion, the
// cut of long values (never inside a character, with a warning), damaged
// descriptors, and file names too long for their field.
#include "../msgs_capture.h"
#include "oconvert.h"
#include "orc.h"
#include "ucore_fixture.h"
#include "vrkcol.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

void put32(Bytes& b, size_t at, uint32_t ul)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = static_cast<uint8_t>(ul >> (24 - 8 * i));
}

// A row image: the slot at 0 (LOB descriptor offset 8, null flag at 4), the
// 60-byte LOB descriptor at 8 (stored length at byte 8, held length at 12,
// offset of the held bytes at 56), the held bytes at 68.
Bytes lobRow(const std::string& sHeld, int iFlag = 0, int64_t llStored = -1)
{
    Bytes b(68, 0);
    b[1] = 8;
    b[4] = static_cast<uint8_t>(iFlag);
    put32(b, 8 + 8, static_cast<uint32_t>(llStored >= 0 ? llStored : static_cast<int64_t>(sHeld.size())));
    put32(b, 8 + 12, static_cast<uint32_t>(sHeld.size()));
    put32(b, 8 + 56, 68);
    b.insert(b.end(), sHeld.begin(), sHeld.end());
    return b;
}

// A fetched row: the 12-byte slot (offset, capacity, length or -1), the bytes at 12.
Bytes lobFetched(const std::string& sValue, int iLen)
{
    Bytes b(12, 0);
    put32(b, 0, 12);
    put32(b, 4, static_cast<uint32_t>(sValue.size()));
    put32(b, 8, static_cast<uint32_t>(iLen));
    b.insert(b.end(), sValue.begin(), sValue.end());
    return b;
}

// An expression result: 2-byte length, null flag, the bytes.
Bytes exprRow(const std::string& sValue, int iFlag = 0)
{
    Bytes b = {static_cast<uint8_t>(sValue.size() >> 8), static_cast<uint8_t>(sValue.size()),
               static_cast<uint8_t>(iFlag)};
    b.insert(b.end(), sValue.begin(), sValue.end());
    return b;
}

struct Field
{
    std::string sField;
    uint32_t iRc;
};

// Runs the converter of the key into an output row exactly as long as the
// record needs (the sanitizer sees any byte written past it), plus a guard.
Field runField(uint16_t usIn, uint16_t usOut, uint32_t ulLength, const Bytes& data, vrkucoreData* pd,
               size_t ulFieldMax = 512)
{
    Field r{"", ~0u};
    oconvertFunction pfunc = ucoreAscFunction(usIn, usOut);
    EXPECT_NE(pfunc, nullptr) << std::hex << usIn << " " << usOut;
    if (pfunc == nullptr)
        return r;
    pd->ulKey = uint32_t(usIn) << 16 | usOut;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[8 + data.size()]());
    std::copy(data.begin(), data.end(), buffer.get() + 8);
    orowColDef defIn{};
    defIn.ulType = usIn;
    defIn.ulLength = ulLength;
    orow* prowIn = orowCreateFromDef(&defIn, 1);
    EXPECT_EQ(orowSetBuffer(prowIn, buffer.get(), 8 + data.size(), 0), 0);
    orowColDef defOut{};
    defOut.ulType = usOut;
    defOut.iOffset = -1;
    defOut.pData = pd;
    orow* prowOut = orowCreateFromDef(&defOut, 1);
    std::unique_ptr<uint8_t[]> out(new uint8_t[ulFieldMax + 1]);
    std::fill(out.get(), out.get() + ulFieldMax + 1, 0xEE);
    EXPECT_EQ(orowSetBuffer(prowOut, out.get(), ulFieldMax, 0), 0);
    r.iRc = pfunc(prowIn, prowOut);
    size_t ulLen = static_cast<size_t>(prowOut->pcCurrent - prowOut->pcBufferStart);
    r.sField.assign(reinterpret_cast<const char*>(out.get()), ulLen);
    EXPECT_EQ(out[ulLen], 0xEE) << "written past the field";
    EXPECT_EQ(prowIn->iCurrentColumn, 1);
    EXPECT_EQ(prowOut->iCurrentColumn, 1);
    orowDestroy(prowIn);
    orowDestroy(prowOut);
    return r;
}

std::string blanks(size_t n)
{
    return std::string(n, ' ');
}

std::string zeros(size_t n)
{
    return std::string(n, '\0');
}

const std::string gsDbBlank = ucoreBytes({0x30, 0x00});
const std::string gsUtf8Ideo = ucoreBytes({0xE3, 0x80, 0x80});

TEST(AscLobs, InlineFieldsAsStoredAndConverted)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;
        uint32_t ulLength;
        Bytes row;
        const char* pzcNotNull; // indicator texts "N"/"Y" when set
        int iAfter;
        std::string sPad;
        uint16_t usFrom, usTo; // converters, when usFrom is set
        int iCharSize;         // 0: as the converters say
        std::string sExpected;
    };
    const Case cases[] = {
        {"clob padded", 0x11, 0xC011, 10, lobRow("abc"), nullptr, 0, " ", 0, 0, 0, "abc" + blanks(7)},
        {"blob padded", 0x10, 0xC010, 4, lobRow(ucoreBytes({0, 0xFF})), nullptr, 0, " ", 0, 0, 0,
         ucoreBytes({0, 0xFF, 0x20, 0x20})},
        {"nullable clob, after", 0x811, 0xC811, 4, lobRow("ab"), "N", 4, " ", 0, 0, 0, "ab  N"},
        {"nullable clob NULL, after", 0x811, 0xC811, 4, lobRow("", 1), "N", 4, " ", 0, 0, 0, "    Y"},
        {"2-byte pad", 0x811, 0xC811, 5, lobRow("abc"), "N", 5, "xy", 0, 0, 0, "abcxyN"},
        {"2-byte pad cut", 0x811, 0xC811, 5, lobRow("ab"), "N", 5, "xy", 0, 0, 0, "abxyxN"},
        {"force", 0x10, 0xC810, 2, lobRow("a"), "N", 0, " ", 0, 0, 0, "Na "},
        {"fetched clob", 0xD011, 0xC011, 5, lobFetched("abc", 3), nullptr, 0, " ", 0, 0, 0, "abc  "},
        {"fetched NULL", 0xD811, 0xC811, 3, lobFetched("abc", -1), "N", 0, " ", 0, 0, 0, "Y   "},
        {"fetched blob", 0xD010, 0xC010, 3, lobFetched("ab", 2), nullptr, 0, " ", 0, 0, 0, "ab "},
        {"NULL empty default", 0x811, 0xC011, 3, lobRow("", 1), nullptr, 0, " ", 0, 0, 0, "   "},
        {"dbclob as stored", 0x12, 0xC012, 3, lobRow(ucoreBytes({0, 'A'})), nullptr, 0, gsDbBlank, 1200, 1200, 2,
         ucoreBytes({0, 'A'}) + gsDbBlank + gsDbBlank},
        // k = 3: the two bytes, three blanks, the output's blanks up to 15.
        {"clob converted", 0x11, 0xC211, 5, lobRow("ab"), nullptr, 0, " ", 850, 1208, 0, "ab   " + blanks(10)},
        {"clob converted NULL", 0x811, 0xCA11, 5, lobRow("", 1), "N", 0, " ", 850, 1208, 0, "Y     " + blanks(10)},
        {"clob converted, NULL empty default", 0x811, 0xC211, 2, lobRow("", 1), nullptr, 0, " ", 850, 1208, 0,
         "  " + blanks(4)},
        {"clob 37 to 850", 0xD011, 0xC211, 3, lobFetched(ucoreBytes({0xC1, 0xC2}), 2), nullptr, 0, " ", 37, 850, 0,
         "AB "},
        // k = 2: one character, two pad copies, no X'00'.
        {"dbclob converted", 0x12, 0xC212, 3, lobRow(ucoreBytes({0, 'A'})), nullptr, 0, ucoreBytes({0, ' '}), 1200,
         1200, 0, ucoreBytes({0, 'A', 0, ' ', 0, ' '})},
        // k = 3, a 3-byte pad: 15 rounded up to 16.
        {"dbclob NULL into 1208", 0x812, 0xCA12, 5, lobRow("", 1), "N", 0, gsUtf8Ideo, 1200, 1208, 0,
         "Y" + gsUtf8Ideo + gsUtf8Ideo + gsUtf8Ideo + gsUtf8Ideo + gsUtf8Ideo + blanks(1)},
        {"dbclob 1200 to 1208", 0xD012, 0xC212, 2, lobFetched(ucoreBytes({0x20, 0xAC}), 2), nullptr, 0, " ", 1200, 1208,
         0, "\xE2\x82\xAC " + blanks(2)},
    };
    for (const Case& c : cases) {
        UcoreData pd = ucoreAsc(c.pzcNotNull, "Y", c.iAfter, c.sPad);
        if (c.usFrom != 0)
            ucoreConvert(pd.get(), c.usFrom, c.usTo);
        if (c.iCharSize != 0)
            pd->sCharSize = static_cast<int16_t>(c.iCharSize);
        Field f = runField(c.usIn, c.usOut, c.ulLength, c.row, pd.get());
        EXPECT_EQ(f.sField, c.sExpected) << c.pzcWhat;
        EXPECT_EQ(f.iRc, 0) << c.pzcWhat;
    }
}

// A row fetched through SQL gives the field of the row image holding the same
// value, for every LOB family, null variant and reference kind.
TEST(AscLobs, FetchedRowsGiveTheFieldsOfRowImages)
{
    struct Key
    {
        uint16_t usIn, usOut;
        uint32_t ulLength;
        bool boConvert;
    };
    const Key keys[] = {
        {0x10, 0xC010, 12, false},  {0x810, 0xC810, 12, false},  {0x810, 0xC010, 12, false},  {0x11, 0xC811, 12, false},
        {0x811, 0xCA11, 12, true},  {0x811, 0xC211, 12, true},   {0x12, 0xC012, 6, false},    {0x812, 0xCA12, 6, true},
        {0x10, 0xC410, 255, false}, {0x811, 0xCF11, 255, false}, {0x812, 0xC512, 255, false},
    };
    const char* apzcValues[] = {"", "ab", "0123456789AB", "0123456789ABCDEF", "\xC3\xA9t\xC3\xA9"};
    for (const Key& k : keys)
        for (const char* pzcValue : apzcValues)
            for (bool boNull : {false, true}) {
                if (boNull && (k.usIn & 0x0800) == 0)
                    continue;
                std::string sValue = pzcValue;
                std::string asField[2];
                for (bool boFetched : {false, true}) {
                    UcoreData pd = ucoreAsc("N", "Y", 0, (k.usIn & 0xFF) == 0x12 ? gsDbBlank : " ");
                    pd->pcharNullDefault = ucoreText("dflt");
                    if (k.boConvert)
                        ucoreConvert(pd.get(), (k.usIn & 0xFF) == 0x12 ? 1200 : 1208, 1208);
                    else
                        pd->sCharSize = (k.usIn & 0xFF) == 0x12 ? 2 : 1;
                    Bytes row = boFetched ? lobFetched(sValue, boNull ? -1 : static_cast<int>(sValue.size()))
                                          : lobRow(boNull ? "" : sValue, boNull ? 1 : 0);
                    uint16_t usIn = static_cast<uint16_t>(k.usIn | (boFetched ? 0xD000 : 0));
                    Field f = runField(usIn, k.usOut, k.ulLength, row, pd.get(), 600);
                    asField[boFetched] = f.sField;
                }
                EXPECT_EQ(asField[1], asField[0])
                    << std::hex << k.usIn << " " << k.usOut << " " << pzcValue << " " << boNull;
            }
}

// Fields of the largest widths: the value is cut after its last whole
// character with VRKU441W (once per descriptor copy) and return code 4.
TEST(AscLobs, LongValuesAreCutToTheLimitWithAWarning)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;
        uint32_t ulLength;
        Bytes row;
        uint16_t usCcsid; // source and output CCSID, no conversion
        size_t ulWidth;
        std::string sHead; // the field's first bytes past 32,690
        uint32_t iRc;
        const char* pzcMessage;
    };
    std::string s50k(50000, 'x');
    std::string s32k(32700, 'x');
    // A 2-byte UTF-8 character across the 32,700th byte.
    std::string sSplit = std::string(32699, 'a') + "\xC3\xA9" + "b";
    std::string sDb(40000, 'A');
    // A Shift-JIS character across it, and a stateful EBCDIC run whose
    // shift-in would pass it.
    std::string sSjis = std::string(32699, 'a') + "\x82\xA0" + "b";
    std::string sShift = std::string(32696, '\x81') + "\x0E\x44\x5A\x44\x5B\x0F";
    const Case cases[] = {
        {"shift-jis kept whole", 0xD011, 0xC011, 40000, lobFetched(sSjis, static_cast<int>(sSjis.size())), 943, 32700,
         std::string(9, 'a') + " ", VRKUCORE_W_CUT,
         "VRKU441W LOB VALUE TOO LONG (> 32700) - TRUNCATION WILL BE DONE FOR COLUMN 7\n"},
        {"stateful EBCDIC run closed", 0xD011, 0xC011, 40000, lobFetched(sShift, static_cast<int>(sShift.size())), 930,
         32700, std::string(6, '\x81') + "\x0E\x44\x5A\x0F", VRKUCORE_W_CUT,
         "VRKU441W LOB VALUE TOO LONG (> 32700) - TRUNCATION WILL BE DONE FOR COLUMN 7\n"},
        {"clob from pages", 0x11, 0xC011, 100000, lobRow(s32k, 0, 50000), 850, 32700, std::string(10, 'x'),
         VRKUCORE_W_CUT, "VRKU441W LOB VALUE TOO LONG (> 32700) - TRUNCATION WILL BE DONE FOR COLUMN 7\n"},
        {"clob fetched", 0xD011, 0xC011, 100000, lobFetched(s50k, 50000), 850, 32700, std::string(10, 'x'),
         VRKUCORE_W_CUT, "VRKU441W LOB VALUE TOO LONG (> 32700) - TRUNCATION WILL BE DONE FOR COLUMN 7\n"},
        {"clob that fits", 0x11, 0xC011, 100000, lobRow(s32k), 850, 32700, std::string(10, 'x'), 0, ""},
        {"utf-8 kept whole", 0xD011, 0xC011, 40000, lobFetched(sSplit, static_cast<int>(sSplit.size())), 1208, 32700,
         std::string(9, 'a') + " ", VRKUCORE_W_CUT,
         "VRKU441W LOB VALUE TOO LONG (> 32700) - TRUNCATION WILL BE DONE FOR COLUMN 7\n"},
        {"dbclob fetched", 0xD012, 0xC012, 20000, lobFetched(sDb, 40000), 1200, 32700, std::string(10, 'A'),
         VRKUCORE_W_CUT, "VRKU441W LOB VALUE TOO LONG (> 16350) - TRUNCATION WILL BE DONE FOR COLUMN 7\n"},
    };
    for (const Case& c : cases) {
        MsgsCapture msgs;
        UcoreData pd = ucoreAsc();
        pd->usCcsidIn = pd->usCcsidOut = c.usCcsid;
        pd->sCharSize = c.usCcsid == 1200 ? 2 : 1;
        pd->pcolOut = vrkcolCreate(nullptr, 7, nullptr, 0);
        pd->boOwnsColOut = 1;
        for (int iRun = 0; iRun < 2; iRun++) {
            Field f = runField(c.usIn, c.usOut, c.ulLength, c.row, pd.get(), 32800);
            ASSERT_EQ(f.sField.size(), c.ulWidth) << c.pzcWhat;
            EXPECT_EQ(f.sField.substr(32690), c.sHead) << c.pzcWhat;
            EXPECT_EQ(f.iRc, c.iRc) << c.pzcWhat;
            EXPECT_EQ(orcLevel(static_cast<uint32_t>(f.iRc)), c.iRc != 0 ? 4 : 0);
        }
        EXPECT_EQ(msgs.text(), c.pzcMessage) << c.pzcWhat;
    }
}

// Descriptors of varying values and LOBs whose places or lengths lie outside
// the row: the field keeps its width and is padded, nothing is read or written
// outside the rows (both exactly as long as they need to be, under the
// sanitizer), and the result is VRKUCORE_E_VALUE with its message.
TEST(AscLobs, DamagedDescriptorsAreRefused)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;
        Bytes row;
    };
    Bytes descBeyond = lobRow("abc");
    descBeyond[1] = 40; // the 60-byte descriptor would end past the row
    Bytes descNegative = lobRow("abc");
    descNegative[0] = 0x80;
    Bytes dataBeyond = lobRow("abc");
    put32(dataBeyond, 8 + 56, 70); // three bytes from 70 pass the row's end
    Bytes heldHuge = lobRow("abc");
    put32(heldHuge, 8 + 12, 0xFFFFFFF0);
    Bytes fetchedBeyond = lobFetched("abc", 3);
    put32(fetchedBeyond, 0, 14);
    // VARCHAR: descriptor {offset, length} and the bytes at 8; LONG VARCHAR:
    // the long-field descriptor at 8 (length, -, offset).
    Bytes varBeyond = {0, 200, 0, 2, 0, 0, 0, 0, 'a', 'b'};
    Bytes varLength = {0, 8, 0x7F, 0xFF, 0, 0, 0, 0, 'a', 'b'};
    Bytes longBeyond = {0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0x10, 0, 'a', 'b'};
    Bytes longDescBeyond = {0, 16, 0, 0, 0, 0, 0, 0, 'a', 'b'};
    const Case cases[] = {
        {"varchar data past the row", 0x08, 0xC008, varBeyond},
        {"varchar length past the row", 0x08, 0xC008, varLength},
        {"long varchar data past the row", 0x09, 0xC009, longBeyond},
        {"long-field descriptor past the row", 0x09, 0xC009, longDescBeyond},
        {"fetched varchar past the row", 0xD008, 0xC008, fetchedBeyond},
        {"descriptor past the row", 0x11, 0xC011, descBeyond},
        {"negative descriptor offset", 0x11, 0xC011, descNegative},
        {"data past the row", 0x10, 0xC010, dataBeyond},
        {"huge held length", 0x11, 0xC011, heldHuge},
        {"fetched data past the row", 0xD011, 0xC011, fetchedBeyond},
        {"file reference past the row", 0x11, 0xC411, dataBeyond},
        {"fetched reference past the row", 0xD011, 0xC511, fetchedBeyond},
    };
    for (const Case& c : cases) {
        MsgsCapture msgs;
        UcoreData pd = ucoreAsc();
        pd->usCcsidOut = 850;
        size_t ulWidth = (c.usOut & 0x0400) ? 255 : 4;
        Field f = runField(c.usIn, c.usOut, 4, c.row, pd.get(), ulWidth);
        EXPECT_EQ(f.sField, blanks(ulWidth)) << c.pzcWhat;
        EXPECT_EQ(f.iRc, VRKUCORE_E_VALUE) << c.pzcWhat;
        EXPECT_EQ(msgs.text(), "VRKU388E ERROR WHILE CONVERTING DATA INTO CCSID 850 (REASON CODE 5)\n") << c.pzcWhat;
    }
}

TEST(AscLobFiles, ReferenceTextInAFieldOf255Bytes)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn;
        std::vector<uint16_t> usOuts; // keys that give the same field
        Bytes row;
        const char* pzcNotNull;
        std::string sExpected;
        uint32_t iRc;
    };
    std::string s40(40, 'f');
    std::string s255(255, 'g');
    std::string s300(300, 'h');
    const Case cases[] = {
        {"40 bytes", 0x10, {0xC410, 0xC510}, lobRow(s40), nullptr, s40 + blanks(215), 0},
        {"exactly 255", 0x11, {0xC411, 0xC511, 0xC611, 0xC711}, lobRow(s255), nullptr, s255, 0},
        {"empty reference", 0x12, {0xC412}, lobRow(""), nullptr, blanks(255), 0},
        {"with indicator", 0x811, {0xCC11, 0xCD11, 0xCE11, 0xCF11}, lobRow("a.lob"), "N", "Na.lob" + blanks(250), 0},
        {"NULL with indicator", 0x811, {0xCC11, 0xCF11}, lobRow("", 1), "N", "Y" + blanks(255), 0},
        {"NULL without indicator", 0x812, {0xC412, 0xC712}, lobRow("", 1), nullptr, blanks(255), 0},
        {"force", 0x10, {0xCC10, 0xCD10}, lobRow(s40), "N", "N" + s40 + blanks(215), 0},
        {"fetched", 0xD011, {0xC411, 0xC711}, lobFetched(s40, 40), nullptr, s40 + blanks(215), 0},
        {"fetched LLS NULL",
         0xD812,
         {0xCD12, 0xCF12},
         lobFetched("dummy.0.-1/", 11),
         "N",
         "Ndummy.0.-1/" + blanks(244),
         0},
        {"fetched NULL", 0xD812, {0xCC12}, lobFetched("", -1), "N", "Y" + blanks(255), 0},
        {"fetched NULL without indicator", 0xD812, {0xC712}, lobFetched("", -1), nullptr, blanks(255), 0},
        // A name longer than the field names no file: blanks and an error.
        {"300 bytes", 0x10, {0xC410}, lobRow(s300), nullptr, blanks(255), VRKUCORE_E_LOBNAME},
        {"fetched 256 bytes", 0xD011, {0xC511}, lobFetched(s255 + "x", 256), nullptr, blanks(255), VRKUCORE_E_LOBNAME},
    };
    for (const Case& c : cases)
        for (uint16_t usOut : c.usOuts) {
            MsgsCapture msgs;
            UcoreData pd = ucoreAsc(c.pzcNotNull, "Y");
            pd->pcharNullDefault = ucoreText("default");
            Field f = runField(c.usIn, usOut, 255, c.row, pd.get());
            EXPECT_EQ(f.sField, c.sExpected) << c.pzcWhat << std::hex << " " << usOut;
            EXPECT_EQ(f.iRc, c.iRc) << c.pzcWhat;
            EXPECT_EQ(msgs.text(), c.iRc != 0 ? "VRKU392E UNABLE TO DETERMINE A NEW FILENAME FOR LOB DATA\n" : "")
                << c.pzcWhat;
        }
}

TEST(AscExpressions, VaryingResultsPaddedAndConverted)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;
        uint32_t ulLength;
        Bytes row;
        const char* pzcNotNull;
        int iAfter;
        std::string sPad;
        std::string sDefault;
        uint16_t usFrom, usTo;
        int iCharSize;
        std::string sExpected;
        uint32_t iRc;
    };
    Bytes beyond = exprRow("AB");
    beyond[1] = 9; // nine bytes claimed, two there
    const Case cases[] = {
        {"two bytes", 0x20, 0xC020, 8, exprRow("AB"), nullptr, 0, " ", "", 0, 0, 0, "AB" + blanks(6), 0},
        {"empty", 0x20, 0xC020, 8, exprRow(""), nullptr, 0, " ", "", 0, 0, 0, blanks(8), 0},
        {"2-byte pad cut, indicator after", 0x820, 0xC820, 8, exprRow("ABC"), "N", 8, "xy", "", 0, 0, 0, "ABCxyxyxN",
         0},
        {"NULL with indicator", 0x820, 0xC820, 8, exprRow("", 0xFF), "N", 0, " ", "", 0, 0, 0, "Y" + blanks(8), 0},
        {"NULL without indicator", 0x820, 0xC020, 8, exprRow("", 0xFF), nullptr, 0, " ", "dflt", 0, 0, 0,
         "dflt" + blanks(4), 0},
        {"force", 0x20, 0xC820, 3, exprRow("A"), "N", 0, " ", "", 0, 0, 0, "NA  ", 0},
        {"vargraphic", 0x21, 0xC021, 3, exprRow(ucoreBytes({0, 'A', 0, 'B'})), nullptr, 0, gsDbBlank, "", 0, 0, 0,
         ucoreBytes({0, 'A', 0, 'B'}) + gsDbBlank, 0},
        // r = 2: two bytes, three pad copies, five blanks of the output.
        {"converted r 2", 0x20, 0xC220, 5, exprRow("ab"), nullptr, 0, " ", "", 850, 819, 2, "ab   " + blanks(5), 0},
        // Four bytes become eight: the count starts at 4, one pad, one X'00' left of a UTF-16 blank.
        {"converted into 1200", 0x20, 0xC220, 5, exprRow("abcd"), nullptr, 0, " ", "", 850, 1200, 2,
         ucoreBytes({0, 'a', 0, 'b', 0, 'c', 0, 'd'}) + " " + zeros(1), 0},
        // r = 3: 9 rounded up to 10.
        {"vargraphic r 3", 0x21, 0xC221, 3, exprRow(ucoreBytes({0, 'A'})), nullptr, 0, " ", "", 1200, 1208, 0,
         "A  " + blanks(7), 0},
        {"converted NULL", 0x820, 0xCA20, 3, exprRow("", 0xFF), "N", 0, " ", "", 850, 1208, 0, "Y   " + blanks(6), 0},
        {"converted NULL default", 0x820, 0xC220, 3, exprRow("", 0xFF), nullptr, 0, " ", "z", 850, 1208, 0,
         "z  " + blanks(6), 0},
        {"length past the row", 0x20, 0xC020, 8, beyond, nullptr, 0, " ", "", 0, 0, 0, blanks(8), VRKUCORE_E_VALUE},
        {"longer than declared", 0x20, 0xC020, 2, exprRow("ABC"), nullptr, 0, " ", "", 0, 0, 0, "AB", VRKUCORE_E_VALUE},
    };
    for (const Case& c : cases) {
        MsgsCapture msgs;
        UcoreData pd = ucoreAsc(c.pzcNotNull, "Y", c.iAfter, c.sPad);
        if (!c.sDefault.empty())
            pd->pcharNullDefault = ucoreText(c.sDefault);
        if (c.usFrom != 0)
            ucoreConvert(pd.get(), c.usFrom, c.usTo);
        if (c.iCharSize != 0)
            pd->sCharSize = static_cast<int16_t>(c.iCharSize);
        Field f = runField(c.usIn, c.usOut, c.ulLength, c.row, pd.get());
        EXPECT_EQ(f.sField, c.sExpected) << c.pzcWhat;
        EXPECT_EQ(f.iRc, c.iRc) << c.pzcWhat;
    }
}

// A converted value longer than its field keeps its whole characters, a
// stateful target's shift state closed, with return code 4.
TEST(AscConversionCut, NeverInsideACharacterOrAShiftSequence)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usFrom, usTo;
        std::string sIn;
        int iCapacity;
        std::string sExpected;
        uint32_t iRc;
        bool boPrefix = false; // the source is the start of a longer value
    };
    const std::string sEuro = "\xE2\x82\xAC";
    const Case cases[] = {
        {"utf-8, 3-byte characters", 1200, 1208, ucoreBytes({0x20, 0xAC, 0x20, 0xAC}), 5, sEuro, VRKUCORE_W_CUT},
        {"utf-8, fits", 1200, 1208, ucoreBytes({0x20, 0xAC, 0x20, 0xAC}), 6, sEuro + sEuro, 0},
        {"stateful 930", 1200, 930, ucoreBytes({0x30, 0x00, 0x30, 0x00}), 5, ucoreBytes({0x0E, 0x40, 0x40, 0x0F}),
         VRKUCORE_W_CUT},
        {"stateful 930 after a single byte", 1200, 930, ucoreBytes({0, 'A', 0x30, 0x00}), 4, ucoreBytes({0xC1}),
         VRKUCORE_W_CUT},
        {"utf-16 target, surrogate pair", 1208, 1200, "a\xF0\x9F\x98\x80", 4, ucoreBytes({0, 'a'}), VRKUCORE_W_CUT},
        {"source cut inside a character", 1208, 850, "ab\xC3", 8, "ab", VRKUCORE_W_CUT, true},
        {"stateful source cut inside a character", 930, 1208, ucoreBytes({0xC1, 0x0E, 0x40}), 8, "A", VRKUCORE_W_CUT,
         true},
        {"utf-16 source cut inside a pair", 1200, 1208, ucoreBytes({0, 'a', 0xD8, 0x3D}), 8, "a", VRKUCORE_W_CUT, true},
        {"whole prefix", 1208, 850, "ab", 8, "ab", 0, true},
    };
    for (const Case& c : cases) {
        UcoreData pd = ucoreAsc();
        ucoreConvert(pd.get(), c.usFrom, c.usTo);
        std::string sOut(static_cast<size_t>(c.iCapacity) + 1, '\xEE');
        uint32_t iRc = 0;
        auto pfunc = c.boPrefix ? vrkucoreConvertPrefix : vrkucoreConvert;
        int32_t n = pfunc(pd.get(), static_cast<int32_t>(c.sIn.size()), c.sIn.data(), c.iCapacity, sOut.data(), &iRc);
        ASSERT_GE(n, 0);
        EXPECT_EQ(sOut.substr(0, static_cast<size_t>(n)), c.sExpected) << c.pzcWhat;
        EXPECT_EQ(iRc, c.iRc) << c.pzcWhat;
        EXPECT_EQ(sOut[static_cast<size_t>(c.iCapacity)], '\xEE') << c.pzcWhat;
    }
}

// A descriptor that converts nothing takes no part of the unit's work buffer:
// the IXF row end keeps the header column it names in iWorkChars.
TEST(AscUnitBuffer, DescriptorWithoutWorkAreaKeepsItsWords)
{
    UcoreData pdEnd(vrkucoreDataCreate());
    ASSERT_NE(pdEnd, nullptr);
    pdEnd->iWorkChars = 3;
    std::unique_ptr<unsigned char[]> work(new unsigned char[400]);
    UcoreData pdCopy(vrkucoreDataCloneShared(pdEnd.get(), work.get(), 400));
    ASSERT_NE(pdCopy, nullptr);
    EXPECT_EQ(pdCopy->iWorkChars, 3);
    EXPECT_EQ(pdCopy->pcWorkBuffer, nullptr);
}

// The descriptors of one unload unit convert through one work buffer of the
// unit's, sized by the longest column, and leave it to the unit.
TEST(AscUnitBuffer, DescriptorsOfAUnitShareOneWorkBuffer)
{
    UcoreData pdNarrow = ucoreAsc();
    UcoreData pdWide = ucoreAsc();
    ucoreConvert(pdNarrow.get(), 37, 1208);
    ucoreConvert(pdWide.get(), 1200, 850);
    ASSERT_EQ(vrkucoreDataSetWorkBuffer(pdWide.get(), 4 * 100), 0);
    std::unique_ptr<unsigned char[]> work(new unsigned char[400]);
    UcoreData pdA(vrkucoreDataCloneShared(pdNarrow.get(), work.get(), 400));
    UcoreData pdB(vrkucoreDataCloneShared(pdWide.get(), work.get(), 400));
    ASSERT_NE(pdA, nullptr);
    ASSERT_NE(pdB, nullptr);
    EXPECT_EQ(pdA->pcWorkBuffer, work.get());
    EXPECT_EQ(pdB->pcWorkBuffer, work.get());
    EXPECT_EQ(pdA->iWorkChars, 200);
    char acOut[8];
    uint32_t iRc = 0;
    EXPECT_EQ(vrkucoreConvert(pdA.get(), 2, "\xC1\xC2", 8, acOut, &iRc), 2);
    EXPECT_EQ(std::string(acOut, 2), "AB");
    EXPECT_EQ(vrkucoreConvert(pdB.get(), 2, "\x00\xE9", 8, acOut, &iRc), 1);
    EXPECT_EQ(acOut[0], '\x82');
    EXPECT_EQ(iRc, 0);
    // A copy of a shared copy owns a buffer of its own again.
    UcoreData pdC(vrkucoreDataClone(pdA.get()));
    ASSERT_NE(pdC, nullptr);
    EXPECT_NE(pdC->pcWorkBuffer, work.get());
    EXPECT_EQ(pdC->boSharedWork, 0);
    pdA.reset();
    pdB.reset();
    work[0] = 1; // still the unit's after the copies are gone
}

} // namespace
