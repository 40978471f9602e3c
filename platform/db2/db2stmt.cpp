// Statements of the stand-in client: prepare (at once, or at the first
// describe or execute when the prepare is deferred), bind parameters and
// result columns, execute and fetch over SQLite, and serve LOB locators.
// Result columns are described with the DB2 types the catalog gives for their
// origin column; values leave in the C type the caller bound: character data
// in the column's code page for SQL_C_BINARY (text is kept as UTF-8 in SQLite
// and converted through ICU), DECIMAL as packed decimal, dates and times as
// ISO text, numbers in the machine's order. Parameter values reach SQLite as
// bound values only.
#include "db2int.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// ---- Column descriptions -------------------------------------------------------------

struct TypeRow
{
    // Rows match only on all eight characters and in this case, so a new entry has to carry its
    // trailing blanks; _rowOfColType pads or cuts the catalog's name to the same width before it
    // compares.
    const char* pzcColType; // catalog COLTYPE, blank-padded to 8
    // The key that the rest of this code switches on: _sizeColumn, _binaryForm, _functionType and
    // the constants at the end of the translator's calls all use these numbers, and ids from 16 up
    // are the LOB types. A renumbering has to reach every one of those places. It need not be
    // unique, as DOUBLE and FLOAT share 4.
    int iTypeId;
    SQLSMALLINT sSqlType;
    // Differs from sSqlType only for CHAR, VARCHAR and LONGVAR; the other rows repeat their type,
    // so _setType can pick this field for bit data without looking at the type.
    SQLSMALLINT sSqlTypeBinary; // FOR BIT DATA
    // Given out as SQL_DESC_TYPE_NAME, and also the name by which _rowOfDistinct finds a source
    // type, so its spelling matters beyond display.
    const char* pzcTypeName;
};

// Lookups take the first row that fits. For id 4 and for the name DOUBLE that is the DOUBLE row,
// so the order of the two rows that share the id is part of the result.
const TypeRow atypes[] = {
    {"SMALLINT", 1, SQL_SMALLINT, SQL_SMALLINT, "SMALLINT"},
    {"INTEGER ", 2, SQL_INTEGER, SQL_INTEGER, "INTEGER"},
    {"DECIMAL ", 3, SQL_DECIMAL, SQL_DECIMAL, "DECIMAL"},
    {"DOUBLE  ", 4, SQL_DOUBLE, SQL_DOUBLE, "DOUBLE"},
    {"FLOAT   ", 4, SQL_DOUBLE, SQL_DOUBLE, "DOUBLE"},
    {"REAL    ", 5, SQL_REAL, SQL_REAL, "REAL"},
    {"BIGINT  ", 6, SQL_BIGINT, SQL_BIGINT, "BIGINT"},
    {"CHAR    ", 7, SQL_CHAR, SQL_BINARY, "CHAR"},
    {"VARCHAR ", 8, SQL_VARCHAR, SQL_VARBINARY, "VARCHAR"},
    {"LONGVAR ", 9, SQL_LONGVARCHAR, SQL_LONGVARBINARY, "LONG VARCHAR"},
    {"DATE    ", 10, SQL_TYPE_DATE, SQL_TYPE_DATE, "DATE"},
    {"TIME    ", 11, SQL_TYPE_TIME, SQL_TYPE_TIME, "TIME"},
    {"TIMESTMP", 12, SQL_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, "TIMESTAMP"},
    {"GRAPHIC ", 13, SQL_GRAPHIC, SQL_GRAPHIC, "GRAPHIC"},
    {"VARGRAPH", 14, SQL_VARGRAPHIC, SQL_VARGRAPHIC, "VARGRAPHIC"},
    {"LONGVARG", 15, SQL_LONGVARGRAPHIC, SQL_LONGVARGRAPHIC, "LONG VARGRAPHIC"},
    {"BLOB    ", 16, SQL_BLOB, SQL_BLOB, "BLOB"},
    {"CLOB    ", 17, SQL_CLOB, SQL_CLOB, "CLOB"},
    {"DBCLOB  ", 18, SQL_DBCLOB, SQL_DBCLOB, "DBCLOB"},
};

// Types whose length counts two-byte characters. They take the database's graphic code page, and
// their octet length is twice the column size.
bool _isGraphic(int iTypeId)
{
    return iTypeId == 13 || iTypeId == 14 || iTypeId == 15 || iTypeId == 18;
}

// CLOB counts as character data here while BLOB does not, which is why _describeFromCatalog has to
// name ids 16 and 17 apart when it decides what is binary.
bool _isCharacter(int iTypeId)
{
    return iTypeId == 7 || iTypeId == 8 || iTypeId == 9 || iTypeId == 17;
}

// Fills size, scale and octet length of a described column from its type.
void _sizeColumn(db2ColDesc* pd, int iLength, int iScale)
{
    // The types with a fixed size ignore iLength and iScale, so callers may pass 0 for them. Only
    // DECIMAL and the string, graphic and LOB types of the default branch depend on what is
    // passed.
    switch (pd->iTypeId) {
    case 1: pd->ulColSize = 5, pd->iOctetLength = 2; break;
    case 2: pd->ulColSize = 10, pd->iOctetLength = 4; break;
    case 6: pd->ulColSize = 19, pd->iOctetLength = 8; break;
    case 4: pd->ulColSize = 15, pd->iOctetLength = 8; break;
    case 5: pd->ulColSize = 7, pd->iOctetLength = 4; break;
    // For DECIMAL iLength is the precision, and two more octets leave room for a sign and a point:
    // DECIMAL(9,2) gets size 9, scale 2 and octet length 11.
    case 3: pd->ulColSize = iLength, pd->sScale = (SQLSMALLINT)iScale, pd->iOctetLength = iLength + 2; break;
    // Octet lengths of the temporal types are those of the standard date,
    // time and timestamp structures.
    case 10: pd->ulColSize = 10, pd->iOctetLength = 6; break;
    case 11: pd->ulColSize = 8, pd->iOctetLength = 6; break;
    case 12: pd->ulColSize = 26, pd->sScale = 6, pd->iOctetLength = 16; break;
    // Strings and LOBs: the column size stays in characters of the type while the octet length is
    // in bytes, so VARGRAPHIC(20) gives 20 and 40, and VARCHAR(20) gives 20 and 20.
    default: pd->ulColSize = iLength; pd->iOctetLength = _isGraphic(pd->iTypeId) ? 2 * iLength : iLength;
    }
}

// Sets the type only. _sizeColumn switches on the id stored here, so it has to be called after
// this; code page and nullability are left for the caller to set.
void _setType(db2ColDesc* pd, const TypeRow& row, bool boForBitData)
{
    pd->iTypeId = row.iTypeId;
    pd->boForBitData = boForBitData;
    pd->sSqlType = boForBitData ? row.sSqlTypeBinary : row.sSqlType;
    pd->strTypeName = row.pzcTypeName;
}

const TypeRow* _rowOfColType(std::string strColType)
{
    // Both pads and cuts: "DATE" becomes "DATE    " and a longer name keeps its first eight
    // characters. "DISTINCT" fills the width but has no row, so _describeFromCatalog goes on to
    // look for the source type.
    strColType.resize(8, ' ');
    for (const TypeRow& row : atypes)
        if (strColType == row.pzcColType)
            return &row;
    return nullptr;
}

// Several callers dereference the result without a test. That holds because they pass ids from the
// table, and _functionType checks an id read from statement text here before it returns it.
const TypeRow* _rowOfId(int iTypeId)
{
    for (const TypeRow& row : atypes)
        if (row.iTypeId == iTypeId)
            return &row;
    return nullptr;
}

