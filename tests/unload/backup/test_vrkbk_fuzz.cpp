// Random mutations of the builder's images through the validation: media
// headers, object headers and control records with bytes and fields changed
// to edge values. Every run returns one of the validation's results, with no
// fault the sanitizers would see. The suite makes 5,000 runs;
// ZAL_FUZZ_RUNS=100000 (or any count) makes a longer search, and ZAL_SEED
// another one.
#include "backup_fixture.h"
#include "image_fuzz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

int _runs()
{
    const char* pzc = std::getenv("ZAL_FUZZ_RUNS");
    int iRuns = pzc != nullptr ? std::atoi(pzc) : 0;
    return iRuns > 0 ? iRuns : 5000;
}

// Offsets within an object header and a control record that the reader
// follows, where mutations are aimed most of the time.
const size_t kHeaderFields[] = {OBJ_EYECATCHER_LEN - 1, OBJ_OBJSIZE,      OBJ_TOKEN, OBJ_TYPE, OBJ_NAME, OBJ_FLAGS,
                                OBJ_TBSPACE_ID,         OBJ_EXPANDED_SIZE};
const size_t kMediaFields[] = {BMH_RELEASE,  BMH_CODESET,        BMH_BUFFER_SIZE,
                               BMH_SESSIONS, BMH_BUFFER_SIZE_V8, BMH_BUFFER_SIZE_OLD};
const size_t kRecordFields[] = {
    SPCS_ID,        SPCS_EXTENT_SIZE,  SPCS_NB_CONT,    SPCS_CONT_LIST_SIZE,        SPCS_NB_RANGES,
    SPCS_PAGE_SIZE, SPCS_STRIPE_WIDTH, SPCS_CONTAINERS, SPCS_CONTAINERS + CONT_NAME};
// Edge values; VRKBK_BUFFER_SIZE_MAX itself is left out: a buffer of half a
// gigabyte costs time under the sanitizers and tests nothing more.
const uint32_t kValues[] = {0,      1,      2,      3,          27,         47,         511,        512,       1000,
                            1288,   4095,   4096,   16384,      24576,      65535,      65536,      65537,     100000,
                            262144, 0x0900, 0x0A00, 0x0FFFFFFF, 0x20000001, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};

struct Seed
{
    const char* pzcDir;
    bool boCatalog;
    std::vector<std::string> objects;
    std::vector<size_t> headers; // positions of object headers in the first image object
    std::vector<size_t> records; // of control record data
};

// The bytes a run changed, put back after it: the images stay as the
// builder wrote them without a copy per run.
struct Undo
{
    std::vector<std::pair<size_t, char>> bytes;

    void set(std::string& s, size_t ulAt, char c)
    {
        bytes.emplace_back(ulAt, s[ulAt]);
        s[ulAt] = c;
    }
    void restore(std::string& s)
    {
        for (auto it = bytes.rbegin(); it != bytes.rend(); ++it)
            s[it->first] = it->second;
        bytes.clear();
    }
};

void _put32(Undo& undo, std::string& s, size_t ulAt, uint32_t ul)
{
    if (ulAt + 4 <= s.size())
        for (int i = 0; i < 4; i++)
            undo.set(s, ulAt + i, static_cast<char>(ul >> (24 - 8 * i)));
}

// One mutation of the first image object.
void _mutate(std::mt19937& rng, const Seed& seed, std::string& image, Undo& undo)
{
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    uint32_t ulValue = pick(4) == 0 ? static_cast<uint32_t>(rng()) : kValues[pick(std::size(kValues))];
    switch (pick(5)) {
    case 0:
        // Random buffer sizes stay below a megabyte, for the same reason.
        if (ulValue > ImageFuzzHarness::kAffordableBuffer && ulValue <= VRKBK_BUFFER_SIZE_MAX)
            ulValue &= ImageFuzzHarness::kAffordableBuffer - 1;
        _put32(undo, image, kMediaFields[pick(std::size(kMediaFields))], ulValue);
        break;
    case 1:
        if (!seed.headers.empty())
            _put32(undo, image, seed.headers[pick(seed.headers.size())] + kHeaderFields[pick(std::size(kHeaderFields))],
                   ulValue);
        break;
    case 2:
        if (!seed.records.empty())
            _put32(undo, image, seed.records[pick(seed.records.size())] + kRecordFields[pick(std::size(kRecordFields))],
                   ulValue);
        break;
    case 3: {
        // A byte of a header, the media header included.
        size_t ulAt = pick(2) == 0 || seed.headers.empty() ? pick(VRKBK_MEDIA_HEADER_SIZE)
                                                           : seed.headers[pick(seed.headers.size())] + pick(512);
        if (ulAt < image.size())
            undo.set(image, ulAt, static_cast<char>(rng()));
        break;
    }
    default: {
        size_t ulAt = pick(image.size());
        undo.set(image, ulAt, static_cast<char>(image[ulAt] ^ (1 << pick(8))));
        break;
    }
    }
}

} // namespace

