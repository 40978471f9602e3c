// Column descriptors: constructors (plain, from a catalog column record, from
// DB2's description of a result column), copy, release, resolution of column
// references, generated item names and the two pictures.
#include "vrknode_int.h"
#include "vrkatom.h"

#include "oassert.h"
#include "ochaine.h"
#include "ochar.h"
#include "ocnvft.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osysibm.h"
#include "vrk3db2util.h"
#include "vrk3sysibm.h"

#include <cstdlib>
#include <cstring>

// Descriptors own their strings and expression tree, so copying one means deep clones and
// releasing one frees the lot. The constructors for catalog records and result columns check the
// lengths, fill in type, CCSID and flags, and attach last a NODE_VAR expression built over a
// second copy of the finished descriptor. A reference is later matched against a column list and
// takes over the attributes it finds there. Copying and printing pass from descriptors into
// expression nodes, with a per-thread lock that stops nested drawing. Atoms and the DB2 utilities
// work on descriptors through two function tables, which have to be registered first.
OMSGS_MODULE("$COL", "$COLD");

// ---------------------------------------------------------------------------
// Construction

static VRKCOL* _vrkcolAlloc()
{
    // Zeroed memory matters: a half-built descriptor can go to vrkcolDestroy at any point, because
    // the pointers not yet filled are null.
    return static_cast<VRKCOL*>(std::calloc(1, sizeof(VRKCOL)));
}

// The descriptor takes over the name and expression passed in, without copying them, and
// vrkcolDestroy frees them later. When the result is null, both still belong to the caller.
VRKCOL* vrkcolCreate(ochar* pcharName, int32_t iNumero, VRKNODE* pnodeExpression, uint16_t usFlags)
{
    VRKCOL* pcol = _vrkcolAlloc();
    if (pcol == nullptr)
        return nullptr;
    // An item without a name that is a plain column reference borrows the name of that column. A
    // node marked NODE_SUBS is left out, as in vrkcolBuildDefaultName. The name is cloned because
    // the node's descriptor keeps its own.
    if (pcharName == nullptr && pnodeExpression != nullptr && pnodeExpression->isTypeNoeud == NODE_VAR &&
        !(pnodeExpression->usStatus & NODE_SUBS) && pnodeExpression->left.pcolVal != nullptr &&
        pnodeExpression->left.pcolVal->pcharName != nullptr) {
        pcharName = ocharClone(pnodeExpression->left.pcolVal->pcharName);
        if (pcharName == nullptr) {
            std::free(pcol);
            return nullptr;
        }
    }
    pcol->pcharName = pcharName;
    pcol->iNumero = iNumero;
    pcol->pnodeExpression = pnodeExpression;
    pcol->usFlags = usFlags;
    return pcol;
}

// Copies the record with its name and default value; the expression is left
// to the caller (none in the copy).
static VRKCOL* _vrkcolCloneRecord(const VRKCOL* pcol)
{
    VRKCOL* pcolNew = _vrkcolAlloc();
    if (pcolNew == nullptr)
        return nullptr;
    *pcolNew = *pcol;
    // The structure copy has just duplicated the source's pointers. They are cleared before any
    // clone is tried, otherwise vrkcolDestroy on the failure path would free strings that still
    // belong to the source.
    pcolNew->pcharName = nullptr;
    pcolNew->pcharDefault = nullptr;
    pcolNew->pcharDefaultText = nullptr;
    pcolNew->pnodeExpression = nullptr;
    // A field that is null in the source stays null and is no failure. The chain stops at the
    // first clone that fails, and the strings already cloned go with the new descriptor.
    if ((pcol->pcharName != nullptr && (pcolNew->pcharName = ocharClone(pcol->pcharName)) == nullptr) ||
        (pcol->pcharDefault != nullptr && (pcolNew->pcharDefault = ocharClone(pcol->pcharDefault)) == nullptr) ||
        (pcol->pcharDefaultText != nullptr &&
         (pcolNew->pcharDefaultText = ocharClone(pcol->pcharDefaultText)) == nullptr)) {
        vrkcolDestroy(pcolNew);
        return nullptr;
    }
    return pcolNew;
}

