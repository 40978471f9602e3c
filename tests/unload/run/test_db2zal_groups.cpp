// The built program db2zal end to end over every sample of the builder: the
// native unload and the same SELECTs through DB2 (DB2 FORCE) write the
// builder's manifest encoded by the reader below as ASC records (through DB2
// in the manifest's order, natively in the order the container readers
// deliver the pages), for SMS and DMS tablespaces and several SELECTs per
// UNLOAD; every output format in one group on both paths; the cap on the group
// children (MAXTASK), a one-partition group run in the group child's own
// thread, and the LOB locators of the SQL path freed row by row.
#include "db2zal_fixture.h"
#include "floattext.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace db2zaltest;

std::string pad(const std::string& str, size_t ulWidth)
{
    return str + std::string(ulWidth - std::min(ulWidth, str.size()), ' ');
}

// ---------------------------------------------------------------------------
// The manifest as ASC records. Defaults of FORMAT ASC: no record end, an
// indicator "N" or "Y" before the value of every nullable column (for NULL
// blanks, or 0001-01-01 00:00:00 in a date or time field), integers left-justified in 6, 11 or 20, DECIMAL(p,s) as sign, p - s
// digits, "." and s digits, REAL and DOUBLE in their fewest digits right-aligned in 24, character
// columns in UTF-8 (CCSID 1208 asked for) padded with blanks to their
// declared length; the installation's
// date and time forms: DATE as YYYY-MM-DD, TIME as HH.MM.SS, TIMESTAMP as
// YYYY-MM-DD-HH.MM.SS.NNNNNN.

struct Column
{
    std::string strName;
    std::string strType; // SMALLINT, INTEGER, BIGINT, DECIMAL, REAL, DOUBLE, CHAR, VARCHAR, DATE, TIME, TIMESTAMP
    int iLength = 0;     // declared length of CHAR and VARCHAR, precision of DECIMAL
    int iScale = 0;
    bool boNullable = true;
};

// "NAME TYPE[(n[,s])][ NN]"
Column column(const std::string& strSpec)
{
    std::istringstream in(strSpec);
    Column c;
    std::string strType, strFlag;
    in >> c.strName >> strType >> strFlag;
    c.boNullable = strFlag != "NN";
    size_t ulParen = strType.find('(');
    c.strType = strType.substr(0, ulParen);
    if (ulParen != std::string::npos) {
        c.iLength = std::stoi(strType.substr(ulParen + 1));
        size_t ulComma = strType.find(',');
        if (ulComma != std::string::npos)
            c.iScale = std::stoi(strType.substr(ulComma + 1));
    }
    return c;
}

size_t width(const Column& c)
{
    if (c.strType == "SMALLINT")
        return 6;
    if (c.strType == "INTEGER")
        return 11;
    if (c.strType == "BIGINT")
        return 20;
    if (c.strType == "DECIMAL")
        return static_cast<size_t>(c.iLength + 2);
    if (c.strType == "REAL" || c.strType == "DOUBLE")
        return 24;
    if (c.strType == "DATE")
        return 10;
    if (c.strType == "TIME")
        return 8;
    if (c.strType == "TIMESTAMP")
        return 26;
    return static_cast<size_t>(c.iLength);
}

std::string value(const Column& c, const std::string& strText)
{
    size_t ulWidth = width(c);
    if (c.strType == "DECIMAL") {
        bool boNeg = strText[0] == '-';
        std::string strDigits = boNeg ? strText.substr(1) : strText;
        size_t ulDot = strDigits.find('.');
        std::string strInt = strDigits.substr(0, ulDot);
        std::string strFrac = ulDot == std::string::npos ? "" : strDigits.substr(ulDot + 1);
        strInt.erase(0, std::min(strInt.find_first_not_of('0'), strInt.size()));
        size_t ulIntDigits = static_cast<size_t>(c.iLength - c.iScale);
        EXPECT_LE(strInt.size(), ulIntDigits) << strText;
        return std::string(boNeg ? "-" : "+") + std::string(ulIntDigits - std::min(ulIntDigits, strInt.size()), '0') +
               strInt + "." + strFrac;
    }
    std::string str;
    if (c.strType == "REAL" || c.strType == "DOUBLE") {
        str = floattext::asc(c.strType == "REAL" ? std::strtof(strText.c_str(), nullptr)
                                                 : std::strtod(strText.c_str(), nullptr),
                             c.strType == "REAL");
    } else
        str = unescape(strText);
    EXPECT_LE(str.size(), ulWidth) << c.strName << " " << strText;
    return str + std::string(ulWidth - std::min(ulWidth, str.size()), ' ');
}

