// Seeded corruption of whole backup images, unloaded end to end: one byte of
// an image file changed per case (anywhere: media header, object headers,
// control records, pages), then a run of db2zal that reads catalog and pages
// from the image. Every case must end with the rows of the sound run, or
// with an E message and a code of level 8 or more; never with a signal or
// one allocation beyond the image's size. Each case is placed by what it
// hits (page_seen.h for the pages of the image's data objects): only a change
// that no reader can tell (bytes inside a value, a slot marked empty, a
// record turned into a pointer to a real page, a row cut back to a column
// boundary as a row older than the later columns, unread bytes) may end with
// other rows; rows lost without a word fail the test whatever they hit, but
// for those an emptied slot or a lowered slot count drops as deleted rows.
// ZAL_FUZZ_CASES sets the cases over all shards (each a whole run); each
// shard prints its counts by part. ZAL_FUZZ_DATA=1 aims every case at the
// pages of the image's data objects, which the mix above hits rarely;
// without it a fifth of the cases run once more, aimed there.
#include "fuzz_fixture.h"
#include "page_seen.h"
#include "vrkbk.h"
#include "vrkbk_int.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>

namespace {

using namespace db2zaltest;

// An object of the image file, as the builder's manifest lists it.
using ImageObjectAt = ListedObject;

// What a changed byte of the image hits: the media header, an object header,
// an object's data (a page of a data object, by its parts), or the padding
// of a buffer. Pointers are not judged here: every target counts as real.
// columns holds each data object's descriptor, by its token.
PageSeen imageSeen(const std::string& strImage, const std::vector<ImageObjectAt>& objects,
                   const std::map<int, std::vector<PageSeenColumn>>& columns, size_t ulAt, char cNew)
{
    if (ulAt < VRKBK_MEDIA_HEADER_SIZE)
        return PageSeen::Header;
    for (const ImageObjectAt& o : objects) {
        if (ulAt < o.ullPos || ulAt >= o.ullPos + VRKBK_OBJ_HEADER_SIZE + o.ulSize)
            continue;
        if (ulAt < o.ullPos + VRKBK_OBJ_HEADER_SIZE)
            return PageSeen::Header;
        if (o.iType != OBJ_T_DAT)
            return PageSeen::OtherPage;
        size_t ulIn = ulAt - o.ullPos - VRKBK_OBJ_HEADER_SIZE;
        size_t ulPage = o.ullPos + VRKBK_OBJ_HEADER_SIZE + ulIn / 4096 * 4096;
        auto itColumns = columns.find(o.iToken);
        return pageSeen(reinterpret_cast<const uint8_t*>(strImage.data()) + ulPage, 4096, ulIn % 4096,
                        std::string(1, cNew), static_cast<uint16_t>(o.iToken), UINT32_MAX, false,
                        itColumns == columns.end() ? std::vector<PageSeenColumn>() : itColumns->second);
    }
    return PageSeen::Unread;
}

// The buffer size that an image's media header names, as the reader takes it,
// when it lies in the reader's range; 0 otherwise. Every read after the media
// header asks the storage library for a buffer of it, so the reader allocates
// it before any byte of the image could be checked against it: a case's
// allocations are bounded by it as well as by the image.
uint32_t namedBufferSize(const std::string& strImage)
{
    if (strImage.size() < VRKBK_MEDIA_HEADER_SIZE)
        return 0;
    obytes bmh(reinterpret_cast<const uint8_t*>(strImage.data()), VRKBK_MEDIA_HEADER_SIZE);
    uint32_t ulSize = get_be32(bmh, BMH_BUFFER_SIZE);
    if (ulSize == 0)
        ulSize = get_be32(bmh, get_be16(bmh, BMH_RELEASE) > BMH_RELEASE_V8 ? BMH_BUFFER_SIZE_V8 : BMH_BUFFER_SIZE_OLD);
    return ulSize >= VRKBK_BUFFER_SIZE_MIN && ulSize <= VRKBK_BUFFER_SIZE_MAX ? ulSize : 0;
}

// Whether every row of the output is a row of the sound output, each as
// often at most: rows dropped, the others untouched.
bool soundRowsOnly(const std::string& strOut, const std::string& strSound)
{
    auto lines = [](const std::string& str) {
        std::vector<std::string> v;
        std::istringstream in(str);
        for (std::string line; std::getline(in, line);)
            v.push_back(line);
        std::sort(v.begin(), v.end());
        return v;
    };
    std::vector<std::string> out = lines(strOut), sound = lines(strSound);
    return std::includes(sound.begin(), sound.end(), out.begin(), out.end());
}

// The descriptor of each data object of the image, from its page 0 in
// whichever of its pieces holds it.
std::map<int, std::vector<PageSeenColumn>> imageColumns(const std::string& strImage,
                                                        const std::vector<ImageObjectAt>& objects)
{
    std::map<int, std::vector<PageSeenColumn>> columns;
    for (const ImageObjectAt& o : objects) {
        if (o.iType != OBJ_T_DAT || !columns[o.iToken].empty() ||
            o.ullPos + VRKBK_OBJ_HEADER_SIZE + o.ulSize > strImage.size())
            continue;
        columns[o.iToken] =
            pageSeenColumns(reinterpret_cast<const uint8_t*>(strImage.data()) + o.ullPos + VRKBK_OBJ_HEADER_SIZE,
                            o.ulSize, 4096, static_cast<uint16_t>(o.iToken));
    }
    return columns;
}

TEST(ImageFuzzJudge, TheBufferSizeOfTheMediaHeaderBoundsACaseWhereTheReaderTakesIt)
{
    const struct
    {
        uint16_t usRelease;
        uint32_t ulAt468, ulAt496, ulAt504, ulNamed;
    } acases[] = {
        {0x0A00, 16384, 0, 0, 16384},
        {0x0A00, 0x00804000, 0, 0, 0x00804000},
        {0x0A00, VRKBK_BUFFER_SIZE_MAX, 0, 0, VRKBK_BUFFER_SIZE_MAX},
        {0x0A00, VRKBK_BUFFER_SIZE_MAX + 1, 0, 0, 0},
        {0x0A00, VRKBK_BUFFER_SIZE_MIN - 1, 0, 0, 0},
        // Without a size at 468, the field of the header's layout.
        {0x0A00, 0, 65536, 32768, 65536},
        {0x0900, 0, 65536, 32768, 32768},
        {0x0900, 0, 65536, 0, 0},
    };
    for (const auto& c : acases) {
        SCOPED_TRACE(std::to_string(c.usRelease) + " " + std::to_string(c.ulAt468));
        std::string strImage(VRKBK_MEDIA_HEADER_SIZE, '\0');
        uint8_t* p = reinterpret_cast<uint8_t*>(strImage.data());
        put_be16(p + BMH_RELEASE, c.usRelease);
        put_be32(p + BMH_BUFFER_SIZE, c.ulAt468);
        put_be32(p + BMH_BUFFER_SIZE_V8, c.ulAt496);
        put_be32(p + BMH_BUFFER_SIZE_OLD, c.ulAt504);
        EXPECT_EQ(namedBufferSize(strImage), c.ulNamed);
    }
}

// The database is shared by the shards: runs only read it. Each shard
// changes a copy of the image of its own, one byte at a time.
class Db2zalImageFuzz : public Db2zalFuzz
{};

TEST_P(Db2zalImageFuzz, EveryImageMutationEndsSoundOrNamedWithLevel8)
{
    std::string strDb = sharedSample("small", "imgfuzz", R"(d['tablespaces']=[
 {'name':'SMS1','type':'SMS','pagesize':4096,'extentsize':2,'containers':['s0']}]
d['tables']=[{'schema':'F','name':'S','tablespace':'SMS1',
 'columns':[{'name':'K','type':'INTEGER','not_null':True},{'name':'V','type':'VARCHAR(40)'},
            {'name':'C','type':'CHAR(10)'}],
 'records':{'compress_every':3,'delete_every':11},'generate':{'count':150,'seed':9}}]
d['backup']={'timestamp':'20240101000000','dir':'img','buffer_size':16384}
)");
    ASSERT_FALSE(strDb.empty());
    std::vector<fs::path> images;
    for (const auto& e : fs::directory_iterator(strDb + "/img"))
        images.push_back(e.path());
    ASSERT_EQ(images.size(), 1u);
    std::string strImageDir = gstrRoot + "/img";
    fs::create_directories(strImageDir);
    std::string strImage = strImageDir + "/" + images[0].filename().string();
    fs::copy_file(images[0], strImage, fs::copy_options::overwrite_existing);
    std::string strPristine = readFile(strImage);
    ASSERT_FALSE(strPristine.empty());
    std::string strStage = gstrRoot + "/stage";
    fs::create_directories(strStage);
    std::string strBefore = "echo 'stagedir = " + strStage + "' >>top/cfg/db2zal.cfg\n" + kAllocationBoundCfg;
    std::string strFrom = " FROM \"" + strImageDir + "\";";
    std::string strControl = "GLOBAL CONNECT TO SAMPLE LOCK NO QUIESCE NO\n USING BACKUP CATALOG SAMPLE" + strFrom +
                             ";\nUNLOAD TABLESPACE SMS1\n USING BACKUP DATABASE SAMPLE" + strFrom +
                             "\n  SELECT * FROM F.S;\n  OUTPUT(\"" + gstrRoot +
                             "/s.del\")\n  FORMAT DEL CCSID(1208);\n";
    // No single allocation beyond the image and the allowance.
    strRunEnv = allocationBoundEnv(strPristine.size());
    Result sound = run(strDb, strControl, strBefore);
    ASSERT_EQ(sound.iStatus, 0) << sound.strOutput;
    std::string strSound = readFile(gstrRoot + "/s.del");
    int iSoundRows = unloadedRows(sound.strOutput);
    ASSERT_GT(iSoundRows, 100) << sound.strOutput;

