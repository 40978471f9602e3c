// The stand-in backup decompression library, loaded by path and reached
// through its three entries by name: zlib streams of every kind round-trip
// through one context, bad records and damaged data are refused as zlib
// refuses them, results are injected, and the builder's compressed image
// decompresses to its plain image.
#include "builder_db.h"
#include "db2compr.h"
#include "files.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using InitFn = int (*)(const COMPR_DB2INFO*, void**);
using DecompressFn = int (*)(void*, const char*, uint32_t, char*, uint32_t, uint32_t*, uint32_t*);
using TermFn = int (*)(void*);

// The loaded library's handle and its three entries. A pointer stays null when the library did not
// load or does not export the name, so the handle has to be checked before a call goes through any
// of them.
struct Library
{
    void* pvHandle = nullptr;
    InitFn init = nullptr;
    DecompressFn decompress = nullptr;
    TermFn term = nullptr;
};

// The static is filled by the first caller and kept until the process ends, so every test shares
// one load. A failed load is kept too: later calls return the same null handle and do not try
// again.
const Library& _library()
{
    static Library lib = [] {
        Library l;
        // RTLD_NOW resolves undefined functions here, so a missing dependency shows as a failed
        // load and not in the middle of a test. RTLD_LOCAL keeps the library's symbols out of the
        // global lookup, which leaves dlsym on this handle as the way to them.
        l.pvHandle = dlopen(ZAL_COMPR_LIB, RTLD_NOW | RTLD_LOCAL);
        if (l.pvHandle) {
            // dlsym gives an untyped address and nothing checks the signature. The function types
            // at the top must be kept in step with the library's entries by hand.
            l.init = reinterpret_cast<InitFn>(dlsym(l.pvHandle, "InitDecompression"));
            l.decompress = reinterpret_cast<DecompressFn>(dlsym(l.pvHandle, "Decompress"));
            l.term = reinterpret_cast<TermFn>(dlsym(l.pvHandle, "TermDecompression"));
        }
        return l;
    }();
    return lib;
}

// Starts from zlib's worst-case size and cuts the string to the length that compress2 writes back
// into uLen. An empty input still yields a stream, made of header, empty block and sum.
std::string _compress(const std::string& str)
{
    uLongf uLen = compressBound(str.size());
    std::string strOut(uLen, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(strOut.data()), &uLen, reinterpret_cast<const Bytef*>(str.data()),
                        str.size(), 6),
              Z_OK);
    strOut.resize(uLen);
    return strOut;
}

// A decompression record as a reader fills it, with options of its own.
struct Record
{
    // The explicit length of 8 is needed because the literal holds NULs; without it the string
    // would end after the four letters.
    std::string strOptions = std::string("ZLIB\0\0\0\6", 8);
    // Copied from strOptions when the record is built, which relies on the order of the two
    // members. A later change to strOptions does not reach it.
    std::string strSaved = strOptions;
    COMPR_DB2INFO info{};

    // The record returned points into this object's own strings. Keep the object alive while the
    // record is in use, and call this again after changing either string, as the pointers and
    // sizes are taken here.
    const COMPR_DB2INFO* fill()
    {
        // Clears whatever was set before, so a field that a test wants to change by hand has to be
        // changed after this call.
        info = {};
        std::memcpy(info.tag, COMPR_DB2INFO_TAG, sizeof(info.tag));
        info.version = COMPR_DB2INFO_VERSION;
        // Seven bytes are the six letters and the closing NUL.
        std::memcpy(info.dbalias, "SAMPLE", 7);
        info.bufferSize = 262144;
        info.comprOptionsSize = static_cast<uint32_t>(strOptions.size());
        info.comprOptions = strOptions.data();
        info.savedBlockSize = static_cast<uint32_t>(strSaved.size());
        info.savedBlock = strSaved.data();
        // The size counts the structure and the options, but not the saved block.
        info.size = sizeof(info) + info.comprOptionsSize;
        return &info;
    }
};

class StandInDecompression : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps gtest from running the test body, so the tests can use the
        // library's handle without checking it again.
        if (_library().pvHandle == nullptr)
            GTEST_SKIP() << "cannot load " << ZAL_COMPR_LIB << ": " << dlerror();
        // Variables inherited from the environment would change the results the tests expect, so
        // each test starts without them.
        unsetenv("ZALCOMPR_FAULTS");
        unsetenv("ZALCOMPR_CALLLOG");
    }

    // Runs even when an ASSERT has left the test early, so injected results do not leak into the
    // next test.
    void TearDown() override { unsetenv("ZALCOMPR_FAULTS"); }

    // Decompresses into an area of uSize bytes; returns the result.
    int decompress(void* pv, const std::string& strIn, uint32_t uSize, std::string* pstrOut)
    {
        // The extra byte is a guard: it must still hold its mark after the call. It also keeps the
        // area's pointer non-null when uSize is 0.
        std::vector<char> vOut(uSize + 1, '\x5A');
        // Both start at a value that is not a plausible answer, so a call that fails to set them
        // is noticed. The tests that expect empty output after a refusal rely on the length having
        // been set to 0.
        uint32_t uLen = 77, uReserved = 77;
        int iRc = _library().decompress(pv, strIn.data(), strIn.size(), vOut.data(), uSize, &uLen, &uReserved);
        EXPECT_EQ(uReserved, 0u);
        EXPECT_EQ(vOut[uSize], '\x5A') << "written past the output area";
        if (pstrOut)
            pstrOut->assign(vOut.data(), uLen);
        return iRc;
    }
};

