#include "ocnvft.h"

#include "ochar.h"
#include "failalloc.h"
#include "odict.h"
#include "print_capture.h"

#include <gtest/gtest.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes textOf(const ochar* pchar)
{
    const auto* pc = reinterpret_cast<const unsigned char*>(ocharGetBuffer(pchar));
    return Bytes(pc, pc + pchar->iSizeUsed);
}

// A CCSID for which this ICU has no "ibm-N" converter.
constexpr uint16_t CCSID_UNKNOWN = 9999;

// A global instance as start-up makes it for an en_US locale.
class Ocnvft : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(
            ocnvftCreateGlobal(nullptr, 'A', 0x80, 37, 37, 1200, 819, 819, 1200, 1208, 1208, 1200, 819, 819, 1200), 0);
    }
    void TearDown() override
    {
        ocnvftDestroy(gpcnvft);
        gpcnvft = nullptr;
    }

    // Converts the bytes from one CCSID into a fresh string of the other.
    static int32_t convert(uint16_t ccsidFrom, const Bytes& in, uint16_t ccsidTo, ochar* pcharOut)
    {
        // A string of CCSID 0 cannot be made: the field is set afterwards.
        ochar charIn;
        EXPECT_EQ(ocharInitFromFixed(&charIn, in.data(), static_cast<int>(in.size()), ccsidFrom != 0 ? ccsidFrom : 850),
                  0);
        charIn.usCCSID = ccsidFrom;
        EXPECT_EQ(ocharInit(pcharOut, 0, ccsidTo), 0);
        pcharOut->usCCSID = ccsidTo;
        int32_t iRc = ocnvftConvert(nullptr, &charIn, pcharOut, 0);
        ocharDelete(&charIn);
        return iRc;
    }
};

} // namespace

// Expected bytes were produced by ICU's uconv with the same "ibm-N" converters
// (substitution callback), UTF-16 shown big-endian.
TEST_F(Ocnvft, ConvertsAsUconvDoes)
{
    struct Case
    {
        uint16_t ccsidFrom;
        Bytes in;
        uint16_t ccsidTo;
        Bytes out;
        int iLen;
    };
    const Case cases[] = {
        // A, e acute, pound, sharp s, blank, z
        {850, {0x41, 0x82, 0x9C, 0xE1, 0x20, 0x7A}, 1208, {0x41, 0xC3, 0xA9, 0xC2, 0xA3, 0xC3, 0x9F, 0x20, 0x7A}, 6},
        // "Hello ", cent, '!', '[', ']', not
        {37,
         {0xC8, 0x85, 0x93, 0x93, 0x96, 0x40, 0x4A, 0x5A, 0xBA, 0xBB, 0x5F},
         1208,
         {0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x20, 0xC2, 0xA2, 0x21, 0x5B, 0x5D, 0xC2, 0xAC},
         11},
        {1208,
         {0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x20, 0xC2, 0xA2, 0x21, 0x5B, 0x5D, 0xC2, 0xAC},
         37,
         {0xC8, 0x85, 0x93, 0x93, 0x96, 0x40, 0x4A, 0x5A, 0xBA, 0xBB, 0x5F},
         11},
        // A, e acute, euro, and a character outside the BMP (a surrogate pair)
        {1208,
         {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80},
         1200,
         {0x00, 0x41, 0x00, 0xE9, 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00},
         5},
        {1208, {'[', ']', '!', '|'}, 500, {0x4A, 0x5A, 0x4F, 0xBB}, 4},
        {500, {0x4A, 0x5A, 0x4F, 0xBB}, 1208, {'[', ']', '!', '|'}, 4},
        // The euro has no place in 819: ICU's substitute, not an error.
        {1208, {0xC3, 0xA9, 0xE2, 0x82, 0xAC}, 819, {0xE9, 0x1A}, 2},
        {819, {0xE9, 0xFF}, 1208, {0xC3, 0xA9, 0xC3, 0xBF}, 2},
        // e acute, Y diaeresis, em dash, per mille
        {1208, {0xC3, 0xA9, 0xC5, 0xB8, 0xE2, 0x80, 0x94, 0xE2, 0x80, 0xB0}, 1252, {0xE9, 0x9F, 0x97, 0x89}, 4},
        // A lone double-byte character needs shift-out, two bytes and shift-in.
        {1208, {0xE6, 0x97, 0xA5}, 930, {0x0E, 0x45, 0x62, 0x0F}, 1},
        {1200, {0x65, 0xE5}, 930, {0x0E, 0x45, 0x62, 0x0F}, 1},
        {1208, {0xE6, 0x97, 0xA5}, 939, {0x0E, 0x45, 0x62, 0x0F}, 1},
        {939, {0x0E, 0x45, 0x62, 0x0F}, 1200, {0x65, 0xE5}, 1},
        // A, hiragana a, 1 in 930, and back
        {1208, {0x41, 0xE3, 0x81, 0x82, 0x31}, 930, {0xC1, 0x0E, 0x44, 0x81, 0x0F, 0xF1}, 3},
        {930, {0xC1, 0x0E, 0x44, 0x81, 0x0F, 0xF1}, 1208, {0x41, 0xE3, 0x81, 0x82, 0x31}, 3},
        {1208, {'A', 0xE6, 0x97, 0xA5, 'b'}, 939, {0xC1, 0x0E, 0x45, 0x62, 0x0F, 0x82}, 3},
        {1200, {0x00, 0x41, 0x00, 0x42}, 850, {0x41, 0x42}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ccsidFrom << " -> " << c.ccsidTo);
        ochar charOut;
        ASSERT_EQ(convert(c.ccsidFrom, c.in, c.ccsidTo, &charOut), 0);
        EXPECT_EQ(textOf(&charOut), c.out);
        EXPECT_EQ(charOut.iLen, c.iLen);
        EXPECT_EQ(charOut.usCCSID, c.ccsidTo);
        EXPECT_EQ(ocharGetBuffer(&charOut)[charOut.iSizeUsed], 0);
        EXPECT_EQ(ocharIsNotValid(&charOut), 0);
        ocharDelete(&charOut);
    }
}

