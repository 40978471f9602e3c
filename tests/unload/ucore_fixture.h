// Builds conversion descriptors and one-column rows for the converter tests,
// and runs the ASC converter of a key on a record's data; a format's record
// converter, where it makes one, must give the same bytes.
#pragma once

#include "ochar.h"
#include "orow.h"
#include "vrkucasc.h"
#include "vrkucore.h"
#include "vrkuctia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct UcoreDataDeleter
{
    void operator()(vrkucoreData* p) const { vrkucoreDataDestroy(p); }
};
typedef std::unique_ptr<vrkucoreData, UcoreDataDeleter> UcoreData;

inline void ucoreSetText(ochar* pchar, const std::string& s, unsigned short usCcsid = 850)
{
    ocharDelete(pchar);
    EXPECT_EQ(ocharInitFromFixed(pchar, s.data(), static_cast<int>(s.size()), usCcsid), 0);
}

inline ochar* ucoreText(const std::string& s, unsigned short usCcsid = 850)
{
    return ocharCreateFromFixed(s.data(), static_cast<int>(s.size()), usCcsid);
}

// An ASC descriptor: point ".", sign "+", the pad string, and when a not-NULL
// text is given an indicator before the value, or after a value of iAfter bytes.
inline UcoreData ucoreAsc(const char* pzcNotNull = nullptr, const char* pzcNull = nullptr, int iAfter = 0,
                          const std::string& sPad = " ")
{
    UcoreData pd(vrkucoreDataCreate());
    ucoreSetText(&pd->charDecimal, ".");
    ucoreSetText(&pd->charSignPlus, "+");
    ucoreSetText(&pd->charPad, sPad);
    pd->sCharSize = 1;
    if (pzcNotNull != nullptr) {
        pd->pcharNotNull = ucoreText(pzcNotNull);
        pd->pcharNull = ucoreText(pzcNull != nullptr ? pzcNull : "");
        if (iAfter > 0)
            pd->sNullIndPos = static_cast<int16_t>(iAfter);
        else
            pd->sValuePos = static_cast<int16_t>(std::strlen(pzcNotNull));
    }
    EXPECT_EQ(vrkucoreDataSetWorkBuffer(pd.get(), 4 * 64), 0);
    return pd;
}

// Gives the descriptor converters between the two CCSIDs.
inline void ucoreConvert(vrkucoreData* pd, uint16_t usIn, uint16_t usOut)
{
    pd->usCcsidIn = usIn;
    pd->usCcsidOut = usOut;
    uint16_t usFailed = 0;
    ASSERT_EQ(vrkucoreDataOpenConverters(pd, &usFailed), 0) << usFailed;
}

inline oconvertFunction ucoreAscFunction(uint16_t usIn, uint16_t usOut)
{
    for (const oconvertTabLine* p = aconvertTabLineAsc; p->pfuncConvert != nullptr; p++)
        if (p->usTypeIn == usIn && p->usTypeOut == usOut)
            return p->pfuncConvert;
    return nullptr;
}

struct UcoreField
{
    std::string sField; // the bytes from the field start to the new output position
    uint32_t iRc;
    int32_t iInline = 0;        // 1 when a record converter (ASC, DSNTIAUL) writes the column inline
    uint32_t ulSubstituted = 0; // characters the column's converter substituted
};

// The field again through a format's record converter over the one column,
// when it makes one: the same bytes, result and cursors as the column's
// converter gave in r.
template <class Rec, class Create, class Inline, class Convert, class Destroy>
void ucoreSameByRecord(oconvertFunction pfunc, orow* prowIn, orow* prowOut, std::vector<uint8_t>& buffer,
                       vrkucoreData* pd, UcoreField& r, Create create, Inline inlined, Convert convert, Destroy destroy)
{
    oconvert cv{0, prowIn, prowOut, &pfunc};
    Rec* prec = nullptr;
    ASSERT_EQ(create(&cv, &prec), 0);
    if (prec == nullptr)
        return;
    r.iInline = inlined(prec);
    // Counts of the first pass are the ones the callers check.
    uint32_t ulSubstituted = pd->ulSubstituted;
    std::vector<uint8_t> out(512, 0xEE);
    EXPECT_EQ(orowSetBuffer(prowIn, buffer.data(), buffer.size(), 0), 0);
    EXPECT_EQ(orowSetBuffer(prowOut, out.data(), out.size(), 0), 0);
    EXPECT_EQ(convert(prec, prowIn, prowOut), r.iRc) << "through the record converter";
    size_t ulLen = static_cast<size_t>(prowOut->pcCurrent - prowOut->pcBufferStart);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), ulLen), r.sField)
        << "through the record converter";
    EXPECT_EQ(out[ulLen], 0xEE) << "written past the field by the record converter";
    EXPECT_EQ(prowIn->iCurrentColumn, 1);
    EXPECT_EQ(prowOut->iCurrentColumn, 1);
    EXPECT_EQ(pd->ulSubstituted - ulSubstituted, r.ulSubstituted) << "substitutions of the record converter";
    pd->ulSubstituted = ulSubstituted;
    destroy(prec);
}

