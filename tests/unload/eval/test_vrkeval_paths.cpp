// The evaluator against DB2 end to end: one expression for every row of the
// procedure table, made from the row's operator and operand types, unloaded by
// the storage path (DB2 NO) and through the DB2 client (DB2 FORCE) from one
// builder table of values at the types' limits and NULLs; the DELIMITED and
// ASC files must be the same bytes. An operator without a form here, or left
// out without a reason, fails the test, so no new function goes unchecked.
#include "eval_runner.h"
#include "run/db2zal_fixture.h"

#include <cstdlib>
#include <map>
#include <regex>
#include <set>

namespace {

using namespace db2zaltest;

// The table: each type's column at its limits and NULL; N, M and Q small
// counts for durations on rows whose dates lie at the calendar's ends (the
// counts keep them inside it), for the parts of durations and as the right
// operand of + * / (the limits on the left stay inside the result type, and no
// divisor is zero); U, Y, Z and E the same counts of the other sign for -;
// K, L and J day numbers for DATE(); DB, TB and XB the earlier date-times
// that differences take away (row 4 borrows a day of March and months); GC
// and GV graphic values that equal C and W up to their trailing blanks, and
// characters of more UTF-8 bytes than graphic units; MC mixed EBCDIC text
// whose shift bytes its length counts, GE and VE graphic EBCDIC text.
const char* const kTable = R"JSON({"schema": "T", "name": "V", "tablespace": "USERSPACE1",
 "columns": [
  {"name": "ID", "type": "INTEGER", "not_null": true},
  {"name": "S", "type": "SMALLINT"}, {"name": "I", "type": "INTEGER"}, {"name": "B", "type": "BIGINT"},
  {"name": "P", "type": "DECIMAL(9,2)"}, {"name": "F", "type": "DOUBLE"},
  {"name": "C", "type": "CHAR(10)"}, {"name": "W", "type": "VARCHAR(20)"},
  {"name": "D", "type": "DATE"}, {"name": "T", "type": "TIME"}, {"name": "X", "type": "TIMESTAMP"},
  {"name": "N", "type": "SMALLINT"}, {"name": "M", "type": "INTEGER"}, {"name": "Q", "type": "DECIMAL(5,0)"},
  {"name": "K", "type": "SMALLINT"}, {"name": "L", "type": "INTEGER"}, {"name": "J", "type": "BIGINT"},
  {"name": "G", "type": "BIGINT"}, {"name": "H", "type": "DOUBLE"},
  {"name": "U", "type": "SMALLINT"}, {"name": "Y", "type": "INTEGER"}, {"name": "Z", "type": "BIGINT"},
  {"name": "E", "type": "DECIMAL(5,0)"},
  {"name": "DB", "type": "DATE"}, {"name": "TB", "type": "TIME"}, {"name": "XB", "type": "TIMESTAMP"},
  {"name": "MC", "type": "CHAR(12)", "codepage": 930},
  {"name": "GE", "type": "GRAPHIC(10)", "codepage": 16684}, {"name": "VE", "type": "VARGRAPHIC(20)", "codepage": 16684},
  {"name": "GC", "type": "GRAPHIC(10)"}, {"name": "GV", "type": "VARGRAPHIC(20)"}],
 "rows": [
  [1, 32767, 2147483647, 9223372036854775807, "9999999.99", 1.5, "ABCDEFGHIJ", "x", "9999-12-31",
   "23.59.59", "9999-12-31-23.59.59.999999", -1, -1, "-1", 32767, 3652059, 3652059, -1, -1.0, 1, 1, 1, "1",
   "0001-01-01", "00.00.00", "0001-01-01-00.00.00.000000", "\u65e5", "\u65e5\u672c", "\u6771\u4eac\u3000\u5927\u962a",
   "ABCDEFGHIJ", "\u00c4\u00d6 x\u00e9"],
  [2, -32768, -2147483648, -9223372036854775808, "-9999999.99", -2.5, "", "", "0001-01-01",
   "00.00.00", "0001-01-01-00.00.00.000000", 1, 1, "1", 1, 1, 1, 1, 1.0, -1, -1, -1, "-1",
   "9999-12-31", "23.59.59", "9999-12-31-23.59.59.999999", "", "\uff21", "\uff21", "", ""],
  [3, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null,
   null, null, null, null, null, null, null, null, null, null, null, null],
  [4, 0, 0, 0, "0.00", 0.0, "2004-02-29", "1995-01-01", "2004-02-29", "12.30.45",
   "2004-02-29-12.30.45.000001", 2, 2, "2", 7310, 731000, 731000, 2, 2.0, 2, 2, 2, "2",
   "2003-03-31", "13.45.50", "2003-03-31-13.45.50.999999", "A\u65e5B\u672cC", "\u30c6\u30b9\u30c8", "\u65e5",
   "2004-02-29", "1995-01-01 "]]})JSON";