TEST_F(Ocnvft, SourceWithoutBufferConvertsAsEmpty)
{
    for (uint16_t ccsidTo : {1208, 1200, 930}) {
        ochar charIn, charOut;
        EXPECT_EQ(ocharInit(&charIn, 0, 850), 0);
        EXPECT_EQ(ocharInit(&charOut, 0, ccsidTo), 0);
        EXPECT_EQ(ocnvftConvert(nullptr, &charIn, &charOut, 0), 0) << ccsidTo;
        EXPECT_EQ(charOut.iSizeUsed, 0);
        EXPECT_EQ(ocharIsNotValid(&charOut), 0);
        ocharDelete(&charOut);
    }
}

TEST_F(Ocnvft, VarcharTargetThatCannotHoldTheResultFails)
{
    // 20,000 characters fit a varchar prefix; their 40,000 UTF-16 bytes do not.
    Bytes in(20000, 'A');
    ochar charIn;
    EXPECT_EQ(ocharInitFromFixed(&charIn, in.data(), static_cast<int>(in.size()), 850), 0);
    struct Case
    {
        unsigned short usFlags;
        int32_t iRc;
    };
    for (const Case& c : {Case{0, OCNVFT_E_ICU}, Case{OCHAR_F_REAL_LENGTH, 0}}) {
        ochar* pcharOut = ocharCreateVarchar(16, 1200, c.usFlags);
        EXPECT_EQ(ocnvftConvert(nullptr, &charIn, pcharOut, 0), c.iRc);
        EXPECT_EQ(pcharOut->iSizeUsed, c.iRc == 0 ? 40000 : 0);
        ocharDestroy(pcharOut);
    }
    ocharDelete(&charIn);
}

TEST_F(Ocnvft, Utf16TargetIsBigEndianWithOneTerminatingZero)
{
    ochar charOut;
    ASSERT_EQ(convert(1208, {'A', 'B'}, 1200, &charOut), 0);
    EXPECT_EQ(textOf(&charOut), (Bytes{0x00, 0x41, 0x00, 0x42}));
    EXPECT_EQ(charOut.iSizeUsed, 4);
    EXPECT_EQ(charOut.iLen, 2);
    EXPECT_EQ(ocharGetBuffer(&charOut)[4], 0);
    ocharDelete(&charOut);
}

TEST_F(Ocnvft, CopiesBytesForEqualAndRawCcsidsWithoutConverter)
{
    struct Case
    {
        uint16_t ccsidFrom;
        uint16_t ccsidTo;
    };
    const Case cases[] = {{850, 850}, {0xFFFF, 1208}, {1208, 0xFFFF}, {0xFFFE, 37}, {0, 930}, {1200, 1200}};
    const Bytes in = {0x82, 0x00, 0xC1, 0xFF};
    for (const Case& c : cases) {
        ochar charOut;
        ASSERT_EQ(convert(c.ccsidFrom, in, c.ccsidTo, &charOut), 0);
        EXPECT_EQ(textOf(&charOut), in);
        EXPECT_EQ(charOut.usCCSID, c.ccsidTo);
        ocharDelete(&charOut);
    }
    EXPECT_EQ(odictGetCount(gpcnvft->pdictConverter), 0u);
}

TEST_F(Ocnvft, LongTextsConvertThroughAHeapPivot)
{
    // 512 source bytes fit the stack pivot, 513 do not; both ways round UTF-16.
    for (size_t ulSize : {0u, 1u, 512u, 513u, 5000u}) {
        SCOPED_TRACE(ulSize);
        Bytes in(ulSize);
        for (size_t i = 0; i < ulSize; i++)
            in[i] = static_cast<unsigned char>('A' + i % 26);
        ochar charUtf16, charBack;
        ASSERT_EQ(convert(850, in, 1200, &charUtf16), 0);
        ASSERT_EQ(charUtf16.iSizeUsed, static_cast<int>(2 * ulSize));
        ASSERT_EQ(charUtf16.iLen, static_cast<int>(ulSize));
        ASSERT_EQ(ocharInit(&charBack, 0, 37), 0);
        ASSERT_EQ(ocnvftConvert(nullptr, &charUtf16, &charBack, 0), 0);
        ocharDelete(&charUtf16);
        ASSERT_EQ(ocharInit(&charUtf16, 0, 850), 0); // reused as the way back to 850
        ASSERT_EQ(ocnvftConvert(nullptr, &charBack, &charUtf16, 0), 0);
        EXPECT_EQ(textOf(&charUtf16), in);
        ocharDelete(&charUtf16);
        ocharDelete(&charBack);
    }
}