// Converts one column whose value (or value slot) is at iOffset of the record
// data; checks the cursors moved on and nothing was written past the field.
// The converter is pfunc, as a format's table gives it for the two codes.
// The records of aspan through a record converter's runs (convertSpans, of
// the ...RecordConvertSpans signature without its record), each run from
// the record after the one it stopped at, into a room of ulRoom bytes with
// iOut bytes a record. aulRc and asAlone are each record converted alone
// into iOut bytes: a run stops at a record whose result is not 0, written as
// alone, or at one without room, and the runs write what the records took
// write alone. A room that ends (boEnds) takes some records but not all,
// another takes all. What the runs wrote, and the records they took in order.
struct UcoreRuns
{
    std::string sRun;
    std::vector<size_t> taken;
};
template <class ConvertSpans>
UcoreRuns ucoreRunSpans(ConvertSpans convertSpans, orow* prowOut, const std::vector<vrkucoreRecordSpan>& aspan,
                        int32_t iOut, size_t ulRoom, bool boEnds, const std::vector<uint32_t>& aulRc,
                        const std::vector<std::string>& asAlone)
{
    UcoreRuns runs;
    std::vector<uint8_t> room(ulRoom + 1, 0xEE);
    unsigned char* pc = room.data();
    size_t k = 0;
    while (k < aspan.size()) {
        int32_t iDone = -1;
        unsigned char* pcFrom = pc;
        uint32_t ulRc = convertSpans(aspan.data() + k, static_cast<int32_t>(aspan.size() - k), iOut, &pc,
                                     room.data() + ulRoom, &iDone);
        EXPECT_GE(iDone, 0);
        if (iDone < 0)
            break;
        runs.sRun.append(reinterpret_cast<const char*>(pcFrom), static_cast<size_t>(pc - pcFrom));
        for (int32_t d = 0; d < iDone; d++, k++) {
            EXPECT_EQ(aulRc[k], 0u) << "record " << k;
            runs.taken.push_back(k);
        }
        if (k == aspan.size())
            break;
        if (ulRc == 0) {
            // Without room for the next record.
            EXPECT_LT(static_cast<size_t>(room.data() + ulRoom - pc), static_cast<size_t>(iOut));
            break;
        }
        EXPECT_EQ(ulRc, aulRc[k]) << "record " << k;
        std::string sRecord(reinterpret_cast<const char*>(pc), static_cast<size_t>(prowOut->pcCurrent - pc));
        EXPECT_EQ(sRecord, asAlone[k]) << "record " << k;
        runs.sRun += sRecord;
        runs.taken.push_back(k);
        pc = prowOut->pcCurrent;
        k++;
    }
    EXPECT_EQ(room[ulRoom], 0xEE) << "written past the room";
    std::string sAlone;
    for (size_t t : runs.taken)
        sAlone += asAlone[t];
    EXPECT_EQ(runs.sRun, sAlone);
    if (boEnds) {
        EXPECT_GT(runs.taken.size(), 0u);
        EXPECT_LT(runs.taken.size(), aspan.size());
    } else {
        EXPECT_EQ(runs.taken.size(), aspan.size());
    }
    return runs;
}

