// The catalog of a table part against the descriptor read from its page 0.
// Rows are decoded with the catalog's types at the descriptor's offsets: a
// column whose number, type, width or NULL indicator the two give apart would
// be read as other values, so the table is named as damaged instead.
#include "vrk3unload_int.h"

#include "oassert.h"
#include "ochaine.h"
#include "ochar.h"
#include "ocnvft.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osysibm.h"
#include "vrk3token.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrktask.h"
#include "vrkts.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

OMSGS_MODULE("$UNLOAD", "$UNLOADD");

namespace {

// How the descriptor's length of a type is known.
enum class _unloadWidth : uint8_t
{
    NONE,    // the length of a long-field or LOB descriptor in the row, no value's
    OWN,     // the type's own width, whatever the catalog's LENGTH says
    CATALOG, // the catalog's LENGTH times a unit (DECIMAL: precision << 8 | scale on both)
};

struct _unloadPageType
{
    int32_t iCatalog; // internal type id; a distinct type comes as its source
    uint16_t usCode;
    const char* pzcName;
    _unloadWidth width;
    uint16_t usWidth; // OWN: bytes on the page; CATALOG: bytes per unit of LENGTH
};

// One row per type code that a catalog type may have on the page. A catalog
// type without a row (ROWID) is left to DB2 and never decoded from pages.
// The catalog counts graphic lengths in characters, the page in bytes.
constexpr _unloadPageType _akPageTypes[] = {
    {OSYSIBM_SMALLINT, VRKTS_COL_SMALLINT, "SMALLINT", _unloadWidth::OWN, 2},
    {OSYSIBM_INTEGER, VRKTS_COL_INTEGER, "INTEGER", _unloadWidth::OWN, 4},
    {OSYSIBM_BIGINT, VRKTS_COL_BIGINT, "BIGINT", _unloadWidth::OWN, 8},
    {OSYSIBM_FLOAT, VRKTS_COL_REAL, "REAL", _unloadWidth::OWN, 4},
    {OSYSIBM_DOUBLE, VRKTS_COL_DOUBLE, "DOUBLE", _unloadWidth::OWN, 8},
    {OSYSIBM_DECIMAL, VRKTS_COL_DECIMAL, "DECIMAL", _unloadWidth::CATALOG, 1},
    {OSYSIBM_CHAR, VRKTS_COL_CHAR, "CHAR", _unloadWidth::CATALOG, 1},
    {OSYSIBM_VARCHAR, VRKTS_COL_VARCHAR, "VARCHAR", _unloadWidth::CATALOG, 1},
    {OSYSIBM_LONGVARCHAR, VRKTS_COL_LONGVAR, "LONG VARCHAR", _unloadWidth::NONE, 0},
    {OSYSIBM_GRAPHIC, VRKTS_COL_GRAPHIC, "GRAPHIC", _unloadWidth::CATALOG, 2},
    {OSYSIBM_VARGRAPHIC, VRKTS_COL_VARGRAPHIC, "VARGRAPHIC", _unloadWidth::CATALOG, 2},
    {OSYSIBM_LONGVARGRAPHIC, VRKTS_COL_LONGVARG, "LONG VARGRAPHIC", _unloadWidth::NONE, 0},
    {OSYSIBM_DATE, VRKTS_COL_DATE, "DATE", _unloadWidth::OWN, 4},
    {OSYSIBM_TIME, VRKTS_COL_TIME, "TIME", _unloadWidth::OWN, 3},
    {OSYSIBM_TIMESTAMP, VRKTS_COL_TIMESTAMP, "TIMESTAMP", _unloadWidth::OWN, 10},
    {OSYSIBM_BLOB, VRKTS_COL_BLOB, "BLOB", _unloadWidth::NONE, 0},
    {OSYSIBM_CLOB, VRKTS_COL_CLOB, "CLOB", _unloadWidth::NONE, 0},
    {OSYSIBM_DBCLOB, VRKTS_COL_DBCLOB, "DBCLOB", _unloadWidth::NONE, 0},
};

// The row of a catalog type and page code, or of the first one that matches
// where a value is -1; none when no row does.
const _unloadPageType* _findPageType(int32_t iCatalog, int32_t iCode)
{
    for (const _unloadPageType& t : _akPageTypes)
        if ((iCatalog < 0 || t.iCatalog == iCatalog) && (iCode < 0 || t.usCode == iCode))
            return &t;
    return nullptr;
}

bool _widthAgrees(const _unloadPageType* pt, const VRKCOL* pcol, const TBDESCCOL* pcd)
{
    switch (pt->width) {
    case _unloadWidth::OWN: return pcd->usLength == pt->usWidth;
    case _unloadWidth::CATALOG: return pcol->ulSubType * pt->usWidth == pcd->usLength;
    case _unloadWidth::NONE: break;
    }
    return true;
}

// "DECIMAL(9,2)", "CHAR(20)" or "BLOB": the column as the catalog gives it.
void _catalogText(const _unloadPageType* pt, const VRKCOL* pcol, char (&ac)[48])
{
    if (pt->width != _unloadWidth::CATALOG)
        std::snprintf(ac, sizeof ac, "%s", pt->pzcName);
    else if (pt->iCatalog == OSYSIBM_DECIMAL)
        std::snprintf(ac, sizeof ac, "%s(%u,%u)", pt->pzcName, (pcol->ulSubType >> 8) & 0xFFu, pcol->ulSubType & 0xFFu);
    else
        std::snprintf(ac, sizeof ac, "%s(%u)", pt->pzcName, pcol->ulSubType);
}

// The column as page 0 gives it; a width that no length of the type makes
// is given in bytes.
void _pageText(const TBDESCCOL* pcd, char (&ac)[48])
{
    const _unloadPageType* pt = _findPageType(-1, pcd->usType);
    if (pt == nullptr)
        std::snprintf(ac, sizeof ac, "type code X'%04X'", static_cast<unsigned>(pcd->usType));
    else if (pt->width == _unloadWidth::OWN && pcd->usLength != pt->usWidth)
        std::snprintf(ac, sizeof ac, "%s of %u bytes", pt->pzcName, static_cast<unsigned>(pcd->usLength));
    else if (pt->width != _unloadWidth::CATALOG)
        std::snprintf(ac, sizeof ac, "%s", pt->pzcName);
    else if (pt->iCatalog == OSYSIBM_DECIMAL)
        std::snprintf(ac, sizeof ac, "%s(%u,%u)", pt->pzcName, pcd->usLength >> 8u, pcd->usLength & 0xFFu);
    else if (pcd->usLength % pt->usWidth != 0)
        std::snprintf(ac, sizeof ac, "%s of %u bytes", pt->pzcName, static_cast<unsigned>(pcd->usLength));
    else
        std::snprintf(ac, sizeof ac, "%s(%u)", pt->pzcName, static_cast<unsigned>(pcd->usLength / pt->usWidth));
}

// Why the catalog's column cannot be read through the descriptor's column at
// its number (one within the descriptor), into acWhy; false when it can. A
// column that the catalog lets be NULL and the page does not is read well: it
// simply holds no NULL.
bool _columnDisagrees(const VRKCOL* pcol, const TBDESC* pdesc, int32_t iPlace, char (&acWhy)[200])
{
    int32_t n = pcol->iNumeroDb2;
    // The catalogs give the columns in their order: two with one number would
    // read one column twice and leave another unread.
    if (n != iPlace) {
        std::snprintf(acWhy, sizeof acWhy, "its column number %d is not %d, its place among the table's columns",
                      static_cast<int>(n), static_cast<int>(iPlace));
        return true;
    }
    const TBDESCCOL* pcd = &pdesc->pCol[n];
    const _unloadPageType* ptCatalog = _findPageType(static_cast<int32_t>(pcol->ulType & 0xFF), -1);
    if (ptCatalog == nullptr)
        return false;
    const _unloadPageType* pt = _findPageType(ptCatalog->iCatalog, pcd->usType);
    bool boNullLost = !(pcol->usFlags & COL_NULL) && (pcd->usFlags & VRKTS_COL_F_NULLABLE);
    if (pt != nullptr && _widthAgrees(pt, pcol, pcd) && !boNullLost)
        return false;
    char acCatalog[48], acPage[48];
    _catalogText(ptCatalog, pcol, acCatalog);
    _pageText(pcd, acPage);
    if (pt != nullptr && _widthAgrees(pt, pcol, pcd))
        std::snprintf(acWhy, sizeof acWhy,
                      "the catalog gives %s NOT NULL, the table's descriptor on page 0 %s that may be NULL", acCatalog,
                      acPage);
    else
        std::snprintf(acWhy, sizeof acWhy, "the catalog gives %s, the table's descriptor on page 0 %s", acCatalog,
                      acPage);
    return true;
}

// Why the catalog's default of a column of a packed type is no value of it,
// as the completion of a record puts it in the column's place (cut to the
// place, or padded with zeros), into acWhy; false when it is one or none.
bool _defaultUnsound(const VRKCOL* pcol, const TBDESCCOL* pcd, char (&acWhy)[200])
{
    const ochar* pcharDefault = pcol->pcharDefault;
    size_t ulSize = _vrkunloadPackedSize(*pcd);
    if (pcharDefault == nullptr || ulSize == 0)
        return false;
    uint8_t auc[16] = {};
    std::memcpy(auc, ocharGetBuffer(pcharDefault), std::min(ulSize, size_t(std::max(pcharDefault->iSizeUsed, 0))));
    if (_vrkunloadPackedSound(pcd->usType, static_cast<uint8_t>(pcd->usLength >> 8), auc))
        return false;
    char acValue[80];
    _vrkunloadPackedText(*pcd, auc, acValue, sizeof acValue);
    std::snprintf(acWhy, sizeof acWhy, "its default is %s", acValue);
    return true;
}

// The blank that pads a CHAR (one byte) or GRAPHIC (two bytes) value in the
// column's code page; 0 when the code page has none that ICU can give, and
// the expansion then keeps its ASCII and UTF-16 blanks. *pboNoMemory when
// memory did not let ICU open the code page's converter.
uint16_t _blankOf(uint16_t usCcsid, bool boGraphic, bool* pboNoMemory)
{
    if (usCcsid == 0)
        return 0;
    if (boGraphic && (usCcsid == 1200 || usCcsid == 13488 || usCcsid == 1232))
        return 0x0020;
    UErrorCode err = U_ZERO_ERROR;
    UConverter* pconv = ocnvftOpenConverter(usCcsid, &err);
    if (U_FAILURE(err)) {
        *pboNoMemory = err == U_MEMORY_ALLOCATION_ERROR;
        return 0;
    }
    // The ideographic space is the double-byte blank of every graphic code page.
    const UChar uc = boGraphic ? 0x3000 : 0x0020;
    char ac[8];
    int32_t iLen = ucnv_fromUChars(pconv, ac, sizeof ac, &uc, 1, &err);
    ucnv_close(pconv);
    if (U_FAILURE(err))
        return 0;
    auto* puc = reinterpret_cast<const unsigned char*>(ac);
    if (!boGraphic && iLen == 1)
        return puc[0];
    if (boGraphic && iLen == 2)
        return static_cast<uint16_t>(puc[0] << 8 | puc[1]);
    return 0;
}

} // namespace

