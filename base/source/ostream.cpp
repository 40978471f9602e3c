// Input streams over a whole text in memory, their positions and sub-streams.
// The end of the text is known by position only: every byte value, 0xFF included,
// is text. Lines start after every 0x0A; columns count bytes.
#include "ostream.h"

#include "oassert.h"
#include "omsgs.h"
#include "ostack.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

OMSGS_MODULE("$STREAM", "$STREAMD");

static const unsigned char _ucBlank = ' ';

// --- Line table --------------------------------------------------------------

static inline int32_t _streamLineCount(const ostream* pstream)
{
    return static_cast<int32_t>(ostackGetCount(pstream->pstackLines)) - 1;
}

static inline const unsigned char* _streamLineStart(const ostream* pstream, int32_t iLine)
{
    return static_cast<const unsigned char*>(ostackGetAt(pstream->pstackLines, static_cast<uint32_t>(iLine)));
}

// Line of a pointer in the stream's own table: the last line whose start is not
// after it (line 1 at least). Line starts increase strictly, so a binary search
// finds the same line as a walk down from the last one.
static int32_t _streamLineOf(const ostream* pstream, const unsigned char* pc)
{
    int32_t iLow = 1;
    int32_t iHigh = _streamLineCount(pstream);
    while (iLow < iHigh) {
        int32_t iMid = iLow + (iHigh - iLow + 1) / 2;
        if (_streamLineStart(pstream, iMid) <= pc)
            iLow = iMid;
        else
            iHigh = iMid - 1;
    }
    return iLow;
}

static void _streamLineColumnOf(const ostream* pstream, const unsigned char* pc, int32_t* piLine, int32_t* piColumn)
{
    int32_t iLine = _streamLineOf(pstream, pc);
    *piLine = iLine;
    *piColumn = static_cast<int32_t>(pc - _streamLineStart(pstream, iLine)) + 1;
}

// Builds the line table and the end position; read pointer to the start.
static bool _streamBuildLines(ostream* pstream)
{
    pstream->pstackLines = ostackCreate(100);
    if (pstream->pstackLines == nullptr)
        return false;
    const unsigned char* pc = pstream->pcBuffer;
    const unsigned char* pcEnd = pc + pstream->iBufferSize;
    // A table that cannot grow fails the stream, which the destroy releases.
    if (!ostackPush(pstream->pstackLines, nullptr) || !ostackPush(pstream->pstackLines, const_cast<unsigned char*>(pc)))
        return false;
    for (; pc < pcEnd; ++pc) {
        if (*pc == 0x0A && !ostackPush(pstream->pstackLines, const_cast<unsigned char*>(pc + 1)))
            return false;
    }
    int32_t iLines = _streamLineCount(pstream);
    pstream->posEnd.pstream = pstream;
    pstream->posEnd.pc = pcEnd;
    pstream->posEnd.iLine = iLines;
    pstream->posEnd.iColumn = static_cast<int32_t>(pcEnd - _streamLineStart(pstream, iLines)) + 1;

    pstream->posCurrent.pstream = pstream;
    pstream->posCurrent.pc = pstream->pcBuffer;
    pstream->posCurrent.iLine = 1;
    pstream->posCurrent.iColumn = 1;
    if (pstream->iBufferSize == 0)
        pstream->ulFlags |= OSTREAM_F_EOF;
    return true;
}

static ostream* _streamCreate(const unsigned char* pcBuffer, int32_t iSize, bool boOwned, uint16_t usCCSID)
{
    ostream* pstream = static_cast<ostream*>(std::calloc(1, sizeof(ostream)));
    if (pstream == nullptr)
        return nullptr;
    pstream->pcBuffer = pcBuffer;
    pstream->iBufferSize = iSize;
    pstream->usCCSID = usCCSID;
    if (boOwned)
        pstream->ulFlags |= OSTREAM_F_OWNED;
    if (!_streamBuildLines(pstream)) {
        // On failure the buffer stays the caller's, who frees it.
        pstream->ulFlags &= ~OSTREAM_F_OWNED;
        ostreamDestroy(pstream);
        return nullptr;
    }
    return pstream;
}

// --- Creation ----------------------------------------------------------------

ostream* ostreamCreateFromBuffer(const void* pvBuffer, int32_t iSize)
{
    OASSERT(iSize >= 0);
    OASSERT(pvBuffer != nullptr || iSize == 0);
    if (iSize < 0)
        return nullptr;
    static const unsigned char ucNone = 0;
    const unsigned char* pc = pvBuffer != nullptr ? static_cast<const unsigned char*>(pvBuffer) : &ucNone;
    return _streamCreate(pc, iSize, false, 0);
}

