// Life cycle of strings: create, attach, empty and release, and the three routines
// through which every operation changes a length, a buffer size or the class bits.
// Buffers come from malloc so that a buffer handed to the caller is freed with free().
#include "ochar.h"
#include "ochar_int.h"

#include "oassert.h"
#include "obytes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Allocation overhead of a buffer beyond its text capacity: the zero byte, and the
// prefix in varchar form.
static int _charOverhead(unsigned short usFlags)
{
    return (usFlags & OCHAR_F_VARCHAR) != 0 ? 3 : 1;
}

// Sets the CCSID and its class. 850, the code page of control texts and messages,
// needs no lookup.
static void _charSetCcsid(ochar* pochar, unsigned short usCCSID)
{
    pochar->usCCSID = usCCSID;
    if (usCCSID == OCHAR_CCSID_850) {
        // Bits 4 to 10 are cleared before the two class bits go in; the remaining bits of usFlags
        // are kept.
        pochar->usFlags = static_cast<unsigned short>((pochar->usFlags & 0xF80F) | OCHAR_F_ASCII | OCHAR_F_SBCS);
    } else {
        _charSetFlag(pochar);
    }
}

// Sets the length in characters and, in varchar form, rewrites the prefix in front of the text.
// Callers must update iSizeUsed first, because the prefix may be taken from it, and a varchar must
// already have a buffer.
void _charSetLen(ochar* pochar, int iLen)
{
    pochar->iLen = iLen;
    if ((pochar->usFlags & OCHAR_F_VARCHAR) != 0) {
        // With OCHAR_F_REAL_LENGTH the prefix counts characters, otherwise bytes. A double-byte
        // text of 10 bytes and 5 characters gets prefix 5 in the first case and 10 in the second.
        int iPrefix = (pochar->usFlags & OCHAR_F_REAL_LENGTH) != 0 ? iLen : pochar->iSizeUsed;
        OASSERT(iPrefix <= OCHAR_VARCHAR_MAX);
        put_be16(reinterpret_cast<uint8_t*>(pochar->data.pcBuffer), static_cast<uint16_t>(iPrefix));
    }
}

// Makes room for lRequest bytes of text, not counting prefix and zero byte. It never shrinks and
// keeps the present text. On failure the record and its buffer are as before, so callers can
// simply pass the code on.
int _charSetBufferSize(ochar* pochar, int64_t lRequest)
{
    OASSERT(pochar != nullptr);
    OASSERT(lRequest >= 0);
    // A large enough buffer is kept even if it belongs to the caller. A request of 0 without a
    // buffer still goes on and allocates the overhead, so the string ends up with an empty text.
    if (pochar->data.pcBuffer != nullptr && pochar->iSizeBuffer >= lRequest) {
        return 0;
    }
    int iOverhead = _charOverhead(pochar->usFlags);
    // Capacity plus overhead must fit an int. For a varchar with its 3 extra bytes, 2147483644 is
    // the largest request that passes. The 64-bit parameter lets a sum of two sizes arrive here
    // without overflowing first.
    if (lRequest > INT32_MAX - iOverhead) {
        return OCHAR_RC_NO_MEMORY;
    }
    size_t szAlloc = static_cast<size_t>(lRequest) + static_cast<size_t>(iOverhead);
    char* pcNew;
    if (pochar->data.pcBuffer == nullptr) {
        pcNew = static_cast<char*>(std::malloc(szAlloc));
        if (pcNew == nullptr) {
            return OCHAR_RC_NO_MEMORY;
        }
        // A fresh buffer holds an empty text: prefix 0 and the zero byte.
        std::memset(pcNew, 0, static_cast<size_t>(iOverhead));
        pochar->iSizeUsed = 0;
        pochar->iLen = 0;
    } else if ((pochar->usFlags & OCHAR_F_BUFFER_OWNED) != 0) {
        // The result goes to a separate variable because a failed realloc leaves the old block
        // valid, and the record must go on pointing to it.
        pcNew = static_cast<char*>(std::realloc(pochar->data.pcBuffer, szAlloc));
        if (pcNew == nullptr) {
            return OCHAR_RC_NO_MEMORY;
        }
    } else {
        // The caller's memory cannot be reallocated: continue in an owned copy and
        // leave the caller's area as it was.
        pcNew = static_cast<char*>(std::malloc(szAlloc));
        if (pcNew == nullptr) {
            return OCHAR_RC_NO_MEMORY;
        }
        // The prefix, if there is one, is copied together with the text. The zero byte is added
        // because the caller's area need not contain one.
        size_t szKeep = static_cast<size_t>(_charTextOffset(pochar) + pochar->iSizeUsed);
        std::memcpy(pcNew, pochar->data.pcBuffer, szKeep);
        pcNew[szKeep] = '\0';
    }
    pochar->data.pcBuffer = pcNew;
    // iSizeBuffer holds the text capacity alone; the overhead is added again wherever a buffer is
    // allocated.
    pochar->iSizeBuffer = static_cast<int>(lRequest);
    pochar->usFlags |= OCHAR_F_BUFFER_OWNED;
    return 0;
}

