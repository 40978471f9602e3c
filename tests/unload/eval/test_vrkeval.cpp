#include "vrkeval.h"
#include "vrkeval_int.h"

#include "msgs_capture.h"
#include "node_build.h"
#include "syscolumn.h"
#include "syscolumn.h"

#include "odecimal.h"
#include "otime.h"
#include "vrknode_check.h"
#include "vrknode_int.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct ChaineFree
{
    void operator()(ochaine* p) const { ochaineDestroy(p); }
};

// One column of the test table and its value in the row (all nullable).
struct ColDef
{
    const char* pzcName;
    int32_t iType;
    int16_t sLength, sScale;
    const char* pzcValue; // none: NULL
};

const ColDef gaCols[] = {
    {"S", OSYSIBM_SMALLINT, 2, 0, "7"},
    {"SMAX", OSYSIBM_SMALLINT, 2, 0, "32767"},
    {"SMIN", OSYSIBM_SMALLINT, 2, 0, "-32768"},
    {"I", OSYSIBM_INTEGER, 4, 0, "7"},
    {"IMAX", OSYSIBM_INTEGER, 4, 0, "2147483647"},
    {"IMIN", OSYSIBM_INTEGER, 4, 0, "-2147483648"},
    {"IZ", OSYSIBM_INTEGER, 4, 0, "0"},
    {"B", OSYSIBM_BIGINT, 8, 0, "2147483648"},
    {"BMAX", OSYSIBM_BIGINT, 8, 0, "9223372036854775807"},
    {"BMIN", OSYSIBM_BIGINT, 8, 0, "-9223372036854775808"},
    {"B53", OSYSIBM_BIGINT, 8, 0, "9007199254740993"},
    {"BZ", OSYSIBM_BIGINT, 8, 0, "0"},
    {"F", OSYSIBM_FLOAT, 8, 0, "0.3"},
    {"FNAN", OSYSIBM_FLOAT, 8, 0, "nan"},
    {"FZ", OSYSIBM_FLOAT, 8, 0, "-0.0"},
    {"FMAX", OSYSIBM_FLOAT, 8, 0, "1.7976931348623157e308"},
    {"R", OSYSIBM_FLOAT, 4, 0, "1.5"},
    {"P52", OSYSIBM_DECIMAL, 5, 2, "1.25"},
    {"P3", OSYSIBM_DECIMAL, 1, 1, ".3"},
    {"PZ", OSYSIBM_DECIMAL, 5, 2, "0.00"},
    {"P31", OSYSIBM_DECIMAL, 31, 0, "1000000000000000000000000000000"},
    {"P312", OSYSIBM_DECIMAL, 31, 2, "1.00"},
    {"NI", OSYSIBM_INTEGER, 4, 0, nullptr},
    {"NB", OSYSIBM_BIGINT, 8, 0, nullptr},
    {"NP", OSYSIBM_DECIMAL, 5, 2, nullptr},
    {"NF", OSYSIBM_FLOAT, 8, 0, nullptr},
    {"V", OSYSIBM_VARCHAR, 300, 0, "256"}, // a VARCHAR of that many 'x'
    {"NV", OSYSIBM_VARCHAR, 300, 0, nullptr},
    {"DT", OSYSIBM_DATE, 4, 0, "20051128"},
    {"TS", OSYSIBM_TIMESTAMP, 10, 0, "20051128134510123456"},
    {"TM", OSYSIBM_TIME, 3, 0, "134507"},
};
constexpr int kCOLS = static_cast<int>(std::size(gaCols));
constexpr int kSLOT = 40;      // bytes of a fixed column in the row, null byte last
constexpr int kVARDATA = 2000; // where VARCHAR data go

void _putBe(unsigned char* p, uint64_t v, int iBytes)
{
    for (int n = iBytes - 1; n >= 0; n--, v >>= 8)
        p[n] = static_cast<unsigned char>(v);
}

void _packed(unsigned char* p, const char* pzcDigits)
{
    for (size_t n = 0; pzcDigits[n] != 0; n += 2)
        *p++ = static_cast<unsigned char>((pzcDigits[n] - '0') << 4 | (pzcDigits[n + 1] - '0'));
}