TEST_F(StandInDecompression, ExportsOnlyItsThreeEntriesByName)
{
    const Library& lib = _library();
    EXPECT_NE(lib.init, nullptr);
    EXPECT_NE(lib.decompress, nullptr);
    EXPECT_NE(lib.term, nullptr);
    // dlsym on a handle also searches the libraries it depends on, so null here means that neither
    // exports this name.
    EXPECT_EQ(dlsym(lib.pvHandle, "standinFaultCheck"), nullptr);
}

TEST_F(StandInDecompression, RoundTripsObjectsThroughOneContext)
{
    std::string strText;
    // Multiplying by 7919 modulo the prime 10007 scatters the row numbers without repeating one
    // for 10007 rows: i = 1 gives 7919, i = 2 gives 15838 - 10007 = 5831. The text has repeats but
    // is not one plain run.
    for (int i = 0; strText.size() < 100000; i++)
        strText += "row " + std::to_string(i * 7919 % 10007) + ";";
    // The edge cases are no bytes, a single byte, one long run, text longer than a 32K window, and
    // a first byte with its top bit set.
    const std::string aInputs[] = {std::string(), std::string("x"), std::string(4096, '\0'), strText,
                                   std::string(1, '\xFF') + strText.substr(0, 333)};
    Record rec;
    void* pv = nullptr;
    ASSERT_EQ(_library().init(rec.fill(), &pv), COMPR_RC_OK);
    ASSERT_NE(pv, nullptr);
    for (const std::string& str : aInputs) {
        SCOPED_TRACE(str.size());
        std::string strOut;
        // an area just big enough, then a larger one
        EXPECT_EQ(decompress(pv, _compress(str), str.size(), &strOut), COMPR_RC_OK);
        EXPECT_EQ(strOut, str);
        // With room to spare the length reported must be that of the data. If it were that of the
        // area, the output would end in 4096 guard bytes and the comparison would fail.
        EXPECT_EQ(decompress(pv, _compress(str), str.size() + 4096, &strOut), COMPR_RC_OK);
        EXPECT_EQ(strOut, str);
    }
    EXPECT_EQ(_library().term(pv), COMPR_RC_OK);
}