// The built-in type row of a distinct type's source, by the SQL name that
// SYSDATATYPES gives it; none when the catalog does not describe the type.
const TypeRow* _rowOfDistinct(sqlite3* pdb, const char* pzcSchema, const char* pzcName)
{
    sqlite3_stmt* pst = nullptr;
    // When a name is absent or the table cannot be read, pst is still null, so this early return
    // has nothing to finalize. The schema is compared without trailing blanks on either side, the
    // type name exactly.
    if (!pzcSchema || !pzcName ||
        sqlite3_prepare_v2(pdb,
                           "SELECT SOURCETYPE FROM \"SYSIBM.SYSDATATYPES\" "
                           "WHERE RTRIM(SCHEMA) = RTRIM(?) AND NAME = ? AND METATYPE = 'T'",
                           -1, &pst, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_bind_text(pst, 1, pzcSchema, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(pst, 2, pzcName, -1, SQLITE_TRANSIENT);
    const TypeRow* prow = nullptr;
    if (sqlite3_step(pst) == SQLITE_ROW) {
        // Other SQL spellings of a source type, mapped to the names in atypes. No target is itself
        // an alias in this list, so the loop below can run on after a match without changing the
        // name twice.
        static const std::pair<const char*, const char*> apairAliases[] = {
            {"CHARACTER", "CHAR"}, {"INT", "INTEGER"}, {"DEC", "DECIMAL"}, {"NUMERIC", "DECIMAL"}, {"FLOAT", "DOUBLE"}};
        const char* pzc = (const char*)sqlite3_column_text(pst, 0);
        std::string strSource = db2Upper(pzc ? pzc : "");
        // Blanks at the end would defeat both the alias comparison and the exact comparison with
        // pzcTypeName.
        while (!strSource.empty() && strSource.back() == ' ')
            strSource.pop_back();
        for (const auto& [pzcAlias, pzcType] : apairAliases)
            if (strSource == pzcAlias)
                strSource = pzcType;
        for (const TypeRow& row : atypes)
            if (strSource == row.pzcTypeName && !prow)
                prow = &row;
    }
    // Reached with or without a row, so the statement is released on every path after a successful
    // prepare; prow points into the static table and stays valid.
    sqlite3_finalize(pst);
    return prow;
}

// The catalog's word on the origin column; false when it has none. A column
// of a distinct type is described as its source type, as DB2 describes it.
// Its values leave in the database's code pages, as DB2 sends them, whatever
// code page the catalog gives the column; bit data stays bytes.
bool _describeFromCatalog(db2Conn* pconn, const char* pzcTable, const char* pzcColumn, db2ColDesc* pd)
{
    sqlite3* pdb = pconn->pdb;
    std::string_view svTable(pzcTable);
    // The SQLite table name holds schema and table joined by a point, as in SYSIBM.SYSDATATYPES.
    // The split is at the first point, and a name without one has no catalog entry to look for.
    size_t uDot = svTable.find('.');
    if (uDot == svTable.npos)
        return false;
    const db2CatColumn* pcol =
        db2CatFind(pdb, &pconn->catColumns, svTable.substr(0, uDot), svTable.substr(uDot + 1), pzcColumn);
    if (pcol == nullptr)
        return false;
    const TypeRow* prow = pcol->boType ? _rowOfColType(pcol->strType) : nullptr;
    // Tried only when the type name has no row of its own. Schema and name are handed on as null
    // when the catalog holds none, which _rowOfDistinct answers with no row.
    if (!prow && pcol->boType && db2Upper(pcol->strType).rfind("DISTINCT", 0) == 0)
        prow = _rowOfDistinct(pdb, pcol->boTypeSchema ? pcol->strTypeSchema.c_str() : nullptr,
                              pcol->boTypeName ? pcol->strTypeName.c_str() : nullptr);
    if (!prow)
        return false;
    // Code page 0 marks CHAR, VARCHAR and LONG VARCHAR as bit data. A CLOB with code page 0 stays
    // character data, and a BLOB is binary whatever its code page says.
    bool boBinary = (_isCharacter(prow->iTypeId) && pcol->iCodePage == 0 && prow->iTypeId != 17) || prow->iTypeId == 16;
    // A BLOB is not flagged as FOR BIT DATA, since its own type already says that it is binary.
    _setType(pd, *prow, boBinary && prow->iTypeId != 16);
    int iLength = pcol->iLength;
    // For LOBs the long length replaces the ordinary one when the catalog gives it; with 0 there
    // the ordinary length is kept.
    if (prow->iTypeId >= 16 && pcol->iLongLength > 0)
        iLength = pcol->iLongLength;
    _sizeColumn(pd, iLength, pcol->iScale);
    // Only a value that begins with N makes the column not nullable. A missing or empty entry
    // counts as nullable, so that an application is not told that it can do without an indicator.
    pd->boNullable = !pcol->boNulls || pcol->strNulls.empty() || pcol->strNulls[0] != 'N';
    // A code page of 0 tells _binaryForm to hand out the stored text without conversion. The
    // catalog's own number only decides between 0 and the database's code page, it is not used
    // itself.
    if (_isGraphic(prow->iTypeId))
        pd->usCodePage = pcol->iDbcsCodePage != 0 ? pconn->usDbGraphicCodePage : 0;
    else
        pd->usCodePage = boBinary || pcol->iCodePage == 0 ? 0 : pconn->usDbCodePage;
    return true;
}

// A result column without a catalog column: by its declared SQLite type, or
// by the SQLite type of the value on the first row.
void _describeByStorage(int iStorage, int iTextLen, uint16_t usDbCodePage, db2ColDesc* pd)
{
    // Gives INTEGER, DOUBLE, VARCHAR FOR BIT DATA or VARCHAR. SQLITE_NULL falls into the default
    // branch, so an expression that is NULL on its first row is described as VARCHAR(254).
    switch (iStorage) {
    case SQLITE_INTEGER:
        _setType(pd, *_rowOfId(2), false);
        _sizeColumn(pd, 4, 0);
        break;
    case SQLITE_FLOAT:
        _setType(pd, *_rowOfId(4), false);
        _sizeColumn(pd, 8, 0);
        break;
    case SQLITE_BLOB:
        _setType(pd, *_rowOfId(8), true);
        // The length is that of the first value but at least 254, so a first value of 300 bytes
        // gives 300. Later rows are not examined and may be longer than this.
        _sizeColumn(pd, std::max(254, iTextLen), 0);
        break;
    default:
        _setType(pd, *_rowOfId(8), false);
        _sizeColumn(pd, std::max(254, iTextLen), 0);
        pd->usCodePage = usDbCodePage;
    }
}

int _storageOfDecl(const char* pzcDecl)
{
    std::string str = db2Upper(pzcDecl ? pzcDecl : "");
    // The order of the tests decides when several fragments occur, as in SQLite's own affinity
    // rules: "FLOATING POINT" contains INT and gives SQLITE_INTEGER.
    if (str.find("INT") != str.npos)
        return SQLITE_INTEGER;
    if (str.find("REAL") != str.npos || str.find("DOUB") != str.npos || str.find("FLOA") != str.npos)
        return SQLITE_FLOAT;
    if (str.find("BLOB") != str.npos)
        return SQLITE_BLOB;
    // An empty declaration is how an expression shows itself, and SQLITE_NULL tells _describe to
    // look at the first row. Any other unmatched declaration, such as DECIMAL(9,2), counts as
    // text.
    return str.empty() ? SQLITE_NULL : SQLITE_TEXT;
}

bool _plainName(const char* pzc)
{
    // An absent or empty name is not plain, so such a column ends up unnamed in _describe; so does
    // one named by its expression text, such as A + 1, because of the blanks and the operator.
    if (!pzc || !*pzc)
        return false;
    for (const char* p = pzc; *p; p++)
        if (!(std::isalnum((unsigned char)*p) || *p == '_' || *p == '#' || *p == '@' || *p == '$'))
            return false;
    return true;
}

// Declared ahead of its definition among the value conversions, because _describeConstant needs it
// to tell INTEGER from BIGINT.
bool _parseInteger(std::string_view sv, int64_t* pl);

// A constant of the select list as DB2 types it: a string is CHAR of its
// length (a hexadecimal one of its bytes), an integer INTEGER (BIGINT beyond
// 32 bits), a number with a point DECIMAL of its digits; none of them is
// nullable.
bool _describeConstant(std::string_view sv, uint16_t usDbCodePage, db2ColDesc* pd)
{
    if (sv.size() >= 2 && sv.front() == '\'' && sv.back() == '\'') {
        std::string strValue;
        // Takes the text between the outer quotes and skips the second of each doubled quote:
        // 'it''s' gives it's, four characters, and thus CHAR(4).
        for (size_t u = 1; u + 1 < sv.size(); u++) {
            strValue += sv[u];
            u += sv[u] == '\'' ? 1 : 0;
        }
        _setType(pd, *_rowOfId(7), false);
        // The length is that of the value in the database's code page, since that is the form in
        // which SQL_C_BINARY hands it out; the UTF-8 text can have another number of bytes.
        _sizeColumn(pd, (int)db2CodePageLength(usDbCodePage, strValue), 0);
        pd->usCodePage = usDbCodePage;
        pd->boNullable = false;
        return true;
    }
    // A hexadecimal constant: the bytes its digits give, text of the
    // database's code page as a string constant is.
    if (sv.size() >= 3 && (sv[0] == 'X' || sv[0] == 'x') && sv[1] == '\'' && sv.back() == '\'' && sv.size() % 2 == 1 &&
        std::all_of(sv.begin() + 2, sv.end() - 1, [](char c) { return std::isxdigit((unsigned char)c) != 0; })) {
        _setType(pd, *_rowOfId(7), false);
        // Without X and the two quotes the digits remain, two to a byte: X'C1C2' has size 7 and
        // gives CHAR(2). The odd size asked for above is what guarantees whole pairs of digits.
        _sizeColumn(pd, (int)(sv.size() - 3) / 2, 0);
        pd->usCodePage = usDbCodePage;
        pd->boNullable = false;
        return true;
    }
    size_t uStart = !sv.empty() && (sv[0] == '-' || sv[0] == '+') ? 1 : 0;
    int iDigits = 0, iScale = 0;
    bool boPoint = false;
    // Counts all digits, and those after the point once more as the scale: -12.50 gives four
    // digits and scale 2, so DECIMAL(4,2). A second point or any other character means that the
    // text is no constant.
    for (size_t u = uStart; u < sv.size(); u++) {
        if (sv[u] == '.' && !boPoint)
            boPoint = true;
        else if (!std::isdigit((unsigned char)sv[u]))
            return false;
        else {
            iDigits++;
            iScale += boPoint ? 1 : 0;
        }
    }
    // A lone sign or point has no digits, and 31 is also the most that _packDecimal accepts.
    // Returning false lets _describe go on to its other ways of finding a type.
    if (iDigits == 0 || iDigits > 31)
        return false;
    if (boPoint) {
        _setType(pd, *_rowOfId(3), false);
        _sizeColumn(pd, iDigits, iScale);
    } else {
        int64_t l = 0;
        // Ten digits can still fit 32 bits, so the value decides there: 2147483647 is INTEGER and
        // 2147483648 is BIGINT. More than ten digits are BIGINT without being read.
        bool boBig = iDigits > 10 || !_parseInteger(sv, &l) || l < INT32_MIN || l > INT32_MAX;
        _setType(pd, *_rowOfId(boBig ? 6 : 2), false);
        _sizeColumn(pd, boBig ? 8 : 4, 0);
    }
    pd->boNullable = false;
    return true;
}

// The result type of a call of the client's functions by its outermost
// function, for those whose type does not hang on their operands' lengths:
// the type id, or 0. DECIMAL takes the precision and scale written.
int _functionType(std::string_view sv, int* piPrecision, int* piScale)
{
    // The test for a missing parenthesis comes first and also covers an empty text, for which
    // back() could not be called.
    size_t uOpen = sv.find('(');
    if (uOpen == sv.npos || uOpen == 0 || sv.back() != ')')
        return 0;
    std::string strName = db2Upper(sv.substr(0, uOpen));
    // The outer call must span the whole text: "F(a) + G(b)" is no call of F.
    int iDepth = 0;
    // Parentheses inside string arguments do not count. A doubled quote switches the flag twice
    // and so leaves it as it was.
    bool boQuoted = false;
    for (size_t u = uOpen; u < sv.size(); u++) {
        if (sv[u] == '\'')
            boQuoted = !boQuoted;
        else if (!boQuoted && sv[u] == '(')
            iDepth++;
        else if (!boQuoted && sv[u] == ')' && --iDepth == 0 && u + 1 != sv.size())
            return 0;
    }
    struct Row
    {
        const char* pzcName;
        int iTypeId;
    };
    // Functions whose result type is the same for any operands. They leave precision and scale at
    // what the caller passed in, because _sizeColumn needs neither for these types.
    static const Row arows[] = {
        {"SMALLINT", 1},     {"INTEGER", 2},
        {"INT", 2},          {"YEAR", 2},
        {"MONTH", 2},        {"DAY", 2},
        {"HOUR", 2},         {"MINUTE", 2},
        {"SECOND", 2},       {"MICROSECOND", 2},
        {"DAYS", 2},         {"LENGTH", 2},
        {"BIGINT", 6},       {"DOUBLE", 4},
        {"FLOAT", 4},        {"DOUBLE_PRECISION", 4},
        {"REAL", 5},         {"DATE", 10},
        {"TIME", 11},        {"TIMESTAMP", 12},
        {"ZDB2_GLENGTH", 2}, {"DAYOFMONTH", 2},
        {"DAYOFWEEK", 2},    {"DAYOFYEAR", 2},
        {"QUARTER", 2},      {"MIDNIGHT_SECONDS", 2},
    };
    for (const Row& r : arows)
        if (strName == r.pzcName)
            return r.iTypeId;
    if (strName == "ZDB2_CURRENT") {
        std::string_view svArg = sv.substr(uOpen + 1);
        // The closing quote belongs to the comparison: without it 'TIMESTAMP' would match 'TIME'
        // and be described as a time. Any argument other than the two tested gives a timestamp.
        return svArg.rfind("'DATE'", 0) == 0 ? 10 : svArg.rfind("'TIME'", 0) == 0 ? 11 : 12;
    }
    if (strName == "ZDB2_OP" || strName == "ZDB2_NEG" || strName == "ZDB2_VALUE" || strName == "ZDB2_DIGITS" ||
        strName == "ZDB2_STR" || strName == "ZDB2_ABS" || strName == "ZDB2_CEILING" || strName == "ZDB2_FLOOR" ||
        strName == "ZDB2_SIGN" || strName == "ZDB2_TRUNCATE" || strName == "ZDB2_MOD") {
        // The translator's arithmetic ends with the result's type id,
        // precision and scale as constants.
        int aiTail[3] = {};
        size_t uEnd = sv.size() - 1;
        // Reads the last three arguments from right to left, each ending where the one after it
        // began. A call that ends in ", 3, 15, 2)" fills aiTail with 3, 15 and 2, which is
        // DECIMAL(15,2).
        for (int i = 2; i >= 0; i--) {
            size_t uComma = sv.rfind(',', uEnd - 1);
            if (uComma == sv.npos || uComma < uOpen)
                return 0;
            std::string_view svN = sv.substr(uComma + 1, uEnd - uComma - 1);
            while (!svN.empty() && svN.front() == ' ')
                svN.remove_prefix(1);
            // The number has to use up the whole argument. If one of the three is anything else,
            // the function returns 0 with precision and scale still untouched.
            auto [p, ec] = std::from_chars(svN.data(), svN.data() + svN.size(), aiTail[i]);
            if (ec != std::errc() || p != svN.data() + svN.size())
                return 0;
            uEnd = uComma;
        }
        *piPrecision = aiTail[1];
        *piScale = aiTail[2];
        // An id without a row is turned into 0 here, because _describe dereferences _rowOfId of a
        // nonzero result without testing it.
        return _rowOfId(aiTail[0]) != nullptr ? aiTail[0] : 0;
    }
    if (strName == "DECIMAL" || strName == "DEC") {
        // DECIMAL(x, p[, s]) with constants: the type they write; else 15 digits.
        *piPrecision = 15;
        *piScale = 0;
        // The last two commas bound the candidates for precision and scale. DECIMAL(X, 9, 2) gives
        // 9 and 2, DECIMAL(X, 9) gives 9 and scale 0, and DECIMAL(X) keeps 15 and 0.
        size_t uComma = sv.rfind(',');
        size_t uComma2 = uComma != sv.npos ? sv.rfind(',', uComma - 1) : sv.npos;
        // True only when the text between the two positions is one whole number, blanks aside. In
        // DECIMAL(F(A, B), 5) the piece "B)" fails this, so the comma inside F is not mistaken for
        // that of a precision, and 5 is taken as the precision.
        auto number = [&](size_t uFrom, size_t uTo, int* pi) {
            std::string_view svN = sv.substr(uFrom, uTo - uFrom);
            while (!svN.empty() && svN.front() == ' ')
                svN.remove_prefix(1);
            while (!svN.empty() && svN.back() == ' ')
                svN.remove_suffix(1);
            auto [p, ec] = std::from_chars(svN.data(), svN.data() + svN.size(), *pi);
            return ec == std::errc() && p == svN.data() + svN.size();
        };
        int p = 0, s = 0;
        if (uComma2 != sv.npos && number(uComma2 + 1, uComma, &p) && number(uComma + 1, sv.size() - 1, &s))
            *piPrecision = p, *piScale = s;
        else if (uComma != sv.npos && number(uComma + 1, sv.size() - 1, &p))
            *piPrecision = p;
        return 3;
    }
    return 0;
}

// A result column's name as DB2 gives it: a column's own name as the
// catalog holds it (a delimited name keeps its case and blanks), an
// alias as written when the text delimits it, any other name folded.
std::string _resultName(const std::string& strText, const char* pzcName, const char* pzcOrigin)
{
    std::string strName = pzcName ? pzcName : "";
    // Compared without regard to case but returned in the catalog's spelling, so the result does
    // not depend on how the query wrote the column.
    if (pzcOrigin && db2Upper(strName) == db2Upper(pzcOrigin))
        return pzcOrigin;
    // Rebuilds the name as it would stand between quotation marks, with inner ones doubled, and
    // looks for it in the application's own text. An alias written "Net Pay" is found and kept,
    // while an alias written total is not and becomes TOTAL.
    std::string strDelimited = "\"";
    for (char c : strName)
        strDelimited += c == '"' ? std::string("\"\"") : std::string(1, c);
    strDelimited += '"';
    if (!strName.empty() && strText.find(strDelimited) != std::string::npos)
        return strName;
    return db2Upper(strName);
}

// Each column takes the first answer of this order: the catalog, a constant, a known function, a
// value moved by a duration, the declared type, and last the value on the first row. It runs on a
// freshly prepared statement, before parameters are bound, so markers count as NULL if a row is
// read.
void _describe(db2Conn* pconn, db2Stmt* pstmt)
{
    sqlite3_stmt* pst = pstmt->pstmt;
    int iCount = sqlite3_column_count(pst);
    // Starts from fresh entries, so a field that no branch sets holds its default and nothing of
    // an earlier description shows through.
    pstmt->vDesc.assign(iCount, db2ColDesc{});
    // The first row is read at most once and serves every column that needs it; these two flags
    // remember that it was read and whether there was one.
    bool boPeeked = false;
    bool boHasRow = false;
    for (int i = 0; i < iCount; i++) {
        db2ColDesc& d = pstmt->vDesc[i];
        const char* pzcTable = sqlite3_column_table_name(pst, i);
        const char* pzcOrigin = sqlite3_column_origin_name(pst, i);
        const char* pzcName = sqlite3_column_name(pst, i);
        // An expression without a usable name is reported by its position, counted from 1: the
        // third column gets the name "3" and is flagged as unnamed.
        d.boUnnamed = !pzcOrigin && !_plainName(pzcName);
        d.strName = d.boUnnamed ? std::to_string(i + 1) : _resultName(pstmt->strText, pzcName, pzcOrigin);
        d.strBaseName = pzcOrigin ? pzcOrigin : "";
        if (pzcOrigin && pzcTable) {
            std::string_view svTable(pzcTable);
            // Keeps what follows the first point. Without a point find gives npos, and adding 1
            // wraps it to 0, so the whole name is kept.
            d.strBaseTableName = svTable.substr(svTable.find('.') + 1);
        }
        if (pzcTable && pzcOrigin && _describeFromCatalog(pconn, pzcTable, pzcOrigin, &d))
            continue;
        std::string_view svExpr = pzcName ? pzcName : "";
        if (!pzcOrigin && _describeConstant(svExpr, pconn->usDbCodePage, &d))
            continue;
        int iPrecision = 0, iScale = 0;
        // Only expressions are examined as calls. A real column whose name happens to look like
        // one is left to its declared type.
        int iTypeId = pzcOrigin ? 0 : _functionType(svExpr, &iPrecision, &iScale);
        if (iTypeId == 0 && !pzcOrigin &&
            (db2Upper(svExpr.substr(0, 9)) == "ZDB2_ADD(" || db2Upper(svExpr.substr(0, 12)) == "ZDB2_DURADD(")) {
            // A date, time or timestamp moved by a duration: the first value's
            // form says which.
            if (!boPeeked) {
                boHasRow = sqlite3_step(pst) == SQLITE_ROW;
                boPeeked = true;
            }
            int iLen = boHasRow ? sqlite3_column_bytes(pst, i) : 10;
            // The length of the ISO text tells the types apart: 8 characters are a time, 26 a
            // timestamp, and anything else a date. No row at all, or a NULL with its 0 bytes,
            // therefore also gives a date.
            iTypeId = iLen == 8 ? 11 : iLen == 26 ? 12 : 10;
        }
        if (iTypeId != 0) {
            _setType(&d, *_rowOfId(iTypeId), false);
            // The translator knows whether the operands may be NULL.
            if ((size_t)i < pstmt->vNullable.size() && !pstmt->vNullable[(size_t)i])
                d.boNullable = false;
            // DECIMAL's precision, or a string's length, as the call gives it.
            _sizeColumn(&d, iTypeId == 3 || _isCharacter(iTypeId) || _isGraphic(iTypeId) ? iPrecision : 0, iScale);
            if (_isCharacter(iTypeId))
                d.usCodePage = pconn->usDbCodePage;
            if (_isGraphic(iTypeId))
                d.usCodePage = pconn->usDbGraphicCodePage;
            // A special register always has a value.
            if (db2Upper(svExpr.substr(0, 13)) == "ZDB2_CURRENT(")
                d.boNullable = false;
            continue;
        }
        int iStorage = _storageOfDecl(sqlite3_column_decltype(pst, i));
        int iLen = 0;
        if (iStorage == SQLITE_NULL) {
            // An expression: its first value says what it gives.
            if (!boPeeked) {
                boHasRow = sqlite3_step(pst) == SQLITE_ROW;
                boPeeked = true;
            }
            // Without a row there is nothing to judge by, and the column becomes VARCHAR(254).
            iStorage = boHasRow ? sqlite3_column_type(pst, i) : SQLITE_TEXT;
            if (boHasRow && (iStorage == SQLITE_TEXT || iStorage == SQLITE_BLOB))
                iLen = sqlite3_column_bytes(pst, i);
            if (boHasRow && iStorage == SQLITE_INTEGER) {
                sqlite3_int64 l = sqlite3_column_int64(pst, i);
                // Decided by the first value alone: one outside 32 bits makes the column BIGINT,
                // otherwise _describeByStorage below makes it INTEGER.
                if (l < INT32_MIN || l > INT32_MAX) {
                    _setType(&d, *_rowOfId(6), false);
                    _sizeColumn(&d, 8, 0);
                    continue;
                }
            }
        }
        _describeByStorage(iStorage, iLen, pconn->usDbCodePage, &d);
    }
    // Rewinds the statement, so that the row read for the description is not lost to the execute
    // and no read stays open in SQLite.
    if (boPeeked)
        sqlite3_reset(pst);
}

// SQLite's complaint as an SQLCODE: unknown table or column, or a syntax error.
SQLRETURN _sqliteError(db2Obj* pobj, sqlite3* pdb)
{
    // Copied before anything else, because SQLite's message belongs to the connection and a later
    // call on it can replace the text.
    std::string strMsg = sqlite3_errmsg(pdb);
    static const char* const pzcNoTable = "no such table: ";
    static const char* const pzcNoColumn = "no such column: ";
    if (strMsg.rfind(pzcNoTable, 0) == 0) {
        std::string strName = strMsg.substr(std::strlen(pzcNoTable));
        // The application never wrote the "main." that SQLite puts before a table, so it is
        // dropped from the token.
        if (strName.rfind("main.", 0) == 0)
            strName = strName.substr(5);
        return db2DiagSqlcode(pobj, -204, strName);
    }
    if (strMsg.rfind(pzcNoColumn, 0) == 0)
        return db2DiagSqlcode(pobj, -206, strMsg.substr(std::strlen(pzcNoColumn)));
    // SQLite's parser and expression limits: a statement DB2 finds too complex.
    if (strMsg == "parser stack overflow" || strMsg.rfind("Expression tree is too large", 0) == 0)
        return db2DiagSqlcode(pobj, -101, "");
    // A function that DB2 lacks, or one called with another number of arguments.
    static const char* const pzcNoFunction = "no such function: ";
    static const char* const pzcArguments = "wrong number of arguments to function ";
    if (strMsg.rfind(pzcNoFunction, 0) == 0)
        return db2DiagSqlcode(pobj, -440, db2Upper(strMsg.substr(std::strlen(pzcNoFunction))));
    if (strMsg.rfind(pzcArguments, 0) == 0) {
        std::string strName = strMsg.substr(std::strlen(pzcArguments));
        // SQLite writes the name followed by parentheses, and the token is the part before them: a
        // message that ends in "abs()" yields ABS.
        return db2DiagSqlcode(pobj, -440, db2Upper(strName.substr(0, strName.find('('))));
    }
    // What a registered function refused: "SQLnnnN tokens", DB2's own code.
    int iCode = 0;
    if (strMsg.rfind("SQL", 0) == 0) {
        // The number after SQL carries its minus sign: "SQL-302N X" gives code -302 with the token
        // X. One character after the N is skipped as a separator. A message whose number is not
        // negative, or has no N after it, drops through to -104.
        auto [p, ec] = std::from_chars(strMsg.data() + 3, strMsg.data() + strMsg.size(), iCode);
        if (ec == std::errc() && p < strMsg.data() + strMsg.size() && *p == 'N' && iCode < 0) {
            std::string strTokens = p + 1 < strMsg.data() + strMsg.size() ? std::string(p + 2) : std::string();
            return db2DiagSqlcode(pobj, iCode, strTokens);
        }
    }
    // Whatever matched none of the forms above is reported as a syntax error with SQLite's own
    // words as its token.
    return db2DiagSqlcode(pobj, -104, strMsg);
}

// "FREE LOCATOR" and a list of locator numbers: true with the numbers, or
// false when the text is another statement. A malformed list is an error of
// the statement.
bool _freeLocatorText(const std::string& strText, std::vector<SQLINTEGER>* pv, bool* pboBad)
{
    // The inner size of 8 is exactly LOCATOR and its closing NUL; a longer word would need a wider
    // array.
    static const char kWords[2][8] = {"FREE", "LOCATOR"};
    size_t u = 0;
    auto skipBlanks = [&] {
        while (u < strText.size() && std::isspace((unsigned char)strText[u]))
            u++;
    };
    for (const char* pzcWord : kWords) {
        skipBlanks();
        size_t uLen = std::strlen(pzcWord);
        if (strText.size() - u < uLen || strncasecmp(strText.c_str() + u, pzcWord, uLen) != 0)
            return false;
        u += uLen;
        // A word has to end at a blank or at the end of the text, so FREELOCATOR and FREE LOCATORS
        // are left to the translator as other statements.
        if (u < strText.size() && !std::isspace((unsigned char)strText[u]))
            return false;
    }
    *pboBad = false;
    pv->clear();
    // "FREE LOCATOR 3, 7" gives 3 and 7. An empty list, a comma at the end or anything that is no
    // number sets *pboBad and still returns true, so _compile reports the error and does not
    // translate the text. The numbers read up to then stay in the list but are not used.
    for (;;) {
        skipBlanks();
        SQLINTEGER i = 0;
        auto [pEnd, ec] = std::from_chars(strText.data() + u, strText.data() + strText.size(), i);
        if (ec != std::errc()) {
            *pboBad = true;
            return true;
        }
        pv->push_back(i);
        u = (size_t)(pEnd - strText.data());
        skipBlanks();
        if (u == strText.size())
            return true;
        if (strText[u] != ',') {
            *pboBad = true;
            return true;
        }
        u++;
    }
}

// A statement's text as the server reads it, in UTF-8 of what the
// database's code page holds of the application's text. False when a code
// page has no converter.
bool _serverText(const db2Conn* pconn, const std::string& strApp, std::string* pstrOut, bool* pboSubstituted)
{
    *pboSubstituted = false;
    // With UTF-8 on both sides no character can be lost, so the text is taken over as it stands.
    if (pconn->usAppCodePage == pconn->usDbCodePage && pconn->usDbCodePage == 1208) {
        *pstrOut = strApp;
        return true;
    }
    // Goes through the database's code page and back to UTF-8 on purpose: the first step replaces
    // what that code page lacks, as a server holding the data would. Only substitutions of this
    // first step reach *pboSubstituted.
    std::string strDb;
    if (!db2ConvertSubstituting(pconn->usAppCodePage, pconn->usDbCodePage, strApp, &strDb, pboSubstituted))
        return false;
    bool boBack = false;
    return db2ConvertSubstituting(pconn->usDbCodePage, 1208, strDb, pstrOut, &boBack);
}

// The warning of a text that a substitute replaced a character of.
SQLRETURN _substituted(db2Stmt* pstmt, const db2Conn* pconn)
{
    return db2DiagState(pstmt, "01517",
                        "A character that could not be converted from code page %u to code page %u was replaced "
                        "with a substitute character.",
                        (unsigned)pconn->usAppCodePage, (unsigned)pconn->usDbCodePage);
}

// The catalog reads of a statement's translation and description share one
// read transaction.
SQLRETURN _compile(db2Conn* pconn, db2Stmt* pstmt)
{
    // Makes the call cheap to repeat: prepare, describe and execute all call this, and only the
    // first that succeeds does the work. After a failure the flag stays false and the next call
    // tries again.
    if (pstmt->boCompiled)
        return SQL_SUCCESS;
    db2ReadTxn txn(pconn->pdb);
    bool boBad = false;
    pstmt->boFreeLocator = _freeLocatorText(pstmt->strText, &pstmt->vFreeLocators, &boBad);
    // A FREE LOCATOR text never reaches the translator or SQLite. It counts as compiled once its
    // numbers are read, and _execute handles it by itself.
    if (pstmt->boFreeLocator) {
        if (boBad)
            return db2DiagSqlcode(pstmt, -104, pstmt->strText);
        pstmt->boCompiled = true;
        return SQL_SUCCESS;
    }
    // What a failed compile left is not reused.
    if (pstmt->pstmt) {
        sqlite3_finalize(pstmt->pstmt);
        pstmt->pstmt = nullptr;
    }
    // The server reads the text in the database's code page: what that code
    // page lacks is its substitute, with a warning (SQLite holds its UTF-8).
    std::string strText;
    bool boSubstituted = false;
    // The tokens of a message are joined by the byte FF, here the two code pages between which no
    // conversion exists.
    if (!_serverText(pconn, pstmt->strText, &strText, &boSubstituted))
        return db2DiagSqlcode(pstmt, -332,
                              std::to_string(pconn->usAppCodePage) + "\xFF" + std::to_string(pconn->usDbCodePage));
    SQLRETURN rcText = boSubstituted ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    db2DbStamp stamp;
    bool boStamped = db2CacheStamp(pconn, &stamp);
    // On a hit the translation, the prepare and the description below are all skipped, so the
    // entry has to bring the description with it. Without a stamp the cache is not asked.
    if (boStamped && db2CacheTake(pconn, pstmt, stamp)) {
        pstmt->boCompiled = true;
        return boSubstituted ? _substituted(pstmt, pconn) : SQL_SUCCESS;
    }
    // Remembers the state of the database for which this compile is made; a default stamp stands
    // for none.
    pstmt->stamp = boStamped ? stamp : db2DbStamp{};
    // Has to come before the translation, since the translator and _describe both read catalog
    // columns through pconn->catColumns.
    db2CatBegin(pconn, boStamped, stamp);
    std::string strReason;
    // The code for a refused text unless the translator sets another one.
    int32_t iSqlcode = -104;
    if (!db2TranslateSql(pconn->pdb, &pconn->catColumns, pconn->strAuthId, pconn->usDbCodePage, strText,
                         &pstmt->strSqlite, &strReason, &iSqlcode, &pstmt->vNullable))
        return db2DiagSqlcode(pstmt, iSqlcode, strReason);
    const char* pzcTail = nullptr;
    if (sqlite3_prepare_v2(pconn->pdb, pstmt->strSqlite.c_str(), -1, &pstmt->pstmt, &pzcTail) != SQLITE_OK)
        return _sqliteError(pstmt, pconn->pdb);
    // SQLite reports success but gives no statement for a text that holds only blanks or comments.
    if (!pstmt->pstmt)
        return db2DiagSqlcode(pstmt, -104, "empty statement");
    while (pzcTail && *pzcTail && std::isspace((unsigned char)*pzcTail))
        pzcTail++;
    // SQLite prepares the first statement and points to what follows it. Anything there but blanks
    // and one final semicolon is refused, where it would otherwise be ignored in silence.
    if (pzcTail && *pzcTail && !(*pzcTail == ';' && pzcTail[1] == 0))
        return db2DiagSqlcode(pstmt, -104, pzcTail);
    // Stands before _describe because that may step the statement to see its first row, and a step
    // of a writing statement would already change the database.
    if (!sqlite3_stmt_readonly(pstmt->pstmt))
        return db2DiagSqlcode(pstmt, -551, pconn->strAuthId + "\xFF" + "UPDATE" + "\xFF" + "database");
    _describe(pconn, pstmt);
    pstmt->boCompiled = true;
    return rcText == SQL_SUCCESS ? SQL_SUCCESS : _substituted(pstmt, pconn);
}

db2Conn* _connOf(db2Stmt* pstmt)
{
    // Null covers both an unknown handle and a connection that is not open. Most callers answer it
    // with state 08003.
    db2Conn* pconn = db2ConnGet(pstmt->hParent);
    return pconn && pconn->boConnected ? pconn : nullptr;
}

// ---- Values out ----------------------------------------------------------------

// Decimal text into packed decimal of iPrecision digits with iScale digits
// after the point; sign nibble C or D.
bool _packDecimal(std::string_view sv, int iPrecision, int iScale, unsigned char* pOut)
{
    // These limits also bound the output: 31 digits take 31 / 2 + 1 = 16 bytes, the size of the
    // buffer that _binaryForm provides.
    if (iPrecision < 1 || iPrecision > 31 || iScale < 0 || iScale > iPrecision)
        return false;
    bool boNeg = false;
    size_t i = 0;
    while (i < sv.size() && sv[i] == ' ')
        i++;
    if (i < sv.size() && (sv[i] == '-' || sv[i] == '+'))
        boNeg = sv[i++] == '-';
    std::string strInt, strFrac;
    bool boPoint = false;
    // Collects the digits before and after the point apart. A blank ends the number and what
    // follows it is not looked at; any other character, an exponent included, makes the text
    // invalid.
    for (; i < sv.size(); i++) {
        char c = sv[i];
        if (c == '.' && !boPoint)
            boPoint = true;
        else if (c >= '0' && c <= '9')
            (boPoint ? strFrac : strInt) += c;
        else if (c == ' ')
            break;
        else
            return false;
    }
    if (strInt.empty() && strFrac.empty())
        return false;
    // Leading zeros must not count against the precision: 007 fits DECIMAL(1,0). For a text of
    // zeros only, npos is cut down to the length and the integer part becomes empty.
    strInt.erase(0, std::min(strInt.find_first_not_of('0'), strInt.size()));
    if ((int)strFrac.size() > iScale)
        strFrac.resize(iScale); // truncated, as a cast to fewer decimals does
    strFrac.resize(iScale, '0');
    // Digits lost after the point are accepted, digits lost before it are not: 1234 does not fit
    // DECIMAL(5,2), which has room for three.
    if ((int)strInt.size() > iPrecision - iScale)
        return false;
    // Brings the text to exactly iPrecision digits with the point implied: -12.3 as DECIMAL(5,2)
    // becomes 01230, which is packed as the bytes 01 23 0D.
    std::string strDigits = std::string(iPrecision - iScale - strInt.size(), '0') + strInt + strFrac;
    // An even precision leaves the first nibble empty.
    if (iPrecision % 2 == 0)
        strDigits.insert(0, 1, '0');
    int iBytes = iPrecision / 2 + 1;
    for (int b = 0; b < iBytes; b++) {
        int iHigh = strDigits[2 * b] - '0';
        int iLow = b == iBytes - 1 ? (boNeg ? 0xD : 0xC) : strDigits[2 * b + 1] - '0';
        pOut[b] = (unsigned char)(iHigh << 4 | iLow);
    }
    // A negative value can turn into zero when its decimals are cut, as -0.001 does with scale 2.
    // Zero then gets the positive sign, so that equal values have equal bytes.
    if (boNeg && strDigits.find_first_not_of('0') == std::string::npos)
        pOut[iBytes - 1] = (unsigned char)((pOut[iBytes - 1] & 0xF0) | 0xC);
    return true;
}

bool _parseInteger(std::string_view sv, int64_t* pl)
{
    while (!sv.empty() && sv.front() == ' ')
        sv.remove_prefix(1);
    while (!sv.empty() && sv.back() == ' ')
        sv.remove_suffix(1);
    // Read as a double first, so that texts such as 12.70 or 1E3 are accepted as well; decimals
    // are then cut toward zero, giving 12 and 1000.
    double d;
    auto [p, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), d);
    if (ec != std::errc() || p != sv.data() + sv.size() || !std::isfinite(d))
        return false;
    d = std::trunc(d);
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return false;
    // Integers that a double cannot hold exactly are read as integers.
    int64_t l;
    // A second reading as an integer wins when it uses up the whole text: 9007199254740993 would
    // come out of the double as 9007199254740992. With a point or an exponent it stops early and
    // the truncated double counts.
    auto [p2, ec2] = std::from_chars(sv.data(), sv.data() + sv.size(), l);
    *pl = ec2 == std::errc() && p2 == sv.data() + sv.size() ? l : (int64_t)d;
    return true;
}

// Bytes of a value in the form that SQL_C_BINARY, SQL_C_DBCHAR and the
// locators give: the column's code page, packed DECIMAL, raw binary data.
// The result is in pstmt->strWork or points into SQLite's buffer.
SQLRETURN _binaryForm(db2Stmt* pstmt, int iCol, const db2ColDesc& d, std::string_view* psv)
{
    // The view in *psv holds only until strWork is written again or the SQLite statement moves on,
    // so callers copy the bytes at once.
    sqlite3_stmt* pst = pstmt->pstmt;
    int iStorage = sqlite3_column_type(pst, iCol);
    // Stored bytes are handed out unchanged and before the type is considered, so no conversion
    // and no padding applies to them.
    if (iStorage == SQLITE_BLOB) {
        *psv = std::string_view((const char*)sqlite3_column_blob(pst, iCol), sqlite3_column_bytes(pst, iCol));
        return SQL_SUCCESS;
    }
    // A DECIMAL that SQLite computed as a number (a constant, an integer
    // expression) packs from its text like a stored one.
    if ((iStorage == SQLITE_INTEGER || iStorage == SQLITE_FLOAT) && d.iTypeId != 3) {
        // The described type sets the width, since the application sizes its buffer by the
        // description: SMALLINT gives 2 bytes, INTEGER and REAL 4, DOUBLE 8. An integer of any
        // other type leaves as 8 bytes, and so does a fraction in a column that is not REAL.
        if (d.iTypeId == 5) {
            float f = (float)sqlite3_column_double(pst, iCol);
            pstmt->strWork.assign((const char*)&f, sizeof f);
        } else if (d.iTypeId == 4 || iStorage == SQLITE_FLOAT) {
            double v = sqlite3_column_double(pst, iCol);
            pstmt->strWork.assign((const char*)&v, sizeof v);
        } else if (d.iTypeId == 1) {
            int16_t s = (int16_t)sqlite3_column_int(pst, iCol);
            pstmt->strWork.assign((const char*)&s, sizeof s);
        } else if (d.iTypeId == 2) {
            int32_t l = sqlite3_column_int(pst, iCol);
            pstmt->strWork.assign((const char*)&l, sizeof l);
        } else {
            int64_t l = sqlite3_column_int64(pst, iCol);
            pstmt->strWork.assign((const char*)&l, sizeof l);
        }
        *psv = pstmt->strWork;
        return SQL_SUCCESS;
    }
    std::string_view svText((const char*)sqlite3_column_text(pst, iCol), sqlite3_column_bytes(pst, iCol));
    if (d.iTypeId == 3) {
        // Sixteen bytes hold the longest packed form; after packing the buffer is cut to the
        // column's own size, which is 5 bytes for DECIMAL(9,2).
        pstmt->strWork.resize(16);
        if (!_packDecimal(svText, (int)d.ulColSize, d.sScale, (unsigned char*)pstmt->strWork.data()))
            return db2DiagState(pstmt, "22003", "Numeric value out of range: \"%.*s\" for DECIMAL(%u,%d).",
                                (int)svText.size(), svText.data(), (unsigned)d.ulColSize, (int)d.sScale);
        pstmt->strWork.resize(d.ulColSize / 2 + 1);
        *psv = pstmt->strWork;
        return SQL_SUCCESS;
    }
    // Dates, times and text with code page 0 do not enter here and leave as they are stored.
    if ((_isCharacter(d.iTypeId) || _isGraphic(d.iTypeId)) && d.usCodePage != 0) {
        if (!db2ConvertCodePage(1208, d.usCodePage, svText, &pstmt->strWork))
            return db2DiagState(pstmt, "22021", "Character conversion to code page %u failed.", (unsigned)d.usCodePage);
        // Fixed-length columns keep their length in the code page's blanks:
        // a value whose stored padding is wider in this code page than in
        // its column's loses blanks of it, never a character.
        size_t uWidth = d.iTypeId == 7 || d.iTypeId == 13 ? (size_t)d.iOctetLength : 0;
        const std::string& strBlank = db2CodePageBlank(d.usCodePage, d.iTypeId == 13);
        // Takes off one whole blank at a time, and only while the rest still covers the width:
        // seven bytes that end in two blanks become five for CHAR(5). A value that is too long but
        // does not end in blanks is left alone.
        while (uWidth > 0 && pstmt->strWork.size() >= uWidth + strBlank.size() &&
               pstmt->strWork.compare(pstmt->strWork.size() - strBlank.size(), strBlank.size(), strBlank) == 0)
            pstmt->strWork.resize(pstmt->strWork.size() - strBlank.size());
        // Adds a blank only while a whole one still fits, so that a two-byte blank cannot push a
        // GRAPHIC value past its width.
        while (pstmt->strWork.size() + strBlank.size() <= uWidth)
            pstmt->strWork += strBlank;
        *psv = pstmt->strWork;
        return SQL_SUCCESS;
    }
    *psv = svText;
    return SQL_SUCCESS;
}

// Text of a value for SQL_C_CHAR: the stored text (UTF-8), numbers in their
// shortest exact form, binary data in hex.
void _textForm(db2Stmt* pstmt, int iCol, const db2ColDesc& d, std::string_view* psv)
{
    sqlite3_stmt* pst = pstmt->pstmt;
    int iStorage = sqlite3_column_type(pst, iCol);
    char ac[64];
    if (iStorage == SQLITE_INTEGER) {
        auto [p, ec] = std::to_chars(ac, ac + sizeof ac, (long long)sqlite3_column_int64(pst, iCol));
        pstmt->strWork.assign(ac, p);
        // SQLite drops the decimals of a whole number, so they are put back from the description:
        // 12 with scale 2 becomes 12.00.
        if (d.iTypeId == 3 && d.sScale > 0)
            pstmt->strWork += "." + std::string((size_t)d.sScale, '0');
        *psv = pstmt->strWork;
    } else if (iStorage == SQLITE_FLOAT && d.iTypeId == 3) {
        // A DECIMAL constant that SQLite holds as a double: its written scale.
        std::snprintf(ac, sizeof ac, "%.*f", (int)d.sScale, sqlite3_column_double(pst, iCol));
        pstmt->strWork = ac;
        *psv = pstmt->strWork;
    } else if (iStorage == SQLITE_FLOAT) {
        double v = sqlite3_column_double(pst, iCol);
        // A REAL is narrowed to float first, because the shortest text of the double that holds it
        // would show digits the column never had: 0.1 and not 0.10000000149011612.
        auto [p, ec] =
            d.iTypeId == 5 ? std::to_chars(ac, ac + sizeof ac, (float)v) : std::to_chars(ac, ac + sizeof ac, v);
        pstmt->strWork.assign(ac, p);
        *psv = pstmt->strWork;
    } else if (iStorage == SQLITE_BLOB && _isCharacter(d.iTypeId) && !d.boForBitData && d.usCodePage != 0 &&
               db2ConvertCodePage(d.usCodePage, 1208,
                                  std::string_view((const char*)sqlite3_column_blob(pst, iCol),
                                                   (size_t)sqlite3_column_bytes(pst, iCol)),
                                  &pstmt->strWork)) {
        // The bytes of a hexadecimal constant are text of its code page.
        *psv = pstmt->strWork;
    } else if (iStorage == SQLITE_BLOB) {
        const unsigned char* p = (const unsigned char*)sqlite3_column_blob(pst, iCol);
        int n = sqlite3_column_bytes(pst, iCol);
        static const char acHex[] = "0123456789ABCDEF";
        // Two digits for each byte, high half first, so the byte 1F becomes the text 1F.
        pstmt->strWork.resize(2 * (size_t)n);
        for (int i = 0; i < n; i++) {
            pstmt->strWork[2 * i] = acHex[p[i] >> 4];
            pstmt->strWork[2 * i + 1] = acHex[p[i] & 15];
        }
        *psv = pstmt->strWork;
    } else {
        *psv = std::string_view((const char*)sqlite3_column_text(pst, iCol), sqlite3_column_bytes(pst, iCol));
    }
}

// Indicators lie where the caller's row layout puts them, at any address.
void _setIndicator(SQLINTEGER* piIndicator, SQLINTEGER iValue)
{
    std::memcpy(piIndicator, &iValue, sizeof iValue);
}

// Copies a string form into the caller's buffer: a closing NUL (two for
// SQL_C_DBCHAR) when the environment asks for one, truncation reported.
SQLRETURN _putBytes(db2Stmt* pstmt, const db2ColBind& b, std::string_view sv, size_t uNul)
{
    // The full length, set before anything is cut, so that after a truncation the application can
    // see how much room the value needs.
    if (b.piIndicator)
        _setIndicator(b.piIndicator, (SQLINTEGER)sv.size());
    // An indicator bound without a buffer is a way to ask for the length alone, so nothing is cut
    // and no warning is due.
    if (!b.pValue)
        return SQL_SUCCESS;
    // SQLBindCol refuses a negative size, but SQLGetSubString hands its size on unchecked; here it
    // counts as no room.
    size_t uRoom = b.iValueMax > 0 ? (size_t)b.iValueMax : 0;
    size_t uCap = uRoom >= uNul ? uRoom - uNul : 0;
    size_t uCopy = std::min(sv.size(), uCap);
    // Keeps two-byte characters whole: a buffer of 7 with a closing pair of NULs has 5 bytes left,
    // of which 4 are used.
    if (uNul == 2)
        uCopy &= ~(size_t)1;
    // An empty value may come without bytes at all (SQLite gives no pointer
    // for an empty BLOB).
    if (uCopy > 0)
        std::memcpy(b.pValue, sv.data(), uCopy);
    // The terminator is written only if the buffer has room for it. HELLO into 5 bytes gives HELL
    // and a NUL, with 5 in the indicator and state 01004.
    if (uNul && uRoom >= uNul)
        std::memset((char*)b.pValue + uCopy, 0, uNul);
    if (uCopy < sv.size())
        return db2DiagState(pstmt, "01004", "String data, right truncated.");
    return SQL_SUCCESS;
}

SQLRETURN _putValue(db2Conn* pconn, db2Stmt* pstmt, int iCol, const db2ColBind& b)
{
    sqlite3_stmt* pst = pstmt->pstmt;
    const db2ColDesc& d = pstmt->vDesc[iCol];
    int iStorage = sqlite3_column_type(pst, iCol);
    // Handled before the C type, since it is the same for all of them. The value buffer is not
    // touched, and without an indicator a NULL could not be told from data, so that is an error.
    if (iStorage == SQLITE_NULL) {
        if (!b.piIndicator)
            return db2DiagState(pstmt, "22002", "Indicator variable required but not supplied (column %d).", iCol + 1);
        _setIndicator(b.piIndicator, SQL_NULL_DATA);
        return SQL_SUCCESS;
    }
    switch (b.sCType) {
    case SQL_C_SHORT:
    case SQL_C_LONG:
    case SQL_C_SBIGINT: {
        int64_t l;
        if (iStorage == SQLITE_INTEGER) {
            l = sqlite3_column_int64(pst, iCol);
        } else {
            // Values that SQLite does not hold as an integer go through their text, so a DECIMAL
            // stored as 12.70 arrives as 12.
            std::string_view sv((const char*)sqlite3_column_text(pst, iCol), sqlite3_column_bytes(pst, iCol));
            if (!_parseInteger(sv, &l))
                return db2DiagState(pstmt, "22018", "Invalid character value for cast (column %d).", iCol + 1);
        }
        // The range of the C type is tested before the narrowing casts below, so a value that is
        // too large is reported as 22003 and not cut to its low bits.
        int64_t lMin = b.sCType == SQL_C_SHORT ? INT16_MIN : b.sCType == SQL_C_LONG ? INT32_MIN : INT64_MIN;
        int64_t lMax = b.sCType == SQL_C_SHORT ? INT16_MAX : b.sCType == SQL_C_LONG ? INT32_MAX : INT64_MAX;
        if (l < lMin || l > lMax)
            return db2DiagState(pstmt, "22003", "Numeric value out of range (column %d).", iCol + 1);
        if (b.pValue) {
            if (b.sCType == SQL_C_SHORT) {
                // Copied byte by byte because the bound address need not be aligned for the type.
                int16_t s = (int16_t)l;
                std::memcpy(b.pValue, &s, sizeof s);
            } else if (b.sCType == SQL_C_LONG) {
                int32_t i = (int32_t)l;
                std::memcpy(b.pValue, &i, sizeof i);
            } else {
                std::memcpy(b.pValue, &l, sizeof l);
            }
        }
        if (b.piIndicator)
            _setIndicator(b.piIndicator, b.sCType == SQL_C_SHORT ? 2 : b.sCType == SQL_C_LONG ? 4 : 8);
        return SQL_SUCCESS;
    }
    case SQL_C_DOUBLE:
    case SQL_C_FLOAT: {
        double v;
        if (iStorage == SQLITE_INTEGER || iStorage == SQLITE_FLOAT) {
            v = sqlite3_column_double(pst, iCol);
        } else {
            std::string_view sv((const char*)sqlite3_column_text(pst, iCol), sqlite3_column_bytes(pst, iCol));
            // The text has to be a number to its last character; a remainder that is no part of it
            // refuses the value.
            auto [p, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), v);
            if (ec != std::errc() || p != sv.data() + sv.size())
                return db2DiagState(pstmt, "22018", "Invalid character value for cast (column %d).", iCol + 1);
        }
        if (b.pValue) {
            if (b.sCType == SQL_C_FLOAT) {
                float f = (float)v;
                std::memcpy(b.pValue, &f, sizeof f);
            } else {
                std::memcpy(b.pValue, &v, sizeof v);
            }
        }
        if (b.piIndicator)
            _setIndicator(b.piIndicator, b.sCType == SQL_C_FLOAT ? 4 : 8);
        return SQL_SUCCESS;
    }
    case SQL_C_CHAR: {
        std::string_view sv;
        _textForm(pstmt, iCol, d, &sv);
        // Text reaches the application in its own code page; a character
        // it lacks becomes its substitute.
        bool boSubstituted = false;
        // The converted text goes to strAppText and not to strWork, because sv may point into
        // strWork and the conversion would overwrite its own source. With an application in UTF-8
        // the call is skipped and sv is used directly.
        if (pconn->usAppCodePage != 1208 &&
            !db2ConvertSubstituting(1208, pconn->usAppCodePage, sv, &pstmt->strAppText, &boSubstituted))
            return db2DiagSqlcode(pstmt, -332, "1208\xFF" + std::to_string(pconn->usAppCodePage));
        return _putBytes(pstmt, b, pconn->usAppCodePage != 1208 ? std::string_view(pstmt->strAppText) : sv,
                         pstmt->boOutputNts ? 1 : 0);
    }
    case SQL_C_BINARY:
    case SQL_C_DBCHAR: {
        std::string_view sv;
        SQLRETURN rc = _binaryForm(pstmt, iCol, d, &sv);
        if (rc != SQL_SUCCESS)
            return rc;
        // Only SQL_C_DBCHAR gets a terminator. SQL_C_BINARY data may hold zeros of its own, and
        // its length is known from the indicator alone.
        return _putBytes(pstmt, b, sv, b.sCType == SQL_C_DBCHAR && pstmt->boOutputNts ? 2 : 0);
    }
    case SQL_C_BLOB_LOCATOR:
    case SQL_C_CLOB_LOCATOR:
    case SQL_C_DBCLOB_LOCATOR: {
        int iWanted = b.sCType == SQL_C_BLOB_LOCATOR ? 16 : b.sCType == SQL_C_CLOB_LOCATOR ? 17 : 18;
        bool boBlobStored = iStorage == SQLITE_BLOB;
        // A locator has to be of the column's own LOB type. The one exception is a BLOB locator,
        // which is also given for any value that SQLite stores as bytes.
        if (d.iTypeId != iWanted && !(iWanted == 16 && boBlobStored))
            return db2DiagState(pstmt, "07006", "Restricted data type attribute violation (column %d).", iCol + 1);
        std::string_view sv;
        SQLRETURN rc = _binaryForm(pstmt, iCol, d, &sv);
        if (rc != SQL_SUCCESS)
            return rc;
        SQLINTEGER iLocator = pconn->iNextLocator++;
        // The connection keeps a copy of the whole value in its outgoing form, so the locator
        // still works after the cursor has moved on. The owner recorded with it lets
        // db2ConnDropLobs find it when the statement is prepared or executed again.
        pconn->mapLobs[iLocator] = db2Lob{std::string(sv), b.sCType, pstmt->hSelf};
        if (b.pValue)
            std::memcpy(b.pValue, &iLocator, sizeof iLocator);
        if (b.piIndicator)
            _setIndicator(b.piIndicator, sizeof iLocator);
        return SQL_SUCCESS;
    }
    }
    return db2DiagState(pstmt, "HY003", "Program type %d out of range.", (int)b.sCType);
}

// ---- Parameters in ----------------------------------------------------------------

SQLRETURN _bindParameters(db2Stmt* pstmt)
{
    sqlite3_stmt* pst = pstmt->pstmt;
    // SQLite keeps bindings across a reset, so the values of an earlier execute are removed before
    // the new ones are set.
    sqlite3_clear_bindings(pst);
    int iCount = sqlite3_bind_parameter_count(pst);
    for (int i = 1; i <= iCount; i++) {
        // SQLite counts parameters from 1 and vParams from 0. Each marker of the statement needs a
        // binding, while bindings beyond the last marker are ignored.
        if ((size_t)i > pstmt->vParams.size() || !pstmt->vParams[i - 1].boBound)
            return db2DiagState(pstmt, "07002", "COUNT field incorrect: parameter %d is not bound.", i);
        const db2ParamBind& p = pstmt->vParams[i - 1];
        // Tested before the buffer, so that a NULL can be passed with no buffer at all.
        if (p.piLength && *p.piLength == SQL_NULL_DATA) {
            sqlite3_bind_null(pst, i);
            continue;
        }
        if (!p.pValue)
            return db2DiagState(pstmt, "HY009", "Invalid argument value: parameter %d has no buffer.", i);
        switch (p.sCType) {
        case SQL_C_CHAR: {
            size_t uLen;
            // Without a length the text ends at its NUL. When a buffer size was given the search
            // stops there, so a full buffer without a NUL is not read past its end.
            if (!p.piLength || *p.piLength == SQL_NTS)
                uLen =
                    p.iValueMax > 0 ? strnlen((const char*)p.pValue, p.iValueMax) : std::strlen((const char*)p.pValue);
            else if (*p.piLength >= 0)
                uLen = *p.piLength;
            else
                return db2DiagState(pstmt, "HY090", "Invalid string or buffer length (parameter %d).", i);
            // Text of the application's code page, read as the database
            // holds it (a character it lacks becomes its substitute), in
            // the UTF-8 that SQLite holds.
            std::string_view svValue((const char*)p.pValue, uLen);
            // Declared outside the block below because svValue points into it until SQLite has
            // taken its copy.
            std::string strUtf8;
            bool boSubstituted = false;
            const db2Conn* pconn = _connOf(pstmt);
            if (pconn != nullptr) {
                if (!_serverText(pconn, std::string(svValue), &strUtf8, &boSubstituted))
                    return db2DiagSqlcode(pstmt, -332,
                                          std::to_string(pconn->usAppCodePage) + "\xFF" +
                                              std::to_string(pconn->usDbCodePage));
                svValue = strUtf8;
            }
            sqlite3_bind_text(pst, i, svValue.data(), (int)svValue.size(), SQLITE_TRANSIENT);
            break;
        }
        case SQL_C_BINARY: {
            // Bytes have no terminator, so without a length the buffer size is taken, and SQL_NTS
            // is refused with the other negative lengths.
            SQLINTEGER iLen = p.piLength ? *p.piLength : p.iValueMax;
            if (iLen < 0)
                return db2DiagState(pstmt, "HY090", "Invalid string or buffer length (parameter %d).", i);
            sqlite3_bind_blob(pst, i, p.pValue, iLen, SQLITE_TRANSIENT);
            break;
        }
        case SQL_C_SHORT: {
            // The value is read from the application's buffer now, at the execute, and by copy
            // because its address may be unaligned.
            int16_t s;
            std::memcpy(&s, p.pValue, sizeof s);
            sqlite3_bind_int(pst, i, s);
            break;
        }
        case SQL_C_LONG: {
            int32_t l;
            std::memcpy(&l, p.pValue, sizeof l);
            sqlite3_bind_int(pst, i, l);
            break;
        }
        case SQL_C_SBIGINT: {
            int64_t l;
            std::memcpy(&l, p.pValue, sizeof l);
            sqlite3_bind_int64(pst, i, l);
            break;
        }
        case SQL_C_DOUBLE: {
            double v;
            std::memcpy(&v, p.pValue, sizeof v);
            sqlite3_bind_double(pst, i, v);
            break;
        }
        case SQL_C_FLOAT: {
            float f;
            std::memcpy(&f, p.pValue, sizeof f);
            sqlite3_bind_double(pst, i, f);
            break;
        }
        default: return db2DiagState(pstmt, "HY003", "Program type %d out of range (parameter %d).", (int)p.sCType, i);
        }
    }
    return SQL_SUCCESS;
}

// Sets *prc only when it returns null. The pointer leads into the connection's map and goes stale
// when the entry is erased, by FREE LOCATOR or by db2ConnDropLobs.
db2Lob* _lob(db2Stmt* pstmt, SQLSMALLINT sLocatorCType, SQLINTEGER iLocator, SQLRETURN* prc)
{
    db2Conn* pconn = _connOf(pstmt);
    if (!pconn) {
        *prc = db2DiagState(pstmt, "08003", "Connection is closed.");
        return nullptr;
    }
    auto it = pconn->mapLobs.find(iLocator);
    if (it == pconn->mapLobs.end()) {
        *prc = db2DiagState(pstmt, "0F001", "Invalid LOB locator %d.", (int)iLocator);
        return nullptr;
    }
    // A locator has to be used with the type under which SQLFetch gave it out, because that type
    // decides whether lengths and positions count bytes or pairs of bytes.
    if (it->second.sLocatorCType != sLocatorCType) {
        *prc = db2DiagState(pstmt, "07006", "Locator %d is not of locator type %d.", (int)iLocator, (int)sLocatorCType);
        return nullptr;
    }
    return &it->second;
}

} // namespace

