// IXF and DSNTIAUL files of the built program db2zal on the builder's alltypes
// sample, read back by readers written from the formats alone: the native
// unload and the same SELECT through DB2 (DB2 FORCE) write the same bytes, the
// rows equal the builder's manifest and the IXF column records the catalog.
#include "db2zal_fixture.h"

#include "../ixf_reader.h"
#include "../load/tia_reader.h"

#include "reference_dir.h"

#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace db2zaltest;

typedef std::vector<std::optional<std::string>> Row;

// The manifest's rows: tab-separated, \N for NULL, \t \n \\ escaped.
std::vector<Row> manifestRows(const std::string& strFile)
{
    std::vector<Row> rows;
    std::istringstream in(readFile(strFile));
    for (std::string strLine; std::getline(in, strLine);) {
        Row row;
        for (const std::string& s : split(strLine, '\t')) {
            if (s == "\\N") {
                row.emplace_back(std::nullopt);
                continue;
            }
            std::string v;
            for (size_t i = 0; i < s.size(); i++) {
                if (s[i] == '\\' && i + 1 < s.size()) {
                    char c = s[++i];
                    v += c == 't' ? '\t' : c == 'n' ? '\n' : c;
                } else
                    v += s[i];
            }
            row.emplace_back(v);
        }
        rows.push_back(row);
    }
    return rows;
}

