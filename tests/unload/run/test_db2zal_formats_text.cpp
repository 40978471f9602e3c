// The built program db2zal end to end on the builder's alltypes sample in
// the two text formats: the native unload and the same SELECT through DB2
// (DB2 FORCE) write the same DELIMITED and ASC files and LOB files, and
// readers that know only the formats' rules (separators and delimiters; the
// positions that the generated LOAD statement names) give back the
// manifest's rows. An EBCDIC DELIMITED file is converted whole with uconv.
#include "../convert/asc_reader.h"
#include "../convert/del_reader.h"
#include "../ixf_reader.h"
#include "db2zal_fixture.h"
#include "floattext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace db2zaltest;

// How a column's manifest text compares with a field.
enum Kind
{
    kInt,
    kDec,
    kReal,
    kDouble,
    kText, // character and graphic types, in the output's code page
    kBits, // FOR BIT DATA and BLOB: the bytes themselves
    kIso,  // dates, times and timestamps in their ISO forms
    kClob,
    kDbclob,
};

struct Column
{
    const char* pzcName;
    Kind kind;
    bool boLob = false;
};

// TEST.ALLTYPES in table order. C_CP850, a column whose code page differs from
// the database's, is left to a native run: the SQL path sees the database's.
const Column kColumns[] = {
    {"ID", kInt},
    {"C_SMALLINT", kInt},
    {"C_BIGINT", kInt},
    {"C_DEC", kDec},
    {"C_DEC_EVEN", kDec},
    {"C_REAL", kReal},
    {"C_DOUBLE", kDouble},
    {"C_CHAR", kText},
    {"C_VARCHAR", kText},
    {"C_CHAR_BIT", kBits},
    {"C_VARCHAR_BIT", kBits},
    {"C_LONGVARCHAR", kText},
    {"C_GRAPHIC", kText},
    {"C_VARGRAPHIC", kText},
    {"C_LONGVARGRAPHIC", kText},
    {"C_DATE", kIso},
    {"C_TIME", kIso},
    {"C_TIMESTAMP", kIso},
    {"C_BLOB", kBits, true},
    {"C_CLOB", kClob, true},
    {"C_DBCLOB", kDbclob, true},
};
constexpr size_t kCp850 = 21; // manifest index of C_CP850

const std::string kNull = "\\N";

std::string selectList(const std::vector<Column>& vcol)
{
    std::string str;
    for (const Column& c : vcol)
        str += (str.empty() ? "" : ", ") + std::string(c.pzcName);
    return str;
}

std::vector<Column> allColumns()
{
    return std::vector<Column>(std::begin(kColumns), std::end(kColumns));
}

std::string unhex(const std::string& str)
{
    std::string strOut;
    for (size_t i = 0; i + 1 < str.size(); i += 2)
        strOut += static_cast<char>(std::stoi(str.substr(i, 2), nullptr, 16));
    return strOut;
}

// UTF-8 to UTF-16 big-endian, the database's double-byte form.
std::string utf16be(const std::string& str)
{
    std::string strOut;
    for (size_t i = 0; i < str.size();) {
        unsigned char c = static_cast<unsigned char>(str[i]);
        int iMore = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        uint32_t ul = iMore == 0 ? c : c & (0x3F >> iMore);
        for (int k = 1; k <= iMore && i + k < str.size(); k++)
            ul = (ul << 6) | (static_cast<unsigned char>(str[i + k]) & 0x3F);
        i += 1 + iMore;
        auto put = [&](uint32_t u) {
            strOut += static_cast<char>(u >> 8);
            strOut += static_cast<char>(u & 0xFF);
        };
        if (ul >= 0x10000) {
            put(0xD800 + ((ul - 0x10000) >> 10));
            put(0xDC00 + ((ul - 0x10000) & 0x3FF));
        } else
            put(ul);
    }
    return strOut;
}

// strtod, since std::stod refuses the subnormal values of the sample.
double number(const std::string& str)
{
    return std::strtod(str.c_str(), nullptr);
}

