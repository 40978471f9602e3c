// ASC converters of DATE, TIME and TIMESTAMP columns: the control step's
// template (code page 850) is copied into the field, then the value's digits
// are written at the template's component offsets. A row image holds packed
// digits, a row fetched through SQL the ISO text, read by position only; the
// digits are ASCII and never converted to the output code page.
#include "vrkucasc_int.h"

namespace {

enum : int
{
    K_DATE,
    K_TIME,
    K_TIMESTAMP,
};

// Bytes of the packed form, and characters of the fetched text, of each kind.
constexpr int _dtPacked(int K)
{
    return K == K_DATE ? 4 : K == K_TIME ? 3 : 10;
}
constexpr int _dtText(int K)
{
    return K == K_DATE ? 10 : K == K_TIME ? 8 : 26;
}

// Places of the digit pairs, in the order of the timestamp's packed bytes.
enum : int
{
    P_CENTURY,
    P_YEAR,
    P_MONTH,
    P_DAY,
    P_HOUR,
    P_MINUTE,
    P_SECOND,
    P_MICRO,
    P_COUNT = P_MICRO + 3,
};

// The packed value that fills a NULL, and the default of a column without one:
// 0001-01-01, 00:00:00, 0001-01-01-00.00.00.000000.
const unsigned char gacDtFiller[10] = {0x00, 0x01, 0x01, 0x01, 0, 0, 0, 0, 0, 0};

struct _dtDigits
{
    unsigned char ac[P_COUNT][2];
    int iDayOfYear;
    unsigned char cMark; // 'A' or 'P' of the 12-hour time
};

// Hours 13 to 24 lose 12 in packed decimal; the mark says AM or PM.
inline unsigned char _dtHour12(unsigned char h, unsigned char* pcMark)
{
    *pcMark = h <= 0x11 ? 'A' : 'P';
    if (h <= 0x12)
        return h;
    h = static_cast<unsigned char>(h - 0x10);
    return static_cast<unsigned char>((h & 0x0F) >= 2 ? h - 2 : h - 0x10 + 8);
}

// The same rule on the two hour characters of a fetched time.
inline void _dtHour12Text(unsigned char* pc, unsigned char* pcMark)
{
    unsigned char h0 = pc[0], h1 = pc[1];
    if (h0 < '1' || (h0 == '1' && h1 <= '1')) {
        *pcMark = 'A';
        return;
    }
    *pcMark = 'P';
    if (h0 > '1' || h1 > '2') {
        if (h1 < '2') {
            pc[1] = static_cast<unsigned char>(h1 + 8);
            pc[0] = static_cast<unsigned char>(h0 - 2);
        } else {
            pc[1] = static_cast<unsigned char>(h1 - 2);
            pc[0] = static_cast<unsigned char>(h0 - 1);
        }
    }
}

template <int K, char SHAPE>
void _dtFromPacked(const unsigned char* p, _dtDigits* pd)
{
    unsigned char acByte[10];
    std::memcpy(acByte, p, _dtPacked(K));
    pd->cMark = 'A';
    if (K == K_TIME && SHAPE == 'C')
        acByte[0] = _dtHour12(acByte[0], &pd->cMark);
    int iFirst = K == K_TIME ? P_HOUR : P_CENTURY;
    for (int i = 0; i < _dtPacked(K); i++) {
        uint16_t u = vrkucoreConvertUNPACK(acByte[i]);
        pd->ac[iFirst + i][0] = static_cast<unsigned char>(u >> 8);
        pd->ac[iFirst + i][1] = static_cast<unsigned char>(u);
    }
    // Only the shapes with a day of the year write it.
    if (K == K_DATE && (SHAPE == 'G' || SHAPE == 'H'))
        pd->iDayOfYear = vrkucoreGetQuantieme(get_be32({p, 4}, 0));
}

template <int K, char SHAPE>
void _dtFromText(const unsigned char* pc, _dtDigits* pd)
{
    // Character positions of each pair in yyyy-mm-dd-hh.mm.ss.nnnnnn, and in hh.mm.ss.
    static const int aiDate[] = {0, 2, 5, 8, 11, 14, 17, 20, 22, 24};
    static const int aiTime[] = {0, 0, 0, 0, 0, 3, 6, 0, 0, 0};
    const int* pi = K == K_TIME ? aiTime : aiDate;
    int iFirst = K == K_TIME ? P_HOUR : P_CENTURY;
    int iLast = K == K_DATE ? P_DAY : K == K_TIME ? P_SECOND : P_MICRO + 2;
    for (int i = iFirst; i <= iLast; i++)
        std::memcpy(pd->ac[i], pc + pi[i], 2);
    pd->cMark = 'A';
    if (K == K_TIME && SHAPE == 'C')
        _dtHour12Text(pd->ac[P_HOUR], &pd->cMark);
    if (K == K_DATE && (SHAPE == 'G' || SHAPE == 'H'))
        pd->iDayOfYear = vrkucoreGetQuantiemeDB2(reinterpret_cast<const char*>(pc));
}

// One digit pair at its offset; _dtCheck keeps offsets inside the template.
inline void _dtPut(unsigned char* pv, int16_t sPos, const unsigned char* pcPair)
{
    std::memcpy(pv + sPos, pcPair, 2);
}

// The control step keeps every offset of the shape inside the template of W
// bytes: checked once per descriptor copy, as they do not change once the
// unit runs.
template <int K, char SHAPE>
void _dtCheck(vrkucoreData* p, int W)
{
    auto in = [W](int16_t sPos, int w) { return sPos >= 0 && sPos + w <= W; };
    bool bo = true;
    if constexpr (K == K_DATE) {
        if (SHAPE == 'A' || SHAPE == 'G')
            bo &= in(p->sPosCentury, 2);
        bo &= in(p->sPosYear, 2);
        if (SHAPE == 'A' || SHAPE == 'B')
            bo &= in(p->sPosMonth, 2) && in(p->sPosDay, 2);
        else
            bo &= in(p->sPosDay, 3);
    } else if constexpr (K == K_TIME) {
        bo &= in(p->sPosHour, 2) && in(p->sPosMinute, 2);
        if (SHAPE == 'A')
            bo &= in(p->sPosSecond, 2);
        if (SHAPE == 'C')
            bo &= in(p->sPosSecond, 1);
    } else {
        if (SHAPE == 'A' || SHAPE == 'B')
            bo &= in(p->sPosCentury, 2);
        for (int16_t sPos : {p->sPosYear, p->sPosMonth, p->sPosDay, p->sPosHour, p->sPosMinute, p->sPosSecond})
            bo &= in(sPos, 2);
        if (SHAPE == 'B' || SHAPE == 'F')
            bo &= in(p->sPosMicro, 6);
    }
    OASSERT(bo);
    p->ulCoreFlags |= VRKUCASC_F_DT_CHECKED;
}

template <int K, char SHAPE>
void _dtWrite(const vrkucoreData* pucoreData, unsigned char* pv, int W, const _dtDigits& d)
{
    vrkucoreCopyShort(pv, reinterpret_cast<const unsigned char*>(pucoreData->pcTemplate), static_cast<size_t>(W));
    const vrkucoreData* p = pucoreData;
    if constexpr (K == K_DATE) {
        if (SHAPE == 'A' || SHAPE == 'G')
            _dtPut(pv, p->sPosCentury, d.ac[P_CENTURY]);
        _dtPut(pv, p->sPosYear, d.ac[P_YEAR]);
        if (SHAPE == 'A' || SHAPE == 'B') {
            _dtPut(pv, p->sPosMonth, d.ac[P_MONTH]);
            _dtPut(pv, p->sPosDay, d.ac[P_DAY]);
        } else {
            int q = std::clamp(d.iDayOfYear, 0, 999);
            pv[p->sPosDay] = static_cast<unsigned char>('0' + q / 100);
            pv[p->sPosDay + 1] = static_cast<unsigned char>('0' + q / 10 % 10);
            pv[p->sPosDay + 2] = static_cast<unsigned char>('0' + q % 10);
        }
    } else if constexpr (K == K_TIME) {
        _dtPut(pv, p->sPosHour, d.ac[P_HOUR]);
        _dtPut(pv, p->sPosMinute, d.ac[P_MINUTE]);
        if (SHAPE == 'A')
            _dtPut(pv, p->sPosSecond, d.ac[P_SECOND]);
        if (SHAPE == 'C')
            pv[p->sPosSecond] = d.cMark;
    } else {
        if (SHAPE == 'A' || SHAPE == 'B')
            _dtPut(pv, p->sPosCentury, d.ac[P_CENTURY]);
        const int16_t asPos[] = {p->sPosYear, p->sPosMonth, p->sPosDay, p->sPosHour, p->sPosMinute, p->sPosSecond};
        for (int i = 0; i < 6; i++)
            _dtPut(pv, asPos[i], d.ac[P_YEAR + i]);
        if (SHAPE == 'B' || SHAPE == 'F')
            for (int i = 0; i < 3; i++)
                _dtPut(pv, static_cast<int16_t>(p->sPosMicro + 2 * i), d.ac[P_MICRO + i]);
    }
}

// The column's default in packed form, or the filler when it has none.
template <int K>
const unsigned char* _dtDefault(const vrkucoreData* pucoreData)
{
    const ochar* pchar = pucoreData->pcharNullDefault;
    if (pchar != nullptr && pchar->data.pcBuffer != nullptr && pchar->iSizeUsed >= _dtPacked(K))
        return reinterpret_cast<const unsigned char*>(ocharGetBuffer(pchar));
    return K == K_TIME ? gacDtFiller + 4 : gacDtFiller;
}

template <int V, int K, char SHAPE, bool FETCHED>
[[nodiscard]] uint32_t _ascDateTime(orow* prowIn, orow* prowOut) noexcept
{
    const orowColDef* pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    int iInWidth = FETCHED ? static_cast<int>(pcolIn->ulLength) : _dtPacked(K);
    // The run step gives a fetched value a slot of the whole ISO text.
    OASSERT(!FETCHED || iInWidth >= _dtText(K));
    _ascCol c = _ascOpen(prowIn, prowOut, iInWidth);
    vrkucoreData* pd = c.pucoreData;
    int W = pd->sTemplateLen;
    OASSERT(W > 0 && pd->pcTemplate != NULL);
    if ((pd->ulCoreFlags & VRKUCASC_F_DT_CHECKED) == 0)
        _dtCheck<K, SHAPE>(pd, W);
    unsigned char* pv;
    bool boNull;
    unsigned char* pcEnd = _ascFrame<V>(c, prowIn, prowOut, iInWidth, W, &pv, &boNull);
    _dtDigits d;
    if (boNull)
        // A NULL shows 0001-01-01 00:00:00 beside its indicator, or the
        // column's default where the field has none.
        _dtFromPacked<K, SHAPE>(V == AV_N ? (K == K_TIME ? gacDtFiller + 4 : gacDtFiller) : _dtDefault<K>(pd), &d);
    else if (FETCHED)
        _dtFromText<K, SHAPE>(c.pcSlot, &d);
    else
        _dtFromPacked<K, SHAPE>(c.pcSlot, &d);
    _dtWrite<K, SHAPE>(pd, pv, W, d);
    vrkucoreRecordText(pd, pv, W);
    return _ascClose(prowIn, prowOut, pcEnd, 0);
}

} // namespace

#define ASC_DT8(Stem, K, SHAPE) \
    ASC_DEF4(Stem, , , _ascDateTime, K, SHAPE, false) ASC_DEF4(Stem, , SelectDB2, _ascDateTime, K, SHAPE, true)

ASC_DT8(DateA, K_DATE, 'A')
ASC_DT8(DateB, K_DATE, 'B')
ASC_DT8(DateG, K_DATE, 'G')
ASC_DT8(DateH, K_DATE, 'H')
ASC_DT8(TimeA, K_TIME, 'A')
ASC_DT8(TimeB, K_TIME, 'B')
ASC_DT8(TimeC, K_TIME, 'C')
ASC_DT8(TimestampA, K_TIMESTAMP, 'A')
ASC_DT8(TimestampB, K_TIMESTAMP, 'B')
ASC_DT8(TimestampD, K_TIMESTAMP, 'D')
ASC_DT8(TimestampF, K_TIMESTAMP, 'F')
