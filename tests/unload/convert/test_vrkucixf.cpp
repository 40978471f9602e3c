// IXF output read back by an independent reader: DB2's own files; the heading
// records of SELECTs over a table of every column type; rows of every type cut
// into D records, decoded from pages and fetched through SQL, which must give
// the same bytes; expression results; LOBs inline, in files and as location
// specifiers; and the refusal of header numbers that do not fit their fields.
#include "control_fixture.h"
#include "files.h"
#include "msgs_capture.h"
#include "ixf_reader.h"
#include "ucore_fixture.h"

#include "oconvert.h"
#include "orow.h"
#include "vrkucixf.h"
#include "vrkucore.h"

#include "reference_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;
typedef std::optional<std::string> Value;

// The reference directory, and where it was looked for.
std::string gstrLooked;
std::string ixfReferenceDir()
{
    return ::referenceDir("ixf", "nsitra.test1.ixf", &gstrLooked);
}

std::string utf16(const std::string& s)
{
    std::string r;
    for (char c : s) {
        r.push_back('\0');
        r.push_back(c);
    }
    return r;
}

std::string rowText(const IxfRow& row)
{
    std::string s;
    for (const Value& v : row)
        s += (s.empty() ? "" : "|") + (v ? *v : std::string("\\N"));
    return s;
}

} // namespace