// A DECIMAL field of either format ("+00000001.500", "-0000000007.") as the
// manifest writes the value ("1.500", "-7").
std::string decimalValue(const std::string& strField)
{
    std::string str = strField;
    bool boNeg = !str.empty() && str[0] == '-';
    if (!str.empty() && (str[0] == '+' || str[0] == '-'))
        str.erase(0, 1);
    size_t ulZeros = 0;
    while (ulZeros + 1 < str.size() && str[ulZeros] == '0' && str[ulZeros + 1] != '.')
        ulZeros++;
    str.erase(0, ulZeros);
    if (!str.empty() && str.back() == '.')
        str.pop_back();
    return (boNeg ? "-" : "") + str;
}

std::string rstrip(std::string str, const std::string& strSet)
{
    size_t ul = str.find_last_not_of(strSet);
    str.erase(ul == std::string::npos ? 0 : ul + 1);
    return str;
}

std::vector<std::vector<std::string>> manifestRows(const std::string& strDb)
{
    std::vector<std::vector<std::string>> v;
    std::istringstream in(readFile(strDb + "/manifest/TEST.ALLTYPES.NODE0000.txt"));
    for (std::string strLine; std::getline(in, strLine);)
        v.push_back(split(strLine, '\t'));
    return v;
}

// A character field of the output as UTF-8 text.
typedef std::string (*TextDecoder)(const std::string&);

std::string asIs(const std::string& str)
{
    return str;
}

// The field of a DELIMITED column against its manifest text: numbers as
// the format writes them, texts decoded, LOB files read when the field names
// one.
void expectDelField(const Column& c, const std::optional<std::string>& field, const std::string& strManifest,
                    TextDecoder decode, int iLobs = 0, const std::string& strLobs = "")
{
    SCOPED_TRACE(c.pzcName);
    bool boLobFiles = c.boLob && iLobs > 0;
    if (strManifest == kNull) {
        // A LOB location specifier names no file for a NULL.
        if (c.boLob && iLobs == 2)
            EXPECT_EQ(field, std::optional<std::string>("dummy.0.-1/"));
        else
            EXPECT_FALSE(field.has_value()) << *field;
        return;
    }
    ASSERT_TRUE(field.has_value());
    std::string str = *field;
    if (boLobFiles && iLobs == 1)
        str = readFile(str);
    else if (boLobFiles) {
        // name.offset.length/ of a file in the LOB directory
        std::vector<std::string> v = split(str, '.');
        ASSERT_GE(v.size(), 3u) << str;
        ASSERT_EQ(str.back(), '/') << str;
        std::string strName = str.substr(0, str.size() - v[v.size() - 2].size() - v.back().size() - 2);
        str = readFile(strLobs + "/" + strName)
                  .substr(std::stoul(v[v.size() - 2]), std::stoul(v.back().substr(0, v.back().size() - 1)));
    }
    switch (c.kind) {
    case kInt:
    case kIso: EXPECT_EQ(str, strManifest); break;
    case kDec: EXPECT_EQ(decimalValue(str), strManifest) << str; break;
    case kReal: EXPECT_EQ(str, floattext::delimited(static_cast<float>(number(strManifest)), true)); break;
    case kDouble: EXPECT_EQ(str, floattext::delimited(number(strManifest), false)); break;
    case kText: EXPECT_EQ(decode(str), unescape(strManifest)); break;
    case kBits: EXPECT_EQ(str, unhex(strManifest)); break;
    case kClob: EXPECT_EQ(boLobFiles ? str : decode(str), unescape(strManifest)); break;
    // A LOB file holds the value as the database keeps it.
    case kDbclob:
        EXPECT_EQ(boLobFiles ? str : decode(str), boLobFiles ? utf16be(unescape(strManifest)) : unescape(strManifest));
        break;
    }
}

