// The partition map of a SELECT with a TARGET clause and its partitioning-key
// record. The map comes from DB2 for a target table, or is made up from
// explicit key columns and target partitions (the listed partitions repeat
// through the 4,096 hash buckets). The key record says where each key value
// lies in the unload unit's input row and owns the buffers in which the value
// is prepared for DB2, sized for the longest form its code-page conversion can
// give. Both are built before the unload threads start and read-only after,
// except what the partition of a row rewrites in its own key record.
#include "vrk3db2util.h"
#include "vrk3db2util_int.h"

#include "db2api.h"
#include "oassert.h"
#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "ocnvft.h"
#include "odecimal.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "orow.h"
#include "ostack.h"
#include "osysibm.h"
#include "vrk3token.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

OMSGS_MODULE("$DB2UTL", "$DB2UTLD");

// Both hooks start empty and are filled by the two register functions below. The asserts in
// _db2utilColumnOps and _tableMap stop a run that reaches them unregistered.
static const db2utilColumnOps* gpColumnOps = nullptr;
static db2utilGetTableProc gprocGetTable = nullptr;

namespace {

// Internal type ids of the keys this code knows.
enum : uint32_t
{
    // _keysKey takes a row code as a column type when it lies between TYPE_SMALLINT and
    // TYPE_DBCLOB, so these numbers must stay one unbroken range, clear of the ROW_ codes below.
    TYPE_SMALLINT = 1,
    TYPE_INTEGER = 2,
    TYPE_DECIMAL = 3,
    TYPE_DOUBLE = 4,
    TYPE_REAL = 5,
    TYPE_BIGINT = 6,
    TYPE_CHAR = 7,
    TYPE_VARCHAR = 8,
    TYPE_LONGVARCHAR = 9,
    TYPE_DATE = 10,
    TYPE_TIME = 11,
    TYPE_TIMESTAMP = 12,
    TYPE_GRAPHIC = 13,
    TYPE_VARGRAPHIC = 14,
    TYPE_LONGVARGRAPHIC = 15,
    TYPE_BLOB = 16,
    TYPE_CLOB = 17,
    TYPE_DBCLOB = 18,
};

// Codes of an input-row definition that are not column types.
constexpr uint32_t ROW_STRING_EXPRESSION = 0x20;
constexpr uint32_t ROW_GRAPHIC_EXPRESSION = 0x21;
constexpr uint32_t ROW_CONSTANT = 0x30;
// A nullable input-row column: its null-indicator byte follows its value.
constexpr uint32_t ROW_NULLABLE = 0x0800;

// A conversion from the database's code page to the map's may make a text
// longer: a byte of a single-byte code page becomes up to three bytes of
// UTF-8, a character of a mixed code page may gain its shift bytes.
constexpr uint32_t CONVERT_GROWTH = 4;

// Bytes a column takes in the fixed part of the row, and the buffer its
// prepared value needs (before any code-page growth). L is the length
// (characters for graphic types); p the precision of a DECIMAL.
void _rowSizes(uint32_t ulType, uint32_t ulLength, uint32_t ulPrecision, uint32_t* pulFixed, uint32_t* pulBuffer)
{
    switch (ulType) {
    // Packed decimal holds two digits a byte, with the sign in the last half byte: precision 7
    // takes 7 / 2 + 1 = 4 bytes in the row and 5 in the buffer.
    case TYPE_DECIMAL:
        *pulFixed = ulPrecision / 2 + 1;
        *pulBuffer = ulPrecision / 2 + 2;
        break;
    // The row's fixed part gives these types 4 bytes whatever their length, so a VARCHAR(200)
    // moves the next column by 4 only, while its buffer is sized by the length.
    case TYPE_VARCHAR:
    case TYPE_LONGVARCHAR:
    case TYPE_BLOB:
    case TYPE_CLOB:
    case TYPE_DBCLOB:
        *pulFixed = 4;
        *pulBuffer = ulLength;
        break;
    // The buffers of DATE, TIME and TIMESTAMP hold the text form, one byte more than the lengths
    // 10, 8 and 26 that _db2utilGetKeyType gives DB2.
    case TYPE_DATE:
        *pulFixed = 4;
        *pulBuffer = 11;
        break;
    case TYPE_TIME:
        *pulFixed = 3;
        *pulBuffer = 9;
        break;
    case TYPE_TIMESTAMP:
        *pulFixed = 10;
        *pulBuffer = 27;
        break;
    // Graphic lengths count characters of two bytes: GRAPHIC(5) takes 10 bytes both in the row and
    // in the buffer.
    case TYPE_GRAPHIC:
        *pulFixed = 2 * ulLength;
        *pulBuffer = 2 * ulLength;
        break;
    case TYPE_VARGRAPHIC:
    case TYPE_LONGVARGRAPHIC:
        *pulFixed = 4;
        *pulBuffer = 2 * ulLength;
        break;
    // The remaining types lie in the row as they are, so the caller's length must already be their
    // width in bytes.
    default:
        *pulFixed = ulLength;
        *pulBuffer = ulLength;
        break;
    }
}

// The five types that _db2utilGetKeyType refuses as keys. _tableKey skips them when it has to
// choose a column itself.
bool _isLongType(uint32_t ulType)
{
    return ulType == TYPE_LONGVARCHAR || ulType == TYPE_LONGVARGRAPHIC || ulType == TYPE_BLOB || ulType == TYPE_CLOB ||
           ulType == TYPE_DBCLOB;
}

// Room for a key's prepared value: character and graphic values may grow in
// their conversion to the map's code pages.
uint32_t _bufferRoom(const sqlpartkey& key, uint32_t ulBuffer)
{
    // The lowest bit of sqltype says nullable, so clearing it lets 452 and 453 share one case.
    switch (key.sqltype & ~1u) {
    case 452:
    case 448:
    case 468:
    // A CHAR(10) gets 10 * 4 + 4 = 44 bytes. A character key with no buffer size of its own still
    // gets 4 bytes, whereas a number with size 0 gets none.
    case 464: return ulBuffer * CONVERT_GROWTH + 4;
    default: return ulBuffer;
    }
}

// A blank made in CCSID 850 and converted to the database's DBCS CCSID.
ochar* _dbcsBlank()
{
    ochar* pochar = ocharCreateFromFixed(" ", 1, OCHAR_CCSID_850);
    if (pochar == nullptr)
        return nullptr;
    // With no conversion table, or no DBCS CCSID in it, the blank is made in 1200, which is
    // UTF-16.
    uint16_t ccsidDbcs = gpcnvft != nullptr && gpcnvft->ccsidDbDbcs != 0 ? gpcnvft->ccsidDbDbcs : 1200;
    if (ocharConvert(pochar, ccsidDbcs) != 0) {
        OMSGS_TRACE("No blank in CCSID %u\n", static_cast<unsigned>(ccsidDbcs));
        ocharDestroy(pochar);
        return nullptr;
    }
    return pochar;
}

// The three CCSIDs of the CCSID option and the DBCS blank.
[[nodiscard]] uint32_t _mapCodePages(vrktask* ptask, db2utilPartMap* pmap)
{
    vrkatom* patom = vrktaskInheritedAtom(ptask, TOKEN_CCSID);
    OASSERT(patom != NULL);
    pmap->ccsidSbcs = patom->value.aus[0];
    pmap->ccsidMixed = patom->value.aus[1];
    pmap->ccsidDbcs = patom->value.aus[2];
    // The map owns this blank from here on, and db2utilDestroyPartMap releases it.
    pmap->pcharDbcsBlank = _dbcsBlank();
    return pmap->pcharDbcsBlank != nullptr ? 0 : DB2UTIL_RC_MEMORY;
}

// A count of 0 is valid and leaves both arrays null. When only one allocation works, that array
// stays in the map and is released with it by db2utilDestroyPartMap.
[[nodiscard]] uint32_t _allocKeyArrays(db2utilPartMap* pmap, uint32_t ulCount)
{
    if (ulCount == 0)
        return 0;
    pmap->pulKeyNumbers = static_cast<uint32_t*>(std::calloc(ulCount, sizeof(uint32_t)));
    pmap->ppcharKeyNames = static_cast<const ochar**>(std::calloc(ulCount, sizeof(ochar*)));
    return pmap->pulKeyNumbers != nullptr && pmap->ppcharKeyNames != nullptr ? 0 : DB2UTIL_RC_MEMORY;
}

// The copy is bounded by iSizeUsed and needs no terminator in the source. A null or empty text
// gives an empty string, so a caller that must tell the two apart tests the pointer itself.
std::string _cText(const ochar* pochar)
{
    if (pochar == nullptr || pochar->iSizeUsed <= 0)
        return {};
    return std::string(ocharGetBuffer(pochar), static_cast<size_t>(pochar->iSizeUsed));
}

// Map of a named target table: DB2's partitioning information, the target
// database's territory and the table's catalog record.
[[nodiscard]] uint32_t _tableMap(vrktask* ptask, db2utilPartMap* pmap)
{
    const ochar* pcharInstance = vrktaskInheritedText(ptask, TOKEN_INSTANCE_NAME);
    const ochar* pcharDatabase = vrktaskOwnText(ptask, TOKEN_TARGET_TBDATABASE);
    // A target without a database of its own lies in the database of the run.
    if (pcharDatabase == nullptr)
        pcharDatabase = vrktaskInheritedText(ptask, TOKEN_DBNAME);
    OASSERT(pcharDatabase != NULL);
    const ochar* pcharUser = vrktaskInheritedText(ptask, TOKEN_USERNAME);
    const ochar* pcharPassword = vrktaskInheritedText(ptask, TOKEN_PASS);
    std::string strDatabase = _cText(pcharDatabase), strInstance = _cText(pcharInstance);
    std::string strUser = _cText(pcharUser), strPassword = _cText(pcharPassword);

    // The connection comes first because both sqlggtpi and the table reader further down work on
    // it. Without a user name, user and password are both passed as null, not as empty strings.
    uint32_t ulRc =
        db2utilConnect(strDatabase.c_str(), pcharUser != nullptr ? strUser.c_str() : nullptr,
                       pcharUser != nullptr ? strPassword.c_str() : nullptr, DB2UTIL_ANY_NODE, 0, &ghenv, &ghdbc);
    if (ulRc != 0)
        return ulRc;
    OASSERT(pcharInstance != NULL);
    db2utilDBCfg* pcfg = _db2utilGetDBCfg(pcharDatabase, pcharInstance, pcharUser, pcharPassword);
    if (pcfg == nullptr)
        return DB2UTIL_RC_DBCFG;
    // The cell is a plain byte array, so the territory is copied out bytewise and no alignment is
    // assumed. The copy also lets the holder be freed at once.
    std::memcpy(&pmap->usCtryCode, pcfg->aucCell[DB2UTIL_CFG_TERRITORY], sizeof pmap->usCtryCode);
    std::free(pcfg);
    ulRc = _mapCodePages(ptask, pmap);
    if (ulRc != 0)
        return ulRc;

    // The names are DB2's delimited identifiers whatever the run's delimiter.
    const ochar* pcharQualifier = vrktaskInheritedText(ptask, TOKEN_TARGET_TBQUALIFIER);
    const ochar* pcharName = vrktaskOwnText(ptask, TOKEN_TARGET_TBNAME);
    OASSERT(pcharQualifier != NULL && pcharName != NULL);
    std::string strName;
    for (const ochar* pcharPart : {pcharQualifier, pcharName}) {
        strName += strName.empty() ? "\"" : ".\"";
        // A quote inside a name is written twice so that it cannot end the identifier: the name
        // TAB"X becomes "TAB""X".
        for (char c : _cText(pcharPart)) {
            strName += c;
            if (c == '"')
                strName += c;
        }
        strName += '"';
    }
    struct sqlca ca;
    std::memset(&ca, 0, sizeof ca);
    // The API takes the name's length as a 16-bit number and does not look for a terminator, hence
    // the cap at UINT16_MAX.
    sqlggtpi(static_cast<uint16_t>(std::min<size_t>(strName.size(), UINT16_MAX)),
             reinterpret_cast<unsigned char*>(strName.data()), &pmap->sqlupi, &ca);
    // A positive sqlcode, which is a warning, also fails the map.
    if (ca.sqlcode != 0) {
        // The failure first, then DB2's reason for it.
        ulRc = orcFail(DB2UTIL_RC_PARTINFO, vrku373e, strName.c_str(), strDatabase.c_str(), strInstance.c_str());
        _db2utilGetErrorInfo(&ca);
        return ulRc;
    }
    // sqld is used below to size the key arrays and to index sqlpartkey, so it is bounded before
    // use. pmaplen counts bytes at two per entry: either a single partition number or the full
    // table of hash buckets. db2utilGetPartMap relies on one of these two sizes.
    if (pmap->sqlupi.sqld > SQL_MAX_NUM_PART_KEYS ||
        (pmap->sqlupi.pmaplen != 2 && pmap->sqlupi.pmaplen != 2 * SQL_PDB_MAP_SIZE))
        return orcFail(DB2UTIL_RC_PARTINFO, vrku373e, strName.c_str(), strDatabase.c_str(), strInstance.c_str());

    OASSERT(gprocGetTable != NULL);
    ulRc = 0;
    pmap->psysTable = gprocGetTable(pcharQualifier, pcharName, ghdbc, &ulRc);
    // The reader may return no record and still leave its code at 0; DB2UTIL_RC_PARTINFO then
    // stands in, so that a missing record cannot pass for success.
    if (pmap->psysTable == nullptr)
        return orcFail(ulRc != 0 ? ulRc : DB2UTIL_RC_PARTINFO, vrku373e, strName.c_str(), strDatabase.c_str(),
                       strInstance.c_str());
    ulRc = _allocKeyArrays(pmap, pmap->sqlupi.sqld);
    if (ulRc != 0)
        return ulRc;
    pmap->boReplicated = pmap->psysTable->PARTITION_MODE == 'R';
    ochaine* pchaine = pmap->psysTable->COLUMNS_CHILD;
    // The cast by way of void* reads the start of the column record as its chain item, so the
    // links must stay the first thing in SYSCOLUMNS.
    for (auto* pcol = pchaine != nullptr ? static_cast<SYSCOLUMNS*>(pchaine->pitemTop) : nullptr; pcol != nullptr;
         pcol = static_cast<SYSCOLUMNS*>(static_cast<ochaineItem*>(static_cast<void*>(pcol))->next)) {
        // PARTKEYSEQ is the column's place in the key, from 1, and columns outside the key fail
        // the test. The arrays are thus filled in key order whatever the chain's order: PARTKEYSEQ
        // 2 with COLNO 4 sets pulKeyNumbers[1] to 5.
        if (pcol->PARTKEYSEQ >= 1 && pcol->PARTKEYSEQ <= pmap->sqlupi.sqld) {
            pmap->pulKeyNumbers[pcol->PARTKEYSEQ - 1] = static_cast<uint32_t>(pcol->COLNO + 1);
            // The name is borrowed from the catalog record, so it lasts as long as psysTable;
            // db2utilDestroyPartMap frees the array but not the names.
            pmap->ppcharKeyNames[pcol->PARTKEYSEQ - 1] = pcol->NAME;
        }
    }
    return 0;
}

// Map of explicit keys over the listed partitions.
[[nodiscard]] uint32_t _keysMap(vrktask* ptask, db2utilPartMap* pmap)
{
    pmap->usCtryCode = 1;
    uint32_t ulRc = _mapCodePages(ptask, pmap);
    if (ulRc != 0)
        return ulRc;
    vrkatom* patomParts = vrktaskOwnAtom(ptask, TOKEN_TARGET_TBPARTS);
    OASSERT(patomParts != NULL && patomParts->value.pstack != NULL);
    ostack* pstack = patomParts->value.pstack;
    uint32_t ulParts = ostackGetCount(pstack);
    OASSERT(ulParts > 0);

    ochaine* pchaineKeys = nullptr;
    uint32_t ulKeys = 0;
    // With one target partition there is nothing to hash, so no key columns are read. sqld then
    // stays 0, and db2utilCreatePartKey gives no key record.
    if (ulParts != 1) {
        vrkatom* patomKeys = vrktaskOwnAtom(ptask, TOKEN_TARGET_TBKEYS);
        OASSERT(patomKeys != NULL && patomKeys->value.pchaine != NULL);
        pchaineKeys = patomKeys->value.pchaine;
        ulKeys = static_cast<uint32_t>(pchaineKeys->iItemCount);
        OASSERT(ulKeys > 0 && ulKeys <= SQL_MAX_NUM_PART_KEYS);
        ulRc = _allocKeyArrays(pmap, ulKeys);
        if (ulRc != 0)
            return ulRc;
    }
    uint32_t ulEntries = ulParts != 1 ? SQL_PDB_MAP_SIZE : 1;
    pmap->sqlupi.pmaplen = static_cast<uint16_t>(2 * ulEntries);
    // The stack holds the partition numbers themselves in its pointer slots. They are dealt out in
    // turn: for partitions 3, 5 and 7, bucket 0 goes to 3, bucket 1 to 5, bucket 2 to 7, bucket 3
    // to 3 again, and bucket 4095 to 3.
    for (uint32_t ul = 0; ul < ulEntries; ul++)
        pmap->sqlupi.pmap[ul] = static_cast<uint16_t>(reinterpret_cast<intptr_t>(ostackGetAt(pstack, ul % ulParts)));

    pmap->sqlupi.sqld = static_cast<uint16_t>(ulKeys);
    uint32_t ulKey = 0;
    for (auto* pitem = pchaineKeys != nullptr ? static_cast<ochaineItem*>(pchaineKeys->pitemTop) : nullptr;
         pitem != nullptr; pitem = static_cast<ochaineItem*>(pitem->next), ulKey++) {
        db2utilColumnView view;
        // The chain items are the column objects themselves. Their layout is left to the
        // registered reader, which must therefore be in place before the map is built.
        _db2utilColumnOps()->procView(reinterpret_cast<const VRKCOL*>(pitem), &view);
        pmap->pulKeyNumbers[ulKey] = static_cast<uint32_t>(view.iNumero);
        pmap->ppcharKeyNames[ulKey] = view.pcharName;
        // The type goes into the map's own SQLUPI, where DB2 puts it for a named table, so _setKey
        // and _keysKey can read sqlpartkey in the same way for both kinds of target.
        ulRc = _db2utilGetKeyType(&view, &pmap->sqlupi.sqlpartkey[ulKey]);
        if (ulRc != 0)
            return ulRc;
    }
    return 0;
}

// Fills one key of the record.
[[nodiscard]] uint32_t _setKey(db2utilPartKey* pkey, uint32_t ulKey, uint32_t ulOffset, uint32_t ulNullOffset,
                               uint32_t ulKind, uint32_t ulBuffer)
{
    // A null offset of 0 means that the key has no null indicator.
    pkey->pulValueOffsets[ulKey] = ulOffset;
    pkey->pulNullOffsets[ulKey] = ulNullOffset;
    pkey->pulKinds[ulKey] = ulKind;
    uint32_t ulRoom = _bufferRoom(pkey->pmap->sqlupi.sqlpartkey[ulKey], ulBuffer);
    // A key can be set twice, as _keysKey does for a constant that outgrows its first buffer, so
    // the earlier buffer is released first. On the first call the slot is null from calloc, and
    // free does nothing.
    std::free(pkey->ppucBuffers[ulKey]);
    pkey->ppucBuffers[ulKey] = ulRoom != 0 ? static_cast<unsigned char*>(std::calloc(1, ulRoom)) : nullptr;
    pkey->pulBufferSizes[ulKey] = ulRoom;
    // A room of 0 leaves a null buffer on purpose and is not a memory failure.
    return ulRoom == 0 || pkey->ppucBuffers[ulKey] != nullptr ? 0 : DB2UTIL_RC_MEMORY;
}

// The work string, as large as the largest buffer.
[[nodiscard]] uint32_t _createWork(db2utilPartKey* pkey)
{
    // Runs after the keys are set, since it reads their buffer sizes. Starting from 1 keeps the
    // string from being created with size 0 when no key has a buffer.
    uint32_t ulLargest = 1;
    for (uint16_t us = 0; us < pkey->usCount; us++)
        ulLargest = std::max(ulLargest, pkey->pulBufferSizes[us]);
    // 1208 is UTF-8, used when the database's mixed CCSID is not known.
    uint16_t ccsidDb = gpcnvft != nullptr && gpcnvft->ccsidDbMixed != 0 ? gpcnvft->ccsidDbMixed : 1208;
    ocharDestroy(pkey->pcharWork);
    pkey->pcharWork = ocharCreate(static_cast<int>(ulLargest), ccsidDb);
    return pkey->pcharWork != nullptr ? 0 : DB2UTIL_RC_MEMORY;
}

// Keys of a target table from its catalog record.
[[nodiscard]] uint32_t _tableKey(db2utilPartKey* pkey)
{
    db2utilPartMap* pmap = pkey->pmap;
    OASSERT(pmap->psysTable != NULL);
    // A replicated table needs no key positions, so the record keeps its zeroed arrays and has
    // neither buffers nor a work string.
    if (pmap->boReplicated)
        return 0;
    struct Found
    {
        // A candidate column with its place in the row, kept because the choice of key may be
        // known only after the whole chain has been read.
        SYSCOLUMNS* pcol = nullptr;
        uint32_t ulOffset = 0, ulNull = 0, ulBuffer = 0;
    };
    Found first, primary;
    bool boPartKeys = false;
    uint32_t ulOffset = 0;
    ochaine* pchaine = pmap->psysTable->COLUMNS_CHILD;
    for (auto* pcol = pchaine != nullptr ? static_cast<SYSCOLUMNS*>(pchaine->pitemTop) : nullptr; pcol != nullptr;
         pcol = static_cast<SYSCOLUMNS*>(static_cast<ochaineItem*>(static_cast<void*>(pcol))->next)) {
        uint32_t ulType = static_cast<uint32_t>(pcol->TYPEID);
        // A negative catalog length counts as 0; turned straight into an unsigned number it would
        // become huge and spoil the offsets after it.
        uint32_t ulLength = static_cast<uint32_t>(std::max<int16_t>(pcol->LENGTH, 0));
        uint32_t ulFixed, ulBuffer;
        _rowSizes(ulType, ulLength, ulLength, &ulFixed, &ulBuffer);
        bool boNullable = pcol->NULLS == 'Y';
        // The null indicator lies right behind the value. A nullable CHAR(3) at offset 0 has its
        // indicator at 3, and the next column starts at 4.
        Found here{pcol, ulOffset, boNullable ? ulOffset + ulFixed : 0, ulBuffer};
        if (first.pcol == nullptr && !_isLongType(ulType))
            first = here;
        if (pcol->KEYSEQ == 1)
            primary = here;
        if (pcol->PARTKEYSEQ >= 1 && pcol->PARTKEYSEQ <= pkey->usCount) {
            boPartKeys = true;
            uint32_t ulRc = _setKey(pkey, static_cast<uint32_t>(pcol->PARTKEYSEQ - 1), here.ulOffset, here.ulNull,
                                    DB2UTIL_KEY_COLUMN, here.ulBuffer);
            if (ulRc != 0)
                return ulRc;
        }
        // Runs for key and other columns alike, since the offset of a column is the sum of the
        // fixed parts and null indicators before it.
        ulOffset += ulFixed + (boNullable ? 1 : 0);
    }
    // DB2 reported a key but the catalog marks no column for it. The first column of the primary
    // key then serves, or else the first column that is not of a long type. Only key 0 is set.
    if (!boPartKeys) {
        const Found& key = primary.pcol != nullptr ? primary : first;
        OASSERT(key.pcol != NULL);
        uint32_t ulRc = _setKey(pkey, 0, key.ulOffset, key.ulNull, DB2UTIL_KEY_COLUMN, key.ulBuffer);
        if (ulRc != 0)
            return ulRc;
    }
    return _createWork(pkey);
}

// Keys of explicit columns from the input row's definitions.
[[nodiscard]] uint32_t _keysKey(db2utilPartKey* pkey, int iCount, const orowColDef* pcolDefs)
{
    // The definitions of the keys must lead the input row in key order, since definition us is
    // taken for key us.
    OASSERT(iCount >= pkey->usCount);
    for (uint16_t us = 0; us < pkey->usCount; us++) {
        const orowColDef& def = pcolDefs[us];
        uint32_t ulCode = def.ulType & 0xFF;
        uint32_t ulFixed = 0, ulBuffer = 0, ulKind = DB2UTIL_KEY_COLUMN;
        if (ulCode >= TYPE_SMALLINT && ulCode <= TYPE_DBCLOB) {
            // For DECIMAL the definition packs the precision into the second-lowest byte of its
            // length: 0x0702 gives 7, hence 4 bytes in the row and a buffer of 5.
            _rowSizes(ulCode, def.ulLength, (def.ulLength & 0xFFFF) >> 8, &ulFixed, &ulBuffer);
        } else if (ulCode == ROW_STRING_EXPRESSION) {
            ulFixed = 2;
            ulBuffer = def.ulLength;
            ulKind = DB2UTIL_KEY_EXPRESSION;
        } else if (ulCode == ROW_GRAPHIC_EXPRESSION) {
            ulFixed = 2;
            // The length of a graphic expression counts characters, so its buffer takes two bytes
            // for each.
            ulBuffer = 2 * def.ulLength;
            ulKind = DB2UTIL_KEY_EXPRESSION;
        } else {
            OASSERT(ulCode == ROW_CONSTANT);
            ulKind = DB2UTIL_KEY_CONSTANT;
        }
        OASSERT(def.iOffset >= 0);
        uint32_t ulOffset = static_cast<uint32_t>(def.iOffset);
        // A DATE at offset 12 has its indicator at 12 + 4 = 16. A constant gets 0 even if its
        // definition is flagged nullable.
        uint32_t ulNull = (def.ulType & ROW_NULLABLE) != 0 && ulKind != DB2UTIL_KEY_CONSTANT ? ulOffset + ulFixed : 0;
        uint32_t ulRc = _setKey(pkey, us, ulOffset, ulNull, ulKind, ulBuffer);
        if (ulRc != 0)
            return ulRc;
        if (ulKind != DB2UTIL_KEY_CONSTANT)
            continue;

        // A constant's own bytes go to DB2 as its value; its expression node
        // rides in the definition's datum.
        const auto* pucValue = static_cast<const unsigned char*>(
            _db2utilColumnOps()->procConstant(static_cast<const VRKNODE*>(def.pData)));
        // The value pointers set below point into the expression node and are not copied. The node
        // must outlive the key record, and db2utilDestroyPartKey frees just the array of pointers.
        OASSERT(pucValue != NULL);
        const sqlpartkey& key = pkey->pmap->sqlupi.sqlpartkey[us];
        switch (key.sqltype & ~1u) {
        // A character constant starts with a two-byte length followed by its text. The length is
        // copied out because the bytes need not be aligned, and a negative one counts as 0.
        case 452: {
            int16_t sLen;
            std::memcpy(&sLen, pucValue, sizeof sLen);
            pkey->ppucConstValues[us] = pucValue + 2;
            pkey->pusConstLengths[us] = static_cast<uint16_t>(std::max<int16_t>(sLen, 0));
            break;
        }
        case 480:
            pkey->ppucConstValues[us] = pucValue;
            pkey->pusConstLengths[us] = 8;
            break;
        case 484: {
            const auto* pdec = reinterpret_cast<const odec*>(pucValue);
            uint16_t usBytes = static_cast<uint16_t>(pdec->ucPrecision / 2 + 1);
            // The packed digits sit at the right end of aucValue, so precision 7 takes its last 4
            // bytes.
            pkey->ppucConstValues[us] = pdec->aucValue + sizeof pdec->aucValue - usBytes;
            pkey->pusConstLengths[us] = usBytes;
            break;
        }
        case 496:
            pkey->ppucConstValues[us] = pucValue;
            pkey->pusConstLengths[us] = 4;
            break;
        default: OASSERT(!"a constant key of CHAR, FLOAT, DECIMAL or INTEGER"); break;
        }
        // Numbers are handed big-endian: their buffer takes the constant's bytes.
        uint32_t ulConst = pkey->pusConstLengths[us];
        // Constants were set above with a buffer size of 0. An INTEGER constant therefore has no
        // buffer yet, and 4 > 0 sets the key again with 4 bytes.
        if (ulConst > pkey->pulBufferSizes[us]) {
            ulRc = _setKey(pkey, us, ulOffset, 0, ulKind, ulConst);
            if (ulRc != 0)
                return ulRc;
        }
    }
    return _createWork(pkey);
}

} // namespace

