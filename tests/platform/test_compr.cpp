// The stand-in backup decompression library, loaded by path and reached
// through its three entries by name: zlib streams round-trip through one
// context, bad records and damaged data are refused, results are injected,
// and the builder's compressed image decompresses to its plain image.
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

struct Library
{
    void* pvHandle = nullptr;
    InitFn init = nullptr;
    DecompressFn decompress = nullptr;
    TermFn term = nullptr;
};

const Library& _library()
{
    static Library lib = [] {
        Library l;
        l.pvHandle = dlopen(ZAL_COMPR_LIB, RTLD_NOW | RTLD_LOCAL);
        if (l.pvHandle) {
            l.init = reinterpret_cast<InitFn>(dlsym(l.pvHandle, "InitDecompression"));
            l.decompress = reinterpret_cast<DecompressFn>(dlsym(l.pvHandle, "Decompress"));
            l.term = reinterpret_cast<TermFn>(dlsym(l.pvHandle, "TermDecompression"));
        }
        return l;
    }();
    return lib;
}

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
    std::string strOptions = std::string("ZLIB\0\0\0\6", 8);
    std::string strSaved = strOptions;
    COMPR_DB2INFO info{};

    const COMPR_DB2INFO* fill()
    {
        info = {};
        std::memcpy(info.tag, COMPR_DB2INFO_TAG, sizeof(info.tag));
        info.version = COMPR_DB2INFO_VERSION;
        std::memcpy(info.dbalias, "SAMPLE", 7);
        info.bufferSize = 262144;
        info.comprOptionsSize = static_cast<uint32_t>(strOptions.size());
        info.comprOptions = strOptions.data();
        info.savedBlockSize = static_cast<uint32_t>(strSaved.size());
        info.savedBlock = strSaved.data();
        info.size = sizeof(info) + info.comprOptionsSize;
        return &info;
    }
};

class StandInDecompression : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (_library().pvHandle == nullptr)
            GTEST_SKIP() << "cannot load " << ZAL_COMPR_LIB << ": " << dlerror();
        unsetenv("ZALCOMPR_FAULTS");
        unsetenv("ZALCOMPR_CALLLOG");
    }

    void TearDown() override { unsetenv("ZALCOMPR_FAULTS"); }

    // Decompresses into an area of uSize bytes; returns the result.
    int decompress(void* pv, const std::string& strIn, uint32_t uSize, std::string* pstrOut)
    {
        std::vector<char> vOut(uSize + 1, '\x5A');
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
    EXPECT_EQ(dlsym(lib.pvHandle, "standinFaultCheck"), nullptr);
}

TEST_F(StandInDecompression, RoundTripsObjectsThroughOneContext)
{
    std::string strText;
    for (int i = 0; strText.size() < 100000; i++)
        strText += "row " + std::to_string(i * 7919 % 10007) + ";";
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
        EXPECT_EQ(decompress(pv, _compress(str), str.size() + 4096, &strOut), COMPR_RC_OK);
        EXPECT_EQ(strOut, str);
    }
    EXPECT_EQ(_library().term(pv), COMPR_RC_OK);
}

TEST_F(StandInDecompression, RefusesBadRecords)
{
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
        c.change(&rec);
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
    ASSERT_EQ(_library().init(rec.fill(), &pv), COMPR_RC_OK);
    EXPECT_EQ(_library().term(pv), COMPR_RC_OK);
}

TEST_F(StandInDecompression, RefusesDamagedDataAndSmallAreas)
{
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
        EXPECT_EQ(strOut, "");
    }
    // the context still serves a good object afterwards
    std::string strOut;
    EXPECT_EQ(decompress(pv, strGood, 6000, &strOut), COMPR_RC_OK);
    EXPECT_EQ(strOut, str + "tail");
    EXPECT_EQ(_library().term(pv), COMPR_RC_OK);
    uint32_t uLen = 0;
    char ac[8];
    EXPECT_EQ(_library().decompress(nullptr, "x", 1, ac, sizeof(ac), &uLen, nullptr), COMPR_RC_BAD_HANDLE);
    EXPECT_EQ(_library().term(nullptr), COMPR_RC_BAD_HANDLE);
}

TEST_F(StandInDecompression, InjectedResultsReplaceTheCalls)
{
    setenv("ZALCOMPR_FAULTS", "InitDecompression@1=9,Decompress@2=3", 1);
    Record rec;
    void* pv = nullptr;
    EXPECT_EQ(_library().init(rec.fill(), &pv), 9);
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

uint32_t _be32(const std::string& str, size_t u)
{
    return (uint32_t)(uint8_t)str[u] << 24 | (uint32_t)(uint8_t)str[u + 1] << 16 | (uint32_t)(uint8_t)str[u + 2] << 8 |
           (uint8_t)str[u + 3];
}

uint16_t _be16(const std::string& str, size_t u)
{
    return static_cast<uint16_t>((uint8_t)str[u] << 8 | (uint8_t)str[u + 1]);
}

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
    for (size_t uStart = 4096; uBuffer > 0 && uStart < strFile.size(); uStart += uBuffer) {
        size_t uEnd = std::min(strFile.size(), uStart + uBuffer);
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
    rec.info.bkOptions = _be32(it->strData, 4);
    void* pv = nullptr;
    ASSERT_EQ(_library().init(&rec.info, &pv), COMPR_RC_OK);

    // each object's bytes in offset order, whatever the cuts between pieces
    using Key = std::tuple<uint32_t, uint32_t, uint32_t>;
    std::map<Key, std::map<uint32_t, std::string>> mapZipped, mapPlain;
    int iCompressed = 0;
    for (ImageObject& o : vZipped) {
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
    mapZipped.erase({27, 0, 0});
    mapZipped.erase({28, 0, 0});
    ASSERT_EQ(mapZipped.size(), mapPlain.size());
    for (const auto& [key, mapPieces] : mapPlain) {
        std::string strA, strB;
        for (const auto& [off, str] : mapPieces)
            strA += str;
        for (const auto& [off, str] : mapZipped[key])
            strB += str;
        EXPECT_EQ(strA, strB) << "type " << std::get<0>(key) << " tablespace " << std::get<1>(key);
        EXPECT_FALSE(strA.empty() && std::get<0>(key) != 31);
    }
}

} // namespace