TEST_F(StandInDecompression, RefusesBadRecords)
{
    // Each case starts from a good record and spoils one thing, so the refusal can be put down to
    // that thing.
    struct Case
    {
        const char* pzcWhat;
        void (*change)(Record*);
    };
    const Case cases[] = {
        {"another tag", [](Record* p) { p->info.tag[0] = 'X'; }},
        {"tag without its NUL", [](Record* p) { p->info.tag[15] = ' '; }},
        {"version 2", [](Record* p) { p->info.version = 2; }},
        {"options of another method", [](Record* p) { p->info.comprOptions = const_cast<char*>("GZIP...."); }},
        {"options without bytes", [](Record* p) { p->info.comprOptions = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        Record rec;
        rec.fill();
        // The change has to follow fill(), which would otherwise reset it. The size of the options
        // stays 8, so the null pointer case claims bytes it does not have, and the other method's
        // text has the same length as the real one.
        c.change(&rec);
        // Starts as a non-null pointer, so the null found afterwards must have been written by the
        // call.
        void* pv = &rec;
        EXPECT_EQ(_library().init(&rec.info, &pv), COMPR_RC_BAD_INFO);
        EXPECT_EQ(pv, nullptr);
    }
    void* pv = &pv;
    EXPECT_EQ(_library().init(nullptr, &pv), COMPR_RC_BAD_INFO);
    Record rec;
    EXPECT_EQ(_library().init(rec.fill(), nullptr), COMPR_RC_BAD_HANDLE);
    // no options at all is a usable record
    rec.strOptions.clear();
    // Here the options' size is 0 while the saved block still has its 8 bytes.
    ASSERT_EQ(_library().init(rec.fill(), &pv), COMPR_RC_OK);
    EXPECT_EQ(_library().term(pv), COMPR_RC_OK);
}

TEST_F(StandInDecompression, RefusesDamagedDataAndSmallAreas)
{
    // With "tail" the expansion is 5004 bytes. An area of 5003 is therefore one byte short, and
    // 6000 is roomy enough that the bad data cases cannot fail for lack of space.
    const std::string str(5000, 'q');
    const std::string strGood = _compress(str + "tail");
    std::string strBad = strGood;
    strBad[strBad.size() / 2] ^= 0x55;
    struct Case
    {
        const char* pzcWhat;
        std::string strIn;
        uint32_t uSize;
        int iRc;
    };
    // Cutting three bytes leaves all the compressed data and only one byte of the four-byte sum,
    // so it must be refused although every output byte could be produced. Bytes left over after a
    // complete stream are refused too.
    const Case cases[] = {
        {"damaged", strBad, 6000, COMPR_RC_BAD_DATA},
        {"cut short", strGood.substr(0, strGood.size() - 3), 6000, COMPR_RC_BAD_DATA},
        {"bytes after the stream", strGood + "junk", 6000, COMPR_RC_BAD_DATA},
        {"no stream", "plain text, never compressed", 6000, COMPR_RC_BAD_DATA},
        {"area one byte short", strGood, 5003, COMPR_RC_BUFFER},
        {"no area", strGood, 0, COMPR_RC_BUFFER},
    };
    Record rec;
    void* pv = nullptr;
    ASSERT_EQ(_library().init(rec.fill(), &pv), COMPR_RC_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        std::string strOut = "unset";
        EXPECT_EQ(decompress(pv, c.strIn, c.uSize, &strOut), c.iRc);
        // The helper copies as many bytes as the call reported, so an empty string shows that a
        // refusal reports length 0.
        EXPECT_EQ(strOut, "");
    }
    // the context still serves a good object afterwards
    std::string strOut;
    EXPECT_EQ(decompress(pv, strGood, 6000, &strOut), COMPR_RC_OK);
    EXPECT_EQ(strOut, str + "tail");
    EXPECT_EQ(_library().term(pv), COMPR_RC_OK);
    uint32_t uLen = 0;
    char ac[8];
    // Called directly, because the fixture's helper also expects the reserved value to be set,
    // which is not asked of a call without a context.
    EXPECT_EQ(_library().decompress(nullptr, "x", 1, ac, sizeof(ac), &uLen, nullptr), COMPR_RC_BAD_HANDLE);
    EXPECT_EQ(_library().term(nullptr), COMPR_RC_BAD_HANDLE);
}

TEST_F(StandInDecompression, InjectedResultsReplaceTheCalls)
{
    // Each item names an entry, which call to it is affected, and the result. The first init gives
    // 9 and the second works; of the three decompress calls below only the second gives 3.
    setenv("ZALCOMPR_FAULTS", "InitDecompression@1=9,Decompress@2=3", 1);
    Record rec;
    void* pv = nullptr;
    EXPECT_EQ(_library().init(rec.fill(), &pv), 9);
    // A failed init hands out no context, so only the second one has to be ended.
    EXPECT_EQ(pv, nullptr);
    ASSERT_EQ(_library().init(rec.fill(), &pv), COMPR_RC_OK);
    const std::string str(300, 'a');
    std::string strOut;
    EXPECT_EQ(decompress(pv, _compress(str), 300, &strOut), COMPR_RC_OK);
    EXPECT_EQ(decompress(pv, _compress(str), 300, &strOut), 3);
    EXPECT_EQ(strOut, "");
    EXPECT_EQ(decompress(pv, _compress(str), 300, &strOut), COMPR_RC_OK);
    EXPECT_EQ(strOut, str);
    EXPECT_EQ(_library().term(pv), COMPR_RC_OK);
}

// A zlib stream of the bytes, written with the given settings.
std::string _deflate(const std::string& str, int iLevel, int iWindowBits, int iStrategy)
{
    // Zeroed fields make zlib use its own allocator; they must be set before deflateInit2 reads
    // them.
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, iLevel, Z_DEFLATED, iWindowBits, 8, iStrategy), Z_OK);
    // The bound depends on the settings, so it is asked after the init. It guarantees that one
    // deflate call with Z_FINISH can write the whole stream.
    std::string strOut(deflateBound(&zs, str.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(str.data()));
    zs.avail_in = static_cast<uInt>(str.size());
    zs.next_out = reinterpret_cast<Bytef*>(strOut.data());
    zs.avail_out = static_cast<uInt>(strOut.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    strOut.resize(zs.total_out);
    deflateEnd(&zs);
    return strOut;
}

// What zlib makes of a stream given an area of uSize bytes: the bytes, or
// nothing when it refuses the stream or the area is too small.
bool _zlibExpands(const std::string& strIn, uint32_t uSize, std::string* pstrOut)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    std::string strOut(uSize, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(strIn.data()));
    zs.avail_in = static_cast<uInt>(strIn.size());
    zs.next_out = reinterpret_cast<Bytef*>(strOut.data());
    zs.avail_out = uSize;
    // Z_STREAM_END is reached only when the whole stream was decoded, its sum matched and
    // everything fitted. The second test refuses bytes after the end: a stream followed by "junk"
    // leaves avail_in at 4.
    bool boOk = inflate(&zs, Z_FINISH) == Z_STREAM_END && zs.avail_in == 0;
    strOut.resize(zs.total_out);
    inflateEnd(&zs);
    *pstrOut = boOk ? strOut : std::string();
    return boOk;
}

// Bytes that exercise each way a stream codes them: text with repeats near
// and far, bytes that do not compress, long runs, and repeats of every short
// period (a match that overlaps itself).
std::vector<std::pair<const char*, std::string>> _samples()
{
    // The order matters: other tests take text, noise and periods by the indexes 0, 1 and 3.
    std::vector<std::pair<const char*, std::string>> v;
    std::string strText;
    for (int i = 0; strText.size() < 200000; i++)
        strText += "row " + std::to_string(i * 7919 % 10007) + ";" + (i % 13 == 0 ? std::string(40, ' ') : "");
    v.emplace_back("text", strText);
    std::string strNoise;
    // A fixed seed gives the same bytes on every run. The bytes come from bits 23 to 30, since the
    // low bits of such a generator repeat after short periods.
    uint32_t ul = 12345;
    for (int i = 0; i < 70000; i++) {
        ul = ul * 1103515245 + 12345;
        strNoise += static_cast<char>(ul >> 23);
    }
    v.emplace_back("noise", strNoise);
    // A match is at most 258 bytes long, so even the 300 closing bytes need more than one.
    v.emplace_back("run", std::string(100000, '\0') + "x" + std::string(300, 'y'));
    std::string strPeriods;
    // Each period fills 600 bytes: period 3 gives "defdef" and so on, where a match at distance 3
    // runs into its own output. The longer periods also reach byte values above 127.
    for (int iPeriod = 1; iPeriod <= 40; iPeriod++)
        for (int i = 0; i < 600; i++)
            strPeriods += static_cast<char>('a' + (i % iPeriod) + iPeriod);
    v.emplace_back("periods", strPeriods);
    // far repeats: a block of noise again 30,000 bytes later
    v.emplace_back("far", strNoise.substr(0, 2000) + strText.substr(0, 28000) + strNoise.substr(0, 2000));
    return v;
}

TEST_F(StandInDecompression, ExpandsEveryKindOfBlock)
{
    struct Settings
    {
        const char* pzcWhat;
        int iLevel, iWindowBits, iStrategy;
    };
    // Level 0 stores the bytes, Z_FIXED rules out dynamic codes, Z_HUFFMAN_ONLY makes no matches,
    // and Z_RLE makes matches at distance 1 only. The last entry limits distances to a 512-byte
    // window.
    const Settings settings[] = {
        {"stored", 0, 15, Z_DEFAULT_STRATEGY},
        {"fastest", 1, 15, Z_DEFAULT_STRATEGY},
        {"default", 6, 15, Z_DEFAULT_STRATEGY},
        {"best", 9, 15, Z_DEFAULT_STRATEGY},
        {"fixed code", 6, 15, Z_FIXED},
        {"literals only", 6, 15, Z_HUFFMAN_ONLY},
        {"runs only", 6, 15, Z_RLE},
        {"filtered", 6, 15, Z_FILTERED},
        {"small window", 9, 9, Z_DEFAULT_STRATEGY},
    };
    Record rec;
    void* pv = nullptr;
    ASSERT_EQ(_library().init(rec.fill(), &pv), COMPR_RC_OK);
    for (const auto& [pzcSample, str] : _samples()) {
        for (const Settings& set : settings) {
            SCOPED_TRACE(std::string(pzcSample) + ", " + set.pzcWhat);
            std::string strOut;
            EXPECT_EQ(decompress(pv, _deflate(str, set.iLevel, set.iWindowBits, set.iStrategy), str.size(), &strOut),
                      COMPR_RC_OK);
            // Compared as a truth value so that a failure does not print hundreds of thousands of
            // bytes.
            EXPECT_TRUE(strOut == str) << "expanded to " << strOut.size() << " bytes, not the " << str.size()
                                       << " compressed";
        }
    }
    EXPECT_EQ(_library().term(pv), COMPR_RC_OK);
}

// Areas of every size about the expansion's length and about its middle,
// where much of the stream is still to come, for literals, matches near and
// far, and matches that overlap themselves: an area short by even a byte is
// too small, nothing is written past it, and an area large enough gives the
// bytes zlib gives.
TEST_F(StandInDecompression, FillsAreasOfEverySizeAboutTheEndAndTheMiddle)
{
    const std::vector<std::pair<const char*, std::string>> vSamples = _samples();
    struct Case
    {
        const char* pzcWhat;
        std::string str;
        int iLevel, iStrategy;
    };
    // The samples are cut down because each case is expanded 604 times by the library and as often
    // by zlib.
    const Case cases[] = {
        {"text", vSamples[0].second.substr(0, 20000), 6, Z_DEFAULT_STRATEGY},
        {"text, fixed code", vSamples[0].second.substr(0, 20000), 6, Z_FIXED},
        {"noise", vSamples[1].second.substr(0, 3000), 6, Z_DEFAULT_STRATEGY},
        {"periods", vSamples[3].second.substr(0, 20000), 9, Z_DEFAULT_STRATEGY},
        {"run to the end", std::string(5000, 'r'), 9, Z_RLE},
    };
    Record rec;
    void* pv = nullptr;
    ASSERT_EQ(_library().init(rec.fill(), &pv), COMPR_RC_OK);
    for (const Case& c : cases) {
        const std::string strStream = _deflate(c.str, c.iLevel, 15, c.iStrategy);
        const uint32_t uLen = static_cast<uint32_t>(c.str.size());
        std::vector<uint32_t> vSizes;
        // The minimum keeps the start from wrapping below zero for a case shorter than 300 bytes.
        // For 3000 bytes the sizes run from 2700 to 3002.
        for (uint32_t u = uLen - std::min<uint32_t>(uLen, 300); u <= uLen + 2; u++)
            vSizes.push_back(u);
        // Unsigned arithmetic without a guard: a case needs at least 300 bytes here. For 3000
        // bytes the sizes run from 1350 to 1650.
        for (uint32_t u = uLen / 2 - 150; u <= uLen / 2 + 150; u++)
            vSizes.push_back(u);
        for (uint32_t uSize : vSizes) {
            SCOPED_TRACE(std::string(c.pzcWhat) + ", area of " + std::to_string(uSize));
            std::string strZlib, strOut;
            bool boZlib = _zlibExpands(strStream, uSize, &strZlib);
            // Checks the reference first: zlib itself must succeed exactly from the full length
            // upwards.
            ASSERT_EQ(boZlib, uSize >= uLen);
            ASSERT_EQ(decompress(pv, strStream, uSize, &strOut), boZlib ? COMPR_RC_OK : COMPR_RC_BUFFER);
            ASSERT_TRUE(strOut == strZlib);
        }
    }
    EXPECT_EQ(_library().term(pv), COMPR_RC_OK);
}

// The sum in the trailer covers every byte, whatever the length: lengths
// about the steps in which it is summed.
TEST_F(StandInDecompression, ChecksTheSumOfEveryLength)
{
    const std::string strAll = _samples()[1].second;
    Record rec;
    void* pv = nullptr;
    ASSERT_EQ(_library().init(rec.fill(), &pv), COMPR_RC_OK);
    // The noise sample has 70000 bytes, so the largest length still fits after the 7 bytes
    // skipped. Longer entries would be cut by substr without notice.
    for (size_t uLen : {1, 31, 32, 33, 63, 5535, 5536, 5537, 5552, 5553, 11072, 11073, 65536, 65537}) {
        SCOPED_TRACE(uLen);
        const std::string str = strAll.substr(7, uLen);
        std::string strStream = _deflate(str, 1, 15, Z_DEFAULT_STRATEGY);
        std::string strOut;
        EXPECT_EQ(decompress(pv, strStream, uLen, &strOut), COMPR_RC_OK);
        EXPECT_TRUE(strOut == str);
        // the same bytes with one byte changed no longer match their sum
        std::string strOther = str;
        // Changing the lowest bit moves the byte by one, which is certain to change the Adler-32
        // sum. For length 1 the index is 0.
        strOther[uLen / 2] ^= 1;
        std::string strWrong = _deflate(strOther, 1, 15, Z_DEFAULT_STRATEGY);
        // The last four bytes of a zlib stream are its sum. The blocks stay well formed, so
        // nothing but the comparison of the sum can refuse this stream.
        strWrong.replace(strWrong.size() - 4, 4, strStream.substr(strStream.size() - 4));
        EXPECT_EQ(decompress(pv, strWrong, uLen, &strOut), COMPR_RC_BAD_DATA);
    }
    EXPECT_EQ(_library().term(pv), COMPR_RC_OK);
}

// Every stream cut short and every byte changed: the library expands what
// zlib expands, to the same bytes, and refuses what zlib refuses.
TEST_F(StandInDecompression, RefusesWhatZlibRefuses)
{
    std::string strText = _samples()[0].second.substr(0, 3000);
    const std::string strStored = _samples()[1].second.substr(0, 300);
    struct Case
    {
        const char* pzcWhat;
        std::string strStream;
        uint32_t uSize;
    };
    const Case cases[] = {
        {"dynamic", _deflate(strText, 9, 15, Z_DEFAULT_STRATEGY), 3000},
        {"fixed", _deflate(strText.substr(0, 500), 6, 15, Z_FIXED), 500},
        {"stored", _deflate(strStored, 0, 15, Z_DEFAULT_STRATEGY), 300},
        {"larger area", _deflate(strText, 1, 15, Z_DEFAULT_STRATEGY), 4000},
    };
    Record rec;
    void* pv = nullptr;
    ASSERT_EQ(_library().init(rec.fill(), &pv), COMPR_RC_OK);
    int iAccepted = 0, iRefused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        std::vector<std::string> vDamaged;
        // Each position gives five inputs: the stream cut before that byte, and the stream with
        // that byte changed in four ways.
        for (size_t u = 0; u < c.strStream.size(); u++) {
            vDamaged.push_back(c.strStream.substr(0, u));
            for (uint8_t ucFlip : {0x01, 0x10, 0x80, 0xFF}) {
                std::string str = c.strStream;
                str[u] = static_cast<char>(str[u] ^ ucFlip);
                vDamaged.push_back(str);
            }
        }
        for (const std::string& strIn : vDamaged) {
            std::string strZlib, strOut;
            bool boZlib = _zlibExpands(strIn, c.uSize, &strZlib);
            int iRc = decompress(pv, strIn, c.uSize, &strOut);
            // Only acceptance is compared, as the zlib helper tells no more than yes or no. The
            // library's own code for the refusal is left open and printed on failure.
            ASSERT_EQ(iRc == COMPR_RC_OK, boZlib) << "stream of " << strIn.size() << " bytes, result " << iRc;
            ASSERT_TRUE(strOut == strZlib);
            (boZlib ? iAccepted : iRefused)++;
        }
    }
    // The counts make sure that both outcomes really occurred, so that the comparison above did
    // not pass for want of cases.
    EXPECT_GT(iRefused, 1000);
    EXPECT_GT(iAccepted, 4); // the untouched streams at least
    EXPECT_EQ(_library().term(pv), COMPR_RC_OK);
}