// The pointer is kept and the table is not copied, so it must stay valid as long as maps and keys
// are built.
void db2utilRegisterColumnOps(const db2utilColumnOps* pops)
{
    gpColumnOps = pops;
}

// Must run before db2utilGetPartMap is called for a named target table.
void db2utilRegisterTableReader(db2utilGetTableProc procGetTable)
{
    gprocGetTable = procGetTable;
}

const db2utilColumnOps* _db2utilColumnOps()
{
    OASSERT(gpColumnOps != NULL);
    return gpColumnOps;
}

uint32_t _db2utilGetKeyType(const db2utilColumnView* pview, sqlpartkey* pkey)
{
    uint32_t ulType = pview->ulType & 0xFF;
    uint16_t usType = 0, usLen = static_cast<uint16_t>(pview->iLength);
    switch (ulType) {
    case TYPE_SMALLINT: usType = 500; break;
    case TYPE_INTEGER: usType = 496; break;
    // For DECIMAL, sqllen carries the column's subtype value in place of its byte length.
    case TYPE_DECIMAL:
        usType = 484;
        usLen = static_cast<uint16_t>(pview->ulSubType);
        break;
    case TYPE_DOUBLE:
    case TYPE_REAL: usType = 480; break;
    case TYPE_BIGINT: usType = 492; break;
    case TYPE_CHAR: usType = 452; break;
    case TYPE_VARCHAR: usType = 448; break;
    // Dates, times and timestamps are given to DB2 as character text, so their length is that of
    // the text form and not the 4, 3 or 10 bytes they take in the row.
    case TYPE_DATE:
        usType = 384;
        usLen = 10;
        break;
    case TYPE_TIME:
        usType = 388;
        usLen = 8;
        break;
    case TYPE_TIMESTAMP:
        usType = 392;
        usLen = 26;
        break;
    case TYPE_GRAPHIC: usType = 468; break;
    case TYPE_VARGRAPHIC: usType = 464; break;
    default: {
        const char* pzcType = osysibmGetTypeStr(static_cast<int32_t>(ulType));
        return orcFail(DB2UTIL_RC_KEYTYPE, vrku376e, pzcType != nullptr ? pzcType : "");
    }
    }
    // An odd type number means nullable, so a SMALLINT goes from 500 to 501. Code that switches on
    // sqltype clears this bit first.
    if (pview->usFlags & DB2UTIL_COL_NULL)
        usType++;
    pkey->sqltype = usType;
    pkey->sqllen = usLen;
    return 0;
}