// DB2's own EXPORT files: the reader gives back the rows their README lists,
// and the other tables' columns and values.
TEST(IxfReader, ReadsTheFilesDb2Exported)
{
    std::string sDir = ixfReferenceDir();
    if (sDir.empty())
        FAIL() << "no reference files; looked in " << gstrLooked;
    struct Case
    {
        const char* pzcFile;
        const char* pzcColumns; // name:sqltype:nullable:record:position
        std::vector<std::string> vrow;
    };
    const Case cases[] = {
        {"nsitra.test1.ixf",
         "TEST1_ID:496:N:1:1 INTCOL:496:Y:1:5 INTCAL_NOTNULL:496:N:1:11 CHARCOL15:452:Y:1:15 "
         "CHARCOL15_NOTNULL:452:Y:1:32 VARCHARCOL16:448:Y:1:49 VARCHARCOL16_NOTNULL:448:N:1:69",
         {"1|77|77|foobar         |foobar         |baz|baz", "2|\\N|88|\\N|abcdef         |\\N|ghijkl",
          "3|179|179|FOOBAR         |FOOBAR         |BAZ|BAZ", "4|\\N|179|\\N|FOOBAR         |\\N|BAZ"}},
        {"nsitra.test2.ixf",
         "TS_DEF:392:Y:1:1 TS_NOTNULL_DEF:392:N:1:29 TS_NOTNULL:392:N:1:55 TS:392:Y:1:81",
         {"2014-07-13-12.08.59.524247|2014-07-13-12.08.59.524247|2014-07-13-12.08.59.524247|"
          "2014-07-13-12.08.59.524247",
          "\\N|2014-07-13-12.08.59.528175|2014-07-13-12.08.59.528175|\\N"}},
        {"nsitra.test3.ixf",
         "SMALLINTCOL:500:Y:1:1 BIGINTCOL:492:Y:1:5 DECIMALCOL:484:Y:1:15 REALCOL:480:Y:1:20 DOUBLECOL:480:Y:1:26",
         {"5|6000000|55|55.7|55.7", "5|6000000|55|55.7|55.7", "5|6000000|55|55.7|55.7"}},
        {"nsitra.test4.ixf",
         "TIMECOL:388:Y:1:1 TIMECOL_NOTNULL:388:N:1:11 DATECOL:384:Y:1:19 DATECOL_NOTNULL:384:N:1:31",
         {"12.08.59|12.08.59|2014-07-13|2014-07-13", "12.08.59|12.08.59|2014-07-13|2014-07-13",
          "\\N|12.08.59|\\N|2014-07-13", "\\N|12.08.59|\\N|2014-07-13"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcFile);
        IxfFile f = ixfRead(readFile(sDir + "/" + c.pzcFile));
        ASSERT_EQ(f.sError, "");
        std::string sColumns;
        for (const IxfColumn& col : f.vcol)
            sColumns += (sColumns.empty() ? "" : " ") + col.sName + ":" + std::to_string(col.iSqlType) + ":" +
                        (col.boNullable ? "Y" : "N") + ":" + std::to_string(col.iRecord) + ":" +
                        std::to_string(col.iPosition);
        EXPECT_EQ(sColumns, c.pzcColumns);
        EXPECT_EQ(f.iHeadingCount, f.iColumnCount + 2);
        ASSERT_EQ(f.vrow.size(), c.vrow.size());
        for (size_t i = 0; i < c.vrow.size(); i++)
            EXPECT_EQ(rowText(f.vrow[i]), c.vrow[i]);
    }
}

// The reader refuses what does not follow the layout.
TEST(IxfReader, RefusesBrokenFiles)
{
    std::string sDir = ixfReferenceDir();
    if (sDir.empty())
        FAIL() << "no reference files; looked in " << gstrLooked;
    std::string s = readFile(sDir + "/nsitra.test1.ixf");
    std::string sCut = s.substr(0, s.size() - 10);
    std::string sBadLength = s;
    sBadLength[0] = 'x';
    std::string sBadIndicator = s;
    size_t ulD = s.find("D001    ");
    ASSERT_NE(ulD, std::string::npos);
    sBadIndicator[ulD + 8 + 4] = '\x01'; // INTCOL's indicator
    for (const std::string& sBroken : {sCut, sBadLength, sBadIndicator})
        EXPECT_NE(ixfRead(sBroken).sError, "");
}

// ---------------------------------------------------------------------------
// SELECTs over a table of every type, through the control step

namespace {

// One logical value of a column, in both input forms.
struct TestValue
{
    bool boNull = false;
    std::string sImage;   // row-image value or packed form (fixed types)
    std::string sFetched; // fetched form (fixed types): dates and times as ISO text
    std::string sData;    // varying and LOB data
    uint32_t ulLobLength = 0;
};

void be16(std::string& s, size_t ulAt, uint32_t u)
{
    s[ulAt] = static_cast<char>(u >> 8);
    s[ulAt + 1] = static_cast<char>(u);
}

void be32(std::string& s, size_t ulAt, uint32_t u)
{
    for (int i = 0; i < 4; i++)
        s[ulAt + static_cast<size_t>(i)] = static_cast<char>(u >> (24 - 8 * i));
}

// The values of the ALLT columns: present, and all NULL but I.
std::map<std::string, TestValue> alltValues(bool boNull)
{
    std::map<std::string, TestValue> m;
    auto fixed = [&](const char* pzc, const std::string& sImage, const std::string& sFetched = "") {
        TestValue v;
        v.boNull = boNull;
        v.sImage = sImage;
        v.sFetched = sFetched.empty() ? sImage : sFetched;
        m[pzc] = v;
    };
    auto varying = [&](const char* pzc, const std::string& sData, uint32_t ulLob = 0) {
        TestValue v;
        v.boNull = boNull;
        v.sData = sData;
        v.ulLobLength = ulLob != 0 ? ulLob : static_cast<uint32_t>(sData.size());
        m[pzc] = v;
    };
    fixed("SI", std::string("\xFF\xFE", 2));
    fixed("I", std::string("\0\0\0\x01", 4));
    m["I"].boNull = false;
    fixed("BI", std::string("\0\0\0\0\0\0\x01\x02", 8));
    fixed("D", std::string("\x12\x34\x56\x78\x9C", 5));
    fixed("R", std::string("\x3F\xC0\0\0", 4));
    fixed("DB", std::string("\xBF\xD0\0\0\0\0\0\0", 8));
    fixed("C", "ab   ");
    varying("VC", "hello");
    varying("LVC", std::string(300, 'x'));
    fixed("G", utf16("ab  "));
    varying("VG", utf16("xyz"));
    varying("LVG", utf16("long graphic"));
    fixed("DT", std::string("\x20\x24\x02\x29", 4), "2024-02-29");
    fixed("TM", std::string("\x12\x34\x56", 3), "12.34.56");
    fixed("TS", std::string("\x20\x24\x02\x29\x12\x34\x56\x12\x34\x56", 10), "2024-02-29-12.34.56.123456");
    varying("BL", std::string("\x01\x02\x03", 3));
    varying("CL", "clob text");
    varying("DCL", utf16("dc"));
    return m;
}

// What the reader must give for each ALLT column's present value.
std::map<std::string, std::string> alltExpected()
{
    return {{"SI", "-2"},
            {"I", "1"},
            {"BI", "258"},
            {"D", "1234567.89"},
            {"R", "1.5"},
            {"DB", "-0.25"},
            {"C", "ab   "},
            {"VC", "hello"},
            {"LVC", std::string(300, 'x')},
            {"G", utf16("ab  ")},
            {"VG", utf16("xyz")},
            {"LVG", utf16("long graphic")},
            {"DT", "2024-02-29"},
            {"TM", "12.34.56"},
            {"TS", "2024-02-29-12.34.56.123456"},
            {"BL", std::string("\x01\x02\x03", 3)},
            {"CL", "clob text"},
            {"DCL", utf16("dc")}};
}

// One output column of an IXF SELECT as the control step left it.
struct OutColumn
{
    std::string sName; // empty for a pseudo column
    uint32_t ulIn;
    uint32_t ulOut;
    uint32_t ulLength; // input length: bytes, characters of graphic data, p << 8 | s
    vrkucoreData* pd;
};

std::vector<OutColumn> outColumns(vrktask* ptaskSelect)
{
    std::vector<OutColumn> v;
    ochaine* pchaine = vrktaskGetSubTasks(ptaskSelect);
    for (auto* p = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr; p != nullptr; p = p->next) {
        const VRKCOL* pcolIn = vrktaskGetAtom(p, gapnameTotalToken[TOKEN_SOURCECOL])->value.pcol;
        const VRKCOL* pcolOut = vrktaskGetAtom(p, gapnameTotalToken[TOKEN_COL])->value.pcol;
        vrkatom* patomCore = vrktaskGetAtom(p, gapnameTotalToken[TOKEN_COREDATA]);
        uint32_t ulLength = (pcolIn->ulType & 0xFF) == 3 ? pcolIn->ulSubType : static_cast<uint32_t>(pcolIn->iLength);
        v.push_back({pcolIn->pcharName != nullptr ? ctlText(pcolIn->pcharName) : "", pcolIn->ulType, pcolOut->ulType,
                     ulLength, patomCore != nullptr ? patomCore->value.pcoreData : nullptr});
    }
    return v;
}

// A LOB's materialised value: the data inline, or the name of its file, or its
// location specifier.
std::string lobText(const OutColumn& c, const TestValue& v)
{
    if ((c.ulOut & 0x0500) == 0x0400)
        return "lobs/" + c.sName + ".001";
    if ((c.ulOut & 0x0500) == 0x0500)
        return c.sName + ".001." + std::to_string(7) + "." + std::to_string(v.ulLobLength) + "/";
    return v.sData;
}

// Builds the input row of the columns in the row-image or the fetched form
// (every column code then carries 0xD000), with each varying value's data
// behind the slots.
struct InputRow
{
    std::string sBuffer; // 8 bytes of row header, then the record
    std::vector<orowColDef> vdef;
};

InputRow inputRow(const std::vector<OutColumn>& vcol, const std::map<std::string, TestValue>& mvalue, bool boFetched)
{
    InputRow r;
    std::string sRec;
    struct Later
    {
        size_t ulSlot;
        const OutColumn* pc;
        const TestValue* pv;
    };
    std::vector<Later> vlater;
    for (const OutColumn& c : vcol) {
        orowColDef def{};
        uint32_t ulType = c.ulIn & 0xFF;
        def.ulType = c.ulIn | (boFetched ? 0xD000u : 0u);
        def.ulLength = c.ulLength;
        def.iOffset = static_cast<int32_t>(sRec.size());
        if (c.sName.empty()) {
            r.vdef.push_back(def);
            continue;
        }
        const TestValue& v = mvalue.at(c.sName);
        bool boVarying = ulType == 8 || ulType == 9 || ulType == 14 || ulType == 15 || ulType >= 16;
        bool boNullable = (c.ulIn & 0x0800) != 0;
        if (ulType == 0x20 || ulType == 0x21) {
            // An expression result: length, null flag, data in a slot of the maximum.
            size_t ulMax = (ulType == 0x21 ? 2 : 1) * c.ulLength;
            std::string s(3 + ulMax, '\0');
            be16(s, 0, v.boNull ? 0 : static_cast<uint32_t>(v.sData.size()));
            s[2] = v.boNull ? '\xFF' : '\0';
            if (!v.boNull)
                s.replace(3, v.sData.size(), v.sData);
            sRec += s;
        } else if (!boVarying) {
            std::string s = boFetched ? v.sFetched : v.sImage;
            if (boFetched) {
                def.ulLength = ulType >= 10 && ulType <= 12 ? static_cast<uint32_t>(s.size()) : def.ulLength;
                s += std::string(4, '\0');
                be32(s, s.size() - 4, v.boNull ? 0xFFFFFFFFu : static_cast<uint32_t>(s.size() - 4));
            } else if (boNullable)
                s.push_back(v.boNull ? '\x01' : '\0');
            sRec += s;
        } else {
            vlater.push_back({sRec.size(), &c, &v});
            sRec += std::string(boFetched ? 12 : (boNullable ? 5 : 4), '\0');
            if (!boFetched && boNullable)
                sRec[sRec.size() - 1] = v.boNull ? '\x01' : '\0';
        }
        r.vdef.push_back(def);
    }
    // The data area behind the slots.
    for (const Later& l : vlater) {
        uint32_t ulType = l.pc->ulIn & 0xFF;
        const TestValue& v = *l.pv;
        bool boLob = ulType >= 16;
        std::string sData = boLob ? lobText(*l.pc, v) : v.sData;
        if (boFetched) {
            auto ulOff = static_cast<uint32_t>(sRec.size());
            sRec += sData;
            if (boLob && (l.pc->ulOut & 0x0500) == 0x0400) {
                sRec += std::string(4, '\0');
                be32(sRec, sRec.size() - 4, v.ulLobLength);
            }
            be32(sRec, l.ulSlot, ulOff);
            be32(sRec, l.ulSlot + 4, ulType == 8 ? l.pc->ulLength : ulType == 14 ? 2 * l.pc->ulLength : 0);
            be32(sRec, l.ulSlot + 8, v.boNull ? 0xFFFFFFFFu : static_cast<uint32_t>(sData.size()));
        } else if (ulType == 8 || ulType == 14) {
            be16(sRec, l.ulSlot, static_cast<uint32_t>(sRec.size()));
            be16(sRec, l.ulSlot + 2, static_cast<uint32_t>(sData.size()));
            sRec += sData;
        } else if (ulType == 9 || ulType == 15) {
            // The long-field descriptor: length, then the data's offset at byte 8.
            be16(sRec, l.ulSlot, static_cast<uint32_t>(sRec.size()));
            std::string sDesc(12, '\0');
            be32(sDesc, 0, static_cast<uint32_t>(sData.size()));
            be32(sDesc, 8, static_cast<uint32_t>(sRec.size() + 12));
            sRec += sDesc + sData;
        } else {
            // DB2's LOB descriptor: lengths at 8 and 12, the value's offset at 56.
            be16(sRec, l.ulSlot, static_cast<uint32_t>(sRec.size()));
            std::string sDesc(60, '\0');
            be32(sDesc, 8, v.ulLobLength);
            be32(sDesc, 12, static_cast<uint32_t>(sData.size()));
            be32(sDesc, 56, static_cast<uint32_t>(sRec.size() + 60));
            sRec += sDesc + sData;
        }
    }
    r.sBuffer = std::string(8, '\0') + sRec;
    return r;
}

// Converts one row through the registry; the output bytes, or "" on failure.
// The row again through the unit's record converter, when the row makes
// one: alone, into a room as long as the row and into one with room for
// every field, and in a run of three: the same bytes, result and cursors as
// the row converter gave (sRow, iRc) over the input sIn.
void ixfSameByRecord(oconvert* pconvert, std::string& sIn, const std::string& sRow, uint32_t iRc)
{
    vrkucixfRecord* prec = nullptr;
    ASSERT_EQ(vrkucixfRecordCreate(pconvert, &prec), 0u);
    if (prec == nullptr)
        return;
    orow* prowIn = oconvertGetRowIn(pconvert);
    orow* prowOut = oconvertGetRowOut(pconvert);
    for (size_t ulRoom : {sRow.size(), sRow.size() + 200000}) {
        SCOPED_TRACE("room " + std::to_string(ulRoom));
        std::string sOut(ulRoom + 1, '\xEE');
        EXPECT_EQ(orowSetBuffer(prowIn, sIn.data(), sIn.size(), 0), 0);
        EXPECT_EQ(orowSetBuffer(prowOut, sOut.data(), ulRoom, 0), 0);
        EXPECT_EQ(vrkucixfRecordConvert(prec, prowIn, prowOut), iRc) << "through the record converter";
        auto ulLen = static_cast<size_t>(prowOut->pcCurrent - prowOut->pcBufferStart);
        EXPECT_TRUE(sOut.substr(0, ulLen) == sRow) << "through the record converter";
        EXPECT_EQ(sOut[ulRoom], '\xEE') << "written past the room";
        EXPECT_EQ(prowIn->iCurrentColumn, prowIn->iNbColumn);
        EXPECT_EQ(prowOut->iCurrentColumn, prowOut->iNbColumn);
    }
    const auto iOut = static_cast<int32_t>(sRow.size() + 200000);
    std::vector<vrkucoreRecordSpan> aspan(
        3, {reinterpret_cast<const unsigned char*>(sIn.data()), static_cast<int32_t>(sIn.size())});
    auto convertSpans = [&](const vrkucoreRecordSpan* a, int32_t n, int32_t iRoom, unsigned char** ppc,
                            const unsigned char* pcEnd, int32_t* piDone) {
        return vrkucixfRecordConvertSpans(prec, prowIn, prowOut, a, n, iRoom, ppc, pcEnd, piDone);
    };
    ucoreRunSpans(convertSpans, prowOut, aspan, iOut, 3 * static_cast<size_t>(iOut), false, {iRc, iRc, iRc},
                  {sRow, sRow, sRow});
    vrkucixfRecordDestroy(prec);
}

std::string convertRow(const std::vector<OutColumn>& vcol, const std::map<std::string, TestValue>& mvalue,
                       bool boFetched, uint32_t* piRc)
{
    InputRow in = inputRow(vcol, mvalue, boFetched);
    std::vector<orowColDef> vout;
    for (const OutColumn& c : vcol) {
        orowColDef def{};
        def.ulType = c.ulOut;
        def.iOffset = -1;
        def.pData = c.pd;
        if (c.pd != nullptr)
            c.pd->ulKey = (c.ulIn | (boFetched ? 0xD000u : 0u)) << 16 | c.ulOut;
        vout.push_back(def);
    }
    orow* prowIn = orowCreateFromDef(in.vdef.data(), static_cast<int32_t>(in.vdef.size()));
    orow* prowOut = orowCreateFromDef(vout.data(), static_cast<int32_t>(vout.size()));
    EXPECT_EQ(orowSetBuffer(prowIn, in.sBuffer.data(), in.sBuffer.size(), 0), 0);
    // Filled with a pattern: every byte of the row must be written.
    std::string sOut(200000, '\xEE');
    EXPECT_EQ(orowSetBuffer(prowOut, sOut.data(), sOut.size(), 0), 0);
    uint32_t iRc = ~0u;
    oconvert* pconvert = oconvertCreate(prowIn, prowOut, OCONVERT_F_OWN_ROW_IN | OCONVERT_F_OWN_ROW_OUT, &iRc);
    if (pconvert == nullptr) {
        *piRc = iRc;
        return "";
    }
    orow* prowI = oconvertGetRowIn(pconvert);
    orow* prowO = oconvertGetRowOut(pconvert);
    orowResetBuffer(prowI, 0);
    orowResetBuffer(prowO, 0);
    *piRc = oconvertConvert(pconvert);
    std::string sRow(reinterpret_cast<const char*>(prowO->pcBufferStart),
                     static_cast<size_t>(prowO->pcCurrent - prowO->pcBufferStart));
    ixfSameByRecord(pconvert, in.sBuffer, sRow, *piRc);
    oconvertDestroy(pconvert);
    return sRow;
}

class IxfSelect : public ControlStep
{
protected:
    void SetUp() override
    {
        ControlStep::SetUp();
        ASSERT_EQ(vrkucoreInitModule(), 0);
    }

    // Runs the control step over one IXF SELECT of ALLT; its task.
    vrktask* select(const std::string& sColumns, const std::string& sOptions = "")
    {
        uint32_t ulRc = run("GLOBAL DB2 NO;\nUNLOAD TABLESPACE DATATS\n  SELECT " + sColumns +
                            " FROM DB2INST1.ALLT;\n  FORMAT IXF" + sOptions + ";\n");
        EXPECT_EQ(orcLevel(ulRc), 0) << strPrinted;
        std::vector<vrktask*> vu = unloads();
        if (vu.empty() || selects(vu[0]).empty())
            return nullptr;
        return selects(vu[0])[0];
    }

    // The header, then the present row and the NULL row of the SELECT.
    std::string file(vrktask* ps, bool boFetched)
    {
        std::string s = text(ps, TOKEN_HEADER_IXF);
        std::vector<OutColumn> vcol = outColumns(ps);
        for (bool boNull : {false, true}) {
            uint32_t iRc = ~0u;
            s += convertRow(vcol, alltValues(boNull), boFetched, &iRc);
            EXPECT_EQ(iRc, 0);
        }
        return s;
    }
};

const char* const kAllColumns = "SI, I, BI, D, R, DB, C, VC, LVC, G, VG, LVG, DT, TM, TS, BL, CL, DCL";

} // namespace

// Every column type: the C records describe the catalog's columns, and rows
// decoded from pages read back as written, cut into D records.
TEST_F(IxfSelect, EveryColumnTypeReadsBackThroughTheHeader)
{
    struct Case
    {
        const char* pzcOptions;
        const char* pzcColumns; // name:type:nullable:length:record:position
        int iDRecordsPerRow;
        std::map<std::string, std::string> mexpected; // where the value differs from alltExpected
    };
    const Case cases[] = {
        {"",
         "SI:500:Y:-1:1:1 I:496:N:-1:1:5 BI:492:Y:-1:1:9 D:484:Y:-1:1:19 R:480:Y:4:1:26 DB:480:Y:8:1:32 "
         "C:452:Y:5:1:42 VC:448:Y:20:1:49 LVC:456:Y:32700:1:73 G:468:Y:4:2:1 VG:464:Y:10:2:11 LVG:472:Y:16350:2:35 "
         "DT:384:Y:-1:3:1 TM:388:Y:-1:3:13 TS:392:Y:6:3:23 BL:404:Y:100:3:51 CL:408:Y:1000:4:1 DCL:412:Y:600:5:1",
         5,
         {}},
        {" LOBFILE(\"lobs\")",
         "SI:500:Y:-1:1:1 I:496:N:-1:1:5 BI:492:Y:-1:1:9 D:484:Y:-1:1:19 R:480:Y:4:1:26 DB:480:Y:8:1:32 "
         "C:452:Y:5:1:42 VC:448:Y:20:1:49 LVC:456:Y:32700:1:73 G:468:Y:4:2:1 VG:464:Y:10:2:11 LVG:472:Y:16350:2:35 "
         "DT:384:Y:-1:3:1 TM:388:Y:-1:3:13 TS:392:Y:6:3:23 BL:916:Y:267:3:51 CL:920:Y:267:3:321 DCL:924:Y:267:3:591",
         3,
         {{"BL", "file:lobs/BL.001:3:2"}, {"CL", "file:lobs/CL.001:9:2"}, {"DCL", "file:lobs/DCL.001:4:2"}}},
        {" LOBFILE(\"lobs\") OPTIONS LLS ON",
         "SI:500:Y:-1:1:1 I:496:N:-1:1:5 BI:492:Y:-1:1:9 D:484:Y:-1:1:19 R:480:Y:4:1:26 DB:480:Y:8:1:32 "
         "C:452:Y:5:1:42 VC:448:Y:20:1:49 LVC:456:Y:32700:1:73 G:468:Y:4:2:1 VG:464:Y:10:2:11 LVG:472:Y:16350:2:35 "
         "DT:384:Y:-1:3:1 TM:388:Y:-1:3:13 TS:392:Y:6:3:23 BL:960:Y:4:3:51 CL:964:Y:4:4:1 DCL:968:Y:4:5:1",
         5,
         {{"BL", "lls:BL.001.7.3/"}, {"CL", "lls:CL.001.7.9/"}, {"DCL", "lls:DCL.001.7.4/"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcOptions);
        vrktask* ps = select(kAllColumns, c.pzcOptions);
        ASSERT_NE(ps, nullptr);
        IxfFile f = ixfRead(file(ps, false));
        ASSERT_EQ(f.sError, "");
        EXPECT_EQ(f.sTable, "ALLT");
        EXPECT_EQ(f.sQualifier, "DB2INST1");
        EXPECT_EQ(f.iColumnCount, 18);
        EXPECT_EQ(f.iHeadingCount, 20);
        std::string sColumns;
        for (const IxfColumn& col : f.vcol)
            sColumns += (sColumns.empty() ? "" : " ") + col.sName + ":" + std::to_string(col.iSqlType) + ":" +
                        (col.boNullable ? "Y" : "N") + ":" + std::to_string(col.iLength) + ":" +
                        std::to_string(col.iRecord) + ":" + std::to_string(col.iPosition);
        EXPECT_EQ(sColumns, c.pzcColumns);
        EXPECT_EQ(f.vcol[3].iPrecision, 9);
        EXPECT_EQ(f.vcol[3].iScale, 2);
        EXPECT_EQ(f.iDRecords, 2 * c.iDRecordsPerRow);
        ASSERT_EQ(f.vrow.size(), 2u);
        std::map<std::string, std::string> mexpected = alltExpected();
        for (const auto& [k, v] : c.mexpected)
            mexpected[k] = v;
        for (size_t i = 0; i < f.vcol.size(); i++) {
            SCOPED_TRACE(f.vcol[i].sName);
            EXPECT_EQ(f.vrow[0][i], Value(mexpected.at(f.vcol[i].sName)));
            // The second row is NULL but for I; a NULL location specifier is
            // the present text of a LOB of length -1.
            Value expectedNull = f.vcol[i].sName == "I"      ? Value("1")
                                 : f.vcol[i].iSqlType >= 960 ? Value("lls:dummy.0.-1/")
                                                             : std::nullopt;
            EXPECT_EQ(f.vrow[1][i], expectedNull);
        }
    }
}

// Code pages of the C records and the H record: character columns carry the
// single-byte part of their code page, dates and times the SELECT's, graphic
// columns the double-byte one (13488 written as 1200), numbers none.
TEST_F(IxfSelect, CodePagesFollowTheColumnsClass)
{
    vrktask* ps = select("I, C, G, DCL, DT");
    ASSERT_NE(ps, nullptr);
    IxfFile f = ixfRead(text(ps, TOKEN_HEADER_IXF));
    ASSERT_EQ(f.sError, "");
    ASSERT_EQ(f.vcol.size(), 5u);
    std::string s;
    for (const IxfColumn& c : f.vcol)
        s += c.sName + ":" + std::to_string(c.iSbcsCp) + "/" + std::to_string(c.iDbcsCp) + " ";
    EXPECT_EQ(s, "I:0/0 C:1208/0 G:0/1200 DCL:0/1200 DT:1208/0 ");
    vrkatom* patomCcsid = vrktaskDetermineAtom(ps, gapnameTotalToken[TOKEN_CCSID]);
    ASSERT_NE(patomCcsid, nullptr);
    EXPECT_EQ(f.iSbcsCp, patomCcsid->value.aus[0]);
    EXPECT_EQ(f.iDbcsCp, patomCcsid->value.aus[2] == 13488 ? 1200 : patomCcsid->value.aus[2]);
}

// A row fetched through SQL gives the same bytes as the same row decoded from
// the table's pages, in every LOB form.
TEST_F(IxfSelect, FetchedRowsGiveTheBytesOfDecodedRows)
{
    for (const char* pzcOptions : {"", " LOBFILE(\"lobs\")", " LOBFILE(\"lobs\") OPTIONS LLS ON"}) {
        SCOPED_TRACE(pzcOptions);
        vrktask* ps = select(kAllColumns, pzcOptions);
        ASSERT_NE(ps, nullptr);
        std::string sNative = file(ps, false);
        std::string sFetched = file(ps, true);
        EXPECT_EQ(sNative.size(), sFetched.size());
        EXPECT_TRUE(sNative == sFetched);
        EXPECT_EQ(sNative.find('\xEE'), std::string::npos) << "a byte of the row was left unwritten";
    }
}

// The same SELECT run natively and through SQL: the same header (but for the
// clock) and, row for row, the same bytes.
TEST_F(IxfSelect, NativeAndSqlPathFilesAreIdentical)
{
    for (const char* pzcOptions : {"", " LOBFILE(\"lobs\")", " LOBFILE(\"lobs\") OPTIONS LLS ON"}) {
        SCOPED_TRACE(pzcOptions);
        std::string sFiles[2];
        for (int iPath = 0; iPath < 2; iPath++) {
            uint32_t ulRc = run(std::string("GLOBAL DB2 ") + (iPath == 0 ? "NO" : "FORCE") +
                                ";\nUNLOAD TABLESPACE DATATS\n  SELECT " + kAllColumns +
                                " FROM DB2INST1.ALLT;\n  FORMAT IXF" + pzcOptions + ";\n");
            EXPECT_LT(orcLevel(ulRc), 8) << strPrinted;
            vrktask* ps = selects(unloads()[0])[0];
            EXPECT_EQ(vrktaskIsNativeSelect(ps) != 0, iPath == 0);
            sFiles[iPath] = file(ps, iPath == 1);
            sFiles[iPath].replace(26, 14, std::string(14, '0')); // the clock
            // DB2 describes no catalog default of a column it fetches: the
            // default fields of the C records are the native path's alone.
            for (size_t ul = 1667; ul < 1667 + 18 * 878; ul += 878) {
                sFiles[iPath][ul + 267] = 'N';
                sFiles[iPath].replace(ul + 608, 257, "000" + std::string(254, '0'));
            }
        }
        EXPECT_EQ(sFiles[0].size(), sFiles[1].size());
        EXPECT_TRUE(sFiles[0] == sFiles[1]);
        EXPECT_EQ(ixfRead(sFiles[1]).sError, "");
    }
}

// VARCHAR and VARGRAPHIC over IXFTRUNC are written with their actual length
// and end their record; at or below it they keep a slot of their maximum.
TEST_F(IxfSelect, IxfTruncDecidesSlotOrActualLength)
{
    struct Case
    {
        int32_t iTrunc;
        const char* pzcColumns; // name:record:position
        int iDRecordsPerRow;
    };
    const Case cases[] = {
        {20, "VC:1:1 VG:1:25 I:1:49", 1},
        {19, "VC:1:1 VG:2:1 I:3:1", 3},
        {5, "VC:1:1 VG:2:1 I:3:1", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iTrunc);
        parmlibInteger(TOKEN_IXFTRUNC, c.iTrunc);
        vrktask* ps = select("VC, VG, I");
        ASSERT_NE(ps, nullptr);
        IxfFile f = ixfRead(file(ps, false));
        ASSERT_EQ(f.sError, "");
        std::string s;
        for (const IxfColumn& col : f.vcol)
            s += (s.empty() ? "" : " ") + col.sName + ":" + std::to_string(col.iRecord) + ":" +
                 std::to_string(col.iPosition);
        EXPECT_EQ(s, c.pzcColumns);
        EXPECT_EQ(f.iDRecords, 2 * c.iDRecordsPerRow);
        ASSERT_EQ(f.vrow.size(), 2u);
        EXPECT_EQ(rowText(f.vrow[0]), "hello|" + utf16("xyz") + "|1");
        EXPECT_EQ(rowText(f.vrow[1]), "\\N|\\N|1");
    }
}

// Expression results (the unit's types 0x20 and 0x21 in place of VARCHAR and
// VARGRAPHIC) give the fields of the columns they stand for.
TEST_F(IxfSelect, ExpressionResultsReadBackAsVaryingStrings)
{
    vrktask* ps = select("VC, VG, I");
    ASSERT_NE(ps, nullptr);
    std::vector<OutColumn> vcol = outColumns(ps);
    std::string sColumns = text(ps, TOKEN_HEADER_IXF), sExpr = sColumns;
    for (bool boNull : {false, true}) {
        uint32_t iRc = ~0u;
        sColumns += convertRow(vcol, alltValues(boNull), false, &iRc);
        EXPECT_EQ(iRc, 0);
    }
    for (OutColumn& c : vcol) {
        uint32_t ulType = c.ulIn & 0xFF;
        if (ulType == 8 || ulType == 14) {
            uint32_t ulExpr = ulType == 8 ? 0x20 : 0x21;
            c.ulIn = (c.ulIn & ~0xFFu) | ulExpr;
            c.ulOut = (c.ulOut & ~0xFFu) | ulExpr;
        }
    }
    for (bool boNull : {false, true}) {
        uint32_t iRc = ~0u;
        sExpr += convertRow(vcol, alltValues(boNull), false, &iRc);
        EXPECT_EQ(iRc, 0);
    }
    EXPECT_TRUE(sExpr == sColumns);
    IxfFile f = ixfRead(sExpr);
    ASSERT_EQ(f.sError, "");
    ASSERT_EQ(f.vrow.size(), 2u);
    EXPECT_EQ(rowText(f.vrow[0]), "hello|" + utf16("xyz") + "|1");
    EXPECT_EQ(rowText(f.vrow[1]), "\\N|\\N|1");
}

// The pseudo columns frame every D record: a header before the first column
// of each record and an end after its last, the end naming its header.
TEST_F(IxfSelect, PseudoColumnsFrameEachRecord)
{
    vrktask* ps = select("VC, LVC, I, BL, C");
    ASSERT_NE(ps, nullptr);
    std::vector<OutColumn> vcol = outColumns(ps);
    std::string s;
    for (size_t i = 0; i < vcol.size(); i++) {
        uint32_t ulType = vcol[i].ulIn & 0xFF;
        if (ulType == 0x4E)
            s += "[" + ctlText(vcol[i].pd->pcharConstant) + "]";
        else if (ulType == 0x4D)
            s += "(end of " + std::to_string(vcol[i].pd->iHeaderColumn) + ")";
        else
            s += vcol[i].sName;
        s += " ";
    }
    EXPECT_EQ(s, "[D001    ] VC LVC (end of 0) [D002    ] I BL (end of 4) [D003    ] C (end of 8) ");
}

// A header whose numbers would not fit their fields fails the SELECT with a
// message and leaves no header: here more than 999 D records in a row.
TEST_F(IxfSelect, HeaderNumbersThatDoNotFitAreRefused)
{
    struct Case
    {
        const char* pzcColumn; // repeated
        int iCount;
        const char* pzcOptions;
        const char* pzcRefused;
    };
    const Case cases[] = {
        {"LVC", 999, "", nullptr}, // 999 records: the last number that fits
        {"LVC", 1000, "", "LVC"},  // the 1,000th record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.iCount) + " " + c.pzcColumn);
        std::string sList = "I";
        for (int i = 0; i < c.iCount; i++)
            sList += std::string(", ") + c.pzcColumn;
        uint32_t ulRc = run("GLOBAL DB2 NO;\nUNLOAD TABLESPACE DATATS\n  SELECT " + sList +
                            " FROM DB2INST1.ALLT;\n  FORMAT IXF" + c.pzcOptions + ";\n");
        vrktask* ps = selects(unloads()[0])[0];
        if (c.pzcRefused == nullptr) {
            EXPECT_EQ(orcLevel(ulRc), 0) << strMessages;
            IxfFile f = ixfRead(text(ps, TOKEN_HEADER_IXF));
            ASSERT_EQ(f.sError, "");
            EXPECT_EQ(f.vcol.back().iRecord, std::string(c.pzcColumn) == "LVC" ? c.iCount : 1);
            continue;
        }
        EXPECT_EQ(ulRc, VRKUCIXF_RC_TOO_WIDE) << strPrinted;
        EXPECT_EQ(strMessages,
                  "VRKU445E COLUMN (" + std::string(c.pzcRefused) + ") TYPE NOT YET SUPPORTED IN IXF OUTPUT FORMAT.\n");
        EXPECT_EQ(atom(ps, TOKEN_HEADER_IXF), nullptr);
        EXPECT_EQ(ps->ulFlags & VRKTASK_F_INVALID, VRKTASK_F_INVALID);
    }
}

// ---------------------------------------------------------------------------
// The header of a SELECT built by hand, as the control step leaves it

namespace {

struct HeaderColumn
{
    std::string sName;
    uint32_t ulOut; // IXF output code; its low byte and 0x0800 make the source code
    int32_t iLength;
    uint32_t ulSubType;
    uint16_t usFlags;
    uint16_t usCcsid;
    std::optional<std::string> sDefault;
};

struct TaskDeleter
{
    void operator()(vrktask* p) const { vrktaskDestroy(p); }
};
typedef std::unique_ptr<vrktask, TaskDeleter> Task;

ochar* text850(const std::string& s)
{
    return ocharCreateFromFixed(s.data(), static_cast<int>(s.size()), 850);
}

// A SELECT of table DB2INST1.<sTable> in CCSIDs (819, 819, usDbcs).
Task headerSelect(const std::string& sTable, const std::vector<HeaderColumn>& vcol, uint16_t usDbcs = 0)
{
    tokenInitKeyword();
    Task ps(vrktaskCreateNamed(gapnameTotalToken[TOKEN_SELECT]));
    EXPECT_EQ(vrktaskAddAtom(ps.get(), vrkatomCreateTripleShort(gapnameTotalToken[TOKEN_CCSID], 819, 819, usDbcs,
                                                                nullptr, nullptr)),
              0);
    EXPECT_EQ(
        vrktaskAddAtom(ps.get(), vrkatomCreateChar(gapnameTotalToken[TOKEN_TBNAME], text850(sTable), nullptr, nullptr)),
        0);
    EXPECT_EQ(vrktaskAddAtom(ps.get(), vrkatomCreateChar(gapnameTotalToken[TOKEN_TBQUALIFIER], text850("DB2INST1"),
                                                         nullptr, nullptr)),
              0);
    int32_t iNumero = 1;
    for (const HeaderColumn& c : vcol) {
        VRKCOL* pcolSource = vrkcolCreate(text850(c.sName), iNumero++, nullptr, c.usFlags);
        pcolSource->ulType = (c.ulOut & 0xFF) | ((c.usFlags & COL_NULL) ? 0x0800u : 0u);
        pcolSource->iLength = c.iLength;
        pcolSource->ulSubType = c.ulSubType;
        pcolSource->usCcsid = c.usCcsid;
        if (c.sDefault)
            pcolSource->pcharDefaultText = text850(*c.sDefault);
        VRKCOL* pcolOut = vrkcolClone(pcolSource);
        pcolOut->ulType = c.ulOut;
        vrktask* pecs = vrktaskCreateNamed(gapnameTotalToken[TOKEN_ECSTASK]);
        EXPECT_EQ(vrktaskAddAtom(pecs, vrkatomCreate(gapnameTotalToken[TOKEN_SOURCECOL], AT_VRKCOL, 0,
                                                     reinterpret_cast<uintptr_t>(pcolSource), nullptr, nullptr)),
                  0);
        EXPECT_EQ(vrktaskAddAtom(pecs, vrkatomCreate(gapnameTotalToken[TOKEN_COL], AT_VRKCOL, 0,
                                                     reinterpret_cast<uintptr_t>(pcolOut), nullptr, nullptr)),
                  0);
        EXPECT_EQ(vrktaskAddSubTask(ps.get(), pecs), 0);
    }
    return ps;
}

std::string headerOf(vrktask* ps)
{
    vrkatom* patom = vrktaskGetAtom(ps, gapnameTotalToken[TOKEN_HEADER_IXF]);
    return patom != nullptr ? ctlText(patom->value.pchar) : std::string();
}

} // namespace

// The columns of DB2's own four exports: H, T and C records agree with DB2's
// field by field except where the writer chooses (dates and times, the table
// name, the data source, the key position and the T record's description),
// defaults from the catalog included.
TEST(IxfHeader, AgreesWithDb2sOwnHeadersWhereTheFormatLeavesNoChoice)
{
    std::string sDir = ixfReferenceDir();
    if (sDir.empty())
        FAIL() << "no reference files; looked in " << gstrLooked;
    const uint16_t N = COL_NULL, S = COL_SBCS;
    const std::optional<std::string> sNow = "CURRENT TIMESTAMP";
    struct Case
    {
        const char* pzcFile;
        const char* pzcTable;
        std::vector<HeaderColumn> vcol;
    };
    const Case cases[] = {
        {"nsitra.test1.ixf",
         "TEST1",
         {{"TEST1_ID", 0x8002, 4, 0, 0, 0, {}},
          {"INTCOL", 0x8802, 4, 0, N, 0, {}},
          {"INTCAL_NOTNULL", 0x8002, 4, 0, 0, 0, {}},
          {"CHARCOL15", 0x8807, 15, 15, N | S, 819, {}},
          {"CHARCOL15_NOTNULL", 0x8807, 15, 15, N | S, 819, {}},
          {"VARCHARCOL16", 0x8808, 16, 16, N | S, 819, {}},
          {"VARCHARCOL16_NOTNULL", 0x8208, 16, 16, S, 819, {}}}},
        {"nsitra.test2.ixf",
         "TEST2",
         {{"TS_DEF", 0x880C, 26, 10, N | S, 819, sNow},
          {"TS_NOTNULL_DEF", 0x800C, 26, 10, S, 819, sNow},
          {"TS_NOTNULL", 0x800C, 26, 10, S, 819, {}},
          {"TS", 0x880C, 26, 10, N | S, 819, {}}}},
        {"nsitra.test3.ixf",
         "TEST3",
         {{"SMALLINTCOL", 0x8801, 2, 2, N, 0, {}},
          {"BIGINTCOL", 0x8806, 8, 8, N, 0, {}},
          {"DECIMALCOL", 0x8803, 3, 5 << 8, N, 0, {}},
          {"REALCOL", 0x8805, 4, 4, N, 0, {}},
          {"DOUBLECOL", 0x8804, 8, 8, N, 0, {}}}},
        {"nsitra.test4.ixf",
         "TEST4",
         {{"TIMECOL", 0x880B, 8, 3, N | S, 819, {}},
          {"TIMECOL_NOTNULL", 0x800B, 8, 3, S, 819, {}},
          {"DATECOL", 0x880A, 10, 4, N | S, 819, {}},
          {"DATECOL_NOTNULL", 0x800A, 10, 4, S, 819, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcFile);
        std::string sDb2 = readFile(sDir + "/" + c.pzcFile);
        Task ps = headerSelect(c.pzcTable, c.vcol);
        ASSERT_EQ(vrkucixfWriteHeader(ps.get()), 0u);
        std::string sOurs = headerOf(ps.get());
        std::string sH = ixfRecords(sOurs, 'H')[0], sHDb2 = ixfRecords(sDb2, 'H')[0];
        EXPECT_EQ(ixfDifferingFields(sH, sHDb2, 'H'), "date time");
        std::string sT = ixfRecords(sOurs, 'T')[0], sTDb2 = ixfRecords(sDb2, 'T')[0];
        EXPECT_EQ(ixfDifferingFields(sT, sTDb2, 'T'), "name length name qualifier length qualifier source description");
        std::vector<std::string> vC = ixfRecords(sOurs, 'C'), vCDb2 = ixfRecords(sDb2, 'C');
        ASSERT_EQ(vC.size(), vCDb2.size());
        for (size_t i = 0; i < vC.size(); i++) {
            SCOPED_TRACE(c.vcol[i].sName);
            EXPECT_EQ(ixfDifferingFields(vC[i], vCDb2[i], 'C'), "key");
        }
    }
}

// Every number is checked against its field before anything is written: a
// name, a default value, a record that would not fit fails the SELECT with a
// message and adds no header; the largest that fit are written whole.
TEST(IxfHeader, NumbersThatDoNotFitTheirFieldsAreRefused)
{
    const uint16_t N = COL_NULL, D = COL_DBCS;
    HeaderColumn graphic{"G", 0x880D, 99999, 99999, N | D, 13488, {}}; // 2 + 199,998 bytes
    struct Case
    {
        const char* pzcWhat;
        std::vector<HeaderColumn> vcol;
        const char* pzcMessage; // none: written
    };
    const Case cases[] = {
        {"name of 256 bytes", {{std::string(256, 'N'), 0x8002, 4, 0, 0, 0, {}}}, nullptr},
        {"name of 257 bytes", {{std::string(257, 'N'), 0x8002, 4, 0, 0, 0, {}}}, "COLUMN (NNN"},
        {"default of 254 bytes", {{"C", 0x8007, 254, 254, COL_SBCS, 819, std::string(254, 'd')}}, nullptr},
        {"default of 255 bytes", {{"C", 0x8007, 254, 254, COL_SBCS, 819, std::string(255, 'd')}}, "COLUMN (C)"},
        {"record of 800,008 bytes", {graphic, graphic, graphic, graphic}, nullptr},
        {"record of 1,000,008 bytes", {graphic, graphic, graphic, graphic, graphic}, "COLUMN (G)"},
        {"record length fits data length", {{"G", 0x880D, 100000, 100000, N | D, 13488, {}}}, "COLUMN (G)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        Task ps = headerSelect("T", c.vcol);
        MsgsCapture capture;
        uint32_t ulRc = vrkucixfWriteHeader(ps.get());
        std::string sMessages = capture.text();
        if (c.pzcMessage == nullptr) {
            EXPECT_EQ(ulRc, 0u);
            IxfFile f = ixfRead(headerOf(ps.get()));
            EXPECT_EQ(f.sError, "");
            EXPECT_EQ(f.vcol.size(), c.vcol.size());
            continue;
        }
        EXPECT_EQ(ulRc, VRKUCIXF_RC_TOO_WIDE);
        EXPECT_EQ(sMessages.find(std::string("VRKU445E ") + c.pzcMessage), 0u) << sMessages;
        EXPECT_EQ(vrktaskGetAtom(ps.get(), gapnameTotalToken[TOKEN_HEADER_IXF]), nullptr);
    }
}

// The exact records of one nullable INTEGER: 1,667 + 878 bytes, the H record's
// counts and code pages (13488 written as 1200), the C record's fields.
TEST(IxfHeader, OneNullableIntegerColumn)
{
    Task ps = headerSelect("T", {{"I", 0x8802, 4, 0, COL_NULL, 0, {}}}, 13488);
    ASSERT_EQ(vrkucixfWriteHeader(ps.get()), 0u);
    std::string s = headerOf(ps.get());
    ASSERT_EQ(s.size(), 1667u + 878u);
    EXPECT_EQ(s.substr(0, 26), "000051HIXF0002DB2    02.00");
    EXPECT_EQ(s.substr(40, 17), "000030081901200  ");
    std::string sT = s.substr(57, 1610);
    EXPECT_EQ(sT.substr(0, 13), "001604T001T  ");
    EXPECT_EQ(sT.substr(266, 11), "008DB2INST1");
    EXPECT_EQ(sT.substr(525, 27), "ZAL UNLOAD  CMPC   I00001  ");
    EXPECT_EQ(sT.substr(582), std::string(4 * 257, '\0'));
    std::string sC = s.substr(1667);
    EXPECT_EQ(sC.substr(0, 11), "000872C001I");
    EXPECT_EQ(sC.substr(266, 33), "YNYN R4960000000000     001000001");
    EXPECT_EQ(sC.substr(299, 30), std::string(30, ' '));
    EXPECT_EQ(sC.substr(329), std::string(20 + 3 + 256, '0') + "000" + std::string(254 + 13, '0'));
}

// ---------------------------------------------------------------------------
// Single fields, byte for byte

namespace {

oconvertFunction ixfFunction(uint32_t ulKey)
{
    for (const oconvertTabLine* p = aconvertTabLineIxf; p->pfuncConvert != nullptr; p++)
        if ((uint32_t(p->usTypeIn) << 16 | p->usTypeOut) == ulKey)
            return p->pfuncConvert;
    return nullptr;
}

// Converts one column whose value (or slot) starts the record; the field, and
// the converter's result.
std::pair<std::string, uint32_t> ixfField(uint32_t ulKey, uint32_t ulLength, const std::string& sRecord,
                                          uint16_t usCcsid = 0)
{
    oconvertFunction pfunc = ixfFunction(ulKey);
    EXPECT_NE(pfunc, nullptr) << std::hex << ulKey;
    if (pfunc == nullptr)
        return {"", ~0u};
    UcoreData pd(vrkucoreDataCreate());
    pd->ulKey = ulKey;
    pd->usCcsidIn = pd->usCcsidOut = usCcsid;
    std::string sIn = std::string(8, '\0') + sRecord;
    orowColDef defIn{};
    defIn.ulType = ulKey >> 16;
    defIn.ulLength = ulLength;
    orow* prowIn = orowCreateFromDef(&defIn, 1);
    EXPECT_EQ(orowSetBuffer(prowIn, sIn.data(), sIn.size(), 0), 0);
    orowColDef defOut{};
    defOut.ulType = ulKey & 0xFFFF;
    defOut.iOffset = -1;
    defOut.pData = pd.get();
    orow* prowOut = orowCreateFromDef(&defOut, 1);
    std::string sOut(70000, '\xEE');
    EXPECT_EQ(orowSetBuffer(prowOut, sOut.data(), sOut.size(), 0), 0);
    uint32_t iRc = pfunc(prowIn, prowOut);
    auto ulLen = static_cast<size_t>(prowOut->pcCurrent - prowOut->pcBufferStart);
    EXPECT_EQ(sOut[ulLen], '\xEE') << "written past the field";
    EXPECT_EQ(prowIn->iCurrentColumn, 1);
    EXPECT_EQ(prowOut->iCurrentColumn, 1);
    oconvert cv{0, prowIn, prowOut, &pfunc};
    ixfSameByRecord(&cv, sIn, sOut.substr(0, ulLen), iRc);
    orowDestroy(prowIn);
    orowDestroy(prowOut);
    return {sOut.substr(0, ulLen), iRc};
}

std::string bytes(std::initializer_list<int> l)
{
    std::string s;
    for (int b : l)
        s.push_back(static_cast<char>(b));
    return s;
}

// A varying value's pair (offset 5 past the pair and flag, length), its flag
// byte, then the data.
std::string varRecord(const std::string& sData, int iFlag = 0, int iLength = -1)
{
    int n = iLength < 0 ? static_cast<int>(sData.size()) : iLength;
    return bytes({0, 5, n >> 8 & 0xFF, n & 0xFF, iFlag}) + sData;
}

// A long value's pair and flag, its descriptor (length, data offset at byte 8), the data.
std::string longRecord(const std::string& sData)
{
    auto n = static_cast<uint32_t>(sData.size());
    std::string s = bytes({0, 5, 0, 0, 0});
    s += bytes({0, 0, static_cast<int>(n >> 8), static_cast<int>(n & 0xFF), 0, 0, 0, 0, 0, 0, 0, 17});
    return s + sData;
}

// A LOB slot, its flag, then DB2's descriptor: LOB length at 8, materialised
// length at 12, its offset at 56; the value after it.
std::string lobRecord(const std::string& sValue, uint32_t ulLob, int iFlag = 0)
{
    std::string s = bytes({0, 5, 0, 0, iFlag});
    std::string sDesc(60, '\0');
    be32(sDesc, 8, ulLob);
    be32(sDesc, 12, static_cast<uint32_t>(sValue.size()));
    be32(sDesc, 56, 65);
    return s + sDesc + sValue;
}

// A fetched varying or LOB slot: data offset 12, maximum, length or -1; the
// data, and for a LOB in a file its length behind the name.
std::string fetchedRecord(const std::string& sData, uint32_t ulMax, int32_t iLength, int64_t llLob = -1)
{
    std::string s(12, '\0');
    be32(s, 0, 12);
    be32(s, 4, ulMax);
    be32(s, 8, static_cast<uint32_t>(iLength));
    s += sData;
    if (llLob >= 0) {
        s += std::string(4, '\0');
        be32(s, s.size() - 4, static_cast<uint32_t>(llLob));
    }
    return s;
}

} // namespace

TEST(IxfFields, NumbersStringsLongsLobsAndExpressionResults)
{
    struct Case
    {
        const char* pzcWhat;
        uint32_t ulKey;
        uint32_t ulLength;
        std::string sRecord;
        std::string sField;
        uint32_t iRc;
        uint16_t usCcsid = 0; // of a CLOB kept as stored
    };
    const std::string s1000(1000, 'q');
    // A Shift-JIS character across the 32,700th byte, and a stateful EBCDIC
    // run whose shift-in would pass it.
    const std::string sSjis = std::string(32699, 'a') + "\x82\xA0" + "b";
    const std::string sShift = std::string(32696, '\x81') + "\x0E\x44\x5A\x44\x5B\x0F";
    const Case cases[] = {
        {"SMALLINT -2", 0x00018001, 2, bytes({0xFF, 0xFE}), bytes({0xFE, 0xFF}), 0},
        {"nullable SMALLINT -2", 0x08018801, 2, bytes({0xFF, 0xFE, 0}), bytes({0, 0, 0xFE, 0xFF}), 0},
        {"SMALLINT NULL", 0x08018801, 2, bytes({0xFF, 0xFE, 1}), bytes({0xFF, 0xFF, 0, 0}), 0},
        {"fetched SMALLINT NULL", 0xD8018801, 2, bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF}), bytes({0xFF, 0xFF, 0, 0}),
         0},
        {"INTEGER 1", 0x00028002, 4, bytes({0, 0, 0, 1}), bytes({1, 0, 0, 0}), 0},
        {"BIGINT 258", 0x00068006, 8, bytes({0, 0, 0, 0, 0, 0, 1, 2}), bytes({2, 1, 0, 0, 0, 0, 0, 0}), 0},
        {"DOUBLE 1.0", 0x00048004, 8, bytes({0x3F, 0xF0, 0, 0, 0, 0, 0, 0}), bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}), 0},
        {"REAL 1.0", 0x00058005, 4, bytes({0x3F, 0x80, 0, 0}), bytes({0, 0, 0x80, 0x3F}), 0},
        {"DECIMAL(5,2) -123.45", 0x00038003, 5 << 8 | 2, bytes({0x12, 0x34, 0x5D}), bytes({0x12, 0x34, 0x5D}), 0},
        {"DECIMAL(6,2) 1234.56", 0x00038003, 6 << 8 | 2, bytes({1, 0x23, 0x45, 0x6C}), bytes({1, 0x23, 0x45, 0x6C}), 0},
        // Readers of the format know the signs C and D only.
        {"DECIMAL sign F written C", 0x00038003, 3 << 8 | 0, bytes({0x12, 0x3F}), bytes({0x12, 0x3C}), 0},
        {"DECIMAL sign A written C", 0x00038003, 3 << 8 | 0, bytes({0x12, 0x3A}), bytes({0x12, 0x3C}), 0},
        {"DECIMAL sign E written C", 0x00038003, 3 << 8 | 0, bytes({0x12, 0x3E}), bytes({0x12, 0x3C}), 0},
        {"DECIMAL sign B written D", 0x00038003, 3 << 8 | 0, bytes({0x12, 0x3B}), bytes({0x12, 0x3D}), 0},
        {"fetched nullable DECIMAL sign F", 0xD8038803, 3 << 8 | 0, bytes({0x12, 0x3F, 0, 0, 0, 0}),
         bytes({0, 0, 0x12, 0x3C}), 0},
        {"CHAR(3) as stored", 0x00078007, 3, "a  ", "a  ", 0},
        {"VARCHAR(10) abc", 0x00088008, 10, varRecord("abc"), bytes({3, 0}) + "abc" + std::string(7, '\0'), 0},
        {"VARCHAR(10) abc, actual length", 0x00088208, 10, varRecord("abc"), bytes({3, 0}) + "abc", 0},
        {"empty VARCHAR(10)", 0x00088008, 10, varRecord(""), std::string(12, '\0'), 0},
        {"NULL VARCHAR, actual length", 0x08088A08, 10, varRecord("abc", 1), bytes({0xFF, 0xFF}), 0},
        {"VARCHAR longer than declared", 0x00088008, 2, varRecord("abc"), bytes({2, 0}) + "ab", VRKUCORE_E_VALUE},
        {"VARCHAR outside its row", 0x00088008, 3, varRecord("abc", 0, 200), std::string(5, '\0'), VRKUCORE_E_VALUE},
        {"VARGRAPHIC(5) of 2 characters", 0x000E800E, 5, varRecord(utf16("ab")),
         bytes({2, 0}) + utf16("ab") + std::string(6, '\0'), 0},
        {"LONG VARCHAR of 1,000 bytes", 0x00098009, 32700, longRecord(s1000), bytes({0xE8, 0x03}) + s1000, 0},
        {"LONG VARGRAPHIC of 1,000 bytes", 0x000F800F, 16350, longRecord(s1000), bytes({0xF4, 0x01}) + s1000, 0},
        {"BLOB of 40,000 bytes inline", 0x00108010, 40000, lobRecord(std::string(40000, 'b'), 40000),
         bytes({0xBC, 0x7F, 0, 0}) + std::string(32700, 'b'), VRKUCORE_W_CUT},
        {"BLOB of 40,000 bytes cut to 32,700 before", 0x00108010, 40000, lobRecord(std::string(32700, 'b'), 40000),
         bytes({0xBC, 0x7F, 0, 0}) + std::string(32700, 'b'), VRKUCORE_W_CUT},
        {"fetched CLOB of 50,000 bytes inline", 0xD0118011, 50000, fetchedRecord(std::string(50000, 'c'), 0, 50000),
         bytes({0xBC, 0x7F, 0, 0}) + std::string(32700, 'c'), VRKUCORE_W_CUT},
        {"fetched Shift-JIS CLOB cut between characters", 0xD0118011, 40000,
         fetchedRecord(sSjis, 0, static_cast<int>(sSjis.size())), bytes({0xBB, 0x7F, 0, 0}) + sSjis.substr(0, 32699),
         VRKUCORE_W_CUT, 943},
        {"fetched stateful EBCDIC CLOB cut in a double-byte run", 0xD0118011, 40000,
         fetchedRecord(sShift, 0, static_cast<int>(sShift.size())),
         bytes({0xBC, 0x7F, 0, 0}) + sShift.substr(0, 32699) + "\x0F", VRKUCORE_W_CUT, 930},
        {"fetched DBCLOB of 20,000 characters inline", 0xD0128012, 20000,
         fetchedRecord(std::string(40000, 'd'), 0, 40000), bytes({0xDE, 0x3F, 0, 0}) + std::string(32700, 'd'),
         VRKUCORE_W_CUT},
        {"fetched NULL BLOB file reference", 0xD8108C10, 10, fetchedRecord("", 0, -1),
         bytes({0xFF, 0xFF}) + std::string(268, '\0'), 0},
        {"fetched file name of 255 bytes", 0xD0118411, 10, fetchedRecord(std::string(255, 'n'), 0, 255, 77),
         bytes({0xFF, 0, 0, 0, 77, 0, 0, 0, 2, 0, 0, 0}) + std::string(255, 'n') + std::string(1, '\0'), 0},
        {"fetched NULL CLOB location specifier", 0xD0118511, 10, fetchedRecord("dummy.0.-1/", 0, 11),
         "dummy.0.-1/" + std::string(255 - 11, '\0'), 0},
        {"fetched nullable VARCHAR(20) abc", 0xD8088808, 20, fetchedRecord("ABC", 20, 3),
         bytes({0, 0, 3, 0}) + "ABC" + std::string(17, '\0'), 0},
        {"fetched NULL VARCHAR(20), actual length", 0xD8088A08, 20, fetchedRecord("", 20, -1), bytes({0xFF, 0xFF}), 0},
        {"empty CLOB inline", 0x00118011, 10, lobRecord("", 0), std::string(4, '\0'), 0},
        {"DBCLOB of 10 characters inline", 0x00128012, 10, lobRecord(utf16("0123456789"), 20),
         bytes({10, 0, 0, 0}) + utf16("0123456789"), 0},
        {"NULL BLOB inline", 0x08108810, 10, lobRecord("", 0, 1), bytes({0xFF, 0xFF}), 0},
        {"NULL CLOB file reference", 0x08118C11, 10, lobRecord("", 0, 1), bytes({0xFF, 0xFF}) + std::string(268, '\0'),
         0},
        {"CLOB file reference", 0x00118411, 1000, lobRecord("lobs/c.001.lob", 1000),
         bytes({14, 0, 0, 0, 0xE8, 3, 0, 0, 2, 0, 0, 0}) + "lobs/c.001.lob" + std::string(268 - 12 - 14, '\0'), 0},
        {"NULL CLOB location specifier", 0x08118D11, 10, lobRecord("", 0, 1),
         bytes({0, 0}) + "dummy.0.-1/" + std::string(255 - 11, '\0'), 0},
        {"DBCLOB location specifier", 0x00128512, 10, lobRecord("d.001.0.20/", 20),
         "d.001.0.20/" + std::string(255 - 11, '\0'), 0},
        {"nullable VARCHAR(20) result", 0x08208820, 20, bytes({0, 5, 0}) + "hello" + std::string(15, '\0'),
         bytes({0, 0, 5, 0}) + "hello" + std::string(15, '\0'), 0},
        {"VARCHAR(20) result, actual length", 0x08208A20, 20, bytes({0, 5, 0}) + "hello" + std::string(15, '\0'),
         bytes({0, 0, 5, 0}) + "hello", 0},
        {"NULL VARCHAR(20) result", 0x08208820, 20, bytes({0, 0, 0xFF}) + std::string(20, '\0'),
         bytes({0xFF, 0xFF}) + std::string(22, '\0'), 0},
        {"VARCHAR(20) result that cannot be NULL", 0x00208020, 20, bytes({0, 5, 0xFF}) + "hello" + std::string(15, 0),
         bytes({5, 0}) + "hello" + std::string(15, '\0'), 0},
        {"VARGRAPHIC(10) result of 3 characters", 0x00218021, 10, bytes({0, 6, 0}) + utf16("abc") + std::string(14, 0),
         bytes({3, 0}) + utf16("abc") + std::string(14, '\0'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        auto [sField, iRc] = ixfField(c.ulKey, c.ulLength, c.sRecord, c.usCcsid);
        EXPECT_TRUE(sField == c.sField) << sField.size() << " bytes";
        EXPECT_EQ(iRc, c.iRc);
    }
}

// The table: 117 keys, each once, none shared with another format's table.
// A D record states its length in six digits after its header; one whose
// values made it longer than they can state is refused, not written with a
// wrong length.
TEST(IxfFields, RecordEndStatesTheLengthItCanHold)
{
    struct Case
    {
        size_t ulBody; // bytes written between the header and the end
        std::string sLength;
        uint32_t ulRc;
    };
    const Case cases[] = {{0, "000008", 0}, {123, "000131", 0}, {999991, "999999", 0}, {999992, "", VRKUCORE_E_VALUE}};
    ochar* pcharConstant = ocharCreateFromFixed("D001    ", 8, 850);
    ASSERT_NE(pcharConstant, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ulBody);
        UcoreData pdHeader(vrkucoreDataCreate()), pdEnd(vrkucoreDataCreate());
        pdHeader->pcharConstant = pcharConstant;
        pdEnd->iHeaderColumn = 0;
        orowColDef adefIn[2] = {}, adefOut[2] = {};
        adefIn[0].ulType = 0x004E;
        adefIn[1].ulType = 0x004D;
        for (int i = 0; i < 2; i++) {
            adefOut[i].ulType = 0x8000;
            adefOut[i].iOffset = -1;
        }
        adefOut[0].pData = pdHeader.get();
        adefOut[1].pData = pdEnd.get();
        std::string sIn(8, '\0'), sOut(1000100, '\xEE');
        orow* prowIn = orowCreateFromDef(adefIn, 2);
        orow* prowOut = orowCreateFromDef(adefOut, 2);
        EXPECT_EQ(orowSetBuffer(prowIn, sIn.data(), sIn.size(), 0), 0);
        EXPECT_EQ(orowSetBuffer(prowOut, sOut.data(), sOut.size(), 0), 0);
        EXPECT_EQ(ixfFunction(0x004E8000)(prowIn, prowOut), 0u);
        prowOut->pcCurrent += c.ulBody;
        MsgsCapture msgs;
        EXPECT_EQ(ixfFunction(0x004D8000)(prowIn, prowOut), c.ulRc);
        EXPECT_EQ(prowOut->iCurrentColumn, 2);
        if (c.ulRc == 0)
            EXPECT_EQ(sOut.substr(0, 14), c.sLength + "D001    ");
        else
            EXPECT_EQ(msgs.text(), "VRKU388E ERROR WHILE CONVERTING DATA INTO CCSID 0 (REASON CODE 5)\n");
        pdHeader->pcharConstant = nullptr;
        orowDestroy(prowIn);
        orowDestroy(prowOut);
    }
    ocharDestroy(pcharConstant);
}

TEST(IxfFields, TableHoldsEveryKeyOnce)
{
    std::map<uint32_t, int> mkey;
    int iCount = 0;
    for (const oconvertTabLine* p = aconvertTabLineIxf; p->pfuncConvert != nullptr; p++, iCount++)
        mkey[uint32_t(p->usTypeIn) << 16 | p->usTypeOut]++;
    EXPECT_EQ(iCount, 117);
    EXPECT_EQ(mkey.size(), 117u);
    for (const vrkucoreFormat& format : gakUcoreFormats) {
        if (format.ptabLine == aconvertTabLineIxf)
            continue;
        for (const oconvertTabLine* p = format.ptabLine; p->pfuncConvert != nullptr; p++)
            EXPECT_EQ(mkey.count(uint32_t(p->usTypeIn) << 16 | p->usTypeOut), 0u) << format.pzcName;
    }
}

// D records byte for byte: CHAR(3) NOT NULL and INTEGER NULL make one record
// of 23 bytes per row; a LONG VARCHAR before a SMALLINT makes two, the second
// starting at its first field.
TEST(IxfFields, RecordsAreFramedWithTheirLength)
{
    ASSERT_EQ(vrkucoreInitModule(), 0);
    struct Case
    {
        std::vector<HeaderColumn> vcol;
        std::map<std::string, TestValue> mvalue;
        std::string sRow;
    };
    TestValue abc, one, null, lvc, si;
    abc.sImage = "abc";
    one.sImage = bytes({0, 0, 0, 1});
    null.boNull = true;
    null.sImage = bytes({0, 0, 0, 1});
    lvc.sData = "xy";
    si.sImage = bytes({0, 7});
    const Case cases[] = {
        {{{"C3", 0x8007, 3, 3, COL_SBCS, 819, {}}, {"IN", 0x8802, 4, 0, COL_NULL, 0, {}}},
         {{"C3", abc}, {"IN", one}},
         "000017D001    abc" + bytes({0, 0, 1, 0, 0, 0})},
        {{{"C3", 0x8007, 3, 3, COL_SBCS, 819, {}}, {"IN", 0x8802, 4, 0, COL_NULL, 0, {}}},
         {{"C3", abc}, {"IN", null}},
         "000017D001    abc" + bytes({0xFF, 0xFF, 0, 0, 0, 0})},
        {{{"LV", 0x8009, 32700, 32700, COL_SBCS, 819, {}}, {"S", 0x8001, 2, 0, 0, 0, {}}},
         {{"LV", lvc}, {"S", si}},
         "000012D001    " + bytes({2, 0}) + "xy" + "000010D002    " + bytes({7, 0})},
    };
    for (const Case& c : cases) {
        Task ps = headerSelect("T", c.vcol);
        ASSERT_EQ(vrkucixfWriteHeader(ps.get()), 0u);
        ASSERT_EQ(vrkucixfAddVirtualCol(ps.get()), 0u);
        // The control step gives the ordinary columns their descriptors.
        ochaine* pchaine = vrktaskGetSubTasks(ps.get());
        for (auto* p = static_cast<vrktask*>(pchaine->pitemTop); p != nullptr; p = p->next)
            if (vrktaskGetAtom(p, gapnameTotalToken[TOKEN_COREDATA]) == nullptr) {
                EXPECT_EQ(vrktaskAddAtom(p, vrkatomCreate(gapnameTotalToken[TOKEN_COREDATA], AT_UCOREDATA, 0,
                                                          reinterpret_cast<uintptr_t>(vrkucoreDataCreate()), nullptr,
                                                          nullptr)),
                          0);
            }
        uint32_t iRc = ~0u;
        std::string sRow = convertRow(outColumns(ps.get()), c.mvalue, false, &iRc);
        EXPECT_EQ(iRc, 0);
        EXPECT_TRUE(sRow == c.sRow) << sRow;
        IxfFile f = ixfRead(headerOf(ps.get()) + sRow);
        EXPECT_EQ(f.sError, "");
    }
}