// Sets up a plain string in a record the caller supplies. Earlier contents are overwritten without
// being freed. With size 0 no buffer is allocated, and ocharIsNotValid reports the string as
// invalid until it gets one.
int ocharInit(ochar* pochar, int iSize, unsigned short usCCSID)
{
    OASSERT(pochar != nullptr);
    OASSERT(iSize >= 0);
    std::memset(pochar, 0, sizeof(*pochar));
    _charSetCcsid(pochar, usCCSID == 0 ? OCHAR_CCSID_850 : usCCSID);
    if (iSize > 0) {
        pochar->data.pcBuffer = static_cast<char*>(std::calloc(static_cast<size_t>(iSize) + 1, 1));
        if (pochar->data.pcBuffer == nullptr) {
            return OCHAR_RC_NO_MEMORY;
        }
        pochar->iSizeBuffer = iSize;
        pochar->usFlags |= OCHAR_F_BUFFER_OWNED;
    }
    return 0;
}

ochar* ocharCreate(int iSize, unsigned short usCCSID)
{
    ochar* pochar = static_cast<ochar*>(std::calloc(1, sizeof(ochar)));
    if (pochar == nullptr) {
        return nullptr;
    }
    if (ocharInit(pochar, iSize, usCCSID) != 0) {
        // A failed ocharInit leaves no buffer behind, so the record is the one thing to free.
        std::free(pochar);
        return nullptr;
    }
    return pochar;
}

// Character count of iBytes bytes under the string's class.
static int _charLenOfBytes(const ochar* pochar, int iBytes)
{
    // An odd byte at the end of a double-byte text is not counted: 5 bytes give 2 characters.
    return ocharIsDBCS(pochar) ? iBytes / 2 : iBytes;
}

// Copies the bytes into an owned buffer of exactly that capacity. Like ocharInit it overwrites the
// record without freeing what it held.
int ocharInitFromFixed(ochar* pochar, const void* pvBytes, int iLength, unsigned short usCCSID)
{
    OASSERT(pochar != nullptr);
    OASSERT(usCCSID != 0);
    OASSERT(iLength >= 0);
    OASSERT(pvBytes != nullptr || iLength == 0);
    std::memset(pochar, 0, sizeof(*pochar));
    _charSetCcsid(pochar, usCCSID);
    // The extra byte means that even an empty text gets a buffer, so the result counts as valid,
    // unlike that of ocharInit with size 0.
    char* pcBuffer = static_cast<char*>(std::malloc(static_cast<size_t>(iLength) + 1));
    if (pcBuffer == nullptr) {
        return OCHAR_RC_NO_MEMORY;
    }
    // memcpy must not be given a null source even for zero bytes, and null is permitted here when
    // the length is 0.
    if (iLength > 0) {
        std::memcpy(pcBuffer, pvBytes, static_cast<size_t>(iLength));
    }
    pcBuffer[iLength] = '\0';
    pochar->data.pcBuffer = pcBuffer;
    pochar->usFlags |= OCHAR_F_BUFFER_OWNED;
    pochar->iSizeBuffer = iLength;
    pochar->iSizeUsed = iLength;
    pochar->iLen = _charLenOfBytes(pochar, iLength);
    return 0;
}