VRKCOL* _vrkcolCloneWithoutExpression(const VRKCOL* pcol)
{
    return pcol != nullptr ? _vrkcolCloneRecord(pcol) : nullptr;
}

// Deep copy, expression tree included. Null comes back both for a null source and for a shortage
// of memory, so a caller that has to tell them apart must check the source itself.
VRKCOL* vrkcolClone(const VRKCOL* pcol)
{
    if (pcol == nullptr)
        return nullptr;
    VRKCOL* pcolNew = _vrkcolCloneRecord(pcol);
    if (pcolNew == nullptr)
        return nullptr;
    if (pcol->pnodeExpression != nullptr &&
        (pcolNew->pnodeExpression = vrknodeClone(pcol->pnodeExpression)) == nullptr) {
        vrkcolDestroy(pcolNew);
        return nullptr;
    }
    return pcolNew;
}

// Gives the descriptor its column-reference expression over a copy of itself.
static VRKCOL* _vrkcolAttachSelf(VRKCOL* pcol)
{
    // The inner copy carries no expression, which ends the nesting after one level. It is a
    // snapshot: a field changed in the outer descriptor afterwards does not reach it, so callers
    // attach only when all fields are set.
    VRKCOL* pcolSelf = _vrkcolCloneRecord(pcol);
    if (pcolSelf == nullptr ||
        (pcol->pnodeExpression = vrknodeCreate(NODE_VAR, static_cast<int16_t>(pcol->ulType), pcolSelf, nullptr, 0,
                                               nullptr, nullptr)) == nullptr) {
        if (pcolSelf != nullptr)
            vrkcolDestroy(pcolSelf);
        // On failure the descriptor passed in is released as well. The caller must neither use it
        // nor destroy it again.
        vrkcolDestroy(pcol);
        return nullptr;
    }
    return pcol;
}

static uint16_t _vrkcolClassOf(uint16_t usCcsid)
{
    // Only the class bits: the family bits of the class word would read as
    // ORDER_ASC, ORDER_DESC and NULL here.
    return static_cast<uint16_t>(ocharGetFlagCcsid(usCcsid) & COL_CLASS_MASK);
}

static void _vrkcolTakeCcsid(VRKCOL* pcol, uint16_t usCcsid)
{
    pcol->usCcsid = usCcsid;
    // The class is derived from the CCSID as it was given, before the internal substitution
    // replaces it. The bits are added to the flags, so those already set remain.
    pcol->usFlags |= _vrkcolClassOf(usCcsid);
    pcol->usCcsid = ocnvftSubstInternal(pcol->usCcsid);
}

// Precision and scale of a DB2 DECIMAL.
static bool _vrkcolIsPackedForm(int64_t llPrecision, int64_t llScale)
{
    // The 64-bit parameters take both the 16-bit catalog values and the 32-bit client size without
    // changing them. For example (15,2) and (31,31) pass, while (5,6), (0,0) and a negative scale
    // are refused.
    return llPrecision >= 1 && llPrecision <= 31 && llScale >= 0 && llScale <= llPrecision;
}

// The source type of a DISTINCT column, from the data-type dictionary that the
// catalog loader fills: its type id, length and scale. False with VRKU184E when
// the catalog gave no record for the type or a source no column can have.
static bool _vrkcolDistinctSource(const SYSCOLUMNS* psysColumn, int32_t* piType, int16_t* psLength, int16_t* psScale)
{
    Sysdatatypes* ptype = nullptr;
    // The dictionary is made on first use; a missing one holds no type.
    if (osysibmInitDictDatatypes() != 12)
        ptype = osysibmGetSysDatatypes(psysColumn->DATATYPEID);
    // A missing record becomes type 0, and the top bit of the source type id is masked off. The
    // range check below must turn 0 away, since the lines after it read through ptype without
    // testing it again.
    int32_t iType =
        ptype != nullptr ? static_cast<int32_t>(static_cast<uint32_t>(ptype->SOURCETYPEID) & 0x7FFFFFFF) : 0;
    if (iType < OSYSIBM_SMALLINT || iType > OSYSIBM_ROWID) {
        omsgsFMTEDO(vrku184e, "DISTINCT");
        return false;
    }
    *piType = iType;
    *psLength = static_cast<int16_t>(ptype->LENGTH);
    *psScale = ptype->SCALE;
    return true;
}