// The zeroed record is what lets db2utilDestroyPartMap release a map at whatever stage its filling
// stopped. Without a task the kind stays 0, and the caller fills the map by other means.
db2utilPartMap* db2utilCreatePartMap(vrktask* ptaskSelect, uint32_t* pulRc)
{
    auto* pmap = static_cast<db2utilPartMap*>(std::calloc(1, sizeof(db2utilPartMap)));
    if (pmap == nullptr) {
        *pulRc = DB2UTIL_RC_MEMORY;
        return nullptr;
    }
    if (ptaskSelect != nullptr) {
        vrkatom* patom = vrktaskOwnAtom(ptaskSelect, TOKEN_TARGET);
        OASSERT(patom != NULL);
        pmap->ulKind = static_cast<uint32_t>(patom->value.i);
    }
    *pulRc = 0;
    return pmap;
}

// Fills the map by its kind, then marks each partition it names in pbfParts, where the bit number
// is the partition number. The caller must pass pbfParts with no bits set, because a bit already
// there is not counted as a target. On failure the map stays with the caller, partly filled, to be
// destroyed.
uint32_t db2utilGetPartMap(vrktask* ptaskSelect, db2utilPartMap* pmap, obf* pbfParts)
{
    OASSERT(ptaskSelect != NULL && pmap != NULL && pbfParts != NULL);
    OMSGS_TRACE_IN("db2utilGetPartMap");
    uint32_t ulRc = 0;
    if (pmap->ulKind == DB2UTIL_TARGET_TABLE)
        ulRc = _tableMap(ptaskSelect, pmap);
    else {
        OASSERT(pmap->ulKind == DB2UTIL_TARGET_KEYS);
        ulRc = _keysMap(ptaskSelect, pmap);
    }
    if (ulRc != 0) {
        OMSGS_TRACE_OUT("db2utilGetPartMap", ulRc);
        return ulRc;
    }

    // pmaplen is in bytes and an entry has two, so this gives 1 or the full number of buckets.
    uint32_t ulEntries = pmap->sqlupi.pmaplen / 2u;
    uint32_t ulLargest = 0;
    if (ulEntries == 1) {
        omsgsFMTEDO(vrku379i);
        pmap->iNbTargetPart = 1;
        obfSet(pbfParts, pmap->sqlupi.pmap[0]);
        ulLargest = pmap->sqlupi.pmap[0];
    } else {
        pmap->iNbTargetPart = 0;
        for (uint32_t ul = 0; ul < ulEntries; ul++) {
            uint16_t usPart = pmap->sqlupi.pmap[ul];
            ulLargest = std::max<uint32_t>(ulLargest, usPart);
            // The size is tested first because the number may lie beyond the present end of the
            // bit field. Partitions repeat across the buckets, so counting on first sight gives
            // the number of distinct ones.
            if (usPart >= obfGetSize(pbfParts) || !obfGet(pbfParts, usPart)) {
                obfSet(pbfParts, usPart);
                pmap->iNbTargetPart++;
            }
        }
        OASSERT(pmap->iNbTargetPart > 0);
    }
    // The highest partition decides the size: for 3, 5 and 7 the field ends with 8 bits, and
    // iNbTargetPart is 3.
    obfResize(pbfParts, ulLargest + 1);
    OMSGS_TRACE("Partition map: %u entries, %d target partitions\n", ulEntries, static_cast<int>(pmap->iNbTargetPart));
    OMSGS_TRACE_OUT("db2utilGetPartMap", 0);
    return 0;
}

