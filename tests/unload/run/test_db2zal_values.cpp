// The built program db2zal end to end on a builder table of edge values of
// every column type (the largest and smallest numbers, empty and NULL
// values, delimiters, separators and line ends inside values, characters an
// output code page lacks), unloaded by both paths into the four formats: each
// file read back by readers that know only the formats' rules gives the
// builder's manifest, the DELIMITED file also through PostgreSQL's COPY into
// typed columns, and a character without equivalent in the output code page
// ends the unit with a warning that names the column and the count.
#include "../../unload/ixf_reader.h"
#include "../../unload/load/tia_reader.h"
#include "../convert/asc_reader.h"
#include "../convert/del_reader.h"
#include "db2zal_fixture.h"
#include "files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace db2zaltest;

// VALUES.EDGE: one column of each type, its rows at the edges of the types.
const char* const kTable = R"json({"schema": "VALUES", "name": "EDGE", "tablespace": "USERSPACE1",
 "columns": [{"name": "ID", "type": "INTEGER", "not_null": true},
  {"name": "SI", "type": "SMALLINT"}, {"name": "BI", "type": "BIGINT"},
  {"name": "DC", "type": "DECIMAL(31,2)"}, {"name": "R", "type": "REAL"}, {"name": "D", "type": "DOUBLE"},
  {"name": "C", "type": "CHAR(6)"}, {"name": "VC", "type": "VARCHAR(30)"}, {"name": "LVC", "type": "LONG VARCHAR"},
  {"name": "G", "type": "GRAPHIC(4)"}, {"name": "VG", "type": "VARGRAPHIC(20)"},
  {"name": "DT", "type": "DATE"}, {"name": "TM", "type": "TIME"}, {"name": "TS", "type": "TIMESTAMP"},
  {"name": "CL", "type": "CLOB(1K)"}, {"name": "DBC", "type": "DBCLOB(1K)"},
  {"name": "TS2", "type": "TIMESTAMP", "default": "2000-01-01-00.00.00.000000"}],
 "rows": [
  [1, 32767, 9223372036854775807, "99999999999999999999999999999.99", 3.4028234663852886e38,
   1.7976931348623157e308, "a\"b,c", "say \"hi\"", "x\"y\nz", "ab\"c", "say \"hi\"",
   "9999-12-31", "23.59.59", "9999-12-31-23.59.59.999999", "cl\"ob,\r\n", "db\"clob", null],
  [2, -32768, -9223372036854775808, "-99999999999999999999999999999.99", -3.4028234663852886e38,
   -1.7976931348623157e308, "", "", "", "", "", "0001-01-01", "00.00.00", "0001-01-01-00.00.00.000000", "", "",
   null],
  [3, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null],
  [4, 0, 0, "-0.01", 1.1754943508222875e-38, 5e-324, " ", "caf\u00e9 \u00e0 la", "\\;\t", "\u00e9t\u00e9",
   "\u65e5\u672c", "2000-02-29", "12.00.00", "2000-02-29-12.00.00.000001", "\u00e9", "\u00e9", null]]})json";

// A table of the same kind whose text the single-byte outputs cannot hold.
const char* const kEuroTable = R"json({"schema": "VALUES", "name": "EURO", "tablespace": "USERSPACE1",
 "columns": [{"name": "ID", "type": "INTEGER", "not_null": true}, {"name": "VC", "type": "VARCHAR(20)"},
  {"name": "VG", "type": "VARGRAPHIC(10)"}, {"name": "C", "type": "CHAR(8)"}],
 "rows": [[1, "euro \u20ac", "\u20ac\u20ac", "caf\u00e9"], [2, "plain", "plain", "\u20ac"]]})json";

const std::string kNull = "\\N";

std::vector<std::vector<std::string>> manifest(const std::string& strDb, const char* pzcTable)
{
    std::vector<std::vector<std::string>> v;
    std::istringstream in(readFile(strDb + "/manifest/VALUES." + std::string(pzcTable) + ".NODE0000.txt"));
    for (std::string strLine; std::getline(in, strLine);)
        v.push_back(split(strLine, '\t'));
    return v;
}

// A DECIMAL field ("+00000001.50", "-.01") as the manifest writes it ("1.50", "-0.01").
std::string decimalValue(std::string str)
{
    bool boNeg = !str.empty() && str[0] == '-';
    if (!str.empty() && (str[0] == '+' || str[0] == '-' || str[0] == ' '))
        str.erase(0, 1);
    size_t ul = 0;
    while (ul + 1 < str.size() && str[ul] == '0' && str[ul + 1] != '.')
        ul++;
    str.erase(0, ul);
    if (!str.empty() && str[0] == '.')
        str.insert(0, "0");
    if (!str.empty() && str.back() == '.')
        str.pop_back();
    return (boNeg ? "-" : "") + str;
}

// A DECIMAL as its signed digits without leading zeros ("-0.01" as "-1").
std::string decimalDigits(const std::string& str)
{
    std::string strDigits;
    for (char c : str)
        if (c >= '0' && c <= '9')
            strDigits += c;
    size_t ul = strDigits.find_first_not_of('0');
    strDigits = ul == std::string::npos ? "0" : strDigits.substr(ul);
    return (!str.empty() && str[0] == '-' && strDigits != "0" ? "-" : "") + strDigits;
}

// A floating-point text reads back, as its type, as the very value stored.
void expectFloat(const std::string& strField, const std::string& strManifest, bool boReal)
{
    if (boReal)
        EXPECT_EQ(std::strtof(strField.c_str(), nullptr), std::strtof(strManifest.c_str(), nullptr)) << strField;
    else
        EXPECT_EQ(std::strtod(strField.c_str(), nullptr), std::strtod(strManifest.c_str(), nullptr)) << strField;
}

enum Kind
{
    kInt,
    kDec,
    kReal,
    kDouble,
    kText,
    kIso,
};
const Kind kKinds[] = {kInt,  kInt,  kInt, kDec, kReal, kDouble, kText, kText, kText,
                       kText, kText, kIso, kIso, kIso,  kText,   kText, kIso};
const char* const kNames[] = {"ID", "SI", "BI", "DC", "R",  "D",  "C",   "VC", "LVC",
                              "G",  "VG", "DT", "TM", "TS", "CL", "DBC", "TS2"};
constexpr size_t kColumns = std::size(kKinds);

class Db2zalValues : public Db2zalFixture
{
protected:
    static inline std::string gstrDb;

    static void SetUpTestSuite()
    {
        Db2zalFixture::SetUpTestSuite();
        // A BLOB past the inline limit of ASC, its bytes numbered.
        std::string strBigLob = "{'schema':'VALUES','name':'BIGLOB','tablespace':'USERSPACE1','columns':"
                                "[{'name':'ID','type':'INTEGER','not_null':True},{'name':'BL','type':'BLOB(40000)'}],"
                                "'rows':[[1,{'hex':''.join('%02X'%(i%251) for i in range(40000))}]]}";
        // A CLOB whose 32,700th byte begins a two-byte character, and a BLOB
        // of a large declared length, both past the inline limit.
        std::string strBigLobs = "{'schema':'VALUES','name':'BIGLOBS','tablespace':'USERSPACE1','columns':"
                                 "[{'name':'ID','type':'INTEGER','not_null':True},{'name':'CL','type':'CLOB(1M)'},"
                                 "{'name':'BL','type':'BLOB(1M)','not_null':True}],"
                                 "'rows':[[1,'x'+'\\u00e9'*20000,"
                                 "{'hex':''.join('%02X'%(i%251) for i in range(40000))}]]}";
        // BLOBs of a few bytes either side of the inline limit, behind a
        // VARCHAR, nullable and not, one declared just past the limit, their
        // bytes numbered differently (BM's all of the form of UTF-8
        // continuation bytes), a shorter value after a longer one.
        std::string strCuts = "{'schema':'VALUES','name':'CUTS','tablespace':'USERSPACE1','columns':"
                              "[{'name':'ID','type':'INTEGER','not_null':True},{'name':'VC','type':'VARCHAR(10)'},"
                              "{'name':'BN','type':'BLOB(40000)'},{'name':'BM','type':'BLOB(40000)','not_null':True},"
                              "{'name':'BD','type':'BLOB(32702)'}],'rows':[[1,None,None,{'hex':''},None]]+"
                              "[[n,'v'*(n%7),{'hex':''.join('%02X'%((7*i+n)%256) for i in range(n))},"
                              "{'hex':''.join('%02X'%(128+(3*i+n)%64) for i in range(n))},"
                              "{'hex':''.join('%02X'%((5*i+n)%256) for i in range(min(n,32702)))}]"
                              " for n in (32701,40000,32699,32704,32700,32703,32702)]}";
        // The descriptions' line ends are JSON blanks; a Python literal holds none.
        auto literal = [](std::string str) {
            std::replace(str.begin(), str.end(), '\n', ' ');
            return pyString(str);
        };
        // Euros on a hundred pages or so, for units that share the pages.
        std::string strEuros = "{'schema':'VALUES','name':'EUROS','tablespace':'USERSPACE1','columns':"
                               "[{'name':'ID','type':'INTEGER','not_null':True},{'name':'VC','type':'VARCHAR(200)'}],"
                               "'rows':[[i,'\\u20ac'+'x'*150] for i in range(2000)]}";
        // REAL and DOUBLE values whose shortest digits are many, the limits,
        // the subnormals and a negative zero.
        std::string strFloats =
            "{'schema':'VALUES','name':'FLOATS','tablespace':'USERSPACE1','columns':"
            "[{'name':'ID','type':'INTEGER','not_null':True},{'name':'R','type':'REAL'},{'name':'D','type':'DOUBLE'}],"
            "'rows':[[1,16777216.0,16777216.0],[2,3.14159265358979,3.141592653589793],[3,0.1,0.1],"
            "[4,3.4028234663852886e38,1.7976931348623157e308],[5,-1.401298464324817e-45,5e-324],[6,-0.0,-0.0],"
            "[7,1.1754942106924411e-38,2.225073858507201e-308],[8,123456.79,2.0/3]]}";
        // Binary values holding the delimiters, separators and line ends of
        // ASCII and EBCDIC files, and blanks at their ends.
        std::string strBinary =
            "{'schema':'VALUES','name':'BINARY','tablespace':'USERSPACE1','columns':"
            "[{'name':'ID','type':'INTEGER','not_null':True},{'name':'VB','type':'VARCHAR(12) FOR BIT DATA'},"
            "{'name':'B','type':'BLOB(64)'}],"
            "'rows':[[1,{'hex':'227F2C6B0A25'},{'hex':'0022FF7F22220D0A156B2C'}],"
            "[2,{'hex':'20202020'},{'hex':'4120202020'}],[3,None,None],[4,{'hex':''},{'hex':''}],"
            "[5,{'hex':'7F7F40'},{'hex':'40407F'}]]}";
        // Single-byte text that a UTF-8 output widens: three bytes a character.
        std::string strLatin = "{'schema':'VALUES','name':'LATIN','tablespace':'USERSPACE1','columns':"
                               "[{'name':'ID','type':'INTEGER','not_null':True},"
                               "{'name':'C','type':'CHAR(5)','codepage':819},"
                               "{'name':'VC','type':'VARCHAR(8)','codepage':819},"
                               "{'name':'CD','type':'CHAR(3)','codepage':819,'default':'\u00e9t\u00e9'}],"
                               "'rows':[[1,'ab','cd','xy'],[2,None,None,None]]}";
        // Names that a bare SQL or LOAD text would read otherwise: a word, a
        // lower-case name, a blank and a double quote inside.
        std::string strNames = "{'schema':'VALUES','name':'Mixed case','tablespace':'USERSPACE1','columns':"
                               "[{'name':'ID','type':'INTEGER','not_null':True},{'name':'SELECT','type':'INTEGER'},"
                               "{'name':'from','type':'INTEGER'},{'name':'a b','type':'INTEGER'},"
                               "{'name':'q\"x','type':'INTEGER'}],'rows':[[1,2,3,4,5]]}";
        // Nullable columns of each kind with a default and without, one row
        // of NULLs and one of values.
        std::string strNullDefault =
            "{'schema':'VALUES','name':'NULLDEF','tablespace':'USERSPACE1','columns':"
            "[{'name':'ID','type':'INTEGER','not_null':True},{'name':'I','type':'INTEGER','default':7},"
            "{'name':'DC','type':'DECIMAL(5,2)','default':'1.50'},{'name':'C','type':'CHAR(4)','default':'ab'},"
            "{'name':'VC','type':'VARCHAR(6)','default':'xy'},{'name':'DT','type':'DATE','default':'2005-11-28'},"
            "{'name':'TM','type':'TIME','default':'12.30.00'},"
            "{'name':'TS','type':'TIMESTAMP','default':'2000-01-01-00.00.00.000000'},"
            "{'name':'I0','type':'INTEGER'},{'name':'DC0','type':'DECIMAL(5,2)'},{'name':'C0','type':'CHAR(4)'},"
            "{'name':'DT0','type':'DATE'},{'name':'TM0','type':'TIME'},{'name':'TS0','type':'TIMESTAMP'}],"
            "'rows':[[1,None,None,None,None,None,None,None,None,None,None,None,None,None],"
            "[2,1,'2.25','cd','uv','2024-02-29','01.02.03','2024-02-29-01.02.03.000004',2,'3.50','ef',"
            "'2024-03-01','04.05.06','2024-03-01-04.05.06.000007']]}";
        gstrDb =
            sharedSample("small", "values",
                         "d['tables']=[json.loads(" + literal(kTable) + "),json.loads(" + literal(kEuroTable) + ")," +
                             strBigLob + "," + strEuros + "," + strFloats + "," + strBinary + "," + strBigLobs + "," +
                             strCuts + "," + strLatin + "," + strNames + "," + strNullDefault + "]\n");
    }

