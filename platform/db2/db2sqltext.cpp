// Translation of the callers' SELECT texts into SQLite's dialect. The database
// holds every table under one name "SCHEMA.NAME" (the dot inside the name), so
// qualified names become that quoted name and unqualified table names in a
// FROM clause take the user's schema. The DB2-only clauses become SQLite's
// (FETCH FIRST n ROWS ONLY) or go (WITH UR, FOR READ ONLY, OPTIMIZE FOR n
// ROWS), CURRENT DATE and its kin get their underscore, and an SQLite keyword
// used as a column name in a select list is quoted. Literals and markers are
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
    int iDepth = 0;
    bool boTableExpected = false;
    for (size_t k = 0; k < v.size(); k++) {
        const Token& t = v[k];
        if (_isPunct(svText, t, "(")) {
            iDepth++;
            boTableExpected = false;
            continue;
        }
        if (_isPunct(svText, t, ")")) {
            while (!vFromDepth.empty() && vFromDepth.back() >= iDepth)
                vFromDepth.pop_back();
            iDepth--;
            continue;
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
        // CURRENT DATE, CURRENT TIME, CURRENT TIMESTAMP
        if (_isWord(t, "CURRENT") && k + 1 < v.size() &&
            (_isWord(v[k + 1], "DATE") || _isWord(v[k + 1], "TIME") || _isWord(v[k + 1], "TIMESTAMP"))) {
            replace(t.uStart, v[k + 1].uEnd, "CURRENT_" + v[k + 1].strName);
            k += 1;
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