// Which columns an operator takes for its numeric operands.
enum Operands
{
    O_LIMITS,  // the types' limits
    O_COUNTS,  // small counts
    O_DAYS,    // day numbers
    O_PLUS,    // the limits on the left, counts on the right
    O_MINUS,   // the limits on the left, counts of the other sign on the right
    O_EARLIER, // the limits on the left, the earlier date-times on the right
    O_PAGES,   // graphic values of another graphic code page than the database's
};

// The column of each operand type.
std::string _column(uint8_t ucType, Operands operands)
{
    switch (ucType) {
    case NODE_CTSMI:
        return operands == O_COUNTS || operands == O_PLUS ? "N"
               : operands == O_MINUS                      ? "U"
               : operands == O_DAYS                       ? "K"
                                                          : "S";
    case NODE_CTINT:
        return operands == O_COUNTS || operands == O_PLUS ? "M"
               : operands == O_MINUS                      ? "Y"
               : operands == O_DAYS                       ? "L"
                                                          : "I";
    case NODE_CTBIG:
        return operands == O_COUNTS || operands == O_PLUS ? "G"
               : operands == O_MINUS                      ? "Z"
               : operands == O_DAYS                       ? "J"
                                                          : "B";
    case NODE_CTDEC: return operands == O_COUNTS || operands == O_PLUS ? "Q" : operands == O_MINUS ? "E" : "P";
    case NODE_CTFLT: return operands == O_PLUS || operands == O_MINUS ? "H" : "F";
    case NODE_CTCHR: return "C";
    case NODE_CTVCH: return "W";
    case NODE_CTDTE: return operands == O_EARLIER ? "DB" : "D";
    case NODE_CTTME: return operands == O_EARLIER ? "TB" : "T";
    case NODE_CTTST: return operands == O_EARLIER ? "XB" : "X";
    case NODE_CTGRA: return operands == O_PAGES ? "GE" : "GC";
    case NODE_CTVGR: return operands == O_PAGES ? "VE" : "GV";
    default: return {};
    }
}

// How each operator is written: a select expression ({L} and {R} the operand
// columns, {,R} the right one after a comma when there is one, {U} a unit of
// the left operand's kind), a WHERE predicate (bWhere), or the reason it is
// left out.
struct Form
{
    int16_t isOperator;
    const char* pzcText;
    bool bWhere;
    Operands operands;
    const char* pzcLeftOut;
};

const char* const kNoColumn = "the table has no column of an operand's type";
// A value that DB2 refuses fails the statement at that row (VRKU306E, 8),
// after the rows before it are written; the storage path refuses the row and
// fails the file (VRKU491E, 8). The files differ by the rows after the
// refused one, so these keys compare the failure, not the bytes.
const char* const kRowError = "a value DB2 refuses fails the statement on one path and the file on the other";