    static std::string control(bool boSql, const std::string& strSelect, const std::string& strOutput)
    {
        return std::string("GLOBAL LOCK NO QUIESCE NO") + (boSql ? " DB2 FORCE" : "") +
               ";\nUNLOAD TABLESPACE USERSPACE1\n  SELECT " + strSelect + ";\n  " + strOutput + ";\n";
    }

    std::string file(const std::string& strName) { return gstrRoot + "/" + strName; }

    // A database of code page 819 with a table T.X of two rows, ID 1 and 2.
    static std::string latinDb()
    {
        return sharedSample("small", "latin-constant",
                            "d['codepage']=819\nd['tables']=[{'schema':'T','name':'X','tablespace':"
                            "'USERSPACE1','columns':[{'name':'ID','type':'INTEGER','not_null':True}],"
                            "'rows':[[1],[2]]}]\n");
    }
};

// Both paths write the same DELIMITED file, with the delimiter doubled in
// every type; it reads back as the manifest, every number finite.
TEST_F(Db2zalValues, DelimitedReadsBackAsTheManifestByBothPaths)
{
    std::vector<std::vector<std::string>> vrow = manifest(gstrDb, "EDGE");
    ASSERT_EQ(vrow.size(), 4u);
    std::string astrText[2];
    for (bool boSql : {false, true}) {
        SCOPED_TRACE(boSql ? "SQL path" : "native path");
        std::string strFile = file(boSql ? "edge-sql.del" : "edge.del");
        Result r =
            run(gstrDb, control(boSql, "* FROM VALUES.EDGE",
                                "OUTPUT(\"" + strFile + "\")\n  FORMAT DELIMITED CCSID(1208) OPTIONS DOUBLE DELIM ON"));
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
        astrText[boSql] = readFile(strFile);
        std::optional<std::vector<DelFields>> records = delReadFile(astrText[boSql], ',', '"', "\n");
        ASSERT_TRUE(records.has_value()) << astrText[boSql];
        ASSERT_EQ(records->size(), vrow.size());
        for (size_t ulRow = 0; ulRow < vrow.size(); ulRow++) {
            SCOPED_TRACE("row " + vrow[ulRow][0]);
            ASSERT_EQ((*records)[ulRow].size(), kColumns);
            for (size_t c = 0; c < kColumns; c++) {
                SCOPED_TRACE(kNames[c]);
                const std::optional<std::string>& field = (*records)[ulRow][c];
                const std::string& strWant = vrow[ulRow][c];
                if (strWant == kNull) {
                    EXPECT_FALSE(field.has_value()) << *field;
                    continue;
                }
                ASSERT_TRUE(field.has_value());
                switch (kKinds[c]) {
                case kInt:
                case kIso: EXPECT_EQ(*field, strWant); break;
                case kDec: EXPECT_EQ(decimalValue(*field), strWant); break;
                case kReal: expectFloat(*field, strWant, true); break;
                case kDouble: expectFloat(*field, strWant, false); break;
                case kText: EXPECT_EQ(*field, unescape(strWant)); break;
                }
            }
        }
    }
    EXPECT_EQ(astrText[0], astrText[1]);
}

// REAL and DOUBLE text, DELIMITED and ASC, by both paths: the fewest digits
// that read back with strtof and strtod as the value stored.
TEST_F(Db2zalValues, FloatsReadBackAsTheValuesStoredByBothPaths)
{
    std::vector<std::vector<std::string>> vrow = manifest(gstrDb, "FLOATS");
    ASSERT_EQ(vrow.size(), 8u);
    for (bool boAsc : {false, true})
        for (bool boSql : {false, true}) {
            SCOPED_TRACE(std::string(boAsc ? "ASC" : "DELIMITED") + (boSql ? ", SQL path" : ", native path"));
            std::string strFile = file("floats.out");
            Result r = run(gstrDb, control(boSql, "ID, R, D FROM VALUES.FLOATS",
                                           "OUTPUT(\"" + strFile + "\")\n  FORMAT " +
                                               (boAsc ? "ASC CCSID(1208) OPTIONS NULL OFF" : "DELIMITED CCSID(1208)")));
            ASSERT_EQ(r.iStatus, 0) << r.strOutput;
            std::string strText = readFile(strFile);
            std::vector<std::vector<std::string>> vread;
            if (boAsc) {
                // ID in 11 bytes, then REAL and DOUBLE in 24 each.
                ASSERT_EQ(strText.size(), 8u * 59u) << strText;
                for (size_t ulAt = 0; ulAt < strText.size(); ulAt += 59)
                    vread.push_back(
                        {strText.substr(ulAt, 11), strText.substr(ulAt + 11, 24), strText.substr(ulAt + 35, 24)});
            } else {
                std::optional<std::vector<DelFields>> records = delReadFile(strText, ',', '"', "\n");
                ASSERT_TRUE(records.has_value()) << strText;
                for (const DelFields& fields : *records) {
                    ASSERT_EQ(fields.size(), 3u);
                    vread.push_back({fields[0].value_or(""), fields[1].value_or(""), fields[2].value_or("")});
                }
            }
            ASSERT_EQ(vread.size(), vrow.size()) << strText;
            for (size_t ulRow = 0; ulRow < vrow.size(); ulRow++) {
                SCOPED_TRACE(vread[ulRow][1] + " " + vread[ulRow][2]);
                EXPECT_EQ(std::strtof(vread[ulRow][1].c_str(), nullptr), std::strtof(vrow[ulRow][1].c_str(), nullptr));
                EXPECT_EQ(std::strtod(vread[ulRow][2].c_str(), nullptr), std::strtod(vrow[ulRow][2].c_str(), nullptr));
            }
            if (!boAsc) {
                EXPECT_EQ(vread[0][1], "1.6777216E+07");
                EXPECT_EQ(vread[0][2], "16777216");
                EXPECT_EQ(vread[1][2], "3.141592653589793");
                EXPECT_EQ(vread[3][1], "3.4028235E+38");
                EXPECT_EQ(vread[3][2], "1.7976931348623157E+308");
            } else {
                EXPECT_EQ(vread[3][2], " 1.7976931348623157E+308");
            }
        }
}

// With NULL OFF a NULL is written as its column's catalog default, or the
// type's when it has none, by the SQL path as by the native one: both give
// the same bytes, in ASC and DSNTIAUL.
TEST_F(Db2zalValues, NullOffWritesTheColumnDefaultByBothPaths)
{
    const char* const kColumns = "ID, I, DC, C, VC, DT, TM, TS, I0, DC0, C0, DT0, TM0, TS0 FROM VALUES.NULLDEF";
    struct Case
    {
        const char* pzcFormat;
        const char* pzcScheme;
        std::string strNullRow; // how the row of NULLs starts
    };
    const Case cases[] = {
        {"ASC CCSID(1208) OPTIONS NULL OFF", "",
         std::string("1          7          +001.50ab  xy    2005-11-2812.30.002000-01-01-00.00.00.000000") +
             "0          +000.00    0001-01-0100.00.000001-01-01-00.00.00.000000"},
        // ID, I, DC, C, VC (length and text), DT...
        {"DSNTIAUL EBCDIC OPTIONS NULL OFF", "printf '[scheme]\\nebcdic = 37,37,1200\\n' >>top/cfg/db2zal.locale",
         std::string("\0\0\0\x01\0\0\0\x07\0\x15\x0C\x81\x82\x40\x40\0\x02\xA7\xA8\0\0\0\0\xF2\xF0\xF0\xF5", 27)},
    };
    for (const Case& c : cases) {
        std::string astrData[2];
        for (bool boSql : {false, true}) {
            SCOPED_TRACE(std::string(c.pzcFormat) + (boSql ? ", SQL path" : ", native path"));
            std::string strFile = file("nulldef.out");
            fs::remove(strFile);
            Result r = run(gstrDb, control(boSql, kColumns, "OUTPUT(\"" + strFile + "\")\n  FORMAT " + c.pzcFormat),
                           c.pzcScheme);
            ASSERT_EQ(r.iStatus, 0) << r.strOutput;
            astrData[boSql] = readFile(strFile);
        }
        EXPECT_EQ(astrData[0], astrData[1]);
        EXPECT_EQ(astrData[0].compare(0, c.strNullRow.size(), c.strNullRow), 0) << astrData[0];
    }
    // A column DB2 reads under another's name is not that one: its NULL is
    // its own default, here its type's.
    std::string strFile = file("nulldef.out");
    Result r = run(gstrDb,
                   control(true, "ID, I0 AS I, TS0 AS TS FROM VALUES.NULLDEF",
                           "OUTPUT(\"" + strFile + "\")\n  FORMAT ASC CCSID(1208) OPTIONS NULL OFF"),
                   "");
    ASSERT_EQ(r.iStatus, 0) << r.strOutput;
    EXPECT_EQ(readFile(strFile).substr(0, 48), "1          0          0001-01-01-00.00.00.000000");
    // A correlation name sends the SELECT to DB2 with its table named: its
    // columns are the table's; a column of another table of the FROM list
    // is not, whatever its name (EDGE's DT and TS are NULL in its row 3).
    struct Named
    {
        const char* pzcSelect;
        std::string strRow;
    };
    const Named named[] = {
        {"ID, I, DC, C, VC, DT, TM, TS FROM VALUES.NULLDEF X WHERE ID = 1",
         "1          7          +001.50ab  xy    2005-11-2812.30.002000-01-01-00.00.00.000000"},
        {"X.ID, X.I, X.DC, X.C, X.VC, X.DT, X.TM, X.TS FROM VALUES.NULLDEF AS X WHERE X.ID = 1",
         "1          7          +001.50ab  xy    2005-11-2812.30.002000-01-01-00.00.00.000000"},
        {"E.ID, E.DT, E.TS FROM VALUES.NULLDEF N, VALUES.EDGE E WHERE N.ID = 1 AND E.ID = 3",
         "3          0001-01-010001-01-01-00.00.00.000000"},
    };
    for (const Named& n : named)
        for (bool boSql : {false, true}) {
            SCOPED_TRACE(std::string(n.pzcSelect) + (boSql ? ", SQL path" : ", handed to DB2"));
            fs::remove(strFile);
            r = run(gstrDb, control(boSql, n.pzcSelect,
                                    "OUTPUT(\"" + strFile + "\")\n  FORMAT ASC CCSID(1208) OPTIONS NULL OFF"));
            EXPECT_EQ(r.iStatus, boSql ? 0 : 4) << r.strOutput;
            EXPECT_EQ(readFile(strFile), n.strRow);
        }
    // Its columns' fields are as wide as the code page its pages hold makes them.
    std::string astrLatin[2];
    for (int i = 0; i < 2; i++) {
        fs::remove(strFile);
        r = run(gstrDb, control(true, i == 0 ? "C, VC FROM VALUES.LATIN" : "L.C, L.VC FROM VALUES.LATIN L",
                                "OUTPUT(\"" + strFile + "\")\n  FORMAT ASC CCSID(1208)"));
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
        astrLatin[i] = readFile(strFile);
    }
    EXPECT_EQ(astrLatin[1], astrLatin[0]);
}

// A default of accented letters, kept by the catalog in its column's code
// page, is that text in the output by both paths: the SQL path's rows come
// in another code page than the one the catalog keeps it in.
TEST_F(Db2zalValues, NullOffDefaultIsTheTextOfItsCodePageByBothPaths)
{
    struct Case
    {
        const char* pzcFormat;
        const char* pzcScheme;
        std::string strRecord; // how the record starts
    };
    const Case cases[] = {
        {"ASC CCSID(1208) OPTIONS NULL OFF", "", "2          \xC3\xA9t\xC3\xA9"},
        {"DSNTIAUL EBCDIC OPTIONS NULL OFF", "printf '[scheme]\\nebcdic = 37,37,1200\\n' >>top/cfg/db2zal.locale",
         std::string("\0\0\0\x02\x51\xA3\x51", 7)},
    };
    for (const Case& c : cases) {
        std::string astrData[2];
        for (bool boSql : {false, true}) {
            SCOPED_TRACE(std::string(c.pzcFormat) + (boSql ? ", SQL path" : ", native path"));
            std::string strFile = file("latindef.out");
            fs::remove(strFile);
            Result r = run(gstrDb,
                           control(boSql, "ID, CD FROM VALUES.LATIN WHERE ID = 2",
                                   "OUTPUT(\"" + strFile + "\")\n  FORMAT " + c.pzcFormat),
                           c.pzcScheme);
            ASSERT_EQ(r.iStatus, 0) << r.strOutput;
            astrData[boSql] = readFile(strFile);
        }
        EXPECT_EQ(astrData[0].compare(0, c.strRecord.size(), c.strRecord), 0) << astrData[0];
        EXPECT_EQ(astrData[0], astrData[1]);
    }
}

// The output code pages of the suite: each one's scheme line, format keyword
// and the bytes of the DELIMITED separator, delimiter and record end.
struct Page
{
    int iCcsid;
    const char* pzcKeyword;
    std::string strScheme;
    char cSep, cDelim, cEnd;
};