void db2ConnDropLobs(db2Conn* pconn, SQLHSTMT hstmt)
{
    // The iterator moves on by the result of erase, since the erased one is no longer valid.
    // Fetching does not call this, so locators of earlier rows last until the statement is
    // prepared or executed again.
    for (auto it = pconn->mapLobs.begin(); it != pconn->mapLobs.end();) {
        if (it->second.hOwner == hstmt)
            it = pconn->mapLobs.erase(it);
        else
            ++it;
    }
}

namespace {

SQLRETURN _prepare(db2Stmt* pstmt, SQLHSTMT hstmt, SQLCHAR* szSqlStr, SQLINTEGER cbSqlStr, std::string& strDetail)
{
    db2Conn* pconn = _connOf(pstmt);
    if (!pconn)
        return db2DiagState(pstmt, "08003", "Connection is closed.");
    if (!szSqlStr || (cbSqlStr < 0 && cbSqlStr != SQL_NTS))
        return db2DiagState(pstmt, "HY090", "Invalid string or buffer length.");
    size_t uLen = cbSqlStr == SQL_NTS ? std::strlen((const char*)szSqlStr) : (size_t)cbSqlStr;
    // Comes before the text and the flags below are replaced, because it has to see the statement
    // as its last prepare left it.
    db2CacheGive(pconn, pstmt);
    db2ConnDropLobs(pconn, hstmt);
    pstmt->strText.assign((const char*)szSqlStr, uLen);
    pstmt->boFreeLocator = false;
    pstmt->boPrepared = pstmt->boCompiled = pstmt->boExecuted = false;
    pstmt->boAtEnd = pstmt->boRowPending = false;
    pstmt->vDesc.clear();
    strDetail = "\"" + pstmt->strText + "\"";
    // Set before the compile, since a deferred prepare ends here. Errors in the text then show up
    // at the first describe or execute.
    pstmt->boPrepared = true;
    if (pstmt->boDeferredPrepare)
        return SQL_SUCCESS;
    SQLRETURN rc = _compile(pconn, pstmt);
    // A failure at once leaves nothing prepared. When a deferred compile fails later, the flag
    // stays set and the next call compiles the text anew.
    if (rc == SQL_ERROR)
        pstmt->boPrepared = false;
    return rc;
}

} // namespace

