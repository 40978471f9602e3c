/*
 * Tests a table that interns names: equal names yield one stored pointer, so callers can compare
 * names by address. The tests follow a name from its bucket through growth of the table, lookup,
 * numbering in persistent tables and the dump, and then cover the process-wide table and the
 * checked preconditions. Most tables are held by NamePtr; bucket checks read the table's own
 * fields through usedBuckets. Tests of the global table run in child processes because that table,
 * once created, would carry over into later tests.
 */
#include "oname.h"
#include "stream_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// unique_ptr calls its deleter only for a non-null pointer, which matters here because
// onameDestroy asserts that its argument is not null.
struct NameDeleter
{
    void operator()(oname* pnameTable) const { onameDestroy(pnameTable); }
};
using NamePtr = std::unique_ptr<oname, NameDeleter>;

std::vector<uint32_t> usedBuckets(const oname* pnameTable)
{
    std::vector<uint32_t> buckets;
    // ulMask is the last valid index and not the number of buckets, so the bound is inclusive: a
    // mask of 3 means buckets 0 to 3. The result is in ascending order, which lets the tests
    // compare whole vectors.
    for (uint32_t i = 0; i <= pnameTable->ulMask; i++)
        if (pnameTable->pphashEntry[i] != nullptr)
            buckets.push_back(i);
    return buckets;
}

std::string dumpOf(const oname* pnameTable)
{
    return captureStream([&](FILE* pfile) { onameDump(pnameTable, pfile); });
}

} // namespace

TEST(Oname, InterningTwiceGivesOnePointerInItsBucket)
{
    struct Case
    {
        const char* pzcName;
        uint32_t ulSize, ulBucket;
    };
    // Size 0 selects the default of 255. The two buckets of "abc" agree with each other: 406 in
    // the larger table, masked with 255, is 150 in the smaller one.
    const Case cases[] = {{"abc", 0, 150}, {"abc", 511, 406}, {"a", 255, 251}};
    for (const Case& c : cases) {
        NamePtr pnameTable(onameCreate(c.ulSize, 0));
        const char* pname = onameIntern(pnameTable.get(), c.pzcName);
        ASSERT_NE(pname, nullptr);
        // The table hands out its own copy, so the caller's string need not outlive the call.
        EXPECT_NE(pname, c.pzcName);
        EXPECT_EQ(onameIntern(pnameTable.get(), c.pzcName), pname);
        EXPECT_EQ(onameInternFixed(pnameTable.get(), c.pzcName, (int32_t)std::strlen(c.pzcName)), pname);
        EXPECT_EQ(onameGet(pnameTable.get(), c.pzcName), pname);
        EXPECT_EQ(onameGetCount(pnameTable.get()), 1u);
        // Repeated interning adds nothing: for "abc" the total stays 3, and the terminating NUL is
        // not counted.
        EXPECT_EQ(onameGetStringCumulLen(pnameTable.get()), std::strlen(c.pzcName));
        EXPECT_EQ(usedBuckets(pnameTable.get()), std::vector<uint32_t>{c.ulBucket}) << c.pzcName;
    }
}

TEST(Oname, NameCarriesItsLengthAndATerminatingNul)
{
    NamePtr pnameTable(onameCreate(0, 0));
    const char* pname = onameIntern(pnameTable.get(), "abc");
    // The length is found from the name pointer alone, without the table, so only pointers
    // returned by the table may be passed.
    EXPECT_EQ(onameGetNameSize(pname), 3u);
    EXPECT_EQ(pname[3], '\0');
    const char acBinary[] = {'x', '\0', 'y'};
    // With an explicit length a NUL is an ordinary byte of the name. Such a name has to be
    // compared with memcmp, since string functions would stop after the x.
    const char* pnameBinary = onameInternFixed(pnameTable.get(), acBinary, 3);
    EXPECT_EQ(onameGetNameSize(pnameBinary), 3u);
    EXPECT_EQ(std::memcmp(pnameBinary, acBinary, 3), 0);
    EXPECT_NE(onameInternFixed(pnameTable.get(), acBinary, 1), pnameBinary); // "x" is another name
}