ochar* ocharCreateFromFixed(const void* pvBytes, int iLength, unsigned short usCCSID)
{
    ochar* pochar = static_cast<ochar*>(std::calloc(1, sizeof(ochar)));
    if (pochar == nullptr) {
        return nullptr;
    }
    if (ocharInitFromFixed(pochar, pvBytes, iLength, usCCSID) != 0) {
        std::free(pochar);
        return nullptr;
    }
    return pochar;
}

// Replaces the text and CCSID of an existing string while reusing its buffer. The result is in
// plain form, whatever the form was before.
int ocharResetFromFixed(ochar* pochar, const void* pvBytes, int iLength, unsigned short usCCSID)
{
    OASSERT(pochar != nullptr);
    OASSERT(usCCSID != 0);
    OASSERT(iLength >= 0);
    OASSERT(pvBytes != nullptr || iLength == 0);
    if (pochar->data.pcBuffer == nullptr) {
        return ocharInitFromFixed(pochar, pvBytes, iLength, usCCSID);
    }
    // Grown in its present form first, so that a failure leaves the string as it
    // was; a varchar buffer of that capacity serves the plain form too.
    int rc = _charSetBufferSize(pochar, iLength);
    if (rc != 0) {
        return rc;
    }
    // The varchar bits go once the buffer is large enough. From here on the text starts at the
    // first byte of the buffer, where the prefix was.
    pochar->usFlags &= static_cast<unsigned short>(~(OCHAR_F_VARCHAR | OCHAR_F_REAL_LENGTH));
    _charSetCcsid(pochar, usCCSID);
    char* pcBuffer = pochar->data.pcBuffer;
    if (iLength > 0) {
        // Source and buffer may overlap, for instance when a varchar's own text moves down two
        // bytes over its prefix, so memcpy would not do.
        std::memmove(pcBuffer, pvBytes, static_cast<size_t>(iLength));
    }
    pcBuffer[iLength] = '\0';
    pochar->iSizeUsed = iLength;
    _charSetLen(pochar, _charLenOfBytes(pochar, iLength));
    return 0;
}

// Copies a varchar, prefix included, into an owned buffer. The prefix alone determines how many
// bytes are read, so the caller's area must really hold that many behind it.
int ocharInitFromVarchar(ochar* pochar, const void* pvVarchar, unsigned short usCCSID, unsigned short usFlags)
{
    OASSERT(pochar != nullptr);
    OASSERT(pvVarchar != nullptr);
    std::memset(pochar, 0, sizeof(*pochar));
    pochar->usFlags = static_cast<unsigned short>(usFlags | OCHAR_F_VARCHAR);
    // The caller's flags may carry the ownership bit from another string. It must not be set
    // before this record has a buffer of its own.
    pochar->usFlags &= static_cast<unsigned short>(~OCHAR_F_BUFFER_OWNED);
    _charSetCcsid(pochar, usCCSID);
    // A varchar read from outside may carry any prefix: a negative one is refused
    // rather than sizing a buffer from it.
    int n = get_sbe16(static_cast<const uint8_t*>(pvVarchar));
    if (n < 0) {
        pochar->usFlags = 0;
        return OCHAR_RC_INVALID;
    }
    // The prefix counts characters just for double-byte text with OCHAR_F_REAL_LENGTH. There,
    // prefix 5 means 10 bytes and length 5; without the flag, prefix 10 means the same 10 bytes
    // and length 5.
    bool boRealDbcs = ocharIsDBCS(pochar) && (usFlags & OCHAR_F_REAL_LENGTH) != 0;
    int iBytes = boRealDbcs ? 2 * n : n;
    char* pcBuffer = static_cast<char*>(std::malloc(static_cast<size_t>(iBytes) + 3));
    if (pcBuffer == nullptr) {
        return OCHAR_RC_NO_MEMORY;
    }
    std::memcpy(pcBuffer, pvVarchar, static_cast<size_t>(iBytes) + 2);
    pcBuffer[iBytes + 2] = '\0';
    pochar->data.pcBuffer = pcBuffer;
    pochar->usFlags |= OCHAR_F_BUFFER_OWNED;
    pochar->iSizeBuffer = iBytes;
    pochar->iSizeUsed = iBytes;
    pochar->iLen = (ocharIsDBCS(pochar) && !boRealDbcs) ? n / 2 : n;
    return 0;
}

