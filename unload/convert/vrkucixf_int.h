// Private to the sources of the vrkucixf module: what its files share.
#pragma once

#include "vrkucixf.h"
#include "vrkucore.h"

// Inline LOB data, LONG values and varying strings hold at most this many
// bytes (a LONG field's length word has 16 bits).
constexpr int32_t VRKUCIXF_INLINE_MAX = 32700;

// A 16-bit number little-endian at pc.
inline void _vrkucixfLe16(unsigned char* pc, uint32_t u) noexcept
{
    pc[0] = static_cast<unsigned char>(u);
    pc[1] = static_cast<unsigned char>(u >> 8);
}

// The last byte of a packed decimal with its sign in the form readers of
// the format know: D for the negative nibbles B and D, C for the others.
inline unsigned char _vrkucixfSign(unsigned char uc) noexcept
{
    unsigned char ucSign = uc & 0x0F;
    return static_cast<unsigned char>((uc & 0xF0) | (ucSign == 0x0B || ucSign == 0x0D ? 0x0D : 0x0C));
}

// A D record's length (the bytes after its length field, at most 999999) in
// the six digits at pc.
inline void _vrkucixfRecordLength(unsigned char* pc, uint32_t ul) noexcept
{
    uint32_t ulLow = ul % 10000;
    vrkucoreDigitPair<'0'>(pc, ul / 10000);
    vrkucoreDigitPair<'0'>(pc + 2, ulLow / 100);
    vrkucoreDigitPair<'0'>(pc + 4, ulLow % 100);
}

// The null indicator of the input row's current column, whose null mark follows
// the iWidth bytes of its value (a 4-byte big-endian indicator, negative for
// NULL, in a row fetched through SQL; else a flag byte, non-zero for NULL).
// Nothing for a column that is not nullable (0). For NULL X'FFFF' is written,
// the output position stands behind it, both rows are on their next column and
// 1 is returned; for a value X'0000', the position behind it, 0.
int _vrkucixfNull(const vrkucoreData* pucoreData, orow* prowIn, orow* prowOut, unsigned char* pcField,
                  int iWidth) noexcept;

// The same for a LOB location specifier: a NULL is written as the present text
// "dummy.0.-1/" behind X'0000', the position standing after the indicator.
int _vrkucixfNullLls(const vrkucoreData* pucoreData, orow* prowIn, orow* prowOut, unsigned char* pcField,
                     int iWidth) noexcept;

// The forms of field that the record converter writes inline.
enum : int
{
    VRKUCIXF_FORM_HEADER,  // a D record's start: its length's place, then its fixed text
    VRKUCIXF_FORM_END,     // a D record's end: the length in its place
    VRKUCIXF_FORM_NUMBER,  // iBytes of a number, byte-reversed
    VRKUCIXF_FORM_DECIMAL, // packed, its sign C or D
    VRKUCIXF_FORM_FIXED,   // CHAR or GRAPHIC as stored
    VRKUCIXF_FORM_VARYING, // 2-byte length and the data in a slot of the declared maximum
    VRKUCIXF_FORM_TRUNC,   // the same in a slot of the data
    VRKUCIXF_FORM_DATE,    // the 10 bytes of a packed DATE
    VRKUCIXF_FORM_TIME,    // the 8 bytes of a packed TIME
    VRKUCIXF_FORM_STAMP,   // the 26 bytes of a packed TIMESTAMP
};

struct vrkucixfForm
{
    int iForm;
    bool boN;       // the converter writes a null indicator where the column is nullable
    bool boGraphic; // GRAPHIC and VARGRAPHIC: two bytes a character
    int iBytes;     // NUMBER: its width
};

// A piece of a date, time or timestamp text: its place in the text and its
// packed byte.
struct vrkucixfPiece
{
    int16_t sText;
    int16_t sPacked;
};

// The text of a packed value of the form (DATE, TIME or STAMP) as its
// converter starts it, into pcText (10, 8 or 26 bytes), and the pieces that
// its converter writes into it, into apiece (at most 10): their count.
int _vrkucixfDateText(const vrkucoreData* pd, int iForm, unsigned char* pcText, vrkucixfPiece* apiece) noexcept;

// The form of field that the converter of a row image writes: false for any
// other converter.
bool _vrkucixfFormOf(oconvertFunction pfunc, vrkucixfForm* pform) noexcept;