// The value area of a NULL: dates and times show 0001-01-01 00:00:00, the
// other types blanks.
std::string nullFiller(const Column& c)
{
    if (c.strType == "DATE")
        return "0001-01-01";
    if (c.strType == "TIME")
        return "00.00.00";
    if (c.strType == "TIMESTAMP")
        return "0001-01-01-00.00.00.000000";
    return std::string(width(c), ' ');
}

// The records of a file of fixed-length records, sorted, joined again.
std::string sortedRecords(const std::string& str, size_t ulLength)
{
    std::vector<std::string> v;
    for (size_t ul = 0; ul < str.size(); ul += ulLength)
        v.push_back(str.substr(ul, ulLength));
    std::sort(v.begin(), v.end());
    std::string strOut;
    for (const std::string& strRecord : v)
        strOut += strRecord;
    return strOut;
}

// The ASC record of one manifest line for the columns at the given indexes.
std::string ascRecord(const std::string& strLine, const std::vector<Column>& vcol, const std::vector<size_t>& vIndex)
{
    std::vector<std::string> f = split(strLine, '\t');
    std::string str;
    for (size_t i = 0; i < vcol.size(); i++) {
        const Column& c = vcol[i];
        EXPECT_LT(vIndex[i], f.size()) << strLine;
        const std::string& strText = vIndex[i] < f.size() ? f[vIndex[i]] : "";
        bool boNull = strText == "\\N";
        EXPECT_FALSE(boNull && !c.boNullable) << c.strName;
        if (c.boNullable)
            str += boNull ? "Y" : "N";
        str += boNull ? nullFiller(c) : value(c, strText);
    }
    return str;
}

// ---------------------------------------------------------------------------

struct Select
{
    const char* pzcTable;            // SCHEMA.NAME
    std::vector<std::string> vTable; // every column of the table, in order, as column() reads them
    std::vector<std::string> vPick;  // the columns selected
};

struct Unload
{
    const char* pzcTablespace;
    std::vector<Select> vselect;
};

struct SampleCase
{
    const char* pzcSample;
    const char* pzcEdit; // Python lines on the description d
    std::vector<Unload> vunload;
};

class Db2zalGroups : public Db2zalFixture
{
protected:
    // The program's configuration names the database SAMPLE.
    static std::string build(const std::string& strSample, const std::string& strName, const std::string& strEdit = "")
    {
        return sharedSample(strSample, strName, "d['database']='SAMPLE'\n" + strEdit);
    }

    // The URUN trace of the last run (the main process and its children
    // write into one file).
    static std::string trace()
    {
        std::string str;
        for (const auto& entry : fs::directory_iterator(gstrRoot + "/run/work"))
            if (entry.path().filename().string().rfind("$URUN_", 0) == 0)
                str += readFile(entry.path().string());
        return str;
    }

    // The run step's trace in the work directory for the next run.
    void traceUrun(std::string* pstrBefore)
    {
        strRunArgs = "--traces";
        *pstrBefore += "echo '$URUN' >top/cfg/db2zal.trace\n";
    }
};