ochar* ocharCreateFromVarchar(const void* pvVarchar, unsigned short usCCSID, unsigned short usFlags)
{
    ochar* pochar = static_cast<ochar*>(std::calloc(1, sizeof(ochar)));
    if (pochar == nullptr) {
        return nullptr;
    }
    if (ocharInitFromVarchar(pochar, pvVarchar, usCCSID, usFlags) != 0) {
        std::free(pochar);
        return nullptr;
    }
    return pochar;
}

// Sets up the record itself, since ocharInit would clear the varchar bit and leave no room for the
// prefix. Of the caller's flags just OCHAR_F_REAL_LENGTH is taken over.
ochar* ocharCreateVarchar(int iSize, unsigned short usCCSID, unsigned short usFlags)
{
    OASSERT(iSize >= 0);
    ochar* pochar = static_cast<ochar*>(std::calloc(1, sizeof(ochar)));
    if (pochar == nullptr) {
        return nullptr;
    }
    pochar->usFlags = static_cast<unsigned short>(OCHAR_F_VARCHAR | (usFlags & OCHAR_F_REAL_LENGTH));
    _charSetCcsid(pochar, usCCSID == 0 ? OCHAR_CCSID_850 : usCCSID);
    if (iSize > 0) {
        // Zeroed memory already is an empty varchar: prefix 0 followed by the zero byte.
        pochar->data.pcBuffer = static_cast<char*>(std::calloc(static_cast<size_t>(iSize) + 3, 1));
        if (pochar->data.pcBuffer == nullptr) {
            std::free(pochar);
            return nullptr;
        }
        pochar->iSizeBuffer = iSize;
        pochar->usFlags |= OCHAR_F_BUFFER_OWNED;
    }
    return pochar;
}

// The copy gets the full capacity of the source, not just the used part, along with its form and
// CCSID. Null gives null, but a string without a buffer fails the assertion.
ochar* ocharClone(const ochar* pochar)
{
    if (pochar == nullptr) {
        return nullptr;
    }
    OASSERT(ocharIsNotValid(pochar) == 0);
    ochar* pocharNew = static_cast<ochar*>(std::calloc(1, sizeof(ochar)));
    if (pocharNew == nullptr) {
        return nullptr;
    }
    int iOffset = _charTextOffset(pochar);
    char* pcBuffer =
        static_cast<char*>(std::malloc(static_cast<size_t>(pochar->iSizeBuffer) + static_cast<size_t>(iOffset) + 1));
    if (pcBuffer == nullptr) {
        std::free(pocharNew);
        return nullptr;
    }
    // The zero byte is written, not copied: a caller's buffer need not have one.
    std::memcpy(pcBuffer, pochar->data.pcBuffer, static_cast<size_t>(iOffset + pochar->iSizeUsed));
    pcBuffer[iOffset + pochar->iSizeUsed] = '\0';
    *pocharNew = *pochar;
    // The record copy also took the source's pointer, which must be replaced or both strings would
    // share one buffer. The ownership bit is set even if the source merely borrowed its memory.
    pocharNew->data.pcBuffer = pcBuffer;
    pocharNew->usFlags |= OCHAR_F_BUFFER_OWNED;
    return pocharNew;
}

// Frees an owned buffer and leaves borrowed memory to its owner. The record itself stays, zeroed,
// and can be set up again by one of the init routines.
void ocharDelete(ochar* pochar)
{
    OASSERT(pochar != nullptr);
    if ((pochar->usFlags & OCHAR_F_BUFFER_OWNED) != 0) {
        std::free(pochar->data.pcBuffer);
    }
    std::memset(pochar, 0, sizeof(*pochar));
}

// For strings whose record is on the heap. One that never got a buffer also counts as invalid, but
// it has nothing more than the record to free.
void ocharDestroy(ochar* pochar)
{
    if (pochar == nullptr) {
        return;
    }
    // The buffer pointer of an inconsistent record is not to be trusted.
    if (ocharIsNotValid(pochar) == 0) {
        ocharDelete(pochar);
    }
    std::free(pochar);
}

// Empties the text but keeps buffer, capacity and CCSID. iSizeUsed is cleared before _charSetLen,
// which may write it into the prefix.
void ocharClean(ochar* pochar)
{
    OASSERT(pochar != nullptr);
    OASSERT(pochar->data.pcBuffer != nullptr);
    pochar->iSizeUsed = 0;
    _charSetLen(pochar, 0);
    _charText(pochar)[0] = '\0';
}