std::string hex(const std::string& s)
{
    return tiareader::hexOf(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// One catalog column of the builder's database.
struct CatalogColumn
{
    std::string strName, strType; // COLTYPE, trimmed
    int iLength = 0, iScale = 0;
    bool boNullable = false;
    int iCodePage = 0, iDbcsCodePage = 0;
    std::string strDefault; // SQL text; empty when none
};

std::vector<CatalogColumn> catalogColumns(const std::string& strDb, const std::string& strTable)
{
    // Not beside the database: it is shared, and only read.
    std::string strDir = makeTempDir(fs::temp_directory_path().string() + "/db2zalcols_");
    std::string strOut = strDir + "/columns";
    std::string strCommand =
        "/usr/bin/python3 -c " +
        quote("import sqlite3,sys\nc=sqlite3.connect(sys.argv[1])\nfor r in c.execute('select NAME,COLTYPE,LENGTH,"
              "SCALE,NULLS,CODEPAGE,DBCSCODEPG,\"DEFAULT\" from \"SYSIBM.SYSCOLUMNS\" where TBNAME=? order by "
              "COLNO',(sys.argv[2],)):\n print('\\t'.join('' if v is None else str(v).strip() for v in r))\n") +
        " " + quote(strDb + "/db2.sqlite") + " " + quote(strTable) + " >" + quote(strOut);
    EXPECT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
    std::vector<CatalogColumn> v;
    std::istringstream in(readFile(strOut));
    fs::remove_all(strDir);
    for (std::string strLine; std::getline(in, strLine);) {
        std::vector<std::string> f = split(strLine, '\t');
        if (f.size() != 8)
            continue;
        v.push_back(
            {f[0], f[1], std::stoi(f[2]), std::stoi(f[3]), f[4] == "Y", std::stoi(f[5]), std::stoi(f[6]), f[7]});
    }
    return v;
}

// What the IXF C record of a catalog column must say with inline LOBs.
struct IxfExpected
{
    int iSqlType, iLength, iPrecision, iScale, iSbcs, iDbcs;
};

IxfExpected ixfExpected(const CatalogColumn& c)
{
    static const std::map<std::string, int> types = {
        {"SMALLINT", 500}, {"INTEGER", 496}, {"BIGINT", 492},   {"DECIMAL", 484}, {"REAL", 480},     {"DOUBLE", 480},
        {"CHAR", 452},     {"VARCHAR", 448}, {"LONGVAR", 456},  {"GRAPHIC", 468}, {"VARGRAPH", 464}, {"LONGVARG", 472},
        {"DATE", 384},     {"TIME", 388},    {"TIMESTMP", 392}, {"BLOB", 404},    {"CLOB", 408},     {"DBCLOB", 412}};
    IxfExpected e{types.at(c.strType), c.iLength, -1, -1, 0, 0};
    if (c.strType == "DECIMAL") {
        e.iPrecision = c.iLength;
        e.iScale = c.iScale;
        e.iLength = -1;
    } else if (c.strType == "SMALLINT" || c.strType == "INTEGER" || c.strType == "BIGINT" || c.strType == "DATE" ||
               c.strType == "TIME")
        e.iLength = -1;
    else if (c.strType == "TIMESTMP")
        e.iLength = 6; // the fraction's digits, as DB2 writes them
    else if (e.iSqlType == 404 || e.iSqlType == 408 || e.iSqlType == 412)
        e.iLength = std::min(c.iLength, e.iSqlType == 412 ? 16350 : 32700);
    bool boGraphic = e.iSqlType == 468 || e.iSqlType == 464 || e.iSqlType == 472 || e.iSqlType == 412;
    if (boGraphic)
        e.iDbcs = c.iDbcsCodePage;
    else if (e.iSqlType == 384 || e.iSqlType == 388 || e.iSqlType == 392)
        e.iSbcs = -1; // dates and times are texts in the file's single-byte code page
    else if (c.iCodePage != 0)
        e.iSbcs = c.iCodePage;
    return e;
}

// An IXF value as the manifest writes it: numbers as they are, character
// strings in UTF-8 from the column's code page, binary strings in hex.
std::optional<std::string> ixfText(const IxfColumn& c, const std::optional<std::string>& v)
{
    if (!v)
        return v;
    bool boGraphic = c.iSqlType == 468 || c.iSqlType == 464 || c.iSqlType == 472 || c.iSqlType == 412;
    bool boChar = c.iSqlType == 452 || c.iSqlType == 448 || c.iSqlType == 456 || c.iSqlType == 408 || c.iSqlType == 404;
    if (boGraphic)
        return tiareader::convert(*v, tiareader::ibm(c.iDbcsCp).c_str(), "UTF-8");
    if (boChar)
        return c.iSbcsCp == 0 ? hex(*v) : tiareader::convert(*v, tiareader::ibm(c.iSbcsCp).c_str(), "UTF-8");
    return v;
}

std::string rowText(const Row& row)
{
    std::string s;
    for (const std::optional<std::string>& v : row)
        s += (s.empty() ? "" : "|") + (v ? *v : std::string("\\N"));
    return s;
}

// The H and A records' dates and times are the run's own.
std::string withoutClock(const std::string& s)
{
    return ixfWithoutClock(s);
}

const char* const kAllColumns = "ID, C_SMALLINT, C_BIGINT, C_DEC, C_DEC_EVEN, C_REAL, C_DOUBLE, C_CHAR, C_VARCHAR, "
                                "C_CHAR_BIT, C_VARCHAR_BIT, C_LONGVARCHAR, C_GRAPHIC, C_VARGRAPHIC, "
                                "C_LONGVARGRAPHIC, C_DATE, C_TIME, C_TIMESTAMP, C_BLOB, C_CLOB, C_DBCLOB";

class Db2zalBinary : public Db2zalFixture
{
protected:
    static inline std::string gstrDb;

    // The alltypes table twice, in its SMS tablespace and as ALLTYPESD in a
    // DMS one, and nothing else of the sample.
    static void SetUpTestSuite()
    {
        Db2zalFixture::SetUpTestSuite();
        gstrDb = sharedSample("alltypes", "alltypes",
                              "t=d['tables'][0]\nd['tables']=[t]\nt2=json.loads(json.dumps(t))\n"
                              "t2['name']='ALLTYPESD'\nt2['tablespace']='DMS8K'\nd['tables'].append(t2)\n");
    }

    static std::string control(const std::string& strGlobal, const std::string& strTablespace,
                               const std::string& strSelect, const std::string& strOutput)
    {
        return "GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO" + strGlobal + ";\nUNLOAD TABLESPACE " + strTablespace +
               "\n  SELECT " + strSelect + ";\n  " + strOutput + ";\n";
    }

    // Runs the native unload and the same SELECT through DB2 (strBefore
    // first, as run() takes it); the two files' bytes.
    std::vector<std::string> bothPaths(const std::string& strTablespace, const std::string& strSelect,
                                       const std::string& strOutputClause, const std::string& strFile,
                                       const std::string& strBefore = "")
    {
        std::vector<std::string> v;
        for (const char* pzcGlobal : {"", " DB2 FORCE"}) {
            SCOPED_TRACE(pzcGlobal);
            fs::remove(strFile);
            Result r = run(gstrDb, control(pzcGlobal, strTablespace, strSelect, strOutputClause), strBefore);
            EXPECT_EQ(r.iStatus, 0) << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU412I ZAL SUCCESSFULLY ENDED"), std::string::npos) << r.strOutput;
            EXPECT_EQ(r.strIpcs, "");
            v.push_back(readFile(strFile));
        }
        return v;
    }
};

// The C records of the file against the catalog, and the rows against the
// manifest, for inline LOBs.
void expectTableRead(const IxfFile& f, const std::vector<CatalogColumn>& cat, const std::vector<Row>& manifest)
{
    ASSERT_EQ(f.sError, "");
    ASSERT_EQ(f.vcol.size(), cat.size());
    for (size_t i = 0; i < cat.size(); i++) {
        SCOPED_TRACE(cat[i].strName);
        const IxfColumn& c = f.vcol[i];
        IxfExpected e = ixfExpected(cat[i]);
        EXPECT_EQ(c.sName, cat[i].strName);
        EXPECT_EQ(c.iSqlType, e.iSqlType);
        EXPECT_EQ(c.iLength, e.iLength);
        EXPECT_EQ(c.iPrecision, e.iPrecision);
        EXPECT_EQ(c.iScale, e.iScale);
        EXPECT_EQ(c.boNullable, cat[i].boNullable);
        EXPECT_EQ(c.iSbcsCp, e.iSbcs == -1 ? f.iSbcsCp : e.iSbcs);
        // A catalog default is described by its SQL text, from either path.
        EXPECT_EQ(c.boDefault, !cat[i].strDefault.empty());
        EXPECT_EQ(c.sDefault, cat[i].strDefault);
        EXPECT_EQ(c.iDbcsCp, e.iDbcs);
    }
    ASSERT_EQ(f.vrow.size(), manifest.size());
    for (size_t r = 0; r < manifest.size(); r++) {
        Row row;
        for (size_t i = 0; i < f.vcol.size(); i++)
            row.push_back(ixfText(f.vcol[i], f.vrow[r][i]));
        Row expected(manifest[r].begin(), manifest[r].begin() + static_cast<std::ptrdiff_t>(f.vcol.size()));
        EXPECT_EQ(rowText(row), rowText(expected)) << "row " << r + 1;
    }
}

TEST_F(Db2zalBinary, IxfOfEveryTypeIsTheSameByBothPathsAndReadsBackAsTheManifestAndCatalog)
{
    for (const char* pzcTable : {"ALLTYPES", "ALLTYPESD"}) {
        SCOPED_TRACE(pzcTable);
        std::string strTs = std::string(pzcTable) == "ALLTYPES" ? "USERSPACE1" : "DMS8K";
        std::string strFile = gstrRoot + "/all.ixf";
        std::vector<std::string> v = bothPaths(strTs, std::string(kAllColumns) + " FROM TEST." + pzcTable,
                                               "OUTPUT(\"" + strFile + "\")\n  FORMAT IXF", strFile);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(withoutClock(v[0]), withoutClock(v[1]));
        std::vector<CatalogColumn> cat = catalogColumns(gstrDb, pzcTable);
        ASSERT_EQ(cat.size(), 22u);
        cat.pop_back(); // C_CP850: see the test of its own below
        std::vector<Row> manifest = manifestRows(gstrDb + "/manifest/TEST." + pzcTable + ".NODE0000.txt");
        for (const std::string& s : v) {
            IxfFile f = ixfRead(s);
            expectTableRead(f, cat, manifest);
            // A row is wider than one record: the long and varying fields
            // end theirs, so every row has the same six D records.
            EXPECT_EQ(f.iDRecords, 6 * 5);
        }
    }
}

// Where the varying columns end their D records: above the threshold they
// end it with their actual length, up to it they keep a slot of their
// maximum length; the rows read back the same either way.
TEST_F(Db2zalBinary, IxfTruncDecidesWhichVaryingColumnsEndTheirRecord)
{
    struct Case
    {
        const char* pzcBefore;
        const char* pzcLayout; // record:position of each column
    };
    const Case cases[] = {
        {"", "1:1 1:5 2:1 2:25"},
        {"echo 'ixftrunc = 50' >>top/cfg/db2zal.cfg", "1:1 1:5 1:49 1:73"},
    };
    std::vector<CatalogColumn> all = catalogColumns(gstrDb, "ALLTYPES");
    ASSERT_EQ(all.size(), 22u);
    std::vector<CatalogColumn> cat = {all[0], all[8], all[13], all[1]};
    std::vector<Row> manifest;
    for (const Row& row : manifestRows(gstrDb + "/manifest/TEST.ALLTYPES.NODE0000.txt"))
        manifest.push_back({row[0], row[8], row[13], row[1]});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcBefore);
        std::string strFile = gstrRoot + "/trunc.ixf";
        std::vector<std::string> v =
            bothPaths("USERSPACE1", "ID, C_VARCHAR, C_VARGRAPHIC, C_SMALLINT FROM TEST.ALLTYPES",
                      "OUTPUT(\"" + strFile + "\")\n  FORMAT IXF", strFile, c.pzcBefore);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(withoutClock(v[0]), withoutClock(v[1]));
        IxfFile f = ixfRead(v[0]);
        std::string strLayout;
        for (const IxfColumn& col : f.vcol)
            strLayout +=
                (strLayout.empty() ? "" : " ") + std::to_string(col.iRecord) + ":" + std::to_string(col.iPosition);
        EXPECT_EQ(strLayout, c.pzcLayout);
        expectTableRead(f, cat, manifest);
    }
}