TEST_F(Db2zalGroups, NativeAndDb2ForceWriteEverySampleAsTheManifestsAscRecords)
{
    const std::vector<std::string> vAllTypes = {"ID INTEGER NN",
                                                "C_SMALLINT SMALLINT",
                                                "C_BIGINT BIGINT",
                                                "C_DEC DECIMAL(11,3)",
                                                "C_DEC_EVEN DECIMAL(10,0) NN",
                                                "C_REAL REAL",
                                                "C_DOUBLE DOUBLE",
                                                "C_CHAR CHAR(8)",
                                                "C_VARCHAR VARCHAR(40)",
                                                "C_CHAR_BIT",
                                                "C_VARCHAR_BIT",
                                                "C_LONGVARCHAR",
                                                "C_GRAPHIC",
                                                "C_VARGRAPHIC",
                                                "C_LONGVARGRAPHIC",
                                                "C_DATE DATE",
                                                "C_TIME TIME",
                                                "C_TIMESTAMP TIMESTAMP",
                                                "C_BLOB",
                                                "C_CLOB",
                                                "C_DBCLOB",
                                                "C_CP850"};
    const SampleCase cases[] = {
        {"small",
         "",
         {{"USERSPACE1",
           {{"DB2INST1.EMPLOYEE",
             {"EMPNO INTEGER NN", "LASTNAME VARCHAR(15) NN", "FIRSTNME CHAR(12)", "SALARY DECIMAL(9,2)",
              "HIREDATE DATE", "BONUS DOUBLE"},
             {"EMPNO", "LASTNAME", "FIRSTNME", "SALARY", "HIREDATE", "BONUS"}}}}}},
        // Three tables of one SMS tablespace in one UNLOAD (value-compressed,
        // pointer and overflow records, rows written before columns were
        // added), then the DMS tablespaces (a stripe map, indirect extent-map
        // entries) and a 16 KiB SMS one.
        {"alltypes",
         "",
         {{"USERSPACE1",
           {{"TEST.ALLTYPES",
             vAllTypes,
             {"ID", "C_SMALLINT", "C_BIGINT", "C_DEC", "C_DEC_EVEN", "C_REAL", "C_DOUBLE", "C_CHAR", "C_VARCHAR",
              "C_DATE", "C_TIME", "C_TIMESTAMP"}},
            {"TEST.FORMS",
             {"ID INTEGER NN", "AMOUNT DECIMAL(7,2)", "CODE CHAR(5)", "NOTE VARCHAR(60)", "DAY DATE", "DOC", "MEMO"},
             {"ID", "AMOUNT", "CODE", "NOTE", "DAY"}},
            {"TEST.ADDED",
             {"ID INTEGER NN", "NAME VARCHAR(20)", "QTY INTEGER NN", "TAG VARCHAR(10)"},
             {"ID", "NAME", "QTY", "TAG"}}}},
          {"DMS8K",
           {{"TEST.DMSWIDE",
             {"ID INTEGER NN", "TS TIMESTAMP", "PAYLOAD VARCHAR(300)", "PIC"},
             {"ID", "TS", "PAYLOAD"}}}},
          {"DMSDATA",
           {{"TEST.DMSMAP", {"ID INTEGER NN", "FILLER CHAR(1300)"}, {"ID", "FILLER"}},
            {"TEST.DMSLONGS", {"ID INTEGER NN", "V VARCHAR(8)", "LV", "DB"}, {"ID", "V"}}}},
          {"SMS16K", {{"TEST.SMS16", {"ID BIGINT NN", "G", "R REAL"}, {"ID", "R"}}}}}},
        // Object ids past 0x11F in a DMS tablespace with flag 0x100; packed
        // descriptors of the older versions.
        {"variants",
         "",
         {{"DMS4KHI",
           {{"VAR.HIGHID", {"ID INTEGER NN", "NAME VARCHAR(30)", "AMOUNT DECIMAL(31,6)"}, {"ID", "NAME", "AMOUNT"}}}},
          {"SMSEBC",
           {{"VAR.OLDDESC",
             {"ID INTEGER NN", "QTY INTEGER", "NOTE VARCHAR(20)", "AMOUNT DECIMAL(31,6)", "CODE CHAR(5)", "DAY DATE",
              "RATE DOUBLE", "VG"},
             {"ID", "QTY", "NOTE", "AMOUNT", "CODE", "DAY", "RATE"}},
            {"VAR.NEWDESC",
             {"ID INTEGER NN", "A_LONGER_COLUMN_NAME VARCHAR(20)", "T TIME", "R REAL", "B SMALLINT"},
             {"ID", "A_LONGER_COLUMN_NAME", "T", "R", "B"}}}}}},
        // The benchmark sample with fewer rows, so that the sanitizer build
        // runs it in seconds.
        {"large",
         "d['tables'][0]['generate']['count']=20000\nd['tables'][1]['generate']['count']=6000\n",
         {{"USERSPACE1",
           {{"BENCH.SALES",
             {"ID INTEGER NN", "CUSTOMER BIGINT NN", "AMOUNT DECIMAL(9,2)", "REGION CHAR(6)", "NOTE VARCHAR(24)",
              "SOLD DATE"},
             {"ID", "CUSTOMER", "AMOUNT", "REGION", "NOTE", "SOLD"}}}},
          {"BENCHDMS",
           {{"BENCH.SALES_DMS",
             {"ID INTEGER NN", "AMOUNT DECIMAL(9,2)", "SOLD TIMESTAMP"},
             {"ID", "AMOUNT", "SOLD"}}}}}},
    };
    for (const SampleCase& sc : cases) {
        SCOPED_TRACE(sc.pzcSample);
        std::string strDb = build(sc.pzcSample, std::string("s_") + sc.pzcSample, sc.pzcEdit);
        // Expected records and the control text of one mode.
        std::vector<std::string> vstrExpected, vstrTable;
        std::vector<size_t> vulRecord;
        for (const Unload& u : sc.vunload)
            for (const Select& s : u.vselect) {
                std::vector<Column> vcol;
                std::vector<size_t> vIndex;
                for (const std::string& strPick : s.vPick)
                    for (size_t i = 0; i < s.vTable.size(); i++)
                        if (column(s.vTable[i]).strName == strPick) {
                            vcol.push_back(column(s.vTable[i]));
                            vIndex.push_back(i);
                        }
                ASSERT_EQ(vcol.size(), s.vPick.size()) << s.pzcTable;
                std::string strExpected;
                std::istringstream manifest(readFile(strDb + "/manifest/" + s.pzcTable + ".NODE0000.txt"));
                for (std::string strLine; std::getline(manifest, strLine);)
                    strExpected += ascRecord(strLine, vcol, vIndex);
                ASSERT_FALSE(strExpected.empty()) << s.pzcTable;
                vstrExpected.push_back(strExpected);
                size_t ulRecord = 0;
                for (const Column& c : vcol)
                    ulRecord += width(c) + (c.boNullable ? 1 : 0);
                vulRecord.push_back(ulRecord);
                vstrTable.push_back(s.pzcTable);
            }
        std::vector<std::string> avstrFiles[2];
        const char* apzcGlobal[2] = {"", " DB2 FORCE"};
        for (int m = 0; m < 2; m++) {
            SCOPED_TRACE(apzcGlobal[m]);
            std::string strControl = std::string("GLOBAL LOCK NO QUIESCE NO") + apzcGlobal[m] + ";\n";
            std::vector<std::string> vstrFile;
            for (const Unload& u : sc.vunload) {
                strControl += std::string("UNLOAD TABLESPACE ") + u.pzcTablespace + "\n";
                for (const Select& s : u.vselect) {
                    std::string strList;
                    for (const std::string& strPick : s.vPick)
                        strList += (strList.empty() ? "" : ", ") + strPick;
                    std::string strFile =
                        gstrRoot + "/" + sc.pzcSample + "." + s.pzcTable + "." + std::to_string(m) + ".asc";
                    fs::remove(strFile);
                    vstrFile.push_back(strFile);
                    strControl += "  SELECT " + strList + " FROM " + s.pzcTable + ";\n  OUTPUT(\"" + strFile +
                                  "\")\n  FORMAT ASC CCSID(1208)\n";
                }
                strControl += ";\n";
            }
            Result r = run(strDb, strControl);
            EXPECT_EQ(r.iStatus, 0) << strControl << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU412I ZAL SUCCESSFULLY ENDED"), std::string::npos) << r.strOutput;
            EXPECT_EQ(r.strIpcs, "");
            for (size_t i = 0; i < vstrFile.size(); i++) {
                SCOPED_TRACE(vstrTable[i]);
                avstrFiles[m].push_back(readFile(vstrFile[i]));
                // Through DB2 the rows come in the manifest's order; from the
                // containers in the order the readers fill their extents.
                std::string strGot = m == 0 ? sortedRecords(avstrFiles[m][i], vulRecord[i]) : avstrFiles[m][i];
                std::string strWant = m == 0 ? sortedRecords(vstrExpected[i], vulRecord[i]) : vstrExpected[i];
                size_t ulAt = static_cast<size_t>(
                    std::mismatch(strGot.begin(), strGot.end(), strWant.begin(), strWant.end()).first - strGot.begin());
                EXPECT_TRUE(strGot == strWant)
                    << "file of " << strGot.size() << " bytes, expected " << strWant.size() << "; first difference at "
                    << ulAt << ":\n got  [" << strGot.substr(ulAt - std::min<size_t>(ulAt, 20), 60) << "]\n want ["
                    << strWant.substr(ulAt - std::min<size_t>(ulAt, 20), 60) << "]";
            }
        }
        for (size_t i = 0; i < vulRecord.size(); i++)
            EXPECT_TRUE(sortedRecords(avstrFiles[0][i], vulRecord[i]) == sortedRecords(avstrFiles[1][i], vulRecord[i]))
                << vstrTable[i];
    }
}