const Form kForms[] = {
    {NODE_OR_OP, "S IS NULL OR ID = 2", true, O_LIMITS, nullptr},
    {NODE_AND_OP, "S IS NOT NULL AND ID > 1", true, O_LIMITS, nullptr},
    {NODE_NOT_OP, "NOT (ID = 2)", true, O_LIMITS, nullptr},
    {NODE_IS_OP, "S IS NULL", true, O_LIMITS, nullptr},
    {NODE_EQU_OP, "{L} = {R}", true, O_LIMITS, nullptr},
    {NODE_INF_OP, "{L} < {R}", true, O_LIMITS, nullptr},
    {NODE_SUP_OP, "{L} > {R}", true, O_LIMITS, nullptr},
    {NODE_DIFF_OP, "{L} <> {R}", true, O_LIMITS, nullptr},
    {NODE_IEG_OP, "{L} <= {R}", true, O_LIMITS, nullptr},
    {NODE_SEG_OP, "{L} >= {R}", true, O_LIMITS, nullptr},
    {NODE_PLS_OP, "{L} + {R}", false, O_PLUS, nullptr},
    {NODE_MNS_OP, "{L} - {R}", false, O_MINUS, nullptr},
    {NODE_MLT_OP, "{L} * {R}", false, O_PLUS, nullptr},
    {NODE_DIV_OP, "{L} / {R}", false, O_PLUS, nullptr},
    {NODE_MNSU_OP, "-{L}", false, O_COUNTS, nullptr},
    {NODE_INT_OP, "INTEGER({L})", false, O_LIMITS, nullptr},
    {NODE_SMINT_OP, "SMALLINT({L})", false, O_LIMITS, nullptr},
    {NODE_BIGINT_OP, "BIGINT({L})", false, O_LIMITS, nullptr},
    {NODE_FLT_OP, "FLOAT({L})", false, O_LIMITS, nullptr},
    {NODE_DOUBLE_OP, "DOUBLE({L})", false, O_LIMITS, nullptr},
    {NODE_REAL_OP, "REAL({L})", false, O_LIMITS, nullptr},
    {NODE_DEC_OP, "DECIMAL({L}, 31, 6)", false, O_LIMITS, nullptr},
    {NODE_DTE_OP, "DATE({L})", false, O_DAYS, nullptr},
    {NODE_TME_OP, "TIME({L})", false, O_LIMITS, nullptr},
    {NODE_TST_OP, "TIMESTAMP({L}{,R})", false, O_LIMITS, nullptr},
    {NODE_YEA_OP, "YEAR({L})", false, O_COUNTS, nullptr},
    {NODE_MON_OP, "MONTH({L})", false, O_COUNTS, nullptr},
    {NODE_DAY_OP, "DAY({L})", false, O_COUNTS, nullptr},
    {NODE_HOU_OP, "HOUR({L})", false, O_COUNTS, nullptr},
    {NODE_MIN_OP, "MINUTE({L})", false, O_COUNTS, nullptr},
    {NODE_SEC_OP, "SECOND({L})", false, O_COUNTS, nullptr},
    {NODE_MIC_OP, "MICROSECOND({L})", false, O_COUNTS, nullptr},
    {NODE_DAYS_OP, "DAYS({L})", false, O_LIMITS, nullptr},
    {NODE_DUREE_OP, "{L} + {R} {U}", false, O_COUNTS, nullptr},
    {NODE_DUREE_OP, "{L} {U} + {R}", false, O_COUNTS, nullptr},
    {NODE_DIFFTEMPS_OP, "{L} - {R}", false, O_EARLIER, nullptr},
    {NODE_VAL_OP, "VALUE({L}, {L})", false, O_LIMITS, nullptr},
    {NODE_LEN_OP, "LENGTH({L})", false, O_LIMITS, nullptr},
    {NODE_SUBSTR_OP, "SUBSTR({L}, 2, 3)", false, O_LIMITS, nullptr},
    // The SELECT language builds its strip node from LTRIM and RTRIM only.
    {NODE_STRIP_OP, "RTRIM({L})", false, O_LIMITS, nullptr},
    {NODE_LEFT_OP, "LEFT({L}, 3)", false, O_LIMITS, nullptr},
    {NODE_RIGHT_OP, "RIGHT({L}, 3)", false, O_LIMITS, nullptr},
    {NODE_CONCAT_OP, "CONCAT({L}, {R})", false, O_LIMITS, nullptr},
    {NODE_CHR_OP, "CHAR({L})", false, O_LIMITS, nullptr},
    {NODE_VARCHAR_OP, "VARCHAR({L})", false, O_LIMITS, nullptr},
    {NODE_HEX_OP, "HEX({L})", false, O_LIMITS, nullptr},
    {NODE_DIG_OP, "DIGITS({L})", false, O_LIMITS, nullptr},
    {NODE_GRA_OP, "GRAPHIC({L})", false, O_LIMITS, nullptr},
    {NODE_VARG_OP, "VARGRAPHIC({L})", false, O_LIMITS, nullptr},
    // The check converts the operand into the code page of the UTF-16 side.
    {NODE_CONVERSION_OP, "{L} = GV", true, O_PAGES, nullptr},
};

