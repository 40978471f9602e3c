// Translation of the callers' SELECT texts into SQLite's dialect. The database
// holds every table under one name "SCHEMA.NAME" (the dot inside the name), so
// qualified names become that quoted name and unqualified table names in a
// FROM clause take the user's schema. The DB2-only clauses become SQLite's
// (FETCH FIRST n ROWS ONLY) or go (WITH UR, FOR READ ONLY, OPTIMIZE FOR n
// ROWS), CURRENT DATE and its kin and the labelled durations become calls of
// the client's own functions (db2func.cpp), and an SQLite keyword used as a
// column name in a select list is quoted. Literals and markers are
// copied as they are: values are never written into the text.
#include "db2int.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace {

enum TokKind
{
    TOK_IDENT,
    TOK_QIDENT,
    TOK_STRING,
    TOK_NUMBER,
    TOK_PUNCT,
    TOK_MARKER
};

struct Token
{
    TokKind kind;
    size_t uStart;
    size_t uEnd;
    std::string strName; // identifiers: the name they stand for
};

bool _identStart(char c)
{
    return std::isalpha((unsigned char)c) || c == '_' || c == '#' || c == '@' || c == '$';
}

bool _identPart(char c)
{
    return _identStart(c) || std::isdigit((unsigned char)c);
}

