// Failures of the libraries under the reader, injected into the stand-in
// storage and decompression libraries: each gives its message and code when
// a handle is opened, and a reading whose sessions fail, or whose children
// are killed, leaves no child process and no System V object behind.
#include "backup_fixture.h"
#include "vrkbk_int.h"
#include "failalloc.h"
#include "process_run.h"
#include "sysv_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class LibraryFaults : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        ASSERT_EQ(backupDatabase().strFail, "");
        ulSysvMark = sysvTrackMark();
    }
    void TearDown() override
    {
        EXPECT_EQ(sysvTrackLeft(ulSysvMark), std::vector<SysvObject>{});
        EXPECT_EQ(children(), std::vector<pid_t>{});
        BackupTest::TearDown();
    }

    // The live children of this process.
    static std::vector<pid_t> children()
    {
        std::vector<pid_t> pids;
        DIR* pdir = opendir("/proc");
        if (pdir == nullptr)
            return pids;
        while (dirent* pentry = readdir(pdir)) {
            pid_t pid = std::atoi(pentry->d_name);
            if (pid <= 0)
                continue;
            std::ifstream in(std::string("/proc/") + pentry->d_name + "/stat");
            std::string strStat;
            if (!std::getline(in, strStat))
                continue;
            size_t ul = strStat.rfind(')');
            if (ul == std::string::npos || ul + 2 >= strStat.size() || strStat[ul + 2] == 'Z')
                continue;
            char cState = 0;
            int iParent = 0;
            if (std::sscanf(strStat.c_str() + ul + 1, " %c %d", &cState, &iParent) == 2 && iParent == getpid())
                pids.push_back(pid);
        }
        closedir(pdir);
        return pids;
    }

    size_t ulSysvMark = 0;
};

} // namespace

