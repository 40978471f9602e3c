// Quiesce and lock of the tablespaces of one table on one partition around
// the unload of a table part. QUIESCE YES takes a quiesce point before the
// part is read; LOCK YES keeps the tablespaces quiesced in share mode until
// the part is done. The work is done here on a connection of the calling
// thread, or by the quiesce server when DB2SERVER is YES. Whatever fails
// after a quiesce succeeded resets it before the failure is returned: a
// caller that gets an error resets nothing, and a tablespace left quiesced
// stays so after the connection ends.
#include "vrk3db2util.h"
#include "vrk3db2util_int.h"

#include "db2api.h"
#include "oassert.h"
#include "ochar.h"
#include "omsgs.h"
#include "vrk3config.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <unistd.h>

#include <cstring>
#include <string_view>

OMSGS_MODULE("$DB2UTL", "$DB2UTLD");

namespace {

std::string_view _bytes(const ochar* pochar)
{
    if (pochar == nullptr || pochar->iSizeUsed <= 0)
        return {};
    return {ocharGetBuffer(pochar), static_cast<size_t>(pochar->iSizeUsed)};
}

void _appendDelimited(std::string* pstr, std::string_view sv)
{
    *pstr += gconfig.gwcQualified;
    for (char c : sv) {
        *pstr += c;
        if (c == gconfig.gwcQualified)
            *pstr += c;
    }
    *pstr += gconfig.gwcQualified;
}

// The quiesce just taken is given back; what DB2 answers is in the messages
// already, the caller returns the failure that led here.
void _releaseAfterFailure(const std::string& strTable)
{
    OMSGS_TRACE("Quiesce of %s released after a failure\n", strTable.c_str());
    // The run has failed already; a refused reset says VRKU314E itself.
    (void)db2utilQuiesce(strTable.c_str(), SQLU_QUIESCEMODE_RESET);
}

} // namespace

bool _db2utilOptionYes(vrktask* ptask, int iToken)
{
    vrkatom* patom = vrktaskInheritedAtom(ptask, iToken);
    return patom != nullptr && vrkatomGetType(patom) == AT_INTEGER && patom->value.i == EBCDIC_YES;
}

const char* _db2utilOptionText(vrktask* ptask, int iToken)
{
    vrkatom* patom = vrktaskInheritedAtom(ptask, iToken);
    if (patom == nullptr || vrkatomGetType(patom) != AT_OCHAR || patom->value.pchar == nullptr)
        return nullptr;
    ochar* pochar = patom->value.pchar;
    ocharMakeC(pochar);
    return ocharGetBuffer(pochar);
}

std::string _db2utilQualifiedName(const char* pcCreator, size_t ulCreator, const char* pcName, size_t ulName)
{
    std::string str;
    str.reserve(ulCreator + ulName + 8);
    _appendDelimited(&str, std::string_view(pcCreator, ulCreator));
    str += '.';
    _appendDelimited(&str, std::string_view(pcName, ulName));
    return str;
}

bool _db2utilIsCatalogCreator(const char* pcCreator, size_t ulCreator)
{
    std::string_view sv(pcCreator, ulCreator);
    while (!sv.empty() && sv.back() == ' ')
        sv.remove_suffix(1);
    return sv == "SYSIBM";
}

uint32_t _db2utilQuiesceLock(vrktask* ptask, int iPartition, const ochar* pocharTable, const ochar* pocharCreator,
                             SQLHENV* phenv, SQLHDBC* phdbc)
{
    OMSGS_TRACE_IN("_db2utilQuiesceLock");
    std::string_view svCreator = _bytes(pocharCreator), svTable = _bytes(pocharTable);
    if (_db2utilIsCatalogCreator(svCreator.data(), svCreator.size())) {
        OMSGS_TRACE_OUT("_db2utilQuiesceLock", 0);
        return 0;
    }
    std::string strTable = _db2utilQualifiedName(svCreator.data(), svCreator.size(), svTable.data(), svTable.size());
    OMSGS_TRACE("Table to be quiesced: %s on node %d\n", strTable.c_str(), iPartition);
    bool boQuiesce = _db2utilOptionYes(ptask, TOKEN_QUIESCE);
    bool boLock = _db2utilOptionYes(ptask, TOKEN_LOCK);
    if (!boQuiesce && !boLock) {
        OMSGS_TRACE_OUT("_db2utilQuiesceLock", 0);
        return 0;
    }

    // The connection must go to this partition, under the task's user: one
    // left open goes first.
    db2utilDisconnect(phenv, phdbc);
    const char* pzcDatabase = _db2utilOptionText(ptask, TOKEN_DBNAME);
    OASSERT(pzcDatabase != NULL);
    const char* pzcUser = _db2utilOptionText(ptask, TOKEN_USERNAME);
    const char* pzcPassword = pzcUser != nullptr ? _db2utilOptionText(ptask, TOKEN_PASS) : nullptr;
    uint32_t ulRc = db2utilConnect(pzcDatabase, pzcUser, pzcPassword, iPartition, 0, phenv, phdbc);
    if (ulRc != 0) {
        OMSGS_TRACE_OUT("_db2utilQuiesceLock", ulRc);
        return ulRc;
    }

    ulRc = db2utilQuiesce(strTable.c_str(), SQLU_QUIESCEMODE_SHARE);
    if (ulRc == 0) {
        ulRc = db2utilRegisterUnload(strTable.c_str(), SQLU_UNLOAD_INITIAL);
        if (ulRc != 0)
            _releaseAfterFailure(strTable);
        else if (!boLock) {
            // A quiesce point only: given back before the first page is read.
            // The run has failed already; a refused abort says VRKU314E itself.
            (void)db2utilRegisterUnload(strTable.c_str(), SQLU_UNLOAD_ABORTED);
            ulRc = db2utilQuiesce(strTable.c_str(), SQLU_QUIESCEMODE_RESET);
        }
    }
    OMSGS_TRACE_OUT("_db2utilQuiesceLock", ulRc);
    return ulRc;
}

