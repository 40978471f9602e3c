// The target partition of one output row: each partitioning-key value is
// taken from the unload unit's input row, brought into the form and code
// page that DB2's partitioning function expects, and DB2 picks the partition
// from the map, as it would for the row in the target table. Called for every
// row of a repartitioned unload: it allocates nothing (the key record holds
// every buffer) and converts code pages only where they differ.
#include "vrk3db2util.h"
#include "vrk3db2util_int.h"

#include "db2api.h"
#include "oassert.h"
#include "ochar.h"
#include "ocnvft.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"

#include <bit>
#include <cstring>

OMSGS_MODULE("$DB2UTL", "$DB2UTLD");

namespace {

// Packed digits as text: each half-byte n becomes '0' + n, with the
// separators of DB2's ISO forms between the groups.
unsigned char* _digits(unsigned char* pucOut, const unsigned char* pucIn, int iBytes)
{
    for (int i = 0; i < iBytes; i++) {
        *pucOut++ = static_cast<unsigned char>('0' + (pucIn[i] >> 4));
        *pucOut++ = static_cast<unsigned char>('0' + (pucIn[i] & 0x0F));
    }
    return pucOut;
}

// yyyy-mm-dd from 4 bytes, hh.mm.ss from 3, yyyy-mm-dd-hh.mm.ss.nnnnnn from 10.
uint16_t _dateTime(unsigned char* pucOut, const unsigned char* pucIn, uint16_t usType)
{
    unsigned char* p = pucOut;
    if (usType != 388) {
        p = _digits(p, pucIn, 2);
        *p++ = '-';
        p = _digits(p, pucIn + 2, 1);
        *p++ = '-';
        p = _digits(p, pucIn + 3, 1);
        if (usType == 384)
            return static_cast<uint16_t>(p - pucOut);
        *p++ = '-';
        pucIn += 4;
    }
    p = _digits(p, pucIn, 1);
    *p++ = '.';
    p = _digits(p, pucIn + 1, 1);
    *p++ = '.';
    p = _digits(p, pucIn + 2, 1);
    if (usType == 392) {
        *p++ = '.';
        p = _digits(p, pucIn + 3, 3);
    }
    return static_cast<uint16_t>(p - pucOut);
}

// A constant number of the SELECT language is in the host's order; DB2
// takes it big-endian.
void _copyBigEndian(unsigned char* pucOut, const unsigned char* pucIn, uint16_t usBytes)
{
    if constexpr (std::endian::native == std::endian::little) {
        for (uint16_t us = 0; us < usBytes; us++)
            pucOut[us] = pucIn[usBytes - 1 - us];
    } else {
        std::memcpy(pucOut, pucIn, usBytes);
    }
}

// Converts the value into the key's buffer when the code pages differ. 0, or
// the failure after its message: memory, which the code-page service leaves
// to its caller to say and whose word has no severity, is a memory failure;
// a refused conversion or a result that does not fit the buffer is the row's.
[[nodiscard]] uint32_t _convert(db2utilPartKey* pkey, uint16_t usKey, uint16_t ccsidFrom, uint16_t ccsidTo,
                                const unsigned char** ppuc, uint16_t* pusLen)
{
    if (ccsidFrom == ccsidTo || ccsidFrom == 0 || *pusLen == 0)
        return 0;
    // The row's bytes are read in place, not copied.
    ochar source;
    source.data.pcBuffer = const_cast<char*>(reinterpret_cast<const char*>(*ppuc));
    source.iSizeUsed = *pusLen;
    source.iSizeBuffer = *pusLen;
    source.iLen = *pusLen;
    source.usCCSID = ccsidFrom;
    source.usFlags = 0;
    ocharResetCodePage(pkey->pcharWork, ccsidTo);
    int32_t iConvert = ocnvftConvert(nullptr, &source, pkey->pcharWork, 0);
    if (iConvert == OCHAR_RC_NO_MEMORY)
        return orcNoMemory(DB2UTIL_RC_MEMORY, "CONVERTING A PARTITIONING KEY");
    if (iConvert != 0)
        return orcFail(DB2UTIL_RC_ROWPART, vrku374e);
    uint32_t ulBytes = static_cast<uint32_t>(pkey->pcharWork->iSizeUsed);
    if (ulBytes > pkey->pulBufferSizes[usKey] || ulBytes > UINT16_MAX)
        return orcFail(DB2UTIL_RC_ROWPART, vrku374e);
    std::memcpy(pkey->ppucBuffers[usKey], ocharGetBuffer(pkey->pcharWork), ulBytes);
    *ppuc = pkey->ppucBuffers[usKey];
    *pusLen = static_cast<uint16_t>(ulBytes);
    return 0;
}

// The bytes of a varying value: a column's descriptor {i16 offset from the
// row start, i16 length}, or an expression result {u16 length, u8 null, data}.
void _varying(const unsigned char* pucRow, const unsigned char* pucField, uint32_t ulKind, const unsigned char** ppuc,
              uint16_t* pusLen)
{
    uint16_t usFirst = static_cast<uint16_t>(pucField[0] << 8 | pucField[1]);
    if (ulKind == DB2UTIL_KEY_EXPRESSION) {
        *pusLen = usFirst;
        *ppuc = pucField + 3;
        return;
    }
    *ppuc = pucRow + usFirst;
    *pusLen = static_cast<uint16_t>(pucField[2] << 8 | pucField[3]);
}

// Prepares key k of the row. 0, or the failure after its message: its
// code-page conversion failed, or the map asks for more bytes than the key's
// buffer holds.
[[nodiscard]] uint32_t _prepareKey(const unsigned char* pucRow, db2utilPartKey* pkey, uint16_t usKey)
{
    const db2utilPartMap* pmap = pkey->pmap;
    const sqlpartkey& key = pmap->sqlupi.sqlpartkey[usKey];
    uint32_t ulKind = pkey->pulKinds[usKey];
    uint32_t ulNull = pkey->pulNullOffsets[usKey];
    if (ulNull != 0 && pucRow[ulNull] != 0) {
        pkey->ppucValues[usKey] = nullptr;
        pkey->pusLengths[usKey] = 0;
        return 0;
    }
    const unsigned char* pucField = pucRow + pkey->pulValueOffsets[usKey];
    unsigned char* pucBuffer = pkey->ppucBuffers[usKey];
    bool boConstant = ulKind == DB2UTIL_KEY_CONSTANT;
    const unsigned char* puc = pucField;
    uint16_t usLen = key.sqllen;
    uint32_t ulRc = 0;
    uint16_t usType = static_cast<uint16_t>(key.sqltype & ~1u);
    switch (usType) {
    case 384:
    case 388:
    case 392:
        if (pkey->pulBufferSizes[usKey] < (usType == 384 ? 10u : usType == 388 ? 8u : 26u))
            return orcFail(DB2UTIL_RC_ROWPART, vrku374e);
        usLen = _dateTime(pucBuffer, pucField, usType);
        puc = pucBuffer;
        break;
    case 452:
        if (boConstant) {
            puc = pkey->ppucConstValues[usKey];
            usLen = pkey->pusConstLengths[usKey];
        }
        ulRc = _convert(pkey, usKey, gpcnvft != nullptr ? gpcnvft->ccsidDbMixed : 0, pmap->ccsidMixed, &puc, &usLen);
        break;
    case 448:
        _varying(pucRow, pucField, ulKind, &puc, &usLen);
        ulRc = _convert(pkey, usKey, gpcnvft != nullptr ? gpcnvft->ccsidDbMixed : 0, pmap->ccsidMixed, &puc, &usLen);
        break;
    case 468:
    case 464: {
        if (usType == 468) {
            usLen = static_cast<uint16_t>(2 * key.sqllen);
            // DB2 hashes a GRAPHIC value without its padding.
            const ochar* pblank = pmap->pcharDbcsBlank;
            const unsigned char* pucBlank = reinterpret_cast<const unsigned char*>(ocharGetBuffer(pblank));
            if (pblank->iSizeUsed == 2)
                while (usLen >= 2 && puc[usLen - 2] == pucBlank[0] && puc[usLen - 1] == pucBlank[1])
                    usLen = static_cast<uint16_t>(usLen - 2);
        } else {
            _varying(pucRow, pucField, ulKind, &puc, &usLen);
        }
        ulRc = _convert(pkey, usKey, gpcnvft != nullptr ? gpcnvft->ccsidDbDbcs : 0, pmap->ccsidDbcs, &puc, &usLen);
        break;
    }
    case 480:
    case 496:
        if (usLen > pkey->pulBufferSizes[usKey] ||
            (boConstant && pkey->pusConstLengths[usKey] > pkey->pulBufferSizes[usKey]))
            return orcFail(DB2UTIL_RC_ROWPART, vrku374e);
        if (boConstant) {
            usLen = pkey->pusConstLengths[usKey];
            _copyBigEndian(pucBuffer, pkey->ppucConstValues[usKey], usLen);
        } else {
            // Row values are big-endian already.
            std::memcpy(pucBuffer, pucField, usLen);
        }
        puc = pucBuffer;
        break;
    case 492:
    case 500:
        if (usLen > pkey->pulBufferSizes[usKey])
            return orcFail(DB2UTIL_RC_ROWPART, vrku374e);
        std::memcpy(pucBuffer, pucField, usLen);
        puc = pucBuffer;
        break;
    case 484:
        if (boConstant) {
            puc = pkey->ppucConstValues[usKey];
            usLen = pkey->pusConstLengths[usKey];
        } else {
            usLen = static_cast<uint16_t>((key.sqllen >> 8) / 2 + 1);
        }
        break;
    default: OASSERT(!"a key type of the partitioning map"); break;
    }
    pkey->ppucValues[usKey] = const_cast<unsigned char*>(puc);
    pkey->pusLengths[usKey] = usLen;
    return ulRc;
}

} // namespace