TEST_F(LibraryFaults, InjectedResultsAtOpeningGiveTheirMessageAndCode)
{
    const std::string strPrefix = "BACKUP API ERROR WITH INSTANCE db2inst1 AND PARTITION 0 ";
    struct Case
    {
        const char* pzcWhat;
        const char* pzcDir;
        bool boCatalog;
        const char* pzcVendorFaults;
        const char* pzcComprFaults;
        uint32_t ulRc;
        std::string strMessage;
    };
    const Case cases[] = {
        {"init refused", "plain", false, "sqluvint@1=11", "", VRKBK_RC_STORAGE | 11,
         "VRKU473E " + strPrefix + "(INIT, RETURN CODE 11 = INITIALIZATION FAILED).\n"},
        {"media header unread", "plain", false, "sqluvget@1=25", "", VRKBK_RC_STORAGE | 25,
         "VRKU475E " + strPrefix + "(GET, RETURN CODE 25 = I/O ERROR ENCOUNTERED).\n"},
        {"first buffer unread", "plain", false, "sqluvget@2=18:100", "", VRKBK_RC_STORAGE | 18,
         "VRKU474E " + strPrefix + "(GET, RETURN CODE 18 = DEVICE ERROR).\n"},
        // A negative result keeps out of the code's severity and module bits.
        {"media header unread, result -1", "plain", false, "sqluvget@1=-1", "", VRKBK_RC_STORAGE | 0xFFF,
         std::string("VRKU443E ERROR WHILE INVOKING BACKUP API WITH INSTANCE db2inst1 AND PARTITION 0 ") +
             "(GET, RETURN CODE -1).\n"},
        {"end refused", "plain", false, "sqluvend@1=2", "", VRKBK_RC_STORAGE | 2,
         "VRKU467E " + strPrefix + "(END, RETURN CODE 2 = COMMUNICATION ERROR WITH DEVICE).\n"},
        {"end between image objects refused", "noboot", true, "sqluvend@1=30", "", VRKBK_RC_STORAGE | 30,
         std::string("VRKU443E ERROR WHILE INVOKING BACKUP API WITH INSTANCE db2inst1 AND PARTITION 0 ") +
             "(END, RETURN CODE 30).\n"},
        {"next image object refused", "noboot", true, "sqluvint@2=7", "", VRKBK_RC_STORAGE | 7,
         "VRKU472E " + strPrefix + "(INIT, RETURN CODE 7 = MORE THAN 1 OBJECT MATCHES THE REQUEST).\n"},
        {"decompression not started", "zip", false, "", "InitDecompression@1+=2", VRKBK_RC_STORAGE | 2,
         std::string("VRKU443E ERROR WHILE INVOKING BACKUP API WITH INSTANCE db2inst1 AND PARTITION 0 ") +
             "(InitDecompression, RETURN CODE 2).\n"},
        // A negative result keeps out of the code's severity bits.
        {"decompression not started, result -1", "zip", false, "", "InitDecompression@1+=-1", VRKBK_RC_STORAGE | 0xFFF,
         std::string("VRKU443E ERROR WHILE INVOKING BACKUP API WITH INSTANCE db2inst1 AND PARTITION 0 ") +
             "(InitDecompression, RETURN CODE -1).\n"},
        // An object the library cannot expand is damage that names the image.
        {"bad data", "zip", false, "", "Decompress@1+=3", VRKBK_RC_DAMAGED, "does not decompress (result 3)"},
        {"output too small", "zip", false, "", "Decompress@2+=4", VRKBK_RC_DAMAGED, "does not decompress (result 4)"},
        {"the library's -1", "zip", false, "", "Decompress@1+=-1", VRKBK_RC_DAMAGED, "does not decompress (result -1)"},
        // Success with nothing written: fewer bytes than the header announces.
        {"short output", "zip", false, "", "Decompress@1+=0", VRKBK_RC_DAMAGED, "decompressed into 0 bytes of "},
    };
    // A library counts the calls from the last change of its list on: the
    // second reading of a case, with the same list, goes on counting; the
    // decompression faults hold from their call on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        for (bool boTsm : {false, true}) {
            // The directory reader takes no storage results.
            if (!boTsm && *c.pzcVendorFaults != '\0')
                continue;
            BackupTask task(c.boCatalog);
            if (boTsm) {
                setenv("ZALVENDOR_DIR", backupDatabase().dir(c.pzcDir).c_str(), 1);
                task.useTsm(1);
            } else {
                task.from({backupDatabase().dir(c.pzcDir)});
            }
            setenv("ZALVENDOR_FAULTS", c.pzcVendorFaults, 1);
            setenv("ZALCOMPR_FAULTS", c.pzcComprFaults, 1);
            MsgsCapture msgs;
            uint32_t ulRc = 0;
            pbk* pbk = vrkbkCreateExtended(task.ptask, 0, &ulRc);
            EXPECT_EQ(pbk, nullptr);
            if (pbk != nullptr)
                vrkbkDestroyExtended(pbk);
            EXPECT_EQ(ulRc, c.ulRc);
            EXPECT_NE(msgs.text().find(c.strMessage), std::string::npos) << msgs.text();
            unsetenv("ZALVENDOR_FAULTS");
            unsetenv("ZALCOMPR_FAULTS");
        }
    }
}

// The walk of a session over a compressed image: an object it cannot expand,
// because the library would not start, ends the walk with its message and a
// code of level 8, never the library's bare result.
namespace {

uint32_t _takeObject(pbkSession*, uint32_t, void*)
{
    return 0;
}

// A handle over the image files of strDir and a session of it with the
// image's first object open; the task lives as long as the handle.
void _startWalk(BackupTask* ptask, const std::string& strDir, pbk** ppbk, pbkSession** ppsession)
{
    ptask->from({strDir});
    uint32_t ulRc = 1;
    *ppbk = vrkbkCreateExtended(ptask->ptask, 0, &ulRc);
    ASSERT_NE(*ppbk, nullptr);
    vrkbkInit(*ppbk, 0);
    *ppsession = _vrkbkSessionCreate(*ppbk, &ulRc);
    ASSERT_NE(*ppsession, nullptr);
    _vrkbkSessionSetSequence(*ppsession, 0);
    ASSERT_EQ(_vrkbkSessionRequest(PBK_REQ_INIT, *ppsession), (pbkReply{0, 0}));
}

// The walk's expansion state, its session and its handle go; the session's
// end adds nothing to what a test checks.
void _endWalk(pbk* pbk, pbkSession* psession, pbkInflate* pinflate)
{
    _vrkbkInflateEnd(pinflate);
    (void)_vrkbkSessionRequest(PBK_REQ_TERMINATE, psession);
    _vrkbkSessionDestroy(psession);
    vrkbkDestroyExtended(pbk);
}

} // namespace