bool _isCharacter(uint8_t ucType)
{
    return ucType == NODE_CTCHR || ucType == NODE_CTVCH;
}

// Operand pairs of an operator that the client cannot give as DB2 does.
const char* _pairLeftOut(int16_t isOperator, uint8_t ucLeft, uint8_t ucRight)
{
    bool boCompare = isOperator == NODE_EQU_OP || isOperator == NODE_INF_OP || isOperator == NODE_SUP_OP ||
                     isOperator == NODE_DIFF_OP || isOperator == NODE_IEG_OP || isOperator == NODE_SEG_OP;
    if ((ucLeft != VRKEVAL_ANY && _column(ucLeft, O_LIMITS).empty()) ||
        (ucRight != VRKEVAL_ANY && _column(ucRight, O_LIMITS).empty()))
        return kNoColumn;
    // A text that is no number and no date-time, or a number beyond the
    // target, is refused by DB2 for its row.
    bool boString = isOperator == NODE_VAL_OP || isOperator == NODE_LEN_OP || isOperator == NODE_SUBSTR_OP ||
                    isOperator == NODE_STRIP_OP || isOperator == NODE_LEFT_OP || isOperator == NODE_RIGHT_OP ||
                    isOperator == NODE_CONCAT_OP || isOperator == NODE_CHR_OP || isOperator == NODE_VARCHAR_OP ||
                    isOperator == NODE_HEX_OP || isOperator == NODE_GRA_OP || isOperator == NODE_VARG_OP ||
                    isOperator == NODE_CONVERSION_OP;
    if (!boCompare && _isCharacter(ucLeft) && !boString)
        return kRowError;
    bool boNarrowing = (isOperator == NODE_SMINT_OP && ucLeft != NODE_CTSMI) ||
                       (isOperator == NODE_INT_OP && ucLeft != NODE_CTSMI && ucLeft != NODE_CTINT &&
                        ucLeft != NODE_CTDTE && ucLeft != NODE_CTTME) ||
                       (isOperator == NODE_BIGINT_OP && ucLeft == NODE_CTFLT);
    if (boNarrowing)
        return kRowError;
    return nullptr;
}

struct Expression
{
    uint32_t ulKey;
    std::string strText;
    bool boWhere;
};

struct Plan
{
    std::vector<Expression> vCovered;
    std::vector<Expression> vRefused;                     // a value of the table is refused by DB2
    std::map<std::string, std::set<uint32_t>> mapLeftOut; // reason: keys
    std::set<int16_t> setFormless;                        // operators with no form at all
    size_t ulRows = 0;
};

std::string _replace(std::string str, const std::string& strFrom, const std::string& strTo)
{
    for (size_t ul = str.find(strFrom); ul != std::string::npos; ul = str.find(strFrom, ul + strTo.size()))
        str.replace(ul, strFrom.size(), strTo);
    return str;
}