// LOB values in LOB files, the D record holding a file reference (of fixed
// width: the record goes on) or a location specifier (the record ends); both
// paths write the same files and the values read back as the manifest.
TEST_F(Db2zalBinary, IxfLobsInLobFilesReadBackAsTheManifest)
{
    struct Case
    {
        const char* pzcOptions;
        int aiType[3];
        const char* pzcRecords; // D record of each column
    };
    const Case cases[] = {
        {"", {916, 920, 924}, "1 1 1 1"},
        {" OPTIONS LLS ON", {960, 964, 968}, "1 1 2 3"},
    };
    std::string strFile = gstrRoot + "/lobs.ixf";
    std::string strLobs = gstrRoot + "/lobs";
    std::vector<CatalogColumn> all = catalogColumns(gstrDb, "ALLTYPES");
    ASSERT_EQ(all.size(), 22u);
    std::vector<Row> manifest;
    for (const Row& row : manifestRows(gstrDb + "/manifest/TEST.ALLTYPES.NODE0000.txt"))
        manifest.push_back({row[0], row[18], row[19], row[20]});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcOptions);
        std::string astrIxf[2], astrLobs[2];
        const char* apzcGlobal[2] = {"", " DB2 FORCE"};
        for (int i = 0; i < 2; i++) {
            SCOPED_TRACE(apzcGlobal[i]);
            fs::remove_all(strLobs);
            fs::create_directories(strLobs);
            Result r =
                run(gstrDb, control(apzcGlobal[i], "USERSPACE1", "ID, C_BLOB, C_CLOB, C_DBCLOB FROM TEST.ALLTYPES",
                                    "OUTPUT(\"" + strFile + "\") LOB IN(\"" + strLobs +
                                        "\") LOBFILE(\"lf\")\n  FORMAT IXF" + c.pzcOptions));
            EXPECT_EQ(r.iStatus, 0) << r.strOutput;
            astrIxf[i] = readFile(strFile);
            IxfFile f = ixfRead(astrIxf[i]);
            ASSERT_EQ(f.sError, "");
            ASSERT_EQ(f.vcol.size(), 4u);
            std::string strRecords;
            for (size_t k = 0; k < 4; k++) {
                strRecords += (k == 0 ? "" : " ") + std::to_string(f.vcol[k].iRecord);
                EXPECT_EQ(f.vcol[k].iSqlType, k == 0 ? 496 : c.aiType[k - 1]);
                EXPECT_EQ(f.vcol[k].llLobLength, k == 0 ? 0 : all[17 + k].iLength); // DBCLOB: characters
            }
            EXPECT_EQ(strRecords, c.pzcRecords);
            std::vector<Row> rows;
            for (const IxfRow& row : f.vrow) {
                Row values{row[0]};
                for (size_t k = 1; k < 4; k++) {
                    std::string strValue;
                    if (row[k] && row[k]->starts_with("file:")) {
                        // "file:" name ":" length ":" options: the whole file
                        std::vector<std::string> ref = split(*row[k], ':');
                        ASSERT_EQ(ref.size(), 4u) << *row[k];
                        strValue = readFile(ref[1]);
                        EXPECT_EQ(std::to_string(strValue.size()), ref[2]);
                        EXPECT_EQ(ref[3], "2");
                    } else if (row[k]) {
                        // "lls:" name "." offset "." length "/", or length -1 for NULL
                        std::string strLls = row[k]->substr(4);
                        size_t ulSlash = strLls.rfind('/');
                        size_t ulLen = strLls.rfind('.', ulSlash);
                        size_t ulOffset = strLls.rfind('.', ulLen - 1);
                        ASSERT_TRUE(ulSlash != std::string::npos && ulLen != std::string::npos &&
                                    ulOffset != std::string::npos)
                            << strLls;
                        long lLength = std::stol(strLls.substr(ulLen + 1, ulSlash - ulLen - 1));
                        if (lLength < 0) {
                            values.emplace_back(std::nullopt);
                            continue;
                        }
                        std::string strName = strLls.substr(0, ulOffset);
                        std::string strData = readFile(strName[0] == '/' ? strName : strLobs + "/" + strName);
                        size_t ulAt = std::stoul(strLls.substr(ulOffset + 1, ulLen - ulOffset - 1));
                        ASSERT_LE(ulAt + static_cast<size_t>(lLength), strData.size()) << strLls;
                        strValue = strData.substr(ulAt, static_cast<size_t>(lLength));
                    } else {
                        values.emplace_back(std::nullopt);
                        continue;
                    }
                    IxfColumn col = f.vcol[k];
                    col.iSqlType = k == 1 ? 404 : k == 2 ? 408 : 412;
                    values.push_back(ixfText(col, strValue));
                }
                rows.push_back(values);
            }
            ASSERT_EQ(rows.size(), manifest.size());
            for (size_t n = 0; n < manifest.size(); n++)
                EXPECT_EQ(rowText(rows[n]), rowText(manifest[n]));
            for (const auto& e : fs::directory_iterator(strLobs))
                astrLobs[i] += e.path().filename().string() + "=" + readFile(e.path().string()) + ";";
        }
        EXPECT_EQ(withoutClock(astrIxf[0]), withoutClock(astrIxf[1]));
        EXPECT_EQ(astrLobs[0].size(), astrLobs[1].size());
    }
}