SQLRETURN SQLPrepare(SQLHSTMT hstmt, SQLCHAR* szSqlStr, SQLINTEGER cbSqlStr)
{
    db2Stmt* pstmt = db2StmtGet(hstmt);
    return db2Run("SQLPrepare", nullptr, pstmt, hstmt, [&](std::string& strDetail) -> SQLRETURN {
        return _prepare(pstmt, hstmt, szSqlStr, cbSqlStr, strDetail);
    });
}

SQLRETURN SQLSetStmtAttr(SQLHSTMT hstmt, SQLINTEGER fAttribute, SQLPOINTER pValue, SQLINTEGER cbValue)
{
    db2Stmt* pstmt = db2StmtGet(hstmt);
    return db2Run("SQLSetStmtAttr", nullptr, pstmt, hstmt, [&](std::string& strDetail) -> SQLRETURN {
        // The value travels in the pointer itself and is not read from memory.
        intptr_t iValue = (intptr_t)pValue;
        strDetail = std::to_string(fAttribute) + ", " + std::to_string((long)iValue);
        if (fAttribute != SQL_ATTR_DEFERRED_PREPARE)
            return db2DiagState(pstmt, "HY092", "Invalid attribute %d.", (int)fAttribute);
        if (iValue != SQL_DEFERRED_PREPARE_ON && iValue != SQL_DEFERRED_PREPARE_OFF)
            return db2DiagState(pstmt, "HY024", "Invalid attribute value %ld.", (long)iValue);
        // Looked at by _prepare only, so a change affects the next SQLPrepare and not a statement
        // that is already prepared.
        pstmt->boDeferredPrepare = iValue == SQL_DEFERRED_PREPARE_ON;
        return SQL_SUCCESS;
    });
}

