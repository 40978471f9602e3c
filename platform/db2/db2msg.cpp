// Message texts of the SQLCODEs the stand-in client gives, the SQLCA that
// carries them and sqlgintp, which formats an SQLCA for the caller.
// Tokens travel in sqlerrmc separated by 0xFF bytes, as the callers expect.
#include "db2int.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A row of the table that _find searches by iSqlcode. pzcState must hold at least five characters,
// since db2SqlcodeText copies five bytes from it without checking its length.
struct Message
{
    int32_t iSqlcode;
    const char* pzcState;
    // The number after % is one digit from 1 to 9, so a text can name at most nine tokens.
    const char* pzcText; // %1, %2 ... stand for the tokens
};

// Errors are negative and warnings positive, so the sign belongs to the key. The order of rows
// matters only if a code is listed twice: the first one wins.
const Message amessages[] = {
    {-101, "54001", "The statement is too long or too complex."},
    {-104, "42601", "An unexpected token was found in the statement: \"%1\"."},
    {-130, "22019",
     "The ESCAPE clause is not a single character, or the pattern string contains an invalid occurrence of the escape "
     "character."},
    {-138, "22011", "The second or third argument of the SUBSTR function is out of range."},
    {-171, "42815", "The data type, length or value of argument \"%1\" of routine \"%2\" is incorrect."},
    {-180, "22007", "The syntax of the string representation of a datetime value is incorrect."},
    {-181, "22007", "The string representation of a datetime value is out of range."},
    {-182, "42816", "A datetime expression or labeled duration is not valid."},
    {-183, "22008",
     "A datetime arithmetic operation or a datetime scalar function has a result that is not within the valid range of "
     "dates."},
    {-204, "42704", "\"%1\" is an undefined name."},
    {-206, "42703", "\"%1\" is not valid in the context where it is used."},
    {-413, "22003", "Overflow occurred during numeric data type conversion."},
    {-419, "42911", "A decimal divide operation is not valid because the result would have a negative scale."},
    {-420, "22018", "Invalid character found in a character string argument of the function \"%1\"."},
    {-802, "22003", "Arithmetic overflow or other arithmetic exception occurred. The operation is \"%1\"."},
    {-440, "42884", "No authorized routine named \"%1\" of type \"FUNCTION\" having compatible arguments was found."},
    {-290, "55039", "Table space access is not allowed: \"%1\" is quiesced by another user."},
    {-551, "42501", "\"%1\" does not have the privilege to perform operation \"%2\" on object \"%3\"."},
    {-1001, "2E000", "\"%1\" is not a valid database name."},
    {-1013, "42705", "The database alias name or database name \"%1\" could not be found."},
    {-1024, "08003", "A database connection does not exist."},
    {-1224, "55032", "The database manager has ended the request, the application was forced off."},
    {-1031, "58031", "The database directory cannot be found on the indicated file system."},
    {-1036, "58030", "An I/O error occurred while accessing the database: \"%1\"."},
    {-1390, "60000", "The environment variable DB2INSTANCE is not defined or is invalid."},
    {-1427, "08003", "An instance attachment does not exist."},
    {-1469, "58031", "The instance has no database partition \"%1\"."},
    {-2032, "22023", "The \"%1\" parameter is not valid."},
    {-30081, "08001", "A communication error has been detected. Communication protocol being used: \"TCP/IP\"."},
    {-30082, "08001", "Security processing failed with reason \"24\" (\"USERNAME AND/OR PASSWORD INVALID\")."},
    {445, "01004", "Value \"%1\" has been truncated."},
    {1014, "02000", "There are no more entries in the directory scan."},
};

const Message* _find(int32_t iSqlcode)
{
    for (const Message& m : amessages)
        if (m.iSqlcode == iSqlcode)
            return &m;
    // Null is an expected answer for an unlisted code; db2SqlcodeText then falls back to general
    // wording.
    return nullptr;
}

// iIndex counts from 0, so %1 is token 0. With tokens A, B and C joined by 0xFF, index 1 skips one
// separator, starts at offset 2 and ends at the separator at 3, giving "B". An index past the last
// token gives an empty string.
std::string _token(std::string_view svTokens, int iIndex)
{
    size_t uStart = 0;
    for (int i = 0; i < iIndex; i++) {
        size_t uNext = svTokens.find('\xFF', uStart);
        if (uNext == std::string_view::npos)
            return {};
        uStart = uNext + 1;
    }
    size_t uEnd = svTokens.find('\xFF', uStart);
    return std::string(svTokens.substr(uStart, uEnd == std::string_view::npos ? svTokens.npos : uEnd - uStart));
}

} // namespace

