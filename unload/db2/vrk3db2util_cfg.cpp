// The database configuration holder of a run: code page, territory and
// release as 16-bit values, hung as the atom DBCFG on a task (the GLOBAL task
// in practice) where the tasks below find it. Read once from the database
// through an instance attach, or left empty for a backup's loader to fill.
// Built in the main process before any fork; only read afterwards.
#include "vrk3db2util.h"
#include "vrk3db2util_int.h"

#include "db2api.h"
#include "oassert.h"
#include "ofail.h"
#include "ochar.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3token.h"
#include "vrk3tools.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

OMSGS_MODULE("$DB2UTL", "$DB2UTLD");

namespace {

// A null ochar stays a null pointer, so callers can tell an absent user or password from a given
// one.
const char* _text(const ochar* pochar)
{
    return pochar != nullptr ? ocharGetBuffer(pochar) : nullptr;
}

// The atom's value is the address of the holder itself, cast back here. db2utilCreateDBCfg must
// have succeeded on this task or one above it, or the assertion fails.
db2utilDBCfg* _holder(vrktask* ptask)
{
    vrkatom* patom = vrktaskInheritedAtom(ptask, TOKEN_DBCFG);
    OASSERT(patom != NULL);
    return reinterpret_cast<db2utilDBCfg*>(vrkatomGetValue(patom));
}

// Null counts as length 0, so an absent user or password goes to sqlgatin as a null pointer with a
// zero length.
uint16_t _len(const char* pzc)
{
    return pzc != nullptr ? static_cast<uint16_t>(std::strlen(pzc)) : 0;
}

} // namespace

// Attaches to the instance, reads the three items into a new zeroed block and detaches. The caller
// owns the block and frees it; null means a failure that has been reported here.
db2utilDBCfg* _db2utilGetDBCfg(const ochar* pocharDatabase, const ochar* pocharInstance, const ochar* pocharUser,
                               const ochar* pocharPassword)
{
    OASSERT(pocharDatabase != NULL);
    OASSERT(pocharInstance != NULL);
    OMSGS_TRACE_IN("_db2utilGetDBCfg");
    const char* pzcInstance = _text(pocharInstance);
    // Without a user DB2 takes the identity of the process, and a password
    // alone would be refused.
    char* pzcUser = const_cast<char*>(_text(pocharUser));
    char* pzcPassword = pzcUser != nullptr ? const_cast<char*>(_text(pocharPassword)) : nullptr;
    OMSGS_TRACE("Attach to %s as %s\n", pzcInstance, pzcUser != nullptr ? pzcUser : "(process user)");

    struct sqlca ca;
    std::memset(&ca, 0, sizeof ca);
    // The DB2 calls take non-const text, so they get a writable copy of the name.
    std::string strInstance = pzcInstance;
    sqlgatin(_len(pzcPassword), _len(pzcUser), _len(pzcInstance), &ca, pzcPassword, pzcUser, strInstance.data());
    if (ca.sqlcode != 0) {
        OMSGS_TRACE("Attach failed (%d), retried in one second\n", static_cast<int>(ca.sqlcode));
        sleep(1);
        // Cleared so that the codes tested and reported below come from the second attempt alone.
        std::memset(&ca, 0, sizeof ca);
        sqlgatin(_len(pzcPassword), _len(pzcUser), _len(pzcInstance), &ca, pzcPassword, pzcUser, strInstance.data());
    }
    if (ca.sqlcode != 0) {
        char acUser[256];
        // The message needs a name even when none was given: the process user's, or its numeric id
        // when the name can't be found.
        if (pzcUser == nullptr && toolsGetUserName(acUser, sizeof acUser) != 0)
            std::snprintf(acUser, sizeof acUser, "%u", static_cast<unsigned>(getuid()));
        omsgsFMTEDO(vrku346e, pzcInstance, pzcUser != nullptr ? pzcUser : acUser);
        _db2utilGetErrorInfo(&ca);
        OMSGS_TRACE_OUT("_db2utilGetDBCfg", -1);
        return nullptr;
    }

    auto* pcfg = static_cast<db2utilDBCfg*>(std::calloc(1, sizeof(db2utilDBCfg)));
    if (pcfg == nullptr)
        (void)orcNoMemory(DB2UTIL_RC_MEMORY, "READING THE DATABASE CONFIGURATION"); // the caller's code follows
    // No early return when memory is short: the attachment made above must still be ended by
    // sqlgdtin below.
    if (pcfg != nullptr) {
        std::string strDatabase = _text(pocharDatabase);
        // Each item points at its cell in the block, so sqlfxdb writes the values straight into
        // the holder.
        struct sqlfupd aitems[DB2UTIL_NBITEMCFG] = {
            {SQLF_DBTN_CODEPAGE, reinterpret_cast<char*>(pcfg->aucCell[DB2UTIL_CFG_CODEPAGE])},
            {SQLF_DBTN_TERRITORY_CODE, reinterpret_cast<char*>(pcfg->aucCell[DB2UTIL_CFG_TERRITORY])},
            {SQLF_DBTN_RELEASE, reinterpret_cast<char*>(pcfg->aucCell[DB2UTIL_CFG_RELEASE])},
        };
        std::memset(&ca, 0, sizeof ca);
        sqlfxdb(strDatabase.data(), DB2UTIL_NBITEMCFG, aitems, &ca);
        if (ca.sqlcode != 0) {
            omsgsFMTEDO(vrku313e, strDatabase.c_str());
            _db2utilGetErrorInfo(&ca);
            std::free(pcfg);
            pcfg = nullptr;
        } else {
            // The pointers are set only after a good read, and a null one marks an item without a
            // value. They point into the same block, so a bytewise copy of the holder would still
            // refer to the original.
            for (int i = 0; i < DB2UTIL_NBITEMCFG; i++)
                pcfg->apucItem[i] = pcfg->aucCell[i];
        }
    }
    sqlgdtin(&ca);
    OMSGS_TRACE_OUT("_db2utilGetDBCfg", pcfg != nullptr ? 0 : -1);
    return pcfg;
}