std::vector<Page> pages()
{
    auto scheme = [](const char* pzcFamily, int iCcsid) {
        std::string strCp = std::to_string(iCcsid);
        return std::string("printf '[scheme]\\n") + pzcFamily + " = " + strCp + "," + strCp +
               ",1200\\n' >>top/cfg/db2zal.locale";
    };
    return {
        {1208, "CCSID(1208)", "", ',', '"', '\n'},
        {819, "ASCII", scheme("ascii", 819), ',', '"', '\n'},
        {850, "ASCII", scheme("ascii", 850), ',', '"', '\n'},
        {1252, "ASCII", scheme("ascii", 1252), ',', '"', '\n'},
        {37, "EBCDIC", scheme("ebcdic", 37), '\x6B', '\x7F', '\x25'},
    };
}

// The value of a manifest's hexadecimal field.
std::string fromHex(const std::string& strHex)
{
    std::string str;
    for (size_t i = 0; i + 1 < strHex.size(); i += 2)
        str += static_cast<char>(std::stoi(strHex.substr(i, 2), nullptr, 16));
    return str;
}

// Binary values in every output code page by both paths. DELIMITED doubles
// a byte equal to the file's delimiter in a BLOB as in any value, so the
// file reads back by the format's rules; ASC keeps the values' own blanks and
// pads the fields with X'00', which STRIPTBLANKS leaves, in every code page.
TEST_F(Db2zalValues, BinaryValuesReadBackInEveryCodePageByBothPaths)
{
    std::vector<std::vector<std::string>> vrow = manifest(gstrDb, "BINARY");
    ASSERT_EQ(vrow.size(), 5u);
    for (const Page& page : pages())
        for (bool boAsc : {false, true}) {
            std::string astrData[2];
            for (bool boSql : {false, true}) {
                SCOPED_TRACE(std::string(boAsc ? "ASC " : "DELIMITED ") + std::to_string(page.iCcsid) +
                             (boSql ? ", SQL path" : ", native path"));
                std::string strFile = file("binary.out"), strLoad = file("binary.load");
                fs::remove(strFile);
                std::string strOutput = "OUTPUT(\"" + strFile + "\")";
                strOutput += boAsc
                                 ? " LOADFILE(\"" + strLoad + "\")\n  FORMAT ASC " + page.pzcKeyword
                                 : std::string("\n  FORMAT DELIMITED ") + page.pzcKeyword + " OPTIONS DOUBLE DELIM ON";
                Result r = run(gstrDb, control(boSql, "ID, VB, B FROM VALUES.BINARY", strOutput), page.strScheme);
                ASSERT_EQ(r.iStatus, 0) << r.strOutput;
                astrData[boSql] = readFile(strFile);
                const std::string& strData = astrData[boSql];
                std::vector<std::vector<std::optional<std::string>>> vread;
                if (!boAsc) {
                    std::optional<std::vector<DelFields>> records =
                        delReadFile(strData, page.cSep, page.cDelim, std::string(1, page.cEnd));
                    ASSERT_TRUE(records.has_value()) << strData;
                    vread = *records;
                } else {
                    std::string strStatement = readFile(strLoad);
                    EXPECT_NE(strStatement.find("STRIPTBLANKS"), std::string::npos) << strStatement;
                    AscLayout layout = ascLayout(strStatement);
                    ASSERT_EQ(layout.vField.size(), 3u) << strStatement;
                    ASSERT_GT(layout.ulRecord, 0u);
                    ASSERT_EQ(strData.size(), layout.ulRecord * vrow.size()) << strStatement;
                    for (size_t ulAt = 0; ulAt < strData.size(); ulAt += layout.ulRecord) {
                        std::vector<std::optional<std::string>> v;
                        for (size_t k = 0; k < 3; k++) {
                            auto [ulFrom, ulTo] = layout.vField[k];
                            size_t ulInd = layout.vIndicator[k];
                            if (ulInd != 0 && strData[ulAt + ulInd - 1] != (page.iCcsid == 37 ? '\xD5' : 'N')) {
                                v.emplace_back(std::nullopt);
                                continue;
                            }
                            std::string strField = strData.substr(ulAt + ulFrom - 1, ulTo - ulFrom + 1);
                            if (k > 0) {
                                // The pad is X'00' alone; STRIPTBLANKS leaves every byte of the value.
                                size_t ulEnd = strField.find_last_not_of('\0') + 1;
                                EXPECT_EQ(strField.find_last_not_of('\0'), strField.find_last_not_of('\0', ulEnd)) << k;
                                strField.erase(ulEnd);
                            }
                            v.emplace_back(strField);
                        }
                        vread.push_back(v);
                    }
                }
                ASSERT_EQ(vread.size(), vrow.size()) << strData;
                for (size_t ulRow = 0; ulRow < vrow.size(); ulRow++) {
                    SCOPED_TRACE("row " + vrow[ulRow][0]);
                    ASSERT_EQ(vread[ulRow].size(), 3u);
                    for (size_t k = 1; k < 3; k++) {
                        if (vrow[ulRow][k] == kNull) {
                            EXPECT_FALSE(vread[ulRow][k].has_value());
                            continue;
                        }
                        ASSERT_TRUE(vread[ulRow][k].has_value()) << k;
                        EXPECT_EQ(*vread[ulRow][k], fromHex(vrow[ulRow][k])) << k;
                    }
                }
            }
            EXPECT_EQ(astrData[0], astrData[1]);
        }
}

// Python's csv module, strict, reads every DELIMITED file of the edge tables
// in 1208 and 819 by both paths, record for record and field for field as the
// format's own reader does, and refuses none.
TEST_F(Db2zalValues, PythonCsvReadsEveryDelimitedFileAsTheFormatsReader)
{
    const std::string strScript = file("csvread.py");
    // Each record on a line, each field in hexadecimal: the bytes as read (latin-1 keeps them).
    std::ofstream(strScript) << "import csv, sys\n"
                                "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
                                "    for row in csv.reader(f, strict=True):\n"
                                "        print(','.join(v.encode('latin-1').hex() for v in row))\n";
    auto hex = [](const std::string& str) {
        static const char acDigits[] = "0123456789abcdef";
        std::string strHex;
        for (unsigned char uc : str) {
            strHex += acDigits[uc >> 4];
            strHex += acDigits[uc & 15];
        }
        return strHex;
    };
    for (const char* pzcTable : {"EDGE", "FLOATS", "BINARY"})
        for (const Page& page : pages()) {
            if (page.iCcsid != 1208 && page.iCcsid != 819)
                continue;
            for (bool boSql : {false, true}) {
                SCOPED_TRACE(std::string(pzcTable) + " " + std::to_string(page.iCcsid) +
                             (boSql ? ", SQL path" : ", native path"));
                std::string strFile = file("csv.del"), strOut = file("csv.txt");
                Result r = run(gstrDb,
                               control(boSql, std::string("* FROM VALUES.") + pzcTable,
                                       "OUTPUT(\"" + strFile + "\")\n  FORMAT DELIMITED " + page.pzcKeyword +
                                           " OPTIONS DOUBLE DELIM ON"),
                               page.strScheme);
                ASSERT_LE(r.iStatus, 4) << r.strOutput;
                std::optional<std::vector<DelFields>> records = delReadFile(readFile(strFile), ',', '"', "\n");
                ASSERT_TRUE(records.has_value());
                ASSERT_EQ(
                    std::system(("python3 " + quote(strScript) + " " + quote(strFile) + " >" + quote(strOut) + " 2>&1")
                                    .c_str()),
                    0)
                    << readFile(strOut);
                std::string strWant;
                for (const DelFields& fields : *records) {
                    for (size_t k = 0; k < fields.size(); k++)
                        strWant += (k > 0 ? "," : "") + hex(fields[k].value_or(""));
                    strWant += "\n";
                }
                EXPECT_TRUE(readFile(strOut) == strWant) << readFile(strOut) << "\n" << strWant;
            }
        }
}

// The DELIMITED file through PostgreSQL's COPY ... CSV into typed columns,
// in a cluster of the test's own on a private socket directory.
TEST_F(Db2zalValues, DelimitedLoadsIntoPostgresqlTypedColumns)
{
    const std::string strBin = "/usr/lib/postgresql/15/bin";
    if (!fs::exists(strBin + "/initdb") || !fs::exists(strBin + "/pg_ctl") || !fs::exists(strBin + "/psql"))
        GTEST_SKIP() << "PostgreSQL 15 is not installed (apt-get install postgresql-15)";
    std::string strPg = makeTempDir("/tmp/db2zalpg_");
    ASSERT_FALSE(strPg.empty());
    chmod(strPg.c_str(), 0755);
    std::string strFile = strPg + "/edge.del";
    Result r =
        run(gstrDb, control(false, "* FROM VALUES.EDGE",
                            "OUTPUT(\"" + strFile + "\")\n  FORMAT DELIMITED CCSID(1208) OPTIONS DOUBLE DELIM ON"));
    ASSERT_EQ(r.iStatus, 0) << r.strOutput;
    chmod(strFile.c_str(), 0644);
    // The same table in 819, and the floating-point values, by both paths.
    std::string strFile819 = strPg + "/edge819.del";
    r = run(gstrDb,
            control(false, "* FROM VALUES.EDGE",
                    "OUTPUT(\"" + strFile819 + "\")\n  FORMAT DELIMITED ASCII OPTIONS DOUBLE DELIM ON"),
            pages()[1].strScheme);
    ASSERT_EQ(r.iStatus, 4) << r.strOutput; // VG's Japanese has no equivalent in 819
    chmod(strFile819.c_str(), 0644);
    std::string astrFloats[2];
    for (bool boSql : {false, true}) {
        astrFloats[boSql] = strPg + (boSql ? "/floats-sql.del" : "/floats.del");
        r = run(gstrDb, control(boSql, "* FROM VALUES.FLOATS",
                                "OUTPUT(\"" + astrFloats[boSql] + "\")\n  FORMAT DELIMITED CCSID(1208)"));
        ASSERT_EQ(r.iStatus, 0) << r.strOutput;
        chmod(astrFloats[boSql].c_str(), 0644);
    }
    // PostgreSQL refuses to run as root: the cluster belongs to nobody then.
    std::string strAs = geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    if (geteuid() == 0) {
        ASSERT_EQ(std::system(("chown nobody:nogroup " + quote(strPg)).c_str()), 0);
    }
    std::string strEnv = "env HOME=" + quote(strPg) + " LC_ALL=C.UTF-8 ";
    std::string strPsql = strEnv + strAs + strBin + "/psql -X -q -h " + quote(strPg) +
                          " -p 54329 -U pg -d postgres -v ON_ERROR_STOP=1 -At -F '|' ";
    std::string strScript =
        "set -e\n" + strEnv + strAs + strBin + "/initdb -D " + quote(strPg + "/data") +
        " -U pg -A trust -E UTF8 --no-sync >" + quote(strPg + "/initdb.log") + " 2>&1\n" + strEnv + "timeout 60 " +
        strAs + strBin + "/pg_ctl -D " + quote(strPg + "/data") + " -w -t 30 -l " + quote(strPg + "/pg.log") + " -o " +
        quote("-k " + strPg + " -c listen_addresses= -p 54329 -c fsync=off") + " start >/dev/null\n";
    int iStart = std::system(("sh -c " + quote(strScript)).c_str());
    if (iStart != 0) {
        std::string strLog = readFile(strPg + "/initdb.log") + readFile(strPg + "/pg.log");
        fs::remove_all(strPg);
        GTEST_SKIP() << "no PostgreSQL cluster could be started here: " << strLog;
    }
    std::string strSql =
        "CREATE TABLE edge (id integer NOT NULL, si smallint, bi bigint, dc numeric(31,2), r real, "
        "d double precision, c char(6), vc varchar(30), lvc text, g text, vg varchar(20), dt date, tm text, "
        "ts text, cl text, dbc text, ts2 text);\n"
        "\\copy edge FROM '" +
        strFile +
        "' WITH (FORMAT csv)\n"
        "SELECT id, si, bi, dc, r::float8 < 'Infinity' AND r::float8 > '-Infinity', d < 'Infinity' AND d > "
        "'-Infinity', length(vc), vc, vg, lvc, dt FROM edge ORDER BY id;\n";
    std::ofstream(strPg + "/load.sql") << strSql;
    std::string strOut = strPg + "/out.txt";
    int iLoad = std::system((strPsql + "-f " + quote(strPg + "/load.sql") + " >" + quote(strOut) + " 2>&1").c_str());
    std::string strResult = readFile(strOut);
    // The 819 file loads with its own encoding into the same typed table and
    // gives the same rows as the 1208 file (VG's Japanese, which 819 lacks, aside).
    std::ofstream(strPg + "/load819.sql")
        << "CREATE TABLE edge819 (LIKE edge);\n\\copy edge819 FROM '" << strFile819
        << "' WITH (FORMAT csv, ENCODING 'LATIN1')\n"
           "SELECT count(*) FROM edge e JOIN edge819 l USING (id) WHERE (e.si, e.bi, e.dc, e.r, e.d, e.c, e.vc, "
           "e.lvc, e.dt, e.tm, e.ts, e.cl, e.ts2) IS NOT DISTINCT FROM (l.si, l.bi, l.dc, l.r, l.d, l.c, l.vc, "
           "l.lvc, l.dt, l.tm, l.ts, l.cl, l.ts2);\n";
    std::string strOut819 = strPg + "/out819.txt";
    int iLoad819 =
        std::system((strPsql + "-f " + quote(strPg + "/load819.sql") + " >" + quote(strOut819) + " 2>&1").c_str());
    std::string strResult819 = readFile(strOut819);
    // REAL and DOUBLE into real and double precision, shown in the shortest
    // digits that read back: each the value stored.
    std::string strFloatSql = "CREATE TABLE floats (id integer, r real, d double precision);\n";
    for (const std::string& strFloats : astrFloats)
        strFloatSql += "\\copy floats FROM '" + strFloats + "' WITH (FORMAT csv)\n";
    strFloatSql += "SET extra_float_digits = 1;\nSELECT id, r, d FROM floats ORDER BY id;\n";
    std::ofstream(strPg + "/floats.sql") << strFloatSql;
    std::string strOutFloats = strPg + "/outfloats.txt";
    int iFloats =
        std::system((strPsql + "-f " + quote(strPg + "/floats.sql") + " >" + quote(strOutFloats) + " 2>&1").c_str());
    std::string strResultFloats = readFile(strOutFloats);
    std::system(
        (strEnv + strAs + strBin + "/pg_ctl -D " + quote(strPg + "/data") + " -m immediate stop >/dev/null 2>&1")
            .c_str());
    fs::remove_all(strPg);
    ASSERT_EQ(iLoad, 0) << strResult;
    ASSERT_EQ(iLoad819, 0) << strResult819;
    EXPECT_EQ(strResult819, "4\n") << "every row alike, the columns compared holding nothing 819 lacks";
    ASSERT_EQ(iFloats, 0) << strResultFloats;
    std::vector<std::vector<std::string>> vfloat = manifest(gstrDb, "FLOATS");
    std::vector<std::string> vFloatLine = split(strResultFloats, '\n');
    ASSERT_GE(vFloatLine.size(), 2 * vfloat.size()) << strResultFloats;
    for (size_t i = 0; i < 2 * vfloat.size(); i++) {
        SCOPED_TRACE(vFloatLine[i]);
        std::vector<std::string> v = split(vFloatLine[i], '|');
        ASSERT_EQ(v.size(), 3u);
        const std::vector<std::string>& m = vfloat[i / 2];
        EXPECT_EQ(v[0], m[0]);
        EXPECT_EQ(std::strtof(v[1].c_str(), nullptr), std::strtof(m[1].c_str(), nullptr));
        EXPECT_EQ(std::strtod(v[2].c_str(), nullptr), std::strtod(m[2].c_str(), nullptr));
    }
    std::vector<std::vector<std::string>> vrow = manifest(gstrDb, "EDGE");
    // Rows of several lines (a line end inside a value) come back whole.
    std::vector<std::string> vLine;
    std::istringstream in(strResult);
    std::string strLine, strRecord;
    while (std::getline(in, strLine)) {
        strRecord += strRecord.empty() ? strLine : "\n" + strLine;
        if (std::count(strRecord.begin(), strRecord.end(), '|') >= 10) {
            vLine.push_back(strRecord);
            strRecord.clear();
        }
    }
    ASSERT_EQ(vLine.size(), vrow.size()) << strResult;
    for (size_t ulRow = 0; ulRow < vrow.size(); ulRow++) {
        SCOPED_TRACE(vLine[ulRow]);
        const std::vector<std::string>& m = vrow[ulRow];
        std::vector<std::string> v = split(vLine[ulRow], '|');
        ASSERT_EQ(v.size(), 11u);
        auto want = [](const std::string& s) { return s == kNull ? std::string() : unescape(s); };
        EXPECT_EQ(v[0], m[0]);
        EXPECT_EQ(v[1], want(m[1]));
        EXPECT_EQ(v[2], want(m[2]));
        EXPECT_EQ(v[3], want(m[3]));
        EXPECT_EQ(v[4], m[4] == kNull ? "" : "t") << "REAL read back finite";
        EXPECT_EQ(v[5], m[5] == kNull ? "" : "t") << "DOUBLE read back finite";
        EXPECT_EQ(v[7], want(m[7]));
        EXPECT_EQ(v[8], want(m[10]));
        EXPECT_EQ(v[9], want(m[8]));
        EXPECT_EQ(v[10], want(m[11]));
    }
}