// A column in a code page of its own keeps it: the C record names it and the
// bytes are in it.
TEST_F(Db2zalBinary, NativeIxfKeepsTheCodePageOfAColumn)
{
    std::string strFile = gstrRoot + "/cp.ixf";
    Result r = run(gstrDb, control("", "USERSPACE1", "ID, C_CP850 FROM TEST.ALLTYPES",
                                   "OUTPUT(\"" + strFile + "\")\n  FORMAT IXF"));
    EXPECT_EQ(r.iStatus, 0) << r.strOutput;
    std::vector<CatalogColumn> all = catalogColumns(gstrDb, "ALLTYPES");
    ASSERT_EQ(all.size(), 22u);
    std::vector<Row> manifest;
    for (const Row& row : manifestRows(gstrDb + "/manifest/TEST.ALLTYPES.NODE0000.txt"))
        manifest.push_back({row[0], row[21]});
    expectTableRead(ixfRead(readFile(strFile)), {all[0], all[21]}, manifest);
}

// Columns whose pages hold another code page than the one DB2 sends them in
// (850 in a Unicode database; the EBCDIC 930, 290 and 16684 ones): through
// DB2 their C records name the code page their values come in, which no
// conversion changes, and the file keeps the native file's layout, no
// varying field ending its D record where the native one keeps a slot.
TEST_F(Db2zalBinary, IxfOfColumnsOfOtherCodePagesThroughDb2KeepsTheNativeLayout)
{
    struct Case
    {
        std::string strDb;
        const char* pzcConnect;
        const char* pzcTablespace;
        const char* pzcSelect;
        std::string strManifest;
        std::vector<size_t> vulManifest; // manifest index of each selected column
    };
    std::string strVariants = sharedSample("variants", "variants_cp");
    const Case cases[] = {
        {gstrDb,
         "ALLTYPES",
         "USERSPACE1",
         "ID, C_CP850 FROM TEST.ALLTYPES",
         gstrDb + "/manifest/TEST.ALLTYPES.NODE0000.txt",
         {0, 21}},
        {strVariants,
         "VARIANTS",
         "SMSEBC",
         "ID, G, VG, LG, DB, VM, VS FROM VAR.EBCDIC",
         strVariants + "/manifest/VAR.EBCDIC.NODE0000.txt",
         {0, 1, 2, 3, 4, 6, 8}},
    };
    std::string strFile = gstrRoot + "/cp.ixf";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcSelect);
        IxfFile af[2];
        for (bool boSql : {false, true}) {
            fs::remove(strFile);
            Result r =
                run(c.strDb, std::string("GLOBAL CONNECT TO ") + c.pzcConnect + " LOCK NO QUIESCE NO" +
                                 (boSql ? " DB2 FORCE" : "") + ";\nUNLOAD TABLESPACE " + c.pzcTablespace +
                                 "\n  SELECT " + c.pzcSelect + ";\n  OUTPUT(\"" + strFile + "\")\n  FORMAT IXF;\n");
            EXPECT_EQ(r.iStatus, 0) << r.strOutput;
            af[boSql] = ixfRead(readFile(strFile));
            ASSERT_EQ(af[boSql].sError, "") << (boSql ? "SQL path" : "native path");
        }
        const IxfFile& native = af[0];
        const IxfFile& sql = af[1];
        ASSERT_EQ(sql.vcol.size(), c.vulManifest.size());
        ASSERT_EQ(native.vcol.size(), c.vulManifest.size());
        EXPECT_EQ(sql.iDRecords, native.iDRecords);
        for (size_t k = 0; k < sql.vcol.size(); k++) {
            const IxfColumn &n = native.vcol[k], &s = sql.vcol[k];
            SCOPED_TRACE(s.sName);
            EXPECT_EQ(s.iSqlType, n.iSqlType);
            EXPECT_EQ(s.iLength, n.iLength);
            EXPECT_EQ(s.iRecord, n.iRecord);
            EXPECT_EQ(s.iPosition, n.iPosition);
            // DB2 sends character values in UTF-8 and graphic ones in UTF-16.
            EXPECT_EQ(s.iSbcsCp, n.iSbcsCp != 0 ? 1208 : 0);
            EXPECT_EQ(s.iDbcsCp, n.iDbcsCp != 0 ? 1200 : 0);
        }
        std::vector<Row> manifest = manifestRows(c.strManifest);
        ASSERT_EQ(sql.vrow.size(), manifest.size());
        for (size_t r = 0; r < manifest.size(); r++) {
            Row row, expected;
            for (size_t k = 0; k < sql.vcol.size(); k++) {
                row.push_back(ixfText(sql.vcol[k], sql.vrow[r][k]));
                expected.push_back(manifest[r][c.vulManifest[k]]);
            }
            EXPECT_EQ(rowText(row), rowText(expected)) << "row " << r + 1;
        }
    }
}