// Bits least significant first, as a stream packs them; a code is packed
// from its first bit.
struct BitWriter
{
    // Holds finished bytes only. Up to seven further bits wait in ulAcc, with iBits counting them,
    // until padding completes the byte.
    std::string str;
    uint32_t ulAcc = 0;
    int iBits = 0;

    // Takes the lowest iCount bits and ignores the rest. From empty, put(1, 1) and put(2, 2) add
    // the bits 1, 0, 1, which makes ulAcc 5.
    void put(uint32_t ulValue, int iCount)
    {
        for (int i = 0; i < iCount; i++) {
            ulAcc |= ((ulValue >> i) & 1) << iBits;
            if (++iBits == 8) {
                str += static_cast<char>(ulAcc);
                ulAcc = 0;
                iBits = 0;
            }
        }
    }

    // Sends the highest bit first, the reverse of put: code(2, 2) adds 1 then 0, while put(2, 2)
    // adds 0 then 1.
    void code(uint32_t ulCode, int iLen)
    {
        for (int i = iLen - 1; i >= 0; i--)
            put(ulCode >> i, 1);
    }
};

// A stream of one dynamic block that codes "aa" with the given lengths of
// the literal/length code (257 symbols; 'a' has the code 0, the end code the
// two bits given) and one distance code of one bit.
std::string _dynamicStream(const std::map<int, int>& mapLens, uint32_t ulEnd)
{
    BitWriter bw;
    // The two header bytes read as one number must be a multiple of 31: 0x7801 is 30721, or 31
    // times 991.
    bw.put(0x78, 8);
    bw.put(0x01, 8);
    bw.put(1, 1);  // the last block
    bw.put(2, 2);  // dynamic
    bw.put(0, 5);  // 257 literal/length codes
    bw.put(0, 5);  // 1 distance code
    bw.put(14, 4); // 18 code-length codes
    // The code-length code: 0, 1, 2 and 18 (a run of zeros) of two bits each,
    // listed in the block's order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1.
    const int aiOrder[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (int iSymbol : aiOrder)
        bw.put(iSymbol == 0 || iSymbol == 1 || iSymbol == 2 || iSymbol == 18 ? 2 : 0, 3);
    // Four codes of equal length are numbered in symbol order, as the format assigns them, so
    // symbol 18 gets 3.
    const std::map<int, uint32_t> mapPrecode = {{0, 0}, {1, 1}, {2, 2}, {18, 3}};
    // The literal/length and distance lengths form one list, as the block codes them: entries 0 to
    // 256, then the single distance code at 257.
    std::vector<int> vLens(258, 0);
    for (const auto& [iSymbol, iLen] : mapLens)
        vLens[iSymbol] = iLen;
    vLens[257] = 1;
    for (size_t u = 0; u < vLens.size();) {
        size_t uRun = 0;
        while (u + uRun < vLens.size() && vLens[u + uRun] == 0)
            uRun++;
        // Symbol 18 stands for 11 to 138 zeros, with the count less 11 in seven bits. The 97 zeros
        // before 'a' are sent as 86; the 157 between 'b' and 256 become runs of 138 and 19.
        // Shorter runs are written zero by zero.
        if (uRun >= 11) {
            uRun = std::min<size_t>(uRun, 138);
            bw.code(mapPrecode.at(18), 2);
            bw.put(static_cast<uint32_t>(uRun - 11), 7);
            u += uRun;
            continue;
        }
        // Only the lengths 0, 1 and 2 have a code here; at() throws for a case that asks for
        // another.
        bw.code(mapPrecode.at(vLens[u]), 2);
        u++;
    }
    // The two letters, one bit each, followed by the end code. No match is made, so the distance
    // code is described but never used.
    bw.code(0, 1);
    bw.code(0, 1);
    bw.code(ulEnd, 2);
    bw.put(0, (8 - bw.iBits) % 8);            // to a whole byte
    // Adler-32 starts at 1 and 0. The first 'a' (97) makes both parts 98, the second makes them
    // 195 and 293.
    const uint32_t ulSum = 293u << 16 | 195u; // the sum of "aa"
    // The sum is stored highest byte first, unlike the bits around it.
    for (int i = 24; i >= 0; i -= 8)
        bw.put(ulSum >> i, 8);
    return bw.str;
}

// Codes that leave bit patterns unused, or use more patterns than their
// bits have, are refused as zlib refuses them.
TEST_F(StandInDecompression, RefusesCodesThatAreNotWhole)
{
    struct Case
    {
        const char* pzcWhat;
        std::map<int, int> mapLens;
        uint32_t ulEnd;
        int iRc;
    };
    // A code of n bits takes up 1/2^n of the patterns. The first case adds up to 1/2 + 1/4 + 1/4 =
    // 1, the second to 3/4 and the third to 3/2. The fourth is whole but gives symbol 256 no code.
    const Case cases[] = {
        {"whole", {{'a', 1}, {'b', 2}, {256, 2}}, 3, COMPR_RC_OK},
        {"a pattern unused", {{'a', 1}, {256, 2}}, 2, COMPR_RC_BAD_DATA},
        {"more codes than patterns", {{'a', 1}, {'b', 1}, {256, 1}}, 2, COMPR_RC_BAD_DATA},
        {"no end code", {{'a', 1}, {'b', 1}}, 2, COMPR_RC_BAD_DATA},
    };
    Record rec;
    void* pv = nullptr;
    ASSERT_EQ(_library().init(rec.fill(), &pv), COMPR_RC_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        const std::string strStream = _dynamicStream(c.mapLens, c.ulEnd);
        std::string strZlib, strOut;
        EXPECT_EQ(_zlibExpands(strStream, 2, &strZlib), c.iRc == COMPR_RC_OK);
        EXPECT_EQ(decompress(pv, strStream, 2, &strOut), c.iRc);
        EXPECT_EQ(strOut, c.iRc == COMPR_RC_OK ? "aa" : "");
    }
    EXPECT_EQ(_library().term(pv), COMPR_RC_OK);
}

// Reads a big-endian number. The casts to uint8_t stop bytes above 127 from being sign-extended
// into the higher ones; the caller must make sure that four bytes are there.
uint32_t _be32(const std::string& str, size_t u)
{
    return (uint32_t)(uint8_t)str[u] << 24 | (uint32_t)(uint8_t)str[u + 1] << 16 | (uint32_t)(uint8_t)str[u + 2] << 8 |
           (uint8_t)str[u + 3];
}

uint16_t _be16(const std::string& str, size_t u)
{
    return static_cast<uint16_t>((uint8_t)str[u] << 8 | (uint8_t)str[u + 1]);
}

// One object's header fields with the bytes that follow the header. For a compressed piece,
// uExpanded is the size of the area it is decompressed into.
struct ImageObject
{
    uint32_t uType, uTablespace, uToken, uOffset, uFlags, uExpanded;
    std::string strData;
};

// The objects of an image file, walked buffer by buffer.
std::vector<ImageObject> _objects(const std::string& strFile)
{
    std::vector<ImageObject> v;
    const uint32_t uBuffer = _be32(strFile, 468);
    // A buffer size of 0 would never advance, so it ends the walk at once. The last buffer may be
    // shorter than the others.
    for (size_t uStart = 4096; uBuffer > 0 && uStart < strFile.size(); uStart += uBuffer) {
        size_t uEnd = std::min(strFile.size(), uStart + uBuffer);
        // The first place without a header ends this buffer, and the walk goes on at the start of
        // the next. u cannot pass uEnd, because an object reaching beyond it is dropped below, so
        // the subtraction does not wrap.
        for (size_t u = uStart; uEnd - u >= 512 && strFile.compare(u, 13, "SQLUBROBJHEAD") == 0;) {
            uint32_t uSize = _be32(strFile, u + 20);
            if (u + 512 + uSize > uEnd)
                break;
            v.push_back({(uint8_t)strFile[u + 30], _be32(strFile, u + 300), _be16(strFile, u + 28),
                         _be32(strFile, u + 296), _be16(strFile, u + 292), _be32(strFile, u + 304),
                         strFile.substr(u + 512, uSize)});
            u += 512 + uSize;
        }
    }
    return v;
}

TEST_F(StandInDecompression, BuilderCompressedImageDecompressesToItsPlainImage)
{
    // Two backups of the same data with one timestamp, so the image files share a name and differ
    // by directory. Only the first is compressed, and only it sets a buffer size, so objects may
    // be cut at different places.
    BuilderDatabase db = builderDatabase("compr-images", R"JSON({
      "tablespaces": [{"name": "D", "type": "DMS", "extentsize": 2}, {"name": "S", "extentsize": 2}],
      "tables": [{"name": "T", "tablespace": "D",
                  "columns": [{"name": "K", "type": "INTEGER"}, {"name": "C", "type": "CLOB(2K)"}],
                  "generate": {"count": 200, "seed": 1}},
                 {"name": "U", "tablespace": "S",
                  "columns": [{"name": "K", "type": "INTEGER"}, {"name": "L", "type": "LONG VARCHAR"}],
                  "generate": {"count": 200, "seed": 2}}],
      "backup": [{"timestamp": "20240101000000", "compress": true, "buffer_size": 65536, "dir": "z"},
                 {"timestamp": "20240101000000", "dir": "p"}]})JSON");
    ASSERT_EQ(db.strFail, "");
    const std::string strName = "/SAMPLE.0.db2inst1.NODE0000.CATN0000.20240101000000.001";
    const std::string strZipped = readFile(db.strOut + "/z" + strName);
    const std::string strPlain = readFile(db.strOut + "/p" + strName);

    // the record a reader fills from the compression information object
    std::vector<ImageObject> vZipped = _objects(strZipped);
    auto it = std::find_if(vZipped.begin(), vZipped.end(), [](const ImageObject& o) { return o.uType == 28; });
    ASSERT_NE(it, vZipped.end());
    Record rec;
    rec.strOptions = it->strData.substr(16, _be32(it->strData, 12));
    rec.strSaved = rec.strOptions;
    rec.fill();
    // Set after fill(), which clears it. For the same reason init is given the record itself and
    // not another fill().
    rec.info.bkOptions = _be32(it->strData, 4);
    void* pv = nullptr;
    ASSERT_EQ(_library().init(&rec.info, &pv), COMPR_RC_OK);

    // each object's bytes in offset order, whatever the cuts between pieces
    using Key = std::tuple<uint32_t, uint32_t, uint32_t>;
    // The inner map sorts the pieces by offset, so they can be joined in order whatever their
    // order in the file.
    std::map<Key, std::map<uint32_t, std::string>> mapZipped, mapPlain;
    int iCompressed = 0;
    for (ImageObject& o : vZipped) {
        // Bit 0x10 marks a compressed piece. Each is a stream of its own, expanded separately
        // through the one context; the others are taken as they are.
        if (o.uFlags & 0x10) {
            std::string strOutData;
            ASSERT_EQ(decompress(pv, o.strData, o.uExpanded, &strOutData), COMPR_RC_OK);
            o.strData = strOutData;
            iCompressed++;
        }
        mapZipped[{o.uType, o.uTablespace, o.uToken}][o.uOffset] += o.strData;
    }
    EXPECT_EQ(_library().term(pv), COMPR_RC_OK);
    for (const ImageObject& o : _objects(strPlain)) {
        EXPECT_EQ(o.uFlags & 0x10, 0u);
        mapPlain[{o.uType, o.uTablespace, o.uToken}][o.uOffset] += o.strData;
    }
    EXPECT_GT(iCompressed, 5);
    // These two objects are expected in the compressed image only, and would upset the comparison
    // of the counts.
    mapZipped.erase({27, 0, 0});
    mapZipped.erase({28, 0, 0});
    ASSERT_EQ(mapZipped.size(), mapPlain.size());
    for (const auto& [key, mapPieces] : mapPlain) {
        std::string strA, strB;
        for (const auto& [off, str] : mapPieces)
            strA += str;
        // A key missing from the compressed image gives an empty map here, so the loss shows as a
        // difference in the bytes.
        for (const auto& [off, str] : mapZipped[key])
            strB += str;
        EXPECT_EQ(strA, strB) << "type " << std::get<0>(key) << " tablespace " << std::get<1>(key);
        // Keeps two empty strings from passing as a match; only type 31 may have no data.
        EXPECT_FALSE(strA.empty() && std::get<0>(key) != 31);
    }
}

} // namespace
