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

#include <cctype>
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

// Words that may follow a table reference without being its correlation name.
bool _endsTableReference(const Token& t)
{
    static const char* const apzcWords[] = {"WHERE",     "GROUP", "ORDER", "HAVING",   "FETCH", "UNION", "EXCEPT",
                                            "INTERSECT", "FOR",   "WITH",  "OPTIMIZE", "JOIN",  "INNER", "LEFT",
                                            "RIGHT",     "FULL",  "CROSS", "ON",       "LIMIT"};
    if (t.kind != TOK_IDENT)
        return false;
    for (const char* pzc : apzcWords)
        if (t.strName == pzc)
            return true;
    return false;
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

} // namespace

std::string db2SqliteTable(sqlite3* pdb, const std::string& strSchema, const std::string& strName)
{
    std::string strFull = strSchema + "." + strName;
    sqlite3_stmt* pst = nullptr;
    if (sqlite3_prepare_v2(pdb, "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name = ?", -1, &pst,
                           nullptr) != SQLITE_OK)
        return {};
    sqlite3_bind_text(pst, 1, strFull.c_str(), -1, SQLITE_TRANSIENT);
    std::string strFound;
    if (sqlite3_step(pst) == SQLITE_ROW)
        strFound = (const char*)sqlite3_column_text(pst, 0);
    sqlite3_finalize(pst);
    return strFound;
}

bool db2TranslateSql(sqlite3* pdb, const std::string& strAuthId, std::string_view svText, std::string* pstrOut,
                     std::string* pstrReason)
{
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
            std::string strTable = db2SqliteTable(pdb, t.strName, v[k + 2].strName);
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
                std::string strTable = db2SqliteTable(pdb, strAuthId, t.strName);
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
