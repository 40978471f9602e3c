// Input streams: one whole text in memory, handed out byte by byte with the line
// and column of the read pointer. A table of line starts is built at creation, so
// positions turn into lines and columns and back at any time. A sub-stream is a
// window over its parent's bytes that reports lines and columns in the terms of
// the whole (root) text. The text is never changed by the stream.
#pragma once

#include <cstdint>
#include <cstdio>

struct ostack;
struct ostream;

// Position of one byte of a stream (or of its end). A plain value: copy freely.
struct ostreamPos
{
    ostream* pstream;        // the stream the position belongs to
    int32_t iColumn;         // from 1
    int32_t iLine;           // from 1
    const unsigned char* pc; // the byte; the stream's end pointer marks the end
};

// Flag bits of ostream::ulFlags.
enum : uint32_t
{
    OSTREAM_F_EOF = 0x0001,       // end of text reached
    OSTREAM_F_EOL = 0x0002,       // the byte just read ended a line
    OSTREAM_F_MARKER = 0x0004,    // the end marker (255) was handed out past the end
    OSTREAM_F_OWNED = 0x0080,     // the buffer belongs to the stream
    OSTREAM_F_REFERENCE = 0x8000, // lines and columns are reported through the root
};

// Value ostreamGetc gives past the end of the text. A byte 0xFF of the text has
// the same value: readers that must tell them apart ask ostreamIsEOF before reading.
inline constexpr int OSTREAM_EOF = 255;

struct ostream
{
    const unsigned char* pcBuffer; // the text; not terminated
    ostack* pstackLines;           // slot 0 null; slot n the first byte of line n
    int32_t iBufferSize;           // bytes of text
    ostreamPos posCurrent;         // column and line of the next byte; the read pointer
    ostreamPos posEnd;             // end column, line count, end pointer
    uint32_t ulFlags;
    uint16_t usCCSID;    // code page the text is tagged with; 0 for none
    ostream* pstreamRef; // the root stream of a window, else null
    int32_t iRefOffset;  // offset of the window's first byte in the root
};

// --- Creation and destruction ------------------------------------------------

// A stream over the caller's bytes: neither copied nor owned, they must outlive
// the stream. CCSID 0. Null when memory runs out.
ostream* ostreamCreateFromBuffer(const void* pvBuffer, int32_t iSize);

// Reads the named file whole into an owned buffer (bytes taken as they are, the
// CCSID only recorded). Null for a null name, a file that cannot be opened or
// read, a file larger than a stream can hold, or when memory runs out; errno
// then says which (ENOMEM for memory).
ostream* ostreamCreateFromFileName(const char* pzcFileName, uint16_t usCCSID);

// Reads an open file whole from its current place; the file stays open. Null,
// with errno, as above.
ostream* ostreamCreateFromFile(FILE* pfile, uint16_t usCCSID);

// Frees the owned buffer, the line table and the record. Null is accepted.
void ostreamDestroy(ostream* pstream);

// --- Reading -----------------------------------------------------------------

// Next byte (0 to 255); 255 once the end of text has been reached.
int ostreamGetc(ostream* pstream);

// Steps back one byte and returns it; 255 and no change at the buffer start, or
// when the end marker itself is pushed back. The byte must be the one just read.
int ostreamUngetc(ostream* pstream, int iByte);

bool ostreamIsEOF(const ostream* pstream);
bool ostreamIsEOL(const ostream* pstream);
int32_t ostreamGetBufferSize(const ostream* pstream);

// The stream's layout with a byte dump of every line, under the "$STREAMD" selector.
void ostreamDump(ostream* pstream);

// --- Positions ---------------------------------------------------------------

// Fills the position with the current place (lines and columns of the root for a
// window) and returns it; a null position is left alone.
ostreamPos* ostreamGetPos(ostream* pstream, ostreamPos* ppos);

// Moves the stream to the position (clamped to the text).
void ostreamSetPos(ostream* pstream, const ostreamPos* ppos);

// The position of a line and column of the stream (values below 1 taken as 1; a
// column past a line stops at its last byte; a line past the text gives the end).
void ostreamPosInit(ostreamPos* ppos, ostream* pstream, int32_t iLine, int32_t iColumn);

// Line and column of the position, in the root's terms for a window. Each output
// is optional.
void ostreamPosGetLC(const ostreamPos* ppos, int32_t* piLine, int32_t* piColumn);
int32_t ostreamPosGetColumn(const ostreamPos* ppos);

// Offset of the position's byte from its stream's buffer start.
int32_t ostreamPosGetOffset(const ostreamPos* ppos);

// Bytes from one position to another of the same stream (negative backwards).
// Characters are counted as bytes.
int32_t ostreamPosByteDistance(const ostreamPos* pposFrom, const ostreamPos* pposTo);
int32_t ostreamPosCharDistance(const ostreamPos* pposFrom, const ostreamPos* pposTo);

// A new allocation (malloc; the caller frees it) holding the n bytes from the
// position on, not terminated. The n bytes must lie inside the text.
char* ostreamPosExtractBuffer(const ostreamPos* ppos, int32_t iCount);
char* ostreamPosExtractString(const ostreamPos* ppos, int32_t iCount);

// --- Sub-streams -------------------------------------------------------------

// A window over the parent's bytes from one position up to, not including, the
// other; an empty window reads as one blank. It reports lines and columns in the
// root's terms, and must be destroyed before the root. Null when memory runs out.
ostream* ostreamCreateSubStream(ostream* pstreamParent, const ostreamPos* pposFrom, const ostreamPos* pposTo);

// Makes the stream report through the parent's root, the offset being that of its
// first byte in the parent.
void ostreamSetReferenceStream(ostream* pstream, ostream* pstreamParent, int32_t iOffset);