Plan _plan()
{
    Plan plan;
    std::set<uint32_t> setSeen;
    for (size_t ulFamily = 0; ulFamily < _vrkevalFamilyCount(); ulFamily++)
        for (const vrkevalFuncDescriptor& row : _vrkevalFamily(ulFamily)) {
            plan.ulRows++;
            if (!setSeen.insert(row.ulKey).second)
                continue;
            auto isOperator = static_cast<int16_t>(row.ulKey >> 16);
            auto ucLeft = static_cast<uint8_t>(row.ulKey >> 8);
            auto ucRight = static_cast<uint8_t>(row.ulKey);
            // A duration stands after its date-time or before it, as the
            // operand types say.
            bool boCountFirst =
                isOperator == NODE_DUREE_OP && ucLeft != NODE_CTDTE && ucLeft != NODE_CTTME && ucLeft != NODE_CTTST;
            const Form* pform = nullptr;
            for (const Form& f : kForms)
                if (f.isOperator == isOperator && pform == nullptr)
                    pform = &f;
            if (boCountFirst)
                pform++;
            if (pform == nullptr) {
                plan.setFormless.insert(isOperator);
                continue;
            }
            const char* pzcWhy =
                pform->pzcLeftOut != nullptr ? pform->pzcLeftOut : _pairLeftOut(isOperator, ucLeft, ucRight);
            if (pzcWhy != nullptr && pzcWhy != kRowError) {
                plan.mapLeftOut[pzcWhy].insert(row.ulKey);
                continue;
            }
            std::string strRight = ucRight == VRKEVAL_ANY ? "" : _column(ucRight, pform->operands);
            bool boLimitsLeft = pform->operands == O_PLUS || pform->operands == O_MINUS || pform->operands == O_EARLIER;
            std::string str =
                _replace(pform->pzcText, "{L}", _column(ucLeft, boLimitsLeft ? O_LIMITS : pform->operands));
            str = _replace(str, "{,R}", strRight.empty() ? "" : ", " + strRight);
            str = _replace(str, "{R}", strRight);
            uint8_t ucDateTime = boCountFirst ? ucRight : ucLeft;
            str = _replace(str, "{U}", ucDateTime == NODE_CTDTE ? "DAYS" : "HOURS");
            (pzcWhy == kRowError ? plan.vRefused : plan.vCovered).push_back({row.ulKey, str, pform->bWhere});
        }
    return plan;
}

TEST(VrkevalPaths, EveryRowOfTheTableIsWrittenOrLeftOutWithItsReason)
{
    Plan plan = _plan();
    for (int16_t isOperator : plan.setFormless)
        ADD_FAILURE() << "operator " << isOperator << " has no form in the differential suite";
    size_t ulLeftOut = 0;
    for (const auto& [strWhy, keys] : plan.mapLeftOut) {
        ulLeftOut += keys.size();
        std::printf("left out (%zu): %s\n", keys.size(), strWhy.c_str());
    }
    std::printf("covered %zu of %zu keys: %zu by their files, %zu by their refusal\n",
                plan.vCovered.size() + plan.vRefused.size(), plan.vCovered.size() + plan.vRefused.size() + ulLeftOut,
                plan.vCovered.size(), plan.vRefused.size());
    EXPECT_GT(plan.vCovered.size(), 100u);
    EXPECT_FALSE(plan.vRefused.empty());
}

class VrkevalPathsRun : public Db2zalFixture
{
protected:
    // The control file of one path: the select expressions in SELECTs of up to
    // 40 columns, each into a DELIMITED and an ASC file, and one SELECT a
    // predicate.
    static std::string control(const Plan& plan, const char* pzcDb2)
    {
        auto output = [](int iFile) {
            return "OUTPUT(\"" + gstrRoot + "/run/work/out_" + std::to_string(iFile) + "\")";
        };
        std::string str = std::string("GLOBAL LOCK NO QUIESCE NO DB2 ") + pzcDb2 + ";\nUNLOAD TABLESPACE USERSPACE1\n";
        std::vector<std::string> vLists;
        std::string strList;
        int iInList = 0, iFile = 0;
        for (const Expression& e : plan.vCovered) {
            if (e.boWhere) {
                // The rows a predicate keeps: DELIMITED says it all.
                str += "  SELECT ID FROM T.V WHERE " + e.strText + ";\n  " + output(iFile++) + " FORMAT DELIMITED\n";
                continue;
            }
            strList += (iInList == 0 ? "" : ", ") + e.strText;
            if (++iInList == 40) {
                vLists.push_back(strList);
                strList.clear();
                iInList = 0;
            }
        }
        if (iInList > 0)
            vLists.push_back(strList);
        for (const std::string& strSelect : vLists)
            for (const char* pzcFormat : {"DELIMITED", "ASC"})
                str += "  SELECT ID, " + strSelect + " FROM T.V;\n  " + output(iFile++) + " FORMAT " + pzcFormat + "\n";
        // The columns of other code pages than the database's, and functions
        // that count their characters, into a file that holds them all.
        for (const char* pzcFormat : {"DELIMITED", "ASC"})
            str += "  SELECT ID, MC, VARGRAPHIC(MC), GRAPHIC(MC), GE, VE FROM T.V;\n  " + output(iFile++) +
                   " CCSID(1208) FORMAT " + pzcFormat + "\n";
        return str + ";\n";
    }
};

