// The procedure table as a whole: its size, and that every operator and type
// pairing the SELECT checks accept binds a procedure, except the forms the
// evaluator leaves to DB2, which report the bind failure.
#include "eval_runner.h"

#include <map>
#include <set>

namespace {

using namespace evalrunner;

TEST(VrkevalTable, HoldsItsRowsKeysAndProcedures)
{
    size_t ulRows = 0;
    std::map<uint32_t, int> keys;
    std::set<vrknodeProcEval> procs;
    for (size_t ul = 0; ul < _vrkevalFamilyCount(); ul++)
        for (const vrkevalFuncDescriptor& row : _vrkevalFamily(ul)) {
            ulRows++;
            keys[row.ulKey]++;
            procs.insert(row.proc);
            EXPECT_NE(row.proc, nullptr);
        }
    EXPECT_EQ(ulRows, 588u);
    EXPECT_EQ(keys.size(), 587u);
    EXPECT_EQ(procs.size(), 272u);
    // Only GRAPHIC CONCAT GRAPHIC stands twice.
    for (const auto& [ulKey, iCount] : keys)
        EXPECT_EQ(iCount, ulKey == 0x00A00D0Du ? 2 : 1) << std::hex << ulKey;
}

class VrkevalBinding : public Runner
{
protected:
    // One column of every type the evaluator holds.
    static constexpr const char* kCOLUMNS =
        "S SMALLINT 1, I INTEGER 1, B BIGINT 1, F DOUBLE 1, R REAL 1, P DECIMAL(8,0) 1, C CHAR(10) 'A', "
        "V VARCHAR(10) 'A', G GRAPHIC(4) 'A', H VARGRAPHIC(4) 'A', D DATE 2005-01-01, T TIME 10.00.00, "
        "X TIMESTAMP 2005-01-01-10.00.00.000000";
    static constexpr const char* kNAMES[] = {"S", "I", "B", "F", "R", "P", "C", "V", "G", "H", "D", "T", "X"};