TEST_F(Ocnvft, UnknownCcsidFailsUncachedThenIsRefusedOnce)
{
    PrintCapture output;
    ochar charOut;
    // Without a record, every conversion tries to open the converter again.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(convert(850, {'A', 'B'}, CCSID_UNKNOWN, &charOut), OCNVFT_E_ICU);
        ocharDelete(&charOut);
        EXPECT_EQ(odictGetCount(gpcnvft->pdictConverter), 0u);
    }
    EXPECT_EQ(output.messages(), "");

    pcnvftConverter* pconverter = reinterpret_cast<pcnvftConverter*>(1);
    EXPECT_EQ(ocnvftGetConverter(&pconverter, nullptr, 850, CCSID_UNKNOWN), OCNVFT_E_NOT_FOUND);
    EXPECT_EQ(pconverter, nullptr);
    EXPECT_EQ(ocnvftGetConverter(&pconverter, nullptr, 850, CCSID_UNKNOWN), OCNVFT_E_NOT_FOUND);
    EXPECT_EQ(output.messages(), "VRKI006E NO CONVERSION WAS AVAILABLE BETWEEN CCSID 850 AND CCSID 9999\n");

    // The negative record makes later conversions copy the bytes and say so.
    EXPECT_EQ(convert(850, {'A', 'B'}, CCSID_UNKNOWN, &charOut), OCNVFT_E_NO_CONVERTER);
    EXPECT_EQ(textOf(&charOut), (Bytes{'A', 'B'}));
    ocharDelete(&charOut);
    EXPECT_EQ(output.messages(), "VRKI006E NO CONVERSION WAS AVAILABLE BETWEEN CCSID 850 AND CCSID 9999\n");
}

TEST_F(Ocnvft, GetConverterGivesTheCachedRecordOrNoneWhenNotNeeded)
{
    struct Case
    {
        uint16_t ccsidFrom;
        uint16_t ccsidTo;
    };
    for (const Case& c : {Case{37, 37}, Case{0xFFFE, 850}, Case{850, 0xFFFF}, Case{0, 1208}}) {
        pcnvftConverter* pconverter = reinterpret_cast<pcnvftConverter*>(1);
        EXPECT_EQ(ocnvftGetConverter(&pconverter, nullptr, c.ccsidFrom, c.ccsidTo), 0);
        EXPECT_EQ(pconverter, nullptr);
    }
    pcnvftConverter* pconverter = nullptr;
    pcnvftConverter* pconverterAgain = nullptr;
    ASSERT_EQ(ocnvftGetConverter(&pconverter, nullptr, 850, 1200), 0);
    ASSERT_NE(pconverter, nullptr);
    EXPECT_EQ(pconverter->ulConverterType, 4u);
    EXPECT_NE(pconverter->pconvSrcToU, nullptr);
    EXPECT_EQ(pconverter->pconvUToTgt, nullptr);
    ASSERT_EQ(ocnvftGetConverter(&pconverterAgain, nullptr, 850, 1200), 0);
    EXPECT_EQ(pconverterAgain, pconverter);
    EXPECT_EQ(odictGetCount(gpcnvft->pdictConverter), 1u);
}

// A look-up that runs out of memory gives the string module's memory code,
// which callers report, and caches no record of the pair as having no
// converter, which would copy bytes unconverted ever after.
TEST_F(Ocnvft, MemoryThatRunsOutIsSaidAndNeverTakenForAMissingConverter)
{
    ochar charIn;
    ASSERT_EQ(ocharInitFromFixed(&charIn, reinterpret_cast<const unsigned char*>("A"), 1, 850), 0);
    for (bool boGet : {true, false}) {
        SCOPED_TRACE(boGet ? "ocnvftGetConverter" : "ocnvftConvert");
        bool boHit = true;
        for (uint64_t ul = 1; boHit; ul++) {
            TearDown();
            SetUp();
            PrintCapture output;
            ochar charOut;
            ASSERT_EQ(ocharInit(&charOut, 8, 37), 0);
            pcnvftConverter* pconverter = nullptr;
            failallocArm(ul);
            int32_t iRc = boGet ? ocnvftGetConverter(&pconverter, nullptr, 850, 37)
                                : ocnvftConvert(nullptr, &charIn, &charOut, 0);
            failallocDisarm();
            boHit = failallocHit();
            // ICU may absorb a failure (a cache that did not grow, a load
            // asked again): the pair then converts at once.
            if (boHit) {
                if (iRc != 0) {
                    EXPECT_EQ(iRc, OCHAR_RC_NO_MEMORY) << ul;
                }
                EXPECT_EQ(output.messages(), "");
            }
            // With memory to spare the pair converts.
            if (boGet) {
                EXPECT_EQ(ocnvftGetConverter(&pconverter, nullptr, 850, 37), 0);
                ASSERT_NE(pconverter, nullptr);
                EXPECT_EQ(pconverter->ulConverterType, OCNVFT_TYPE_ICU);
            } else {
                EXPECT_EQ(ocnvftConvert(nullptr, &charIn, &charOut, 0), 0);
                EXPECT_EQ(textOf(&charOut), (Bytes{0xC1}));
            }
            ocharDelete(&charOut);
        }
    }
    ocharDelete(&charIn);
}