SQLRETURN SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT fParamType, SQLSMALLINT fCType,
                           SQLSMALLINT fSqlType, SQLUINTEGER cbColDef, SQLSMALLINT ibScale, SQLPOINTER rgbValue,
                           SQLINTEGER cbValueMax, SQLINTEGER* pcbValue)
{
    db2Stmt* pstmt = db2StmtGet(hstmt);
    return db2Run("SQLBindParameter", nullptr, pstmt, hstmt, [&](std::string& strDetail) -> SQLRETURN {
        strDetail = std::to_string(ipar) + ", C " + std::to_string(fCType) + ", SQL " + std::to_string(fSqlType) +
                    ", " + std::to_string(cbColDef);
        if (ipar < 1)
            return db2DiagState(pstmt, "07009", "Invalid parameter number %u.", (unsigned)ipar);
        if (fParamType != SQL_PARAM_INPUT)
            return db2DiagState(pstmt, "HY105", "Invalid parameter type %d.", (int)fParamType);
        switch (fCType) {
        case SQL_C_CHAR:
        case SQL_C_BINARY:
        case SQL_C_SHORT:
        case SQL_C_LONG:
        case SQL_C_SBIGINT:
        case SQL_C_DOUBLE:
        case SQL_C_FLOAT: break;
        default: return db2DiagState(pstmt, "HY003", "Program type %d out of range.", (int)fCType);
        }
        // Parameters may be bound in any order. Binding number 3 first also creates entries 1 and
        // 2, which have to count as unbound until their own calls come.
        if (pstmt->vParams.size() < ipar)
            pstmt->vParams.resize(ipar);
        // Stores addresses, not values: buffer and length are read at each execute, so both have
        // to stay valid until then, and a new value needs no new binding.
        pstmt->vParams[ipar - 1] = db2ParamBind{true, fCType, fSqlType, rgbValue, cbValueMax, pcbValue};
        return SQL_SUCCESS;
    });
}