// The columns the reader above leaves out (binary, graphic, long and inline
// LOB values, empty ones among them): through DB2 they give the native
// unload's file byte for byte.
TEST_F(Db2zalGroups, Db2ForceWritesBinaryGraphicAndLobColumnsAsTheNativeUnload)
{
    std::string strDb = build("alltypes", "binary");
    std::string astrFile[2];
    const char* apzcGlobal[2] = {"", " DB2 FORCE"};
    for (int m = 0; m < 2; m++) {
        SCOPED_TRACE(apzcGlobal[m]);
        astrFile[m] = gstrRoot + "/binary" + std::to_string(m) + ".asc";
        Result r = run(strDb, std::string("GLOBAL LOCK NO QUIESCE NO") + apzcGlobal[m] +
                                  ";\nUNLOAD TABLESPACE USERSPACE1\n  SELECT ID, C_CHAR_BIT, C_VARCHAR_BIT, "
                                  "C_LONGVARCHAR, C_GRAPHIC, C_VARGRAPHIC, C_LONGVARGRAPHIC, C_BLOB, C_CLOB, C_DBCLOB "
                                  "FROM TEST.ALLTYPES;\n  OUTPUT(\"" +
                                  astrFile[m] + "\")\n  FORMAT ASC CCSID(1208);\n");
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS ON"), std::string::npos) << r.strOutput;
    }
    std::string strNative = readFile(astrFile[0]);
    EXPECT_EQ(strNative.size() % 5, 0u);
    EXPECT_GT(strNative.size(), 0u);
    EXPECT_TRUE(strNative == readFile(astrFile[1]));
}