VRKCOL* vrkcolCreateFromSyscolumn(SYSCOLUMNS* psysColumn, bool* pboNoMemory)
{
    // The memory flag is set to true here but never reset, so a caller that passes one has to
    // clear it beforehand.
    OASSERT(psysColumn != NULL);
    // Which of the two reasons for none: memory, or a column with no descriptor.
    auto noMemory = [pboNoMemory]() -> VRKCOL* {
        if (pboNoMemory != nullptr)
            *pboNoMemory = true;
        return nullptr;
    };
    // Type, length and scale are held in locals so that a distinct type can swap in those of its
    // source while the catalog record stays untouched. The decimal check comes after the swap, and
    // therefore also covers a distinct type based on DECIMAL.
    int32_t iType = psysColumn->TYPEID;
    int16_t sLength = psysColumn->LENGTH;
    int16_t sScale = psysColumn->SCALE;
    // A distinct type is described by its source type.
    if (iType == OSYSIBM_DISTINCT && !_vrkcolDistinctSource(psysColumn, &iType, &sLength, &sScale))
        return nullptr;
    // Lengths size the row entries later: a record that no column of DB2 can
    // have gives no descriptor rather than a wrong one.
    if (iType == OSYSIBM_DECIMAL && !_vrkcolIsPackedForm(sLength, sScale)) {
        omsgsDebug("decimal column with precision %d and scale %d\n", sLength, sScale);
        return nullptr;
    }
    VRKCOL* pcol = _vrkcolAlloc();
    if (pcol == nullptr)
        return noMemory();
    if (psysColumn->NAME != nullptr && (pcol->pcharName = ocharClone(psysColumn->NAME)) == nullptr) {
        vrkcolDestroy(pcol);
        return noMemory();
    }
    pcol->ulType = static_cast<uint32_t>(iType);
    _vrkcolTakeCcsid(pcol, static_cast<uint16_t>(psysColumn->COMPOSITE_CODEPAGE));

    // The value worked out by sysibmGetDefaultValue is preferred, but it needs the owning table.
    // Without an owner, or when that call gives nothing, the descriptor gets a copy of the
    // catalog's raw default.
    if (psysColumn->DEFAULTVALUE != nullptr) {
        auto* ptable = static_cast<SYSTABLES*>(psysColumn->header.pOwner);
        if (ptable != nullptr)
            pcol->pcharDefault = sysibmGetDefaultValue(ptable, psysColumn);
        if (pcol->pcharDefault == nullptr) {
            OMSGS_TRACE("cloned default value from syscolumn\n");
            if ((pcol->pcharDefault = ocharClone(psysColumn->DEFAULTVALUE)) == nullptr) {
                vrkcolDestroy(pcol);
                return noMemory();
            }
        }
    }

    if (psysColumn->DEFAULTTEXT != nullptr &&
        (pcol->pcharDefaultText = ocharClone(psysColumn->DEFAULTTEXT)) == nullptr) {
        vrkcolDestroy(pcol);
        return nullptr;
    }

    // Going through the unsigned 16-bit type keeps lengths above 32767 positive: a stored -25536
    // becomes 40000, where direct widening would give a huge number.
    auto ulLength = static_cast<uint32_t>(static_cast<uint16_t>(sLength));
    pcol->ulSubType = ulLength;
    pcol->iLength = static_cast<int32_t>(ulLength);
    switch (pcol->ulType) {
    case OSYSIBM_DECIMAL:
        // Precision goes in the high part and scale in the low byte: DECIMAL(15,2) gives 15 * 256
        // + 2 = 3842. The length is that of packed digits with a sign nibble, 15 / 2 + 1 = 8
        // bytes.
        pcol->ulSubType = ulLength << 8 | static_cast<uint8_t>(sScale);
        pcol->iLength = static_cast<int32_t>(ulLength / 2 + 1);
        break;
    case OSYSIBM_GRAPHIC:
    case OSYSIBM_VARGRAPHIC:
    case OSYSIBM_LONGVARGRAPHIC:
    case OSYSIBM_DBCLOB:
        // Graphic columns take the double-byte code page of the record, which replaces the CCSID
        // set from the composite one above.
        _vrkcolTakeCcsid(pcol, static_cast<uint16_t>(psysColumn->DBCSCODEPG));
        // Graphic data of a Unicode or EUC database is held as UCS-2.
        if (pcol->usCcsid == 5050 || pcol->usCcsid == 964 || pcol->usCcsid == OCNVFT_CCSID_UTF16)
            pcol->usCcsid = 13488;
        break;
    case OSYSIBM_CHAR:
    case OSYSIBM_VARCHAR:
    case OSYSIBM_LONGVARCHAR:
    case OSYSIBM_CLOB:
        // The composite code page wins when it gave a CCSID; the plain one is read only when that
        // is still 0.
        if (pcol->usCcsid == 0)
            _vrkcolTakeCcsid(pcol, static_cast<uint16_t>(psysColumn->CODEPAGE));
        break;
    case OSYSIBM_DATE:
        // Date, time and timestamp have fixed lengths, so whatever LENGTH held is overwritten and
        // the subtype cleared.
        pcol->ulSubType = 0;
        pcol->iLength = 4;
        break;
    case OSYSIBM_TIME:
        pcol->ulSubType = 0;
        pcol->iLength = 3;
        break;
    case OSYSIBM_TIMESTAMP:
        pcol->ulSubType = 0;
        pcol->iLength = 10;
        break;
    default: break;
    }
    // Large objects can exceed 16 bits, so their size comes from LENGTH2 and replaces the value
    // set before the switch. Masking the top bit keeps iLength from turning negative. This stands
    // after the switch because CLOB and DBCLOB also need the CCSID handling there.
    if (pcol->ulType == OSYSIBM_BLOB || pcol->ulType == OSYSIBM_CLOB || pcol->ulType == OSYSIBM_DBCLOB) {
        pcol->ulSubType = static_cast<uint32_t>(psysColumn->LENGTH2) & 0x7FFFFFFF;
        pcol->iLength = static_cast<int32_t>(pcol->ulSubType);
    }

    pcol->iNumeroDb2 = psysColumn->COLNO;
    if (psysColumn->NULLS == 'Y')
        pcol->usFlags |= COL_NULL;
    pcol->usFlags |= COL_VAR;
    // The attachment comes last so that the inner copy receives the final flags, numbers and
    // lengths. When it fails, pcol has already been released, which is why nothing is destroyed
    // here.
    VRKCOL* pcolDone = _vrkcolAttachSelf(pcol);
    return pcolDone != nullptr ? pcolDone : noMemory();
}