bool _tokenize(std::string_view sv, std::vector<Token>* pv, std::string* pstrReason)
{
    size_t i = 0;
    while (i < sv.size()) {
        char c = sv[i];
        if (std::isspace((unsigned char)c)) {
            i++;
            continue;
        }
        if (c == '-' && i + 1 < sv.size() && sv[i + 1] == '-') {
            while (i < sv.size() && sv[i] != '\n')
                i++;
            continue;
        }
        if (c == '/' && i + 1 < sv.size() && sv[i + 1] == '*') {
            size_t uEnd = sv.find("*/", i + 2);
            if (uEnd == sv.npos) {
                *pstrReason = "unterminated comment";
                return false;
            }
            i = uEnd + 2;
            continue;
        }
        Token t{TOK_PUNCT, i, i + 1, {}};
        if (c == '\'' || ((c == 'X' || c == 'x' || c == 'G' || c == 'g' || c == 'N' || c == 'n') && i + 1 < sv.size() &&
                          sv[i + 1] == '\'')) {
            size_t j = c == '\'' ? i + 1 : i + 2;
            for (;;) {
                if (j >= sv.size()) {
                    *pstrReason = "unterminated string constant";
                    return false;
                }
                if (sv[j] == '\'') {
                    if (j + 1 < sv.size() && sv[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                j++;
            }
            t.kind = TOK_STRING;
            t.uEnd = j + 1;
        } else if (c == '"') {
            size_t j = i + 1;
            for (;;) {
                if (j >= sv.size()) {
                    *pstrReason = "unterminated delimited identifier";
                    return false;
                }
                if (sv[j] == '"') {
                    if (j + 1 < sv.size() && sv[j + 1] == '"') {
                        t.strName += '"';
                        j += 2;
                        continue;
                    }
                    break;
                }
                t.strName += sv[j++];
            }
            t.kind = TOK_QIDENT;
            t.uEnd = j + 1;
        } else if (_identStart(c)) {
            size_t j = i;
            while (j < sv.size() && _identPart(sv[j]))
                j++;
            t.kind = TOK_IDENT;
            t.uEnd = j;
            t.strName = db2Upper(sv.substr(i, j - i));
        } else if (std::isdigit((unsigned char)c) ||
                   (c == '.' && i + 1 < sv.size() && std::isdigit((unsigned char)sv[i + 1]))) {
            size_t j = i;
            while (j < sv.size() && (std::isalnum((unsigned char)sv[j]) || sv[j] == '.' ||
                                     ((sv[j] == '+' || sv[j] == '-') && (sv[j - 1] == 'E' || sv[j - 1] == 'e'))))
                j++;
            t.kind = TOK_NUMBER;
            t.uEnd = j;
        } else if (c == '?') {
            t.kind = TOK_MARKER;
        } else {
            static const char* const apzcTwo[] = {"<>", "<=", ">=", "||", "!=", "^=", "¬="};
            for (const char* pzc : apzcTwo) {
                size_t uLen = std::strlen(pzc);
                if (sv.substr(i, uLen) == pzc) {
                    t.uEnd = i + uLen;
                    break;
                }
            }
        }
        pv->push_back(t);
        i = t.uEnd;
    }
    return true;
}

std::string _quote(const std::string& strName)
{
    std::string str = "\"";
    for (char c : strName) {
        if (c == '"')
            str += '"';
        str += c;
    }
    return str + "\"";
}

bool _isWord(const Token& t, const char* pzcWord)
{
    return t.kind == TOK_IDENT && t.strName == pzcWord;
}

bool _isPunct(std::string_view sv, const Token& t, const char* pzc)
{
    return t.kind == TOK_PUNCT && sv.substr(t.uStart, t.uEnd - t.uStart) == pzc;
}

bool _isName(const Token& t)
{
    return t.kind == TOK_IDENT || t.kind == TOK_QIDENT;
}

// An unquoted word of the list.
template <size_t N>
bool _isOneOf(const Token& t, const char* const (&apzcWords)[N])
{
    if (t.kind != TOK_IDENT)
        return false;
    // The first letter first: most words of a list are not the token.
    for (const char* pzc : apzcWords)
        if (pzc[0] == t.strName[0] && t.strName == pzc)
            return true;
    return false;
}

// Words that may follow a table reference without being its correlation name.
bool _endsTableReference(const Token& t)
{
    static const char* const apzcWords[] = {"WHERE",     "GROUP", "ORDER", "HAVING",   "FETCH", "UNION", "EXCEPT",
                                            "INTERSECT", "FOR",   "WITH",  "OPTIMIZE", "JOIN",  "INNER", "LEFT",
                                            "RIGHT",     "FULL",  "CROSS", "ON",       "LIMIT"};
    return _isOneOf(t, apzcWords);
}

bool _isDurationUnit(const Token& t)
{
    static const char* const apzcUnits[] = {"YEAR",   "YEARS",   "MONTH",       "MONTHS",      "DAY",
                                            "DAYS",   "HOUR",    "HOURS",       "MINUTE",      "MINUTES",
                                            "SECOND", "SECONDS", "MICROSECOND", "MICROSECONDS"};
    if (t.kind != TOK_IDENT)
        return false;
    for (const char* pzc : apzcUnits)
        if (t.strName == pzc)
            return true;
    return false;
}

// The index of the '(' that the ')' at k closes, or npos.
size_t _openingParen(std::string_view sv, const std::vector<Token>& v, size_t k)
{
    int iDepth = 0;
    for (size_t j = k + 1; j-- > 0;) {
        if (_isPunct(sv, v[j], ")"))
            iDepth++;
        else if (_isPunct(sv, v[j], "(") && --iDepth == 0)
            return j;
    }
    return std::string_view::npos;
}

// The first token of the operand that ends at token k: a (qualified) name, a
// constant, a parenthesised expression or a function call; npos for none.
size_t _operandStart(std::string_view sv, const std::vector<Token>& v, size_t k)
{
    const Token& t = v[k];
    if (_isPunct(sv, t, ")")) {
        size_t j = _openingParen(sv, v, k);
        if (j != std::string_view::npos && j > 0 && _isName(v[j - 1]))
            return j - 1;
        return j;
    }
    if (t.kind == TOK_STRING || t.kind == TOK_NUMBER || t.kind == TOK_MARKER)
        return k;
    if (!_isName(t))
        return std::string_view::npos;
    while (k >= 2 && _isPunct(sv, v[k - 1], ".") && _isName(v[k - 2]))
        k -= 2;
    return k;
}

// One step of the rewrite of labelled durations and special registers into the
// functions that compute them: CURRENT DATE becomes ZDB2_CURRENT('DATE'), and
// "operand + n UNIT" ZDB2_ADD(operand, n, 'UNIT', 1). False when nothing was
// left to rewrite.
bool _rewriteOnce(std::string_view sv, const std::vector<Token>& v, std::string* pstrOut)
{
    for (size_t k = 0; k < v.size(); k++) {
        if (_isWord(v[k], "CURRENT") && k + 1 < v.size() &&
            (_isWord(v[k + 1], "DATE") || _isWord(v[k + 1], "TIME") || _isWord(v[k + 1], "TIMESTAMP"))) {
            *pstrOut = std::string(sv.substr(0, v[k].uStart)) + "ZDB2_CURRENT('" + v[k + 1].strName + "')" +
                       std::string(sv.substr(v[k + 1].uEnd));
            return true;
        }
    }
    for (size_t k = 1; k + 2 < v.size(); k++) {
        bool boPlus = _isPunct(sv, v[k], "+");
        if (!boPlus && !_isPunct(sv, v[k], "-"))
            continue;
        // The count: a constant, a name or a parenthesised expression.
        size_t kUnit = k + 2;
        if (_isPunct(sv, v[k + 1], "(")) {
            int iDepth = 0;
            for (kUnit = k + 1; kUnit < v.size(); kUnit++) {
                if (_isPunct(sv, v[kUnit], "("))
                    iDepth++;
                else if (_isPunct(sv, v[kUnit], ")") && --iDepth == 0)
                    break;
            }
            kUnit++;
        } else if (v[k + 1].kind != TOK_NUMBER && !_isName(v[k + 1]) && v[k + 1].kind != TOK_MARKER) {
            continue;
        }
        if (kUnit >= v.size() || !_isDurationUnit(v[kUnit]))
            continue;
        // A unit followed by a parenthesis is a function (YEAR(x)).
        if (kUnit + 1 < v.size() && _isPunct(sv, v[kUnit + 1], "("))
            continue;
        size_t kStart = _operandStart(sv, v, k - 1);
        if (kStart == std::string_view::npos)
            continue;
        std::string strUnit = v[kUnit].strName;
        if (strUnit.back() == 'S')
            strUnit.pop_back();
        *pstrOut = std::string(sv.substr(0, v[kStart].uStart)) + "ZDB2_ADD(" +
                   std::string(sv.substr(v[kStart].uStart, v[k - 1].uEnd - v[kStart].uStart)) + ", " +
                   std::string(sv.substr(v[k + 1].uStart, v[kUnit - 1].uEnd - v[k + 1].uStart)) + ", '" + strUnit +
                   "', " + (boPlus ? "1" : "-1") + ")" + std::string(sv.substr(v[kUnit].uEnd));
        return true;
    }
    // A duration before its operand: "n UNIT + operand" (DB2 takes no minus
    // there), where the count is a constant or a name.
    for (size_t k = 0; k + 3 < v.size(); k++) {
        if ((v[k].kind != TOK_NUMBER && !_isName(v[k])) || !_isDurationUnit(v[k + 1]) || !_isPunct(sv, v[k + 2], "+"))
            continue;
        if (k > 0 && _isPunct(sv, v[k - 1], "."))
            continue;
        // The operand: a (qualified) name, or a call or parenthesised expression.
        size_t kFirst = k + 3, kLast = kFirst;
        if (_isName(v[kFirst]) && kFirst + 1 < v.size() && _isPunct(sv, v[kFirst + 1], "("))
            kLast = kFirst + 1;
        if (_isPunct(sv, v[kLast], "(")) {
            int iDepth = 0;
            for (; kLast < v.size(); kLast++) {
                if (_isPunct(sv, v[kLast], "("))
                    iDepth++;
                else if (_isPunct(sv, v[kLast], ")") && --iDepth == 0)
                    break;
            }
            if (kLast == v.size())
                continue;
        } else if (_isName(v[kFirst])) {
            while (kLast + 2 < v.size() && _isPunct(sv, v[kLast + 1], ".") && _isName(v[kLast + 2]))
                kLast += 2;
        } else if (v[kFirst].kind != TOK_STRING) {
            continue;
        }
        std::string strUnit = v[k + 1].strName;
        if (strUnit.back() == 'S')
            strUnit.pop_back();
        *pstrOut = std::string(sv.substr(0, v[k].uStart)) + "ZDB2_ADD(" +
                   std::string(sv.substr(v[kFirst].uStart, v[kLast].uEnd - v[kFirst].uStart)) + ", " +
                   std::string(sv.substr(v[k].uStart, v[k].uEnd - v[k].uStart)) + ", '" + strUnit + "', 1)" +
                   std::string(sv.substr(v[kLast].uEnd));
        return true;
    }
    return false;
}

// A WHERE clause must hold a predicate: SQLite takes any value as a truth
// value, DB2 refuses "WHERE EMPNO". The word that ends the clause without one,
// or empty when every WHERE holds one.
std::string _whereWithoutPredicate(std::string_view sv, const std::vector<Token>& v)
{
    static const char* const apzcPunct[] = {"=", "<>", "<", ">", "<=", ">=", "!=", "^=", "¬="};
    static const char* const apzcWords[] = {"LIKE", "IN", "BETWEEN", "IS", "EXISTS"};
    for (size_t k = 0; k < v.size(); k++) {
        if (!_isWord(v[k], "WHERE"))
            continue;
        int iDepth = 0;
        bool boPredicate = false;
        size_t j = k + 1;
        for (; j < v.size(); j++) {
            if (_isPunct(sv, v[j], "("))
                iDepth++;
            else if (_isPunct(sv, v[j], ")") && --iDepth < 0)
                break;
            if (iDepth == 0 && (_isWord(v[j], "GROUP") || _isWord(v[j], "ORDER") || _isWord(v[j], "FETCH") ||
                                _isWord(v[j], "FOR") || _isWord(v[j], "WITH") || _isWord(v[j], "UNION") ||
                                _isWord(v[j], "OPTIMIZE") || _isWord(v[j], "EXCEPT") || _isWord(v[j], "INTERSECT")))
                break;
            for (const char* pzc : apzcPunct)
                boPredicate = boPredicate || _isPunct(sv, v[j], pzc);
            for (const char* pzc : apzcWords)
                boPredicate = boPredicate || _isWord(v[j], pzc);
        }
        if (!boPredicate)
            return j < v.size() ? std::string(sv.substr(v[j].uStart, v[j].uEnd - v[j].uStart)) : "END-OF-STATEMENT";
    }
    return {};
}

// ---- Arithmetic --------------------------------------------------------------------

// A value's DB2 type as far as the translator can tell: the type id of the
// catalog (0 when unknown), with DECIMAL's precision and scale.
struct SqlType
{
    int iId = 0;
    int p = 0;
    int s = 0;
    int iCodePage = 0;      // a CHAR column's own code page, whose bytes its length counts
    bool boNullable = true; // may be NULL: a column as the catalog says, an expression by its operands
};

bool _isNumericType(int iId)
{
    return iId >= 1 && iId <= 6;
}

bool _isGraphicType(int iId)
{
    return iId == 13 || iId == 14;
}

bool _isStringType(int iId)
{
    return iId == 7 || iId == 8 || _isGraphicType(iId);
}

// A string operand of a comparison, marked with the collation that pads the
// shorter string with blanks. SQLite takes a column's collation on its own,
// but compares the value of any other expression byte for byte.
std::string _padCompared(const std::string& str)
{
    return "(" + str + ") COLLATE BINARY";
}

// Words of the statement that never start an operand.
bool _isKeyword(const Token& t)
{
    static const char* const apzcWords[] = {
        "SELECT", "FROM",   "WHERE",    "AND",   "OR",       "NOT",    "AS",        "IS",    "NULL",   "IN",
        "LIKE",   "ESCAPE", "BETWEEN",  "GROUP", "BY",       "ORDER",  "HAVING",    "CASE",  "WHEN",   "THEN",
        "ELSE",   "END",    "DISTINCT", "ALL",   "UNION",    "EXCEPT", "INTERSECT", "FETCH", "FIRST",  "ROWS",
        "ROW",    "ONLY",   "FOR",      "WITH",  "OPTIMIZE", "LIMIT",  "ASC",       "DESC",  "EXISTS", "JOIN",
        "ON",     "INNER",  "OUTER",    "FULL",  "CROSS",    "READ",   "LEFT",      "RIGHT", "VALUES", "CAST"};
    return _isOneOf(t, apzcWords);
}

struct Arith
{
    std::string_view sv;
    const std::vector<Token>& v;
    sqlite3* pdb;
    std::vector<std::pair<std::string, std::string>> vTables; // schema, name of the FROM lists
    bool boExactDecimals = false;                             // arguments of DECIMAL: constants keep every digit
    int32_t iSqlcode = 0;                                     // a refusal DB2 gives while it prepares
    std::string strTokens;
    std::vector<bool>* pvNullable = nullptr; // of the outer select list's items, when known
    db2CatColumns* pcat = nullptr;
    // The catalog's answers for the statement's columns: its passes and
    // clauses name the same columns again and again.
    std::map<std::string, SqlType> mapColumnTypes{};
    uint16_t usDbCodePage = 1208; // a string constant's length counts its bytes there
    int iNesting = 0;             // operands open around the one being read
};

// Operands nested deeper than this are refused as DB2 refuses a statement too
// complex to compile (SQL0101N), rather than read until the stack runs out
// (at some 1000 levels in the sanitizer's frames). SQLite's parser refuses
// some 100 levels already, which says the same.
constexpr int kMaxNesting = 200;
// A chain of operators becomes nested calls of the client's functions, each
// a level of SQLite's expression, which stops at 1000: past that the chain is
// refused alike before its text is built (each step copies the whole).
constexpr int kMaxChain = 1000;

struct Expr
{
    std::string str;
    SqlType type;
    bool boDecimalConstant = false; // SQLite would read it as a double
    bool boStringConstant = false;
};

// An operand's text for the client's functions: a DECIMAL constant as a
// string, so that its digits arrive exactly.
std::string _arg(const Expr& e)
{
    return e.boDecimalConstant ? "'" + e.str + "'" : e.str;
}

std::string_view _tokText(const Arith& a, size_t k)
{
    return a.sv.substr(a.v[k].uStart, a.v[k].uEnd - a.v[k].uStart);
}

// The text between the end of token k - 1 and the start of token k.
std::string_view _gap(const Arith& a, size_t k)
{
    return k == 0 ? std::string_view() : a.sv.substr(a.v[k - 1].uEnd, a.v[k].uStart - a.v[k - 1].uEnd);
}

// The index of the ')' that closes the '(' at k before kEnd, or npos.
size_t _closingParen(const Arith& a, size_t k, size_t kEnd)
{
    int iDepth = 0;
    for (size_t j = k; j < kEnd; j++) {
        if (_isPunct(a.sv, a.v[j], "("))
            iDepth++;
        else if (_isPunct(a.sv, a.v[j], ")") && --iDepth == 0)
            return j;
    }
    return std::string_view::npos;
}

// A column's type from the catalog, when exactly one table of the FROM lists
// has a column of that name, or all that have one agree.
SqlType _columnType(Arith& a, const std::string& strColumn)
{
    auto itKnown = a.mapColumnTypes.find(strColumn);
    if (itKnown != a.mapColumnTypes.end())
        return itKnown->second;
    SqlType type;
    bool boFound = false;
    for (const auto& [strSchema, strName] : a.vTables) {
        const db2CatColumn* pcol = db2CatFind(a.pdb, a.pcat, strSchema, strName, strColumn);
        if (pcol == nullptr)
            continue;
        static const std::pair<const char*, int> apairTypes[] = {
            {"SMALLINT", 1}, {"INTEGER", 2},   {"DECIMAL", 3},  {"DOUBLE", 4},   {"FLOAT", 4},
            {"REAL", 5},     {"BIGINT", 6},    {"CHAR", 7},     {"VARCHAR", 8},  {"DATE", 10},
            {"TIME", 11},    {"TIMESTMP", 12}, {"GRAPHIC", 13}, {"VARGRAPH", 14}};
        std::string strType(pcol->strType);
        while (!strType.empty() && strType.back() == ' ')
            strType.pop_back();
        SqlType t;
        for (const auto& [pzcType, iId] : apairTypes)
            if (strType == pzcType)
                t.iId = iId;
        if (t.iId == 3 || _isStringType(t.iId))
            t.p = pcol->iLength, t.s = t.iId == 3 ? pcol->iScale : 0;
        if (t.iId == 7)
            t.iCodePage = pcol->iCodePage;
        t.boNullable = !pcol->boNulls || pcol->strNulls.empty() || pcol->strNulls[0] != 'N';
        if (boFound && (t.iId != type.iId || t.p != type.p || t.s != type.s || t.iCodePage != type.iCodePage))
            t = {};
        type = t;
        boFound = true;
    }
    a.mapColumnTypes.emplace(strColumn, type);
    return type;
}

// A numeric constant's type: INTEGER (BIGINT beyond 32 bits, DECIMAL beyond
// 64), DECIMAL of its digits with a point, DOUBLE with an exponent.
SqlType _constantType(std::string_view sv)
{
    if (sv.find_first_of("Ee") != sv.npos)
        return {4, 0, 0, 0, false};
    size_t uPoint = sv.find('.');
    if (uPoint != sv.npos)
        return {3, (int)sv.size() - 1, (int)(sv.size() - uPoint - 1), 0, false};
    int64_t l = 0;
    auto [p, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), l);
    if (ec != std::errc() || p != sv.data() + sv.size())
        return {3, (int)sv.size(), 0, 0, false};
    return {l <= INT32_MAX ? 2 : 6, 0, 0, 0, false};
}

// The result type of a call by its function; DECIMAL takes the precision
// and scale written as constants.
SqlType _callType(const Arith& a, size_t kName, size_t kClose)
{
    static const std::pair<const char*, int> apairFunctions[] = {{"SMALLINT", 1},
                                                                 {"INTEGER", 2},
                                                                 {"INT", 2},
                                                                 {"YEAR", 2},
                                                                 {"MONTH", 2},
                                                                 {"DAY", 2},
                                                                 {"HOUR", 2},
                                                                 {"MINUTE", 2},
                                                                 {"SECOND", 2},
                                                                 {"MICROSECOND", 2},
                                                                 {"DAYS", 2},
                                                                 {"LENGTH", 2},
                                                                 {"BIGINT", 6},
                                                                 {"DOUBLE", 4},
                                                                 {"FLOAT", 4},
                                                                 {"DOUBLE_PRECISION", 4},
                                                                 {"REAL", 5},
                                                                 {"DATE", 10},
                                                                 {"TIME", 11},
                                                                 {"TIMESTAMP", 12},
                                                                 {"DAYOFMONTH", 2},
                                                                 {"DAYOFWEEK", 2},
                                                                 {"DAYOFYEAR", 2},
                                                                 {"QUARTER", 2},
                                                                 {"MIDNIGHT_SECONDS", 2}};
    const std::string& strName = a.v[kName].strName;
    for (const auto& [pzc, iId] : apairFunctions)
        if (strName == pzc)
            return {iId, 0, 0};
    bool boTyped = strName == "ZDB2_OP" || strName == "ZDB2_NEG" || strName == "ZDB2_VALUE" || strName == "ZDB2_ABS" ||
                   strName == "ZDB2_CEILING" || strName == "ZDB2_FLOOR" || strName == "ZDB2_SIGN" ||
                   strName == "ZDB2_TRUNCATE" || strName == "ZDB2_MOD";
    if (strName != "DECIMAL" && strName != "DEC" && !boTyped)
        return {};
    // The constants after the top-level commas.
    std::vector<size_t> vCommas;
    int iDepth = 0;
    for (size_t j = kName + 1; j < kClose; j++) {
        if (_isPunct(a.sv, a.v[j], "("))
            iDepth++;
        else if (_isPunct(a.sv, a.v[j], ")"))
            iDepth--;
        else if (iDepth == 1 && _isPunct(a.sv, a.v[j], ","))
            vCommas.push_back(j);
    }
    auto constant = [&](size_t uComma, int* pi) {
        if (uComma + 2 != kClose && !_isPunct(a.sv, a.v[uComma + 2], ","))
            return false;
        std::string_view svN = _tokText(a, uComma + 1);
        auto [p, ec] = std::from_chars(svN.data(), svN.data() + svN.size(), *pi);
        return a.v[uComma + 1].kind == TOK_NUMBER && ec == std::errc() && p == svN.data() + svN.size();
    };
    SqlType t{3, 15, 0};
    if (boTyped) {
        size_t n = vCommas.size();
        if (n < 3 || !constant(vCommas[n - 3], &t.iId) || !constant(vCommas[n - 2], &t.p) ||
            !constant(vCommas[n - 1], &t.s))
            return {};
        return t;
    }
    if (!vCommas.empty() && !constant(vCommas[0], &t.p))
        return {};
    if (vCommas.size() > 1 && !constant(vCommas[1], &t.s))
        return {};
    return t;
}

std::string _walk(Arith& a, size_t k, size_t kEnd);
size_t _additive(Arith& a, size_t k, size_t kEnd, Expr* pe);

std::string _typeArgs(SqlType t)
{
    return std::to_string(t.iId) + ", " + std::to_string(t.p) + ", " + std::to_string(t.s);
}

// The common type of two values: numbers by DB2's rules (DECIMAL of the
// digits both need), strings the longer (VARCHAR if either varies), a
// date-time with one of its kind; unknown otherwise.
SqlType _commonType(SqlType l, SqlType r)
{
    if (_isNumericType(l.iId) && _isNumericType(r.iId)) {
        if (l.iId == 4 || l.iId == 5 || r.iId == 4 || r.iId == 5)
            return {4, 0, 0};
        if (l.iId == 3 || r.iId == 3) {
            auto asDecimal = [](SqlType t) {
                return t.iId == 1   ? SqlType{3, 5, 0}
                       : t.iId == 2 ? SqlType{3, 11, 0}
                       : t.iId == 6 ? SqlType{3, 19, 0}
                                    : t;
            };
            l = asDecimal(l), r = asDecimal(r);
            int s = std::max(l.s, r.s);
            return {3, std::min(31, std::max(l.p - l.s, r.p - r.s) + s), s};
        }
        return {std::max(l.iId, r.iId) == 6 ? 6 : std::max(l.iId, r.iId), 0, 0};
    }
    if ((l.iId == 7 || l.iId == 8) && (r.iId == 7 || r.iId == 8))
        return {std::max(l.iId, r.iId), std::max(l.p, r.p), 0};
    if (_isGraphicType(l.iId) && _isGraphicType(r.iId))
        return {std::max(l.iId, r.iId), std::max(l.p, r.p), 0};
    if (l.iId == r.iId && l.iId >= 10)
        return l;
    return {};
}

// A value's type where it meets others in a common type: a string constant
// is a VARCHAR there, so that a shorter result is never padded to a longer.
SqlType _commonOperandType(const Expr& e)
{
    SqlType t = e.type;
    if (e.boStringConstant && t.iId == 7)
        t.iId = 8;
    return t;
}

// The length DB2 declares for a value of a fixed-length type; 0 for one that
// varies or is unknown.
int _declaredLength(SqlType t)
{
    switch (t.iId) {
    case 1: return 2;
    case 2: return 4;
    case 3: return t.p / 2 + 1;
    case 4: return 8;
    case 5: return 4;
    case 6: return 8;
    case 7: return t.p;
    case 13: return t.p; // graphic characters, not bytes
    case 10: return 4;
    case 11: return 3;
    case 12: return 10;
    default: return 0;
    }
}

// The comma-separated arguments of the call whose name is at kName and whose
// closing parenthesis is at kClose; false when one is not an expression.
bool _callArgs(Arith& a, size_t kName, size_t kClose, std::vector<Expr>* pvArgs)
{
    for (size_t k = kName + 2; k < kClose;) {
        Expr e;
        size_t kNext = _additive(a, k, kClose, &e);
        if (kNext == k || (kNext != kClose && !_isPunct(a.sv, a.v[kNext], ",")))
            return false;
        pvArgs->push_back(e);
        k = kNext + 1;
    }
    return true;
}

// VALUE and COALESCE typed by the common type of their values, LENGTH of a
// fixed-length value by its declared length, DIGITS by its operand's
// digits: calls of the client's own that carry the type. False when an
// argument's type is unknown.
bool _typedCall(Arith& a, size_t kName, size_t kClose, Expr* pe)
{
    std::vector<Expr> vArgs;
    if (!_callArgs(a, kName, kClose, &vArgs))
        return false;
    if (vArgs.empty() || vArgs.front().type.iId == 0)
        return false;
    std::string strArgs;
    for (const Expr& e : vArgs)
        strArgs += (strArgs.empty() ? "" : ", ") + _arg(e);
    bool boNullable = vArgs.front().type.boNullable;
    if (a.v[kName].strName == "LENGTH") {
        int iLength = _declaredLength(vArgs.front().type);
        if (vArgs.size() == 1 && vArgs.front().type.iId == 14) {
            // A VARGRAPHIC counts its characters; SQLite's text is UTF-8.
            pe->str = "ZDB2_GLENGTH(" + strArgs + ")";
            pe->type = {2, 0, 0, 0, boNullable};
            return true;
        }
        if (vArgs.size() != 1 || iLength == 0)
            return false;
        pe->str = "LENGTH(" + strArgs + ", " + std::to_string(iLength) + ")";
        pe->type = {2, 0, 0, 0, boNullable};
        return true;
    }
    if (a.v[kName].strName == "DIGITS") {
        // A CHAR of as many digits as the operand's type holds.
        SqlType tArg = vArgs.front().type;
        int iDigits = tArg.iId == 1 ? 5 : tArg.iId == 2 ? 10 : tArg.iId == 6 ? 19 : tArg.iId == 3 ? tArg.p : 0;
        if (vArgs.size() != 1 || iDigits == 0)
            return false;
        pe->str = "ZDB2_DIGITS(" + strArgs + ", 7, " + std::to_string(iDigits) + ", 0)";
        pe->type = {7, iDigits, 0, 0, boNullable};
        return true;
    }
    SqlType t = _commonOperandType(vArgs.front());
    for (size_t u = 1; u < vArgs.size() && t.iId != 0; u++) {
        t = _commonType(t, _commonOperandType(vArgs[u]));
        boNullable = boNullable && vArgs[u].type.boNullable;
    }
    if (t.iId == 0 || vArgs.size() < 2)
        return false;
    if (a.v[kName].strName == "NULLIF") {
        // The first value's type, NULL when the two are equal.
        if (vArgs.size() != 2)
            return false;
        t = vArgs.front().type;
        // SQLite's NULLIF compares a DECIMAL's text as a text; numbers are
        // equal by value, as in a comparison.
        int l = t.iId, r = vArgs[1].type.iId;
        if (_isNumericType(l) && _isNumericType(r) && (l == 3 || r == 3)) {
            bool boDouble = l == 4 || l == 5 || r == 4 || r == 5;
            std::string strFirst = _arg(vArgs[0]);
            pe->str = "ZDB2_VALUE(CASE WHEN ZDB2_CMP(" + strArgs + (boDouble ? ", 4" : ", 3") +
                      ") = 0 THEN NULL ELSE " + strFirst + " END, " + _typeArgs(t) + ")";
        } else if (_isStringType(l) && _isStringType(r))
            pe->str = "ZDB2_VALUE(NULLIF(" + _padCompared(_arg(vArgs[0])) + ", " + _arg(vArgs[1]) + "), " +
                      _typeArgs(t) + ")";
        else
            pe->str = "ZDB2_VALUE(NULLIF(" + strArgs + "), " + _typeArgs(t) + ")";
        t.boNullable = true;
        pe->type = t;
        return true;
    }
    // VALUE, COALESCE and IFNULL: NULL only when every value may be.
    pe->str = "ZDB2_VALUE(" + strArgs + ", " + _typeArgs(t) + ")";
    t.boNullable = boNullable;
    pe->type = t;
    return true;
}

// DECIMAL of a value of known type without its precision, and ABS, CEILING,
// FLOOR, SIGN, TRUNCATE and MOD of numbers: typed by DB2's rules, calls of the
// client's own that carry the result type. False when the operand's type is
// unknown or the form is not typed.
bool _numericCall(Arith& a, size_t kName, size_t kClose, Expr* pe)
{
    std::vector<Expr> vArgs;
    if (!_callArgs(a, kName, kClose, &vArgs) || vArgs.empty())
        return false;
    std::string strName = a.v[kName].strName;
    SqlType t = vArgs.front().type;
    bool boNullable = false;
    for (const Expr& e : vArgs)
        boNullable = boNullable || e.type.boNullable;
    if (strName == "DECIMAL" || strName == "DEC") {
        // The precision a value's type holds: (5,0), (11,0), (19,0), (15,0)
        // of a floating value, (8,0), (6,0), (20,6) of a date-time.
        if (vArgs.size() != 1)
            return false;
        SqlType r = t.iId == 1                 ? SqlType{3, 5, 0}
                    : t.iId == 2               ? SqlType{3, 11, 0}
                    : t.iId == 6               ? SqlType{3, 19, 0}
                    : t.iId == 3               ? SqlType{3, t.p, t.s}
                    : t.iId == 4 || t.iId == 5 ? SqlType{3, 15, 0}
                    : t.iId == 10              ? SqlType{3, 8, 0}
                    : t.iId == 11              ? SqlType{3, 6, 0}
                    : t.iId == 12              ? SqlType{3, 20, 6}
                                               : SqlType{};
        if (r.iId == 0)
            return false;
        pe->str = "DECIMAL(" + _arg(vArgs[0]) + ", " + std::to_string(r.p) + ", " + std::to_string(r.s) + ")";
        r.boNullable = boNullable;
        pe->type = r;
        return true;
    }
    if (strName == "CEIL")
        strName = "CEILING";
    if (strName == "TRUNC")
        strName = "TRUNCATE";
    bool boTwo = strName == "TRUNCATE" || strName == "MOD";
    if (!_isNumericType(t.iId) || vArgs.size() != (boTwo ? 2u : 1u))
        return false;
    SqlType r = t;
    if (strName == "MOD") {
        // Of integers: BIGINT with a BIGINT, else INTEGER.
        SqlType u = vArgs[1].type;
        if ((t.iId != 1 && t.iId != 2 && t.iId != 6) || (u.iId != 1 && u.iId != 2 && u.iId != 6))
            return false;
        r = {t.iId == 6 || u.iId == 6 ? 6 : 2, 0, 0};
    } else if (strName == "CEILING" || strName == "FLOOR") {
        r.s = 0;
    } else if (strName == "TRUNCATE" && vArgs[1].type.iId != 1 && vArgs[1].type.iId != 2) {
        return false;
    }
    r.iCodePage = 0;
    std::string strArgs;
    for (const Expr& e : vArgs)
        strArgs += _arg(e) + ", ";
    pe->str = "ZDB2_" + strName + "(" + strArgs + _typeArgs(r) + ")";
    r.boNullable = boNullable;
    pe->type = r;
    return true;
}

// The value of an integer constant argument, or false.
bool _constantInt(const Expr& e, int* pi)
{
    auto [p, ec] = std::from_chars(e.str.data(), e.str.data() + e.str.size(), *pi);
    return (e.type.iId == 2 || e.type.iId == 6) && ec == std::errc() && p == e.str.data() + e.str.size();
}

// A string operand padded to its declared length: a CHAR, or a VARCHAR whose
// function reads past its end (DB2 reads it as blank-padded).
std::string _padded(const Expr& e, bool boVarying)
{
    bool boGraphic = _isGraphicType(e.type.iId);
    if (e.type.iId != 7 && e.type.iId != 13 && !(boVarying && (e.type.iId == 8 || e.type.iId == 14)))
        return e.str;
    // A CHAR of another code page than the stored UTF-8 holds its length in
    // that code page's bytes (a mixed one counts its shift bytes too).
    std::string strCodePage = e.type.iId == 7 && e.type.iCodePage != 0 ? ", " + std::to_string(e.type.iCodePage) : "";
    return "ZDB2_STR(" + e.str + (boGraphic ? ", 13, " : ", 7, ") + std::to_string(e.type.p) + ", 0" + strCodePage +
           ")";
}

// SUBSTR, STRIP, LEFT, RIGHT, CONCAT, CHAR, VARCHAR and HEX of a string (CHAR
// and VARCHAR of a number or date-time too) in DB2's result type and length:
// the call is wrapped in ZDB2_STR, which pads a CHAR result and whose last
// arguments describe the column; CHAR operands are padded to their length
// first. False when an operand's type is unknown or the form is not typed.
bool _stringCall(Arith& a, size_t kName, size_t kClose, Expr* pe)
{
    std::vector<Expr> vArgs;
    if (!_callArgs(a, kName, kClose, &vArgs))
        return false;
    if (vArgs.empty())
        return false;
    const std::string& strName = a.v[kName].strName;
    const SqlType t = vArgs[0].type;
    bool boString = t.iId == 7 || t.iId == 8;
    // Graphic strings count characters where CHAR counts bytes, and their
    // fixed forms end at 127 characters rather than 254 bytes.
    bool boGraphic = _isGraphicType(t.iId);
    int iFixed = boGraphic ? 13 : 7, iVarying = boGraphic ? 14 : 8, iFixedMax = boGraphic ? 127 : 254;
    std::string strCall = strName;
    int n = t.p;
    SqlType r{};
    bool boPadVarying = false;
    std::string strExtra;
    if (strName == "SUBSTR" && (boString || boGraphic) && vArgs.size() <= 3) {
        int iStart = 0, iLength = 0;
        bool boStart = vArgs.size() > 1 && _constantInt(vArgs[1], &iStart) && iStart >= 1 && iStart <= n;
        if (vArgs.size() == 3) {
            boPadVarying = true;
            r = _constantInt(vArgs[2], &iLength)
                    ? SqlType{t.iId == iFixed || iLength <= iFixedMax ? iFixed : iVarying, iLength, 0}
                    : SqlType{iVarying, n, 0};
        } else {
            r = boStart ? SqlType{t.iId, n - iStart + 1, 0} : SqlType{iVarying, n, 0};
        }
        if (boGraphic)
            strCall = "ZDB2_GSUBSTR";
        // Without a length, a varying string's start may lie past its value.
        if (vArgs.size() == 2 && t.iId == iVarying) {
            strCall = boGraphic ? "ZDB2_GVSUBSTR" : "ZDB2_VSUBSTR";
            strExtra = ", " + std::to_string(n);
        }
    } else if ((strName == "STRIP" || strName == "LEFT" || strName == "RIGHT") && boString) {
        r = {8, n, 0};
        // The count is bounded by the length attribute, which the value in
        // SQLite does not carry.
        if (strName != "STRIP" && vArgs.size() == 2)
            strExtra = ", " + std::to_string(n);
    } else if ((strName == "LTRIM" || strName == "RTRIM") && (boString || boGraphic) && vArgs.size() == 1) {
        r = {iVarying, n, 0};
    } else if (strName == "CONCAT" && (boString || boGraphic) && vArgs.size() == 2 &&
               (boGraphic ? _isGraphicType(vArgs[1].type.iId) : vArgs[1].type.iId == 7 || vArgs[1].type.iId == 8)) {
        int iLength = n + vArgs[1].type.p;
        r = {t.iId == iFixed && vArgs[1].type.iId == iFixed && iLength <= iFixedMax ? iFixed : iVarying, iLength, 0};
    } else if (strName == "HEX" && (boString || boGraphic) && vArgs.size() == 1) {
        // Two digits a byte: four a graphic character.
        int iDigits = (boGraphic ? 4 : 2) * n;
        r = {t.iId == iFixed && iDigits <= 254 ? 7 : 8, iDigits, 0};
        if (boGraphic)
            strCall = "ZDB2_GHEX";
    } else if ((strName == "GRAPHIC" || strName == "VARGRAPHIC") && vArgs.size() <= 2) {
        // The operand's length, or a date-time's characters.
        int iType = strName == "GRAPHIC" ? 13 : 14;
        int iLength = 0;
        if (boString || boGraphic)
            r = {iType, vArgs.size() == 2 && _constantInt(vArgs[1], &iLength) ? iLength : n, 0};
        else if (vArgs.size() == 1 && (t.iId == 10 || t.iId == 11 || t.iId == 12))
            r = {iType, t.iId == 10 ? 10 : t.iId == 11 ? 8 : 26, 0};
    } else if ((strName == "CHAR" || strName == "VARCHAR") && vArgs.size() <= 2) {
        int iType = strName == "CHAR" ? 7 : 8;
        int iLength = 0;
        if (boGraphic && iType == 8)
            r = {8, vArgs.size() == 2 && _constantInt(vArgs[1], &iLength) ? iLength : n, 0};
        else if (boString)
            r = {iType, vArgs.size() == 2 && _constantInt(vArgs[1], &iLength) ? iLength : n, 0};
        else if (t.iId == 10 || t.iId == 11 || t.iId == 12)
            r = {iType, t.iId == 10 ? 10 : t.iId == 11 ? 8 : 26, 0};
        else if (iType == 7 && _isNumericType(t.iId) &&
                 (vArgs.size() == 1 || (t.iId >= 3 && t.iId <= 5 && vArgs[1].type.iId == 7 && vArgs[1].type.p == 1)))
            r = {7, t.iId == 1 ? 6 : t.iId == 2 ? 11 : t.iId == 6 ? 20 : t.iId == 3 ? t.p + 2 : 24, 0};
    }
    // CHAR of a number and HEX of a number or date-time need the operand's
    // type, which the value in SQLite does not carry.
    const char* pzcTyped = nullptr;
    if (strName == "HEX" && vArgs.size() == 1 && !boString && !boGraphic) {
        int iHex = _declaredLength(t) * 2;
        r = iHex > 0 ? SqlType{7, iHex, 0} : SqlType{};
        pzcTyped = "ZDB2_HEX";
    } else if (strName == "CHAR" && _isNumericType(t.iId))
        pzcTyped = "ZDB2_CHARNUM";
    if (r.iId == 0 || r.p < 0)
        return false;
    r.boNullable = false;
    for (const Expr& e : vArgs)
        r.boNullable = r.boNullable || e.type.boNullable;
    if (pzcTyped != nullptr) {
        std::string strPoint = vArgs.size() > 1 ? ", " + _arg(vArgs[1]) : "";
        pe->str = "ZDB2_STR(" + std::string(pzcTyped) + "(" + _arg(vArgs[0]) + ", " + _typeArgs(t) + strPoint + "), " +
                  _typeArgs(r) + ")";
        pe->type = r;
        return true;
    }
    std::string strArgs;
    for (size_t u = 0; u < vArgs.size(); u++) {
        bool boOperand = u == 0 || strName == "CONCAT";
        strArgs += (u == 0 ? "" : ", ") + (boOperand ? _padded(vArgs[u], boPadVarying) : _arg(vArgs[u]));
    }
    pe->str = "ZDB2_STR(" + strCall + "(" + strArgs + strExtra + "), " + _typeArgs(r) + ")";
    pe->type = r;
    return true;
}

// A CASE expression from token k to its END: its conditions and results
// rewritten, and typed by the common type of its results (a CHAR result
// padded to the longest CHAR, numbers in the type that holds them all), NULL when
// a result may be or there is no ELSE. Untyped when a result's type is
// unknown. The index after END, or k.
size_t _caseExpression(Arith& a, size_t k, size_t kEnd, Expr* pe)
{
    int iDepth = 0, iCase = 0;
    size_t kLast = std::string_view::npos;
    std::vector<std::pair<size_t, size_t>> vResults; // [from, to) of each THEN and ELSE
    bool boElse = false;
    size_t kResult = std::string_view::npos;
    for (size_t j = k; j < kEnd && kLast == std::string_view::npos; j++) {
        const Token& t = a.v[j];
        if (_isPunct(a.sv, t, "("))
            iDepth++;
        else if (_isPunct(a.sv, t, ")"))
            iDepth--;
        else if (_isWord(t, "CASE"))
            iCase++;
        bool boTop = iDepth == 0 && iCase == 1;
        if (boTop && (_isWord(t, "WHEN") || _isWord(t, "ELSE") || _isWord(t, "END")) &&
            kResult != std::string_view::npos) {
            vResults.emplace_back(kResult, j);
            kResult = std::string_view::npos;
        }
        if (boTop && (_isWord(t, "THEN") || _isWord(t, "ELSE"))) {
            kResult = j + 1;
            boElse = boElse || _isWord(t, "ELSE");
        }
        if (_isWord(t, "END") && --iCase == 0)
            kLast = j;
    }
    if (kLast == std::string_view::npos || kLast == k + 1)
        return k;
    std::string strInner = std::string(_gap(a, k + 1)) + _walk(a, k + 1, kLast) + std::string(_gap(a, kLast));
    // The simple form compares its operand with each WHEN: a string padded
    // with blanks, as in a comparison.
    Expr eOperand;
    size_t kOperand = _additive(a, k + 1, kLast, &eOperand);
    if (kOperand > k + 1 && kOperand < kLast && _isWord(a.v[kOperand], "WHEN") && _isStringType(eOperand.type.iId))
        strInner = std::string(_gap(a, k + 1)) + _padCompared(eOperand.str) + std::string(_gap(a, kOperand)) +
                   _walk(a, kOperand, kLast) + std::string(_gap(a, kLast));
    std::string strCase = "CASE" + strInner + "END";
    SqlType t;
    bool boNullable = !boElse;
    for (size_t u = 0; u < vResults.size(); u++) {
        Expr e;
        if (_additive(a, vResults[u].first, vResults[u].second, &e) != vResults[u].second) {
            t = {};
            break;
        }
        boNullable = boNullable || e.type.boNullable;
        t = u == 0 ? _commonOperandType(e) : _commonType(t, _commonOperandType(e));
        if (t.iId == 0)
            break;
    }
    t.iCodePage = 0;
    if (t.iId == 7 || t.iId == 8)
        pe->str = "ZDB2_STR((" + strCase + "), " + _typeArgs(t) + ")";
    else if (_isNumericType(t.iId) || t.iId == 10 || t.iId == 11 || t.iId == 12)
        pe->str = "ZDB2_VALUE((" + strCase + "), " + _typeArgs(t) + ")";
    else {
        pe->str = strCase;
        t = {};
    }
    t.boNullable = boNullable || t.iId == 0;
    pe->type = t;
    return kLast + 1;
}

// An operand: a constant, a marker, a (qualified) column, a call or a
// parenthesised expression. The index after it, or k when there is none.
size_t _primary(Arith& a, size_t k, size_t kEnd, Expr* pe)
{
    if (k >= kEnd)
        return k;
    const Token& t = a.v[k];
    if (t.kind == TOK_NUMBER || t.kind == TOK_STRING || t.kind == TOK_MARKER) {
        pe->str = std::string(_tokText(a, k));
        pe->type = t.kind == TOK_NUMBER ? _constantType(pe->str) : SqlType{};
        pe->boDecimalConstant = pe->type.iId == 3;
        if (t.kind == TOK_STRING && pe->str.front() == '\'') {
            std::string strValue;
            for (size_t u = 1; u + 1 < pe->str.size(); u++) {
                strValue += pe->str[u];
                u += pe->str[u] == '\'' ? 1 : 0;
            }
            pe->type = {7, (int)db2CodePageLength(a.usDbCodePage, strValue), 0, 0, false};
            pe->boStringConstant = true;
        }
        return k + 1;
    }
    if (_isPunct(a.sv, t, "(")) {
        size_t kClose = _closingParen(a, k, kEnd);
        Expr inner;
        if (kClose == std::string_view::npos || _additive(a, k + 1, kClose, &inner) != kClose)
            return k;
        pe->str = "(" + std::string(_gap(a, k + 1)) + inner.str + std::string(_gap(a, kClose)) + ")";
        pe->type = inner.type;
        return kClose + 1;
    }
    if (_isWord(t, "CASE"))
        return _caseExpression(a, k, kEnd, pe);
    if (!_isName(t))
        return k;
    bool boCall = k + 1 < kEnd && _isPunct(a.sv, a.v[k + 1], "(");
    if (_isKeyword(t) && !(boCall && (t.strName == "LEFT" || t.strName == "RIGHT")))
        return k;
    if (boCall) {
        size_t kClose = _closingParen(a, k + 1, kEnd);
        if (kClose == std::string_view::npos)
            return k;
        if (t.kind == TOK_IDENT &&
            (t.strName == "VALUE" || t.strName == "COALESCE" || t.strName == "IFNULL" || t.strName == "NULLIF" ||
             t.strName == "LENGTH" || t.strName == "DIGITS") &&
            _typedCall(a, k, kClose, pe))
            return kClose + 1;
        if (t.kind == TOK_IDENT &&
            (t.strName == "DECIMAL" || t.strName == "DEC" || t.strName == "ABS" || t.strName == "CEIL" ||
             t.strName == "CEILING" || t.strName == "FLOOR" || t.strName == "SIGN" || t.strName == "TRUNCATE" ||
             t.strName == "TRUNC" || t.strName == "MOD") &&
            _numericCall(a, k, kClose, pe))
            return kClose + 1;
        if (t.kind == TOK_IDENT &&
            (t.strName == "SUBSTR" || t.strName == "STRIP" || t.strName == "LTRIM" || t.strName == "RTRIM" ||
             t.strName == "LEFT" || t.strName == "RIGHT" || t.strName == "CONCAT" || t.strName == "CHAR" ||
             t.strName == "VARCHAR" || t.strName == "HEX" || t.strName == "GRAPHIC" || t.strName == "VARGRAPHIC") &&
            _stringCall(a, k, kClose, pe))
            return kClose + 1;
        pe->str = std::string(_tokText(a, k)) + std::string(_gap(a, k + 1)) + "(";
        // SQLite would read a DECIMAL constant as a double: DECIMAL() gets its
        // digits as a string, which it reads exactly.
        bool boExact = a.boExactDecimals;
        a.boExactDecimals = t.kind == TOK_IDENT && (t.strName == "DEC" || t.strName == "DECIMAL");
        if (kClose > k + 2)
            pe->str += std::string(_gap(a, k + 2)) + _walk(a, k + 2, kClose);
        a.boExactDecimals = boExact;
        pe->str += std::string(_gap(a, kClose)) + ")";
        pe->type = t.kind == TOK_IDENT ? _callType(a, k, kClose) : SqlType{};
        std::vector<Expr> vArgs;
        if (t.kind == TOK_IDENT && t.strName == "ZDB2_ADD") {
            // A date-time moved by a labelled duration keeps its type, and
            // may be NULL only where an operand may.
            if (_callArgs(a, k, kClose, &vArgs) && !vArgs.empty() && vArgs[0].type.iId >= 10 &&
                vArgs[0].type.iId <= 12) {
                pe->type = vArgs[0].type;
                for (const Expr& e : vArgs)
                    pe->type.boNullable = pe->type.boNullable || e.type.boNullable;
            }
            return kClose + 1;
        }
        if (t.kind == TOK_IDENT && t.strName == "ZDB2_CURRENT") {
            // A special register is a date, time or timestamp that always has
            // a value: a string beside it is read as one.
            std::string_view svCall = pe->str;
            int iId = svCall.find("'TIMESTAMP'") != std::string_view::npos ? 12
                      : svCall.find("'TIME'") != std::string_view::npos    ? 11
                      : svCall.find("'DATE'") != std::string_view::npos    ? 10
                                                                           : 0;
            if (iId != 0)
                pe->type = {iId, 0, 0, 0, false};
            return kClose + 1;
        }
        // A function of values that are never NULL is never NULL.
        if (pe->type.iId != 0 && _callArgs(a, k, kClose, &vArgs) && !vArgs.empty()) {
            pe->type.boNullable = false;
            for (const Expr& e : vArgs)
                pe->type.boNullable = pe->type.boNullable || e.type.boNullable;
        }
        return kClose + 1;
    }
    size_t kLast = k;
    while (kLast + 2 < kEnd && _isPunct(a.sv, a.v[kLast + 1], ".") && _isName(a.v[kLast + 2]))
        kLast += 2;
    pe->str = std::string(a.sv.substr(t.uStart, a.v[kLast].uEnd - t.uStart));
    pe->type = _columnType(a, a.v[kLast].strName);
    return kLast + 1;
}

// The result type of a numeric operator: DOUBLE with a floating operand,
// then DECIMAL by DB2's precision and scale in 31 digits, then BIGINT, else
// INTEGER (two SMALLINTs give an INTEGER).
SqlType _resultType(char cOp, SqlType l, SqlType r)
{
    if (l.iId == 4 || l.iId == 5 || r.iId == 4 || r.iId == 5)
        return {4, 0, 0};
    if (l.iId == 3 || r.iId == 3) {
        auto asDecimal = [](SqlType t) {
            return t.iId == 1 ? SqlType{3, 5, 0} : t.iId == 2 ? SqlType{3, 11, 0} : t.iId == 6 ? SqlType{3, 19, 0} : t;
        };
        l = asDecimal(l), r = asDecimal(r);
        const int iMax = 31;
        if (cOp == '*')
            return {3, std::min(iMax, l.p + r.p), std::min(iMax, l.s + r.s)};
        if (cOp == '/')
            return {3, iMax, iMax - l.p + l.s - r.s}; // a negative scale is refused by the caller
        int s = std::max(l.s, r.s);
        return {3, std::min(iMax, std::max(l.p - l.s, r.p - r.s) + s + 1), s};
    }
    return {l.iId == 6 || r.iId == 6 ? 6 : 2, 0, 0};
}

size_t _unaryOperand(Arith& a, size_t k, size_t kEnd, Expr* pe);

// Every nested operand (parentheses, a CASE, a function's arguments, a sign)
// is read through here.
size_t _unary(Arith& a, size_t k, size_t kEnd, Expr* pe)
{
    // Once refused, the rest of the text is not read again at every token.
    if (a.iNesting >= kMaxNesting || a.iSqlcode != 0) {
        if (a.iSqlcode == 0)
            a.iSqlcode = -101;
        return k;
    }
    a.iNesting++;
    size_t kNext = _unaryOperand(a, k, kEnd, pe);
    a.iNesting--;
    return kNext;
}

// A unary minus (a negative constant stays a constant) or an operand.
size_t _unaryOperand(Arith& a, size_t k, size_t kEnd, Expr* pe)
{
    if (k + 1 < kEnd && (_isPunct(a.sv, a.v[k], "-") || _isPunct(a.sv, a.v[k], "+"))) {
        bool boMinus = _isPunct(a.sv, a.v[k], "-");
        if (a.v[k + 1].kind == TOK_NUMBER) {
            pe->str = std::string(a.sv.substr(a.v[k].uStart, a.v[k + 1].uEnd - a.v[k].uStart));
            pe->type = _constantType(_tokText(a, k + 1));
            pe->boDecimalConstant = pe->type.iId == 3;
            return k + 2;
        }
        Expr operand;
        size_t kNext = _unary(a, k + 1, kEnd, &operand);
        if (kNext == k + 1)
            return k;
        // The negative of a SMALLINT is an INTEGER.
        pe->type = boMinus && operand.type.iId == 1 ? SqlType{2, 0, 0} : operand.type;
        if (boMinus && _isNumericType(operand.type.iId))
            pe->str = "ZDB2_NEG(" + _arg(operand) + ", " + _typeArgs(pe->type) + ")";
        else
            pe->str = std::string(_tokText(a, k)) + std::string(_gap(a, k + 1)) + operand.str;
        return kNext;
    }
    return _primary(a, k, kEnd, pe);
}

// The operator at token k of a level ("*/" or "+-", whose level also takes
// the concatenation, || or the word CONCAT, as '|'), or 0.
char _infixOperator(const Arith& a, size_t k, const char* pzcOps)
{
    const Token& t = a.v[k];
    if (pzcOps[0] == '+' && (_isPunct(a.sv, t, "||") || _isWord(t, "CONCAT")))
        return '|';
    if (t.kind == TOK_PUNCT && t.uEnd == t.uStart + 1 && std::strchr(pzcOps, a.sv[t.uStart]) != nullptr)
        return a.sv[t.uStart];
    return 0;
}

// The concatenation of two strings of known types: CHAR when both are CHAR
// and the sum fits (254 bytes, 127 graphic characters), else VARCHAR.
bool _concatenation(const Expr& l, const Expr& r, Expr* pe)
{
    bool boGraphic = _isGraphicType(l.type.iId);
    bool boChar = l.type.iId == 7 || l.type.iId == 8;
    if (!(boGraphic ? _isGraphicType(r.type.iId) : boChar && (r.type.iId == 7 || r.type.iId == 8)))
        return false;
    int iFixed = boGraphic ? 13 : 7;
    int iLength = l.type.p + r.type.p;
    SqlType t{l.type.iId == iFixed && r.type.iId == iFixed && iLength <= (boGraphic ? 127 : 254) ? iFixed : iFixed + 1,
              iLength, 0};
    t.boNullable = l.type.boNullable || r.type.boNullable;
    pe->str = "ZDB2_STR(CONCAT(" + _padded(l, false) + ", " + _padded(r, false) + "), " + _typeArgs(t) + ")";
    pe->type = t;
    return true;
}

// Operands joined by the operators of one level ("*/" or "+-"): each step
// with two numeric operands becomes a call of ZDB2_OP with its result type,
// a date-time and a DECIMAL duration a call of ZDB2_DURADD, two strings a
// typed CONCAT.
size_t _binary(Arith& a, size_t k, size_t kEnd, Expr* pe, const char* pzcOps)
{
    auto operand = [&](size_t kAt, Expr* p) {
        return pzcOps[0] == '*' ? _unary(a, kAt, kEnd, p) : _binary(a, kAt, kEnd, p, "*/");
    };
    size_t kNext = operand(k, pe);
    if (kNext == k)
        return k;
    char cOp = 0;
    for (int iOps = 1; kNext + 1 < kEnd && (cOp = _infixOperator(a, kNext, pzcOps)) != 0; iOps++) {
        if (a.iNesting + iOps > kMaxChain) {
            if (a.iSqlcode == 0)
                a.iSqlcode = -101;
            return k;
        }
        Expr right;
        size_t kAfter = operand(kNext + 1, &right);
        if (kAfter == kNext + 1)
            break;
        // A string beside a date-time in a difference is read as that type.
        auto dateTimeOf = [](int iId) {
            return iId == 10 ? "DATE(" : iId == 11 ? "TIME(" : iId == 12 ? "TIMESTAMP(" : nullptr;
        };
        if (cOp == '-' && dateTimeOf(pe->type.iId) != nullptr && right.boStringConstant) {
            right.str = dateTimeOf(pe->type.iId) + right.str + ")";
            right.type = {pe->type.iId, 0, 0, 0, false};
        } else if (cOp == '-' && dateTimeOf(right.type.iId) != nullptr && pe->boStringConstant) {
            pe->str = dateTimeOf(right.type.iId) + pe->str + ")";
            pe->type = {right.type.iId, 0, 0, 0, false};
        }
        int l = pe->type.iId, r = right.type.iId;
        bool boNullable = pe->type.boNullable || right.type.boNullable;
        bool boDateTimeL = l == 10 || l == 11 || l == 12, boDateTimeR = r == 10 || r == 11 || r == 12;
        if (cOp == '|') {
            Expr e;
            if (_concatenation(*pe, right, &e))
                *pe = e;
            else {
                pe->str += " || " + right.str;
                pe->type = {};
            }
        } else if (cOp == '-' && l == r && boDateTimeL) {
            // A date-time difference is a duration: DECIMAL(8,0), (6,0) or (20,6).
            SqlType t = l == 10 ? SqlType{3, 8, 0} : l == 11 ? SqlType{3, 6, 0} : SqlType{3, 20, 6};
            pe->str = "ZDB2_OP('D', " + pe->str + ", " + right.str + ", " + _typeArgs(t) + ")";
            pe->type = t;
        } else if ((cOp == '+' || cOp == '-') &&
                   ((boDateTimeL && _isNumericType(r)) || (boDateTimeR && _isNumericType(l)))) {
            // A DECIMAL duration of the date-time's kind moves it: the result
            // is the date-time's type. DB2 refuses any other number beside a
            // date-time, and a duration minus a date-time.
            const Expr& eValue = boDateTimeL ? *pe : right;
            const Expr& eDuration = boDateTimeL ? right : *pe;
            SqlType t = eValue.type, tDuration = eDuration.type;
            int iPrecision = t.iId == 10 ? 8 : t.iId == 11 ? 6 : 20, iScale = t.iId == 12 ? 6 : 0;
            bool boDuration =
                (boDateTimeL || cOp == '+') && tDuration.iId == 3 && tDuration.p == iPrecision && tDuration.s == iScale;
            if (!boDuration && a.iSqlcode == 0) {
                a.iSqlcode = -182;
                a.strTokens.clear();
            }
            pe->str = "ZDB2_DURADD(" + eValue.str + ", " + _arg(eDuration) + (cOp == '-' ? ", -1)" : ", 1)");
            pe->type = t;
        } else if (_isNumericType(l) && _isNumericType(r) && cOp != '|') {
            SqlType t = _resultType(cOp, pe->type, right.type);
            if (t.s < 0 && a.iSqlcode == 0) {
                a.iSqlcode = -419;
                a.strTokens.clear();
            }
            pe->str =
                std::string("ZDB2_OP('") + cOp + "', " + _arg(*pe) + ", " + _arg(right) + ", " + _typeArgs(t) + ")";
            pe->type = t;
        } else {
            pe->str += std::string(_gap(a, kNext)) + std::string(_tokText(a, kNext)) + std::string(_gap(a, kNext + 1)) +
                       right.str;
            pe->type = {};
        }
        pe->type.boNullable = boNullable;
        pe->boDecimalConstant = false;
        pe->boStringConstant = false;
        kNext = kAfter;
    }
    return kNext;
}

size_t _additive(Arith& a, size_t k, size_t kEnd, Expr* pe)
{
    return _binary(a, k, kEnd, pe, "+-");
}

bool _isComparison(const Arith& a, size_t k)
{
    static const char* const apzcOps[] = {"=", "<>", "<", ">", "<=", ">=", "!=", "^=", "¬="};
    for (const char* pzc : apzcOps)
        if (_isPunct(a.sv, a.v[k], pzc))
            return true;
    return false;
}

// Whether token k ends an operand, so that a sign after it is an operator.
bool _endsOperand(const Arith& a, size_t k)
{
    const Token& t = a.v[k];
    return t.kind == TOK_NUMBER || t.kind == TOK_STRING || t.kind == TOK_MARKER || t.kind == TOK_QIDENT ||
           _isPunct(a.sv, t, ")") || (t.kind == TOK_IDENT && (!_isKeyword(t) || t.strName == "END"));
}

// The date-time function that reads a string as a value of type iId, or none.
const char* _dateTimeReader(int iId)
{
    return iId == 10 ? "DATE(" : iId == 11 ? "TIME(" : iId == 12 ? "TIMESTAMP(" : nullptr;
}

// Terms joined by OR as a balanced tree: SQLite refuses an expression deeper
// than 1000 levels, which a chain of a long IN list's terms would be.
std::string _balancedOr(const std::vector<std::string>& vTerms, size_t uFrom, size_t uTo)
{
    if (uTo - uFrom == 1)
        return vTerms[uFrom];
    size_t uMid = uFrom + (uTo - uFrom) / 2;
    return "(" + _balancedOr(vTerms, uFrom, uMid) + " OR " + _balancedOr(vTerms, uMid, uTo) + ")";
}

// BETWEEN and IN after a typed operand e that ends before token k: numbers
// are compared by value (SQLite would compare a DECIMAL's text), strings
// beside a date-time are read as that type, other strings padded with
// blanks. True with the rewritten predicate appended to *pstrOut and *pj
// past it; false when the predicate is none of them.
bool _rangeOrList(Arith& a, size_t k, size_t kEnd, const Expr& e, std::string* pstrOut, size_t* pj)
{
    bool boNot = _isWord(a.v[k], "NOT");
    size_t kWord = boNot ? k + 1 : k;
    if (kWord + 1 >= kEnd || !(_isWord(a.v[kWord], "BETWEEN") || _isWord(a.v[kWord], "IN")))
        return false;
    bool boNumber = _isNumericType(e.type.iId);
    const char* pzcReader = _dateTimeReader(e.type.iId);
    bool boString = _isStringType(e.type.iId);
    if (!boNumber && pzcReader == nullptr && !boString)
        return false;
    std::vector<Expr> vValues;
    size_t kAfter = 0;
    if (_isWord(a.v[kWord], "BETWEEN")) {
        Expr low, high;
        size_t kLow = _additive(a, kWord + 1, kEnd, &low);
        if (kLow == kWord + 1 || kLow + 1 >= kEnd || !_isWord(a.v[kLow], "AND"))
            return false;
        kAfter = _additive(a, kLow + 1, kEnd, &high);
        if (kAfter == kLow + 1)
            return false;
        vValues = {low, high};
    } else {
        if (!_isPunct(a.sv, a.v[kWord + 1], "(") || (kWord + 2 < kEnd && _isWord(a.v[kWord + 2], "SELECT")))
            return false;
        size_t kClose = _closingParen(a, kWord + 1, kEnd);
        if (kClose == std::string_view::npos || !_callArgs(a, kWord, kClose, &vValues) || vValues.empty())
            return false;
        kAfter = kClose + 1;
    }
    bool boDouble = e.type.iId == 4 || e.type.iId == 5;
    for (const Expr& v : vValues) {
        if (boNumber && !_isNumericType(v.type.iId) && !v.boStringConstant)
            return false;
        boDouble = boDouble || v.type.iId == 4 || v.type.iId == 5;
    }
    auto value = [&](const Expr& v) {
        return pzcReader != nullptr && v.boStringConstant ? std::string(pzcReader) + v.str + ")" : v.str;
    };
    std::string str = boNot ? "NOT (" : "(";
    if (boNumber) {
        // NULL when x or a value is NULL, as DB2's three-valued logic has it.
        std::string strType = boDouble ? ", 4)" : ", 3)";
        if (vValues.size() == 2 && _isWord(a.v[kWord], "BETWEEN"))
            str += "ZDB2_CMP(" + _arg(e) + ", " + _arg(vValues[0]) + strType + " >= 0 AND ZDB2_CMP(" + _arg(e) + ", " +
                   _arg(vValues[1]) + strType + " <= 0";
        else {
            std::vector<std::string> vTerms;
            for (const Expr& v : vValues)
                vTerms.push_back("ZDB2_CMP(" + _arg(e) + ", " + _arg(v) + strType + " = 0");
            str += _balancedOr(vTerms, 0, vTerms.size());
        }
    } else if (_isWord(a.v[kWord], "BETWEEN")) {
        str += (boString ? _padCompared(e.str) : e.str) + " BETWEEN " + value(vValues[0]) + " AND " + value(vValues[1]);
    } else {
        str += (boString ? _padCompared(e.str) : e.str) + " IN (";
        for (size_t u = 0; u < vValues.size(); u++)
            str += (u == 0 ? "" : ", ") + value(vValues[u]);
        str += ")";
    }
    *pstrOut += str + ")";
    *pj = kAfter;
    return true;
}

// The text of tokens k to kEnd with every arithmetic expression rewritten.
std::string _walk(Arith& a, size_t k, size_t kEnd)
{
    std::string out;
    for (size_t j = k; j < kEnd;) {
        if (j > k)
            out += _gap(a, j);
        Expr e;
        bool boSign = _isPunct(a.sv, a.v[j], "-") || _isPunct(a.sv, a.v[j], "+");
        size_t jNext = boSign && j > 0 && _endsOperand(a, j - 1) ? j : _additive(a, j, kEnd, &e);
        if (jNext > j && jNext + 1 < kEnd && _rangeOrList(a, jNext, kEnd, e, &out, &j))
            continue;
        if (jNext > j && jNext + 1 < kEnd && _isComparison(a, jNext)) {
            // SQLite compares a DECIMAL's text as a text: numbers are compared
            // by value, a DECIMAL beside a floating value as a double, and a
            // string beside a number as the number it must hold (DB2 refuses
            // one that holds none). A string beside a date-time is read in any
            // of DB2's forms of that type.
            Expr right;
            size_t kAfter = _additive(a, jNext + 1, kEnd, &right);
            int l = e.type.iId, r = right.type.iId;
            bool boStringL = a.v[j].kind == TOK_STRING && jNext == j + 1;
            bool boStringR = a.v[jNext + 1].kind == TOK_STRING && kAfter == jNext + 2;
            std::string_view svOp = _tokText(a, jNext);
            bool boNotEqual = svOp == "<>" || svOp == "!=" || svOp == "^=" || svOp == "¬=";
            std::string strOp = boNotEqual ? std::string("<>") : std::string(svOp);
            bool boNumbers = _isNumericType(l) && _isNumericType(r) && (l == 3 || r == 3);
            bool boNumberString = (_isNumericType(l) && boStringR) || (_isNumericType(r) && boStringL);
            if (kAfter > jNext + 1 && (boNumbers || boNumberString)) {
                bool boDouble = l == 4 || l == 5 || r == 4 || r == 5;
                out += "ZDB2_CMP(" + _arg(e) + ", " + _arg(right) + (boDouble ? ", 4) " : ", 3) ") + strOp + " 0";
                j = kAfter;
                continue;
            }
            auto dateTimeOf = [](int iId) {
                return iId == 10 ? "DATE" : iId == 11 ? "TIME" : iId == 12 ? "TIMESTAMP" : nullptr;
            };
            if (kAfter > jNext + 1 &&
                ((dateTimeOf(l) != nullptr && boStringR) || (dateTimeOf(r) != nullptr && boStringL))) {
                std::string strL = boStringL ? std::string(dateTimeOf(r)) + "(" + e.str + ")" : e.str;
                std::string strR = boStringR ? std::string(dateTimeOf(l)) + "(" + right.str + ")" : right.str;
                out += strL + " " + strOp + " " + strR;
                j = kAfter;
                continue;
            }
            if (kAfter > jNext + 1 && _isStringType(l) && _isStringType(r)) {
                out += e.str + " " + strOp + " " + _padCompared(right.str);
                j = kAfter;
                continue;
            }
        }
        if (jNext > j) {
            out += a.boExactDecimals ? _arg(e) : e.str;
            j = jNext;
        } else {
            out += _tokText(a, j);
            j++;
        }
    }
    return out;
}

// The statement with its arithmetic on numbers computed by the client's
// functions, in DB2's result types, rather than by SQLite's own operators.
std::string _rewriteArithmetic(sqlite3* pdb, db2CatColumns* pcat, const std::string& strAuthId, uint16_t usDbCodePage,
                               std::string_view sv, const std::vector<Token>& v, int32_t* piSqlcode,
                               std::string* pstrTokens, std::vector<bool>* pvNullable)
{
    Arith a{sv, v, pdb, {}, false, 0, {}};
    a.pcat = pcat;
    a.usDbCodePage = usDbCodePage;
    for (size_t k = 0; k + 1 < v.size(); k++) {
        if (!_isWord(v[k], "FROM") && !_isWord(v[k], "JOIN") && !(_isPunct(sv, v[k], ",") && !a.vTables.empty()))
            continue;
        if (!_isName(v[k + 1]) || _isKeyword(v[k + 1]))
            continue;
        if (k + 3 < v.size() && _isPunct(sv, v[k + 2], ".") && _isName(v[k + 3]))
            a.vTables.emplace_back(v[k + 1].strName, v[k + 3].strName);
        else if (!_isPunct(sv, v[k], ","))
            a.vTables.emplace_back(strAuthId, v[k + 1].strName);
    }
    if (v.empty()) {
        pvNullable->clear();
        return std::string(sv);
    }
    std::string str =
        std::string(sv.substr(0, v[0].uStart)) + _walk(a, 0, v.size()) + std::string(sv.substr(v.back().uEnd));
    // Whether each item of the outer select list may be NULL, as far as its
    // operands tell: a function of values that are never NULL is never NULL.
    pvNullable->clear();
    size_t k = 0;
    if (!v.empty() && _isWord(v[0], "SELECT"))
        k = 1 + (v.size() > 1 && (_isWord(v[1], "DISTINCT") || _isWord(v[1], "ALL")) ? 1 : 0);
    for (size_t kItem = k; k > 0 && kItem < v.size();) {
        int iDepth = 0;
        size_t kEnd = kItem;
        for (; kEnd < v.size(); kEnd++) {
            if (_isPunct(sv, v[kEnd], "("))
                iDepth++;
            else if (_isPunct(sv, v[kEnd], ")"))
                iDepth--;
            else if (iDepth == 0 && (_isPunct(sv, v[kEnd], ",") || _isWord(v[kEnd], "FROM")))
                break;
        }
        // A * stands for columns of its own number: the items after it are
        // no longer counted, so none is known.
        if (kEnd > kItem && _isPunct(sv, v[kEnd - 1], "*") && (kEnd == kItem + 1 || _isPunct(sv, v[kEnd - 2], "."))) {
            pvNullable->clear();
            break;
        }
        Expr e;
        size_t kAfter = _additive(a, kItem, kEnd, &e);
        bool boAlias = kAfter < kEnd && (_isWord(v[kAfter], "AS") || (kAfter + 1 == kEnd && _isName(v[kAfter])));
        pvNullable->push_back(kAfter == kItem || (kAfter != kEnd && !boAlias) || e.type.boNullable);
        if (kEnd == v.size() || _isWord(v[kEnd], "FROM"))
            break;
        kItem = kEnd + 1;
    }
    *piSqlcode = a.iSqlcode;
    *pstrTokens = a.strTokens;
    return str;
}

} // namespace

std::string db2SqliteTable(sqlite3* pdb, db2CatColumns* pcat, const std::string& strSchema, const std::string& strName)
{
    std::string strFull = strSchema + "." + strName;
    if (!pcat->pstTable &&
        sqlite3_prepare_v2(pdb, "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name = ?", -1,
                           &pcat->pstTable, nullptr) != SQLITE_OK)
        return {};
    sqlite3_stmt* pst = pcat->pstTable;
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> reset(pst, sqlite3_reset);
    sqlite3_bind_text(pst, 1, strFull.c_str(), -1, SQLITE_TRANSIENT);
    std::string strFound;
    if (sqlite3_step(pst) == SQLITE_ROW)
        strFound = (const char*)sqlite3_column_text(pst, 0);
    return strFound;
}

bool db2TranslateSql(sqlite3* pdb, db2CatColumns* pcat, const std::string& strAuthId, uint16_t usDbCodePage,
                     std::string_view svText, std::string* pstrOut, std::string* pstrReason, int32_t* piSqlcode,
                     std::vector<bool>* pvNullable)
{
    *piSqlcode = -104;
    std::vector<Token> v;
    if (!_tokenize(svText, &v, pstrReason))
        return false;
    // Durations first, one at a time, so that a chain (d + 1 MONTH + 2 DAYS)
    // finds its left operand already rewritten.
    std::string strRewritten(svText);
    for (std::string strNext; _rewriteOnce(strRewritten, v, &strNext);) {
        strRewritten.swap(strNext);
        v.clear();
        if (!_tokenize(strRewritten, &v, pstrReason))
            return false;
    }
    int32_t iRefused = 0;
    strRewritten =
        _rewriteArithmetic(pdb, pcat, strAuthId, usDbCodePage, strRewritten, v, &iRefused, pstrReason, pvNullable);
    if (iRefused != 0) {
        *piSqlcode = iRefused;
        return false;
    }
    v.clear();
    if (!_tokenize(strRewritten, &v, pstrReason))
        return false;
    svText = strRewritten;
    std::string strNoPredicate = _whereWithoutPredicate(svText, v);
    if (!strNoPredicate.empty()) {
        *pstrReason = strNoPredicate;
        return false;
    }

    std::string& out = *pstrOut;
    out.clear();
    size_t uCopied = 0; // text before this offset is in out already
    auto emitUpTo = [&](size_t uPos) {
        if (uPos > uCopied)
            out.append(svText.substr(uCopied, uPos - uCopied));
        uCopied = std::max(uCopied, uPos);
    };
    auto replace = [&](size_t uFrom, size_t uTo, const std::string& str) {
        emitUpTo(uFrom);
        out += str;
        uCopied = uTo;
    };

    // Depth of parentheses at which a FROM list is open, or -1.
    std::vector<int> vFromDepth;
    // The function each open parenthesis belongs to (empty for none).
    std::vector<std::string> vCalls;
    int iDepth = 0;
    bool boTableExpected = false;
    for (size_t k = 0; k < v.size(); k++) {
        const Token& t = v[k];
        if (_isPunct(svText, t, "(")) {
            iDepth++;
            vCalls.push_back(k > 0 && v[k - 1].kind == TOK_IDENT ? v[k - 1].strName : std::string());
            boTableExpected = false;
            continue;
        }
        if (_isPunct(svText, t, ")")) {
            while (!vFromDepth.empty() && vFromDepth.back() >= iDepth)
                vFromDepth.pop_back();
            iDepth--;
            if (!vCalls.empty())
                vCalls.pop_back();
            continue;
        }
        // The keyword arguments of STRIP (B, L, T) and of CHAR of a date-time
        // (ISO, USA, EUR, JIS) reach the client's functions as strings.
        if (t.kind == TOK_IDENT && !vCalls.empty() && k > 0 && k + 1 < v.size() && _isPunct(svText, v[k - 1], ",") &&
            (_isPunct(svText, v[k + 1], ")") || _isPunct(svText, v[k + 1], ","))) {
            static const char* const apzcStrip[] = {"B", "L", "T", "BOTH", "LEADING", "TRAILING"};
            static const char* const apzcChar[] = {"ISO", "USA", "EUR", "JIS", "LOCAL"};
            bool boWord = false;
            if (vCalls.back() == "STRIP")
                for (const char* pzc : apzcStrip)
                    boWord = boWord || t.strName == pzc;
            if (vCalls.back() == "CHAR")
                for (const char* pzc : apzcChar)
                    boWord = boWord || t.strName == pzc;
            if (boWord) {
                replace(t.uStart, t.uEnd, "'" + t.strName + "'");
                continue;
            }
        }
        bool boInFrom = !vFromDepth.empty() && vFromDepth.back() == iDepth;
        if (_isWord(t, "FROM") || _isWord(t, "JOIN")) {
            if (_isWord(t, "FROM"))
                vFromDepth.push_back(iDepth);
            boTableExpected = true;
            continue;
        }
        if (boInFrom && _isPunct(svText, t, ",")) {
            boTableExpected = true;
            continue;
        }
        if (t.kind == TOK_IDENT &&
            (t.strName == "WHERE" || t.strName == "GROUP" || t.strName == "ORDER" || t.strName == "HAVING" ||
             t.strName == "FETCH" || t.strName == "UNION" || t.strName == "EXCEPT" || t.strName == "INTERSECT" ||
             t.strName == "FOR" || t.strName == "WITH" || t.strName == "OPTIMIZE")) {
            if (boInFrom)
                vFromDepth.pop_back();
        }

        // Qualified names: schema . name
        if (_isName(t) && k + 2 < v.size() && _isPunct(svText, v[k + 1], ".") && _isName(v[k + 2])) {
            std::string strTable = db2SqliteTable(pdb, pcat, t.strName, v[k + 2].strName);
            if (!strTable.empty()) {
                replace(t.uStart, v[k + 2].uEnd, _quote(strTable));
                k += 2;
                boTableExpected = false;
                continue;
            }
        }
        if (boTableExpected && _isName(t)) {
            boTableExpected = false;
            bool boCalled = k + 1 < v.size() && _isPunct(svText, v[k + 1], "(");
            if (!boCalled) {
                std::string strTable = db2SqliteTable(pdb, pcat, strAuthId, t.strName);
                // Without a correlation name of its own the table keeps its
                // written name for the column references that use it.
                bool boAliased = k + 1 < v.size() && _isName(v[k + 1]) && !_endsTableReference(v[k + 1]);
                if (!strTable.empty())
                    replace(t.uStart, t.uEnd, _quote(strTable) + (boAliased ? "" : " " + _quote(t.strName)));
            }
            continue;
        }
        boTableExpected = false;

        // FETCH FIRST [n] ROW|ROWS ONLY
        if (_isWord(t, "FETCH") && k + 1 < v.size() && _isWord(v[k + 1], "FIRST")) {
            size_t j = k + 2;
            std::string strCount = "1";
            if (j < v.size() && v[j].kind == TOK_NUMBER) {
                strCount = std::string(svText.substr(v[j].uStart, v[j].uEnd - v[j].uStart));
                j++;
            }
            if (j + 1 < v.size() && (_isWord(v[j], "ROW") || _isWord(v[j], "ROWS")) && _isWord(v[j + 1], "ONLY")) {
                replace(t.uStart, v[j + 1].uEnd, "LIMIT " + strCount);
                k = j + 1;
                continue;
            }
        }
        // WITH UR|CS|RS|RR at the end of the statement
        if (_isWord(t, "WITH") && iDepth == 0 && k + 1 < v.size() &&
            (_isWord(v[k + 1], "UR") || _isWord(v[k + 1], "CS") || _isWord(v[k + 1], "RS") ||
             _isWord(v[k + 1], "RR"))) {
            replace(t.uStart, v[k + 1].uEnd, "");
            k += 1;
            continue;
        }
        // FOR READ ONLY, FOR FETCH ONLY
        if (_isWord(t, "FOR") && k + 2 < v.size() && (_isWord(v[k + 1], "READ") || _isWord(v[k + 1], "FETCH")) &&
            _isWord(v[k + 2], "ONLY")) {
            replace(t.uStart, v[k + 2].uEnd, "");
            k += 2;
            continue;
        }
        // OPTIMIZE FOR n ROW|ROWS
        if (_isWord(t, "OPTIMIZE") && k + 3 < v.size() && _isWord(v[k + 1], "FOR") && v[k + 2].kind == TOK_NUMBER &&
            (_isWord(v[k + 3], "ROW") || _isWord(v[k + 3], "ROWS"))) {
            replace(t.uStart, v[k + 3].uEnd, "");
            k += 3;
            continue;
        }
        // LEFT and RIGHT are join words to SQLite: their functions go by
        // names of the client's own.
        if ((_isWord(t, "LEFT") || _isWord(t, "RIGHT")) && k + 1 < v.size() && _isPunct(svText, v[k + 1], "(")) {
            replace(t.uStart, t.uEnd, "ZDB2_" + t.strName);
            continue;
        }
        // A keyword of SQLite's standing as a column in a select list.
        if (t.kind == TOK_IDENT && sqlite3_keyword_check(t.strName.c_str(), (int)t.strName.size()) && k > 0) {
            const Token& tPrev = v[k - 1];
            bool boPrevOk = _isPunct(svText, tPrev, ",") || _isWord(tPrev, "SELECT") || _isPunct(svText, tPrev, ".");
            bool boNextOk = k + 1 == v.size() || _isPunct(svText, v[k + 1], ",") || _isWord(v[k + 1], "FROM") ||
                            _isPunct(svText, v[k + 1], ")");
            if (boPrevOk && boNextOk)
                replace(t.uStart, t.uEnd, _quote(t.strName));
        }
    }
    emitUpTo(svText.size());
    return true;
}