TEST_F(Ocnvft, ClonedAndInitialisedRecordsConvertOnTheirOwn)
{
    pcnvftConverter* pcached = nullptr;
    ASSERT_EQ(ocnvftGetConverter(&pcached, nullptr, 1208, 930), 0);
    pcnvftConverter* pcopy = ocnvftCloneConverter(pcached);
    ASSERT_NE(pcopy, nullptr);
    EXPECT_NE(pcopy->pconvSrcToU, pcached->pconvSrcToU);
    EXPECT_NE(pcopy->pconvUToTgt, pcached->pconvUToTgt);

    ochar charIn, charOut;
    const unsigned char acIn[] = {0xE6, 0x97, 0xA5};
    EXPECT_EQ(ocharInitFromFixed(&charIn, acIn, 3, 1208), 0);
    EXPECT_EQ(ocharInit(&charOut, 0, 930), 0);
    ASSERT_EQ(ocnvftUseConverter(pcopy, &charIn, &charOut), 0);
    EXPECT_EQ(textOf(&charOut), (Bytes{0x0E, 0x45, 0x62, 0x0F}));
    ocnvftDestroyConverter(pcopy);

    // A unit's record over converters of its own.
    UErrorCode status = U_ZERO_ERROR;
    UConverter* pconvTo = ucnv_open("ibm-37", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    pcnvftConverter own;
    ocnvftInitConverter(&own, nullptr, pconvTo);
    ochar charUtf16;
    const unsigned char acUtf16[] = {0x00, 0x41};
    EXPECT_EQ(ocharInitFromFixed(&charUtf16, acUtf16, 2, 1200), 0);
    ocharResetCodePage(&charOut, 37);
    ASSERT_EQ(ocnvftUseConverter(&own, &charUtf16, &charOut), 0);
    EXPECT_EQ(textOf(&charOut), (Bytes{0xC1}));
    ucnv_close(pconvTo);
    ocharDelete(&charUtf16);
    ocharDelete(&charIn);
    ocharDelete(&charOut);
    EXPECT_EQ(ocnvftCloneConverter(nullptr), nullptr);
}

// A copy that memory does not let open gives none and leaves nothing open;
// every copy made converts as its original does.
TEST_F(Ocnvft, EveryFailedAllocationOfACopyGivesACopyOrNone)
{
    pcnvftConverter* pcached = nullptr;
    ASSERT_EQ(ocnvftGetConverter(&pcached, nullptr, 1208, 930), 0);
    ochar charIn;
    const unsigned char acIn[] = {0xE6, 0x97, 0xA5};
    ASSERT_EQ(ocharInitFromFixed(&charIn, acIn, 3, 1208), 0);
    uint64_t ulHits = 0;
    bool boHit = true;
    for (uint64_t ul = 1; boHit; ul++) {
        failallocArm(ul);
        pcnvftConverter* pcopy = ocnvftCloneConverter(pcached);
        failallocDisarm();
        boHit = failallocHit();
        ulHits += boHit;
        if (pcopy == nullptr) {
            EXPECT_TRUE(boHit) << ul;
            continue;
        }
        ochar charOut;
        ASSERT_EQ(ocharInit(&charOut, 0, 930), 0);
        EXPECT_EQ(ocnvftUseConverter(pcopy, &charIn, &charOut), 0) << ul;
        EXPECT_EQ(textOf(&charOut), (Bytes{0x0E, 0x45, 0x62, 0x0F})) << ul;
        ocharDelete(&charOut);
        ocnvftDestroyConverter(pcopy);
    }
    EXPECT_GE(ulHits, 3u); // the record and its two converters
    ocharDelete(&charIn);
}

namespace {

struct ConverterCloser
{
    void operator()(UConverter* p) const { ucnv_close(p); }
};
typedef std::unique_ptr<UConverter, ConverterCloser> Converter;

Converter openConverter(uint16_t usCcsid, bool boFallback)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter pconv(ucnv_open(("ibm-" + std::to_string(usCcsid)).c_str(), &status));
    EXPECT_TRUE(U_SUCCESS(status)) << usCcsid;
    if (pconv != nullptr)
        ucnv_setFallback(pconv.get(), boFallback);
    return pconv;
}

// ICU's substitution that writes the target's substitution bytes for every
// character without equivalent, and says it did.
void U_CALLCONV writeSubstitute(const void* pvContext, UConverterFromUnicodeArgs* pargs, const UChar*, int32_t, UChar32,
                                UConverterCallbackReason reason, UErrorCode* pstatus)
{
    if (reason > UCNV_IRREGULAR)
        return;
    *static_cast<bool*>(const_cast<void*>(pvContext)) = true;
    *pstatus = U_ZERO_ERROR;
    ucnv_cbFromUWriteSub(pargs, 0, pstatus);
}

} // namespace