inline UcoreField ucoreRunFunction(oconvertFunction pfunc, uint16_t usIn, uint16_t usOut, uint32_t ulLength,
                                   const std::vector<uint8_t>& data, vrkucoreData* pd, int32_t iOffset = 0)
{
    UcoreField r{"", ~0u};
    EXPECT_NE(pfunc, nullptr) << std::hex << usIn << " " << usOut;
    if (pfunc == nullptr)
        return r;
    // Eight bytes of row header, then the record data; sized once, because
    // g++ 12 at -O2 sees a false bound in growing a vector by insert.
    std::vector<uint8_t> buffer(8 + data.size(), 0);
    std::copy(data.begin(), data.end(), buffer.begin() + 8);
    orowColDef defIn{};
    defIn.ulType = usIn;
    defIn.ulLength = ulLength;
    defIn.iOffset = iOffset;
    orow* prowIn = orowCreateFromDef(&defIn, 1);
    EXPECT_EQ(orowSetBuffer(prowIn, buffer.data(), buffer.size(), 0), 0);
    orowColDef defOut{};
    defOut.ulType = usOut;
    defOut.iOffset = -1;
    defOut.pData = pd;
    orow* prowOut = orowCreateFromDef(&defOut, 1);
    std::vector<uint8_t> out(512, 0xEE);
    EXPECT_EQ(orowSetBuffer(prowOut, out.data(), out.size(), 0), 0);
    uint32_t ulSubstituted = pd->ulSubstituted;
    r.iRc = pfunc(prowIn, prowOut);
    r.ulSubstituted = pd->ulSubstituted - ulSubstituted;
    size_t ulLen = static_cast<size_t>(prowOut->pcCurrent - prowOut->pcBufferStart);
    r.sField.assign(reinterpret_cast<const char*>(out.data()), ulLen);
    EXPECT_EQ(out[ulLen], 0xEE) << "written past the field";
    EXPECT_EQ(prowIn->iCurrentColumn, 1);
    EXPECT_EQ(prowOut->iCurrentColumn, 1);
    // Each maker gives none for another format's record.
    ucoreSameByRecord<vrkucascRecord>(pfunc, prowIn, prowOut, buffer, pd, r, vrkucascRecordCreate, vrkucascRecordInline,
                                      vrkucascRecordConvert, vrkucascRecordDestroy);
    ucoreSameByRecord<vrkuctiaRecord>(pfunc, prowIn, prowOut, buffer, pd, r, vrkuctiaRecordCreate, vrkuctiaRecordInline,
                                      vrkuctiaRecordConvert, vrkuctiaRecordDestroy);
    orowDestroy(prowIn);
    orowDestroy(prowOut);
    return r;
}

// The ASC table's converter.
inline UcoreField ucoreRun(uint16_t usIn, uint16_t usOut, uint32_t ulLength, const std::vector<uint8_t>& data,
                           vrkucoreData* pd, int32_t iOffset = 0)
{
    return ucoreRunFunction(ucoreAscFunction(usIn, usOut), usIn, usOut, ulLength, data, pd, iOffset);
}

// A packed DECIMAL(p,s) whose digits run through every nibble from iFirst
// (A to F too) with a sign nibble of A to F, and its text as DELIMITED and
// ASC write it; followed by other bytes or the record's last.
struct PackedCase
{
    std::vector<uint8_t> data;
    std::string sText;
    uint32_t ulLength; // precision << 8 | scale, as the column gives it
};

inline PackedCase packedCase(int p, int s, int iFirst, bool boFollowed)
{
    PackedCase c;
    c.ulLength = static_cast<uint32_t>(p << 8 | s);
    int nb = p / 2 + 1;
    c.data.assign(static_cast<size_t>(nb), 0);
    std::string sDigits;
    for (int n = 0; n < 2 * nb - 1; n++) {
        int d = (iFirst + 7 * n + s) % 16;
        c.data[static_cast<size_t>(n / 2)] |= static_cast<uint8_t>(n % 2 == 0 ? d << 4 : d);
        // An even precision's first nibble is padding.
        if (p % 2 == 1 || n > 0)
            sDigits += static_cast<char>('0' + d);
    }
    int iSign = 0x0A + (p + s) % 6;
    c.data[static_cast<size_t>(nb - 1)] |= static_cast<uint8_t>(iSign);
    if (boFollowed)
        c.data.insert(c.data.end(), 8, 0x77);
    auto k = static_cast<size_t>(p - s);
    c.sText = std::string(iSign == 0x0B || iSign == 0x0D ? "-" : "+") + sDigits.substr(0, k) + "." + sDigits.substr(k);
    return c;
}

// Every precision up to two past the inline text's limit (15), every scale,
// three first digits, and the value last in the record or followed: each
// case under its own trace.
template <class Check>
void forEachPackedCase(Check check)
{
    for (int p = 1; p <= 17; p++)
        for (int s = 0; s <= p; s++)
            for (int iFirst : {0, 9, 13})
                for (bool boFollowed : {false, true}) {
                    SCOPED_TRACE(std::to_string(p) + "," + std::to_string(s) + " first " + std::to_string(iFirst) +
                                 (boFollowed ? " followed" : " last"));
                    check(packedCase(p, s, iFirst, boFollowed));
                }
}

inline std::string ucoreBytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}