SQLRETURN SQLNumResultCols(SQLHSTMT hstmt, SQLSMALLINT* pccol)
{
    db2Stmt* pstmt = db2StmtGet(hstmt);
    return db2Run("SQLNumResultCols", nullptr, pstmt, hstmt, [&](std::string& strDetail) -> SQLRETURN {
        db2Conn* pconn = _connOf(pstmt);
        if (!pconn)
            return db2DiagState(pstmt, "08003", "Connection is closed.");
        if (!pstmt->boPrepared)
            return db2DiagState(pstmt, "HY010", "Function sequence error: no statement prepared.");
        SQLRETURN rc = _compile(pconn, pstmt);
        if (rc == SQL_ERROR)
            return rc;
        // A FREE LOCATOR statement reports 0, because _prepare emptied vDesc and its compile
        // describes nothing.
        if (pccol)
            *pccol = (SQLSMALLINT)pstmt->vDesc.size();
        strDetail = "-> " + std::to_string(pstmt->vDesc.size());
        return rc;
    });
}

// The description of a result column, compiling a deferred statement first.
static const db2ColDesc* _column(db2Stmt* pstmt, SQLUSMALLINT icol, SQLRETURN* prc)
{
    db2Conn* pconn = _connOf(pstmt);
    if (!pconn) {
        *prc = db2DiagState(pstmt, "08003", "Connection is closed.");
        return nullptr;
    }
    if (!pstmt->boPrepared) {
        *prc = db2DiagState(pstmt, "HY010", "Function sequence error: no statement prepared.");
        return nullptr;
    }
    *prc = _compile(pconn, pstmt);
    if (*prc == SQL_ERROR)
        return nullptr;
    // Columns count from 1. A statement without result columns fails here for every index.
    if (icol < 1 || icol > pstmt->vDesc.size()) {
        *prc = db2DiagState(pstmt, "07009", "Invalid descriptor index %u.", (unsigned)icol);
        return nullptr;
    }
    return &pstmt->vDesc[icol - 1];
}