ostream* ostreamCreateFromFile(FILE* pfile, uint16_t usCCSID)
{
    if (pfile == nullptr)
        return nullptr;
    // Read in blocks of 1024 bytes into one growing buffer. A read error gives
    // no stream: the text read so far is not the file's.
    size_t ulSize = 0;
    size_t ulCapacity = 4096;
    unsigned char* pcBuffer = static_cast<unsigned char*>(std::malloc(ulCapacity));
    if (pcBuffer == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    errno = 0;
    for (;;) {
        if (ulCapacity - ulSize < 1024) {
            // A stream counts its bytes in a signed 32-bit word.
            if (ulCapacity > static_cast<size_t>(INT32_MAX)) {
                std::free(pcBuffer);
                errno = EFBIG;
                return nullptr;
            }
            size_t ulNew = ulCapacity * 2;
            unsigned char* pcNew = static_cast<unsigned char*>(std::realloc(pcBuffer, ulNew));
            if (pcNew == nullptr) {
                std::free(pcBuffer);
                errno = ENOMEM;
                return nullptr;
            }
            pcBuffer = pcNew;
            ulCapacity = ulNew;
        }
        size_t ulRead = std::fread(pcBuffer + ulSize, 1, 1024, pfile);
        ulSize += ulRead;
        if (ulSize > static_cast<size_t>(INT32_MAX)) {
            std::free(pcBuffer);
            errno = EFBIG;
            return nullptr;
        }
        omsgsDebug("Nb octet lu :%d\n", static_cast<int>(ulSize));
        if (ulRead < 1024 && std::ferror(pfile)) {
            int iErrno = errno != 0 ? errno : EIO;
            std::free(pcBuffer);
            errno = iErrno;
            return nullptr;
        }
        if (ulRead < 1024 && std::feof(pfile))
            break;
    }
    // An editor's UTF-8 byte-order mark is no part of the text: without this,
    // the first word of a control file would not be a keyword.
    if (ulSize >= 3 && pcBuffer[0] == 0xEF && pcBuffer[1] == 0xBB && pcBuffer[2] == 0xBF) {
        std::memmove(pcBuffer, pcBuffer + 3, ulSize - 3);
        ulSize -= 3;
    }
    ostream* pstream = _streamCreate(pcBuffer, static_cast<int32_t>(ulSize), true, usCCSID);
    if (pstream == nullptr) {
        std::free(pcBuffer);
        errno = ENOMEM;
        return nullptr;
    }
    ostreamDump(pstream);
    return pstream;
}

ostream* ostreamCreateFromFileName(const char* pzcFileName, uint16_t usCCSID)
{
    if (pzcFileName == nullptr)
        return nullptr;
    omsgsDebug("Ostream creation from file\n");
    FILE* pfile = std::fopen(pzcFileName, "r");
    if (pfile == nullptr)
        return nullptr;
    ostream* pstream = ostreamCreateFromFile(pfile, usCCSID);
    std::fclose(pfile);
    return pstream;
}

void ostreamDestroy(ostream* pstream)
{
    if (pstream == nullptr)
        return;
    if ((pstream->ulFlags & OSTREAM_F_OWNED) != 0)
        std::free(const_cast<unsigned char*>(pstream->pcBuffer));
    if (pstream->pstackLines != nullptr)
        ostackDestroy(pstream->pstackLines);
    std::free(pstream);
}

// --- Reading -----------------------------------------------------------------

int ostreamGetc(ostream* pstream)
{
    if ((pstream->ulFlags & OSTREAM_F_EOF) != 0) {
        pstream->ulFlags |= OSTREAM_F_MARKER;
        return OSTREAM_EOF;
    }
    pstream->ulFlags &= ~OSTREAM_F_EOL;
    int iByte = *pstream->posCurrent.pc++;
    if (pstream->posCurrent.pc >= pstream->posEnd.pc) {
        // The last byte: the line does not change, even for a final 0x0A.
        pstream->posCurrent.iColumn++;
        pstream->ulFlags |= OSTREAM_F_EOF;
    } else if (iByte == 0x0A) {
        pstream->ulFlags |= OSTREAM_F_EOL;
        pstream->posCurrent.iLine++;
        pstream->posCurrent.iColumn = 1;
    } else {
        pstream->posCurrent.iColumn++;
    }
    return iByte;
}

int ostreamUngetc(ostream* pstream, int iByte)
{
    ostreamPos* ppos = &pstream->posCurrent;
    if (ppos->pc <= pstream->pcBuffer)
        return OSTREAM_EOF;
    if ((pstream->ulFlags & OSTREAM_F_EOF) != 0 && iByte == OSTREAM_EOF) {
        // Pushing back the end marker does nothing. Only a last byte 0xFF that was
        // not followed by a handed-out marker is a real byte to step back over.
        if ((pstream->ulFlags & OSTREAM_F_MARKER) != 0 || ppos->pc[-1] != 0xFF) {
            pstream->ulFlags &= ~OSTREAM_F_MARKER;
            return OSTREAM_EOF;
        }
    }
    pstream->ulFlags &= ~(OSTREAM_F_EOF | OSTREAM_F_EOL | OSTREAM_F_MARKER);
    if (ppos->iColumn > 1) {
        ppos->pc--;
        ppos->iColumn--;
    } else {
        // Roll back over the line boundary onto the 0x0A that ended the line.
        ppos->iLine--;
        ppos->pc--;
        ppos->iColumn = static_cast<int32_t>(ppos->pc - _streamLineStart(pstream, ppos->iLine)) + 1;
    }
    // The text is shared with the parent of a window and with the caller: it is
    // never written, so the byte pushed back must be the one that is there.
    OASSERT(*ppos->pc == static_cast<unsigned char>(iByte));
    return *ppos->pc;
}

bool ostreamIsEOF(const ostream* pstream)
{
    return (pstream->ulFlags & OSTREAM_F_EOF) != 0;
}

bool ostreamIsEOL(const ostream* pstream)
{
    return (pstream->ulFlags & OSTREAM_F_EOL) != 0;
}

int32_t ostreamGetBufferSize(const ostream* pstream)
{
    return pstream->iBufferSize;
}

// One line of the dump: rows of 16 bytes, offset, hexadecimal and characters.
static void _streamDumpBytes(const unsigned char* pc, int32_t iLength)
{
    for (int32_t iRow = 0; iRow < iLength; iRow += 16) {
        char acLine[128];
        int iUsed =
            std::snprintf(acLine, sizeof acLine, "%8p : ", reinterpret_cast<void*>(static_cast<uintptr_t>(iRow)));
        int32_t iCount = std::min<int32_t>(16, iLength - iRow);
        for (int32_t i = 0; i < 16; ++i) {
            if (i < iCount)
                iUsed += std::snprintf(acLine + iUsed, sizeof acLine - iUsed, "%2.2X ", pc[iRow + i]);
            else
                iUsed += std::snprintf(acLine + iUsed, sizeof acLine - iUsed, "   ");
        }
        for (int32_t i = 0; i < iCount; ++i) {
            unsigned char uc = pc[iRow + i];
            acLine[iUsed++] = (uc < 0x20 || uc > 0x7F) ? '.' : static_cast<char>(uc);
        }
        acLine[iUsed] = '\0';
        omsgsDebug("%s\n", acLine);
    }
}

void ostreamDump(ostream* pstream)
{
    if (!omsgsIsSelected("$STREAMD"))
        return;
    omsgsDebug("Ad Buffer:%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pstream->pcBuffer)));
    omsgsDebug("Ad Stack :%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pstream->pstackLines)));
    omsgsDebug("Buffer Size: %d\n", pstream->iBufferSize);
    omsgsDebug("Ad EOF %x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pstream->posEnd.pc)));
    int32_t iLines = _streamLineCount(pstream);
    for (int32_t iLine = 1; iLine <= iLines; ++iLine) {
        const unsigned char* pcStart = _streamLineStart(pstream, iLine);
        const unsigned char* pcNext = iLine < iLines ? _streamLineStart(pstream, iLine + 1) : pstream->posEnd.pc;
        int32_t iLength = static_cast<int32_t>(pcNext - pcStart);
        omsgsDebug("Line %d, len= %d, ad:%x\n", iLine, iLength,
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(pcStart)));
        _streamDumpBytes(pcStart, iLength);
    }
}

// --- Positions ---------------------------------------------------------------

static inline bool _streamIsWindow(const ostream* pstream)
{
    return (pstream->ulFlags & OSTREAM_F_REFERENCE) != 0;
}

// The same byte in the root's memory, in the root's line terms.
static void _streamRootLineColumnOf(const ostream* pstream, const unsigned char* pc, int32_t* piLine, int32_t* piColumn)
{
    const ostream* pstreamRoot = pstream->pstreamRef;
    const unsigned char* pcRoot = pstreamRoot->pcBuffer + pstream->iRefOffset + (pc - pstream->pcBuffer);
    _streamLineColumnOf(pstreamRoot, pcRoot, piLine, piColumn);
}

ostreamPos* ostreamGetPos(ostream* pstream, ostreamPos* ppos)
{
    if (ppos == nullptr)
        return nullptr;
    ppos->pstream = pstream;
    ppos->pc = pstream->posCurrent.pc;
    if (_streamIsWindow(pstream)) {
        _streamRootLineColumnOf(pstream, ppos->pc, &ppos->iLine, &ppos->iColumn);
    } else {
        ppos->iLine = pstream->posCurrent.iLine;
        ppos->iColumn = pstream->posCurrent.iColumn;
    }
    return ppos;
}

void ostreamSetPos(ostream* pstream, const ostreamPos* ppos)
{
    pstream->ulFlags &= ~(OSTREAM_F_EOF | OSTREAM_F_EOL | OSTREAM_F_MARKER);
    if (ppos->pc >= pstream->pcBuffer && ppos->pc < pstream->posEnd.pc) {
        pstream->posCurrent.pc = ppos->pc;
        if (_streamIsWindow(pstream)) {
            // The position carries the root's terms; the stream keeps its own.
            _streamLineColumnOf(pstream, ppos->pc, &pstream->posCurrent.iLine, &pstream->posCurrent.iColumn);
        } else {
            pstream->posCurrent.iLine = ppos->iLine;
            pstream->posCurrent.iColumn = ppos->iColumn;
        }
    } else if (ppos->pc >= pstream->posEnd.pc) {
        pstream->posCurrent = pstream->posEnd;
    } else {
        pstream->posCurrent.pc = pstream->pcBuffer;
        pstream->posCurrent.iLine = 1;
        pstream->posCurrent.iColumn = 1;
    }
    pstream->posCurrent.pstream = pstream;
    if (pstream->posCurrent.pc >= pstream->posEnd.pc)
        pstream->ulFlags |= OSTREAM_F_EOF;
}

// Position of a line and column in the stream's own text.
static void _streamPosOfLineColumn(ostream* pstream, int32_t iLine, int32_t iColumn, ostreamPos* ppos)
{
    ppos->pstream = pstream;
    int32_t iLines = _streamLineCount(pstream);
    if (iLine > iLines) {
        *ppos = pstream->posEnd;
        return;
    }
    const unsigned char* pcFirst = _streamLineStart(pstream, iLine);
    const unsigned char* pcNext = iLine < iLines ? _streamLineStart(pstream, iLine + 1) : pstream->posEnd.pc;
    ppos->iLine = iLine;
    if (pcNext <= pcFirst) {
        // An empty last line (the text ends with 0x0A).
        ppos->pc = pcFirst;
        ppos->iColumn = 1;
        return;
    }
    const unsigned char* pcLast = pcNext - 1;
    if (pcNext == pstream->posEnd.pc && *pcLast != 0x0A && iColumn - 1 > pcLast - pcFirst) {
        // Past the last byte of a text that ends without a line end: the end
        // position, so that a location just after the last lexeme keeps it whole.
        ppos->pc = pcNext;
        ppos->iColumn = static_cast<int32_t>(pcNext - pcFirst) + 1;
        return;
    }
    if (iColumn - 1 <= pcLast - pcFirst) {
        ppos->pc = pcFirst + (iColumn - 1);
        ppos->iColumn = iColumn;
    } else {
        ppos->pc = pcLast;
        ppos->iColumn = static_cast<int32_t>(pcLast - pcFirst) + 1;
    }
}

void ostreamPosInit(ostreamPos* ppos, ostream* pstream, int32_t iLine, int32_t iColumn)
{
    OASSERT(ppos != nullptr && pstream != nullptr);
    iLine = std::max(iLine, 1);
    iColumn = std::max(iColumn, 1);
    // The stream does not move: an end marker just handed out stays the marker.
    pstream->ulFlags &= ~(OSTREAM_F_EOF | OSTREAM_F_EOL);
    if (!_streamIsWindow(pstream)) {
        _streamPosOfLineColumn(pstream, iLine, iColumn, ppos);
    } else {
        ostream* pstreamRoot = pstream->pstreamRef;
        ostreamPos posRoot;
        _streamPosOfLineColumn(pstreamRoot, iLine, iColumn, &posRoot);
        int64_t llOffset = (posRoot.pc - pstreamRoot->pcBuffer) - static_cast<int64_t>(pstream->iRefOffset);
        llOffset = std::clamp<int64_t>(llOffset, 0, pstream->iBufferSize);
        ppos->pstream = pstream;
        ppos->pc = pstream->pcBuffer + llOffset;
        _streamLineColumnOf(pstream, ppos->pc, &ppos->iLine, &ppos->iColumn);
    }
    if (pstream->posCurrent.pc >= pstream->posEnd.pc)
        pstream->ulFlags |= OSTREAM_F_EOF;
}

void ostreamPosGetLC(const ostreamPos* ppos, int32_t* piLine, int32_t* piColumn)
{
    int32_t iLine = ppos->iLine;
    int32_t iColumn = ppos->iColumn;
    if (ppos->pstream != nullptr && _streamIsWindow(ppos->pstream))
        _streamRootLineColumnOf(ppos->pstream, ppos->pc, &iLine, &iColumn);
    if (piLine != nullptr)
        *piLine = iLine;
    if (piColumn != nullptr)
        *piColumn = iColumn;
}

int32_t ostreamPosGetColumn(const ostreamPos* ppos)
{
    int32_t iColumn = 0;
    ostreamPosGetLC(ppos, nullptr, &iColumn);
    return iColumn;
}

int32_t ostreamPosGetOffset(const ostreamPos* ppos)
{
    return static_cast<int32_t>(ppos->pc - ppos->pstream->pcBuffer);
}

int32_t ostreamPosByteDistance(const ostreamPos* pposFrom, const ostreamPos* pposTo)
{
    OASSERT(pposFrom->pstream == pposTo->pstream);
    return static_cast<int32_t>(pposTo->pc - pposFrom->pc);
}

int32_t ostreamPosCharDistance(const ostreamPos* pposFrom, const ostreamPos* pposTo)
{
    return ostreamPosByteDistance(pposFrom, pposTo);
}

char* ostreamPosExtractBuffer(const ostreamPos* ppos, int32_t iCount)
{
    const ostream* pstream = ppos->pstream;
    OASSERT(iCount >= 0 && ppos->pc >= pstream->pcBuffer && ppos->pc + iCount <= pstream->posEnd.pc);
    char* pc = static_cast<char*>(std::malloc(static_cast<size_t>(iCount > 0 ? iCount : 1)));
    if (pc != nullptr && iCount > 0)
        std::memcpy(pc, ppos->pc, static_cast<size_t>(iCount));
    return pc;
}

char* ostreamPosExtractString(const ostreamPos* ppos, int32_t iCount)
{
    return ostreamPosExtractBuffer(ppos, iCount);
}

// --- Sub-streams -------------------------------------------------------------

ostream* ostreamCreateSubStream(ostream* pstreamParent, const ostreamPos* pposFrom, const ostreamPos* pposTo)
{
    int32_t iCount = static_cast<int32_t>(pposTo->pc - pposFrom->pc);
    ostream* pstream =
        iCount >= 1 ? ostreamCreateFromBuffer(pposFrom->pc, iCount) : ostreamCreateFromBuffer(&_ucBlank, 1);
    if (pstream == nullptr)
        return nullptr;
    pstream->usCCSID = pstreamParent->usCCSID;
    ostreamSetReferenceStream(pstream, pstreamParent, ostreamPosGetOffset(pposFrom));
    return pstream;
}

void ostreamSetReferenceStream(ostream* pstream, ostream* pstreamParent, int32_t iOffset)
{
    // Climb to the root, whose text holds all the others, summing the offsets.
    while (pstreamParent != nullptr && pstreamParent->pstreamRef != nullptr) {
        iOffset += pstreamParent->iRefOffset;
        pstreamParent = pstreamParent->pstreamRef;
    }
    pstream->pstreamRef = pstreamParent;
    pstream->iRefOffset = pstreamParent != nullptr ? iOffset : 0;
    // A window that starts at the root's first byte has the root's lines and
    // columns already.
    if (pstreamParent != nullptr && iOffset != 0)
        pstream->ulFlags |= OSTREAM_F_REFERENCE;
    else
        pstream->ulFlags &= ~OSTREAM_F_REFERENCE;
}