void db2utilDestroyPartMap(db2utilPartMap* pmap)
{
    if (pmap == nullptr)
        return;
    ocharDestroy(pmap->pcharDbcsBlank);
    if (pmap->psysTable != nullptr) {
        // The catalog query leaves its records unmarked, as records that
        // live until the process ends; this one was made for the map alone,
        // so it is marked with its kind and its child chains to be released.
        SYSTABLES* ptable = pmap->psysTable;
        ptable->header.Obid = OSYSIBM_OBID_SYSTABLES;
        ptable->header.Flag = 5;
        ochaine* pchaine = ptable->COLUMNS_CHILD;
        // The column records are marked before osysibmDestroy runs, as the chain can no longer be
        // walked afterwards.
        for (auto* pcol = pchaine != nullptr ? static_cast<SYSCOLUMNS*>(pchaine->pitemTop) : nullptr; pcol != nullptr;
             pcol = static_cast<SYSCOLUMNS*>(static_cast<ochaineItem*>(static_cast<void*>(pcol))->next)) {
            pcol->header.Obid = OSYSIBM_OBID_SYSCOLUMNS;
            pcol->header.Flag = 1;
        }
        osysibmDestroy(ptable);
    }
    std::free(pmap->pulKeyNumbers);
    std::free(pmap->ppcharKeyNames);
    std::free(pmap);
}