// The table of a one-byte target learns, for every character of the BMP,
// what ICU makes of it alone: its byte, or the substitution byte marked as
// such, whichever thread learns it, without counting through the converter's
// own callback. Converters of one name and fallback setting share one table;
// another setting has its own; a target of several bytes a character has none.
TEST(OcnvftBmp, EveryCharacterAsIcuConvertsItAlone)
{
    struct Target
    {
        uint16_t usCcsid;
        UChar uSome; // a character the page lacks
        unsigned char ucSub;
    };
    const Target targets[] = {{819, 0x20AC, 0x1A}, {37, 0x20AC, 0x3F}, {1252, 0x0100, 0x1A}, {850, 0x20AC, 0x7F}};
    for (const Target& t : targets) {
        SCOPED_TRACE(t.usCcsid);
        Converter pconv = openConverter(t.usCcsid, false);
        ASSERT_NE(pconv, nullptr);
        uint16_t* pus = ocnvftBmpTable(pconv.get());
        ASSERT_NE(pus, nullptr);
        // Two threads learn the two halves, each through a converter of its
        // own whose callback must not fire.
        auto learn = [pus, &t](uint32_t uFrom, uint32_t uTo) {
            Converter pconvOwn = openConverter(t.usCcsid, false);
            bool boCalled = false;
            UErrorCode status = U_ZERO_ERROR;
            ucnv_setFromUCallBack(pconvOwn.get(), writeSubstitute, &boCalled, nullptr, nullptr, &status);
            for (uint32_t u = uFrom; u < uTo; u++)
                if (pus[u] == 0)
                    (void)ocnvftBmpLearn(pus, pconvOwn.get(), static_cast<uint16_t>(u));
            EXPECT_FALSE(boCalled);
        };
        std::thread thread(learn, 0x8000, 0x10000);
        learn(0, 0x8000);
        thread.join();
        bool boSubstituted = false;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(pconv.get(), writeSubstitute, &boSubstituted, nullptr, nullptr, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        uint32_t ulSubstituted = 0;
        for (int32_t c = 0; c < 0x10000; c++) {
            SCOPED_TRACE("U+" + std::to_string(c));
            if (U16_IS_SURROGATE(c)) {
                EXPECT_EQ(pus[c], OCNVFT_BMP_NONE);
                continue;
            }
            auto u = static_cast<UChar>(c);
            char ac[8];
            boSubstituted = false;
            status = U_ZERO_ERROR;
            int32_t n = ucnv_fromUChars(pconv.get(), ac, sizeof ac, &u, 1, &status);
            ASSERT_TRUE(U_SUCCESS(status));
            ASSERT_EQ(n, 1);
            ASSERT_EQ(pus[c], OCNVFT_BMP_KNOWN | static_cast<unsigned char>(ac[0]) |
                                  (boSubstituted ? OCNVFT_BMP_SUBSTITUTED : 0));
            ulSubstituted += boSubstituted;
        }
        EXPECT_EQ(pus[t.uSome], OCNVFT_BMP_KNOWN | OCNVFT_BMP_SUBSTITUTED | t.ucSub);
        EXPECT_EQ(pus['A'] & 0xFF, t.usCcsid == 37 ? 0xC1 : 'A');
        EXPECT_GT(ulSubstituted, 60000u);
        Converter pconvAgain = openConverter(t.usCcsid, false);
        EXPECT_EQ(ocnvftBmpTable(pconvAgain.get()), pus);
    }
    // Code page 850 takes a bullet for the control X'07' only by fallback.
    Converter pconv850 = openConverter(850, false), pconv850Fallback = openConverter(850, true);
    uint16_t* pus = ocnvftBmpTable(pconv850.get());
    uint16_t* pusFallback = ocnvftBmpTable(pconv850Fallback.get());
    ASSERT_NE(pusFallback, nullptr);
    EXPECT_NE(pusFallback, pus);
    EXPECT_EQ(ocnvftBmpLearn(pusFallback, pconv850Fallback.get(), 0x2022), OCNVFT_BMP_KNOWN | 0x07);
    EXPECT_EQ(pus[0x2022], OCNVFT_BMP_KNOWN | OCNVFT_BMP_SUBSTITUTED | 0x7F);
    for (uint16_t usCcsid : {1208, 930, 943})
        EXPECT_EQ(ocnvftBmpTable(openConverter(usCcsid, false).get()), nullptr) << usCcsid;
    EXPECT_EQ(ocnvftBmpTable(nullptr), nullptr);
}

// The character table of a mixed page walks text as ICU reads it: over every
// character of the BMP that the page holds, each step is one character of
// ICU's or one shift byte, and a step is a one-byte character exactly where ICU read
// one byte outside a double-byte run. Pages of one byte a character, pure
// double-byte pages and pages ICU lacks have no table.
TEST(OcnvftChars, StepsEndWhereIcuCharactersEnd)
{
    const uint16_t ausMixed[] = {930, 939, 933, 935, 937, 1390, 1399, 1364, 1388, 5026, 5035, 932,
                                 942, 943, 949, 950, 954, 964,  970,  1363, 1383, 1386, 1392, 1208};
    for (uint16_t usCcsid : ausMixed) {
        SCOPED_TRACE(usCcsid);
        const ocnvftChars* pchars = ocnvftCharsOf(usCcsid);
        ASSERT_NE(pchars, nullptr);
        EXPECT_EQ(ocnvftCharsOf(usCcsid), pchars);
        Converter pconv = openConverter(usCcsid, false);
        ASSERT_NE(pconv, nullptr);
        bool boShift = ucnv_getType(pconv.get()) == UCNV_EBCDIC_STATEFUL;
        EXPECT_EQ(pchars->ucKind, boShift ? OCNVFT_CHARS_SHIFT : OCNVFT_CHARS_LEAD);
        // Every character the page has, each behind an ASCII letter so that
        // double-byte runs open and close.
        std::vector<UChar> au;
        for (uint32_t c = 0x20; c < 0x10000; c++) {
            if (U16_IS_SURROGATE(c) || (c >= 0xE000 && c < 0xF900))
                continue;
            UChar u = static_cast<UChar>(c);
            char ac[8];
            UErrorCode status = U_ZERO_ERROR;
            ucnv_setFromUCallBack(pconv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
            ucnv_resetFromUnicode(pconv.get());
            int32_t n = ucnv_fromUChars(pconv.get(), ac, sizeof ac, &u, 1, &status);
            if (U_SUCCESS(status) && n > 0) {
                if (c % 3 == 0)
                    au.push_back('a');
                au.push_back(u);
            }
        }
        ASSERT_GT(au.size(), 1000u);
        std::string str(au.size() * 5, '\0');
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(pconv.get());
        int32_t iLen = ucnv_fromUChars(pconv.get(), str.data(), static_cast<int32_t>(str.size()), au.data(),
                                       static_cast<int32_t>(au.size()), &status);
        ASSERT_TRUE(U_SUCCESS(status));
        const auto* pc = reinterpret_cast<const unsigned char*>(str.data());
        ucnv_resetToUnicode(pconv.get());
        const char* pcs = str.data();
        bool boDouble = false, boSingle = false;
        int32_t i = 0, iSingles = 0, iSingleIcu = 0;
        while (i < iLen) {
            // ICU's next character, past any shift bytes.
            int32_t iShifts = 0;
            while (boShift && (pc[i + iShifts] == 0x0E || pc[i + iShifts] == 0x0F))
                iShifts++;
            if (i + iShifts == iLen)
                break;
            bool boIcuDouble = boShift && (iShifts > 0 ? pc[i + iShifts - 1] == 0x0E : boDouble);
            const char* pcsBefore = pcs;
            status = U_ZERO_ERROR;
            ucnv_getNextUChar(pconv.get(), &pcs, str.data() + iLen, &status);
            ASSERT_TRUE(U_SUCCESS(status)) << i << " " << u_errorName(status);
            int32_t iIcu = static_cast<int32_t>(pcs - pcsBefore);
            if (iIcu - iShifts == 1 && !boIcuDouble)
                iSingleIcu++;
            // Ours, to the same end.
            int32_t iEnd = i + iIcu, iSingle = 0, iSteps = 0;
            for (; i < iEnd; iSteps++) {
                i += ocnvftCharNext(pchars, pc + i, iLen - i, &boDouble, &boSingle);
                iSingle += boSingle ? 1 : 0;
            }
            ASSERT_EQ(i, iEnd) << "at byte " << iEnd - iIcu;
            ASSERT_EQ(iSteps, iShifts + 1) << "at byte " << iEnd - iIcu;
            ASSERT_EQ(iSingle, iIcu - iShifts == 1 && !boIcuDouble ? 1 : 0) << "at byte " << iEnd - iIcu;
            iSingles += iSingle;
        }
        EXPECT_EQ(iSingles, iSingleIcu);
    }
    for (uint16_t usCcsid :
         {uint16_t{819}, uint16_t{37}, uint16_t{1252}, uint16_t{1200}, uint16_t{16684}, uint16_t{300}, CCSID_UNKNOWN})
        EXPECT_EQ(ocnvftCharsOf(usCcsid), nullptr) << usCcsid;
}

// The first byte that begins no character of the code page, or the length.
// Memory that runs out while the bytes are checked is said: it never passes
// bytes the code page does not read as valid. A code page ICU lacks reads
// every byte, memory or not.
TEST(OcnvftValidation, FirstInvalidByteOfTheCodePage)
{
    struct Case
    {
        const char* pzcWhat;
        std::string str;
        uint16_t ccsid;
        int32_t iExpected;
    };
    const Case cases[] = {
        {"UTF-8 text", "caf\xC3\xA9 \xE2\x82\xAC", 1208, 9},
        {"Latin-1 under UTF-8", "M\xDCLLER", 1208, 1},
        {"a cut sequence at the end", "ab\xE2\x82", 1208, 2},
        {"a lone continuation byte", "abc\x80", 1208, 3},
        {"after a long valid run", std::string(1000, 'x') + "\xFC", 1208, 1000},
        {"every byte of Latin-1", "M\xDCLLER\xFF", 819, 7},
        {"a byte 943 does not assign", "ab\x80", 943, 2},
        {"a code page ICU lacks", "M\xDCLLER", CCSID_UNKNOWN, 6},
        {"bit data takes every byte", "\xFF\xFE", 65535, 2},
        {"empty", "", 1208, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        // ICU keeps a failed load of its tables for the process: they are
        // loaded first, as start-up has them loaded before any control file.
        int32_t iSound = -1;
        ASSERT_EQ(ocnvftFirstInvalid(c.str.data(), static_cast<int32_t>(c.str.size()), c.ccsid, &iSound), 0);
        ASSERT_EQ(iSound, c.iExpected);
        uint64_t ulHits = 0;
        bool boHit = true;
        for (uint64_t ul = 1; boHit; ul++) {
            int32_t iAt = -1;
            failallocArm(ul);
            int32_t iRc = ocnvftFirstInvalid(c.str.data(), static_cast<int32_t>(c.str.size()), c.ccsid, &iAt);
            failallocDisarm();
            boHit = failallocHit();
            ulHits += boHit;
            if (iRc == 0) {
                EXPECT_EQ(iAt, c.iExpected) << "allocation " << ul;
            } else {
                EXPECT_EQ(iRc, OCHAR_RC_NO_MEMORY) << "allocation " << ul;
            }
        }
        // Those that open a converter allocate.
        if (failallocCountsIcu() && c.ccsid != CCSID_UNKNOWN && c.ccsid != 65535 && !c.str.empty()) {
            EXPECT_GT(ulHits, 0u);
        }
    }
}

TEST_F(Ocnvft, DatabaseGroupFromTheDatabaseCcsid)
{
    struct Case
    {
        uint16_t ccsid;
        uint16_t ccsidSbcs;
        uint16_t ccsidDbcs;
    };
    const Case cases[] = {
        {1386, 1114, 1385},
        {819, 819, 1200},
        {1208, 1208, 1200},
        {930, 290, 16684},
        {CCSID_UNKNOWN, CCSID_UNKNOWN, 1200}, // in no table: itself and UTF-16
    };
    for (const Case& c : cases) {
        ocnvftSetDB(nullptr, c.ccsid);
        EXPECT_EQ(gpcnvft->ccsidDbSbcs, c.ccsidSbcs);
        EXPECT_EQ(gpcnvft->ccsidDbDbcs, c.ccsidDbcs);
        EXPECT_EQ(gpcnvft->ccsidDbMixed, c.ccsid);
    }
    ocnvftSetExternal(nullptr, 819, 819, 1200);
    EXPECT_EQ(gpcnvft->ccsidExternSbcs, 819);
    EXPECT_EQ(gpcnvft->ccsidExternMixed, 819);
    EXPECT_EQ(gpcnvft->ccsidExternDbcs, 1200);
    EXPECT_EQ(gpcnvft->ccsidInternMixed, 819);
}

TEST(OcnvftGlobal, FirstConversionMakesTheDefaultInstance)
{
    ocnvftDestroy(gpcnvft);
    gpcnvft = nullptr;
    ocnvftSetDB(nullptr, 819); // no instance: nothing happens
    ochar charIn, charOut;
    const unsigned char acIn[] = {0x82};
    EXPECT_EQ(ocharInitFromFixed(&charIn, acIn, 1, 850), 0);
    EXPECT_EQ(ocharInit(&charOut, 0, 1208), 0);
    ASSERT_EQ(ocnvftConvert(nullptr, &charIn, &charOut, 0), 0);
    EXPECT_EQ(textOf(&charOut), (Bytes{0xC3, 0xA9}));
    EXPECT_EQ(charOut.iLen, 1);
    ASSERT_NE(gpcnvft, nullptr);
    EXPECT_EQ(gpcnvft->ucMarker, 'A');
    EXPECT_EQ(gpcnvft->ucFlag, 0x80);
    EXPECT_EQ(gpcnvft->ccsidEbcdicSbcs, 850);
    EXPECT_EQ(gpcnvft->ccsidEbcdicDbcs, 1200);
    EXPECT_EQ(gpcnvft->ccsidUnicodeSbcs, 850);
    EXPECT_EQ(gpcnvft->ccsidUnicodeMixed, 1208);
    EXPECT_EQ(gpcnvft->ccsidInternSbcs, 850);
    EXPECT_EQ(gpcnvft->ccsidExternSbcs, 0);
    EXPECT_EQ(gpcnvft->ccsidDbSbcs, 0);
    ocharDelete(&charIn);
    ocharDelete(&charOut);
    ocnvftDestroy(gpcnvft);
    gpcnvft = nullptr;
}

// Threads that share the instance fill its cache (182 pairs: it grows several
// times while they run) and use the same cached converters at once; the
// sanitizer build checks the memory, the bytes check the output.
TEST_F(Ocnvft, ThreadsConvertThroughTheSharedInstance)
{
    struct Text
    {
        uint16_t ccsid;
        Bytes ab; // "AB" in that CCSID
    };
    const Bytes ascii = {0x41, 0x42}, ebcdic = {0xC1, 0xC2};
    const Text texts[] = {
        {850, ascii},   {819, ascii},
        {1252, ascii},  {1208, ascii},
        {37, ebcdic},   {500, ebcdic},
        {1047, ebcdic}, {273, ebcdic},
        {297, ebcdic},  {930, ebcdic},
        {939, ebcdic},  {1140, ebcdic},
        {1148, ebcdic}, {1200, {0x00, 0x41, 0x00, 0x42}},
    };
    constexpr int TEXTS = sizeof texts / sizeof texts[0];
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 3;
    std::vector<int> aiWrong(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++)
        threads.emplace_back([&, t] {
            for (int r = 0; r < ROUNDS; r++)
                for (int i = 0; i < TEXTS * TEXTS; i++) {
                    // Each thread walks the pairs from another start.
                    int k = (i + t * 23) % (TEXTS * TEXTS);
                    const Text& from = texts[k / TEXTS];
                    const Text& to = texts[k % TEXTS];
                    ochar charIn, charOut;
                    EXPECT_EQ(ocharInitFromFixed(&charIn, from.ab.data(), static_cast<int>(from.ab.size()), from.ccsid),
                              0);
                    EXPECT_EQ(ocharInit(&charOut, 0, to.ccsid), 0);
                    if (ocnvftConvert(nullptr, &charIn, &charOut, 0) != 0 || textOf(&charOut) != to.ab)
                        aiWrong[t]++;
                    ocharDelete(&charIn);
                    ocharDelete(&charOut);
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(aiWrong, std::vector<int>(THREADS, 0));
    EXPECT_EQ(odictGetCount(gpcnvft->pdictConverter), static_cast<uint32_t>(TEXTS * (TEXTS - 1)));
}

TEST_F(Ocnvft, StringConvertsInPlaceOrKeepsItsTextOnFailure)
{
    // 850 <-> 37 go through the translation table: no converter is cached.
    ochar* pchar = ocharCreateFromFixed("A", 1, 850);
    ASSERT_EQ(ocharConvert(pchar, 37), 0);
    EXPECT_EQ(textOf(pchar), Bytes{0xC1});
    EXPECT_EQ(pchar->usCCSID, 37);
    EXPECT_EQ(pchar->usFlags & (OCHAR_F_CLASS | OCHAR_F_FAMILY), 0x0210);
    EXPECT_EQ(odictGetCount(gpcnvft->pdictConverter), 0u);

    ASSERT_EQ(ocharConvert(pchar, 1208), 0);
    EXPECT_EQ(textOf(pchar), Bytes{'A'});
    EXPECT_EQ(pchar->usFlags & (OCHAR_F_CLASS | OCHAR_F_FAMILY), 0x0440);

    EXPECT_EQ(ocharConvert(pchar, CCSID_UNKNOWN), OCNVFT_E_ICU);
    EXPECT_EQ(textOf(pchar), Bytes{'A'});
    EXPECT_EQ(pchar->usCCSID, 1208);
    EXPECT_EQ(pchar->usFlags & OCHAR_F_BUFFER_OWNED, OCHAR_F_BUFFER_OWNED);
    ocharDestroy(pchar);

    ochar* pcharEmpty = ocharCreate(4, 850);
    ASSERT_EQ(ocharConvert(pcharEmpty, 1200), 0);
    EXPECT_EQ(pcharEmpty->usCCSID, 1200);
    EXPECT_EQ(pcharEmpty->usFlags & (OCHAR_F_CLASS | OCHAR_F_FAMILY), 0x0420);
    EXPECT_EQ(pcharEmpty->iSizeUsed, 0);
    ocharDestroy(pcharEmpty);
}

TEST_F(Ocnvft, CharacterConvertsThroughTheCacheAndKeepsReportingFailure)
{
    struct Case
    {
        unsigned short usCCSID;
        unsigned short usResult;
    };
    const Case cases[] = {{850, 0x20}, {0, 0x20}, {65535, 0x20}, {37, 0x40}, {1200, 0x0020}, {930, 0x40}, {1208, 0x20}};
    for (const Case& c : cases)
        for (int i = 0; i < 2; i++) // the second call comes from the cache
        {
            int iRc = -7;
            EXPECT_EQ(ocharConvertChar(' ', c.usCCSID, &iRc), c.usResult) << c.usCCSID;
            bool boUntouched = c.usCCSID == 850 || c.usCCSID == 0 || c.usCCSID == 65535;
            EXPECT_EQ(iRc, boUntouched ? -7 : 0) << c.usCCSID;
        }

    // A failed conversion is never a success, from the cache either.
    for (int i = 0; i < 3; i++) {
        int iRc = 0;
        EXPECT_EQ(ocharConvertChar('x', CCSID_UNKNOWN, &iRc), 'x');
        EXPECT_EQ(iRc, OCNVFT_E_ICU);
    }
}