uint32_t _db2utilResetQuiesce(vrktask* ptask, int iPartition, const ochar* pocharTable, const ochar* pocharCreator)
{
    OMSGS_TRACE_IN("_db2utilResetQuiesce");
    std::string_view svCreator = _bytes(pocharCreator), svTable = _bytes(pocharTable);
    if (_db2utilIsCatalogCreator(svCreator.data(), svCreator.size())) {
        OMSGS_TRACE_OUT("_db2utilResetQuiesce", 0);
        return 0;
    }
    std::string strTable = _db2utilQualifiedName(svCreator.data(), svCreator.size(), svTable.data(), svTable.size());
    OMSGS_TRACE("Table to be reset quiesced: %s on node %d\n", strTable.c_str(), iPartition);
    bool boQuiesce = _db2utilOptionYes(ptask, TOKEN_QUIESCE);
    bool boLock = _db2utilOptionYes(ptask, TOKEN_LOCK);
    uint32_t ulRc = 0;
    // The administrative calls act on the thread's current connection: the
    // one the quiesce opened.
    if (boQuiesce && boLock)
        ulRc = db2utilRegisterUnload(strTable.c_str(), SQLU_UNLOAD_COMPLETE);
    if (boLock) {
        // The run has failed already; a refused abort says VRKU314E itself.
        if (!boQuiesce)
            (void)db2utilRegisterUnload(strTable.c_str(), SQLU_UNLOAD_ABORTED);
        ulRc = db2utilQuiesce(strTable.c_str(), SQLU_QUIESCEMODE_RESET);
    }
    OMSGS_TRACE_OUT("_db2utilResetQuiesce", ulRc);
    return ulRc;
}

// The server path applies when the server is asked for and there is
// something to quiesce; otherwise the direct path decides (and does nothing
// when neither option is YES).
static bool _throughServer(vrktask* ptask)
{
    return _db2utilOptionYes(ptask, TOKEN_DB2SERVER) &&
           (_db2utilOptionYes(ptask, TOKEN_QUIESCE) || _db2utilOptionYes(ptask, TOKEN_LOCK));
}

uint32_t db2utilQuiesceLock(vrktask* ptask, int iPartition, const ochar* pocharTable, const ochar* pocharCreator,
                            db2utilDB2Center* pcenter, SQLHENV* phenv, SQLHDBC* phdbc)
{
    OASSERT(ptask != NULL);
    if (_throughServer(ptask)) {
        OASSERT(pcenter != NULL);
        return _db2utilPostQuiesceLockMessage(pcenter, getpid(), ptask, iPartition, pocharTable, pocharCreator);
    }
    return _db2utilQuiesceLock(ptask, iPartition, pocharTable, pocharCreator, phenv, phdbc);
}

uint32_t db2utilResetQuiesce(vrktask* ptask, int iPartition, const ochar* pocharTable, const ochar* pocharCreator,
                             db2utilDB2Center* pcenter)
{
    OASSERT(ptask != NULL);
    if (_throughServer(ptask)) {
        OASSERT(pcenter != NULL);
        return _db2utilPostQuiesceResetMessage(pcenter, getpid(), ptask, iPartition, pocharTable, pocharCreator);
    }
    return _db2utilResetQuiesce(ptask, iPartition, pocharTable, pocharCreator);
}