// DB2's own EXPORT of a table of these columns: the H, T and C records the
// program writes for the same columns agree field by field wherever the
// format leaves the writer no choice.
TEST_F(Db2zalBinary, IxfHeadingAgreesWithDb2sOwnExportOfTheSameColumns)
{
    std::string strLooked;
    std::string strRef = referenceDir("ixf", "nsitra.test1.ixf", &strLooked);
    if (strRef.empty())
        FAIL() << "no reference files; looked in " << strLooked;
    strRef += "/nsitra.test1.ixf";
    std::string strDb2 = readFile(strRef);
    // The columns as DB2's file describes them, in a database of its code page.
    std::string strDb = sharedSample(
        "alltypes", "test1",
        "d['codepage']=819\nd['graphic_codepage']=0\nd['tables']=[{'schema':'NSITRA','name':'TEST1','"
        "tablespace':'USERSPACE1','columns':["
        "{'name':'TEST1_ID','type':'INTEGER','not_null':True},{'name':'INTCOL','type':'INTEGER'},"
        "{'name':'INTCAL_NOTNULL','type':'INTEGER','not_null':True},{'name':'CHARCOL15','type':'CHAR(15)'},"
        "{'name':'CHARCOL15_NOTNULL','type':'CHAR(15)'},{'name':'VARCHARCOL16','type':'VARCHAR(16)'},"
        "{'name':'VARCHARCOL16_NOTNULL','type':'VARCHAR(16)','not_null':True}],"
        "'rows':[[1,77,77,'foobar','foobar','baz','baz'],[2,None,88,None,'abcdef',None,'ghijkl']]}]\n");
    std::string strFile = gstrRoot + "/test1.ixf";
    Result r =
        run(strDb, control("", "USERSPACE1", "* FROM NSITRA.TEST1", "OUTPUT(\"" + strFile + "\")\n  FORMAT IXF"));
    EXPECT_EQ(r.iStatus, 0) << r.strOutput;
    std::string strOurs = readFile(strFile);
    IxfFile f = ixfRead(strOurs);
    ASSERT_EQ(f.sError, "");
    ASSERT_EQ(f.vrow.size(), 2u);

    std::vector<std::string> vH = ixfRecords(strOurs, 'H'), vHDb2 = ixfRecords(strDb2, 'H');
    ASSERT_EQ(vH.size(), 1u);
    ASSERT_EQ(vHDb2.size(), 1u);
    EXPECT_EQ(ixfDifferingFields(vH[0], vHDb2[0], 'H'),
              // The clock, and the double-byte code page: the system always
              // names one (1200 without one in the database) for graphic data.
              "date time dbcs");
    std::vector<std::string> vT = ixfRecords(strOurs, 'T'), vTDb2 = ixfRecords(strDb2, 'T');
    ASSERT_EQ(vT.size(), 1u);
    ASSERT_EQ(vTDb2.size(), 1u);
    EXPECT_EQ(ixfDifferingFields(vT[0], vTDb2[0], 'T'),
              "name length name qualifier length qualifier source description");
    std::vector<std::string> vC = ixfRecords(strOurs, 'C'), vCDb2 = ixfRecords(strDb2, 'C');
    ASSERT_EQ(vC.size(), vCDb2.size());
    for (size_t i = 0; i < vC.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ixfDifferingFields(vC[i], vCDb2[i], 'C'), "key");
    }
}