// Describes one result column; iIndex counts from 0. Null is returned for an SQL type with no
// internal counterpart, impossible lengths, a graphic column whose code page is not double-byte,
// or a shortage of memory. With iUnnamed 0 the name is taken from pzcName, with 1 it is generated,
// and otherwise the column stays without one.
VRKCOL* vrkcolCreateFromColDescription(int32_t iIndex, const char* pzcName, int16_t sSqlType, uint32_t ulSize,
                                       int16_t sDigits, uint32_t ulOctetLength, int32_t iNullable, uint16_t usCcsid,
                                       int32_t iUnnamed, int32_t* piLobCount)
{
    int32_t iForBitData = 0;
    int32_t iType = osysibmSql2Internal(sSqlType, &iForBitData);
    if (iType == -1)
        return nullptr;
    // The description comes from the client: lengths that no column can have
    // give no descriptor rather than one that sizes a buffer wrongly.
    if ((iType == OSYSIBM_DECIMAL && !_vrkcolIsPackedForm(ulSize, sDigits)) || ulOctetLength > 0x7FFFFFFF) {
        omsgsDebug("result column %d: size %u, digits %d, octet length %u\n", iIndex, ulSize, sDigits, ulOctetLength);
        return nullptr;
    }

    uint16_t usFlags = iNullable == 1 ? COL_NULL : 0;
    uint16_t usCcsidCol = 0;
    bool boByClass = false;
    switch (iType) {
    case OSYSIBM_CHAR:
    case OSYSIBM_VARCHAR:
    case OSYSIBM_LONGVARCHAR:
        // Bit data has no character set, so the CCSID reported by the client is dropped.
        usCcsidCol = iForBitData ? 0 : usCcsid;
        boByClass = true;
        break;
    case OSYSIBM_DATE:
    case OSYSIBM_TIME:
    case OSYSIBM_TIMESTAMP:
    case OSYSIBM_CLOB:
        usCcsidCol = usCcsid;
        boByClass = true;
        break;
    case OSYSIBM_GRAPHIC:
    case OSYSIBM_VARGRAPHIC:
    case OSYSIBM_LONGVARGRAPHIC:
    case OSYSIBM_DBCLOB: {
        uint16_t usSbcs = 0, usDbcs = 0;
        // A CCSID that cannot be split leaves both parts 0, handled below.
        (void)ocnvftDecomposeMixed(usCcsid, &usSbcs, &usDbcs);
        // Only the double-byte part of the CCSID counts for graphic data. Without one UTF-16 is
        // assumed, and 1202 is folded into the same constant before the class is tested.
        usDbcs = usDbcs != 0 ? ocnvftSubstExternal(usDbcs) : OCNVFT_CCSID_UTF16;
        if (usDbcs == 1202)
            usDbcs = OCNVFT_CCSID_UTF16;
        // Graphic data in anything but a double-byte code page would be read
        // wrongly: the column is refused, and the message says why.
        if (_vrkcolClassOf(usDbcs) != COL_DBCS) {
            omsgsFMTEDO(vrku457e, static_cast<int>(usDbcs));
            return nullptr;
        }
        usCcsidCol = usDbcs;
        usFlags |= COL_DBCS;
        break;
    }
    default: usFlags |= COL_FBD; break;
    }
    // Character, date and time types and CLOB get their class flag from the CCSID chosen above.
    // Graphic types and the default case have set theirs already and skip this.
    if (boByClass) {
        switch (_vrkcolClassOf(usCcsidCol)) {
        case COL_SBCS: usFlags |= COL_SBCS; break;
        case COL_DBCS: usFlags |= COL_DBCS; break;
        case COL_VBCS: usFlags |= COL_VBCS; break;
        default: usFlags |= COL_FBD; break;
        }
    }
    usFlags |= COL_VAR;

    VRKCOL* pcol = vrkcolCreate(nullptr, 0, nullptr, usFlags);
    if (pcol == nullptr)
        return nullptr;
    // The number has to be set before the name is generated below, because that name is built from
    // it.
    pcol->iNumero = pcol->iNumeroDb2 = iIndex + 1;
    pcol->ulType = static_cast<uint32_t>(iType);
    pcol->usCcsid = usCcsidCol;

    uint32_t ulSubType = ulOctetLength;
    switch (iType) {
    case OSYSIBM_DECIMAL:
        // Same packing as in the catalog constructor: DECIMAL(9,2) gives 9 * 256 + 2 = 2306 and a
        // length of 9 / 2 + 1 = 5 bytes.
        ulSubType = ulSize << 8 | static_cast<uint8_t>(sDigits);
        pcol->iLength = static_cast<int32_t>(ulSize / 2 + 1);
        pcol->usCcsid = 0;
        break;
    case OSYSIBM_DATE:
        ulSubType = 10;
        pcol->iLength = 67;
        break;
    case OSYSIBM_TIME:
        ulSubType = 8;
        pcol->iLength = 65;
        break;
    case OSYSIBM_TIMESTAMP:
        ulSubType = 26;
        pcol->iLength = 66;
        break;
    case OSYSIBM_GRAPHIC:
    case OSYSIBM_VARGRAPHIC:
    case OSYSIBM_LONGVARGRAPHIC:
    // Graphic sizes are counted in two-byte characters: 40 octets give a subtype of 20, and the
    // shared assignment below makes the length 20 too.
    case OSYSIBM_DBCLOB: ulSubType = ulOctetLength / 2; break;
    case OSYSIBM_BLOB: pcol->usCcsid = 0; break;
    default: break;
    }
    pcol->ulSubType = ulSubType;
    // The four excluded types have set their own length in the switch, and it must not be
    // overwritten by the subtype.
    if (iType != OSYSIBM_DECIMAL && iType != OSYSIBM_DATE && iType != OSYSIBM_TIME && iType != OSYSIBM_TIMESTAMP)
        pcol->iLength = static_cast<int32_t>(ulSubType);
    // Adds to the caller's running total, so the caller has to initialise the counter before the
    // first column.
    if ((iType == OSYSIBM_BLOB || iType == OSYSIBM_CLOB || iType == OSYSIBM_DBCLOB) && piLobCount != nullptr)
        (*piLobCount)++;

    // The name is settled before the self reference is attached, so that the inner copy carries it
    // as well. A generated name for iIndex 4 is COL005, since the column number is 5 and there is
    // no expression yet.
    if (iUnnamed == 0 && pzcName != nullptr) {
        pcol->pcharName = ocharCreateFromFixed(pzcName, static_cast<int>(std::strlen(pzcName)), OCHAR_CCSID_850);
        if (pcol->pcharName == nullptr) {
            vrkcolDestroy(pcol);
            return nullptr;
        }
    } else if (iUnnamed == 1 && vrkcolBuildDefaultName(pcol) != 0) {
        vrkcolDestroy(pcol);
        return nullptr;
    }
    return _vrkcolAttachSelf(pcol);
}