// Both paths write the same IXF file; its rows read back as the manifest, and
// the C record of a column with a catalog default carries the default's text.
TEST_F(Db2zalValues, IxfReadsBackAsTheManifestWithTheCatalogDefaults)
{
    std::vector<std::vector<std::string>> vrow = manifest(gstrDb, "EDGE");
    std::string astrText[2];
    for (bool boSql : {false, true}) {
        SCOPED_TRACE(boSql ? "SQL path" : "native path");
        std::string strFile = file(boSql ? "edge-sql.ixf" : "edge.ixf");
        Result r = run(gstrDb, control(boSql, "* FROM VALUES.EDGE", "OUTPUT(\"" + strFile + "\")\n  FORMAT IXF"));
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
        astrText[boSql] = readFile(strFile);
        IxfFile ixf = ixfRead(astrText[boSql]);
        ASSERT_EQ(ixf.sError, "");
        ASSERT_EQ(ixf.vcol.size(), kColumns);
        // The file ends with the closing A record of DB2's exports, with the H record's date and time.
        const std::string& strText = astrText[boSql];
        ASSERT_GE(strText.size(), 40u + 34u);
        EXPECT_EQ(strText.substr(strText.size() - 34), "000028ADB2    02.00E" + strText.substr(26, 14));
        // The C record of the column with a catalog default carries its text.
        for (size_t c = 0; c < kColumns; c++) {
            SCOPED_TRACE(kNames[c]);
            EXPECT_EQ(ixf.vcol[c].boDefault, c == kColumns - 1);
            EXPECT_EQ(ixf.vcol[c].sDefault.find("2000-01-01") != std::string::npos, c == kColumns - 1);
        }
        ASSERT_EQ(ixf.vrow.size(), vrow.size());
        for (size_t ulRow = 0; ulRow < vrow.size(); ulRow++) {
            SCOPED_TRACE("row " + vrow[ulRow][0]);
            for (size_t c = 0; c < kColumns; c++) {
                SCOPED_TRACE(kNames[c]);
                const std::optional<std::string>& field = ixf.vrow[ulRow][c];
                const std::string& strWant = vrow[ulRow][c];
                if (strWant == kNull) {
                    EXPECT_FALSE(field.has_value());
                    continue;
                }
                ASSERT_TRUE(field.has_value());
                bool boGraphic = kNames[c][0] == 'G' || kNames[c][1] == 'G' || std::string(kNames[c]) == "DBC";
                if (kKinds[c] == kReal || kKinds[c] == kDouble) {
                    EXPECT_EQ(std::strtod(field->c_str(), nullptr), std::strtod(strWant.c_str(), nullptr));
                } else if (!boGraphic) {
                    EXPECT_EQ(*field, kKinds[c] == kText ? unescape(strWant) : strWant);
                }
            }
        }
    }
    EXPECT_EQ(astrText[0].size(), astrText[1].size());
}

// A character the output code page has no equivalent for is substituted,
// and the unit ends with a warning naming the column and the count, in every
// format and by both paths; a code page that holds them all warns nothing.
TEST_F(Db2zalValues, SubstitutedCharactersWarnPerColumnInEveryFormat)
{
    // A single-byte output is the scheme of the installation's locale file.
    const std::string strAscii819 = "printf '[scheme]\\nascii = 819,819,1200\\n' >>top/cfg/db2zal.locale";
    const std::string strAscii850 = "printf '[scheme]\\nascii = 850,850,1200\\n' >>top/cfg/db2zal.locale";
    const std::string strEbcdic37 = "printf '[scheme]\\nebcdic = 37,37,1200\\n' >>top/cfg/db2zal.locale";
    struct Case
    {
        const char* pzcWhat;
        const char* pzcFormat;
        std::string strScheme;
        int iStatus;
        std::vector<std::string> vWarnings;
    };
    const Case cases[] = {
        {"DELIMITED 819",
         "FORMAT DELIMITED ASCII",
         strAscii819,
         4,
         {"VRKU427W 1 CHARACTERS OF COLUMN VC HAD NO EQUIVALENT IN CCSID 819",
          "VRKU427W 1 CHARACTERS OF COLUMN C HAD NO EQUIVALENT IN CCSID 819"}},
        {"DELIMITED 850",
         "FORMAT DELIMITED ASCII",
         strAscii850,
         4,
         {"VRKU427W 1 CHARACTERS OF COLUMN VC HAD NO EQUIVALENT IN CCSID 850"}},
        {"DELIMITED 37",
         "FORMAT DELIMITED EBCDIC",
         strEbcdic37,
         4,
         {"VRKU427W 1 CHARACTERS OF COLUMN VC HAD NO EQUIVALENT IN CCSID 37"}},
        {"DELIMITED 1208", "FORMAT DELIMITED CCSID(1208)", "", 0, {}},
        {"ASC 819",
         "FORMAT ASC ASCII",
         strAscii819,
         4,
         {"VRKU427W 1 CHARACTERS OF COLUMN VC HAD NO EQUIVALENT IN CCSID 819"}},
        {"DSNTIAUL 37",
         "FORMAT DSNTIAUL EBCDIC",
         strEbcdic37,
         4,
         {"VRKU427W 1 CHARACTERS OF COLUMN VC HAD NO EQUIVALENT IN CCSID 37"}},
        {"ASC 1208", "FORMAT ASC CCSID(1208)", "", 0, {}},
    };
    for (const Case& c : cases)
        for (bool boSql : {false, true}) {
            SCOPED_TRACE(std::string(c.pzcWhat) + (boSql ? ", SQL path" : ", native path"));
            std::string strFile = file("euro.out");
            fs::remove(strFile);
            Result r = run(
                gstrDb, control(boSql, "ID, VC, C FROM VALUES.EURO", "OUTPUT(\"" + strFile + "\")\n  " + c.pzcFormat),
                c.strScheme);
            EXPECT_EQ(r.iStatus, c.iStatus) << r.strOutput;
            for (const std::string& strWarning : c.vWarnings)
                EXPECT_NE(r.strOutput.find(strWarning), std::string::npos) << strWarning << "\n" << r.strOutput;
            if (c.vWarnings.empty()) {
                EXPECT_EQ(r.strOutput.find("VRKU427W"), std::string::npos) << r.strOutput;
            }
            EXPECT_TRUE(fs::exists(strFile));
        }
}

// Units that share a table's pages warn once per column for the whole run,
// with the count of all of them.
TEST_F(Db2zalValues, SubstitutedCharactersWarnOncePerColumnWhateverTheUnits)
{
    for (int iNbCpu : {1, 2, 4}) {
        SCOPED_TRACE("NBCPU " + std::to_string(iNbCpu));
        std::string strFile = file("euros.del");
        Result r = run(gstrDb,
                       "GLOBAL LOCK NO QUIESCE NO NBCPU " + std::to_string(iNbCpu) +
                           ";\nUNLOAD TABLESPACE USERSPACE1\n  SELECT ID, VC FROM VALUES.EUROS;\n  OUTPUT(\"" +
                           strFile + "\")\n  FORMAT DELIMITED ASCII;\n",
                       "printf '[scheme]\\nascii = 819,819,1200\\n' >>top/cfg/db2zal.locale");
        EXPECT_EQ(r.iStatus, 4) << r.strOutput;
        size_t ulAt = r.strOutput.find("VRKU427W");
        ASSERT_NE(ulAt, std::string::npos) << r.strOutput;
        const std::string strWarning = "VRKU427W 2000 CHARACTERS OF COLUMN VC HAD NO EQUIVALENT IN CCSID 819";
        EXPECT_EQ(r.strOutput.compare(ulAt, strWarning.size(), strWarning), 0) << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU427W", ulAt + 1), std::string::npos) << r.strOutput;
        EXPECT_NE(r.strOutput.find("UNLOADED 2000 ROWS"), std::string::npos) << r.strOutput;
    }
}