// One group of five SELECTs, one in each output format: every SELECT
// unloads every row on both paths, and the files agree but for IXF, whose
// header holds the catalog's defaults that DB2 does not describe.
TEST_F(Db2zalGroups, OneSelectInEveryFormatInOneGroupUnloadsOnBothPaths)
{
    std::string strDb = build("small", "formats");
    const char* apzcFormat[5] = {"DELIMITED", "DEL", "IXF", "DSNTIAUL", "ASC"};
    std::string astrFiles[2][5];
    const char* apzcGlobal[2] = {"", " DB2 FORCE"};
    for (int m = 0; m < 2; m++) {
        SCOPED_TRACE(apzcGlobal[m]);
        std::string strControl =
            std::string("GLOBAL LOCK NO QUIESCE NO") + apzcGlobal[m] + ";\nUNLOAD TABLESPACE USERSPACE1\n";
        for (int f = 0; f < 5; f++)
            strControl += std::string("  SELECT EMPNO, LASTNAME, SALARY, HIREDATE FROM DB2INST1.EMPLOYEE;\n") +
                          "  OUTPUT(\"" + gstrRoot + "/format" + std::to_string(f) + "\")\n  FORMAT " + apzcFormat[f] +
                          "\n";
        Result r = run(strDb, strControl + ";\n");
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
        EXPECT_EQ(r.strIpcs, "");
        size_t ulUnloaded = 0;
        for (size_t ul = r.strOutput.find("VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS ON"); ul != std::string::npos;
             ul = r.strOutput.find("VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS ON", ul + 1))
            ulUnloaded++;
        EXPECT_EQ(ulUnloaded, 5u) << r.strOutput;
        for (int f = 0; f < 5; f++) {
            SCOPED_TRACE(apzcFormat[f]);
            std::string strFile = gstrRoot + "/format" + std::to_string(f);
            EXPECT_NE(r.strOutput.find("FOR DB2INST1.EMPLOYEE IN " + strFile + "."), std::string::npos) << r.strOutput;
            astrFiles[m][f] = readFile(strFile);
            EXPECT_FALSE(astrFiles[m][f].empty());
            fs::remove(strFile);
        }
    }
    for (int f = 0; f < 5; f++)
        if (std::string(apzcFormat[f]) != "IXF") {
            EXPECT_TRUE(astrFiles[0][f] == astrFiles[1][f]) << apzcFormat[f];
        }
}