// ---------------------------------------------------------------------------
// Use

void vrkcolSetNumero(VRKCOL* pcol, int32_t iNumero)
{
    OASSERT(pcol != NULL);
    pcol->iNumero = iNumero;
}

// Resolves a reference against a list of columns and fills it in from the first match. Type,
// lengths, CCSID and DB2 number are overwritten, whereas a name or default the reference already
// has is kept. A null or empty list gives COL_RC_NOT_FOUND and leaves the reference as it was.
uint32_t vrkcolCheckVariable(VRKCOL* pcolVar, ochaine* pchaine)
{
    OASSERT(pcolVar != NULL);
    VRKCOL* pcolMatch = nullptr;
    bool boByName = false;
    for (auto* pcol = static_cast<VRKCOL*>(pchaine != nullptr ? pchaine->pitemTop : nullptr); pcol != nullptr;
         pcol = pcol->next) {
        // When both sides have a name, the name alone decides and equal numbers do not count. The
        // number is compared only if at least one side is unnamed.
        if (pcol->pcharName != nullptr && pcolVar->pcharName != nullptr) {
            if (ocharCompare(pcol->pcharName, pcolVar->pcharName, ' ') == 0) {
                pcolMatch = pcol;
                boByName = true;
                break;
            }
        } else if (pcol->iNumero == pcolVar->iNumero) {
            pcolMatch = pcol;
            break;
        }
    }
    if (pcolMatch == nullptr)
        return COL_RC_NOT_FOUND;

    // Copies first, so that a shortage of memory leaves the reference unchanged.
    ochar* pcharName = nullptr;
    ochar* pcharDefault = nullptr;
    ochar* pcharDefaultText = nullptr;
    // The default text is cloned last, so when the chain fails there is never a copy of it to
    // release; only the first two may exist.
    if ((pcolVar->pcharName == nullptr && pcolMatch->pcharName != nullptr &&
         (pcharName = ocharClone(pcolMatch->pcharName)) == nullptr) ||
        (pcolVar->pcharDefault == nullptr && pcolMatch->pcharDefault != nullptr &&
         (pcharDefault = ocharClone(pcolMatch->pcharDefault)) == nullptr) ||
        (pcolVar->pcharDefaultText == nullptr && pcolMatch->pcharDefaultText != nullptr &&
         (pcharDefaultText = ocharClone(pcolMatch->pcharDefaultText)) == nullptr)) {
        ocharDestroy(pcharName);
        ocharDestroy(pcharDefault);
        return OCHAR_RC_NO_MEMORY;
    }
    // After a match by name the reference's own number may differ, so it takes the column's. After
    // a match by number the two are equal already.
    if (boByName)
        pcolVar->iNumero = pcolMatch->iNumero;
    pcolVar->usCcsid = pcolMatch->usCcsid;
    pcolVar->ulSubType = pcolMatch->ulSubType;
    pcolVar->iLength = pcolMatch->iLength;
    pcolVar->iNumeroDb2 = pcolMatch->iNumeroDb2;
    pcolVar->ulType = pcolMatch->ulType;
    // Flags are merged, not replaced, so those the reference had on its own survive.
    pcolVar->usFlags |= pcolMatch->usFlags;
    if (pcharName != nullptr)
        pcolVar->pcharName = pcharName;
    if (pcharDefault != nullptr)
        pcolVar->pcharDefault = pcharDefault;
    if (pcharDefaultText != nullptr)
        pcolVar->pcharDefaultText = pcharDefaultText;
    return 0;
}