// A scheme whose double-byte CCSID is none would write graphic values short:
// the run ends before any file is written, naming the key and the CCSID.
TEST_F(Db2zalValues, SchemeWithoutDoubleBytePageWritesNothing)
{
    struct Case
    {
        const char* pzcScheme;
        const char* pzcFormat;
        const char* pzcMessage;
    };
    const Case cases[] = {
        {"ebcdic = 37,37,1208", "DSNTIAUL EBCDIC",
         "VRKU505E CCSID 1208 OF KEY ebcdic IN SECTION [scheme] OF db2zal.locale"},
        {"ascii = 819,819,819", "ASC ASCII", "VRKU505E CCSID 819 OF KEY ascii IN SECTION [scheme] OF db2zal.locale"},
        {"ascii = 819,819,37", "DELIMITED ASCII", "VRKU505E CCSID 37 OF KEY ascii"},
        {"ebcdic = 37,37,37", "IXF", "VRKU505E CCSID 37 OF KEY ebcdic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcScheme);
        std::string strFile = file("edge.out");
        fs::remove(strFile);
        Result r = run(
            gstrDb, control(false, "ID, VG FROM VALUES.EDGE", "OUTPUT(\"" + strFile + "\")\n  FORMAT " + c.pzcFormat),
            std::string("printf '[scheme]\\n") + c.pzcScheme + "\\n' >>top/cfg/db2zal.locale");
        EXPECT_EQ(r.iStatus, 8) << r.strOutput;
        EXPECT_NE(r.strOutput.find(c.pzcMessage), std::string::npos) << r.strOutput;
        EXPECT_FALSE(fs::exists(strFile));
    }
}

// DSNTIAUL: a converted VARCHAR's length counts the converted bytes, so a
// loader reads the value whole and nothing more.
TEST_F(Db2zalValues, DsntiaulVarcharLengthCountsTheConvertedBytes)
{
    for (bool boSql : {false, true}) {
        SCOPED_TRACE(boSql ? "SQL path" : "native path");
        std::string strFile = file("edge.tia");
        Result r = run(
            gstrDb,
            control(boSql, "VC FROM VALUES.EDGE WHERE ID = 4", "OUTPUT(\"" + strFile + "\")\n  FORMAT DSNTIAUL EBCDIC"),
            "printf '[scheme]\\nebcdic = 37,37,1200\\n' >>top/cfg/db2zal.locale");
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
        std::string strRecord = readFile(strFile);
        // "café à la": 11 bytes of UTF-8, 9 of EBCDIC 37.
        ASSERT_GE(strRecord.size(), 11u);
        EXPECT_EQ(static_cast<unsigned char>(strRecord[0]) << 8 | static_cast<unsigned char>(strRecord[1]), 9);
        EXPECT_EQ(strRecord.substr(2, 9), "\x83\x81\x86\x51\x40\x44\x40\x93\x81");
    }
}

// DSNTIAUL into the double-byte EBCDIC page: the blanks of a UTF-16
// GRAPHIC value are that page's blanks, X'4040', and nothing is substituted.
TEST_F(Db2zalValues, DsntiaulGraphicBlanksAreTheDoubleByteBlank)
{
    for (bool boSql : {false, true}) {
        SCOPED_TRACE(boSql ? "SQL path" : "native path");
        std::string strFile = file("blank.tia");
        Result r = run(gstrDb,
                       control(boSql, "G FROM VALUES.EDGE WHERE ID = 2",
                               "OUTPUT(\"" + strFile + "\")\n  FORMAT DSNTIAUL EBCDIC OPTIONS NULL OFF"),
                       "printf '[scheme]\\nebcdic = 37,37,16684\\n' >>top/cfg/db2zal.locale");
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU427W"), std::string::npos) << r.strOutput;
        EXPECT_EQ(readFile(strFile), std::string(8, '\x40'));
    }
}

// Both paths name the table and its columns in the LOAD statements as the
// catalog does: a word, a lower-case name, a blank and a double quote inside
// all delimited, case kept, in both dialects.
TEST_F(Db2zalValues, LoadStatementsNameTheColumnsAsTheCatalogByBothPaths)
{
    for (bool boAsc : {false, true})
        for (bool boSql : {false, true}) {
            SCOPED_TRACE(std::string(boAsc ? "ASC" : "DSNTIAUL") + (boSql ? ", SQL path" : ", native path"));
            std::string strFile = file("names.out"), strLoad = file("names.load");
            Result r = run(gstrDb, control(boSql, "* FROM VALUES.\"Mixed case\"",
                                           "OUTPUT(\"" + strFile + "\") LOADFILE(\"" + strLoad + "\")\n  FORMAT " +
                                               (boAsc ? "ASC CCSID(1208)" : "DSNTIAUL")));
            EXPECT_EQ(r.iStatus, 0) << r.strOutput;
            std::string strStatement = readFile(strLoad);
            if (boAsc) {
                EXPECT_NE(strStatement.find("INSERT INTO \"VALUES\".\"Mixed case\" "
                                            "(ID,\"SELECT\",\"from\",\"a b\",\"q\"\"x\");"),
                          std::string::npos)
                    << strStatement;
                continue;
            }
            EXPECT_NE(strStatement.find("INTO TABLE \"VALUES\".\"Mixed case\"\n"), std::string::npos) << strStatement;
            size_t ulAt = 0;
            for (const char* pzc : {"\nID\n", "\n\"SELECT\"\n", "\n\"from\"\n", "\n\"a b\"\n", "\n\"q\"\"x\"\n"}) {
                ulAt = strStatement.find(pzc, ulAt);
                EXPECT_NE(ulAt, std::string::npos) << pzc << "\n" << strStatement;
            }
        }
}

// ASC pads converted values with what the LOAD statement strips: the output
// code page's blank under STRIPTBLANKS, never X'00', and X'00' alone under
// STRIPTNULLS, never a blank behind the pad copies. Graphic values, and
// single-byte text that the output takes three bytes a character for, NULL
// ones included.
TEST_F(Db2zalValues, AscPadsConvertedValuesWithWhatTheLoadStrips)
{
    struct Case
    {
        const char* pzcTable;
        const char* pzcColumns;
        int iId;
        size_t ulFirst; // the manifest column of the first one selected
        const char* pzcCcsid;
        const char* pzcModified;
        char cPad;
    };
    const char* const pzcNulls = " MODIFIED BY STRIPTNULLS";
    // Row 4 of EDGE holds a padded GRAPHIC and a VARGRAPHIC shorter than its column.
    const Case cases[] = {
        {"EDGE", "G, VG", 4, 9, "1208", "", ' '},        {"EDGE", "G, VG", 4, 9, "930", "", '\x40'},
        {"EDGE", "G, VG", 4, 9, "1208", pzcNulls, '\0'}, {"EDGE", "G, VG", 4, 9, "930", pzcNulls, '\0'},
        {"LATIN", "C, VC", 1, 1, "1208", "", ' '},       {"LATIN", "C, VC", 1, 1, "1208", pzcNulls, '\0'},
        {"LATIN", "C, VC", 2, 1, "1208", "", ' '},       {"LATIN", "C, VC", 2, 1, "1208", pzcNulls, '\0'}};
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> vrow = manifest(gstrDb, c.pzcTable);
        ASSERT_GE(vrow.size(), static_cast<size_t>(c.iId));
        const std::vector<std::string>& row = vrow[static_cast<size_t>(c.iId - 1)];
        for (bool boSql : {false, true}) {
            SCOPED_TRACE(std::string(c.pzcTable) + " " + std::to_string(c.iId) + " " + c.pzcCcsid + c.pzcModified +
                         (boSql ? ", SQL path" : ", native path"));
            std::string strFile = file("pad.asc"), strLoad = file("pad.load");
            Result r = run(gstrDb, control(boSql,
                                           std::string(c.pzcColumns) + " FROM VALUES." + c.pzcTable +
                                               " WHERE ID = " + std::to_string(c.iId),
                                           "OUTPUT(\"" + strFile + "\") LOADFILE(\"" + strLoad + "\")\n  FORMAT ASC" +
                                               c.pzcModified + " CCSID(" + c.pzcCcsid + ")"));
            // 930 lacks the accented letters: a warning, and its own substitute in the field.
            EXPECT_EQ(r.iStatus, std::string(c.pzcCcsid) == "930" ? 4 : 0) << r.strOutput;
            std::string strRecord = readFile(strFile);
            AscLayout layout = ascLayout(readFile(strLoad));
            ASSERT_EQ(layout.vField.size(), 2u);
            ASSERT_GE(strRecord.size(), layout.ulRecord);
            std::string strCp = tiareader::ibm(std::atoi(c.pzcCcsid));
            for (size_t k = 0; k < 2; k++) {
                auto [ulFrom, ulTo] = layout.vField[k];
                std::string strField = strRecord.substr(ulFrom - 1, ulTo - ulFrom + 1);
                const std::string& strWant = row[c.ulFirst + k];
                std::string strValue =
                    strWant == kNull ? "" : tiareader::convert(unescape(strWant), "UTF-8", strCp.c_str());
                ASSERT_LT(strValue.size(), strField.size());
                EXPECT_EQ(strField.substr(0, strValue.size()), strValue);
                EXPECT_EQ(strField.find_first_not_of(c.cPad, strValue.size()), std::string::npos)
                    << c.pzcColumns << " " << k << ": " << strField;
            }
        }
    }
}

// An inline BLOB cut at 32,700 bytes keeps every byte up to the cut on both
// paths: the same ASC file, with a warning for the cut.
TEST_F(Db2zalValues, AscBlobCutAtTheInlineLimitKeepsItsBytesOnBothPaths)
{
    std::string astrText[2];
    for (bool boSql : {false, true}) {
        SCOPED_TRACE(boSql ? "SQL path" : "native path");
        std::string strFile = file(boSql ? "lob-sql.asc" : "lob.asc");
        Result r = run(gstrDb, control(boSql, "ID, BL FROM VALUES.BIGLOB",
                                       "OUTPUT(\"" + strFile + "\")\n  FORMAT ASC CCSID(1208)"));
        EXPECT_EQ(r.iStatus, 4) << r.strOutput;
        astrText[boSql] = readFile(strFile);
        // ID in 11 bytes, BL's indicator, its value.
        ASSERT_GE(astrText[boSql].size(), 12u + 32700u);
        EXPECT_EQ(astrText[boSql][11], 'N');
        std::string strValue = astrText[boSql].substr(12, 32700);
        for (size_t i = 0; i < strValue.size(); i++)
            if (static_cast<unsigned char>(strValue[i]) != i % 251) {
                ADD_FAILURE() << "byte " << i << " is " << static_cast<int>(static_cast<unsigned char>(strValue[i]));
                break;
            }
    }
    EXPECT_EQ(astrText[0], astrText[1]);
}

// ASC BLOBs either side of the inline limit by both paths, in 1208 and 37,
// inline and in LOB files, blank and NUL stripping: an inline field holds
// the value's first bytes up to 32,700 and X'00' behind them, a LOB file the
// whole value, and the two paths write the same files.
TEST_F(Db2zalValues, AscBlobsAroundTheInlineLimitKeepEveryByteInEveryShape)
{
    std::vector<std::vector<std::string>> vrow = manifest(gstrDb, "CUTS");
    ASSERT_EQ(vrow.size(), 8u);
    std::vector<Page> vpage = pages();
    for (const Page* ppage : {&vpage.front(), &vpage.back()})
        for (bool boFiles : {false, true})
            for (const char* pzcStrip : {"", " MODIFIED BY STRIPTNULLS"}) {
                std::string astrData[2];
                for (bool boSql : {false, true}) {
                    SCOPED_TRACE(std::to_string(ppage->iCcsid) + (boFiles ? ", LOB files" : ", inline") + pzcStrip +
                                 (boSql ? ", SQL path" : ", native path"));
                    std::string strFile = file("cuts.asc"), strLoad = file("cuts.load"), strLobs = file("cutlobs");
                    fs::remove_all(strLobs);
                    fs::create_directories(strLobs);
                    std::string strOutput = "OUTPUT(\"" + strFile + "\") LOADFILE(\"" + strLoad + "\")";
                    if (boFiles)
                        strOutput += " LOB IN(\"" + strLobs + "/\") LOBFILE(\"lob\")";
                    strOutput += std::string("\n  FORMAT ASC") + pzcStrip + " " + ppage->pzcKeyword;
                    Result r = run(gstrDb, control(boSql, "* FROM VALUES.CUTS", strOutput), ppage->strScheme);
                    ASSERT_EQ(r.iStatus, boFiles ? 0 : 4) << r.strOutput;
                    std::string strData = readFile(strFile);
                    AscLayout layout = ascLayout(readFile(strLoad));
                    ASSERT_EQ(layout.vField.size(), 5u) << readFile(strLoad);
                    ASSERT_EQ(strData.size(), layout.ulRecord * vrow.size());
                    std::string strCp = tiareader::ibm(ppage->iCcsid);
                    for (size_t ulRow = 0; ulRow < vrow.size(); ulRow++) {
                        SCOPED_TRACE("row " + vrow[ulRow][0]);
                        const char* pcRecord = strData.data() + ulRow * layout.ulRecord;
                        for (size_t k = 2; k < 5; k++) {
                            auto [ulFrom, ulTo] = layout.vField[k];
                            std::string strField(pcRecord + ulFrom - 1, ulTo - ulFrom + 1);
                            size_t ulInd = layout.vIndicator[k];
                            bool boNull = ulInd != 0 && pcRecord[ulInd - 1] != (ppage->iCcsid == 37 ? '\xD5' : 'N');
                            if (vrow[ulRow][k] == kNull) {
                                EXPECT_TRUE(boNull) << k;
                                continue;
                            }
                            ASSERT_FALSE(boNull) << k;
                            std::string strWant = fromHex(vrow[ulRow][k]);
                            if (boFiles) {
                                std::string strName = tiareader::convert(strField, strCp.c_str(), "UTF-8");
                                strName.erase(strName.find_last_not_of(' ') + 1);
                                std::string strValue = readFile(strName);
                                EXPECT_EQ(strValue.size(), strWant.size()) << k << ": " << strName;
                                EXPECT_TRUE(strValue == strWant) << k << ": " << strName;
                                continue;
                            }
                            ASSERT_EQ(strField.size(), 32700u) << k;
                            size_t ulKept = std::min<size_t>(strWant.size(), 32700);
                            for (size_t i = 0; i < strField.size(); i++)
                                if (strField[i] != (i < ulKept ? strWant[i] : '\0')) {
                                    ADD_FAILURE()
                                        << "column " << k << ", byte " << i << " of " << strWant.size() << " is "
                                        << static_cast<int>(static_cast<unsigned char>(strField[i]));
                                    break;
                                }
                        }
                    }
                    astrData[boSql] = strData;
                }
                EXPECT_TRUE(astrData[0] == astrData[1]) << "the paths differ";
            }
}