SQLRETURN SQLDescribeCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLCHAR* szColName, SQLSMALLINT cbColNameMax,
                         SQLSMALLINT* pcbColName, SQLSMALLINT* pfSqlType, SQLUINTEGER* pcbColDef, SQLSMALLINT* pibScale,
                         SQLSMALLINT* pfNullable)
{
    db2Stmt* pstmt = db2StmtGet(hstmt);
    return db2Run("SQLDescribeCol", nullptr, pstmt, hstmt, [&](std::string& strDetail) -> SQLRETURN {
        SQLRETURN rc;
        const db2ColDesc* pd = _column(pstmt, icol, &rc);
        strDetail = std::to_string(icol);
        if (!pd)
            return rc;
        strDetail += " -> \"" + pd->strName + "\" " + std::to_string(pd->sSqlType) + " " +
                     std::to_string(pd->ulColSize) + "," + std::to_string(pd->sScale);
        if (pfSqlType)
            *pfSqlType = pd->sSqlType;
        if (pcbColDef)
            *pcbColDef = pd->ulColSize;
        if (pibScale)
            *pibScale = pd->sScale;
        if (pfNullable)
            *pfNullable = pd->boNullable ? SQL_NULLABLE : SQL_NO_NULLS;
        // The full length of the name, even when the copy below is shorter, so that the
        // application can tell how large a buffer it needs.
        if (pcbColName)
            *pcbColName = (SQLSMALLINT)pd->strName.size();
        if (szColName && cbColNameMax > 0) {
            // One byte is kept for the closing NUL: AMOUNT into a buffer of 6 gives AMOUN and
            // state 01004.
            size_t uCopy = std::min<size_t>(pd->strName.size(), cbColNameMax - 1);
            std::memcpy(szColName, pd->strName.data(), uCopy);
            szColName[uCopy] = 0;
            if (uCopy < pd->strName.size())
                return db2DiagState(pstmt, "01004", "String data, right truncated.");
        }
        return rc;
    });
}

SQLRETURN SQLColAttribute(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLUSMALLINT fDescType, SQLPOINTER rgbDesc,
                          SQLSMALLINT cbDescMax, SQLSMALLINT* pcbDesc, SQLINTEGER* pfDesc)
{
    db2Stmt* pstmt = db2StmtGet(hstmt);
    return db2Run("SQLColAttribute", nullptr, pstmt, hstmt, [&](std::string& strDetail) -> SQLRETURN {
        SQLRETURN rc;
        const db2ColDesc* pd = _column(pstmt, icol, &rc);
        strDetail = std::to_string(icol) + ", " + std::to_string(fDescType);
        if (!pd)
            return rc;
        SQLINTEGER iValue = 0;
        switch (fDescType) {
        case SQL_DESC_OCTET_LENGTH: iValue = pd->iOctetLength; break;
        case SQL_DESC_NULLABLE: iValue = pd->boNullable ? SQL_NULLABLE : SQL_NO_NULLS; break;
        case SQL_DESC_UNNAMED: iValue = pd->boUnnamed ? SQL_UNNAMED : SQL_NAMED; break;
        // The text fields return through rgbDesc and pcbDesc and leave *pfDesc alone; the numeric
        // ones above break out of the switch and do the reverse.
        case SQL_DESC_TYPE_NAME:
        case SQL_DESC_BASE_COLUMN_NAME:
        case SQL_DESC_BASE_TABLE_NAME: {
            const std::string& str = fDescType == SQL_DESC_TYPE_NAME          ? pd->strTypeName
                                     : fDescType == SQL_DESC_BASE_COLUMN_NAME ? pd->strBaseName
                                                                              : pd->strBaseTableName;
            if (pcbDesc)
                *pcbDesc = (SQLSMALLINT)str.size();
            if (rgbDesc && cbDescMax > 0) {
                size_t uCopy = std::min<size_t>(str.size(), cbDescMax - 1);
                std::memcpy(rgbDesc, str.data(), uCopy);
                ((char*)rgbDesc)[uCopy] = 0;
                if (uCopy < str.size())
                    return db2DiagState(pstmt, "01004", "String data, right truncated.");
            }
            strDetail += " -> \"" + str + "\"";
            return rc;
        }
        default: return db2DiagState(pstmt, "HY091", "Invalid descriptor field %u.", (unsigned)fDescType);
        }
        if (pfDesc)
            *pfDesc = iValue;
        strDetail += " -> " + std::to_string(iValue);
        return rc;
    });
}

SQLRETURN SQLBindCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue, SQLINTEGER cbValueMax,
                     SQLINTEGER* pcbValue)
{
    db2Stmt* pstmt = db2StmtGet(hstmt);
    return db2Run("SQLBindCol", nullptr, pstmt, hstmt, [&](std::string& strDetail) -> SQLRETURN {
        strDetail = std::to_string(icol) + ", C " + std::to_string(fCType) + ", " + std::to_string(cbValueMax);
        if (icol < 1)
            return db2DiagState(pstmt, "07009", "Invalid descriptor index %u.", (unsigned)icol);
        // The same types that _putValue can deliver. A type added here without a branch there
        // would be accepted now and fail at each fetch.
        switch (fCType) {
        case SQL_C_CHAR:
        case SQL_C_BINARY:
        case SQL_C_DBCHAR:
        case SQL_C_SHORT:
        case SQL_C_LONG:
        case SQL_C_SBIGINT:
        case SQL_C_DOUBLE:
        case SQL_C_FLOAT:
        case SQL_C_BLOB_LOCATOR:
        case SQL_C_CLOB_LOCATOR:
        case SQL_C_DBCLOB_LOCATOR: break;
        default: return db2DiagState(pstmt, "HY003", "Program type %d out of range.", (int)fCType);
        }
        if (cbValueMax < 0)
            return db2DiagState(pstmt, "HY090", "Invalid string or buffer length.");
        // Columns may be bound in any order and before the statement is prepared, so the number is
        // not checked against the result; SQLFetch ignores bindings beyond its last column.
        if (pstmt->vCols.size() < icol)
            pstmt->vCols.resize(icol);
        // Neither buffer nor indicator: the column is unbound.
        pstmt->vCols[icol - 1] = db2ColBind{rgbValue || pcbValue, fCType, rgbValue, cbValueMax, pcbValue};
        return SQL_SUCCESS;
    });
}