uint32_t db2utilGetRowPartNumber(const unsigned char* pucRow, db2utilPartKey* pkey, int16_t* psPartition)
{
    OASSERT(pkey != NULL && psPartition != NULL);
    db2utilPartMap* pmap = pkey->pmap;
    if (pmap->iNbTargetPart == 1) {
        *psPartition = static_cast<int16_t>(pmap->sqlupi.pmap[0]);
        return 0;
    }
    OASSERT(pmap->usCtryCode != 0 && pmap->ccsidMixed != 0);
    for (uint16_t us = 0; us < pkey->usCount; us++) {
        uint32_t ulKey = _prepareKey(pucRow, pkey, us);
        if (ulKey != 0)
            return ulKey;
    }
    struct sqlca ca;
    std::memset(&ca, 0, sizeof ca);
    int16_t sMapIndex = 0;
    sqlggrpn(pkey->usCount, pkey->ppucValues, pkey->pusLengths, pmap->usCtryCode, pmap->ccsidMixed, &pmap->sqlupi,
             &sMapIndex, psPartition, 0, &ca, SQL_PACKEDDECIMAL_DATAFORMAT, nullptr, nullptr);
    if (ca.sqlcode != 0) {
        // The failure first, then DB2's reason for it.
        uint32_t ulRc = orcFail(DB2UTIL_RC_ROWPART, vrku374e);
        _db2utilGetErrorInfo(&ca);
        return ulRc;
    }
    return 0;
}