    // The check's answer for a text: 0 bound, NODE_RC_NO_EVAL_PROC, or a
    // refusal. The checks accept a text when they type its root without a word
    // to the user; some leave an operand they cannot judge to DB2 that way.
    int32_t bind(const std::string& sText, bool* pboAccepted)
    {
        int32_t iRc = 0;
        std::string sMessages;
        VRKNODE* pnode = tree(sText, &iRc, &sMessages);
        *pboAccepted = pnode != nullptr && sMessages.empty() && pnode->usCtrlType != NODE_T_INC &&
                       (iRc == 0 || iRc == NODE_RC_NO_EVAL_PROC);
        return iRc;
    }
};

// Every form the checks accept and the evaluator leaves to DB2, by text.
const char* const gapzcUnbound[] = {
    // Casts the table has no row for.
    "INTEGER(V)",
    "INTEGER(G)",
    "INTEGER(H)",
    "INTEGER(X)",
    "BIGINT(V)",
    "BIGINT(G)",
    "BIGINT(H)",
    "DOUBLE(G)",
    "DOUBLE(H)",
    "DECIMAL(V)",
    "DECIMAL(G)",
    "DECIMAL(H)",
    "SMALLINT(G)",
    "SMALLINT(H)",
    "SMALLINT(D)",
    "SMALLINT(T)",
    "SMALLINT(X)",
    "FLOAT(G)",
    "FLOAT(H)",
    // Date-time casts of other operands.
    "DATE(F)",
    "DATE(R)",
    "DATE(P)",
    "DATE(G)",
    "DATE(H)",
    "TIME(X)",
    "DECIMAL(V, 9, 2)",
    "DECIMAL(G, 9, 2)",
    "DECIMAL(H, 9, 2)",
    // Parts of numbers other than DECIMAL, and of graphic texts.
    "YEAR(S)",
    "YEAR(I)",
    "YEAR(B)",
    "YEAR(F)",
    "YEAR(R)",
    "YEAR(G)",
    "YEAR(H)",
    "MONTH(S)",
    "MONTH(I)",
    "MONTH(B)",
    "MONTH(F)",
    "MONTH(R)",
    "MONTH(G)",
    "MONTH(H)",
    "DAY(S)",
    "DAY(I)",
    "DAY(B)",
    "DAY(F)",
    "DAY(R)",
    "DAY(G)",
    "DAY(H)",
    "HOUR(S)",
    "HOUR(I)",
    "HOUR(B)",
    "HOUR(F)",
    "HOUR(R)",
    "HOUR(G)",
    "HOUR(H)",
    "MINUTE(S)",
    "MINUTE(I)",
    "MINUTE(B)",
    "MINUTE(F)",
    "MINUTE(R)",
    "MINUTE(G)",
    "MINUTE(H)",
    "SECOND(S)",
    "SECOND(I)",
    "SECOND(B)",
    "SECOND(F)",
    "SECOND(R)",
    "SECOND(G)",
    "SECOND(H)",
    "MICROSECOND(S)",
    "MICROSECOND(I)",
    "MICROSECOND(B)",
    "MICROSECOND(F)",
    "MICROSECOND(R)",
    "MICROSECOND(G)",
    "MICROSECOND(H)",
    "DAYS(G)",
    "DAYS(H)",
    // Texts of types without a member.
    "CHAR(G)",
    "CHAR(H)",
    "CHAR(G, 4)",
    "CHAR(H, 4)",
    "DIGITS(F)",
    "DIGITS(R)",
    "HEX(D)",
    "HEX(T)",
    "HEX(X)",
    // LEFT and RIGHT with counts that are no SMALLINT or INTEGER.
    "LEFT(C, B)",
    "LEFT(C, P)",
    "LEFT(C, F)",
    "LEFT(C, R)",
    "LEFT(C, C)",
    "LEFT(C, V)",
    "LEFT(C, G)",
    "LEFT(C, H)",
    "LEFT(C, D)",
    "LEFT(C, T)",
    "LEFT(C, X)",
    "RIGHT(V, B)",
    "RIGHT(V, P)",
    "RIGHT(V, F)",
    "RIGHT(V, R)",
    "RIGHT(V, C)",
    "RIGHT(V, V)",
    "RIGHT(V, G)",
    "RIGHT(V, H)",
    "RIGHT(V, D)",
    "RIGHT(V, T)",
    "RIGHT(V, X)",
    // Operators without any procedure.
    "MOD(I, I)",
    "C LIKE 'A%'",
    "I IN (1, 2)",
    "NULLIF(I, I)",
    "ABS(I)",
    "CEIL(P)",
    "FLOOR(P)",
    "SIGN(I)",
    "DAYOFWEEK(D)",
    "DAYOFYEAR(D)",
    "QUARTER(D)",
    "MIDNIGHT_SECONDS(T)",
    "TRUNCATE(I, 1)",
    "CASE WHEN I = 1 THEN 1 ELSE 2 END",
};

TEST_F(VrkevalBinding, EveryAcceptedPairingBindsAndTheRestGoesToDb2)
{
    table_(kCOLUMNS);
    std::set<std::string> unbound(std::begin(gapzcUnbound), std::end(gapzcUnbound));
    std::set<std::string> seenUnbound;
    std::vector<std::string> texts;
    auto each = [&](const std::string& sTemplate) {
        for (const char* pzc : kNAMES) {
            std::string s = sTemplate;
            for (size_t n = s.find('@'); n != std::string::npos; n = s.find('@'))
                s.replace(n, 1, pzc);
            texts.push_back(s);
        }
    };
    // Operators of two operands over every pair of columns.
    for (const char* pzcLeft : kNAMES)
        for (const char* pzcRight : kNAMES)
            for (const char* pzcOp : {"=", "<>", "<", ">", "<=", ">=", "+", "-", "*", "/", "CONCAT"})
                texts.push_back(std::string(pzcLeft) + " " + pzcOp + " " + pzcRight);
    for (const char* pzcFunction :
         {"INTEGER",   "FLOAT", "DOUBLE", "REAL", "SMALLINT", "BIGINT",     "DECIMAL", "DATE",        "TIME",
          "TIMESTAMP", "YEAR",  "MONTH",  "DAY",  "HOUR",     "MINUTE",     "SECOND",  "MICROSECOND", "DAYS",
          "LENGTH",    "CHAR",  "DIGITS", "HEX",  "GRAPHIC",  "VARGRAPHIC", "VARCHAR", "LTRIM",       "RTRIM"})
        each(std::string(pzcFunction) + "(@)");
    for (const char* pzcTemplate : {"-@",
                                    "@ IS NULL",
                                    "VALUE(@, @)",
                                    "SUBSTR(@, 1, 2)",
                                    "SUBSTR(@, I)",
                                    "LEFT(@, I)",
                                    "RIGHT(@, S)",
                                    "LEFT(C, @)",
                                    "RIGHT(V, @)",
                                    "TIMESTAMP(D, @)",
                                    "@ + 1 DAY",
                                    "@ - 2 MONTHS",
                                    "@ + 1 YEAR",
                                    "@ + 1 HOUR",
                                    "@ - 1 MINUTE",
                                    "@ + 1 SECOND",
                                    "@ + 1 MICROSECOND",
                                    "D + @ DAYS",
                                    "X - @ HOURS",
                                    "CHAR(@, USA)",
                                    "GRAPHIC(@, EUR)",
                                    "CHAR(@, 4)",
                                    "GRAPHIC(@, 4)",
                                    "VARCHAR(@, 4)",
                                    "VARGRAPHIC(@, 4)",
                                    "DECIMAL(@, 9, 2)"})
        each(pzcTemplate);
    for (const char* pzc : gapzcUnbound)
        texts.push_back(pzc);

    int iBound = 0, iRefused = 0;
    for (const std::string& sText : texts) {
        // A condition stands in a WHERE clause, anything else in the select list.
        bool boCondition = sText.find_first_of("=<>") != std::string::npos ||
                           sText.find("IS NULL") != std::string::npos || sText.find(" LIKE ") != std::string::npos ||
                           sText.find(" IN ") != std::string::npos;
        bool boCase = sText.rfind("CASE", 0) == 0;
        std::string sSelect = boCondition && !boCase ? "SELECT * FROM T WHERE " + sText : "SELECT " + sText + " FROM T";
        bool boAccepted = false;
        int32_t iRc = bind(sSelect, &boAccepted);
        if (!boAccepted) {
            // Refused, or reported and left to DB2: no pairing of the table.
            iRefused++;
            EXPECT_NE(iRc, 0) << sText;
            EXPECT_TRUE(unbound.count(sText) == 0) << sText << " is refused by the checks: 0x" << std::hex << iRc;
        } else if (iRc == 0)
            iBound++;
        else {
            EXPECT_TRUE(unbound.count(sText) == 1) << sText << " is accepted but binds no procedure";
            seenUnbound.insert(sText);
        }
    }
    for (const std::string& sText : unbound)
        EXPECT_TRUE(seenUnbound.count(sText) == 1) << sText << " does not go to DB2";
    // The pairings of the table itself make up most of what is accepted.
    EXPECT_GT(iBound, 700);
    EXPECT_GT(iRefused, 0);
}

} // namespace