// Makes the empty record for a map already filled by db2utilGetPartMap, whose key count sizes the
// arrays; db2utilGetPartKey then sets the keys.
db2utilPartKey* db2utilCreatePartKey(db2utilPartMap* pmap, uint32_t* pulRc)
{
    OASSERT(pmap != NULL);
    *pulRc = 0;
    uint16_t usCount = pmap->sqlupi.sqld;
    // No record with code 0 means that the map has no keys, which is not a failure, so callers
    // must look at *pulRc and not only at the pointer.
    if (usCount == 0)
        return nullptr;
    auto* pkey = static_cast<db2utilPartKey*>(std::calloc(1, sizeof(db2utilPartKey)));
    if (pkey == nullptr) {
        *pulRc = DB2UTIL_RC_MEMORY;
        return nullptr;
    }
    // The map is borrowed: it must outlive the key record, and db2utilDestroyPartKey does not
    // release it.
    pkey->pmap = pmap;
    pkey->usCount = usCount;
    pkey->pulValueOffsets = static_cast<uint32_t*>(std::calloc(usCount, sizeof(uint32_t)));
    pkey->pulNullOffsets = static_cast<uint32_t*>(std::calloc(usCount, sizeof(uint32_t)));
    pkey->pusLengths = static_cast<uint16_t*>(std::calloc(usCount, sizeof(uint16_t)));
    pkey->ppucValues = static_cast<unsigned char**>(std::calloc(usCount, sizeof(unsigned char*)));
    pkey->pusConstLengths = static_cast<uint16_t*>(std::calloc(usCount, sizeof(uint16_t)));
    pkey->ppucConstValues = static_cast<const unsigned char**>(std::calloc(usCount, sizeof(unsigned char*)));
    pkey->ppucBuffers = static_cast<unsigned char**>(std::calloc(usCount, sizeof(unsigned char*)));
    pkey->pulBufferSizes = static_cast<uint32_t*>(std::calloc(usCount, sizeof(uint32_t)));
    pkey->pulKinds = static_cast<uint32_t*>(std::calloc(usCount, sizeof(uint32_t)));
    // When an array is missing, the record is still returned along with the code, so the caller
    // has to destroy it in that case too.
    if (pkey->pulValueOffsets == nullptr || pkey->pulNullOffsets == nullptr || pkey->pusLengths == nullptr ||
        pkey->ppucValues == nullptr || pkey->pusConstLengths == nullptr || pkey->ppucConstValues == nullptr ||
        pkey->ppucBuffers == nullptr || pkey->pulBufferSizes == nullptr || pkey->pulKinds == nullptr)
        *pulRc = DB2UTIL_RC_MEMORY;
    return pkey;
}