class Vrkeval : public CodePageService
{
protected:
    void SetUp() override
    {
        CodePageService::SetUp();
        table.reset(ochaineCreate(sizeof(VRKCOL), nullptr, vrkcolDestroyChaineItem));
        row.assign(kVARDATA + 1000, 0xEE);
        int16_t sColno = 0;
        for (const ColDef& d : gaCols) {
            SyscolumnsPtr prec = makeSyscolumn(d.pzcName, d.iType, d.sLength, d.sScale, sColno, 'Y', 819, 0, 819);
            ochaineAppend(table.get(), vrkcolCreateFromSyscolumn(prec.get()));
            vrkevalColumn& c = columns[sColno];
            c.ulType = static_cast<uint32_t>(d.iType);
            c.ulLength = static_cast<uint32_t>(d.sLength);
            c.usCcsid = 819;
            c.iOffset = sColno * kSLOT;
            c.iNullOffset = sColno * kSLOT + kSLOT - 1;
            apEntries[sColno] = &c;
            put(sColno, d);
            sColno++;
        }
        peval = vrkevalCreate(2);
        ASSERT_NE(peval, nullptr);
        peval->pcRow = row.data();
    }
    void TearDown() override
    {
        EXPECT_EQ(peval->iBlocksUsed, 0);
        vrkevalDestroy(peval);
        trees.clear();
        table.reset();
        CodePageService::TearDown();
    }

    void put(int iCol, const ColDef& d)
    {
        unsigned char* p = row.data() + columns[iCol].iOffset;
        p[kSLOT - 1] = d.pzcValue == nullptr ? 1 : 0;
        if (d.pzcValue == nullptr)
            return;
        std::string s = d.pzcValue;
        switch (d.iType) {
        case OSYSIBM_SMALLINT:
        case OSYSIBM_INTEGER:
        case OSYSIBM_BIGINT: _putBe(p, static_cast<uint64_t>(std::stoll(s)), d.sLength); break;
        case OSYSIBM_FLOAT:
            if (d.sLength == 4) {
                float f = std::stof(s);
                uint32_t ul;
                std::memcpy(&ul, &f, 4);
                _putBe(p, ul, 4);
            } else {
                double dbl = s == "nan" ? std::numeric_limits<double>::quiet_NaN() : std::stod(s);
                uint64_t ull;
                std::memcpy(&ull, &dbl, 8);
                _putBe(p, ull, 8);
            }
            break;
        case OSYSIBM_DECIMAL: {
            odec dec;
            ASSERT_EQ(
                odecInitFromFixed(&dec, s.c_str(), static_cast<uint16_t>(d.sLength), static_cast<uint16_t>(d.sScale)),
                0);
            int iBytes = d.sLength / 2 + 1;
            std::memcpy(p, dec.aucValue + sizeof dec.aucValue - iBytes, static_cast<size_t>(iBytes));
            break;
        }
        case OSYSIBM_VARCHAR: {
            int iLen = std::stoi(s);
            _putBe(p, kVARDATA, 2);
            _putBe(p + 2, static_cast<uint64_t>(iLen), 2);
            std::memset(row.data() + kVARDATA, 'x', static_cast<size_t>(iLen));
            break;
        }
        default: _packed(p, d.pzcValue); break;
        }
    }

    int col(const char* pzcName) const
    {
        for (int n = 0; n < kCOLS; n++)
            if (std::strcmp(gaCols[n].pzcName, pzcName) == 0)
                return n;
        return -1;
    }

    // The tree of a text, checked against the table and pointed at the row.
    VRKNODE* tree(const std::string& sText, int32_t iRcCheck = 0)
    {
        VRKNODE* pnode = parseSelect(sText);
        EXPECT_NE(pnode, nullptr) << sText;
        if (pnode == nullptr)
            return nullptr;
        trees.emplace_back(pnode);
        MsgsCapture capture;
        EXPECT_EQ(vrknodeCheckExpression(pnode, table.get()), iRcCheck) << sText << capture.text();
        EXPECT_EQ(vrknodeSubstituteVar(pnode, apEntries, kCOLS), 0);
        return pnode;
    }

    // A WHERE text's answer.
    int32_t where(const std::string& sCondition)
    {
        VRKNODE* pnode = tree("SELECT * FROM T WHERE " + sCondition);
        return pnode == nullptr ? -99 : vrkevalBool(peval, pnode);
    }