// The ASC field of a column (value area and indicator) against its manifest
// text; a NULL shows only in the indicator. A binary value is padded with
// X'00', the rest with blanks.
void expectAscField(const Column& c, const std::string& strValue, char cIndicator, const std::string& strManifest,
                    bool boLobFiles)
{
    SCOPED_TRACE(c.pzcName);
    EXPECT_EQ(cIndicator, strManifest == kNull ? 'Y' : 'N');
    if (strManifest == kNull)
        return;
    if (c.kind == kBits && !(c.boLob && boLobFiles)) {
        std::string strWant = unhex(strManifest);
        EXPECT_EQ(strValue.substr(0, strWant.size()), strWant);
        EXPECT_EQ(strValue.find_first_not_of('\0', strWant.size()), std::string::npos) << "padded with X'00'";
        return;
    }
    std::string str = rstrip(strValue, " ");
    if (c.boLob && boLobFiles)
        str = readFile(str);
    std::string strTrim = str.substr(std::min(str.find_first_not_of(' '), str.size()));
    switch (c.kind) {
    case kInt:
    case kIso: EXPECT_EQ(strTrim, strManifest); break;
    case kDec: EXPECT_EQ(decimalValue(strTrim), strManifest) << str; break;
    case kReal: EXPECT_EQ(strTrim, floattext::scientific(static_cast<float>(number(strManifest)), true)); break;
    case kDouble: EXPECT_EQ(strTrim, floattext::scientific(number(strManifest), false)); break;
    // Converted values are filled up with the output's blank behind their pad.
    case kText: EXPECT_EQ(rstrip(str, " "), rstrip(unescape(strManifest), " ")); break;
    case kBits: EXPECT_EQ(str, unhex(strManifest)); break;
    case kClob: EXPECT_EQ(str, unescape(strManifest)); break;
    case kDbclob:
        if (boLobFiles)
            EXPECT_EQ(str, utf16be(unescape(strManifest)));
        else
            EXPECT_EQ(rstrip(str, " "), unescape(strManifest));
        break;
    }
}

// The LOB files of a directory by name, and the directory emptied.
std::map<std::string, std::string> takeFiles(const std::string& strDir)
{
    std::map<std::string, std::string> m;
    for (const auto& entry : fs::directory_iterator(strDir))
        m[entry.path().filename().string()] = readFile(entry.path().string());
    fs::remove_all(strDir);
    fs::create_directories(strDir);
    return m;
}

class Db2zalFormatsText : public Db2zalFixture
{
protected:
    static inline std::string gastrDb[2]; // the SMS and the DMS database of the suite

    static void SetUpTestSuite()
    {
        Db2zalFixture::SetUpTestSuite();
        gastrDb[0].clear();
        gastrDb[1].clear();
    }

    // The alltypes sample without its other tables, TEST.ALLTYPES in the SMS
    // tablespace or in a DMS one with its LOBs in a DMS long tablespace.
    static const std::string& database(bool boDms)
    {
        std::string& strDb = gastrDb[boDms ? 1 : 0];
        if (strDb.empty()) {
            std::string strEdit = "d['tables']=[t for t in d['tables'] if t['name']=='ALLTYPES']\n";
            if (boDms)
                strEdit += "d['tables'][0]['tablespace']='DMSDATA'\nd['tables'][0]['long_tablespace']='DMSLONG'\n";
            strDb = sharedSample("alltypes", boDms ? "alltypes_dms" : "alltypes_sms", strEdit);
        }
        return strDb;
    }

    static std::string control(bool boDms, bool boSql, const std::string& strSelect, const std::string& strOutput)
    {
        return std::string("GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO") + (boSql ? " DB2 FORCE" : "") +
               ";\nUNLOAD TABLESPACE " + (boDms ? "DMSDATA" : "USERSPACE1") + "\n  SELECT " + strSelect +
               " FROM TEST.ALLTYPES;\n  " + strOutput + ";\n";
    }
};