// The same BLOBs inline in DELIMITED (1208 and 37) and IXF by both paths:
// each value's first bytes up to 32,700, whatever they look like as text.
TEST_F(Db2zalValues, BlobsAroundTheInlineLimitKeepTheirBytesInDelimitedAndIxf)
{
    std::vector<std::vector<std::string>> vrow = manifest(gstrDb, "CUTS");
    ASSERT_EQ(vrow.size(), 8u);
    std::vector<Page> vpage = pages();
    struct Shape
    {
        const Page* ppage; // none: IXF
    };
    for (const Shape& shape : {Shape{&vpage.front()}, Shape{&vpage.back()}, Shape{nullptr}}) {
        std::string astrData[2];
        for (bool boSql : {false, true}) {
            const Page* ppage = shape.ppage;
            SCOPED_TRACE((ppage != nullptr ? "DELIMITED " + std::to_string(ppage->iCcsid) : std::string("IXF")) +
                         (boSql ? ", SQL path" : ", native path"));
            std::string strFile = file("cuts.out");
            std::string strOutput =
                "OUTPUT(\"" + strFile + "\")\n  FORMAT " +
                (ppage != nullptr ? std::string("DELIMITED ") + ppage->pzcKeyword + " OPTIONS DOUBLE DELIM ON" : "IXF");
            Result r =
                run(gstrDb, control(boSql, "* FROM VALUES.CUTS", strOutput), ppage != nullptr ? ppage->strScheme : "");
            ASSERT_EQ(r.iStatus, 4) << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU441W"), std::string::npos) << r.strOutput;
            astrData[boSql] = readFile(strFile);
            std::vector<std::vector<std::optional<std::string>>> vread;
            if (ppage != nullptr) {
                std::optional<std::vector<DelFields>> records =
                    delReadFile(astrData[boSql], ppage->cSep, ppage->cDelim, std::string(1, ppage->cEnd));
                ASSERT_TRUE(records.has_value());
                vread = *records;
            } else {
                IxfFile ixf = ixfRead(astrData[boSql]);
                ASSERT_EQ(ixf.sError, "");
                vread = ixf.vrow;
                astrData[boSql] = ixfWithoutClock(astrData[boSql]);
            }
            ASSERT_EQ(vread.size(), vrow.size());
            for (size_t ulRow = 0; ulRow < vrow.size(); ulRow++) {
                SCOPED_TRACE("row " + vrow[ulRow][0]);
                ASSERT_EQ(vread[ulRow].size(), 5u);
                for (size_t k = 2; k < 5; k++) {
                    if (vrow[ulRow][k] == kNull) {
                        EXPECT_FALSE(vread[ulRow][k].has_value()) << k;
                        continue;
                    }
                    ASSERT_TRUE(vread[ulRow][k].has_value()) << k;
                    std::string strWant = fromHex(vrow[ulRow][k]).substr(0, 32700);
                    const std::string& strGot = *vread[ulRow][k];
                    EXPECT_EQ(strGot.size(), strWant.size()) << k;
                    EXPECT_TRUE(strGot == strWant) << k;
                }
            }
        }
        EXPECT_TRUE(astrData[0] == astrData[1]) << "the paths differ";
    }
}

// Inline LOBs cut at 32,700 bytes in ASC and IXF by both paths: a UTF-8 CLOB
// ends on a whole character, a BLOB keeps every byte up to the cut, and the
// cut is warned for.
TEST_F(Db2zalValues, LobCutsEndOnWholeCharactersKeepingEveryByteOnBothPaths)
{
    std::string strWantClob = "x";
    for (int i = 0; i < 16349; i++)
        strWantClob += "\u00e9";
    std::string strWantBlob;
    for (int i = 0; i < 32700; i++)
        strWantBlob += static_cast<char>(i % 251);
    for (bool boIxf : {false, true}) {
        std::string astrData[2];
        for (bool boSql : {false, true}) {
            SCOPED_TRACE(std::string(boIxf ? "IXF" : "ASC") + (boSql ? ", SQL path" : ", native path"));
            std::string strFile = file(boIxf ? "biglobs.ixf" : "biglobs.asc");
            Result r =
                run(gstrDb, control(boSql, "ID, CL, BL FROM VALUES.BIGLOBS",
                                    "OUTPUT(\"" + strFile + "\")\n  FORMAT " + (boIxf ? "IXF" : "ASC CCSID(1208)")));
            EXPECT_EQ(r.iStatus, 4) << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU441W LOB VALUE TOO LONG (> 32700)"), std::string::npos) << r.strOutput;
            astrData[boSql] = readFile(strFile);
            std::string strCl, strBl;
            if (boIxf) {
                IxfFile ixf = ixfRead(astrData[boSql]);
                ASSERT_EQ(ixf.sError, "");
                ASSERT_EQ(ixf.vrow.size(), 1u);
                ASSERT_TRUE(ixf.vrow[0][1].has_value() && ixf.vrow[0][2].has_value());
                strCl = *ixf.vrow[0][1];
                strBl = *ixf.vrow[0][2];
            } else {
                // ID in 11 bytes, CL's indicator and 32,700 bytes, BL's 32,700 bytes.
                ASSERT_EQ(astrData[boSql].size(), 11u + 1u + 32700u + 32700u);
                EXPECT_EQ(astrData[boSql][11], 'N');
                strCl = astrData[boSql].substr(12, 32700);
                strBl = astrData[boSql].substr(12 + 32700, 32700);
                // The CLOB's field is padded with blanks behind its last whole character.
                EXPECT_EQ(strCl.back(), ' ');
                strCl.erase(strCl.find_last_not_of(' ') + 1);
            }
            EXPECT_EQ(strCl.size(), strWantClob.size());
            EXPECT_TRUE(strCl == strWantClob) << "the CLOB is not its first 16,350 characters";
            EXPECT_EQ(strBl.size(), strWantBlob.size());
            for (size_t i = 0; i < std::min(strBl.size(), strWantBlob.size()); i++)
                if (strBl[i] != strWantBlob[i]) {
                    ADD_FAILURE() << "BLOB byte " << i << " is "
                                  << static_cast<int>(static_cast<unsigned char>(strBl[i]));
                    break;
                }
        }
        if (boIxf)
            for (std::string& str : astrData)
                str = ixfWithoutClock(str);
        EXPECT_TRUE(astrData[0] == astrData[1]) << "the paths differ";
    }
}

// A LOAD statement that cannot state a field (VRKU440E) leaves the later
// statements of its UNLOAD block to be written, by both paths.
TEST_F(Db2zalValues, StatementsAfterOneTooWideAreWrittenByBothPaths)
{
    for (bool boSql : {false, true}) {
        SCOPED_TRACE(boSql ? "SQL path" : "native path");
        std::vector<std::string> vLoad;
        std::string strBlock;
        for (const char* pzcSelect : {"ID, LVC", "ID", "ID, VC"}) {
            int i = static_cast<int>(vLoad.size());
            vLoad.push_back(file("wide" + std::to_string(i) + ".load"));
            fs::remove(vLoad.back());
            strBlock += std::string("  SELECT ") + pzcSelect + " FROM VALUES.EDGE;\n  OUTPUT(\"" +
                        file("wide" + std::to_string(i) + ".tia") + "\") LOADFILE(\"" + vLoad.back() +
                        "\")\n  FORMAT DSNTIAUL CCSID(1208)\n";
        }
        Result r = run(gstrDb, std::string("GLOBAL LOCK NO QUIESCE NO") + (boSql ? " DB2 FORCE" : "") +
                                   ";\nUNLOAD TABLESPACE USERSPACE1\n" + strBlock + ";\n");
        EXPECT_EQ(r.iStatus, 4) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU440E COLUMN 2 - VALUE TOO LONG"), std::string::npos) << r.strOutput;
        for (const std::string& strLoad : vLoad) {
            std::string strStatement = readFile(strLoad);
            EXPECT_NE(strStatement.find("LOAD DATA"), std::string::npos) << strLoad << "\n" << r.strOutput;
        }
    }
}

// DELIMITED and ASC files of every code page name their LOB files in that
// code page, by both paths: converted from it, each name is a file.
TEST_F(Db2zalValues, LobFileNamesInTheFilesCodePageByBothPaths)
{
    // 930 holds its lowercase letters at other bytes than 37 does.
    std::vector<Page> vpage = pages();
    vpage.push_back({930, "CCSID(930)", "", '\x6B', '\x7F', '\x25'});
    for (const Page& page : vpage)
        for (bool boAsc : {false, true})
            for (bool boSql : {false, true}) {
                SCOPED_TRACE(std::string(boAsc ? "ASC " : "DELIMITED ") + std::to_string(page.iCcsid) +
                             (boSql ? ", SQL path" : ", native path"));
                std::string strCp = tiareader::ibm(page.iCcsid);
                std::string strFile = file("lobnames.out"), strLoad = file("lobnames.load"), strLobs = file("lobs");
                fs::remove_all(strLobs);
                fs::create_directories(strLobs);
                std::string strOutput = "OUTPUT(\"" + strFile + "\") LOB IN(\"" + strLobs + "/\") LOBFILE(\"lob\")";
                strOutput += boAsc ? " LOADFILE(\"" + strLoad + "\")\n  FORMAT ASC " + page.pzcKeyword
                                   : std::string("\n  FORMAT DELIMITED ") + page.pzcKeyword;
                Result r =
                    run(gstrDb, control(boSql, "ID, CL FROM VALUES.EDGE WHERE ID = 1", strOutput), page.strScheme);
                ASSERT_EQ(r.iStatus, 0) << r.strOutput;
                std::string strData = readFile(strFile);
                std::string strName;
                if (boAsc) {
                    AscLayout layout = ascLayout(readFile(strLoad));
                    ASSERT_EQ(layout.vField.size(), 2u);
                    auto [ulFrom, ulTo] = layout.vField[1];
                    ASSERT_LE(ulTo, strData.size());
                    strName = tiareader::convert(strData.substr(ulFrom - 1, ulTo - ulFrom + 1), strCp.c_str(), "UTF-8");
                    strName.erase(strName.find_last_not_of(' ') + 1);
                } else {
                    std::optional<std::vector<DelFields>> records =
                        delReadFile(strData, page.cSep, page.cDelim, std::string(1, page.cEnd));
                    ASSERT_TRUE(records.has_value() && records->size() == 1u && (*records)[0].size() == 2u) << strData;
                    ASSERT_TRUE((*records)[0][1].has_value());
                    strName = tiareader::convert(*(*records)[0][1], strCp.c_str(), "UTF-8");
                }
                EXPECT_TRUE(fs::exists(strName)) << strName;
            }
}

// Character constants of the select list under DOUBLE DELIM ON, by both
// paths and in every code page: delimited, their delimiters doubled.
TEST_F(Db2zalValues, CharacterConstantsUnderDoubledDelimitersInEveryCodePage)
{
    for (const Page& page : pages())
        for (bool boSql : {false, true}) {
            SCOPED_TRACE(std::to_string(page.iCcsid) + (boSql ? ", SQL path" : ", native path"));
            std::string strFile = file("constants.del");
            Result r = run(gstrDb,
                           control(boSql, "ID, 'X', 'a\"b', VC FROM VALUES.EDGE WHERE ID = 1",
                                   "OUTPUT(\"" + strFile + "\")\n  FORMAT DELIMITED " + page.pzcKeyword +
                                       " OPTIONS DOUBLE DELIM ON"),
                           page.strScheme);
            ASSERT_EQ(r.iStatus, 0) << r.strOutput;
            std::string strCp = tiareader::ibm(page.iCcsid);
            std::optional<std::vector<DelFields>> records =
                delReadFile(tiareader::convert(readFile(strFile), strCp.c_str(), "UTF-8"), ',', '"', "\n");
            ASSERT_TRUE(records.has_value() && records->size() == 1u && (*records)[0].size() == 4u)
                << readFile(strFile);
            const DelFields& fields = (*records)[0];
            EXPECT_EQ(fields[1].value_or("<NULL>"), "X");
            EXPECT_EQ(fields[2].value_or("<NULL>"), "a\"b");
            EXPECT_EQ(fields[3].value_or("<NULL>"), "say \"hi\"");
        }
}

// A constant that its output code page widens past its length is cut, as a
// column's value is, and still fills its column in every row: a run that
// warns of the cut and announces its files has not lost them.
TEST_F(Db2zalValues, ConstantCutToItsFieldIsWrittenInEveryRow)
{
    std::string strDb = latinDb();
    ASSERT_FALSE(strDb.empty());
    std::string strFile = file("cut-constant.del");
    // The control file is read in 819: the byte is one character there, two in UTF-8.
    Result r = run(strDb, control(false, "ID, '\xE9', 'x' FROM T.X",
                                  "OUTPUT(\"" + strFile + "\")\n  FORMAT DELIMITED CCSID(1208)"));
    EXPECT_EQ(r.iStatus, 4) << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU441W"), std::string::npos) << r.strOutput;
    EXPECT_NE(r.strOutput.find("UNLOADED 2 ROWS"), std::string::npos) << r.strOutput;
    EXPECT_EQ(readFile(strFile), "1,\" \",\"x\"\n2,\" \",\"x\"\n");
}

