// The one runner of the evaluator's cases. A case names an expression, the
// columns of its table with their values in one row, and what the expression
// gives: the bytes of its select field (null byte included), a dropped row with
// its reason code and message, the answer of a WHERE clause, or no procedure
// (the SELECT goes to DB2). The text goes through the SELECT parser and checks
// as a control step would take it, then through the evaluator.
//
// Columns: "NAME TYPE[(n[,s])] [CCSID c] VALUE, ..." with TYPE one of SMALLINT
// INTEGER BIGINT DOUBLE REAL DECIMAL CHAR VARCHAR GRAPHIC VARGRAPHIC DATE TIME
// TIMESTAMP, and VALUE NULL, a number (nan, inf), a text 'AB' (repeated with
// 'AB'*3; for graphic columns each character becomes one UTF-16 unit), hex
// bytes x'C1C2', or a date-time (2005-11-28, 13.45.10,
// 2005-11-28-13.45.10.123456). A first entry "DB c" sets the database CCSID.
// Expected bytes: hex runs "0000 07", texts 'AB' (with *n), UTF-16 texts u'AB'.
#pragma once

#include "msgs_capture.h"
#include "node_build.h"
#include "syscolumn.h"

#include "ocnvft.h"
#include "odecimal.h"
#include "vrkeval.h"
#include "vrkeval_int.h"
#include "vrknode_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace evalrunner {

using Bytes = std::vector<uint8_t>;

enum class Kind
{
    FIELD,      // a select expression writes these bytes
    DROP,       // a select expression drops the row: reason code, VRKU446W
    WHERE,      // a WHERE clause answers this
    WHERE_DROP, // a WHERE clause drops the row: reason code, VRKU365W
    UNBOUND,    // the checks accept the text, the evaluator has no procedure
};

struct Expect
{
    Kind kind;
    const char* pzcBytes;
    int32_t iValue;
};

inline constexpr Expect field(const char* pzcBytes)
{
    return {Kind::FIELD, pzcBytes, 0};
}
inline constexpr Expect drop(int32_t iRc)
{
    return {Kind::DROP, nullptr, iRc};
}
inline constexpr Expect where(int32_t iResult)
{
    return {Kind::WHERE, nullptr, iResult};
}
inline constexpr Expect whereDrop(int32_t iRc)
{
    return {Kind::WHERE_DROP, nullptr, iRc};
}
inline constexpr Expect unbound()
{
    return {Kind::UNBOUND, nullptr, 0};
}

struct Case
{
    const char* pzcExpression;
    const char* pzcColumns;
    Expect expect;
};

// ---------------------------------------------------------------------------
// Texts of the cases.

// Splits at the separator outside quotes and parentheses.
inline std::vector<std::string> splitOutsideQuotes(const std::string& s, char cSeparator)
{
    std::vector<std::string> parts;
    std::string sPart;
    bool boQuoted = false;
    int iDepth = 0;
    for (char c : s) {
        if (c == '\'')
            boQuoted = !boQuoted;
        if (!boQuoted)
            iDepth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (c == cSeparator && !boQuoted && iDepth == 0) {
            parts.push_back(sPart);
            sPart.clear();
        } else
            sPart += c;
    }
    parts.push_back(sPart);
    for (std::string& p : parts) {
        size_t nFirst = p.find_first_not_of(' ');
        size_t nLast = p.find_last_not_of(' ');
        p = nFirst == std::string::npos ? "" : p.substr(nFirst, nLast - nFirst + 1);
    }
    return parts;
}

inline int hexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c - 'a' + 10;
}