// Columns whose catalog code page is not the database's (EBCDIC 930, 290 and
// 16684 in a Unicode database) and graphic results of functions: DB2 sends
// them in the database's code pages, so the SELECT run by DB2 writes the
// file of the native unload, its ASC fields as wide and as padded as the
// native ones (those of the column's own code page converted), and
// VARGRAPHIC of a mixed CHAR keeps the blanks its pages hold, not those of
// the text DB2 sends. (An ASC field of a function over a 16684 column is
// padded natively with that code page's blank, which DB2's description does
// not tell.)
TEST_F(Db2zalFormatsText, ColumnsOfOtherCodePagesThroughDb2WriteTheNativeFile)
{
    std::string strDb = sharedSample("variants", "variants_cp");
    struct Case
    {
        const char* pzcFormat;
        const char* pzcSelect;
    };
    const Case cases[] = {
        {"DELIMITED", "ID, M, VM, S, VS, G, VG, LG, VARGRAPHIC(VG), GRAPHIC(VM), VARGRAPHIC(M)"},
        {"ASC", "ID, M, VM, S, VS, G, VG, LG, DB, GRAPHIC(VM), VARGRAPHIC(M)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcFormat);
        std::string astrFile[2];
        for (bool boSql : {false, true}) {
            std::string strFile = gstrRoot + (boSql ? "/cp_sql." : "/cp_native.") + c.pzcFormat;
            Result r = run(strDb, std::string("GLOBAL CONNECT TO VARIANTS LOCK NO QUIESCE NO") +
                                      (boSql ? " DB2 FORCE" : "") + ";\nUNLOAD TABLESPACE SMSEBC\n  SELECT " +
                                      c.pzcSelect + " FROM VAR.EBCDIC;\n  OUTPUT(\"" + strFile +
                                      "\") CCSID(1208)\n  FORMAT " + c.pzcFormat + ";\n");
            EXPECT_LE(r.iStatus, 4) << r.strOutput;
            astrFile[boSql] = readFile(strFile);
        }
        EXPECT_FALSE(astrFile[0].empty());
        EXPECT_EQ(astrFile[1], astrFile[0]);
    }
    // "ABC" and U+65E5 U+672C of a 930 column, U+6771 U+4EAC of a 16684 one;
    // VARGRAPHIC of U+65E5 in CHAR(12) keeps the 8 blanks after its shift bytes.
    std::string str = readFile(gstrRoot + "/cp_native.DELIMITED");
    EXPECT_NE(str.find("1,\"ABC \xE6\x97\xA5\xE6\x9C\xAC  \""), std::string::npos) << str;
    EXPECT_NE(str.find("\"\xE6\x9D\xB1\xE4\xBA\xAC"), std::string::npos) << str;
    EXPECT_NE(str.find(",\"\xE6\x97\xA5        \"\n"), std::string::npos) << str;
}

TEST_F(Db2zalFormatsText, DelimitedOfBothPathsIsTheSameFileAndReadsBackAsTheManifest)
{
    struct Case
    {
        bool boDms;
        int iLobs; // 0 inline, 1 a file per LOB, 2 location specifiers in one file
    };
    const Case cases[] = {{false, 0}, {false, 1}, {false, 2}, {true, 0}, {true, 1}, {true, 2}};
    std::vector<Column> vcol = allColumns();
    std::string strFile = gstrRoot + "/alltypes.del", strLobs = gstrRoot + "/lobs";
    for (const Case& c : cases) {
        const char* apzcLobs[] = {" inline", " LOB files", " LLS"};
        SCOPED_TRACE(std::string(c.boDms ? "DMS" : "SMS") + apzcLobs[c.iLobs]);
        std::string strDb = database(c.boDms);
        std::vector<std::vector<std::string>> vrow = manifestRows(strDb);
        ASSERT_EQ(vrow.size(), 5u);
        fs::remove_all(strLobs);
        fs::create_directories(strLobs);
        std::string strOutput = "OUTPUT(\"" + strFile + "\")";
        if (c.iLobs > 0)
            strOutput += " LOB IN(\"" + strLobs + "/\") LOBFILE(\"lob\")";
        strOutput += "\n  FORMAT DELIMITED CCSID(1208)";
        if (c.iLobs == 2)
            strOutput += " OPTIONS LLS ON";
        std::string astrText[2];
        std::map<std::string, std::string> amLobs[2];
        for (int iSql = 0; iSql < 2; iSql++) {
            SCOPED_TRACE(iSql ? "DB2 FORCE" : "native");
            Result r = run(strDb, control(c.boDms, iSql == 1, selectList(vcol), strOutput));
            EXPECT_EQ(r.iStatus, 0) << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS ON"), std::string::npos)
                << r.strOutput;
            astrText[iSql] = readFile(strFile);
            std::optional<std::vector<DelFields>> records = delReadFile(astrText[iSql], ',', '"', "\n");
            ASSERT_TRUE(records.has_value()) << astrText[iSql];
            ASSERT_EQ(records->size(), vrow.size());
            for (size_t ulRow = 0; ulRow < vrow.size(); ulRow++) {
                SCOPED_TRACE("row " + vrow[ulRow][0]);
                ASSERT_EQ((*records)[ulRow].size(), vcol.size());
                for (size_t ul = 0; ul < vcol.size(); ul++)
                    expectDelField(vcol[ul], (*records)[ulRow][ul], vrow[ulRow][ul], asIs, c.iLobs, strLobs);
            }
            amLobs[iSql] = takeFiles(strLobs);
            EXPECT_EQ(amLobs[iSql].empty(), c.iLobs == 0);
        }
        EXPECT_EQ(astrText[0], astrText[1]);
        EXPECT_EQ(amLobs[0], amLobs[1]);
    }
}

TEST_F(Db2zalFormatsText, AscOfBothPathsIsTheSameFileAtThePositionsOfItsLoadStatement)
{
    struct Case
    {
        bool boDms;
        bool boLobFiles;
        const char* pzcOptions; // indicators after the values, or on every column
    };
    const Case cases[] = {{false, false, ""},
                          {false, true, ""},
                          {true, false, ""},
                          {false, false, " OPTIONS NULLPOS AFTER"},
                          {false, true, " OPTIONS NULLID YES"}};
    std::vector<Column> vcol = allColumns();
    std::string strFile = gstrRoot + "/alltypes.asc", strLoad = gstrRoot + "/alltypes.load",
                strLobs = gstrRoot + "/lobs";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.boDms ? "DMS" : "SMS") + (c.boLobFiles ? " LOB files" : " inline") + c.pzcOptions);
        std::string strDb = database(c.boDms);
        std::vector<std::vector<std::string>> vrow = manifestRows(strDb);
        ASSERT_EQ(vrow.size(), 5u);
        fs::remove_all(strLobs);
        fs::create_directories(strLobs);
        std::string strOutput = "OUTPUT(\"" + strFile + "\") LOADFILE(\"" + strLoad + "\")";
        if (c.boLobFiles)
            strOutput += " LOB IN(\"" + strLobs + "/\") LOBFILE(\"lob\")";
        strOutput += std::string("\n  FORMAT ASC CCSID(1208)") + c.pzcOptions;
        std::string astrText[2], astrLoad[2];
        std::map<std::string, std::string> amLobs[2];
        for (int iSql = 0; iSql < 2; iSql++) {
            SCOPED_TRACE(iSql ? "DB2 FORCE" : "native");
            fs::remove(strLoad);
            Result r = run(strDb, control(c.boDms, iSql == 1, selectList(vcol), strOutput));
            // LONG VARGRAPHIC is wider than a loader field (VRKU440E): a warning.
            EXPECT_EQ(r.iStatus, 4) << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS ON"), std::string::npos)
                << r.strOutput;
            // Both paths name the LOB columns by their place in the select list.
            if (!c.boLobFiles) {
                for (const char* pzcColumn : {"19\n", "20\n"})
                    EXPECT_NE(r.strOutput.find(std::string("VRKU441W LOB VALUE TOO LONG (> 32700) - TRUNCATION WILL "
                                                           "BE DONE FOR COLUMN ") +
                                               pzcColumn),
                              std::string::npos)
                        << r.strOutput;
            }
            astrText[iSql] = readFile(strFile);
            astrLoad[iSql] = readFile(strLoad);
            AscLayout layout = ascLayout(astrLoad[iSql]);
            ASSERT_EQ(layout.vField.size(), vcol.size()) << astrLoad[iSql];
            ASSERT_EQ(layout.vIndicator.size(), vcol.size()) << astrLoad[iSql];
            ASSERT_GT(layout.ulRecord, 0u) << astrLoad[iSql];
            ASSERT_EQ(astrText[iSql].size(), vrow.size() * layout.ulRecord) << astrLoad[iSql];
            for (size_t ulRow = 0; ulRow < vrow.size(); ulRow++) {
                SCOPED_TRACE("row " + vrow[ulRow][0]);
                std::string strRecord = astrText[iSql].substr(ulRow * layout.ulRecord, layout.ulRecord);
                for (size_t ul = 0; ul < vcol.size(); ul++) {
                    auto [ulFrom, ulTo] = layout.vField[ul];
                    ASSERT_TRUE(ulFrom >= 1 && ulFrom <= ulTo && ulTo <= layout.ulRecord) << astrLoad[iSql];
                    size_t ulIndicator = layout.vIndicator[ul];
                    // Columns without an indicator cannot be NULL.
                    char cIndicator = ulIndicator == 0 ? 'N' : strRecord.at(ulIndicator - 1);
                    expectAscField(vcol[ul], strRecord.substr(ulFrom - 1, ulTo - ulFrom + 1), cIndicator,
                                   vrow[ulRow][ul], c.boLobFiles);
                }
            }
            amLobs[iSql] = takeFiles(strLobs);
        }
        EXPECT_EQ(astrText[0], astrText[1]);
        EXPECT_EQ(astrLoad[0], astrLoad[1]);
        EXPECT_EQ(amLobs[0], amLobs[1]);
    }
}