uint32_t vrkcolBuildDefaultName(VRKCOL* pcol)
{
    OASSERT(pcol != NULL);
    const VRKNODE* pnode = pcol->pnodeExpression;
    ochar* pcharName = nullptr;
    uint16_t usNamed = 0;
    if (pnode != nullptr && pnode->isTypeNoeud == NODE_VAR && !(pnode->usStatus & NODE_SUBS)) {
        OASSERT(pcol->pnodeExpression->left.pcolVal->pcharName != NULL);
        pcharName = ocharClone(pnode->left.pcolVal->pcharName);
    } else {
        // At least three digits, and all of them: item 1234 must not be named
        // like item 123.
        char acName[16];
        // The longest int, -2147483648, has 11 characters; with COL and the terminator that makes
        // 15, which fits the buffer. Item 7 becomes COL007 and item 1234 becomes COL1234.
        int iLen = std::snprintf(acName, sizeof(acName), "COL%03d", pcol->iNumero);
        pcharName = ocharCreateFromFixed(acName, iLen, OCHAR_CCSID_850);
        usNamed = COL_NAMED;
    }
    if (pcharName == nullptr)
        return OCHAR_RC_NO_MEMORY;
    // The old name is freed only once the new one exists, so a shortage of memory leaves the
    // descriptor with the name it had.
    if (pcol->pcharName != nullptr)
        ocharDestroy(pcol->pcharName);
    pcol->pcharName = pcharName;
    pcol->usFlags |= usNamed;
    return 0;
}