// A constant's character that the database's code page lacks is that code
// page's substitute, as the server reads the statement's text, and both
// paths say so with a warning: the rows are written, the run ends with 4.
// Constants the code page holds give no warning.
TEST_F(Db2zalValues, ConstantTheDatabaseCannotHoldIsSubstitutedByBothPaths)
{
    std::string strDb = latinDb();
    ASSERT_FALSE(strDb.empty());
    struct Case
    {
        const char* pzcSelect; // in UTF-8: the Greek capital omega has no place in 819
        const char* pzcFile;
        bool boWarned;
    };
    const Case cases[] = {
        {"ID, 'a\xCE\xA9"
         "b' FROM T.X",
         "1,\"a\x1A"
         "b\"\n2,\"a\x1A"
         "b\"\n",
         true},
        {"ID FROM T.X WHERE ID = 2 OR 'x' = '\xCE\xA9'", "2\n", true},
        {"ID, 'a''\"' FROM T.X WHERE ID = 1", "1,\"a'\"\"\n", false},
        // A quote in a comment opens no constant.
        {"ID,\n-- the omega's own\n  'a\xCE\xA9"
         "b' FROM T.X WHERE ID = 1",
         "1,\"a\x1A"
         "b\"\n",
         true},
    };
    strRunEnv = "LANG=C.UTF-8";
    for (const Case& c : cases)
        for (bool boSql : {false, true}) {
            SCOPED_TRACE(std::string(c.pzcSelect) + (boSql ? ", SQL path" : ", native path"));
            std::string strFile = file("subst.del");
            Result r =
                run(strDb, control(boSql, c.pzcSelect, "OUTPUT(\"" + strFile + "\")\n  FORMAT DELIMITED CCSID(1208)"));
            EXPECT_EQ(r.iStatus, c.boWarned ? 4 : 0) << r.strOutput;
            EXPECT_EQ(r.strOutput.find("VRKU427W") != std::string::npos, c.boWarned) << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
            EXPECT_EQ(readFile(strFile), c.pzcFile);
        }
    strRunEnv.clear();
}

// The LOB options -t gives its table, for a control file's block writing
// the output file in the directory.
std::string tableLobOptions(const std::string& strDir, const std::string& strName)
{
    return "OUTPUT(\"" + strDir + "/" + strName + "\") LOB IN(\"" + strDir + "/\") LOBFILE(\"" + strName +
           ".lob\")\n  FORMAT DELIMITED OPTIONS LLS ON";
}

// Every file of the directory by name, with its bytes.
std::vector<std::pair<std::string, std::string>> directoryFiles(const std::string& strDir)
{
    std::vector<std::pair<std::string, std::string>> v;
    for (const fs::directory_entry& entry : fs::directory_iterator(strDir))
        v.emplace_back(entry.path().filename().string(), readFile(entry.path().string()));
    std::sort(v.begin(), v.end());
    return v;
}

// A second run into the LOB directory of an earlier one, by both paths: a
// replacing run leaves exactly the LOB files its records name, so a loader
// that takes every file of the name loads no earlier value; an appending run
// keeps the files the earlier records name, and every record of the file
// names a file that holds its own value.
TEST_F(Db2zalValues, SecondRunLeavesOnlyTheLobFilesItsRecordsName)
{
    std::vector<std::vector<std::string>> vrow = manifest(gstrDb, "EDGE");
    ASSERT_EQ(vrow.size(), 4u);
    const size_t ulClob = 14; // CL in the manifest's columns
    for (bool boSql : {false, true}) {
        SCOPED_TRACE(boSql ? "SQL path" : "native path");
        std::string strFile = file("second.del"), strLobs = file("second-lobs");
        fs::remove_all(strLobs);
        fs::create_directories(strLobs);
        fs::remove(strFile);
        for (const char* pzc : {"lob.e001", "lob.e002", "lob.e003", "lob.e004", "lob.e006"})
            std::ofstream(strLobs + "/" + pzc) << "earlier run";
        std::vector<std::string> vstrWant; // the CL of each record written so far
        for (const char* pzcMode : {"", " APPEND"}) {
            SCOPED_TRACE(*pzcMode == '\0' ? "replace" : "append");
            std::set<std::string> setBefore;
            for (const auto& [strName, strBytes] : directoryFiles(strLobs))
                setBefore.insert(strName);
            // The appended rows are others than the first run's at the same
            // places: a LOB file written again under its name shows.
            bool boAppend = *pzcMode != '\0';
            Result r =
                run(gstrDb, control(boSql, std::string("ID, CL FROM VALUES.EDGE") + (boAppend ? " WHERE ID > 1" : ""),
                                    "OUTPUT(\"" + strFile + "\"" + pzcMode + ") LOB IN(\"" + strLobs +
                                        "/\") LOBFILE(\"lob\")\n  FORMAT DELIMITED"));
            ASSERT_EQ(r.iStatus, 0) << r.strOutput;
            for (const std::vector<std::string>& row : vrow)
                if (!boAppend || row[0] != "1")
                    vstrWant.push_back(row[ulClob]);
            std::optional<std::vector<DelFields>> records = delReadFile(readFile(strFile), ',', '"', "\n");
            ASSERT_TRUE(records.has_value());
            ASSERT_EQ(records->size(), vstrWant.size());
            std::set<std::string> setNamed;
            for (size_t k = 0; k < records->size(); k++) {
                const std::optional<std::string>& field = (*records)[k][1];
                ASSERT_EQ(field.has_value(), vstrWant[k] != kNull) << "record " << k;
                if (!field.has_value())
                    continue;
                EXPECT_EQ(readFile(*field), unescape(vstrWant[k])) << *field;
                setNamed.insert(fs::path(*field).filename().string());
            }
            std::set<std::string> setAfter;
            for (const auto& [strName, strBytes] : directoryFiles(strLobs))
                setAfter.insert(strName);
            if (!boAppend)
                EXPECT_EQ(setAfter, setNamed);
            else
                for (const std::string& strName : setBefore)
                    EXPECT_EQ(setAfter.count(strName), 1u) << strName;
        }
    }
}

// -t writes the table as a control file's FORMAT DELIMITED writes it, under
// the same installation, with its LOBs in files beside the output: the same
// bytes in every file, dates in the ISO form.
TEST_F(Db2zalValues, TableOptionWritesWhatDelimitedWrites)
{
    std::string strControl = file("table-f"), strTable = file("table-t");
    for (const std::string& strDir : {strControl, strTable}) {
        fs::remove_all(strDir);
        fs::create_directories(strDir);
    }
    // The Japanese of VG has no equivalent in the installation's 819: a warning in both.
    Result r = run(gstrDb, control(false, "* FROM VALUES.EDGE", tableLobOptions(strControl, "table.del")));
    ASSERT_EQ(r.iStatus, 4) << r.strOutput;
    strRunArgs = "-t VALUES.EDGE -o " + quote(strTable + "/table.del");
    r = run(gstrDb, "");
    strRunArgs.clear();
    ASSERT_EQ(r.iStatus, 4) << r.strOutput;
    std::string strText = readFile(strTable + "/table.del");
    EXPECT_NE(strText.find(",9999-12-31,"), std::string::npos) << strText;
    EXPECT_NE(strText.find(",\"table.del.e001.0."), std::string::npos) << strText;
    std::vector<std::pair<std::string, std::string>> vFiles = directoryFiles(strTable);
    EXPECT_EQ(vFiles.size(), 2u);
    EXPECT_TRUE(vFiles == directoryFiles(strControl)) << strText;
}

// The bytes a DELIMITED LOB field names: a location specifier
// (file.offset.length/) read from the file in the directory; none for NULL.
std::optional<std::string> lobValue(const std::string& strDir, const std::string& strField)
{
    size_t ulLen = strField.rfind('.');
    size_t ulOff = ulLen != std::string::npos && ulLen > 0 ? strField.rfind('.', ulLen - 1) : std::string::npos;
    if (strField.empty() || strField.back() != '/' || ulOff == std::string::npos)
        return "<not a location: " + strField + ">";
    long long llLen = std::stoll(strField.substr(ulLen + 1, strField.size() - ulLen - 2));
    if (llLen < 0)
        return std::nullopt;
    std::string strFile = readFile(strDir + "/" + strField.substr(0, ulOff));
    size_t ulAt = std::stoull(strField.substr(ulOff + 1, ulLen - ulOff - 1));
    if (ulAt + static_cast<size_t>(llLen) > strFile.size())
        return "<past the end of " + strField + ">";
    return strFile.substr(ulAt, static_cast<size_t>(llLen));
}

// -t of tables of LOBs: every BLOB and CLOB value reads back whole from the
// LOB files its fields name (NUL, X'FF', delimiters and line ends inside,
// past 32,700 bytes, empty, NULL), as from a control file's block of the
// same options by the SQL path; a table without LOBs gets no LOB file.
TEST_F(Db2zalValues, TableOptionLobsReadBackWholeByBothPaths)
{
    struct Case
    {
        const char* pzcTable;
        size_t ulColumns;
        std::vector<size_t> vLob;  // the LOB columns
        std::vector<size_t> vText; // of them, those the manifest holds as text
    };
    const Case acase[] = {
        {"BINARY", 3, {2}, {}},
        {"BIGLOB", 2, {1}, {}},
        {"BIGLOBS", 3, {1, 2}, {1}},
        {"FLOATS", 3, {}, {}}, // no LOB column: no LOB file
    };
    for (const Case& c : acase) {
        std::vector<std::vector<std::string>> vrow = manifest(gstrDb, c.pzcTable);
        ASSERT_FALSE(vrow.empty()) << c.pzcTable;
        std::string strName = std::string(c.pzcTable) + ".del";
        std::vector<std::pair<std::string, std::string>> avFiles[2];
        for (bool boSql : {false, true}) {
            SCOPED_TRACE(std::string(c.pzcTable) + (boSql ? ", a control file by the SQL path" : ", -t"));
            std::string strDir = file(boSql ? "tlobs-sql" : "tlobs");
            fs::remove_all(strDir);
            fs::create_directories(strDir);
            // The shipped installation doubles delimiters, which VB's quotes need.
            const std::string strCfg = "echo 'doubledelim = ON' >>top/cfg/db2zal.cfg";
            Result r;
            if (boSql) {
                r = run(gstrDb,
                        control(true, std::string("* FROM VALUES.") + c.pzcTable, tableLobOptions(strDir, strName)),
                        strCfg);
            } else {
                strRunArgs = std::string("-t VALUES.") + c.pzcTable + " -o " + quote(strDir + "/" + strName);
                r = run(gstrDb, "", strCfg);
                strRunArgs.clear();
            }
            ASSERT_EQ(r.iStatus, 0) << r.strOutput;
            EXPECT_EQ(r.strOutput.find("VRKU441W"), std::string::npos) << r.strOutput;
            std::string strData = readFile(strDir + "/" + strName);
            std::optional<std::vector<DelFields>> records = delReadFile(strData, ',', '"', "\n");
            ASSERT_TRUE(records.has_value()) << strData;
            ASSERT_EQ(records->size(), vrow.size()) << strData;
            for (size_t ulRow = 0; ulRow < vrow.size(); ulRow++) {
                SCOPED_TRACE("row " + vrow[ulRow][0]);
                ASSERT_EQ((*records)[ulRow].size(), c.ulColumns) << strData;
                for (size_t k : c.vLob) {
                    const std::optional<std::string>& field = (*records)[ulRow][k];
                    ASSERT_TRUE(field.has_value()) << k;
                    std::optional<std::string> value = lobValue(strDir, *field);
                    const std::string& strWant = vrow[ulRow][k];
                    if (strWant == kNull) {
                        EXPECT_FALSE(value.has_value()) << k << ": " << *field;
                        continue;
                    }
                    ASSERT_TRUE(value.has_value()) << k << ": " << *field;
                    bool boText = std::find(c.vText.begin(), c.vText.end(), k) != c.vText.end();
                    std::string strBytes = boText ? unescape(strWant) : fromHex(strWant);
                    EXPECT_EQ(value->size(), strBytes.size()) << k << ": " << *field;
                    EXPECT_TRUE(*value == strBytes) << k << ": " << *field;
                }
            }
            avFiles[boSql] = directoryFiles(strDir);
            if (c.vLob.empty()) {
                EXPECT_EQ(avFiles[boSql].size(), 1u);
            }
        }
        EXPECT_TRUE(avFiles[0] == avFiles[1]) << c.pzcTable << ": the files differ";
    }
}

// A control file whose bytes its code page does not read is refused with
// the place of the first; the same text in the locale's code page runs.
TEST_F(Db2zalValues, ControlFileBytesInvalidInItsCodePageAreNamedWithTheirPlace)
{
    strRunEnv = "LANG=C.UTF-8";
    std::string strFile = file("latin1.del");
    Result r = run(gstrDb, control(false, "ID FROM VALUES.EDGE WHERE VC = 'caf\xE9 \xE0 la'",
                                   "OUTPUT(\"" + strFile + "\") FORMAT DELIMITED"));
    EXPECT_EQ(r.iStatus, 8) << r.strOutput;
    EXPECT_NE(r.strOutput.find("control.ctl line 3 column 45 (byte 0xE9 is no character of CCSID 1208)"),
              std::string::npos)
        << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU333E"), std::string::npos) << r.strOutput;
    r = run(gstrDb, control(false, "ID FROM VALUES.EDGE WHERE VC = 'caf\u00e9 \u00e0 la'",
                            "OUTPUT(\"" + strFile + "\") FORMAT DELIMITED"));
    strRunEnv.clear();
    EXPECT_EQ(r.iStatus, 0) << r.strOutput;
    EXPECT_EQ(readFile(strFile), "4\n");
}