// Doubled delimiters, another separator and NULLs of delimited columns as two
// delimiters, by both paths.
TEST_F(Db2zalFormatsText, DelimitedOptionsReadBackByBothPaths)
{
    std::string strDb = sharedSample("alltypes", "alltypes_quotes",
                                     "d['tables']=[t for t in d['tables'] if t['name']=='ALLTYPES']\n"
                                     "d['tables'][0]['rows'].append({'ID':6,'C_DEC_EVEN':1,'C_CHAR':'a\"b',"
                                     "'C_VARCHAR':'say \"hi\";','C_LONGVARCHAR':'\"','C_CLOB':'x\"\"y'})\n");
    std::vector<std::vector<std::string>> vrow = manifestRows(strDb);
    ASSERT_EQ(vrow.size(), 6u);
    const size_t aulIndex[] = {0, 3, 7, 8, 11, 15, 16, 19};
    std::vector<Column> vcol;
    for (size_t ul : aulIndex)
        vcol.push_back(kColumns[ul]);
    std::string strFile = gstrRoot + "/options.del";
    std::string astrText[2];
    for (int iSql = 0; iSql < 2; iSql++) {
        SCOPED_TRACE(iSql ? "DB2 FORCE" : "native");
        Result r =
            run(strDb, control(false, iSql == 1, selectList(vcol),
                               "OUTPUT(\"" + strFile +
                                   "\")\n  FORMAT DELIMITED SEP ';' NULL DELIM CCSID(1208) OPTIONS DOUBLE DELIM ON"));
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
        astrText[iSql] = readFile(strFile);
    }
    EXPECT_EQ(astrText[0], astrText[1]);
    std::optional<std::vector<DelFields>> records = delReadFile(astrText[0], ';', '"', "\n");
    ASSERT_TRUE(records.has_value()) << astrText[0];
    ASSERT_EQ(records->size(), vrow.size());
    for (size_t ulRow = 0; ulRow < vrow.size(); ulRow++) {
        SCOPED_TRACE("row " + vrow[ulRow][0]);
        ASSERT_EQ((*records)[ulRow].size(), vcol.size());
        for (size_t ul = 0; ul < vcol.size(); ul++) {
            const std::string& strManifest = vrow[ulRow][aulIndex[ul]];
            // Numbers and dates have no delimiters, so their NULLs stay empty.
            bool boDelimited =
                vcol[ul].kind != kInt && vcol[ul].kind != kDec && std::string(vcol[ul].pzcName) != "C_DATE";
            if (strManifest == kNull && boDelimited)
                EXPECT_EQ((*records)[ulRow][ul], std::optional<std::string>("")) << vcol[ul].pzcName;
            else
                expectDelField(vcol[ul], (*records)[ulRow][ul], strManifest, asIs);
        }
    }
}