    // A select expression's field, or the reason code of a dropped row.
    struct Field
    {
        int32_t iRc;
        Bytes bytes;
        std::string strMessages;
    };
    Field select(const std::string& sExpression, size_t ulWidth)
    {
        VRKNODE* pnode = tree("SELECT " + sExpression + " FROM T");
        Field f{};
        if (pnode == nullptr)
            return f;
        Bytes out(ulWidth + 4, 0xEE);
        MsgsCapture capture;
        f.iRc = vrkevalEval(peval, pnode, out.data());
        f.strMessages = capture.text();
        if (f.iRc == 0) {
            EXPECT_TRUE(
                std::all_of(out.begin() + static_cast<long>(ulWidth), out.end(), [](uint8_t uc) { return uc == 0xEE; }))
                << sExpression << ": written past the field";
            out.resize(ulWidth);
            f.bytes = out;
        }
        return f;
    }

    std::unique_ptr<ochaine, ChaineFree> table;
    std::vector<unsigned char> row;
    vrkevalColumn columns[kCOLS]{};
    void* apEntries[kCOLS]{};
    vrkeval* peval = nullptr;
    std::vector<NodePtr> trees;
};

std::string _where446(int32_t iRc)
{
    char ac[128];
    std::snprintf(ac, sizeof ac, "VRKU446W EVALUATION ERROR IN SELECT CLAUSE. LINE DISCARDED (REASON CODE 0x%x).\n",
                  static_cast<unsigned>(iRc));
    return ac;
}

// ---------------------------------------------------------------------------

TEST_F(Vrkeval, ThreeValuedLogicFollowsSqlTruthTables)
{
    // TRUE, FALSE and NULL conditions over the row.
    const char* const apzc[] = {"I = 7", "I = 8", "NI = 1"};
    // Rows of AND and OR with L, columns R, as 1 (true), 0 (false) or N (null).
    const char* const apzcAnd[] = {"10N", "000", "N0N"};
    const char* const apzcOr[] = {"111", "10N", "1NN"};
    for (int l = 0; l < 3; l++)
        for (int r = 0; r < 3; r++) {
            SCOPED_TRACE(std::string(apzc[l]) + " / " + apzc[r]);
            std::string sL = apzc[l], sR = apzc[r];
            // vrkevalBool answers 1 only for true: NULL and false both drop the row.
            EXPECT_EQ(where("(" + sL + ") AND (" + sR + ")"), apzcAnd[l][r] == '1' ? 1 : 0);
            EXPECT_EQ(where("(" + sL + ") OR (" + sR + ")"), apzcOr[l][r] == '1' ? 1 : 0);
            // NOT tells NULL from false: NOT NULL stays NULL.
            EXPECT_EQ(where("NOT ((" + sL + ") AND (" + sR + "))"), apzcAnd[l][r] == '0' ? 1 : 0);
            EXPECT_EQ(where("NOT ((" + sL + ") OR (" + sR + "))"), apzcOr[l][r] == '0' ? 1 : 0);
        }
}

TEST_F(Vrkeval, DecidedLeftOperandLeavesTheRightOneUnevaluated)
{
    MsgsCapture capture;
    EXPECT_EQ(where("I = 7 OR 1 / IZ = 1"), 1);
    EXPECT_EQ(where("I = 8 AND 1 / IZ = 1"), 0);
    EXPECT_EQ(where("NI = IZ / IZ"), 0);
    EXPECT_EQ(capture.text(), "");
    // Swapped, the division runs and drops the row with a warning.
    EXPECT_EQ(where("1 / IZ = 1 OR I = 7"), 0);
    EXPECT_EQ(capture.text(), "VRKU365W EVALUATION ERROR IN WHERE CLAUSE. LINE DISCARDED (REASON CODE 0x11fa007).\n");
}