uint32_t db2utilGetPartKey(db2utilPartKey* pkey, int iCount, const orowColDef* pcolDefs)
{
    // A map without keys has no record, and that counts as success, so callers need no test of
    // their own.
    if (pkey == nullptr || pkey->usCount == 0)
        return 0;
    OMSGS_TRACE_IN("db2utilGetPartKey");
    // A named table takes its offsets from the catalog columns and ignores iCount and pcolDefs;
    // explicit keys take them from these row definitions.
    uint32_t ulRc = pkey->pmap->ulKind == DB2UTIL_TARGET_TABLE ? _tableKey(pkey) : _keysKey(pkey, iCount, pcolDefs);
    OMSGS_TRACE_OUT("db2utilGetPartKey", ulRc);
    return ulRc;
}

void db2utilDestroyPartKey(db2utilPartKey* pkey)
{
    if (pkey == nullptr)
        return;
    // The array itself may be null when creation ran out of memory, so it is tested before its
    // buffers are visited. Keys that were not set hold null, which free accepts.
    if (pkey->ppucBuffers != nullptr)
        for (uint16_t us = 0; us < pkey->usCount; us++)
            std::free(pkey->ppucBuffers[us]);
    std::free(pkey->pulValueOffsets);
    std::free(pkey->pulNullOffsets);
    std::free(pkey->pusLengths);
    std::free(pkey->ppucValues);
    std::free(pkey->pusConstLengths);
    std::free(pkey->ppucConstValues);
    std::free(pkey->ppucBuffers);
    std::free(pkey->pulBufferSizes);
    std::free(pkey->pulKinds);
    ocharDestroy(pkey->pcharWork);
    std::free(pkey);
}