// Inline LOBs longer than a field can hold are cut with a warning: every row
// is still written, by both paths, and the run ends with status 4.
TEST_F(Db2zalFormatsText, CutInlineLobsAreWrittenWithAWarningByBothPaths)
{
    const std::string strClob = [] {
        std::string str;
        for (int i = 0; i < 20000; i++)
            str += "ab";
        return str;
    }();
    // The long row comes first, so that rows follow the one with the cuts.
    std::string strDb =
        sharedSample("alltypes", "alltypes_long",
                     "d['tables']=[t for t in d['tables'] if t['name']=='ALLTYPES']\n"
                     "d['tables'][0]['rows'].insert(0,{'ID':0,'C_DEC_EVEN':1,'C_BLOB':{'hex':'41'*40000},"
                     "'C_CLOB':'ab'*20000,'C_LONGVARCHAR':'L'*32700})\n");
    std::vector<std::vector<std::string>> vrow = manifestRows(strDb);
    ASSERT_EQ(vrow.size(), 6u);
    const std::vector<Column> vcol = {kColumns[0], kColumns[18], kColumns[19], kColumns[11]};
    // IXF cuts its inline LOBs as the text formats do, rather than stop the
    // table at its first long value.
    for (const char* pzcFormat : {"DELIMITED", "ASC", "IXF"}) {
        SCOPED_TRACE(pzcFormat);
        std::string strFile = gstrRoot + "/long." + pzcFormat;
        std::string astrText[2];
        for (int iSql = 0; iSql < 2; iSql++) {
            SCOPED_TRACE(iSql ? "DB2 FORCE" : "native");
            Result r = run(strDb, control(false, iSql == 1, selectList(vcol),
                                          "OUTPUT(\"" + strFile + "\")\n  FORMAT " + pzcFormat + " CCSID(1208)"));
            EXPECT_EQ(r.iStatus, 4) << r.strOutput;
            for (const char* pzcColumn : {"2\n", "3\n"})
                EXPECT_NE(r.strOutput.find(std::string("VRKU441W LOB VALUE TOO LONG (> 32700) - TRUNCATION WILL BE "
                                                       "DONE FOR COLUMN ") +
                                           pzcColumn),
                          std::string::npos)
                    << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU410I ZAL UTILITY HAS UNLOADED 6 ROWS ON"), std::string::npos)
                << r.strOutput;
            astrText[iSql] = readFile(strFile);
        }
        if (std::string(pzcFormat) == "IXF") {
            // But for the H and A records' times of the run.
            ASSERT_GT(astrText[0].size(), 57u);
            EXPECT_TRUE(ixfWithoutClock(astrText[0]) == ixfWithoutClock(astrText[1])) << "the paths differ";
            // The cut values whole in the first row's D record.
            EXPECT_NE(astrText[0].find(strClob.substr(0, 32700)), std::string::npos);
            EXPECT_EQ(astrText[0].find(strClob.substr(0, 32701)), std::string::npos);
            continue;
        }
        EXPECT_EQ(astrText[0], astrText[1]);
        if (std::string(pzcFormat) == "ASC") {
            // Records of one length, the first holding the cut values whole.
            ASSERT_EQ(astrText[0].size() % vrow.size(), 0u);
            std::string strFirst = astrText[0].substr(0, astrText[0].size() / vrow.size());
            EXPECT_NE(strFirst.find("N" + std::string(32700, 'A') + "N" + strClob.substr(0, 32700) + "N"),
                      std::string::npos);
            continue;
        }
        std::optional<std::vector<DelFields>> records = delReadFile(astrText[0], ',', '"', "\n");
        ASSERT_TRUE(records.has_value());
        ASSERT_EQ(records->size(), vrow.size());
        EXPECT_EQ((*records)[0][1], std::string(32700, 'A'));
        EXPECT_EQ((*records)[0][2], strClob.substr(0, 32700));
        EXPECT_EQ((*records)[0][3], std::string(32700, 'L'));
        for (size_t ulRow = 1; ulRow < vrow.size(); ulRow++) {
            SCOPED_TRACE("row " + vrow[ulRow][0]);
            const size_t aulIndex[] = {0, 18, 19, 11};
            for (size_t ul = 0; ul < vcol.size(); ul++)
                expectDelField(vcol[ul], (*records)[ulRow][ul], vrow[ulRow][aulIndex[ul]], asIs);
        }
    }
}