TEST_F(VrkevalPathsRun, StoragePathAndDb2WriteTheSameBytes)
{
    Plan plan = _plan();
    std::string strDb = buildSample("small", "paths", std::string("d['tables']=[json.loads(r'''") + kTable + "''')]\n");
    std::map<std::string, std::map<std::string, std::string>> mapFiles; // path: file: bytes
    for (const char* pzcDb2 : {"NO", "FORCE"}) {
        Result r = run(strDb, control(plan, pzcDb2));
        EXPECT_EQ(r.iStatus, 0) << pzcDb2 << "\n" << r.strOutput;
        for (const auto& entry : fs::directory_iterator(gstrRoot + "/run/work"))
            if (entry.path().filename().string().rfind("out_", 0) == 0)
                mapFiles[pzcDb2][entry.path().filename()] = readFile(entry.path());
    }
    ASSERT_FALSE(mapFiles["NO"].empty());
    EXPECT_EQ(mapFiles["NO"].size(), mapFiles["FORCE"].size());
    for (const auto& [strName, strBytes] : mapFiles["NO"]) {
        SCOPED_TRACE(strName);
        EXPECT_EQ(strBytes, mapFiles["FORCE"][strName]);
    }
}

// An expression DB2 refuses for a value of the table fails both paths the same
// way: exit 8 with an E message, and no VRKU410I for the file. An expression
// neither path refuses writes the same bytes on both. ZAL_PATHS_ONLY (a
// regular expression) keeps only the expressions it finds, as the whole run is slow.
TEST_F(VrkevalPathsRun, ValuesDb2RefusesFailBothPathsAlike)
{
    Plan plan = _plan();
    std::string strDb = buildSample("small", "paths", std::string("d['tables']=[json.loads(r'''") + kTable + "''')]\n");
    std::string strOut = gstrRoot + "/run/work/refused";
    const std::regex reError(R"(\b(VRK[A-Z]?\d{3}E) )");
    const char* pzcOnly = std::getenv("ZAL_PATHS_ONLY");
    const std::regex reOnly(pzcOnly != nullptr ? pzcOnly : "");
    for (const Expression& e : plan.vRefused) {
        if (pzcOnly != nullptr && !std::regex_search(e.strText, reOnly))
            continue;
        SCOPED_TRACE(e.strText);
        std::map<std::string, Result> mapRun;
        std::map<std::string, std::string> mapFile;
        for (const char* pzcDb2 : {"NO", "FORCE"}) {
            fs::remove(strOut);
            mapRun[pzcDb2] = run(strDb, std::string("GLOBAL LOCK NO QUIESCE NO DB2 ") + pzcDb2 +
                                            ";\nUNLOAD TABLESPACE USERSPACE1\n  SELECT ID, " + e.strText +
                                            " FROM T.V;\n  OUTPUT(\"" + strOut + "\") FORMAT DELIMITED\n;\n");
            mapFile[pzcDb2] = readFile(strOut);
        }
        const Result& rNative = mapRun["NO"];
        const Result& rDb2 = mapRun["FORCE"];
        EXPECT_EQ(rNative.iStatus, rDb2.iStatus) << rNative.strOutput << "\n----\n" << rDb2.strOutput;
        if (rNative.iStatus == 0 && rDb2.iStatus == 0) {
            EXPECT_EQ(mapFile["NO"], mapFile["FORCE"]);
            continue;
        }
        for (const Result* pr : {&rNative, &rDb2}) {
            EXPECT_EQ(pr->iStatus, 8) << pr->strOutput;
            EXPECT_TRUE(std::regex_search(pr->strOutput, reError)) << pr->strOutput;
            EXPECT_EQ(pr->strOutput.find("IN " + strOut + "."), std::string::npos) << pr->strOutput;
        }
        EXPECT_NE(rNative.strOutput.find("ARE MISSING FROM OUTPUT " + strOut), std::string::npos) << rNative.strOutput;
    }
}