// Five groups (one table each) under MAXTASK 2: the outputs of the first two
// are FIFOs that no one reads yet, so their children cannot end; while they
// wait, no third group child may run. Once the FIFOs are read every group
// runs, and the trace shows each fork after the release of a child whenever
// two were running.
TEST_F(Db2zalGroups, MaxtaskTwoHoldsTheThirdGroupChildUntilOneEnds)
{
    std::string strDb = build("small", "five",
                              "import copy\nfor i in range(2, 6):\n    t = copy.deepcopy(d['tables'][0])\n"
                              "    t['name'] = 'EMP%d' % i\n    d['tables'].append(t)\n");
    const char* apzcTable[5] = {"EMPLOYEE", "EMP2", "EMP3", "EMP4", "EMP5"};
    std::string strControl = "GLOBAL LOCK NO QUIESCE NO NBCPU 2 MAXTASK 2;\nUNLOAD TABLESPACE USERSPACE1\n";
    std::string astrFile[5];
    for (int i = 0; i < 5; i++) {
        astrFile[i] = gstrRoot + "/five" + std::to_string(i) + ".asc";
        fs::remove(astrFile[i]);
        if (i < 2) {
            ASSERT_EQ(mkfifo(astrFile[i].c_str(), 0600), 0);
        }
        strControl += std::string("  SELECT EMPNO FROM DB2INST1.") + apzcTable[i] + ";\n  OUTPUT(\"" + astrFile[i] +
                      "\")\n  FORMAT ASC\n";
    }
    strControl += ";\n";
    // The run's children: the message server and the group children. They
    // are counted once the main process waits for a child to end (its
    // wchan), with two group children running: a third would have been
    // started before that wait.
    std::string strDuring = "W=timeout\nfor i in $(seq 1 1200); do\n"
                            "  [ $(pgrep -P $P | wc -l) -ge 3 ] && [ \"$(cat /proc/$P/wchan)\" = do_wait ] && "
                            "W=waiting && break\n  sleep 0.05\ndone\n"
                            "echo $W >waited\npgrep -P $P | wc -l >children\n"
                            "cat " +
                            quote(astrFile[0]) + " >fifo0 &\ncat " + quote(astrFile[1]) + " >fifo1 &\n";
    std::string strBefore;
    traceUrun(&strBefore);
    Result r = run(strDb, strControl, strBefore, strDuring);
    EXPECT_EQ(r.iStatus, 0) << r.strOutput;
    EXPECT_EQ(r.strIpcs, "");
    EXPECT_EQ(readFile(gstrRoot + "/run/waited"), "waiting\n") << "the main process never waited for a child";
    int iChildren = -1;
    std::istringstream(readFile(gstrRoot + "/run/children")) >> iChildren;
    EXPECT_EQ(iChildren, 3) << "message server and two group children";
    // Every group unloaded its five rows, the held ones included.
    for (int i = 0; i < 5; i++) {
        std::string str = readFile(i < 2 ? gstrRoot + "/run/fifo" + std::to_string(i) : astrFile[i]);
        EXPECT_EQ(str.size(), 5u * 11u) << apzcTable[i];
        EXPECT_EQ(str.substr(0, 11), pad("10", 11)) << apzcTable[i];
    }
    // The main process's forks and releases of group children, in order.
    std::istringstream in(trace());
    int iMain = -1, iRunning = 0, iStarted = 0, iMaxRunning = 0;
    std::vector<std::string> vstrEvents;
    for (std::string strLine; std::getline(in, strLine);) {
        int iChild = 0, iBy = 0;
        size_t ulAt = strLine.find("Group child ");
        if (ulAt != std::string::npos &&
            std::sscanf(strLine.c_str() + ulAt, "Group child %d started by %d", &iChild, &iBy) == 2) {
            iMain = iBy;
            iStarted++;
            iMaxRunning = std::max(iMaxRunning, ++iRunning);
            vstrEvents.push_back("start");
            continue;
        }
        ulAt = strLine.find("Worker ");
        if (ulAt != std::string::npos &&
            std::sscanf(strLine.c_str() + ulAt, "Worker %d released by %d", &iChild, &iBy) == 2 && iBy == iMain) {
            iRunning--;
            vstrEvents.push_back("release");
        }
    }
    EXPECT_EQ(iStarted, 5);
    EXPECT_EQ(iMaxRunning, 2);
    ASSERT_GE(vstrEvents.size(), 3u);
    EXPECT_EQ(vstrEvents[0], "start");
    EXPECT_EQ(vstrEvents[1], "start");
    EXPECT_EQ(vstrEvents[2], "release");
}