TEST(Oname, EmptyNameIsNeverStored)
{
    NamePtr pnameTable(onameCreate(0, 0));
    // Length 0 is a tolerated input when interning and yields null; onameGetFixed, by contrast,
    // asserts a positive length, as the death test shows.
    EXPECT_EQ(onameInternFixed(pnameTable.get(), "abc", 0), nullptr);
    EXPECT_EQ(onameIntern(pnameTable.get(), ""), nullptr);
    EXPECT_EQ(onameGetCount(pnameTable.get()), 0u);
    // A failed lookup returns null and must not add the name, hence the count is checked again.
    EXPECT_EQ(onameGet(pnameTable.get(), "zz"), nullptr);
    EXPECT_EQ(onameGetCount(pnameTable.get()), 0u);
}

TEST(Oname, NamesEndingInTheSame32BytesShareABucket)
{
    NamePtr pnameTable(onameCreate(0, 0));
    const std::string sTail(32, 't');
    // Both names are 40 characters long and differ only in the first 8, outside the 32 bytes that
    // choose the bucket. The lookup has to compare whole names to tell the two entries apart.
    const char* pnameA = onameIntern(pnameTable.get(), ("AAAAAAAA" + sTail).c_str());
    const char* pnameB = onameIntern(pnameTable.get(), ("BBBBBBBB" + sTail).c_str());
    EXPECT_NE(pnameA, pnameB);
    EXPECT_EQ(onameGetCount(pnameTable.get()), 2u);
    EXPECT_EQ(usedBuckets(pnameTable.get()).size(), 1u);
    EXPECT_EQ(onameGet(pnameTable.get(), ("AAAAAAAA" + sTail).c_str()), pnameA);
    EXPECT_EQ(onameGet(pnameTable.get(), ("BBBBBBBB" + sTail).c_str()), pnameB);
}

TEST(Oname, LongestNameIsKept)
{
    NamePtr pnameTable(onameCreate(0, 0));
    // 32766 is the upper limit; one character more trips the assertion checked at the end of the
    // file.
    const std::string sLong(32766, 'q');
    const char* pname = onameInternFixed(pnameTable.get(), sLong.data(), 32766);
    ASSERT_NE(pname, nullptr);
    EXPECT_EQ(onameGetNameSize(pname), 32766u);
    EXPECT_EQ(std::string(pname), sLong);
}

TEST(Oname, GrowthKeepsPointersAndScalesThreshold)
{
    // The requested 250 is raised to 255, one less than a power of two. 80 percent of 256, 512 and
    // 1024 buckets is 204.8, 409.6 and 819.2, and the expected thresholds are the next whole
    // numbers: 205, 410 and 820.
    NamePtr pnameTable(onameCreate(250, 80));
    std::vector<std::pair<std::string, const char*>> names;
    for (int i = 0; i < 206; i++) {
        std::string s = "name" + std::to_string(i);
        names.push_back({s, onameIntern(pnameTable.get(), s.c_str())});
        // At this point 205 names are stored, which equals the threshold. Growth comes only with
        // the 206th name, which exceeds it.
        if (i == 204) {
            EXPECT_EQ(onameGetSize(pnameTable.get()), 255u);
        }
    }
    EXPECT_EQ(onameGetSize(pnameTable.get()), 511u);
    EXPECT_EQ(onameGetLoadFactor(pnameTable.get()), 410u);
    onameSetSize(pnameTable.get(), 1000);
    EXPECT_EQ(onameGetSize(pnameTable.get()), 1023u);
    EXPECT_EQ(onameGetLoadFactor(pnameTable.get()), 820u);
    // Both the automatic and the explicit resize must leave the stored names in place, because
    // callers hold these pointers and compare them.
    for (const auto& [s, pname] : names) {
        EXPECT_EQ(std::string(pname), s);
        EXPECT_EQ(onameGet(pnameTable.get(), s.c_str()), pname);
    }
}

TEST(Oname, AutoResizeSwitchedOnCatchesUp)
{
    NamePtr pnameTable(onameCreate(0, 0));
    onameSetAutoResize(pnameTable.get(), 0);
    EXPECT_EQ(onameIsAutoResize(pnameTable.get()), 0);
    for (int i = 0; i < 410; i++)
        onameIntern(pnameTable.get(), ("k" + std::to_string(i)).c_str());
    EXPECT_EQ(onameGetSize(pnameTable.get()), 255u);
    // Switching it on resizes at once, without waiting for another name. 410 names do not exceed
    // the threshold of 410 that the growth test sees at size 511, so the table stops there.
    onameSetAutoResize(pnameTable.get(), 1);
    EXPECT_EQ(onameGetSize(pnameTable.get()), 511u);
    EXPECT_NE(onameGet(pnameTable.get(), "k409"), nullptr);
}