namespace {

// Frees the locators of a FREE LOCATOR statement, whichever statement of the
// connection produced them; an unknown one fails the statement and frees none.
SQLRETURN _freeLocators(db2Conn* pconn, db2Stmt* pstmt)
{
    // All numbers are checked before the first is erased, which is what makes the statement free
    // all or none. A number that is listed twice passes, and its second erase finds nothing to do.
    for (SQLINTEGER iLocator : pstmt->vFreeLocators)
        if (pconn->mapLobs.find(iLocator) == pconn->mapLobs.end())
            return db2DiagState(pstmt, "0F001", "Invalid LOB locator %d.", (int)iLocator);
    for (SQLINTEGER iLocator : pstmt->vFreeLocators)
        pconn->mapLobs.erase(iLocator);
    pstmt->boExecuted = true;
    // There are no rows to deliver. SQLFetch refuses such a statement with 24000 in any case.
    pstmt->boAtEnd = true;
    return SQL_SUCCESS;
}

SQLRETURN _execute(db2Stmt* pstmt, SQLHSTMT hstmt)
{
    db2Conn* pconn = _connOf(pstmt);
    if (!pconn)
        return db2DiagState(pstmt, "08003", "Connection is closed.");
    if (!pstmt->boPrepared)
        return db2DiagState(pstmt, "HY010", "Function sequence error: no statement prepared.");
    SQLRETURN rcCompile = _compile(pconn, pstmt);
    if (rcCompile == SQL_ERROR)
        return rcCompile;
    SQLRETURN rc = SQL_SUCCESS;
    db2Env* penv = db2EnvGet(pconn->hParent);
    // Taken from the environment at each execute and then used by all fetches of this result, so a
    // later change there does not affect an open cursor. Without an environment strings are
    // terminated.
    pstmt->boOutputNts = !penv || penv->boOutputNts;
    // Leaves before the steps below, which need a SQLite statement that FREE LOCATOR does not
    // have.
    if (pstmt->boFreeLocator)
        return _freeLocators(pconn, pstmt);
    db2ConnDropLobs(pconn, hstmt);
    // Has to come before the parameters are bound: SQLite refuses to bind to a statement that has
    // been stepped and not reset.
    sqlite3_reset(pstmt->pstmt);
    // Cleared before anything can fail, so that after an error in binding or in the first step
    // SQLFetch reports an invalid cursor and does not go on with the old result.
    pstmt->boExecuted = pstmt->boAtEnd = pstmt->boRowPending = false;
    rc = _bindParameters(pstmt);
    if (rc != SQL_SUCCESS)
        return rc;
    // The first step runs here so that errors of the query belong to the
    // execute, as with a server that opens the cursor.
    int iStep = sqlite3_step(pstmt->pstmt);
    // The row is already current in SQLite. The flag makes the first SQLFetch deliver it without
    // another step, which would skip it.
    if (iStep == SQLITE_ROW)
        pstmt->boRowPending = true;
    else if (iStep == SQLITE_DONE)
        pstmt->boAtEnd = true;
    else
        return _sqliteError(pstmt, pconn->pdb);
    pstmt->boExecuted = true;
    // Carries the warning about substituted characters when a deferred statement was compiled by
    // this call.
    return rcCompile;
}

} // namespace

SQLRETURN SQLExecute(SQLHSTMT hstmt)
{
    db2Stmt* pstmt = db2StmtGet(hstmt);
    return db2Run("SQLExecute", nullptr, pstmt, hstmt,
                  [&](std::string&) -> SQLRETURN { return _execute(pstmt, hstmt); });
}

SQLRETURN SQLExecDirect(SQLHSTMT hstmt, SQLCHAR* szSqlStr, SQLINTEGER cbSqlStr)
{
    db2Stmt* pstmt = db2StmtGet(hstmt);
    return db2Run("SQLExecDirect", nullptr, pstmt, hstmt, [&](std::string& strDetail) -> SQLRETURN {
        // The prepare goes to the server at once here, whatever the attribute.
        bool boDeferred = pstmt->boDeferredPrepare;
        // The attribute is put back right after the prepare and before the result is looked at, so
        // a failed statement does not change what the application had set.
        pstmt->boDeferredPrepare = false;
        SQLRETURN rc = _prepare(pstmt, hstmt, szSqlStr, cbSqlStr, strDetail);
        pstmt->boDeferredPrepare = boDeferred;
        if (rc == SQL_ERROR)
            return rc;
        return _execute(pstmt, hstmt);
    });
}

SQLRETURN SQLFetch(SQLHSTMT hstmt)
{
    db2Stmt* pstmt = db2StmtGet(hstmt);
    return db2Run("SQLFetch", nullptr, pstmt, hstmt, [&](std::string&) -> SQLRETURN {
        db2Conn* pconn = _connOf(pstmt);
        if (!pconn)
            return db2DiagState(pstmt, "08003", "Connection is closed.");
        if (!pstmt->boExecuted || pstmt->boFreeLocator)
            return db2DiagState(pstmt, "24000", "Invalid cursor state: the statement is not executed.");
        // Has to return before the step below: SQLite restarts a finished statement when it is
        // stepped again, and the rows would come a second time.
        if (pstmt->boAtEnd)
            return SQL_NO_DATA;
        if (pstmt->boRowPending) {
            pstmt->boRowPending = false;
        } else {
            int iStep = sqlite3_step(pstmt->pstmt);
            if (iStep == SQLITE_DONE) {
                pstmt->boAtEnd = true;
                return SQL_NO_DATA;
            }
            if (iStep != SQLITE_ROW)
                return _sqliteError(pstmt, pconn->pdb);
        }
        SQLRETURN rc = SQL_SUCCESS;
        // Either list may be the longer one: columns without a binding are not delivered, and
        // bindings beyond the result are ignored.
        size_t uCols = std::min(pstmt->vCols.size(), pstmt->vDesc.size());
        for (size_t i = 0; i < uCols; i++) {
            const db2ColBind& b = pstmt->vCols[i];
            if (!b.boBound)
                continue;
            SQLRETURN rcCol = _putValue(pconn, pstmt, (int)i, b);
            // One failing column does not stop the others, so the remaining buffers are still
            // filled. The return code keeps the worst outcome: an error outweighs a warning, and a
            // warning outweighs success.
            if (rcCol == SQL_ERROR)
                rc = SQL_ERROR;
            else if (rcCol == SQL_SUCCESS_WITH_INFO && rc == SQL_SUCCESS)
                rc = SQL_SUCCESS_WITH_INFO;
        }
        return rc;
    });
}

SQLRETURN SQLGetLength(SQLHSTMT hstmt, SQLSMALLINT fLocatorCType, SQLINTEGER iLocator, SQLINTEGER* piStringLength,
                       SQLINTEGER* piIndicatorValue)
{
    db2Stmt* pstmt = db2StmtGet(hstmt);
    return db2Run("SQLGetLength", nullptr, pstmt, hstmt, [&](std::string& strDetail) -> SQLRETURN {
        strDetail = std::to_string(fLocatorCType) + ", " + std::to_string(iLocator);
        SQLRETURN rc = SQL_SUCCESS;
        db2Lob* plob = _lob(pstmt, fLocatorCType, iLocator, &rc);
        if (!plob)
            return rc;
        // For a DBCLOB the length counts characters of two bytes, so 10 bytes give 5; the other
        // locators count bytes. SQLGetSubString takes its positions in the same unit.
        size_t uChars = fLocatorCType == SQL_C_DBCLOB_LOCATOR ? plob->strBytes.size() / 2 : plob->strBytes.size();
        if (piStringLength)
            *piStringLength = (SQLINTEGER)uChars;
        if (piIndicatorValue)
            *piIndicatorValue = 0;
        strDetail += " -> " + std::to_string(uChars);
        return SQL_SUCCESS;
    });
}

SQLRETURN SQLGetSubString(SQLHSTMT hstmt, SQLSMALLINT fLocatorCType, SQLINTEGER iSourceLocator,
                          SQLUINTEGER ulFromPosition, SQLUINTEGER ulForLength, SQLSMALLINT fTargetCType,
                          SQLPOINTER rgbValue, SQLINTEGER cbValueMax, SQLINTEGER* piStringLength,
                          SQLINTEGER* piIndicatorValue)
{
    db2Stmt* pstmt = db2StmtGet(hstmt);
    return db2Run("SQLGetSubString", nullptr, pstmt, hstmt, [&](std::string& strDetail) -> SQLRETURN {
        strDetail = std::to_string(iSourceLocator) + ", " + std::to_string(ulFromPosition) + ", " +
                    std::to_string(ulForLength) + ", C " + std::to_string(fTargetCType);
        SQLRETURN rc = SQL_SUCCESS;
        db2Lob* plob = _lob(pstmt, fLocatorCType, iSourceLocator, &rc);
        if (!plob)
            return rc;
        if (fTargetCType != SQL_C_BINARY && fTargetCType != SQL_C_CHAR && fTargetCType != SQL_C_DBCHAR)
            return db2DiagState(pstmt, "HY003", "Program type %d out of range.", (int)fTargetCType);
        size_t uUnit = fLocatorCType == SQL_C_DBCLOB_LOCATOR ? 2 : 1;
        size_t uChars = plob->strBytes.size() / uUnit;
        if (ulFromPosition < 1)
            return db2DiagState(pstmt, "22011", "Substring error: position %u.", (unsigned)ulFromPosition);
        // A start beyond the end is no error but the end of the data, so an application that reads
        // a LOB piece by piece can go on until it gets SQL_NO_DATA.
        if (ulForLength > 0 && ulFromPosition > uChars)
            return SQL_NO_DATA;
        // Cut to what is left from the position on, which counts from 1: with 10 characters,
        // position 8 and length 5 the piece has 3.
        size_t uTake = std::min<size_t>(ulForLength, ulFromPosition > uChars ? 0 : uChars - ulFromPosition + 1);
        std::string_view sv(plob->strBytes.data() + (ulFromPosition - 1) * uUnit, uTake * uUnit);
        db2Conn* pconn = _connOf(pstmt);
        db2Env* penv = pconn ? db2EnvGet(pconn->hParent) : nullptr;
        // Asked of the environment at each call, unlike SQLFetch, which uses the setting noted at
        // the execute.
        bool boNts = !penv || penv->boOutputNts;
        size_t uNul = fTargetCType == SQL_C_CHAR && boNts ? 1 : fTargetCType == SQL_C_DBCHAR && boNts ? 2 : 0;
        // A binding made up for this one call, so that the piece goes through the same copying,
        // termination and truncation as a fetched column. The length it reports is that of the
        // piece in bytes, also for a DBCLOB.
        db2ColBind b{true, fTargetCType, rgbValue, cbValueMax, piStringLength};
        rc = _putBytes(pstmt, b, sv, uNul);
        if (piIndicatorValue)
            *piIndicatorValue = 0;
        strDetail += " -> " + std::to_string(sv.size());
        return rc;
    });
}