// A group over one partition runs its table part in the group child's own
// thread; over two partitions each table part gets a thread of its own. Both
// unload every row.
TEST_F(Db2zalGroups, AOnePartitionGroupRunsInlineATwoPartitionGroupInThreads)
{
    struct Case
    {
        int iNbPart;
        size_t ulThreads; // table-part threads started
    };
    const Case cases[] = {{1, 0}, {2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iNbPart);
        std::string strDb = build("small", "parts" + std::to_string(c.iNbPart),
                                  c.iNbPart == 2 ? "d['partitions']=[{'number':0},{'number':1}]\n" : "");
        std::string strFile = gstrRoot + "/parts.asc";
        std::string strBefore;
        traceUrun(&strBefore);
        Result r = run(strDb,
                       "GLOBAL LOCK NO QUIESCE NO NBCPU 2;\nUNLOAD TABLESPACE USERSPACE1\n"
                       "  SELECT EMPNO FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"" +
                           strFile + "\")\n  FORMAT ASC;\n",
                       strBefore);
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS ON"), std::string::npos) << r.strOutput;
        EXPECT_EQ(readFile(strFile).size(), 5u * 11u);
        std::string strTrace = trace();
        size_t ulThreads = 0;
        for (size_t ul = strTrace.find("Table part of partition"); ul != std::string::npos;
             ul = strTrace.find("Table part of partition", ul + 1))
            ulThreads++;
        EXPECT_EQ(ulThreads, c.ulThreads) << strTrace;
    }
}