// A quoted text 'AB', 'AB'*n, u'AB', x'C1C2' as bytes; boWide makes each
// character a big-endian UTF-16 unit.
inline Bytes textBytes(const std::string& sToken, bool boWide)
{
    std::string s = sToken;
    bool boHex = s[0] == 'x';
    if (s[0] == 'u') {
        boWide = true;
        s = s.substr(1);
    } else if (boHex)
        s = s.substr(1);
    size_t nClose = s.find('\'', 1);
    std::string sText = s.substr(1, nClose - 1);
    int iTimes = nClose + 1 < s.size() && s[nClose + 1] == '*' ? std::stoi(s.substr(nClose + 2)) : 1;
    Bytes one;
    if (boHex)
        for (size_t n = 0; n + 1 < sText.size(); n += 2)
            one.push_back(static_cast<uint8_t>(hexDigit(sText[n]) << 4 | hexDigit(sText[n + 1])));
    else
        for (char c : sText) {
            if (boWide)
                one.push_back(0);
            one.push_back(static_cast<uint8_t>(c));
        }
    Bytes out;
    for (int i = 0; i < iTimes; i++)
        out.insert(out.end(), one.begin(), one.end());
    return out;
}

// The bytes of texts in pieces separated by blanks.
inline Bytes textsBytes(const std::string& s, bool boWide)
{
    Bytes out;
    for (const std::string& sToken : splitOutsideQuotes(s, ' ')) {
        if (sToken.empty())
            continue;
        Bytes b = textBytes(sToken, boWide);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Expected bytes: hex runs and texts separated by blanks.
inline Bytes expectedBytes(const std::string& s)
{
    Bytes out;
    for (const std::string& sToken : splitOutsideQuotes(s, ' ')) {
        if (sToken.empty())
            continue;
        if (sToken.find('\'') != std::string::npos) {
            Bytes b = textBytes(sToken, false);
            out.insert(out.end(), b.begin(), b.end());
        } else
            for (size_t n = 0; n + 1 < sToken.size(); n += 2)
                out.push_back(static_cast<uint8_t>(hexDigit(sToken[n]) << 4 | hexDigit(sToken[n + 1])));
    }
    return out;
}

inline std::string hexOf(const Bytes& b)
{
    std::string s;
    char ac[4];
    for (uint8_t uc : b) {
        std::snprintf(ac, sizeof ac, "%02X", uc);
        s += ac;
    }
    return s;
}

struct Column
{
    std::string sName;
    int32_t iType;
    int32_t iLength; // bytes; characters for graphic types; precision for DECIMAL
    int32_t iScale;
    uint16_t usCcsid;
    std::string sValue; // "NULL" for NULL
};

inline Column parseColumn(const std::string& sSpec)
{
    std::vector<std::string> words = splitOutsideQuotes(sSpec, ' ');
    Column c{words.at(0), 0, 0, 0, 0, ""};
    std::string sType = words.at(1);
    size_t nParen = sType.find('(');
    std::string sName = sType.substr(0, nParen);
    int iLength = -1, iScale = 0;
    if (nParen != std::string::npos) {
        iLength = std::stoi(sType.substr(nParen + 1));
        size_t nComma = sType.find(',');
        if (nComma != std::string::npos)
            iScale = std::stoi(sType.substr(nComma + 1));
    }
    struct TypeRow
    {
        const char* pzcName;
        int32_t iType;
        int32_t iLength;
        uint16_t usCcsid;
    };
    static const TypeRow aTypes[] = {
        {"SMALLINT", OSYSIBM_SMALLINT, 2, 0},
        {"INTEGER", OSYSIBM_INTEGER, 4, 0},
        {"BIGINT", OSYSIBM_BIGINT, 8, 0},
        {"DOUBLE", OSYSIBM_FLOAT, 8, 0},
        {"REAL", OSYSIBM_FLOAT, 4, 0},
        {"DECIMAL", OSYSIBM_DECIMAL, 5, 0},
        {"CHAR", OSYSIBM_CHAR, 1, 819},
        {"VARCHAR", OSYSIBM_VARCHAR, 1, 819},
        {"GRAPHIC", OSYSIBM_GRAPHIC, 1, 1200},
        {"VARGRAPHIC", OSYSIBM_VARGRAPHIC, 1, 1200},
        {"DATE", OSYSIBM_DATE, 4, 0},
        {"TIME", OSYSIBM_TIME, 3, 0},
        {"TIMESTAMP", OSYSIBM_TIMESTAMP, 10, 0},
    };
    for (const TypeRow& t : aTypes)
        if (sName == t.pzcName) {
            c.iType = t.iType;
            c.iLength = iLength >= 0 ? iLength : t.iLength;
            c.usCcsid = t.usCcsid;
        }
    c.iScale = iScale;
    EXPECT_NE(c.iType, 0) << "no type " << sType;
    size_t nValue = 2;
    if (words.size() > 3 && words[2] == "CCSID") {
        c.usCcsid = static_cast<uint16_t>(std::stoi(words[3]));
        nValue = 4;
    }
    // A text may be written in pieces: 'x'*100 'AB'.
    c.sValue = words.at(nValue);
    for (size_t n = nValue + 1; n < words.size(); n++)
        c.sValue += " " + words[n];
    return c;
}

inline void putBe(unsigned char* p, uint64_t v, int iBytes)
{
    for (int n = iBytes - 1; n >= 0; n--, v >>= 8)
        p[n] = static_cast<unsigned char>(v);
}

// ---------------------------------------------------------------------------

// One table of one row, its checked trees, and the evaluator context.
class Runner : public testing::Test
{
protected:
    static constexpr int kVARDATA = 20000; // where VARCHAR and VARGRAPHIC data go
    static constexpr int kROW = 90000;

    void SetUp() override
    {
        ASSERT_EQ(
            ocnvftCreateGlobal(nullptr, 'A', 0x80, 37, 37, 1200, 819, 819, 1200, 1208, 1208, 1200, 819, 819, 1200), 0);
        ocnvftSetDB(nullptr, 819);
        peval = vrkevalCreate(2);
        ASSERT_NE(peval, nullptr);
    }
    void TearDown() override
    {
        trees.clear();
        table.reset();
        if (peval != nullptr) {
            EXPECT_EQ(peval->iBlocksUsed, 0);
            vrkevalDestroy(peval);
        }
        ocnvftDestroy(gpcnvft);
        gpcnvft = nullptr;
    }

    struct ChaineFree
    {
        void operator()(ochaine* p) const { ochaineDestroy(p); }
    };

    // Builds the table and the row of a column list.
    void table_(const std::string& sColumns)
    {
        trees.clear();
        table.reset(ochaineCreate(sizeof(VRKCOL), nullptr, vrkcolDestroyChaineItem));
        columns.clear();
        entries.clear();
        row.assign(kROW, 0xEE);
        ocnvftSetDB(nullptr, 819);
        int iOffset = 0, iVarData = kVARDATA;
        for (const std::string& sSpec : splitOutsideQuotes(sColumns, ',')) {
            if (sSpec.empty())
                continue;
            if (sSpec.rfind("DB ", 0) == 0) {
                ocnvftSetDB(nullptr, static_cast<uint16_t>(std::stoi(sSpec.substr(3))));
                continue;
            }
            Column c = parseColumn(sSpec);
            auto sColno = static_cast<int16_t>(columns.size());
            bool boGraphic = c.iType == OSYSIBM_GRAPHIC || c.iType == OSYSIBM_VARGRAPHIC;
            bool boText = boGraphic || c.iType == OSYSIBM_CHAR || c.iType == OSYSIBM_VARCHAR;
            SyscolumnsPtr prec = makeSyscolumn(
                c.sName.c_str(), c.iType, static_cast<int16_t>(c.iLength), static_cast<int16_t>(c.iScale), sColno, 'Y',
                static_cast<int16_t>(boGraphic ? 0 : c.usCcsid), static_cast<int16_t>(boGraphic ? c.usCcsid : 0),
                static_cast<int16_t>(boText && !boGraphic ? c.usCcsid : 0));
            VRKCOL* pcol = vrkcolCreateFromSyscolumn(prec.get());
            ASSERT_NE(pcol, nullptr) << sSpec;
            ochaineAppend(table.get(), pcol);
            vrkevalColumn e{};
            e.ulType = static_cast<uint32_t>(c.iType);
            e.ulLength = static_cast<uint32_t>(c.iLength);
            e.usCcsid = pcol->usCcsid;
            e.iOffset = iOffset;
            int iBytes = _fieldBytes(c);
            e.iNullOffset = iOffset + iBytes;
            iOffset += iBytes + 1;
            columns.push_back(e);
            put(c, columns.back(), &iVarData);
        }
        entries.clear();
        for (vrkevalColumn& e : columns)
            entries.push_back(&e);
        ASSERT_LT(iOffset, kVARDATA);
        peval->pcRow = row.data();
    }

    static int _fieldBytes(const Column& c)
    {
        switch (c.iType) {
        case OSYSIBM_DECIMAL: return c.iLength / 2 + 1;
        case OSYSIBM_GRAPHIC: return 2 * c.iLength;
        case OSYSIBM_VARCHAR:
        case OSYSIBM_VARGRAPHIC: return 4;
        default: return c.iLength;
        }
    }

    // Writes a column's value into the row.
    void put(const Column& c, const vrkevalColumn& e, int* piVarData)
    {
        unsigned char* p = row.data() + e.iOffset;
        row[static_cast<size_t>(e.iNullOffset)] = c.sValue == "NULL" ? 1 : 0;
        if (c.sValue == "NULL")
            return;
        const std::string& s = c.sValue;
        switch (c.iType) {
        case OSYSIBM_SMALLINT:
        case OSYSIBM_INTEGER:
        case OSYSIBM_BIGINT: putBe(p, static_cast<uint64_t>(std::stoll(s)), c.iLength); break;
        case OSYSIBM_FLOAT: {
            double d = s == "nan" ? std::numeric_limits<double>::quiet_NaN() : std::strtod(s.c_str(), nullptr);
            if (c.iLength == 4) {
                float f = static_cast<float>(d);
                uint32_t ul;
                std::memcpy(&ul, &f, 4);
                putBe(p, ul, 4);
            } else {
                uint64_t ull;
                std::memcpy(&ull, &d, 8);
                putBe(p, ull, 8);
            }
            break;
        }
        case OSYSIBM_DECIMAL: {
            odec dec;
            ASSERT_EQ(
                odecInitFromFixed(&dec, s.c_str(), static_cast<uint16_t>(c.iLength), static_cast<uint16_t>(c.iScale)),
                0)
                << s;
            std::memcpy(p, odecGetValue(&dec), static_cast<size_t>(c.iLength / 2 + 1));
            break;
        }
        case OSYSIBM_CHAR:
        case OSYSIBM_GRAPHIC: {
            bool boGraphic = c.iType == OSYSIBM_GRAPHIC;
            Bytes b = textsBytes(s, boGraphic);
            int iField = _fieldBytes(c);
            // A fixed value is padded with the column's blank.
            uint16_t usPad = boGraphic ? static_cast<uint16_t>(_graphicPad()) : 0x20;
            for (int n = 0; n < iField; n += boGraphic ? 2 : 1) {
                if (boGraphic)
                    putBe(p + n, usPad, 2);
                else
                    p[n] = static_cast<unsigned char>(usPad);
            }
            if (!b.empty())
                std::memcpy(p, b.data(), std::min<size_t>(b.size(), static_cast<size_t>(iField)));
            break;
        }
        case OSYSIBM_VARCHAR:
        case OSYSIBM_VARGRAPHIC: {
            Bytes b = textsBytes(s, c.iType == OSYSIBM_VARGRAPHIC);
            putBe(p, static_cast<uint64_t>(*piVarData), 2);
            putBe(p + 2, b.size(), 2);
            if (!b.empty())
                std::memcpy(row.data() + *piVarData, b.data(), b.size());
            *piVarData += static_cast<int>(b.size());
            ASSERT_LT(*piVarData, kROW);
            break;
        }
        default: {
            // Date-times: their digits, packed.
            std::string sDigits;
            for (char ch : s)
                if (ch >= '0' && ch <= '9')
                    sDigits += ch;
            ASSERT_EQ(sDigits.size(), static_cast<size_t>(2 * c.iLength)) << s;
            for (size_t n = 0; n < sDigits.size(); n += 2)
                p[n / 2] = static_cast<unsigned char>((sDigits[n] - '0') << 4 | (sDigits[n + 1] - '0'));
            break;
        }
        }
    }

    // The database's graphic blank, as the checks take it.
    static int _graphicPad() { return gpcnvft != nullptr && gpcnvft->ccsidDbMixed == 1208 ? 0x0020 : 0x3000; }

    // The checked tree of a text, pointed at the row; the check's answer in
    // *piRc. A tree the SELECT language cannot spell is reshaped by prepare.
    using Prepare = void (*)(VRKNODE* pnode);
    VRKNODE* tree(const std::string& sText, int32_t* piRc, std::string* psMessages = nullptr, Prepare prepare = nullptr)
    {
        VRKNODE* pnode = parseSelect(sText);
        EXPECT_NE(pnode, nullptr) << sText;
        if (pnode == nullptr)
            return nullptr;
        trees.emplace_back(pnode);
        if (prepare != nullptr)
            prepare(pnode);
        MsgsCapture capture;
        *piRc = vrknodeCheckExpression(pnode, table.get());
        if (psMessages != nullptr)
            *psMessages = capture.text();
        EXPECT_EQ(vrknodeSubstituteVar(pnode, entries.data(), static_cast<int32_t>(entries.size())), 0);
        return pnode;
    }

    // Runs one case.
    void run(const Case& c, Prepare prepare = nullptr)
    {
        SCOPED_TRACE(std::string(c.pzcExpression) + "  |  " + c.pzcColumns);
        table_(c.pzcColumns);
        bool boWhere = c.expect.kind == Kind::WHERE || c.expect.kind == Kind::WHERE_DROP;
        std::string sText = boWhere ? "SELECT * FROM T WHERE " + std::string(c.pzcExpression)
                                    : "SELECT " + std::string(c.pzcExpression) + " FROM T";
        int32_t iRc = 0;
        std::string sCheck;
        VRKNODE* pnode = tree(sText, &iRc, &sCheck, prepare);
        if (pnode == nullptr)
            return;
        if (c.expect.kind == Kind::UNBOUND) {
            EXPECT_EQ(iRc, NODE_RC_NO_EVAL_PROC) << sCheck;
            return;
        }
        ASSERT_EQ(iRc, 0) << sCheck;
        MsgsCapture capture;
        switch (c.expect.kind) {
        case Kind::WHERE:
            EXPECT_EQ(vrkevalBool(peval, pnode), c.expect.iValue);
            EXPECT_EQ(capture.text(), "");
            break;
        case Kind::WHERE_DROP:
            EXPECT_EQ(vrkevalBool(peval, pnode), 0);
            EXPECT_EQ(capture.text(), message("VRKU365W EVALUATION ERROR IN WHERE CLAUSE", c.expect.iValue));
            break;
        case Kind::DROP: {
            Bytes out(64, 0xEE);
            EXPECT_EQ(vrkevalEval(peval, pnode, out.data()), c.expect.iValue);
            EXPECT_EQ(capture.text(), message("VRKU446W EVALUATION ERROR IN SELECT CLAUSE", c.expect.iValue));
            break;
        }
        default: {
            Bytes expected = expectedBytes(c.expect.pzcBytes);
            // The field, then bytes that must stay as they were.
            Bytes out(expected.size() + 8, 0xEE);
            int32_t iRcEval = vrkevalEval(peval, pnode, out.data());
            EXPECT_EQ(iRcEval, 0) << capture.text();
            EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(expected.size()), out.end(),
                                    [](uint8_t uc) { return uc == 0xEE; }))
                << "written past the field: " << hexOf(out);
            out.resize(expected.size());
            EXPECT_EQ(hexOf(out), hexOf(expected));
            break;
        }
        }
        EXPECT_EQ(peval->iBlocksUsed, 0);
    }

    void run(std::span<const Case> cases, Prepare prepare = nullptr)
    {
        for (const Case& c : cases)
            run(c, prepare);
    }

    static std::string message(const char* pzcText, int32_t iRc)
    {
        char ac[160];
        std::snprintf(ac, sizeof ac, "%s. LINE DISCARDED (REASON CODE 0x%x).\n", pzcText, static_cast<unsigned>(iRc));
        return ac;
    }

    std::unique_ptr<ochaine, ChaineFree> table;
    std::vector<unsigned char> row;
    std::vector<vrkevalColumn> columns;
    std::vector<void*> entries;
    std::vector<NodePtr> trees;
    vrkeval* peval = nullptr;
};

} // namespace evalrunner