uint32_t db2utilCreateDBCfg(vrktask* ptask, int boFromDatabase)
{
    OMSGS_TRACE_IN("db2utilCreateDBCfg");
    // A holder already within reach is kept, whatever boFromDatabase asks for, so a repeated call
    // neither attaches again nor hides the first holder.
    if (vrktaskInheritedAtom(ptask, TOKEN_DBCFG) != nullptr) {
        OMSGS_TRACE_OUT("db2utilCreateDBCfg", 0);
        return 0;
    }
    db2utilDBCfg* pcfg = nullptr;
    uint32_t ulRc = 0;
    if (boFromDatabase) {
        pcfg = _db2utilGetDBCfg(vrktaskInheritedText(ptask, TOKEN_DBNAME),
                                vrktaskInheritedText(ptask, TOKEN_INSTANCE_NAME),
                                vrktaskInheritedText(ptask, TOKEN_USERNAME), vrktaskInheritedText(ptask, TOKEN_PASS));
        // Any failure of the read, lack of memory included, becomes this one code.
        ulRc = pcfg != nullptr ? 0 : DB2UTIL_RC_DBCFG;
        uint16_t usCodePage = 0;
        if (pcfg != nullptr)
            std::memcpy(&usCodePage, pcfg->aucCell[DB2UTIL_CFG_CODEPAGE], sizeof usCodePage);
        // Every converter of the run starts from this code page: a database
        // without one is damaged, not ours to guess.
        if (pcfg != nullptr && usCodePage == 0) {
            const char* pzcDb = _text(vrktaskInheritedText(ptask, TOKEN_DBNAME));
            std::string strObject = std::string("configuration of database ") + (pzcDb != nullptr ? pzcDb : "");
            ulRc = orcDamaged(DB2UTIL_RC_DBCFG, strObject.c_str(), "its code page is 0");
            std::free(pcfg);
            pcfg = nullptr;
        }
    } else {
        // The zeroed block leaves all item pointers null until db2utilSetDBCfgItem fills them one
        // by one.
        pcfg = static_cast<db2utilDBCfg*>(std::calloc(1, sizeof(db2utilDBCfg)));
        ulRc = pcfg != nullptr ? 0 : orcNoMemory(DB2UTIL_RC_MEMORY, "READING THE DATABASE CONFIGURATION");
    }
    if (ulRc == 0) {
        vrkatom* patom = vrkatomCreate(gapnameTotalToken[TOKEN_DBCFG], AT_BLOCK, 0, reinterpret_cast<uintptr_t>(pcfg),
                                       nullptr, nullptr);
        // Until the atom exists the block is freed by hand; after that, a failure only destroys
        // the atom.
        if (patom == nullptr) {
            std::free(pcfg);
            ulRc = orcNoMemory(DB2UTIL_RC_MEMORY, "READING THE DATABASE CONFIGURATION");
        } else if (vrktaskAddAtom(ptask, patom) != 0) {
            vrkatomDestroy(patom);
            ulRc = orcNoMemory(DB2UTIL_RC_MEMORY, "READING THE DATABASE CONFIGURATION");
        }
    }
    OMSGS_TRACE_OUT("db2utilCreateDBCfg", static_cast<int>(ulRc));
    return ulRc;
}

// Copies exactly two bytes, so pvValue must point to a 16-bit value in the machine's byte order:
// code page 1208 is stored as 0x04B8.
void db2utilSetDBCfgItem(vrktask* ptask, int iIdItem, const void* pvValue)
{
    OASSERT(iIdItem < DB2UTIL_NBITEMCFG);
    OASSERT(iIdItem >= 0);
    db2utilDBCfg* pcfg = _holder(ptask);
    // In a holder created empty this pointer is still null, so it must be set before the copy.
    // From then on the item counts as present, even with a value of 0.
    pcfg->apucItem[iIdItem] = pcfg->aucCell[iIdItem];
    std::memcpy(pcfg->apucItem[iIdItem], pvValue, 2);
}

// Returns null for an item never set, which callers must test: db2utilAscHeaderWanted then keeps
// release 0 and answers false. Otherwise the result points to two bytes inside the shared holder,
// not to a copy.
const unsigned char* db2utilGetDBCfgItem(vrktask* ptask, int iIdItem)
{
    OASSERT(iIdItem < DB2UTIL_NBITEMCFG);
    OASSERT(iIdItem >= 0);
    return _holder(ptask)->apucItem[iIdItem];
}