// ---------------------------------------------------------------------------
// Pictures

// Set while a descriptor's picture draws its expression, so that a descriptor
// met inside that tree does not draw its own again. Per thread: pictures of
// different threads do not meet.
static thread_local bool boLock = false;

void _vrkcolPicture(const VRKCOL* pcol, const vrkPictureSink& sink)
{
    struct Flag
    {
        uint16_t usBit;
        const char* pzcName;
    };
    static const Flag aFlags[] = {
        {COL_ORDER_ASC, "ORDER_ASC"},
        {COL_ORDER_DESC, "ORDER_DESC"},
        {COL_NULL, "NULL"},
        {COL_CSTE, "CSTE"},
        {COL_VAR, "VAR"},
        {COL_OPRT, "OPRT"},
        {COL_SBCS, "SBCS"},
        {COL_NAMED, "NAMED"},
        {COL_DBCS, "DBCS"},
        {COL_VBCS, "VBCS"},
        {COL_FBD, "FBD"},
    };
    _vrkPicture(sink, "    column   : %p numero %d\n", static_cast<const void*>(pcol), pcol->iNumero);
    _vrkPicture(sink, "    name     :\n");
    if (pcol->pcharName == nullptr)
        _vrkPicture(sink, "    (none)\n");
    else if (sink.pfile != nullptr)
        ocharDump(pcol->pcharName, sink.pfile, 4);
    else
        ocharPrintServices(pcol->pcharName, sink.pzcChannel, 4);
    // The raw word is printed ahead of the names, so a bit that the table does not list still
    // shows.
    _vrkPicture(sink, "    flags    : 0x%04x", pcol->usFlags);
    for (const auto& flag : aFlags)
        if (pcol->usFlags & flag.usBit)
            _vrkPicture(sink, " %s", flag.pzcName);
    _vrkPicture(sink, "\n");
    _vrkPicture(sink, "    numeroDb2: %d\n", pcol->iNumeroDb2);
    _vrkPicture(sink, "    type     : 0x%x subtype 0x%x\n", pcol->ulType, pcol->ulSubType);
    _vrkPicture(sink, "    length   : %d ccsid %u\n", pcol->iLength, pcol->usCcsid);
    _vrkPicture(sink, "    expression %p\n", static_cast<const void*>(pcol->pnodeExpression));
    _vrkPicture(sink, "    default value:\n");
    if (pcol->pcharDefault == nullptr)
        _vrkPicture(sink, "    Pas de valeur par defaut\n");
    else
        ocharDump(pcol->pcharDefault, sink.pfile, 4);
    // A descriptor met while the lock is held prints its fields and the expression's address, but
    // skips this block. The lock is therefore cleared by the same call that set it.
    if (pcol->pnodeExpression != nullptr && !boLock) {
        boLock = true;
        _vrkPicture(sink, "-------------->\n");
        _vrknodePicture(pcol->pnodeExpression, sink, 0);
        _vrkPicture(sink, "<--------------\n");
        boLock = false;
    }
}