// ---------------------------------------------------------------------------
// DSNTIAUL

// A manifest value as the LOAD-driven reader gives it back: packed decimals
// as their signed digits, REAL through a float; BIGINT and bit data, which
// the statement types as such, as the manifest writes them.
std::string tiaText(const std::string& strType, const std::optional<std::string>& v)
{
    if (!v)
        return "<NULL>";
    const std::string& s = *v;
    if (strType == "DECIMAL") {
        std::string strDigits;
        for (char c : s)
            if (c != '.' && c != '-')
                strDigits += c;
        size_t z = strDigits.find_first_not_of('0');
        strDigits = z == std::string::npos ? "0" : strDigits.substr(z);
        return (s[0] == '-' ? "-" : "") + strDigits;
    }
    return s;
}

std::string shortestFloat(const std::string& s)
{
    char ac[40];
    float f = 0;
    std::from_chars(s.data(), s.data() + s.size(), f);
    return std::string(ac, std::to_chars(ac, ac + sizeof ac, f).ptr);
}

TEST_F(Db2zalBinary, DsntiaulIsTheSameByBothPathsAndItsLoadStatementReadsTheManifestBack)
{
    const char* pzcColumns = "ID, C_SMALLINT, C_BIGINT, C_DEC, C_DEC_EVEN, C_REAL, C_DOUBLE, C_CHAR, C_VARCHAR, "
                             "C_CHAR_BIT, C_VARCHAR_BIT, C_LONGVARCHAR, C_GRAPHIC, C_VARGRAPHIC, C_LONGVARGRAPHIC, "
                             "C_DATE, C_TIME, C_TIMESTAMP";
    // Catalog types as the comparison needs them, in select-list order.
    const char* apzcKind[] = {"",    "",    "BIGINT", "DECIMAL", "DECIMAL", "REAL", "", "", "",
                              "BIT", "BIT", "",       "",        "",        "",     "", "", ""};
    for (const char* pzcTable : {"ALLTYPES", "ALLTYPESD"}) {
        SCOPED_TRACE(pzcTable);
        std::string strTs = std::string(pzcTable) == "ALLTYPES" ? "USERSPACE1" : "DMS8K";
        std::string strFile = gstrRoot + "/all.tia", strLoad = gstrRoot + "/all.load";
        std::string astrData[2], astrLoad[2];
        const char* apzcGlobal[2] = {"", " DB2 FORCE"};
        std::vector<Row> manifest = manifestRows(gstrDb + "/manifest/TEST." + pzcTable + ".NODE0000.txt");
        for (int i = 0; i < 2; i++) {
            SCOPED_TRACE(apzcGlobal[i]);
            Result r =
                run(gstrDb, control(apzcGlobal[i], strTs, std::string(pzcColumns) + " FROM TEST." + pzcTable,
                                    "OUTPUT(\"" + strFile + "\")\n  FORMAT DSNTIAUL LOADFILE(\"" + strLoad + "\")"));
            // LONG VARCHAR and LONG VARGRAPHIC are wider than a loader field:
            // a warning, not a success.
            EXPECT_EQ(r.iStatus, 4) << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU440E COLUMN 12 - VALUE TOO LONG"), std::string::npos) << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU440E COLUMN 15 - VALUE TOO LONG"), std::string::npos) << r.strOutput;
            size_t ulAt = r.strOutput.find("(LRECL=");
            ASSERT_NE(ulAt, std::string::npos) << r.strOutput;
            int iLrecl = std::atoi(r.strOutput.c_str() + ulAt + 7);
            astrData[i] = readFile(strFile);
            astrLoad[i] = readFile(strLoad);
            EXPECT_EQ(astrData[i].size(), 5u * static_cast<size_t>(iLrecl));
            TiaLoadStatement st;
            std::string strError;
            ASSERT_TRUE(tiaParseLoad(astrLoad[i], &st, &strError)) << strError;
            EXPECT_EQ(st.strFamily, "EBCDIC");
            ASSERT_EQ(st.fields.size(), 18u);
            std::vector<std::vector<std::string>> rows = tiaReadFile(st, strFile, iLrecl);
            ASSERT_EQ(rows.size(), manifest.size());
            for (size_t n = 0; n < manifest.size(); n++) {
                SCOPED_TRACE("row " + std::to_string(n + 1));
                ASSERT_EQ(rows[n].size(), 18u);
                for (size_t k = 0; k < 18; k++) {
                    std::string strRead = rows[n][k];
                    if (std::string(apzcKind[k]) == "REAL" && strRead != "<NULL>")
                        strRead = shortestFloat(strRead);
                    if (std::string(apzcKind[k]) == "REAL" && manifest[n][k])
                        manifest[n][k] = shortestFloat(*manifest[n][k]);
                    EXPECT_EQ(strRead, tiaText(apzcKind[k], manifest[n][k])) << st.fields[k].strName;
                }
            }
        }
        EXPECT_EQ(astrData[0], astrData[1]);
        EXPECT_EQ(astrLoad[0], astrLoad[1]);
    }
}

} // namespace