TEST(Oname, FastEntryCannotBeSwitchedOff)
{
    NamePtr pnameTable(onameCreate(0, 0));
    EXPECT_EQ(onameIsFastEntry(pnameTable.get()), 1);
    onameSetFastEntry(pnameTable.get(), 0);
    EXPECT_EQ(onameIsFastEntry(pnameTable.get()), 1);
    EXPECT_EQ(onameIsPersistant(pnameTable.get()), 0);
}

TEST(Oname, PersistentTableNumbersNamesFromOne)
{
    NamePtr pnameTable(onameCreateExtended(0, 0, ONAME_PERSISTANT));
    ASSERT_NE(pnameTable, nullptr);
    EXPECT_EQ(onameIsPersistant(pnameTable.get()), 1);
    const char* pnameFirst = onameIntern(pnameTable.get(), "first");
    EXPECT_EQ(onameIntern(pnameTable.get(), ""), nullptr); // uses up id 2
    const char* pnameSecond = onameIntern(pnameTable.get(), "second");
    // Interning a known name returns before an id is drawn, unlike the empty name above, which
    // leaves a gap.
    EXPECT_EQ(onameIntern(pnameTable.get(), "first"), pnameFirst); // no new id
    EXPECT_EQ(onameGetId(pnameTable.get(), pnameFirst), 1u);
    EXPECT_EQ(onameGetId(pnameTable.get(), pnameSecond), 3u);
    EXPECT_EQ(onameGetFromId(pnameTable.get(), 0), nullptr);
    EXPECT_EQ(onameGetFromId(pnameTable.get(), 1), pnameFirst);
    // An id inside the range given out but without a name yields null, as does id 0; an id beyond
    // that range is an assertion failure instead.
    EXPECT_EQ(onameGetFromId(pnameTable.get(), 2), nullptr);
    EXPECT_EQ(onameGetFromId(pnameTable.get(), 3), pnameSecond);
    EXPECT_EQ(onameGetNameSize(pnameSecond), 6u);
}

TEST(Oname, IdTableGrowsPastItsCapacity)
{
    NamePtr pnameTable(onameCreateExtended(4, 0, ONAME_PERSISTANT));
    std::vector<const char*> names;
    for (int i = 0; i < 300; i++)
        names.push_back(onameIntern(pnameTable.get(), ("id" + std::to_string(i)).c_str()));
    for (uint32_t i = 0; i < names.size(); i++) {
        EXPECT_EQ(onameGetFromId(pnameTable.get(), i + 1), names[i]);
        EXPECT_EQ(onameGetId(pnameTable.get(), names[i]), i + 1);
    }
    // Ids start at 1 and slot 0 stays unused, so 300 names need at least 301 slots.
    EXPECT_GT(pnameTable->ulIdCapacity, 300u);
}

TEST(Oname, DumpWritesCountThenNulTerminatedNames)
{
    NamePtr pnameTable(onameCreate(0, 0));
    EXPECT_EQ(dumpOf(pnameTable.get()), std::string("0\0", 2));
    const char* pnameA = onameIntern(pnameTable.get(), "a");     // bucket 251
    const char* pnameAbc = onameIntern(pnameTable.get(), "abc"); // bucket 150
    ASSERT_NE(pnameA, nullptr);
    ASSERT_NE(pnameAbc, nullptr);
    // The names follow in bucket order, not in the order of interning, so "abc" from bucket 150
    // precedes "a" from bucket 251. The explicit length 8 is needed because the expected text
    // contains NULs.
    EXPECT_EQ(dumpOf(pnameTable.get()), std::string("2\0abc\0a\0", 8));
}