void vrkcolPrint(const VRKCOL* pcol, FILE* pfile)
{
    if (pcol != nullptr && pfile != nullptr)
        _vrkcolPicture(pcol, vrkPictureSink{pfile, nullptr});
}

void vrkcolPrintServices(const VRKCOL* pcol, const char* pzcChannel)
{
    if (pcol != nullptr && pzcChannel != nullptr)
        _vrkcolPicture(pcol, vrkPictureSink{nullptr, pzcChannel});
}

void vrkcolChainePrintServices(ochaine*, void* pitem, void* pTarget, int)
{
    vrkcolPrintServices(static_cast<const VRKCOL*>(pitem), static_cast<const char*>(pTarget));
}

// ---------------------------------------------------------------------------
// Release

void vrkcolDestroy(VRKCOL* pcol)
{
    // None is ignored, as a failed copy leaves none to release.
    if (pcol == nullptr)
        return;
    // A descriptor is the sole owner of these strings and of its expression, hence the clones made
    // wherever one is copied or filled from another.
    ocharDestroy(pcol->pcharName);
    ocharDestroy(pcol->pcharDefault);
    ocharDestroy(pcol->pcharDefaultText);
    vrknodeDestroy(pcol->pnodeExpression);
    std::free(pcol);
}

void vrkcolDestroyChaineItem(ochaine*, void* pitem)
{
    vrkcolDestroy(static_cast<VRKCOL*>(pitem));
}

// ---------------------------------------------------------------------------
// Column descriptors in atoms: released, copied and printed here for the task
// model.

static const vrkatomValueOps gcolAtomOps = {
    [](void* pv) { vrkcolDestroy(static_cast<VRKCOL*>(pv)); },
    [](const void* pv) -> void* { return vrkcolClone(static_cast<const VRKCOL*>(pv)); },
    [](const void* pv, FILE* pfile, const char* pzcSelector) {
        // An atom is printed to the file when there is one; otherwise the selector serves as the
        // channel name.
        if (pfile != nullptr)
            vrkcolPrint(static_cast<const VRKCOL*>(pv), pfile);
        else
            vrkcolPrintServices(static_cast<const VRKCOL*>(pv), pzcSelector);
    }};

// ---------------------------------------------------------------------------
// What the partitioning of output rows reads of a descriptor and of a
// constant: the DB2 client services lie below this module.

static const db2utilColumnOps gcolDb2Ops = {[](const VRKCOL* pcol, db2utilColumnView* pview) {
                                                // The view borrows the name pointer instead of
                                                // copying it, so it must not outlive the descriptor
                                                // and its reader must not free the name.
                                                pview->pcharName = pcol->pcharName;
                                                pview->iNumero = pcol->iNumero;
                                                pview->ulType = pcol->ulType;
                                                pview->ulSubType = pcol->ulSubType;
                                                pview->iLength = pcol->iLength;
                                                pview->usFlags = pcol->usFlags;
                                                pview->usCcsid = pcol->usCcsid;
                                            },
                                            [](const VRKNODE* pnode) -> const void* { return pnode->left.pValue; }};

// Has to run before atoms holding columns are copied, printed or released, and before output rows
// are partitioned, since both go through these tables. The tables are static, so the stored
// addresses stay valid.
void vrkcolRegisterSlots()
{
    // Both setters only store the table.
    vrkatomRegisterValueOps(VRKATOM_VALUE_COL, &gcolAtomOps);
    db2utilRegisterColumnOps(&gcolDb2Ops);
}