uint32_t _vrkunloadCheckStructure(vrkunload* punload, vrktask* ptask)
{
    TBDESC* pdesc = punload->pts->pTbDesc;
    vrkatom* patomTable = vrktaskInheritedAtom(ptask, TOKEN_COLTABLE);
    OASSERT(patomTable != NULL);
    ochaine* pchaine = patomTable->value.pchaine;
    vrkatom* patomQ = vrktaskInheritedAtom(ptask, TOKEN_TBQUALIFIER);
    vrkatom* patomN = vrktaskInheritedAtom(ptask, TOKEN_TBNAME);
    const char* pzcQ = patomQ != nullptr ? ocharGetBuffer(patomQ->value.pchar) : "";
    const char* pzcN = patomN != nullptr ? ocharGetBuffer(patomN->value.pchar) : "";
    // VRKU480E names the table only: the E message after it says which side
    // gives what, as the pages or the catalog came from outside.
    auto damaged = [&](const char* pzcColumn, int iColumn, const char* pzcWhy) {
        omsgsFMTEDO(vrku480e, pzcQ, pzcN);
        if (pzcColumn == nullptr)
            return orcDamaged(VRKUNLOAD_RC_STRUCTURE, "catalog", "table %s.%s: %s", pzcQ, pzcN, pzcWhy);
        return orcDamaged(VRKUNLOAD_RC_STRUCTURE, "catalog", "table %s.%s, column %.*s: %s", pzcQ, pzcN, iColumn,
                          pzcColumn, pzcWhy);
    };
    if (pdesc == nullptr)
        return damaged(nullptr, 0, "its page 0 gives no descriptor");
    if (pchaine == nullptr)
        return damaged(nullptr, 0, "the catalog gives no columns");
    char acWhy[200];
    if (pchaine->iItemCount != pdesc->sNbCol) {
        std::snprintf(acWhy, sizeof acWhy, "the catalog gives %d columns, the table's descriptor on page 0 %d",
                      static_cast<int>(pchaine->iItemCount), static_cast<int>(pdesc->sNbCol));
        return damaged(nullptr, 0, acWhy);
    }
    auto damagedColumn = [&](const VRKCOL* pcol) {
        const ochar* pcharName = pcol->pcharName;
        return damaged(pcharName != nullptr ? ocharGetBuffer(pcharName) : "",
                       pcharName != nullptr ? std::max(pcharName->iSizeUsed, 0) : 0, acWhy);
    };
    // A number beyond the descriptor is named before the places it upsets.
    for (auto* pcol = static_cast<VRKCOL*>(pchaine->pitemTop); pcol != nullptr; pcol = pcol->next)
        if (pcol->iNumeroDb2 < 0 || pcol->iNumeroDb2 >= pdesc->sNbCol) {
            std::snprintf(acWhy, sizeof acWhy,
                          "its column number %d lies outside the %d columns of the table's descriptor on page 0",
                          static_cast<int>(pcol->iNumeroDb2), static_cast<int>(pdesc->sNbCol));
            return damagedColumn(pcol);
        }
    int32_t iPlace = 0;
    for (auto* pcol = static_cast<VRKCOL*>(pchaine->pitemTop); pcol != nullptr; pcol = pcol->next, iPlace++)
        if (_columnDisagrees(pcol, pdesc, iPlace, acWhy))
            return damagedColumn(pcol);
    // A default completes the records written before its column was added,
    // unchecked on that path: a packed one is checked here, once.
    for (auto* pcol = static_cast<VRKCOL*>(pchaine->pitemTop); pcol != nullptr; pcol = pcol->next)
        if (_defaultUnsound(pcol, &pdesc->pCol[pcol->iNumeroDb2], acWhy))
            return damagedColumn(pcol);
    punload->apcharDefault = static_cast<const ochar**>(calloc(static_cast<size_t>(pdesc->sNbCol), sizeof(void*)));
    if (punload->apcharDefault == nullptr)
        return VRKUNLOAD_RC_MEMORY;
    for (auto* pcol = static_cast<VRKCOL*>(pchaine->pitemTop); pcol != nullptr; pcol = pcol->next) {
        punload->apcharDefault[pcol->iNumeroDb2] = pcol->pcharDefault;
        // The expansion of compressed records pads with it; set before any unit runs.
        TBDESCCOL* pcd = &pdesc->pCol[pcol->iNumeroDb2];
        bool boNoMemory = false;
        if (pcd->usType == VRKTS_COL_CHAR || pcd->usType == VRKTS_COL_GRAPHIC)
            pcd->usUser = _blankOf(pcol->usCcsid, pcd->usType == VRKTS_COL_GRAPHIC, &boNoMemory);
        // Padded with the ASCII blank, an EBCDIC column would differ byte for
        // byte; the unload's end tells the memory code.
        if (boNoMemory)
            return VRKUNLOAD_RC_MEMORY;
    }
    return 0;
}