TEST(Oname, DestroyFreesEveryBucketIncludingTheLast)
{
    // The leak checker of the test build reports any entry left behind.
    oname* pnameTable = onameCreate(3, 0);
    // Without this the 64 names would enlarge the table; kept at four buckets, they fill all of
    // them, including index 3, the one a loop with an exclusive bound would miss.
    onameSetAutoResize(pnameTable, 0);
    for (int i = 0; i < 64; i++)
        onameIntern(pnameTable, ("b" + std::to_string(i)).c_str());
    EXPECT_EQ(usedBuckets(pnameTable), (std::vector<uint32_t>{0, 1, 2, 3}));
    onameDestroy(pnameTable);
}

// The global table is process state: these run in a fresh process of their own.
TEST(OnameGlobal, NeverUsedThenCreatedOnFirstUse)
{
    // The threadsafe style runs the test program again for the child instead of only forking, so
    // the child does not inherit a global table that an earlier test may have created.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The order inside the child matters: dumping must not create the table, the pointer is tested
    // for null first, and only then does the lookup create it, still finding no name. Exit code 1
    // means a wrong creation step, 2 wrong default sizes.
    EXPECT_EXIT(
        {
            onameDumpGlobal(stderr);
            if (gpnameGlobal != nullptr || onameGetGlobal("none") != nullptr || gpnameGlobal == nullptr)
                std::exit(1);
            std::exit(onameGetSize(gpnameGlobal) == 255 && onameGetLoadFactor(gpnameGlobal) == 205 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "^Global Name Table never used\n$");
}

TEST(OnameGlobal, GrowsOnThe206thName)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit codes tell the failures apart: 1 for growth at the wrong name, 2 for the threshold,
    // 3 for a name that changed or is no longer found.
    EXPECT_EXIT(
        {
            std::vector<const char*> names;
            for (int i = 0; i < 206; i++) {
                std::string s = "g" + std::to_string(i);
                names.push_back(onameInternGlobal(s.c_str()));
                // Index 204 is the 205th name and still fits size 255; index 205 is the 206th and
                // must have enlarged the table to 511.
                if (onameGetSize(gpnameGlobal) != (i < 205 ? 255u : 511u))
                    std::exit(1);
            }
            if (onameGetLoadFactor(gpnameGlobal) != 410)
                std::exit(2);
            for (int i = 0; i < 206; i++)
                if (std::string(names[i]) != "g" + std::to_string(i) || onameGetGlobal(names[i]) != names[i] ||
                    onameGetGlobalFixed(names[i], (int32_t)std::strlen(names[i])) != names[i])
                    std::exit(3);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(OnameDeath, InvariantsAreAsserted)
{
    NamePtr pnameTable(onameCreate(0, 0));
    const std::string sTooLong(32767, 'q');
    // Each statement runs in a child process, so the table here stays usable for the next check.
    // The patterns are the texts of the failed conditions, so renaming a parameter in such a
    // condition changes what has to match here.
    EXPECT_DEATH(onameInternFixed(pnameTable.get(), sTooLong.data(), 32767), "iSize < 32767");
    EXPECT_DEATH(onameGetFixed(pnameTable.get(), "x", 0), "iSize > 0");
    EXPECT_DEATH(onameInternFixed(pnameTable.get(), nullptr, 3), "pcChaine != NULL");
    EXPECT_DEATH(onameDump(pnameTable.get(), nullptr), "pfileOut != NULL");
    EXPECT_DEATH(onameDestroy(nullptr), "pnameTable != NULL");
    EXPECT_DEATH(onameSetSize(pnameTable.get(), 0), "ulSizeNew > 0");
    EXPECT_DEATH(onameGetNameSize(nullptr), "pname != NULL");
    // A genuine name of this table, so that the missing attribute is the only reason left for the
    // failure.
    const char* pname = onameIntern(pnameTable.get(), "abc");
    EXPECT_DEATH(onameGetId(pnameTable.get(), pname), "The nameTable Have to have Persistant attribute");
    EXPECT_DEATH(onameGetFromId(pnameTable.get(), 1), "The nameTable Have to have Persistant attribute");
    NamePtr pnamePersistent(onameCreateExtended(0, 0, ONAME_PERSISTANT));
    onameIntern(pnamePersistent.get(), "abc");
    // Only id 1 has been given out, so 2 is the first number past the range.
    EXPECT_DEATH(onameGetFromId(pnamePersistent.get(), 2), "Element ID out of range of the nameTable");
}