namespace {

// Keys fall back from the operand pair to the left type alone: LENGTH of a
// VARGRAPHIC finds the character member, and the inverse operators their
// families' members.
TEST_F(VrkevalBinding, OperatorsFindTheirFamiliesMembers)
{
    table_(kCOLUMNS);
    struct Case
    {
        const char* pzcText;
        vrknodeProcEval proc;
    };
    const Case cases[] = {
        {"SELECT LENGTH(H) FROM T", _vrkevalProc_LEN_OP_CHAR},
        {"SELECT LENGTH(R) FROM T", _vrkevalProc_LEN_OP_INT},
        {"SELECT * FROM T WHERE I <> I", _vrkevalProc_EQU_OP_INT_INT},
        {"SELECT * FROM T WHERE V >= C", _vrkevalProc_INF_OP_CHAR},
        {"SELECT * FROM T WHERE G <= H", _vrkevalProc_SUP_OP_GRA},
        {"SELECT * FROM T WHERE D >= D", _vrkevalProc_INF_OP_DATE_DATE},
        {"SELECT * FROM T WHERE X <> X", _vrkevalProc_EQU_OP_TST_TST},
        {"SELECT G CONCAT H FROM T", _vrkevalProc_CONCAT_OP_GRA},
        {"SELECT VARCHAR(X) FROM T", _vrkevalProc_CHR_OP_TST},
        {"SELECT DOUBLE(C) FROM T", _vrkevalProc_DOUBLE_OP_CHAR},
        {"SELECT D - D FROM T", _vrkevalProc_DIFFTEMPS_OP_DATE},
        {"SELECT D + 1 DAY FROM T", _vrkevalProc_DUREE_OP_DATE_INT},
        {"SELECT P + D FROM T", _vrkevalProc_DUREE_OP_DEC_DATE},
    };
    for (const Case& c : cases) {
        int32_t iRc = 0;
        VRKNODE* pnode = tree(c.pzcText, &iRc);
        ASSERT_EQ(iRc, 0) << c.pzcText;
        EXPECT_EQ(pnode->procEval, c.proc) << c.pzcText;
    }
}

} // namespace