// uconv's conversion of an EBCDIC 37 text to UTF-8; empty when uconv fails.
std::string fromEbcdic(const std::string& str)
{
    static int i = 0;
    std::string strIn = "/tmp/db2zal_uconv_" + std::to_string(getpid()) + "_" + std::to_string(i++);
    std::ofstream(strIn, std::ios::binary) << str;
    std::string strCommand = "uconv -f ibm-37 -t utf-8 " + quote(strIn) + " > " + quote(strIn + ".out");
    int iRc = std::system(strCommand.c_str());
    std::string strOut = iRc == 0 ? readFile(strIn + ".out") : "";
    fs::remove(strIn);
    fs::remove(strIn + ".out");
    return strOut;
}

// The whole record is EBCDIC: character data, separator, delimiter, record
// end and the digits, signs and points of numbers, dates and times, so that
// the file converted from EBCDIC 37 as a whole reads back as the manifest.
TEST_F(Db2zalFormatsText, EbcdicDelimitedIsEbcdicAsAWhole)
{
    if (std::system("uconv --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "uconv (icu-devtools) is not installed";
    std::vector<Column> vcol;
    std::vector<size_t> vIndex;
    for (const char* pzcName : {"ID", "C_SMALLINT", "C_DEC", "C_REAL", "C_DOUBLE", "C_CHAR", "C_VARCHAR",
                                "C_LONGVARCHAR", "C_VARGRAPHIC", "C_DATE", "C_TIME", "C_TIMESTAMP", "C_CLOB"}) {
        for (size_t ul = 0; ul < std::size(kColumns); ul++)
            if (std::string(kColumns[ul].pzcName) == pzcName) {
                vcol.push_back(kColumns[ul]);
                vIndex.push_back(ul);
            }
    }
    vcol.push_back({"C_CP850", kText});
    vIndex.push_back(kCp850);
    std::string strDb = database(false);
    std::vector<std::vector<std::string>> vrow = manifestRows(strDb);
    std::string strFile = gstrRoot + "/ebcdic.del";
    Result r =
        run(strDb, control(false, false, selectList(vcol), "OUTPUT(\"" + strFile + "\")\n  FORMAT DELIMITED EBCDIC"));
    EXPECT_EQ(r.iStatus, 0) << r.strOutput;
    std::string strText = readFile(strFile);
    ASSERT_EQ(fromEbcdic("\x6B\x7F\x25"), ",\"\n");
    // No byte of the file is left ASCII: every digit is X'F0' to X'F9'.
    EXPECT_EQ(strText.find_first_of("0123456789"), std::string::npos);
    std::optional<std::vector<DelFields>> records = delReadFile(fromEbcdic(strText), ',', '"', "\n");
    ASSERT_TRUE(records.has_value()) << strText;
    ASSERT_EQ(records->size(), vrow.size());
    for (size_t ulRow = 0; ulRow < vrow.size(); ulRow++) {
        SCOPED_TRACE("row " + vrow[ulRow][0]);
        ASSERT_EQ((*records)[ulRow].size(), vcol.size());
        for (size_t ul = 0; ul < vcol.size(); ul++)
            expectDelField(vcol[ul], (*records)[ulRow][ul], vrow[ulRow][vIndex[ul]], asIs);
    }
}

// DELIMITED needs a one-byte separator and delimiter: a UTF-16 mixed code
// page, which only an installation's scheme could give, is refused before any
// row is written, where the start reads the scheme.
TEST_F(Db2zalFormatsText, DelimitedRefusesAUtf16MixedCodePage)
{
    std::string strDb = database(false);
    std::string strFile = gstrRoot + "/utf16.del";
    fs::remove(strFile);
    Result r =
        run(strDb, control(false, false, "ID, C_VARCHAR", "OUTPUT(\"" + strFile + "\")\n  FORMAT DELIMITED ASCII"),
            "printf '[scheme]\\nascii = 1200,1200,1200\\n' >>top/cfg/db2zal.locale");
    EXPECT_EQ(r.iStatus, 8) << r.strOutput;
    // The scheme is refused at start, before a format sees it.
    EXPECT_NE(r.strOutput.find("db2zal.locale ([scheme] ascii = 1200,1200,1200: CCSID 1200, the first of the three, "
                               "is a double-byte code page"),
              std::string::npos)
        << r.strOutput;
    EXPECT_FALSE(fs::exists(strFile));
}

} // namespace