TEST_F(BackupTest, MutatedImagesAlwaysGiveAResult)
{
    ASSERT_EQ(backupDatabase().strFail, "");
    ASSERT_EQ(dmsCatalogDatabase().strFail, "");
    // Images of small buffers, so that a run reads its initial objects in
    // many buffers and control records in pieces.
    std::vector<Seed> seeds = {{"small", false, {}, {}, {}},
                               {"fz_zip", true, {}, {}, {}},
                               {"fz_legacy", true, {}, {}, {}},
                               {"fz_old", true, {}, {}, {}}};
    for (Seed& seed : seeds) {
        const BuiltDatabase& db = std::string(seed.pzcDir) == "fz_old" ? dmsCatalogDatabase() : backupDatabase();
        for (const ListedObject& o : backupManifest(db, seed.pzcDir).objects) {
            if (o.iSequence != 1)
                continue;
            seed.headers.push_back(o.ullPos);
            if (o.iType == OBJ_T_TABLESPACE_TABLE)
                seed.records.push_back(o.ullPos + VRKBK_OBJ_HEADER_SIZE);
        }
        for (const auto& entry : std::filesystem::directory_iterator(db.dir(seed.pzcDir)))
            seed.objects.push_back(entry.path());
        std::sort(seed.objects.begin(), seed.objects.end());
        for (std::string& object : seed.objects)
            object = readFile(object);
        ASSERT_FALSE(seed.headers.empty()) << seed.pzcDir;
    }

    ImageFuzzHarness harness, harnessOld("OLDA");
    const std::regex failure("VRK[0-9A-Z]{4}[ESF] ");
    const char* pzcSeed = std::getenv("ZAL_SEED");
    std::mt19937 rng(pzcSeed != nullptr ? static_cast<uint32_t>(std::strtoul(pzcSeed, nullptr, 10)) : 20240101);
    const int iWanted = _runs();
    int iRuns = 0;
    std::map<uint32_t, int> results;
    Undo undo;
    for (int i = 0; i < iWanted; i++, iRuns++) {
        Seed& seed = seeds[static_cast<size_t>(i) % seeds.size()];
        std::string& image = seed.objects[0];
        do {
            undo.restore(image);
            int iMutations = 1 + static_cast<int>(rng() % 4);
            for (int m = 0; m < iMutations; m++)
                _mutate(rng, seed, image, undo);
        } while (!ImageFuzzHarness::affordable(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
        ImageFuzzHarness& h = std::string(seed.pzcDir) == "fz_old" ? harnessOld : harness;
        uint32_t ulRc = h.run(seed.objects, seed.boCatalog);
        results[ulRc]++;
        ASSERT_TRUE(ImageFuzzHarness::known(ulRc)) << std::hex << ulRc << " in run " << std::dec << i;
        // A failure is named: an E, S or F message, and level 8 or more.
        if (ulRc != 0) {
            EXPECT_TRUE(std::regex_search(h.strMessages, failure))
                << std::hex << ulRc << " in run " << std::dec << i << "\n"
                << h.strMessages;
            EXPECT_GE(orcLevel(ulRc), 8) << std::hex << ulRc << " in run " << std::dec << i;
        }
        undo.restore(image);
    }
    EXPECT_EQ(iRuns, iWanted);
    // The mutations reached both the checks and the reading past them.
    EXPECT_GT(results[0], 0);
    EXPECT_GT(results[VRKBK_RC_DAMAGED], 0);
}