TEST_F(LibraryFaults, ObjectThatCannotBeExpandedEndsTheWalkWithItsMessage)
{
    struct Case
    {
        const char* pzcWhat;
        const char* pzcComprFaults;
        uint32_t ulRc;
        std::string strMessage;
    };
    const Case cases[] = {
        {"decompression not started", "InitDecompression@1+=2", VRKBK_RC_STORAGE | 2,
         "VRKU443E ERROR WHILE INVOKING BACKUP API WITH INSTANCE db2inst1 AND PARTITION 0 (InitDecompression, "
         "RETURN CODE 2).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        BackupTask task;
        pbk* pbk = nullptr;
        pbkSession* psession = nullptr;
        ASSERT_NO_FATAL_FAILURE(_startWalk(&task, backupDatabase().dir("zip"), &pbk, &psession));
        setenv("ZALCOMPR_FAULTS", c.pzcComprFaults, 1);
        pbkInflate inflate;
        MsgsCapture msgs;
        uint32_t ulRc = _vrkbkReadImageObject(psession, &inflate, _takeObject, nullptr);
        unsetenv("ZALCOMPR_FAULTS");
        EXPECT_EQ(ulRc, c.ulRc);
        EXPECT_GE(orcLevel(ulRc), 8);
        EXPECT_EQ(msgs.text(), c.strMessage);
        _endWalk(pbk, psession, &inflate);
    }
}

// An object that does not expand says the same, with the same code, whether
// the opening of the handle meets it or a session does: the message carries
// the library's result or the bytes it gave, and the object's place.
namespace {

// A copy of the compressed image, its first file's name in *pstrFirst.
std::string _copyOfZip(std::string* pstrFirst)
{
    std::string strDir = makeTempDir("/tmp/zalbkexpand");
    if (strDir.empty())
        return strDir;
    fs::copy(backupDatabase().dir("zip"), strDir);
    for (const auto& entry : fs::directory_iterator(strDir))
        if (entry.path().extension() == ".001")
            *pstrFirst = entry.path();
    return strDir;
}

// The stored data of the object at ullPos begins as no compressed stream does.
void _damageObject(const std::string& strFile, uint64_t ullPos)
{
    std::fstream file(strFile, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(ullPos + VRKBK_OBJ_HEADER_SIZE));
    file.write("\xFF\xFF", 2);
    ASSERT_TRUE(file.good());
}

} // namespace

TEST_F(LibraryFaults, ObjectThatDoesNotExpandIsToldAlikeByTheOpeningAndByASession)
{
    Manifest manifest = backupManifest(backupDatabase(), "zip");
    auto itFirst = std::find_if(manifest.objects.begin(), manifest.objects.end(),
                                [](const ListedObject& o) { return o.boCompressed != 0; });
    ASSERT_NE(itFirst, manifest.objects.end());
    const ListedObject& first = *itFirst;
    struct Case
    {
        const char* pzcWhat;
        bool boDamage;
        const char* pzcComprFaults;
        uint32_t ulRc;
        std::string strReason; // in the message
    };
    const Case cases[] = {
        {"damaged data", true, "", VRKBK_RC_DAMAGED,
         "(damaged: byte " + std::to_string(first.ullPos) + ": object " + _vrkbkObjTypeName(uint8_t(first.iType)) +
             " of " + std::to_string(first.ulObjSize) + " bytes does not decompress (result 3))\n"},
        {"no bytes given", false, "Decompress@1+=0", VRKBK_RC_DAMAGED,
         "(damaged: byte " + std::to_string(first.ullPos) + ": object " + _vrkbkObjTypeName(uint8_t(first.iType)) +
             " decompressed into 0 bytes of " + std::to_string(first.ulExpanded) + ")\n"},
        {"decompression not started", false, "InitDecompression@1+=2", VRKBK_RC_STORAGE | 2,
         "VRKU443E ERROR WHILE INVOKING BACKUP API WITH INSTANCE db2inst1 AND PARTITION 0 (InitDecompression, "
         "RETURN CODE 2).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        // The opening meets the object.
        std::string strFirst;
        std::string strDir = _copyOfZip(&strFirst);
        ASSERT_NE(strFirst, "");
        if (c.boDamage) {
            ASSERT_NO_FATAL_FAILURE(_damageObject(strFirst, first.ullPos));
        }
        std::string strOpening;
        uint32_t ulOpening = 0;
        {
            BackupTask task;
            task.from({strDir});
            setenv("ZALCOMPR_FAULTS", c.pzcComprFaults, 1);
            MsgsCapture msgs;
            pbk* pbk = vrkbkCreateExtended(task.ptask, 0, &ulOpening);
            unsetenv("ZALCOMPR_FAULTS");
            EXPECT_EQ(pbk, nullptr);
            if (pbk != nullptr)
                vrkbkDestroyExtended(pbk);
            strOpening = msgs.text();
        }
        fs::remove_all(strDir);
        // A session meets it, the handle opened over the image still whole.
        strDir = _copyOfZip(&strFirst);
        ASSERT_NE(strFirst, "");
        BackupTask task;
        pbk* pbk = nullptr;
        pbkSession* psession = nullptr;
        ASSERT_NO_FATAL_FAILURE(_startWalk(&task, strDir, &pbk, &psession));
        if (c.boDamage) {
            ASSERT_NO_FATAL_FAILURE(_damageObject(strFirst, first.ullPos));
        }
        setenv("ZALCOMPR_FAULTS", c.pzcComprFaults, 1);
        pbkInflate inflate;
        MsgsCapture msgs;
        uint32_t ulSession = _vrkbkReadImageObject(psession, &inflate, _takeObject, nullptr);
        unsetenv("ZALCOMPR_FAULTS");
        EXPECT_EQ(ulOpening, c.ulRc);
        EXPECT_EQ(ulSession, c.ulRc);
        EXPECT_NE(strOpening.find(c.strReason), std::string::npos) << strOpening;
        EXPECT_EQ(msgs.text(), strOpening);
        _endWalk(pbk, psession, &inflate);
        fs::remove_all(strDir);
    }
}

// Memory running out anywhere in the walk of a compressed image (the
// session's reads, the library's start, the buffer an object expands into):
// the walk ends with a message and a code, or it passes every object as it
// does with memory to spare. Nothing escapes as an exception.
namespace {

// Each object's type, place and a sum of the bytes the walk handed over.
uint32_t _listObject(pbkSession* psession, uint32_t, void* pv)
{
    FailallocPause pause;
    const pbkObject& object = psession->object;
    uint32_t ulSum = 0;
    for (uint32_t ul = 0; ul < object.ulObjSize; ul++)
        ulSum = ulSum * 31 + psession->pPosition[ul];
    *static_cast<std::string*>(pv) += std::to_string(object.ucType) + "@" + std::to_string(object.ullPosition) + ":" +
                                      std::to_string(object.ulObjSize) + "/" + std::to_string(ulSum) + "\n";
    return 0;
}

} // namespace

TEST_F(LibraryFaults, EveryFailedAllocationOfACompressedWalkEndsWithAMessageOrTheSameObjects)
{
    auto run = [&] {
        failallocSuspend();
        FailallocRun result;
        BackupTask task;
        task.from({backupDatabase().dir("zip")});
        uint32_t ulRc = 1;
        pbk* pbk = vrkbkCreateExtended(task.ptask, 0, &ulRc);
        pbkSession* psession = nullptr;
        if (pbk != nullptr) {
            vrkbkInit(pbk, 0);
            psession = _vrkbkSessionCreate(pbk, &ulRc);
        }
        if (psession == nullptr || !(_vrkbkSessionRequest(PBK_REQ_INIT, psession) == pbkReply{0, 0})) {
            failallocResume();
            result.ulRc = 0xFFFFFFFF;
            result.strMessages = "the session did not start";
            return result;
        }
        _vrkbkSessionSetSequence(psession, 0);
        pbkInflate inflate;
        std::string strObjects;
        MsgsCapture msgs;
        failallocResume();
        result.ulRc = _vrkbkReadImageObject(psession, &inflate, _listObject, &strObjects);
        failallocDisarm();
        result.strMessages = failallocMessages(msgs.text());
        result.strResult = strObjects;
        _endWalk(pbk, psession, &inflate);
        return result;
    };
    FailallocTally tally;
    int64_t llAllocations = failallocSweepForked(run, 40, &tally);
    EXPECT_GT(llAllocations, 0);
    std::printf("[ SWEEP    ] compressed image walk: %lld allocations; %s", static_cast<long long>(llAllocations),
                failallocTallyText(tally).c_str());
    EXPECT_EQ(tally.ulCrashes, 0u) << tally.strFirst;
    EXPECT_EQ(tally.ulSilent, 0u) << tally.strFirst;
    EXPECT_EQ(tally.ulNoMessage, 0u) << tally.strFirst;
    EXPECT_EQ(tally.ulLeaks, 0u) << tally.strFirst;
}

// The walk of a compressed image expands the next objects while it hands an
// earlier one over. A damaged object among those in flight, or a stop raised
// while the next ones expand, ends the walk at that object: every object
// before it was handed over in order and none after it, the damage is named
// with its place, and once the walk's state ends no helper thread is left.
namespace {

// The threads of this process.
size_t _threads()
{
    return static_cast<size_t>(threadCount());
}

struct Handed
{
    size_t ulStopAt = 0; // raise the stop once this many were handed over; 0: never
    std::vector<ListedObject> objects;
    size_t ulThreadsMost = 0;
};

uint32_t _handObject(pbkSession* psession, uint32_t, void* pv)
{
    auto* phanded = static_cast<Handed*>(pv);
    const pbkObject& object = psession->object;
    ListedObject listed;
    listed.iSequence = 1;
    listed.ullPos = object.ullPosition;
    listed.iType = object.ucType;
    listed.ulExpanded = object.ulObjSize;
    phanded->objects.push_back(listed);
    phanded->ulThreadsMost = std::max(phanded->ulThreadsMost, _threads());
    if (phanded->objects.size() == phanded->ulStopAt)
        std::atomic_ref<int32_t>(psession->pbkHandle->boStop).store(1);
    return 0;
}

} // namespace

TEST_F(LibraryFaults, DamageOrStopAmongObjectsExpandingAheadEndsTheWalkThereAndLeavesNoThread)
{
    Manifest manifest = backupManifest(backupDatabase(), "zip");
    std::vector<ListedObject> expected;
    for (const ListedObject& o : manifest.objects)
        if (o.iSequence == 1) {
            ListedObject listed;
            listed.iSequence = 1;
            listed.ullPos = o.ullPos;
            listed.iType = o.iType;
            listed.ulExpanded = o.ulExpanded;
            expected.push_back(listed);
        }
    // The object at issue: past those the opening reads, with more
    // compressed objects after it than expand ahead.
    auto itInitial = std::find_if(manifest.objects.begin(), manifest.objects.end(),
                                  [](const ListedObject& o) { return o.iType == OBJ_T_END_OF_INITIAL_DATA; });
    ASSERT_NE(itInitial, manifest.objects.end());
    size_t ulTarget = size_t(itInitial - manifest.objects.begin()) + 5;
    ASSERT_LT(ulTarget + VRKBK_INFLATE_AHEAD, expected.size());
    for (size_t ul = ulTarget; ul <= ulTarget + VRKBK_INFLATE_AHEAD; ul++)
        ASSERT_TRUE(manifest.objects[ul].boCompressed) << manifest.objects[ul];
    const ListedObject& target = manifest.objects[ulTarget];

    struct Case
    {
        const char* pzcWhat;
        bool boDamage;
        uint32_t ulRc;
        size_t ulHanded; // objects handed over
    };
    const Case cases[] = {
        {"damaged object", true, VRKBK_RC_DAMAGED, ulTarget},
        {"stop raised", false, 0, ulTarget + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        std::string strDir = makeTempDir("/tmp/zalbkahead");
        ASSERT_NE(strDir, "");
        fs::copy(backupDatabase().dir("zip"), strDir);
        std::string strFirst;
        for (const auto& entry : fs::directory_iterator(strDir))
            if (entry.path().extension() == ".001")
                strFirst = entry.path();
        ASSERT_NE(strFirst, "");
        if (c.boDamage) {
            // No zlib stream begins so.
            std::fstream file(strFirst, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(std::streamoff(target.ullPos + VRKBK_OBJ_HEADER_SIZE));
            file.write("\xFF\xFF", 2);
            ASSERT_TRUE(file.good());
        }
        BackupTask task;
        size_t ulThreadsBefore = _threads();
        pbk* pbk = nullptr;
        pbkSession* psession = nullptr;
        ASSERT_NO_FATAL_FAILURE(_startWalk(&task, strDir, &pbk, &psession));
        Handed handed;
        handed.ulStopAt = c.boDamage ? 0 : c.ulHanded;
        pbkInflate inflate;
        MsgsCapture msgs;
        uint32_t ulRc = _vrkbkReadImageObject(psession, &inflate, _handObject, &handed);
        EXPECT_EQ(ulRc, c.ulRc);
        EXPECT_EQ(handed.objects, std::vector<ListedObject>(expected.begin(), expected.begin() + long(c.ulHanded)));
        if (c.boDamage) {
            EXPECT_EQ(msgs.text(), "VRKU347E read FAILURE ON FILE " + std::string(_vrkbkImageName(psession).ac) +
                                       " (damaged: byte " + std::to_string(target.ullPos) + ": object " +
                                       _vrkbkObjTypeName(uint8_t(target.iType)) + " of " +
                                       std::to_string(target.ulObjSize) + " bytes does not decompress (result 3))\n");
        } else {
            EXPECT_EQ(msgs.text(), "");
        }
        if (std::thread::hardware_concurrency() > 1) {
            EXPECT_GT(handed.ulThreadsMost, ulThreadsBefore) << "no helper expanded ahead";
        }
        _endWalk(pbk, psession, &inflate);
        // A joined thread leaves the task list a moment after its join.
        EXPECT_TRUE(eventually([&] { return _threads() <= ulThreadsBefore; }, 5000))
            << _threads() << " threads, " << ulThreadsBefore << " before";
        fs::remove_all(strDir);
    }
}

// The walk hands over only the objects its pass wants, in order, and
// expands none of the others; helper threads start only where compressed
// objects wait behind others, so a walk that wants one object starts none.
namespace {

// The positions of the objects a pass wants.
struct Wanted
{
    std::vector<uint64_t> aullPos;
};

bool _wantedObject(pbkSession*, const pbkObject* pobject, void* pv)
{
    const auto* pwanted = static_cast<const Wanted*>(pv);
    return std::find(pwanted->aullPos.begin(), pwanted->aullPos.end(), pobject->ullPosition) != pwanted->aullPos.end();
}

size_t _expansionsLogged(const std::string& strLog)
{
    std::ifstream file(strLog);
    size_t ulCount = 0;
    for (std::string strLine; std::getline(file, strLine);)
        ulCount += strLine.find(" Decompress in=") != std::string::npos;
    return ulCount;
}

} // namespace

TEST_F(LibraryFaults, WalkExpandsEveryCompressedObjectAndHandsOverOnlyThoseItsPassWants)
{
    Manifest manifest = backupManifest(backupDatabase(), "zip");
    // The compressed objects of the first file past those the opening reads.
    auto itInitial = std::find_if(manifest.objects.begin(), manifest.objects.end(),
                                  [](const ListedObject& o) { return o.iType == OBJ_T_END_OF_INITIAL_DATA; });
    ASSERT_NE(itInitial, manifest.objects.end());
    std::vector<ListedObject> data;
    for (auto it = itInitial; it != manifest.objects.end(); ++it)
        if (it->iSequence == 1 && it->boCompressed)
            data.push_back(*it);
    ASSERT_GE(data.size(), size_t(VRKBK_INFLATE_AHEAD) + 2);
    size_t ulCompressed =
        size_t(std::count_if(manifest.objects.begin(), manifest.objects.end(),
                             [](const ListedObject& o) { return o.iSequence == 1 && o.boCompressed; }));
    auto listed = [](const ListedObject& o) {
        ListedObject l;
        l.iSequence = 1;
        l.ullPos = o.ullPos;
        l.iType = o.iType;
        l.ulExpanded = o.ulExpanded;
        return l;
    };
    struct Case
    {
        const char* pzcWhat;
        std::vector<ListedObject> wanted;
        bool boHelpers; // whether a helper must start
    };
    const Case cases[] = {
        {"none", {}, false},
        {"one", {listed(data[1])}, false},
        {"every page object",
         [&] {
             std::vector<ListedObject> v;
             for (const ListedObject& o : data)
                 v.push_back(listed(o));
             return v;
         }(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        Wanted wanted;
        for (const ListedObject& o : c.wanted)
            wanted.aullPos.push_back(o.ullPos);
        std::string strLog = makeTempDir("/tmp/zalbkwant");
        ASSERT_NE(strLog, "");
        BackupTask task;
        pbk* pbk = nullptr;
        pbkSession* psession = nullptr;
        ASSERT_NO_FATAL_FAILURE(_startWalk(&task, backupDatabase().dir("zip"), &pbk, &psession));
        const pbkPass pass = {_handObject, &wanted, nullptr, _wantedObject};
        psession->ppass = &pass;
        setenv("ZALCOMPR_CALLLOG", (strLog + "/calls").c_str(), 1);
        Handed handed;
        pbkInflate inflate;
        MsgsCapture msgs;
        // Every thread but the walk's helpers is there by now.
        size_t ulThreadsBefore = _threads();
        uint32_t ulRc = _vrkbkReadImageObject(psession, &inflate, _handObject, &handed);
        unsetenv("ZALCOMPR_CALLLOG");
        EXPECT_EQ(ulRc, 0u);
        EXPECT_EQ(msgs.text(), "");
        EXPECT_EQ(handed.objects, c.wanted);
        // Damage in any compressed object ends the walk: none is passed over.
        EXPECT_EQ(_expansionsLogged(strLog + "/calls"), ulCompressed);
        if (c.boHelpers && std::thread::hardware_concurrency() > 1) {
            EXPECT_GT(handed.ulThreadsMost, ulThreadsBefore) << "no helper expanded ahead";
        }
        _endWalk(pbk, psession, &inflate);
        fs::remove_all(strLog);
    }
}

TEST_F(LibraryFaults, FailingSessionsLeaveNoChildNorSystemVObject)
{
    // Counted from the change of the list on, in each process: every read
    // after the first fails, the sessions meet it after a media header.
    for (bool boTsm : {false, true}) {
        SCOPED_TRACE(boTsm ? "child processes" : "threads");
        BackupTask task;
        setenv("ZALVENDOR_DIR", backupDatabase().dir("multi").c_str(), 1);
        task.useTsm(boTsm ? 3 : 1);
        MsgsCapture msgs;
        uint32_t ulRc = 1;
        pbk* pbk = vrkbkCreateExtended(task.ptask, 0, &ulRc);
        ASSERT_NE(pbk, nullptr) << msgs.text();
        ASSERT_EQ(pbk->pbkSessionTemplate->boChild, boTsm ? 1 : 0);
        setenv("ZALVENDOR_FAULTS", "sqluvget@2+=25", 1);
        SessionReading reading = readWithSessions(pbk);
        unsetenv("ZALVENDOR_FAULTS");
        EXPECT_EQ(reading.ulRc, VRKBK_RC_STORAGE | 25);
        EXPECT_NE(msgs.text().find("(GET, RETURN CODE 25 = I/O ERROR ENCOUNTERED)"), std::string::npos) << msgs.text();
        EXPECT_EQ(reading.children.size(), boTsm ? 3u : 0u);
        vrkbkDestroyExtended(pbk);
        EXPECT_EQ(children(), std::vector<pid_t>{});
    }
}

TEST_F(LibraryFaults, KilledChildrenEndTheirSessionsAndLeaveNothingBehind)
{
    // Each child's first INIT is refused and retried after a second; the
    // children are killed meanwhile, or earlier, while they start.
    BackupTask task;
    setenv("ZALVENDOR_DIR", backupDatabase().dir("multi").c_str(), 1);
    task.useTsm(3);
    MsgsCapture msgs;
    uint32_t ulRc = 1;
    pbk* pbk = vrkbkCreateExtended(task.ptask, 0, &ulRc);
    ASSERT_NE(pbk, nullptr) << msgs.text();
    ASSERT_EQ(pbk->pbkSessionTemplate->boChild, 1);
    setenv("ZALVENDOR_FAULTS", "sqluvint@1=6", 1);
    int iKilled = 0;
    std::thread killer([&] {
        std::vector<pid_t> pids;
        eventually(
            [&] {
                pids = children();
                return pids.size() == 3;
            },
            // Three forks of a loaded machine; each child waits a second
            // before its second INIT, which leaves the others time to start.
            10000);
        for (pid_t pid : pids)
            iKilled += kill(pid, SIGKILL) == 0;
    });
    SessionReading reading = readWithSessions(pbk);
    killer.join();
    unsetenv("ZALVENDOR_FAULTS");
    EXPECT_EQ(iKilled, 3);
    EXPECT_EQ(reading.ulRc, VRKBK_RC_CHILD_LOST);
    EXPECT_NE(msgs.text().find("VRKU368E AN UNLOAD PROCESS FINISHED ABNORMALLY WITH SIGNAL 9\n"), std::string::npos)
        << msgs.text();
    for (pid_t pid : reading.children)
        EXPECT_FALSE(processAlive(pid));
    vrkbkDestroyExtended(pbk);
}

// A marker that memory does not allow (the end of a table's pages, or its
// failure) never leaves the reader waiting: an end token wakes it, and it reads
// the memory failure, told by VRK0666F, in the marker's place, on every read.
TEST(BackupMarker, MarkerThatMemoryRefusesReachesTheReaderAsItsFailure)
{
    const uint32_t aulResult[] = {VRKTS_RC_EOF, 0, VRKBK_RC_DAMAGED};
    for (uint32_t ulResult : aulResult) {
        SCOPED_TRACE(ulResult);
        auto* pcand = static_cast<pbkCandidat*>(std::calloc(1, sizeof(pbkCandidat)));
        ASSERT_NE(pcand, nullptr);
        pthread_mutex_init(&pcand->lock, nullptr);
        ochaineInit(&pcand->chaineDelivery, 0, _vrkbkBufferClone, _vrkbkBufferDestroy);
        ASSERT_EQ(othreadSemInit(&pcand->semDelivery, 0, 0), 0);
        vrkts ts{};
        ts.pPageSource = pcand;
        ts.ulPageSize = 4096;
        MsgsCapture msgs;
        failallocArm(1);
        uint32_t ulPost = _vrkbkPostMarker(pcand, ulResult);
        failallocDisarm();
        EXPECT_EQ(ulPost, VRKBK_RC_MEMORY);
        EXPECT_EQ(msgs.text(), "VRK0666F FATAL ERROR : NO MORE MEMORY WHILE ENDING THE PAGES OF A TABLE\n");
        EXPECT_EQ(vrkbkInitCandidat(pcand), VRKBK_RC_MEMORY);
        for (int iRead = 0; iRead < 2; iRead++) {
            uint32_t ulRc = 0;
            EXPECT_EQ(vrkbkReadNextDat(&ts, nullptr, &ulRc), nullptr);
            EXPECT_EQ(ulRc, VRKBK_RC_MEMORY);
        }
        othreadSemDelete(&pcand->semDelivery);
        while (void* p = ochaineRemoveTopItem(&pcand->chaineDelivery))
            std::free(p);
        pthread_mutex_destroy(&pcand->lock);
        std::free(pcand);
    }
}