// Returns 0 for a consistent record and OCHAR_RC_INVALID otherwise. A character takes at least one
// byte, so the length may not exceed the used bytes.
int ocharIsNotValid(const ochar* pochar)
{
    if (pochar == nullptr || pochar->data.pcBuffer == nullptr || pochar->iSizeBuffer < 0 || pochar->iSizeUsed < 0 ||
        pochar->iSizeBuffer < pochar->iSizeUsed || pochar->iLen > pochar->iSizeUsed) {
        return OCHAR_RC_INVALID;
    }
    return 0;
}

// Lets a plain string work directly in the caller's memory, which must outlive that use. No zero
// byte is written. A string that owns a buffer is not accepted, since its pointer would be lost
// here.
void ocharSetBuffer(ochar* pochar, char* pcBuffer, int iSize, int iSizeUsed)
{
    OASSERT(pochar != nullptr);
    OASSERT((pochar->usFlags & OCHAR_F_BUFFER_OWNED) == 0);
    OASSERT((pochar->usFlags & OCHAR_F_VARCHAR) == 0);
    OASSERT(pcBuffer != nullptr);
    OASSERT(iSizeUsed >= 0 && iSizeUsed <= iSize);
    OASSERT(!ocharIsDBCS(pochar) || (iSizeUsed % 2) == 0);
    pochar->data.pcBuffer = pcBuffer;
    pochar->iSizeBuffer = iSize;
    pochar->iSizeUsed = iSizeUsed;
    pochar->iLen = _charLenOfBytes(pochar, iSizeUsed);
}

// Attaches the caller's varchar without copying it. iSize is the text capacity, and the zero byte
// goes behind the text: a prefix equal to iSize puts it at offset iSize + 2, so the area needs
// iSize + 3 bytes.
int ocharSetVarchar(ochar* pochar, char* pcVarchar, int iSize)
{
    OASSERT(pochar != nullptr);
    OASSERT((pochar->usFlags & OCHAR_F_VARCHAR) != 0);
    OASSERT(ocharIsSBCS(pochar));
    OASSERT((pochar->usFlags & OCHAR_F_BUFFER_OWNED) == 0);
    OASSERT(pcVarchar != nullptr);
    // The prefix is the caller's data: one that claims more than the area holds is
    // refused before the zero byte is written after it.
    int n = get_sbe16(reinterpret_cast<const uint8_t*>(pcVarchar));
    if (n < 0 || n > iSize) {
        return OCHAR_RC_INVALID;
    }
    pochar->data.pcBuffer = pcVarchar;
    pochar->iSizeBuffer = iSize;
    // The string is single-byte, so the prefix serves as byte count and character count alike.
    pochar->iSizeUsed = n;
    pochar->iLen = n;
    pcVarchar[2 + n] = '\0';
    return 0;
}

// Passes ownership of the buffer to the caller while the string goes on using it as borrowed
// memory. The pointer is the start of the allocation, so for a varchar it points at the prefix,
// and it is the one to give to free().
char* ocharGiveData(ochar* pochar)
{
    OASSERT(ocharIsNotValid(pochar) == 0);
    pochar->usFlags &= static_cast<unsigned short>(~OCHAR_F_BUFFER_OWNED);
    return pochar->data.pcBuffer;
}

// Points at the text, behind any prefix. For a varchar this is not the start of the allocation and
// must not be passed to free().
char* ocharGetBuffer(const ochar* pochar)
{
    OASSERT(pochar != nullptr);
    OASSERT(pochar->data.pcBuffer != nullptr);
    return pochar->data.pcBuffer + _charTextOffset(pochar);
}

void ocharMakeC(ochar* pochar) {}

// Changes the CCSID and discards the text, since the bytes are not converted. The buffer and its
// capacity remain for new text.
void ocharResetCodePage(ochar* pochar, unsigned short usCCSID)
{
    OASSERT(ocharIsNotValid(pochar) == 0);
    OASSERT(usCCSID != 0);
    _charSetCcsid(pochar, usCCSID);
    ocharClean(pochar);
}

unsigned short ocharGetCodePage(const ochar* pochar)
{
    return pochar->usCCSID;
}