TEST_F(Vrkeval, IsNullAndValue)
{
    struct Case
    {
        const char* pzcCondition;
        int32_t iResult;
    };
    const Case cases[] = {
        {"NI IS NULL", 1},
        {"I IS NULL", 0},
        {"NI IS NOT NULL", 0},
        {"V IS NULL", 0}, // a value in a big block
        {"VALUE(NI, I) = 7", 1},
        {"VALUE(NI, NI) IS NULL", 1},
        {"VALUE(NI, NI, I) = 7", 1},
        {"VALUE(I, IZ / IZ) = 7", 1}, // arguments after the first value are not evaluated
        {"VALUE(NB, B) = 2147483648", 1},
        {"VALUE(NP, P52) = 1.25", 1},
        {"VALUE(NF, F) = 0.3E0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcCondition);
        EXPECT_EQ(where(c.pzcCondition), c.iResult);
    }
    EXPECT_EQ(select("VALUE(NV, V)", 303).bytes.size(), 303u);
}

TEST_F(Vrkeval, NumericComparisonsAcrossClasses)
{
    struct Case
    {
        const char* pzcCondition;
        int32_t iResult;
    };
    const Case cases[] = {
        // Every operator on equal operands, and the inverse ones.
        {"I = S", 1},
        {"I <> S", 0},
        {"I < S", 0},
        {"I >= S", 1},
        {"I > S", 0},
        {"I <= S", 1},
        {"IMIN < 0", 1},
        {"-1 < B", 1},
        {"IMAX < B", 1},
        {"B > IMAX", 1},
        {"BMIN < BMAX", 1},
        // A BIGINT beyond 2^53 meets a DOUBLE as its nearest double.
        {"B53 = 9007199254740992E0", 1},
        {"B53 > 9007199254740992E0", 0},
        // Decimals compare exactly with integers, through the sum of their limbs with doubles.
        {"P52 > 1", 1},
        {"P52 < 2", 1},
        {"-P52 < -1", 1},
        {"P31 > IMAX", 1},
        {"P31 > BMAX", 1},
        {"PZ = 0", 1},
        {"PZ = IZ", 1},
        {"P3 = 0.3E0", 0},
        {"P3 > 0.3E0", 1},
        {"P52 = 1.250", 1},
        {"BMIN = -9223372036854775808.0", 1},
        // A NaN is unordered: "=", "<", ">" false, their inverses true.
        {"FNAN = F", 0},
        {"FNAN < F", 0},
        {"FNAN > F", 0},
        {"FNAN <> F", 1},
        {"FNAN >= F", 1},
        {"FNAN <= F", 1},
        {"FZ = 0", 1},
        {"R = 1.5E0", 1},
        // A NULL operand gives NULL, which no inverse turns true.
        {"NI <> 1", 0},
        {"NOT (NI <> 1)", 0},
        {"NOT (NB >= 1)", 0},
        {"NOT (1 <= NP)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcCondition);
        EXPECT_EQ(where(c.pzcCondition), c.iResult);
    }
}

TEST_F(Vrkeval, ArithmeticResultsInDb2Forms)
{
    struct Case
    {
        const char* pzcExpression;
        Bytes bytes; // the field, null byte last
    };
    const Case cases[] = {
        {"I + S", {0, 0, 0, 14, 0}},
        {"I - B", {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x07, 0}},
        {"-IMAX", {0x80, 0, 0, 1, 0}},
        {"I / 2", {0, 0, 0, 3, 0}},
        {"-I / 2", {0xFF, 0xFF, 0xFF, 0xFD, 0}},
        {"I / -2", {0xFF, 0xFF, 0xFF, 0xFD, 0}},
        // Two SMALLINTs give an INTEGER, so a sum beyond 16 bits is no overflow.
        {"S * S", {0, 0, 0, 49, 0}},
        {"SMAX + S", {0, 0, 0x80, 0x06, 0}},
        {"SMAX * SMAX", {0x3F, 0xFF, 0x00, 0x01, 0}},
        // The negative of a SMALLINT is an INTEGER: -(-32768) is a value.
        {"-SMIN", {0, 0, 0x80, 0x00, 0}},
        {"-S", {0xFF, 0xFF, 0xFF, 0xF9, 0}},
        // FLOAT() is a DOUBLE in every spelling: 8 bytes, whatever the operand.
        {"FLOAT(I)", {0x40, 0x1C, 0, 0, 0, 0, 0, 0, 0}},
        {"FLOAT(S) + 1", {0x40, 0x20, 0, 0, 0, 0, 0, 0, 0}},
        {"DOUBLE(R)", {0x3F, 0xF8, 0, 0, 0, 0, 0, 0, 0}},
        // REAL() is a REAL: 4 bytes of single precision.
        {"REAL(I)", {0x40, 0xE0, 0, 0, 0}},
        {"B * 2", {0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"F * 0", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"-FZ", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"-(F * 0)", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"-F * 0", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"FZ + FZ", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"R + R", {0x40, 0x08, 0, 0, 0, 0, 0, 0, 0}},
        // DECIMAL(5,2) + INTEGER is DECIMAL(14,2): 8 packed bytes.
        {"P52 + I", {0, 0, 0, 0, 0, 0, 0x82, 0x5C, 0}},
        {"I - P52", {0, 0, 0, 0, 0, 0, 0x57, 0x5C, 0}},
        {"-P52", {0x00, 0x12, 0x5B, 0}},
        {"-PZ", {0x00, 0x00, 0x0C, 0}},
        // DECIMAL(5,2) * INTEGER is DECIMAL(16,2).
        {"P52 * 4", {0, 0, 0, 0, 0, 0, 0, 0x50, 0x0C, 0}},
        // Quotients are cut at the node's scale: 1.00 / 8 = 0.125 at DECIMAL(31,2).
        {"P312 / 8", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x2C, 0}},
        // INTEGER / DECIMAL(5,2) is DECIMAL(31,18): 7 / 1.25 = 5.6.
        {"I / P52", {0, 0, 0, 0, 0, 0, 0x56, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0}},
        {"NI + 1", {0xEE, 0xEE, 0xEE, 0xEE, 0xFF}},
        {"1 + NI", {0xEE, 0xEE, 0xEE, 0xEE, 0xFF}},
        {"NI / IZ", {0xEE, 0xEE, 0xEE, 0xEE, 0xFF}},
        {"IZ / NI", {0xEE, 0xEE, 0xEE, 0xEE, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcExpression);
        Field f = select(c.pzcExpression, c.bytes.size());
        EXPECT_EQ(f.iRc, 0) << f.strMessages;
        EXPECT_EQ(f.bytes, c.bytes);
    }
}

TEST_F(Vrkeval, OverflowAndZeroDivisorDropTheRowWithTheirCode)
{
    struct Case
    {
        const char* pzcExpression;
        int32_t iRc;
    };
    const Case cases[] = {
        {"IMAX + 1", VRKEVAL_RC_RANGE},
        {"IMIN - 1", VRKEVAL_RC_RANGE},
        {"-IMIN", VRKEVAL_RC_RANGE},
        {"IMIN / -1", VRKEVAL_RC_RANGE},
        {"IMAX * 2", VRKEVAL_RC_RANGE},
        {"BMAX + 1", VRKEVAL_RC_RANGE},
        {"BMIN / -1", VRKEVAL_RC_RANGE},
        {"-BMIN", VRKEVAL_RC_RANGE},
        {"B * B * B", VRKEVAL_RC_RANGE},
        // Past the largest DOUBLE, or REAL, is an overflow, never an infinity.
        {"FMAX * 2", VRKEVAL_RC_RANGE},
        {"FMAX + FMAX", VRKEVAL_RC_RANGE},
        {"-FMAX - FMAX", VRKEVAL_RC_RANGE},
        {"FMAX / 0.5E0", VRKEVAL_RC_RANGE},
        {"FMAX * I", VRKEVAL_RC_RANGE},
        {"REAL(FMAX)", VRKEVAL_RC_RANGE},
        {"REAL(1.0E39)", VRKEVAL_RC_RANGE},
        {"I / IZ", VRKEVAL_RC_DIVZERO},
        {"B / BZ", VRKEVAL_RC_DIVZERO},
        {"F / FZ", VRKEVAL_RC_DIVZERO},
        {"F / PZ", VRKEVAL_RC_DIVZERO},
        {"P52 / IZ", VRKEVAL_RC_DIVZERO},
        {"P52 / PZ", VRKEVAL_RC_DIVZERO},
        {"B / PZ", VRKEVAL_RC_DIVZERO},
        // 10^30 * 10^30 needs more than 36 integer digits.
        {"P31 * P31", ODEC_RC_OVERFLOW},
        // A product typed DECIMAL(31,0) holding 10^31 does not fit its field: no digit is cut.
        {"P31 * 10", ODEC_RC_OVERFLOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcExpression);
        Field f = select(c.pzcExpression, 20);
        EXPECT_EQ(f.iRc, c.iRc);
        EXPECT_EQ(f.strMessages, _where446(c.iRc));
    }
    // The next row evaluates normally and the pools did not grow with the failures.
    EXPECT_EQ(select("I + 1", 5).bytes, (Bytes{0, 0, 0, 8, 0}));
}

// A quotient whose scale 31 - p1 + s1 - s2 would be negative is no quotient
// DB2 computes: the check refuses it for the statement, and the scale that
// reaches 0 exactly is still taken.
TEST_F(Vrkeval, QuotientOfNegativeScaleIsRefusedByTheCheck)
{
    VRKNODE* pnode = parseSelect("SELECT P31 / P52 FROM T");
    ASSERT_NE(pnode, nullptr);
    trees.emplace_back(pnode);
    MsgsCapture capture;
    EXPECT_NE(vrknodeCheckExpression(pnode, table.get()), 0);
    EXPECT_NE(capture.text().find("VRKU025E INVALID OPERAND FOR OPERATOR /."), std::string::npos) << capture.text();
    Field f = select("P31 / P31", 17);
    EXPECT_EQ(f.iRc, 0) << f.strMessages;
}

TEST_F(Vrkeval, NumericCastsKeepTheValueOrRefuseIt)
{
    struct Case
    {
        const char* pzcExpression;
        int32_t iRc;
        Bytes bytes; // the field, null byte last
    };
    const int32_t R = VRKEVAL_RC_RANGE;
    const Case cases[] = {
        // The whole INTEGER range is reached from every operand class. A cast of a
        // constant is no nullable field: it has no null byte.
        {"INTEGER(B - 4294967296)", 0, {0x80, 0, 0, 0, 0}},
        {"INTEGER(-2147483648.0E0)", 0, {0x80, 0, 0, 0}},
        {"INTEGER(-2147483648.0)", 0, {0x80, 0, 0, 0}},
        {"INTEGER(B)", R, {}},
        {"INTEGER(2147483648.0)", R, {}},
        {"INTEGER(2147483647.99)", 0, {0x7F, 0xFF, 0xFF, 0xFF}},
        {"INTEGER(-0.5)", 0, {0, 0, 0, 0}},
        {"INTEGER(-7.9E0)", 0, {0xFF, 0xFF, 0xFF, 0xF9}},
        {"INTEGER(FNAN)", R, {}},
        {"SMALLINT(IMAX)", R, {}},
        {"SMALLINT(-32768.0E0)", 0, {0x80, 0x00}},
        {"SMALLINT(1000000000.0)", R, {}},
        {"BIGINT(9223372036854775808E0)", R, {}},
        {"BIGINT(-9223372036854775808E0)", 0, {0x80, 0, 0, 0, 0, 0, 0, 0}},
        {"BIGINT(900000000.0)", 0, {0, 0, 0, 0, 0x35, 0xA4, 0xE9, 0x00}},
        {"BIGINT(-9223372036854775808.0)", 0, {0x80, 0, 0, 0, 0, 0, 0, 0}},
        {"BIGINT(9223372036854775808.0)", R, {}},
        // Date-times give the number their digits spell.
        {"INTEGER(DT)", 0, {0x01, 0x31, 0xF4, 0xB8, 0}},
        {"INTEGER(TM)", 0, {0x00, 0x02, 0x0D, 0x6B, 0}},
        {"BIGINT(TS)", 0, {0x00, 0x00, 0x12, 0x3C, 0x84, 0x5E, 0xAB, 0x6E, 0}},
        {"DECIMAL(TS)", 0, {0x02, 0x00, 0x51, 0x12, 0x81, 0x34, 0x51, 0x01, 0x23, 0x45, 0x6C, 0}},
        // DECIMAL() holds its precision and cuts its scale.
        {"DECIMAL(I, 3, 0)", 0, {0x00, 0x7C, 0}},
        {"DECIMAL(IMAX, 3, 0)", R, {}},
        {"DECIMAL(P52, 2, 1)", 0, {0x01, 0x2C, 0}},
        // A negative value cut to zero is a positive zero, never 000D.
        {"DECIMAL(-P3, 3, 0)", 0, {0x00, 0x0C, 0}},
        {"DECIMAL(-0.5E0, 3, 0)", 0, {0x00, 0x0C}},
        {"DECIMAL(1.0E36)", R, {}},
        {"DECIMAL(FNAN)", R, {}},
        {"INTEGER(NB)", 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xFF}},
        // The largest DOUBLE is no overflow; the largest REAL, rounded to it, neither.
        {"FMAX * 1", 0, {0x7F, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}},
        {"DOUBLE(REAL(3.4028235E38))", 0, {0x47, 0xEF, 0xFF, 0xFF, 0xE0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcExpression);
        Field f = select(c.pzcExpression, c.iRc == 0 ? c.bytes.size() : 20);
        EXPECT_EQ(f.iRc, c.iRc) << f.strMessages;
        if (c.iRc == 0) {
            EXPECT_EQ(f.bytes, c.bytes);
        }
    }
    // REAL is single precision whatever its operand.
    EXPECT_EQ(where("REAL(16777217E0) = 16777216E0"), 1);
    EXPECT_EQ(where("REAL(16777217) = 16777216E0"), 1);
    EXPECT_EQ(where("DECIMAL(P52, 3, 1) < P52"), 1);
}

TEST_F(Vrkeval, ColumnsLoadAndWriteBackUnchanged)
{
    struct Case
    {
        const char* pzcColumn;
        size_t ulWidth;
    };
    const Case cases[] = {{"S", 3}, {"I", 5}, {"B", 9}, {"F", 9}, {"R", 5}, {"P52", 4}, {"DT", 5}, {"TS", 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcColumn);
        Field f = select(c.pzcColumn, c.ulWidth);
        const unsigned char* p = row.data() + columns[col(c.pzcColumn)].iOffset;
        Bytes expected(p, p + c.ulWidth - 1);
        expected.push_back(0);
        EXPECT_EQ(f.bytes, expected);
    }
    Field f = select("V", 303);
    ASSERT_EQ(f.bytes.size(), 303u);
    EXPECT_EQ(Bytes(f.bytes.begin(), f.bytes.begin() + 4), (Bytes{0x01, 0x00, 0x00, 'x'}));
    EXPECT_EQ(select("NV", 303).bytes[2], 0xFF);
}

TEST_F(Vrkeval, WherePerRowTakesNoNewBlocks)
{
    VRKNODE* pnode = tree("SELECT * FROM T WHERE (I > 1 AND V IS NOT NULL) OR VALUE(NI, NI) IS NULL");
    ASSERT_EQ(vrkevalBool(peval, pnode), 1);
    opool small = peval->poolSmall, big = peval->poolBig;
    for (int n = 0; n < 1000; n++)
        ASSERT_EQ(vrkevalBool(peval, pnode), 1);
    EXPECT_EQ(peval->poolSmall.pblockList, small.pblockList);
    EXPECT_EQ(peval->poolBig.pblockList, big.pblockList);
    // Failed rows give their blocks back too.
    VRKNODE* pnodeFail = tree("SELECT * FROM T WHERE I + (I + (I + (I / IZ))) > 0");
    MsgsCapture capture;
    for (int n = 0; n < 200; n++)
        ASSERT_EQ(vrkevalBool(peval, pnodeFail), 0);
    EXPECT_EQ(peval->iBlocksUsed, 0);
    opool small2 = peval->poolSmall;
    for (int n = 0; n < 200; n++)
        ASSERT_EQ(vrkevalBool(peval, pnodeFail), 0);
    EXPECT_EQ(peval->poolSmall.pblockList, small2.pblockList);
}

TEST_F(Vrkeval, BindingNamesTheProceduresOfTheOperatorsAndTheirInverses)
{
    VRKNODE* pnode = tree("SELECT * FROM T WHERE I <> S");
    EXPECT_EQ(pnode->procEval, tree("SELECT * FROM T WHERE S = I")->procEval);
    EXPECT_EQ(tree("SELECT * FROM T WHERE I >= S")->procEval, tree("SELECT * FROM T WHERE I < S")->procEval);
    EXPECT_EQ(tree("SELECT * FROM T WHERE I <= S")->procEval, tree("SELECT * FROM T WHERE I > S")->procEval);
    EXPECT_NE(tree("SELECT * FROM T WHERE I <= S")->procEval, tree("SELECT * FROM T WHERE I < S")->procEval);
    EXPECT_EQ(pnode->left.pnode->procEval, _vrkevalProc_LoadVar);
    // Binding a bound tree again changes nothing.
    vrknodeProcEval proc = pnode->procEval;
    EXPECT_EQ(vrkevalDetermineNodeProc(pnode), 0);
    EXPECT_EQ(pnode->procEval, proc);
    // Operators without a procedure go to DB2.
    tree("SELECT * FROM T WHERE MOD(I, 2) = 1", NODE_RC_NO_EVAL_PROC);
    tree("SELECT * FROM T WHERE INTEGER(V) = 1", NODE_RC_NO_EVAL_PROC);
}

// ---------------------------------------------------------------------------

TEST(VrkevalDateText, CharacterFormsBecomePackedDateTimes)
{
    struct Case
    {
        const char* pzcText;
        int iKind;
        int32_t iRc;
        Bytes packed; // date bytes, time bytes, microsecond bytes as far as the form has them
    };
    const Case cases[] = {
        {"2005-11-28-13.45.10.123456", 0, 0, {0x20, 0x05, 0x11, 0x28, 0x13, 0x45, 0x10, 0x12, 0x34, 0x56}},
        {"2005-11-28 13:45:10", 0, 0, {0x20, 0x05, 0x11, 0x28, 0x13, 0x45, 0x10, 0x00, 0x00, 0x00}},
        {"2005-11-28-13.45.10.5", 0, 0, {0x20, 0x05, 0x11, 0x28, 0x13, 0x45, 0x10, 0x50, 0x00, 0x00}},
        {"2005-2-3-1.05.00.25  ", 0, 0, {0x20, 0x05, 0x02, 0x03, 0x01, 0x05, 0x00, 0x25, 0x00, 0x00}},
        {"2005-11-28", 0, 0, {0x20, 0x05, 0x11, 0x28}},
        {"11/28/2005", 0, 0, {0x20, 0x05, 0x11, 0x28}},
        {"28.11.2005", 0, 0, {0x20, 0x05, 0x11, 0x28}},
        {"2005-2-3", 0, 0, {0x20, 0x05, 0x02, 0x03}},
        {"2005-11-28   ", 0, 0, {0x20, 0x05, 0x11, 0x28}},
        {"2004-02-29", 0, 0, {0x20, 0x04, 0x02, 0x29}},
        {"13.45", 0, 0, {0, 0, 0, 0, 0x13, 0x45, 0x00}},
        {"13:45:10", 0, 0, {0, 0, 0, 0, 0x13, 0x45, 0x10}},
        {"1:45 PM", 0, 0, {0, 0, 0, 0, 0x13, 0x45, 0x00}},
        {"10:05 pm", 0, 0, {0, 0, 0, 0, 0x22, 0x05, 0x00}},
        {"12:00 AM", 0, 0, {0, 0, 0, 0, 0x00, 0x00, 0x00}},
        {"12:30 PM", 0, 0, {0, 0, 0, 0, 0x12, 0x30, 0x00}},
        {"24:00:00", 0, 0, {0, 0, 0, 0, 0x24, 0x00, 0x00}},
        // Refused: no such day, month or hour, and text after the value.
        {"2005-13-01", 0, VRKEVAL_RC_BAD_TIME, {}},
        {"2005-02-31", 0, VRKEVAL_RC_BAD_TIME, {}},
        {"2005-02-31", NODE_CTDTE, VRKEVAL_RC_BAD_DATE, {}},
        {"2005-00-10", NODE_CTDTE, VRKEVAL_RC_BAD_DATE, {}},
        {"2005-11-28x", NODE_CTDTE, VRKEVAL_RC_BAD_DATE, {}},
        {"2005-11-28-13.45.10x", NODE_CTTST, VRKEVAL_RC_BAD_TIMESTAMP, {}},
        {"2005-11-28-24.00.01", NODE_CTTST, VRKEVAL_RC_BAD_TIMESTAMP, {}},
        {"13:00 PM", 0, VRKEVAL_RC_BAD_TIME, {}},
        {"25:00", 0, VRKEVAL_RC_BAD_TIME, {}},
        {"13:45 x", 0, VRKEVAL_RC_BAD_TIME, {}},
        {"", 0, VRKEVAL_RC_BAD_TIME, {}},
        {"2005-11-28", 7, VRKEVAL_RC_BAD_KIND, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcText);
        vrkevalValue val{};
        auto sLen = static_cast<int16_t>(std::strlen(c.pzcText));
        vrkevalSet<int16_t>(&val, sLen);
        std::memcpy(val.aucValue + 2, c.pzcText, static_cast<size_t>(sLen));
        EXPECT_EQ(_vrkevalVarConvertToDate(&val, c.iKind), c.iRc);
        if (c.iRc != 0) {
            // The text stays for whoever reads it next.
            EXPECT_EQ(std::memcmp(val.aucValue + 2, c.pzcText, static_cast<size_t>(sLen)), 0);
            continue;
        }
        const auto* ptime = reinterpret_cast<const otime*>(val.aucValue);
        size_t ulFrom = c.packed.size() == 7 ? 4 : 0;
        EXPECT_EQ(Bytes(ptime->acPacked + ulFrom, ptime->acPacked + c.packed.size()),
                  Bytes(c.packed.begin() + static_cast<long>(ulFrom), c.packed.end()));
    }
}

} // namespace