// Each output code page through each format by both paths, and by the
// native unload from an image of the database: the three write the same bytes, and every file read back by its format's readers
// (converted from the output code page as a whole) gives the manifest, with
// the characters the code page lacks substituted and warned for. IXF keeps
// the columns' own code pages; DSNTIAUL keeps graphics double-byte and
// carries no LOBs.
TEST_F(Db2zalValues, EveryFormatInEveryCodePageReadsBackAsTheManifestByBothPaths)
{
    enum Format
    {
        kDel,
        kAsc,
        kIxf,
        kTia
    };
    const char* const apzcFormat[] = {"DELIMITED", "ASC", "IXF", "DSNTIAUL"};
    enum Path
    {
        kContainers,
        kSql,
        kImage
    };
    const char* const apzcPath[] = {", native path", ", SQL path", ", native path from an image"};
    // The table alone, with an image of its database.
    std::string strTable = kTable;
    std::replace(strTable.begin(), strTable.end(), '\n', ' ');
    std::string strDb = sharedSample("small", "values-edge-image",
                                     "d['tables']=[json.loads(" + pyString(strTable) +
                                         ")]\nd['backup']=[{'timestamp':'20240101000000','dir':'image'}]\n");
    std::string strImage = strDb + "/image";
    std::string strStage = "echo 'stagedir = " + file("stage") + "' >>top/cfg/db2zal.cfg";
    fs::create_directories(file("stage"));
    auto pathControl = [&](int iPath, const std::string& strSelect, const std::string& strOutput) {
        if (iPath != kImage)
            return control(iPath == kSql, strSelect + " FROM VALUES.EDGE", strOutput);
        return "GLOBAL CONNECT TO SAMPLE LOCK NO QUIESCE NO USING BACKUP CATALOG SAMPLE FROM \"" + strImage +
               "\";;\nUNLOAD TABLESPACE USERSPACE1\n USING BACKUP DATABASE SAMPLE FROM \"" + strImage +
               "\";\n  SELECT " + strSelect + " FROM VALUES.EDGE;\n  " + strOutput + ";\n";
    };
    std::vector<std::vector<std::string>> vrow = manifest(strDb, "EDGE");
    ASSERT_EQ(vrow.size(), 4u);
    auto isGraphic = [](size_t c) {
        std::string str = kNames[c];
        return str == "G" || str == "VG" || str == "DBC";
    };
    // The characters of a column's values that a code page has no equivalent
    // for: those that do not come back through it.
    auto lacking = [&](size_t c, const std::string& strCp) {
        size_t n = 0;
        for (const std::vector<std::string>& row : vrow) {
            if (row[c] == kNull)
                continue;
            std::string str = unescape(row[c]);
            for (size_t i = 0; i < str.size();) {
                auto uc = static_cast<unsigned char>(str[i]);
                size_t ulLen = uc < 0x80 ? 1 : uc < 0xE0 ? 2 : uc < 0xF0 ? 3 : 4;
                std::string strChar = str.substr(i, ulLen);
                std::string strBack =
                    tiareader::convert(tiareader::convert(strChar, "UTF-8", strCp.c_str()), strCp.c_str(), "UTF-8");
                n += strBack != strChar;
                i += ulLen;
            }
        }
        return n;
    };
    // A mixed code page besides: Japanese text kept, the accented letters not.
    std::vector<Page> vpage = pages();
    vpage.push_back(
        {943, "ASCII", "printf '[scheme]\\nascii = 897,943,1200\\n' >>top/cfg/db2zal.locale", ',', '"', '\n'});
    for (const Page& page : vpage)
        for (Format format : {kDel, kAsc, kIxf, kTia}) {
            std::string strCp = tiareader::ibm(page.iCcsid);
            // Text is converted into the page except in IXF, and graphics
            // stay double-byte in DSNTIAUL.
            auto converted = [&](Format f, size_t c) {
                return page.iCcsid != 1208 && f != kIxf && !(f == kTia && isGraphic(c));
            };
            std::vector<size_t> vcol;
            for (size_t c = 0; c < kColumns; c++)
                if (format != kTia || (std::string(kNames[c]) != "CL" && std::string(kNames[c]) != "DBC"))
                    vcol.push_back(c);
            std::string strSelect;
            for (size_t c : vcol)
                strSelect += (strSelect.empty() ? "" : ", ") + std::string(kNames[c]);
            std::string astrData[3], astrLoad[3];
            for (int iPath : {kContainers, kSql, kImage}) {
                SCOPED_TRACE(std::string(apzcFormat[format]) + " " + std::to_string(page.iCcsid) + apzcPath[iPath]);
                std::string strFile = file("matrix.out"), strLoad = file("matrix.load");
                fs::remove(strFile);
                fs::remove(strLoad);
                std::string strOutput = "OUTPUT(\"" + strFile + "\")";
                if (format == kAsc || format == kTia)
                    strOutput += " LOADFILE(\"" + strLoad + "\")";
                strOutput += std::string("\n  FORMAT ") + apzcFormat[format] + " " + page.pzcKeyword;
                if (format == kDel)
                    strOutput += " OPTIONS DOUBLE DELIM ON";
                Result r = run(strDb, pathControl(iPath, strSelect, strOutput),
                               page.strScheme + (iPath == kImage ? "\n" + strStage : ""));
                // Each converted column warns with the count of its characters
                // that the page lacks (VARGRAPHIC's Japanese in a single-byte
                // page, the accented letters in 943), and no other warns.
                bool boSubstitutes = false;
                for (size_t c : vcol) {
                    size_t ulLacking = kKinds[c] == kText && converted(format, c) ? lacking(c, strCp) : 0;
                    std::string strWarning = "CHARACTERS OF COLUMN " + std::string(kNames[c]) +
                                             " HAD NO EQUIVALENT IN CCSID " + std::to_string(page.iCcsid);
                    EXPECT_EQ(r.strOutput.find("VRKU427W " + std::to_string(ulLacking) + " " + strWarning) !=
                                  std::string::npos,
                              ulLacking > 0)
                        << kNames[c] << "\n"
                        << r.strOutput;
                    EXPECT_EQ(r.strOutput.find(" " + strWarning) != std::string::npos, ulLacking > 0)
                        << kNames[c] << "\n"
                        << r.strOutput;
                    boSubstitutes = boSubstitutes || ulLacking > 0;
                }
                EXPECT_EQ(r.strOutput.find("VRKU427W") != std::string::npos, boSubstitutes) << r.strOutput;
                ASSERT_TRUE(r.iStatus == 0 || r.iStatus == 4) << r.strOutput;
                EXPECT_NE(r.strOutput.find("UNLOADED 4 ROWS"), std::string::npos) << r.strOutput;
                astrData[iPath] = readFile(strFile);
                astrLoad[iPath] = readFile(strLoad);
                const std::string& strData = astrData[iPath];

                // The file's rows as UTF-8 text; no value is a NULL.
                std::vector<std::vector<std::optional<std::string>>> vread;
                if (format == kDel) {
                    std::optional<std::vector<DelFields>> records =
                        delReadFile(tiareader::convert(strData, strCp.c_str(), "UTF-8"), ',', '"', "\n");
                    ASSERT_TRUE(records.has_value()) << strData;
                    vread = *records;
                } else if (format == kAsc) {
                    AscLayout layout = ascLayout(astrLoad[iPath]);
                    ASSERT_EQ(layout.vField.size(), vcol.size()) << astrLoad[iPath];
                    ASSERT_GT(layout.ulRecord, 0u);
                    ASSERT_EQ(strData.size() % layout.ulRecord, 0u);
                    for (size_t ulAt = 0; ulAt < strData.size(); ulAt += layout.ulRecord) {
                        std::string strRecord = strData.substr(ulAt, layout.ulRecord);
                        std::vector<std::optional<std::string>> v;
                        for (size_t k = 0; k < vcol.size(); k++) {
                            auto [ulFrom, ulTo] = layout.vField[k];
                            size_t ulIndicator = layout.vIndicator[k];
                            ASSERT_TRUE(ulFrom >= 1 && ulFrom <= ulTo && ulTo <= layout.ulRecord);
                            std::string strIndicator =
                                ulIndicator == 0
                                    ? "N"
                                    : tiareader::convert(strRecord.substr(ulIndicator - 1, 1), strCp.c_str(), "UTF-8");
                            if (strIndicator == "Y")
                                v.emplace_back(std::nullopt);
                            else
                                v.emplace_back(tiareader::convert(strRecord.substr(ulFrom - 1, ulTo - ulFrom + 1),
                                                                  strCp.c_str(), "UTF-8"));
                        }
                        vread.push_back(v);
                    }
                } else if (format == kIxf) {
                    IxfFile ixf = ixfRead(strData);
                    ASSERT_EQ(ixf.sError, "");
                    ASSERT_EQ(ixf.vcol.size(), vcol.size());
                    for (IxfRow& row : ixf.vrow) {
                        for (size_t k = 0; k < vcol.size(); k++)
                            if (row[k] && isGraphic(vcol[k]))
                                row[k] =
                                    tiareader::convert(*row[k], tiareader::ibm(ixf.vcol[k].iDbcsCp).c_str(), "UTF-8");
                        vread.push_back(row);
                    }
                } else {
                    size_t ulAt = r.strOutput.find("(LRECL=");
                    ASSERT_NE(ulAt, std::string::npos) << r.strOutput;
                    int iLrecl = std::atoi(r.strOutput.c_str() + ulAt + 7);
                    TiaLoadStatement st;
                    std::string strError;
                    ASSERT_TRUE(tiaParseLoad(astrLoad[iPath], &st, &strError)) << strError;
                    // The statement names the data's family, or a LOAD takes it for another.
                    EXPECT_EQ(st.strFamily, page.iCcsid == 37 ? "EBCDIC" : page.iCcsid == 1208 ? "UNICODE" : "ASCII");
                    for (const std::vector<std::string>& v : tiaReadFile(st, strFile, iLrecl)) {
                        std::vector<std::optional<std::string>> row;
                        for (const std::string& str : v)
                            row.emplace_back(str == "<NULL>" ? std::nullopt : std::optional<std::string>(str));
                        vread.push_back(row);
                    }
                }

                ASSERT_EQ(vread.size(), vrow.size());
                for (size_t ulRow = 0; ulRow < vrow.size(); ulRow++) {
                    SCOPED_TRACE("row " + vrow[ulRow][0]);
                    ASSERT_EQ(vread[ulRow].size(), vcol.size());
                    for (size_t k = 0; k < vcol.size(); k++) {
                        size_t c = vcol[k];
                        SCOPED_TRACE(kNames[c]);
                        const std::optional<std::string>& field = vread[ulRow][k];
                        const std::string& strWant = vrow[ulRow][c];
                        if (strWant == kNull) {
                            EXPECT_FALSE(field.has_value()) << *field;
                            continue;
                        }
                        ASSERT_TRUE(field.has_value());
                        // ASC fills fixed fields with blanks, and right-aligns numbers.
                        std::string str = *field;
                        if (format == kAsc && kKinds[c] != kText)
                            str = str.substr(std::min(str.find_first_not_of(' '), str.size()));
                        if (format == kAsc)
                            str.erase(str.find_last_not_of(' ') + 1);
                        switch (kKinds[c]) {
                        case kInt:
                        case kIso: EXPECT_EQ(str, strWant); break;
                        case kDec:
                            // DSNTIAUL's packed field reads back as its signed digits.
                            if (format == kTia)
                                EXPECT_EQ(str, decimalDigits(strWant));
                            else
                                EXPECT_EQ(decimalValue(str), strWant);
                            break;
                        // The binary formats hold the value itself.
                        case kReal:
                            if (format == kIxf || format == kTia)
                                EXPECT_EQ(std::strtof(str.c_str(), nullptr), std::strtof(strWant.c_str(), nullptr));
                            else
                                expectFloat(str, strWant, true);
                            break;
                        case kDouble:
                            if (format == kIxf || format == kTia)
                                EXPECT_EQ(std::strtod(str.c_str(), nullptr), std::strtod(strWant.c_str(), nullptr));
                            else
                                expectFloat(str, strWant, false);
                            break;
                        case kText: {
                            std::string strText = unescape(strWant);
                            if (converted(format, c))
                                strText = tiareader::convert(tiareader::convert(strText, "UTF-8", strCp.c_str()),
                                                             strCp.c_str(), "UTF-8");
                            if (format == kAsc)
                                strText.erase(strText.find_last_not_of(' ') + 1);
                            // DSNTIAUL gives a converted CHAR room for the page's
                            // widest characters: in 943 two bytes each, the
                            // blanks after its value filling them.
                            if (format == kTia && page.iCcsid == 943 && std::string(kNames[c]) == "C")
                                strText.append(12 - std::min<size_t>(strText.size(), 12), ' ');
                            EXPECT_EQ(str, strText);
                            break;
                        }
                        }
                    }
                }
            }
            // The IXF H and A records carry the time of the run.
            if (format == kIxf)
                for (std::string& str : astrData)
                    str = ixfWithoutClock(str);
            for (int iPath : {kSql, kImage}) {
                EXPECT_EQ(astrData[iPath], astrData[kContainers])
                    << apzcFormat[format] << " " << page.iCcsid << ", " << apzcPath[iPath];
                EXPECT_EQ(astrLoad[iPath], astrLoad[kContainers])
                    << apzcFormat[format] << " " << page.iCcsid << ", " << apzcPath[iPath];
            }
        }
}

} // namespace