// acState receives five characters and a NUL. The returned text ends in one newline, which
// sqlgintp relies on when it strips the last character.
std::string db2SqlcodeText(int32_t iSqlcode, std::string_view svTokens, char acState[6])
{
    const Message* pm = _find(iSqlcode);
    const char* pzcState = pm ? pm->pzcState : (iSqlcode < 0 ? "58004" : "01000");
    // One SQLCODE, two states: the operation token tells them apart.
    if (iSqlcode == -802 && _token(svTokens, 0) == "DIVISION BY ZERO")
        pzcState = "22012";
    std::memcpy(acState, pzcState, 5);
    acState[5] = 0;

    char acHead[32];
    // The number is padded to at least four digits: -551 gives "SQL0551N", 445 gives "SQL0445W"
    // and -30081 gives "SQL30081N".
    std::snprintf(acHead, sizeof acHead, "SQL%04d%c  ", iSqlcode < 0 ? -iSqlcode : iSqlcode, iSqlcode < 0 ? 'N' : 'W');
    std::string str = acHead;
    if (!pm) {
        str += "The request failed";
        if (!svTokens.empty())
            str += ": \"" + _token(svTokens, 0) + "\"";
        str += ".";
    } else {
        // Only the pattern is scanned, not what is inserted, so a token that itself contains "%1"
        // is copied literally.
        for (const char* p = pm->pzcText; *p; p++) {
            if (*p == '%' && p[1] >= '1' && p[1] <= '9') {
                str += _token(svTokens, p[1] - '1');
                p++;
            } else {
                str += *p;
            }
        }
    }
    str += "  SQLSTATE=";
    str += acState;
    str += '\n';
    return str;
}

// A null pSqlca is accepted and ignored. With code 0 any tokens passed are dropped, leaving
// sqlerrml at 0.
void db2SetSqlca(struct sqlca* pSqlca, int32_t iSqlcode, std::string_view svTokens)
{
    if (!pSqlca)
        return;
    std::memset(pSqlca, 0, sizeof *pSqlca);
    std::memcpy(pSqlca->sqlcaid, "SQLCA   ", 8);
    pSqlca->sqlcabc = sizeof *pSqlca;
    pSqlca->sqlcode = iSqlcode;
    std::memcpy(pSqlca->sqlerrp, "SQLSTAND", 8);
    std::memset(pSqlca->sqlwarn, ' ', sizeof pSqlca->sqlwarn);
    if (iSqlcode == 0) {
        std::memcpy(pSqlca->sqlstate, "00000", 5);
        return;
    }
    // Tokens that do not fit are cut off. sqlerrmc gets no terminator when it is full, so sqlerrml
    // is what tells a reader where they end.
    size_t uLen = std::min(svTokens.size(), sizeof pSqlca->sqlerrmc);
    if (uLen)
        std::memcpy(pSqlca->sqlerrmc, svTokens.data(), uLen);
    pSqlca->sqlerrml = (int16_t)uLen;
    char acState[6];
    // Called only for the state; the text is discarded. It gets the uncut tokens because the state
    // of -802 depends on the first one.
    db2SqlcodeText(iSqlcode, svTokens, acState);
    std::memcpy(pSqlca->sqlstate, acState, 5);
}

// Returns the number of bytes written without the NUL, or -1 for bad arguments and also for an
// SQLCA with code 0, where the buffer becomes an empty string.
SQL_API_RC sqlgintp(int16_t BufferSize, int16_t LineWidth, struct sqlca* pSqlca, char* pBuffer)
{
    if (!pSqlca || !pBuffer || BufferSize <= 0 || LineWidth < 0)
        return -1;
    if (pSqlca->sqlcode == 0) {
        pBuffer[0] = 0;
        return -1;
    }
    // The SQLCA comes from the caller, so its length is held between 0 and the size of sqlerrmc
    // before it bounds a read.
    size_t uTokLen = std::min<size_t>(std::max<int16_t>(pSqlca->sqlerrml, 0), sizeof pSqlca->sqlerrmc);
    char acState[6];
    std::string str = db2SqlcodeText(pSqlca->sqlcode, std::string_view(pSqlca->sqlerrmc, uTokLen), acState);

    // A width of 0 leaves the text on one line.
    if (LineWidth > 0) {
        // Break at the last blank before the width; a word longer than the
        // width is cut.
        std::string strOut;
        size_t uLineStart = 0;
        std::string strBody = str.substr(0, str.size() - 1);
        while (strBody.size() - uLineStart > (size_t)LineWidth) {
            // The search includes the position at the width itself, so a line may be exactly
            // LineWidth long: "aaa bbb ccc" at width 7 breaks at offset 7 into "aaa bbb" and
            // "ccc".
            size_t uCut = strBody.rfind(' ', uLineStart + LineWidth);
            // A blank at or before the line's start would make no progress. Cutting at the width
            // instead moves forward by at least one character, so the loop ends.
            if (uCut == std::string::npos || uCut <= uLineStart)
                uCut = uLineStart + LineWidth;
            strOut.append(strBody, uLineStart, uCut - uLineStart);
            strOut += '\n';
            uLineStart = uCut;
            // Blanks at the break are dropped, so the next line does not begin with one.
            while (uLineStart < strBody.size() && strBody[uLineStart] == ' ')
                uLineStart++;
        }
        strOut.append(strBody, uLineStart, std::string::npos);
        strOut += '\n';
        str = std::move(strOut);
    }
    // BufferSize is at least 1 here, so the subtraction cannot wrap and the NUL has room; a longer
    // text is truncated.
    size_t uCopy = std::min(str.size(), (size_t)BufferSize - 1);
    std::memcpy(pBuffer, str.data(), uCopy);
    pBuffer[uCopy] = 0;
    return (SQL_API_RC)uCopy;
}
