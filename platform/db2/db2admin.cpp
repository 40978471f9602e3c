// Administrative calls of the stand-in client. They answer from the
// directory files of the instance and from the "STANDIN.*" tables of the
// database's SQLite file: configuration items (DBCFG), users and their
// authorities (USERS, AUTHORITIES), partitioning maps and keys (PARTMAPS,
// PARTKEYS) and the quiesce state (QUIESCE), which every process sees because
// it lives in the database file. The calls that need a database act on the
// calling thread's current connection; their results and failures travel in
// the SQLCA.
#include "db2int.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Frame of an administrative call: an armed fault of ZALDB2_FAULTS replaces
// it, the body gives an SQLCODE and its tokens, the SQLCA gets them and the
// call log a line. A qualifier (the mode or action of the call) lets a fault
// hit one kind of call only, "sqluvtun.2@1=-204".
template <class Body>
SQL_API_RC _adminQualified(const char* pzcCall, const char* pzcQualifier, struct sqlca* pSqlca, Body body)
{
    // The fault check runs before the body, so an injected code comes back without the body having
    // run or changed anything. A fault marked bRaw is passed over here and the call proceeds as
    // usual.
    db2Fault fault{};
    if (db2FaultCheck(pzcCall, pzcQualifier, &fault) && !fault.bRaw) {
        db2SetSqlca(pSqlca, fault.iValue);
        db2LogCall("%s() = %d (injected)", pzcCall, (int)fault.iValue);
        return fault.iValue;
    }
    // A C interface: memory that runs out inside is DB2's SQL0930N, never an
    // exception in the caller.
    try {
        // The body fills both strings by reference: strDetail becomes the argument text of the log
        // line, strTokens the message tokens of the SQLCA. Its SQLCODE is also the function's
        // return value, so the two agree.
        std::string strDetail, strTokens;
        int32_t iSqlcode = body(strDetail, strTokens);
        db2SetSqlca(pSqlca, iSqlcode, strTokens);
        db2LogCall("%s(%s) = %d", pzcCall, strDetail.c_str(), (int)iSqlcode);
        return iSqlcode;
    } catch (const std::bad_alloc&) {
        // No tokens and no log line here: the strings of the body are already gone, and the
        // failure is reported through the SQLCA and the return value.
        db2SetSqlca(pSqlca, -930);
        return -930;
    }
}

// The frame for calls that have no mode or action. The null qualifier means that a fault is looked
// up by the call name alone.
template <class Body>
SQL_API_RC _admin(const char* pzcCall, struct sqlca* pSqlca, Body body)
{
    return _adminQualified(pzcCall, nullptr, pSqlca, body);
}

// Names of a table as DB2 takes them: "CREATOR"."NAME" keeps case, unquoted
// parts are upper-cased, an unqualified name takes the user's schema.
bool _parseTableName(std::string_view sv, const std::string& strAuthId, std::string* pstrSchema, std::string* pstrName)
{
    // Splits at dots outside quotes, then accepts one or two parts. With sales."Order ""X""" the
    // result is schema SALES and name Order "X". The outputs are written only on success.
    std::vector<std::string> vParts;
    size_t i = 0;
    // The condition includes i == size on purpose: an empty input or a trailing dot, as in "A.",
    // then enters once more, yields an empty part and is refused.
    while (i <= sv.size()) {
        std::string strPart;
        if (i < sv.size() && sv[i] == '"') {
            i++;
            for (;;) {
                if (i >= sv.size())
                    return false;
                // Inside quotes a doubled quote stands for one quote character; a single one ends
                // the part. Reaching the end of the text first means the quote was not closed, and
                // the name is refused.
                if (sv[i] == '"') {
                    if (i + 1 < sv.size() && sv[i + 1] == '"') {
                        strPart += '"';
                        i += 2;
                        continue;
                    }
                    i++;
                    break;
                }
                strPart += sv[i++];
            }
        } else {
            size_t uEnd = sv.find('.', i);
            if (uEnd == sv.npos)
                uEnd = sv.size();
            std::string_view svPart = sv.substr(i, uEnd - i);
            // Trailing blanks are dropped from an unquoted part, so a blank-padded name still
            // matches the catalog. Blanks inside quotes are kept, being part of the name.
            while (!svPart.empty() && svPart.back() == ' ')
                svPart.remove_suffix(1);
            strPart = db2Upper(svPart);
            i = uEnd;
        }
        if (strPart.empty())
            return false;
        vParts.push_back(strPart);
        // Must leave here at the end of the text, because the loop condition would allow one more
        // pass and that pass would refuse a complete name.
        if (i >= sv.size())
            break;
        // After a closing quote nothing but a dot may follow, so "A"B and "A" .B are both refused.
        if (sv[i] != '.')
            return false;
        i++;
    }
    if (vParts.size() == 1) {
        *pstrSchema = strAuthId;
        *pstrName = vParts[0];
    } else if (vParts.size() == 2) {
        *pstrSchema = vParts[0];
        *pstrName = vParts[1];
    } else {
        return false;
    }
    return true;
}