// Graphic text that the output's code page cannot hold is counted alike on
// both paths: VARCHAR of a graphic value is text of the database's code page,
// which the writer converts and reports, not a substitute made silently in the
// expression; GRAPHIC of a date is converted like any graphic value, not
// written as raw UTF-16.
TEST_F(VrkevalPathsRun, GraphicTextTheOutputCannotHoldIsReportedOnBothPaths)
{
    std::string strDb = buildSample("small", "cjk",
                                    std::string("d['tables']=[json.loads(r'''") + kTable +
                                        "''')]\nd['tables'][0]['rows'][0][-1]='\\u65e5\\u672c x'\n");
    std::string strOut = gstrRoot + "/run/work/cjk";
    for (const char* pzcDb2 : {"NO", "FORCE"}) {
        SCOPED_TRACE(pzcDb2);
        Result r = run(strDb, std::string("GLOBAL LOCK NO QUIESCE NO DB2 ") + pzcDb2 +
                                  ";\nUNLOAD TABLESPACE USERSPACE1\n  SELECT ID, VARCHAR(GV), GRAPHIC(D) FROM T.V;\n"
                                  "  OUTPUT(\"" +
                                  strOut + "\") FORMAT DELIMITED\n;\n");
        EXPECT_EQ(r.iStatus, 4) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU427W 2 CHARACTERS OF COLUMN COL002"), std::string::npos) << r.strOutput;
        EXPECT_EQ(readFile(strOut),
                  "1,\"\x1A\x1A x\",\"9999-12-31\"\n2,\"\",\"0001-01-01\"\n3,,\n4,\"1995-01-01 \",\"2004-02-29\"\n");
    }
}

// CURRENT DATE, TIME and TIMESTAMP take the output's date-time formats on both
// paths, and neither path marks them nullable: the files differ only in the
// clock's digits.
TEST_F(VrkevalPathsRun, SpecialRegistersTakeTheOutputsFormatsOnBothPaths)
{
    std::string strDb = buildSample("small", "paths", std::string("d['tables']=[json.loads(r'''") + kTable + "''')]\n");
    const char* const apzcOptions[] = {"TIME TIME_A", "TIME TIME_E DATE DATE_C", "TIMESTAMP TIMESTAMP_F TIME TIME_B"};
    for (const char* pzcOptions : apzcOptions)
        for (const char* pzcFormat : {"DELIMITED", "ASC"}) {
            SCOPED_TRACE(std::string(pzcFormat) + " OPTIONS " + pzcOptions);
            std::map<std::string, std::string> mapMasked; // path: file with every digit a 9
            for (const char* pzcDb2 : {"NO", "FORCE"}) {
                std::string strOut = gstrRoot + "/run/work/now";
                Result r = run(strDb, std::string("GLOBAL LOCK NO QUIESCE NO DB2 ") + pzcDb2 +
                                          ";\nUNLOAD TABLESPACE USERSPACE1\n  SELECT ID, CURRENT DATE, CURRENT TIME, "
                                          "CURRENT TIMESTAMP, T FROM T.V;\n  OUTPUT(\"" +
                                          strOut + "\") FORMAT " + pzcFormat + " OPTIONS " + pzcOptions + "\n;\n");
                EXPECT_EQ(r.iStatus, 0) << pzcDb2 << "\n" << r.strOutput;
                std::string str = readFile(strOut);
                for (char& c : str)
                    c = c >= '0' && c <= '9' ? '9' : c;
                mapMasked[pzcDb2] = str;
            }
            EXPECT_FALSE(mapMasked["NO"].empty());
            EXPECT_EQ(mapMasked["NO"], mapMasked["FORCE"]);
        }
}

} // namespace