    std::pair<int, int> range = shardCases(GetParam());
    FuzzTally tally;
    SeenTally seen;
    std::vector<ImageObjectAt> objects = listedObjects(strDb + "/backup.json", 0);
    ASSERT_FALSE(objects.empty());
    std::map<int, std::vector<PageSeenColumn>> columns = imageColumns(strPristine, objects);
    ASSERT_FALSE(columns.empty());
    std::fstream image(strImage, std::ios::binary | std::ios::in | std::ios::out);
    ASSERT_TRUE(image.is_open()) << strImage;
    // Each case, and whether it is aimed at the data.
    bool boData = std::getenv("ZAL_FUZZ_DATA") != nullptr;
    std::vector<std::pair<int, bool>> cases;
    for (int i = range.first; i < range.second; i++)
        cases.push_back({i, boData});
    // The mix hits the data pages rarely, and the data-aimed runs found what
    // it missed: a fifth of the cases go there again, aimed at the data.
    if (!boData)
        for (int i = range.first; i < range.first + (range.second - range.first) / 5; i++)
            cases.push_back({i, true});
    // Cases of longer runs that once ended badly, in every run: 719 a value
    // placed outside its record (a bare converter code), 963 a slot of page 0
    // pointing past the page (rows lost without a word), 61781 page 0's slot
    // count lowered by one (a row dropped as deleted, which the judge took
    // for a loss), 73174 a media header that names buffers of 8 MiB (each
    // allocated before it is read, which the judge took for an allocation
    // beyond the image); aimed at the data,
    // 36051 and 38763 a value-compressed record's column count lowered (a
    // wrong value), 46585 a boot record that gives two catalog tables one
    // file (a run that never ended), 49696 a boot slot turned into a pointer
    // (a bare code).
    if (GetParam() == 0)
        for (std::pair<int, bool> c : {std::pair{719, false},
                                       {963, false},
                                       {61781, false},
                                       {73174, false},
                                       {36051, true},
                                       {38763, true},
                                       {46585, true},
                                       {49696, true}})
            if (c.second != boData || c.first < range.first || c.first >= range.second)
                cases.push_back(c);
    for (auto [i, boAtData] : cases) {
        // Seeded by the case, so that a case is the same in any shard.
        std::mt19937 rng(4242 + i);
        size_t ulAt = std::uniform_int_distribution<size_t>(0, strPristine.size() - 1)(rng);
        // Half the cases hit the first 64 KiB, where the headers and the
        // control records are; the rest anywhere.
        if (i % 2 == 0)
            ulAt %= std::min<size_t>(strPristine.size(), 65536);
        if (boAtData) {
            // A byte of a page of a data object, of the table or the catalog.
            std::vector<const ImageObjectAt*> data;
            for (const ImageObjectAt& o : objects)
                if (o.iType == OBJ_T_DAT)
                    data.push_back(&o);
            const ImageObjectAt* po = data[rng() % data.size()];
            ulAt = po->ullPos + VRKBK_OBJ_HEADER_SIZE + rng() % po->ulSize;
        }
        unsigned char ucMask = static_cast<unsigned char>(1u << (rng() % 8));
        char cChanged = static_cast<char>(strPristine[ulAt] ^ ucMask);
        image.seekp(static_cast<std::streamoff>(ulAt));
        image.write(&cChanged, 1);
        image.flush();
        ASSERT_TRUE(image.good()) << strImage;
        std::string strCase = "byte " + std::to_string(ulAt) + " ^ " + std::to_string(ucMask) + "\n";
        SCOPED_TRACE(strCase);
        fs::remove(gstrRoot + "/s.del");
        std::string strHeader = strPristine.substr(0, VRKBK_MEDIA_HEADER_SIZE);
        if (ulAt < strHeader.size())
            strHeader[ulAt] = cChanged;
        strRunEnv = allocationBoundEnv(std::max<uint64_t>(strPristine.size(), namedBufferSize(strHeader)));
        Result r = run(strDb, strControl, strBefore);
        image.seekp(static_cast<std::streamoff>(ulAt));
        image.write(&strPristine[ulAt], 1);
        image.flush();
        ASSERT_TRUE(image.good()) << strImage;
        ASSERT_GE(r.iStatus, 0) << r.strOutput;
        ASSERT_LT(r.iStatus, 128) << r.strOutput;
        ASSERT_FALSE(sanitizerReported(r.strOutput)) << r.strOutput;
        std::string strOut = fs::exists(gstrRoot + "/s.del") ? readFile(gstrRoot + "/s.del") : "";
        PageSeen part = imageSeen(strPristine, objects, columns, ulAt, cChanged);
        tally.add(r.iStatus, strOut == strSound, unloadedRows(r.strOutput) == iSoundRows, strCase,
                  pageSeenDropsRows(part) && soundRowsOnly(strOut, strSound));
        tally.checkNames(r.strOutput, strCase);
        seen.add(part, r.iStatus >= 8, strOut == strSound, unloadedRows(r.strOutput) == iSoundRows, strCase);
        // Stage files of a run never outlive it.
        EXPECT_TRUE(fs::is_empty(strStage)) << r.strOutput;
    }
    std::string strReport = tally.report("image bytes", range) + seen.report("image bytes");
    std::cout << strReport;
    EXPECT_EQ(tally.iLost, 0) << strReport;
    EXPECT_EQ(tally.iNameless, 0) << strReport;
    // What a reader sees is named, or changes nothing.
    EXPECT_EQ(seen.visibleLost(false), 0) << strReport;
}

INSTANTIATE_TEST_SUITE_P(Shards, Db2zalImageFuzz, testing::Range(0, kFuzzShards));

} // namespace