// Tablespaces of a table (data, long, index) and its node group's map id.
bool _tableSpaces(sqlite3* pdb, const std::string& strSchema, const std::string& strName,
                  std::vector<std::string>* pvSpaces, int* piPmapId)
{
    // Returns false both when the catalog query cannot be prepared and when the table has no row;
    // the callers report either as SQL0204N.
    sqlite3_stmt* pst = nullptr;
    if (sqlite3_prepare_v2(pdb,
                           "SELECT TBSPACE, LONG_TBSPACE, INDEX_TBSPACE, PMAP_ID FROM \"SYSIBM.SYSTABLES\" "
                           "WHERE CREATOR = ? AND NAME = ?",
                           -1, &pst, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(pst, 1, strSchema.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(pst, 2, strName.c_str(), -1, SQLITE_TRANSIENT);
    bool boFound = sqlite3_step(pst) == SQLITE_ROW;
    if (boFound) {
        for (int i = 0; i < 3; i++) {
            const char* pzc = (const char*)sqlite3_column_text(pst, i);
            // Null and empty columns are skipped and a repeated tablespace is kept once. A table
            // with data and index both in TS1 gives one entry, so a quiesce adds one row for TS1
            // rather than two.
            if (pzc && *pzc && std::find(pvSpaces->begin(), pvSpaces->end(), pzc) == pvSpaces->end())
                pvSpaces->push_back(pzc);
        }
        if (piPmapId)
            *piPmapId = sqlite3_column_int(pst, 3);
    }
    // Finalizing frees the column texts, which is why the names were copied into the vector first.
    sqlite3_finalize(pst);
    return boFound;
}

// One open directory scan: the entries as read when it was opened, and the position of the next
// one to hand out. Later changes to the directory files do not show in a scan already open.
struct Scan
{
    std::vector<sqledinfo> vEntries;
    size_t uNext = 0;
};

// Guards both the map of scans and the handle counter. Handles are shared by the whole process, so
// a scan opened on one thread can be read or closed on another.
std::mutex gmutexScans;
std::map<uint16_t, Scan> gmapScans;
uint16_t gusNextScan = 1;

// Attachment to the instance belongs to the thread: sqlgatin sets it, sqlgdtin clears it, and
// another thread's state is unaffected.
thread_local bool thAttached = false;

// ---- Partition of a row ------------------------------------------------------------

uint32_t _crc32(std::string_view sv)
{
    // The usual reflected CRC-32, as zlib computes it: "123456789" gives CBF43926 and empty input
    // gives 0. The result picks the row's partition, so any change here would send existing keys
    // to other partitions. call_once makes concurrent first callers wait until the table is
    // complete.
    static uint32_t aulTable[256];
    static std::once_flag once;
    std::call_once(once, [] {
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            aulTable[n] = c;
        }
    });
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : sv)
        c = aulTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Text escaped as the builder's manifest writes it.
void _appendEscaped(std::string* pstr, std::string_view svUtf8)
{
    // The bytes must be taken as unsigned: with a signed char the UTF-8 bytes from 0x80 up would
    // be negative, fall below 0x20 and be escaped instead of copied. Escaping tab and backslash
    // also keeps a value from being mistaken for the separator or the null mark that sqlggrpn puts
    // between keys.
    for (unsigned char c : svUtf8) {
        if (c == '\\')
            *pstr += "\\\\";
        else if (c == '\t')
            *pstr += "\\t";
        else if (c == '\n')
            *pstr += "\\n";
        else if (c == '\r')
            *pstr += "\\r";
        else if (c < 0x20 || c == 0x7F) {
            // Other control characters become a backslash, an x and two upper-case hexadecimal
            // digits: byte 0x01 gives \x01.
            char ac[8];
            std::snprintf(ac, sizeof ac, "\\x%02X", c);
            *pstr += ac;
        } else
            *pstr += (char)c;
    }
}

// Shortest %.{p}g text that reads back to the same value.
std::string _floatText(double v, bool boSingle)
{
    char ac[64];
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    // Tries one digit more each time until the text reads back exactly. 1234.5 needs five digits
    // and gives 1234.5, while 100 already succeeds with one and gives 1e+02, not 100. Seventeen
    // digits suffice for any double.
    for (int p = 1; p < 18; p++) {
        std::snprintf(ac, sizeof ac, "%.*g", p, v);
        // Starts at 0 because from_chars leaves it unchanged when the text is out of range, which
        // can happen when few digits round a huge value up; the comparison then fails and the next
        // precision is tried.
        double back = 0;
        std::from_chars(ac, ac + std::strlen(ac), back);
        // A single-precision value is compared after rounding back to float. 0.1f therefore gives
        // 0.1; compared as a double it would need many more digits.
        if (boSingle)
            back = (double)(float)back;
        if (back == v)
            return ac;
    }
    std::snprintf(ac, sizeof ac, "%.17g", v);
    return ac;
}

// Canonical text of one key value in the forms the caller hands over; false
// when the value does not fit its type.
bool _keyText(const sqlpartkey& key, const unsigned char* p, uint16_t usLen, uint16_t usCodePage, std::string* pstr)
{
    // The low bit of an SQLTYPE only says that the column is nullable, so 497 is handled as 496.
    // sqlggrpn deals with null values before it calls this.
    uint16_t usType = key.sqltype & ~1u;
    // Numbers are read most significant byte first, whatever the byte order of the machine: the
    // bytes 01 02 give 258. The cast at the call then restores the sign, so FF FE as two bytes is
    // -2.
    auto be = [&](int iBytes) {
        uint64_t u = 0;
        for (int i = 0; i < iBytes; i++)
            u = u << 8 | p[i];
        return u;
    };
    switch (usType) {
    case 384:
    case 388:
    case 392: pstr->append((const char*)p, usLen); return true;
    case 500:
        if (usLen != 2)
            return false;
        *pstr += std::to_string((int16_t)be(2));
        return true;
    case 496:
        if (usLen != 4)
            return false;
        *pstr += std::to_string((int32_t)be(4));
        return true;
    case 492:
        if (usLen != 8)
            return false;
        *pstr += std::to_string((int64_t)be(8));
        return true;
    // The length given for the value, not the declared one, chooses between double and single;
    // other lengths are refused.
    case 480: {
        if (usLen == 8) {
            uint64_t u = be(8);
            double v;
            std::memcpy(&v, &u, sizeof v);
            *pstr += _floatText(v, false);
        } else if (usLen == 4) {
            uint32_t u = (uint32_t)be(4);
            float f;
            std::memcpy(&f, &u, sizeof f);
            *pstr += _floatText(f, true);
        } else {
            return false;
        }
        return true;
    }
    case 484: {
        // For a packed decimal sqllen holds the precision in the high byte and the scale in the
        // low one: 0x0502 is precision 5, scale 2, which takes 5 / 2 + 1 = 3 bytes.
        int iPrecision = key.sqllen >> 8, iScale = key.sqllen & 0xFF;
        if (usLen != iPrecision / 2 + 1)
            return false;
        std::string strDigits;
        // Two digits to a byte, except that the low half of the last byte is the sign. The bytes
        // 12 34 5D give the digits 12345 and sign D, and with scale 2 the text -123.45.
        for (int i = 0; i < usLen; i++) {
            strDigits += (char)('0' + (p[i] >> 4));
            if (i < usLen - 1)
                strDigits += (char)('0' + (p[i] & 15));
        }
        int iSign = p[usLen - 1] & 15;
        bool boNeg = iSign == 0xB || iSign == 0xD;
        // Ensures at least one digit before the point, since the substr calls below need more
        // digits than the scale. Precision 3 with scale 3 has three digits, so 123 becomes 0123
        // and then 0.123.
        if ((int)strDigits.size() < iScale + 1)
            strDigits.insert(0, iScale + 1 - strDigits.size(), '0');
        std::string strBody = strDigits.substr(0, strDigits.size() - iScale);
        if (iScale)
            strBody += "." + strDigits.substr(strDigits.size() - iScale);
        // When the whole part is all zeros the search gives npos, and min turns that into the full
        // length. The text then becomes "0" for scale 0, or gets its zero back before the point,
        // as in 0.05.
        strBody.erase(0, std::min(strBody.find_first_not_of('0'), strBody.size()));
        if (strBody.empty())
            strBody = "0";
        // The trailing zeros of the fraction stay, so the text depends on the scale: 1.50 with
        // scale 2 is not shortened to 1.5.
        if (strBody[0] == '.')
            strBody.insert(0, "0");
        // A zero with a negative sign is written without the minus, so that both packed forms of
        // zero give the same text and the same partition.
        if (boNeg && strDigits.find_first_not_of('0') != std::string::npos)
            *pstr += '-';
        *pstr += strBody;
        return true;
    }
    case 452:
    case 448: {
        thread_local std::string strUtf8;
        // Converting to UTF-8 first makes the partition depend on the characters and not on the
        // code page the caller uses. A value that cannot be converted fails the key.
        if (!db2ConvertCodePage(usCodePage, 1208, std::string_view((const char*)p, usLen), &strUtf8))
            return false;
        _appendEscaped(pstr, strUtf8);
        return true;
    }
    case 468:
    case 464: {
        // Graphic keys are UTF-16 in the Unicode databases the builder makes;
        // a GRAPHIC key comes without its trailing blanks and gets them back.
        thread_local std::string strUtf8;
        if (usLen % 2 || !db2ConvertCodePage(1200, 1208, std::string_view((const char*)p, usLen), &strUtf8))
            return false;
        // sqllen counts two-byte units here while usLen counts bytes: a key of sqllen 5 that
        // arrives with 6 bytes holds 3 units and gets 2 blanks.
        if (usType == 468)
            for (size_t u = usLen / 2; u < key.sqllen; u++)
                strUtf8 += ' ';
        _appendEscaped(pstr, strUtf8);
        return true;
    }
    }
    // A type not listed above ends here, and sqlggrpn then reports ppKeyValues as the wrong
    // parameter.
    return false;
}

} // namespace

// Opens a directory scan and returns its handle and entry count. The entries are then fetched one
// by one with sqlgdgne, and sqlgdcls frees them.
SQL_API_RC sqlgdosd(uint16_t PathLen, struct sqlca* pSqlca, uint16_t* pNumEntries, uint16_t* pHandle, char* pPath)
{
    // The error returns in these bodies use the comma operator: the token is assigned first, then
    // the code after the comma is the value returned.
    return _admin("sqlgdosd", pSqlca, [&](std::string& strDetail, std::string& strTokens) -> int32_t {
        if (!pNumEntries || !pHandle || (PathLen && !pPath))
            return strTokens = "pHandle", -2032;
        std::string strPath = PathLen ? std::string(pPath, strnlen(pPath, PathLen)) : std::string();
        // Trailing blanks and slashes do not count, so "/db/" and "/db" are the same path. A path
        // made up of slashes alone becomes empty, just like PathLen 0.
        while (!strPath.empty() && (strPath.back() == ' ' || strPath.back() == '/'))
            strPath.pop_back();
        strDetail = "\"" + strPath + "\"";
        Scan scan;
        int32_t iRc = db2ReadDirectory(strPath, &scan.vEntries);
        if (iRc)
            return iRc;
        // The lock is taken after the directory has been read, so slow file access does not hold
        // up scans on other threads.
        std::lock_guard lock(gmutexScans);
        uint16_t usHandle = gusNextScan++;
        // Handle 0 is never given out: when the 16-bit counter wraps after 65535 it goes on at 1.
        if (gusNextScan == 0)
            gusNextScan = 1;
        *pNumEntries = (uint16_t)scan.vEntries.size();
        // The count has to be taken before this, because the move empties the local vector.
        gmapScans[usHandle] = std::move(scan);
        *pHandle = usHandle;
        strDetail += " -> " + std::to_string(*pNumEntries);
        return 0;
    });
}

// Hands out the next entry of a scan. The pointer leads into the scan's own storage, so it stays
// valid across further calls but not after sqlgdcls for that handle; a caller that needs an entry
// longer must copy it.
SQL_API_RC sqlgdgne(uint16_t Handle, struct sqledinfo** ppEntry, struct sqlca* pSqlca)
{
    return _admin("sqlgdgne", pSqlca, [&](std::string& strDetail, std::string& strTokens) -> int32_t {
        strDetail = std::to_string(Handle);
        if (!ppEntry)
            return strTokens = "ppEntry", -2032;
        *ppEntry = nullptr;
        std::lock_guard lock(gmutexScans);
        auto it = gmapScans.find(Handle);
        if (it == gmapScans.end())
            return strTokens = "Handle", -2032;
        // The end is the positive code 1014, a warning and not an error, with *ppEntry left null.
        // The position does not move, so repeated calls give the same answer.
        if (it->second.uNext >= it->second.vEntries.size())
            return 1014;
        *ppEntry = &it->second.vEntries[it->second.uNext++];
        return 0;
    });
}

// Ends a scan and frees its entries, which makes the pointers from sqlgdgne invalid. Closing a
// handle a second time gives -2032, since it is no longer in the map.
SQL_API_RC sqlgdcls(uint16_t Handle, struct sqlca* pSqlca)
{
    return _admin("sqlgdcls", pSqlca, [&](std::string& strDetail, std::string& strTokens) -> int32_t {
        strDetail = std::to_string(Handle);
        std::lock_guard lock(gmutexScans);
        if (gmapScans.erase(Handle) == 0)
            return strTokens = "Handle", -2032;
        return 0;
    });
}

// Attaches the calling thread to the instance. Without an instance name its own instance is meant;
// a name that differs in more than case gives -1390 and leaves the attachment state as it was.
SQL_API_RC sqlgatin(uint16_t PasswordLen, uint16_t UserNameLen, uint16_t InstanceLen, struct sqlca* pSqlca,
                    char* pPassword, char* pUserName, char* pInstance)
{
    return _admin("sqlgatin", pSqlca, [&](std::string& strDetail, std::string& strTokens) -> int32_t {
        std::string strInstance, strHome;
        int32_t iRc = db2InstanceHome(&strInstance, &strHome);
        if (iRc)
            return iRc;
        std::string strAsked = InstanceLen && pInstance ? std::string(pInstance, InstanceLen) : strInstance;
        std::string strUser = UserNameLen && pUserName ? std::string(pUserName, UserNameLen) : std::string();
        strDetail = "\"" + strAsked + "\"" + (strUser.empty() ? "" : ", user \"" + strUser + "\"");
        if (db2Upper(strAsked) != db2Upper(strInstance))
            return strTokens = strAsked, -1390;
        // The instance keeps no user list of its own: a user needs a password.
        if (!strUser.empty() && (PasswordLen == 0 || !pPassword))
            return -30082;
        thAttached = true;
        return 0;
    });
}

// Ends the calling thread's attachment. Without an earlier sqlgatin on the same thread the answer
// is -1427.
SQL_API_RC sqlgdtin(struct sqlca* pSqlca)
{
    return _admin("sqlgdtin", pSqlca, [&](std::string&, std::string&) -> int32_t {
        if (!thAttached)
            return -1427;
        thAttached = false;
        return 0;
    });
}

// Reads configuration items of a database by alias, without needing a connection to it. The items
// are handled in order and the first failure stops the loop, so the values before it have already
// been stored in the caller's buffers.
SQL_API_RC sqlfxdb(char* pDbAlias, uint16_t NumItems, struct sqlfupd* pItemList, struct sqlca* pSqlca)
{
    return _admin("sqlfxdb", pSqlca, [&](std::string& strDetail, std::string& strTokens) -> int32_t {
        if (!pDbAlias || (NumItems && !pItemList))
            return strTokens = "pItemList", -2032;
        strDetail = std::string("\"") + pDbAlias + "\", " + std::to_string(NumItems);
        std::string strInstance, strHome;
        int32_t iRc = db2InstanceHome(&strInstance, &strHome);
        if (iRc)
            return iRc;
        db2Location loc;
        iRc = db2Locate(pDbAlias, db2DefaultNode(strHome), &loc, &strTokens);
        if (iRc)
            return iRc;
        // The thread's connection to the same file reads what a second handle
        // would, without a second open and schema read; a handle inside a
        // transaction would read its snapshot instead, and one inherited by
        // fork is not this process's to use.
        db2Conn* pconn = db2CurrentConn();
        sqlite3* pdb = nullptr;
        bool boShared = pconn != nullptr && pconn->pidOwner == getpid() && pconn->loc.strSqlite == loc.strSqlite &&
                        sqlite3_get_autocommit(pconn->pdb) != 0;
        if (boShared) {
            pdb = pconn->pdb;
        } else {
            iRc = db2OpenSqlite(loc, &pdb, &strTokens);
            if (iRc)
                return iRc;
        }
        // The texts below may throw: the handles go with the frame.
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(boShared ? nullptr : pdb, sqlite3_close_v2);
        sqlite3_stmt* pst = nullptr;
        iRc = sqlite3_prepare_v2(pdb, "SELECT VALUE FROM \"STANDIN.DBCFG\" WHERE TOKEN = ?", -1, &pst, nullptr) ==
                      SQLITE_OK
                  ? 0
                  : -1036;
        // Declared after the handle so that it is destroyed before it, which finalizes the
        // statement while the database is still open. The transaction object below goes even
        // earlier for the same reason.
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(pst, sqlite3_finalize);
        db2ReadTxn txn(pdb);
        for (uint16_t i = 0; iRc == 0 && i < NumItems; i++) {
            // SQLite refuses a new binding on a statement that has been stepped and not reset.
            sqlite3_reset(pst);
            sqlite3_bind_int(pst, 1, pItemList[i].token);
            if (sqlite3_step(pst) != SQLITE_ROW || !pItemList[i].ptrvalue) {
                strTokens = "token " + std::to_string(pItemList[i].token);
                iRc = -2032;
                break;
            }
            uint16_t usValue = (uint16_t)sqlite3_column_int(pst, 0);
            // Two bytes are written per item, so ptrvalue must lead to at least that much room;
            // memcpy makes no demand on its alignment.
            std::memcpy(pItemList[i].ptrvalue, &usValue, sizeof usValue);
            strDetail += " " + std::to_string(pItemList[i].token) + "=" + std::to_string(usValue);
        }
        if (iRc == -1036)
            strTokens = loc.strSqlite;
        return iRc;
    });
}

// Fills the structure with the authorities of the connection's user. The caller must set
// sql_authorizations_len beforehand; a length below the full structure is refused before anything
// is written.
SQL_API_RC sqluadau(struct sql_authorizations* pAuthorizations, struct sqlca* pSqlca)
{
    return _admin("sqluadau", pSqlca, [&](std::string& strDetail, std::string& strTokens) -> int32_t {
        db2Conn* pconn = db2CurrentConn();
        if (!pconn)
            return -1024;
        if (!pAuthorizations || pAuthorizations->sql_authorizations_len < (int16_t)sizeof *pAuthorizations)
            return strTokens = "sql_authorizations_len", -2032;
        strDetail = pconn->strAuthId;
        // The caller's length is kept aside because the memset clears it along with the flags.
        int16_t sLen = pAuthorizations->sql_authorizations_len;
        std::memset(pAuthorizations, 0, sizeof *pAuthorizations);
        pAuthorizations->sql_authorizations_len = sLen;
        sqlite3_stmt* pst = nullptr;
        if (sqlite3_prepare_v2(pconn->pdb,
                               "SELECT RECORD_OFFSET, GRANTED FROM \"STANDIN.AUTHORITIES\" WHERE UPPER(USERNAME) = ?",
                               -1, &pst, nullptr) != SQLITE_OK)
            return strTokens = pconn->loc.strSqlite, -1036;
        sqlite3_bind_text(pst, 1, pconn->strAuthId.c_str(), -1, SQLITE_TRANSIENT);
        bool boKnown = false;
        while (sqlite3_step(pst) == SQLITE_ROW) {
            // Set even for a row whose offset is skipped below: a listed user gets what the table
            // grants and not the PUBLIC default.
            boKnown = true;
            int iOffset = sqlite3_column_int(pst, 0);
            // The table gives the byte position of a flag within the structure. The bounds and the
            // even offset keep the two-byte write on a whole field and inside the structure, and
            // leave the first two bytes alone.
            if (iOffset < 2 || iOffset > (int)sizeof *pAuthorizations - 2 || iOffset % 2)
                continue;
            int16_t sGranted = sqlite3_column_int(pst, 1) ? 1 : 0;
            std::memcpy((char*)pAuthorizations + iOffset, &sGranted, sizeof sGranted);
        }
        sqlite3_finalize(pst);
        // A user the database does not list still has CONNECT through PUBLIC.
        if (!boKnown)
            pAuthorizations->sql_connect_grp_auth = 1;
        return 0;
    });
}

// Quiesces the tablespaces of a table for the current user, or takes one such quiesce back with
// the reset mode. The state is held as rows, one per tablespace and call, so two quiesces of the
// same table need two resets.
SQL_API_RC sqluvqdp(char* pTableName, int32_t QuiesceMode, void* pReserved, struct sqlca* pSqlca)
{
    auto body = [&](std::string& strDetail, std::string& strTokens) -> int32_t {
        db2Conn* pconn = db2CurrentConn();
        if (!pconn)
            return -1024;
        if (!pTableName)
            return strTokens = "pTableName", -2032;
        strDetail = std::string(pTableName) + ", " + std::to_string(QuiesceMode);
        std::string strSchema, strName;
        if (!_parseTableName(pTableName, pconn->strAuthId, &strSchema, &strName))
            return strTokens = pTableName, -104;
        // Indexed by QuiesceMode, so the order of the texts must follow the mode values 0 to 2.
        // The range check below has to come before the first use.
        static const char* const apzcStates[] = {"SHARE", "UPDATE", "EXCLUSIVE"};
        if (QuiesceMode != SQLU_QUIESCEMODE_RESET && (QuiesceMode < 0 || QuiesceMode > 2))
            return strTokens = "QuiesceMode", -2032;
        std::vector<std::string> vSpaces;
        if (!_tableSpaces(pconn->pdb, strSchema, strName, &vSpaces, nullptr))
            return strTokens = strSchema + "." + strName, -204;

        // One transaction so that two processes never both see a tablespace free.
        sqlite3* pdb = pconn->pdb;
        // IMMEDIATE takes the write lock before the first look at the rows. With a plain BEGIN two
        // processes could both read first and find no conflict. SQLite refuses a BEGIN inside an
        // open transaction, which then ends here as -1036.
        if (sqlite3_exec(pdb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return strTokens = pconn->loc.strSqlite, -1036;
        int32_t iRc = 0;
        sqlite3_stmt* pst = nullptr;
        for (const std::string& strSpace : vSpaces) {
            if (QuiesceMode == SQLU_QUIESCEMODE_RESET) {
                // The subquery with LIMIT 1 removes a single row, leaving further quiesces by the
                // same user in force. A reset that finds nothing to delete still succeeds.
                sqlite3_prepare_v2(pdb,
                                   "DELETE FROM \"STANDIN.QUIESCE\" WHERE rowid = (SELECT rowid FROM "
                                   "\"STANDIN.QUIESCE\" WHERE TBSPACE = ? AND TABSCHEMA = ? AND TABNAME = ? "
                                   "AND USERNAME = ? AND STATE <> 'NONE' LIMIT 1)",
                                   -1, &pst, nullptr);
            } else {
                // A quiesce of another user that excludes this one.
                sqlite3_prepare_v2(pdb,
                                   "SELECT STATE FROM \"STANDIN.QUIESCE\" WHERE TBSPACE = ?1 AND STATE <> 'NONE' "
                                   "AND USERNAME <> ?4 AND (STATE = 'EXCLUSIVE' OR ?5 <> 'SHARE' OR "
                                   "STATE <> 'SHARE') AND ?2 IS NOT NULL AND ?3 IS NOT NULL",
                                   -1, &pst, nullptr);
            }
            // This test relies on pst being null when a prepare fails; SQLite sets it so, and the
            // loop clears it after each finalize.
            if (!pst) {
                iRc = -1036;
                strTokens = sqlite3_errmsg(pdb);
                break;
            }
            // One set of bindings serves both statements. The conflict query mentions ?2 and ?3
            // only in conditions that hold for the names bound here, so they do not affect its
            // result.
            sqlite3_bind_text(pst, 1, strSpace.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(pst, 2, strSchema.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(pst, 3, strName.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(pst, 4, pconn->strAuthId.c_str(), -1, SQLITE_TRANSIENT);
            if (QuiesceMode != SQLU_QUIESCEMODE_RESET)
                sqlite3_bind_text(pst, 5, apzcStates[QuiesceMode], -1, SQLITE_STATIC);
            int iStep = sqlite3_step(pst);
            sqlite3_finalize(pst);
            pst = nullptr;
            // A row is a conflict: another user's quiesce in which at least one side is not SHARE.
            // SHARE beside SHARE passes, SHARE against UPDATE gives -290 with the tablespace as
            // the token. The user's own rows do not count.
            if (QuiesceMode != SQLU_QUIESCEMODE_RESET && iStep == SQLITE_ROW) {
                iRc = -290;
                strTokens = strSpace;
                break;
            }
            if (QuiesceMode != SQLU_QUIESCEMODE_RESET) {
                // Without a column list the values follow the table's column order: tablespace,
                // state, schema, name, user. If the prepare fails, the step on a null statement
                // does not return SQLITE_DONE and the check below reports it.
                sqlite3_prepare_v2(pdb, "INSERT INTO \"STANDIN.QUIESCE\" VALUES (?, ?, ?, ?, ?)", -1, &pst, nullptr);
                sqlite3_bind_text(pst, 1, strSpace.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(pst, 2, apzcStates[QuiesceMode], -1, SQLITE_STATIC);
                sqlite3_bind_text(pst, 3, strSchema.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(pst, 4, strName.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(pst, 5, pconn->strAuthId.c_str(), -1, SQLITE_TRANSIENT);
                iStep = sqlite3_step(pst);
                sqlite3_finalize(pst);
                pst = nullptr;
                if (iStep != SQLITE_DONE) {
                    iRc = -1036;
                    // The message is fetched before the ROLLBACK, which would replace it.
                    strTokens = sqlite3_errmsg(pdb);
                    break;
                }
            }
        }
        // All or nothing: when the second tablespace is in conflict, the row already added for the
        // first is undone as well.
        sqlite3_exec(pdb, iRc == 0 ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        return iRc;
    };
    // The mode as text is the fault qualifier, so a fault can hit one mode of this call and leave
    // the others working.
    std::string strMode = std::to_string(QuiesceMode);
    return _adminQualified("sqluvqdp", strMode.c_str(), pSqlca, body);
}

// Checks the connection, the table name, the action and that the table exists, in that order. It
// keeps no state between the actions and changes nothing in the database.
SQL_API_RC sqluvtun(char* pTableName, int32_t Action, void* pReserved1, void* pReserved2, void* pReserved3,
                    struct sqlca* pSqlca)
{
    auto body = [&](std::string& strDetail, std::string& strTokens) -> int32_t {
        db2Conn* pconn = db2CurrentConn();
        if (!pconn)
            return -1024;
        if (!pTableName)
            return strTokens = "pTableName", -2032;
        strDetail = std::string(pTableName) + ", " + std::to_string(Action);
        std::string strSchema, strName;
        if (!_parseTableName(pTableName, pconn->strAuthId, &strSchema, &strName))
            return strTokens = pTableName, -104;
        if (Action != SQLU_UNLOAD_INITIAL && Action != SQLU_UNLOAD_COMPLETE && Action != SQLU_UNLOAD_ABORTED)
            return strTokens = "Action", -2032;
        std::vector<std::string> vSpaces;
        if (!_tableSpaces(pconn->pdb, strSchema, strName, &vSpaces, nullptr))
            return strTokens = strSchema + "." + strName, -204;
        return 0;
    };
    std::string strAction = std::to_string(Action);
    return _adminQualified("sqluvtun", strAction.c_str(), pSqlca, body);
}

// Fills the partitioning information of a table: the map of its node group, then the types of its
// key columns. sqlggrpn needs exactly this structure, so call this once per table and pass the
// result on for the rows.
SQL_API_RC sqlggtpi(uint16_t TableNameLen, unsigned char* pTableName, struct sqlupi* pPartInfo, struct sqlca* pSqlca)
{
    return _admin("sqlggtpi", pSqlca, [&](std::string& strDetail, std::string& strTokens) -> int32_t {
        db2Conn* pconn = db2CurrentConn();
        if (!pconn)
            return -1024;
        if (!pTableName || !pPartInfo)
            return strTokens = "pPartInfo", -2032;
        // The name need not end in a zero byte: TableNameLen limits it, and a zero byte before
        // that ends it early.
        std::string strTable((const char*)pTableName, strnlen((const char*)pTableName, TableNameLen));
        strDetail = strTable;
        std::string strSchema, strName;
        if (!_parseTableName(strTable, pconn->strAuthId, &strSchema, &strName))
            return strTokens = strTable, -104;
        std::vector<std::string> vSpaces;
        int iPmapId = 0;
        if (!_tableSpaces(pconn->pdb, strSchema, strName, &vSpaces, &iPmapId))
            return strTokens = strSchema + "." + strName, -204;
        std::memset(pPartInfo, 0, sizeof *pPartInfo);

        sqlite3_stmt* pst = nullptr;
        sqlite3_prepare_v2(pconn->pdb, "SELECT PMAP FROM \"STANDIN.PARTMAPS\" WHERE PMAP_ID = ?", -1, &pst, nullptr);
        if (!pst)
            return strTokens = pconn->loc.strSqlite, -1036;
        sqlite3_bind_int(pst, 1, iPmapId);
        int32_t iRc = 0;
        // A map of another size counts as missing, because the loop below reads two bytes for each
        // entry.
        if (sqlite3_step(pst) == SQLITE_ROW && sqlite3_column_bytes(pst, 0) == 2 * SQL_PDB_MAP_SIZE) {
            const unsigned char* p = (const unsigned char*)sqlite3_column_blob(pst, 0);
            bool boOne = true;
            for (int i = 0; i < SQL_PDB_MAP_SIZE; i++) {
                // The entries are stored high byte first: 00 03 is partition 3.
                pPartInfo->pmap[i] = (uint16_t)(p[2 * i] << 8 | p[2 * i + 1]);
                boOne = boOne && pPartInfo->pmap[i] == pPartInfo->pmap[0];
            }
            // A node group of one partition has a map of one entry.
            pPartInfo->pmaplen = boOne ? 2 : 2 * SQL_PDB_MAP_SIZE;
            // pmaplen is in bytes, so 2 means a single entry. The rest is cleared so that nothing
            // beyond the stated length remains.
            if (boOne)
                std::fill(pPartInfo->pmap + 1, pPartInfo->pmap + SQL_PDB_MAP_SIZE, 0);
        } else {
            iRc = -1036;
            strTokens = "partitioning map " + std::to_string(iPmapId);
        }
        sqlite3_finalize(pst);
        if (iRc)
            return iRc;

        // KEYSEQ order matters: sqlggrpn pairs its values with these types by position, and the
        // key text it hashes depends on the order.
        sqlite3_prepare_v2(pconn->pdb,
                           "SELECT SQLTYPE, SQLLEN FROM \"STANDIN.PARTKEYS\" WHERE TABSCHEMA = ? AND TABNAME = ? "
                           "ORDER BY KEYSEQ",
                           -1, &pst, nullptr);
        if (!pst)
            return strTokens = pconn->loc.strSqlite, -1036;
        sqlite3_bind_text(pst, 1, strSchema.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(pst, 2, strName.c_str(), -1, SQLITE_TRANSIENT);
        // Stops at the size of the key array even if the table lists more columns. sqld starts at
        // 0 from the memset above.
        while (sqlite3_step(pst) == SQLITE_ROW && pPartInfo->sqld < SQL_MAX_NUM_PART_KEYS) {
            sqlpartkey& k = pPartInfo->sqlpartkey[pPartInfo->sqld++];
            k.sqltype = (uint16_t)sqlite3_column_int(pst, 0);
            k.sqllen = (uint16_t)sqlite3_column_int(pst, 1);
        }
        sqlite3_finalize(pst);
        strDetail +=
            " -> " + std::to_string(pPartInfo->pmaplen) + " bytes, " + std::to_string(pPartInfo->sqld) + " keys";
        return 0;
    });
}

// Gives the partition of one row. The key values become one text, its CRC-32 picks an entry of the
// map, and that entry is the partition number. It needs no connection, since everything comes from
// the arguments.
SQL_API_RC sqlggrpn(uint16_t NumKeys, unsigned char** ppKeyValues, uint16_t* pKeyLengths, uint16_t TerritoryCode,
                    uint16_t CodePage, struct sqlupi* pPartInfo, int16_t* pMapIndex, int16_t* pPartNumber,
                    uint16_t CheckLevel, struct sqlca* pSqlca, uint16_t DataFormat, void* pReserved1, void* pReserved2)
{
    // Called per row: the call log line (its arguments as DB2 receives them,
    // each key as its length and bytes in hexadecimal) is made only while a
    // log is kept; otherwise nothing is allocated beyond the key text.
    auto log = [&](int32_t iRc, const char* pzcNote) {
        if (!db2LogEnabled())
            return;
        thread_local std::string strArgs;
        strArgs = std::to_string(NumKeys);
        for (uint16_t k = 0; ppKeyValues && pKeyLengths && k < NumKeys && k < SQL_MAX_NUM_PART_KEYS; k++) {
            if (!ppKeyValues[k]) {
                strArgs += ", NULL";
                continue;
            }
            char ac[4];
            strArgs += ", " + std::to_string(pKeyLengths[k]) + ":";
            for (uint16_t u = 0; u < pKeyLengths[k]; u++) {
                std::snprintf(ac, sizeof ac, "%02X", ppKeyValues[k][u]);
                strArgs += ac;
            }
        }
        // The partition is shown only for code 0, when *pPartNumber has been set; the success path
        // therefore logs last.
        std::string strPart = iRc == 0 && pPartNumber ? " -> " + std::to_string(*pPartNumber) : "";
        db2LogCall("sqlggrpn(%s, %u, %u, %u) = %d%s%s", strArgs.c_str(), (unsigned)TerritoryCode, (unsigned)CodePage,
                   (unsigned)DataFormat, (int)iRc, strPart.c_str(), pzcNote);
    };
    // This call does not go through _adminQualified, so it makes its own fault check, with the
    // same rule for bRaw.
    db2Fault fault{};
    if (db2FaultCheck("sqlggrpn", nullptr, &fault) && !fault.bRaw) {
        db2SetSqlca(pSqlca, fault.iValue);
        log(fault.iValue, " (injected)");
        return fault.iValue;
    }
    auto fail = [&](const char* pzcParam) {
        db2SetSqlca(pSqlca, -2032, pzcParam);
        log(-2032, "");
        return -2032;
    };
    if (!pPartInfo || !pPartNumber)
        return fail("pPartInfo");
    if (DataFormat != SQL_PACKEDDECIMAL_DATAFORMAT)
        return fail("DataFormat");
    if (pPartInfo->pmaplen != 2 && pPartInfo->pmaplen != 2 * SQL_PDB_MAP_SIZE)
        return fail("pmaplen");
    // The number of keys must equal sqld, because the types are taken from pPartInfo by position.
    // With no keys the two arrays may be null.
    if (NumKeys != pPartInfo->sqld || NumKeys > SQL_MAX_NUM_PART_KEYS || (NumKeys && (!ppKeyValues || !pKeyLengths)))
        return fail("NumKeys");
    if (TerritoryCode == 0 || CodePage == 0)
        return fail(TerritoryCode == 0 ? "TerritoryCode" : "CodePage");
    // Kept per thread so that its memory is reused from row to row; it must be cleared first, as
    // _keyText appends.
    thread_local std::string strKey;
    strKey.clear();
    for (uint16_t k = 0; k < NumKeys; k++) {
        if (k)
            strKey += '\t';
        if (!ppKeyValues[k]) {
            // A null pointer means SQL NULL and is accepted only where the low bit of the type
            // marks the column nullable.
            if (!(pPartInfo->sqlpartkey[k].sqltype & 1))
                return fail("ppKeyValues");
            // A backslash and N stand for NULL. Character data cannot produce the same text, since
            // _appendEscaped doubles its backslashes. The keys 5, NULL and 'a' give 5, tab, \N,
            // tab, a.
            strKey += "\\N";
            continue;
        }
        if (!_keyText(pPartInfo->sqlpartkey[k], ppKeyValues[k], pKeyLengths[k], CodePage, &strKey))
            return fail("ppKeyValues");
    }
    // A map of one entry needs no hash. Otherwise the remainder is a valid index whatever the CRC;
    // a row without keys has CRC 0 and so takes entry 0.
    int iBucket = pPartInfo->pmaplen == 2 ? 0 : (int)(_crc32(strKey) % SQL_PDB_MAP_SIZE);
    if (pMapIndex)
        *pMapIndex = (int16_t)iBucket;
    *pPartNumber = (int16_t)pPartInfo->pmap[iBucket];
    db2SetSqlca(pSqlca, 0);
    log(0, "");
    return 0;
}