// Through DB2 with LOB files, every LOB locator of a row is freed before the
// next row is fetched, so that a long unload holds no more than one row's.
TEST_F(Db2zalGroups, Db2ForceFreesEveryLobLocatorBeforeTheNextFetch)
{
    std::string strDb = build("alltypes", "locators");
    std::string strLobDir = gstrRoot + "/lobs";
    fs::remove_all(strLobDir);
    fs::create_directories(strLobDir);
    size_t ulValues = 0; // non-NULL LOB values of the manifest
    std::istringstream manifest(readFile(strDb + "/manifest/TEST.ALLTYPES.NODE0000.txt"));
    for (std::string strLine; std::getline(manifest, strLine);) {
        std::vector<std::string> f = split(strLine, '\t');
        ASSERT_EQ(f.size(), 22u);
        for (size_t i : {18, 19, 20})
            ulValues += f[i] != "\\N";
    }
    ASSERT_GT(ulValues, 0u);
    std::string strLog = gstrRoot + "/locators.log";
    fs::remove(strLog);
    strRunEnv = "ZALDB2_CALLLOG=" + quote(strLog);
    Result r =
        run(strDb, "GLOBAL LOCK NO QUIESCE NO DB2 FORCE;\nUNLOAD TABLESPACE USERSPACE1\n"
                   "  SELECT ID, C_BLOB, C_CLOB, C_DBCLOB FROM TEST.ALLTYPES;\n  OUTPUT(\"" +
                       gstrRoot + "/locators.asc\") LOB IN(\"" + strLobDir + "/\") LOBFILE(\"l\")\n  FORMAT ASC;\n");
    EXPECT_EQ(r.iStatus, 0) << r.strOutput;
    // The calls of the process that fetched the rows, in order.
    std::string strCalls = readFile(strLog);
    std::string strPid;
    {
        // The last prepare of the SELECT: the control step's describe
        // comes before it.
        size_t ul = std::string::npos;
        for (size_t ulAt = strCalls.find("SQLPrepare("); ulAt != std::string::npos;
             ulAt = strCalls.find("SQLPrepare(", ulAt + 1))
            if (strCalls.compare(strCalls.find('"', ulAt) + 1, 10, "SELECT ID,") == 0)
                ul = ulAt;
        ASSERT_NE(ul, std::string::npos) << strCalls;
        size_t ulStart = strCalls.rfind('\n', ul);
        ulStart = ulStart == std::string::npos ? 0 : ulStart + 1;
        strPid = strCalls.substr(ulStart, strCalls.find(' ', ulStart) - ulStart);
    }
    std::istringstream in(strCalls);
    std::set<int> setOpen;
    size_t ulFetched = 0, ulRead = 0, ulFreed = 0;
    for (std::string strLine; std::getline(in, strLine);) {
        if (strLine.rfind(strPid + " ", 0) != 0)
            continue;
        const char* pzc = strLine.c_str() + strPid.size() + 1;
        int iHandle = 0, iType = 0, iLocator = 0, iLength = 0;
        if (std::strncmp(pzc, "SQLFetch(", 9) == 0) {
            EXPECT_TRUE(setOpen.empty()) << "fetch " << ulFetched << " with locators still held";
            ulFetched++;
        } else if (std::sscanf(pzc, "SQLGetLength(%d, %d, %d -> %d)", &iHandle, &iType, &iLocator, &iLength) == 4) {
            setOpen.insert(iLocator);
            ulRead++;
        } else if (std::sscanf(pzc, "SQLExecDirect(%d, \"FREE LOCATOR %d\") = 0", &iHandle, &iLocator) == 2) {
            EXPECT_EQ(setOpen.erase(iLocator), 1u) << strLine;
            ulFreed++;
        }
    }
    EXPECT_EQ(ulFetched, 6u) << "five rows and the end";
    EXPECT_EQ(ulRead, ulValues);
    EXPECT_EQ(ulFreed, ulValues);
    EXPECT_TRUE(setOpen.empty());
}

} // namespace
