// The stand-in vendor storage library, loaded by path and reached through
// the five entries it exports by name: which image file an init opens, the
// buffers a get delivers up to the end of the object, the results it injects
// and logs, what it refuses, and the builder's own image files served byte
// for byte.
#include "builder_db.h"
#include "db2vend.h"
#include "files.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using InitFn = int (*)(Init_input*, Init_output*, Return_code*);
using GetFn = int (*)(void*, Data*, Return_code*);
using EndFn = int (*)(int32_t, void*, Init_output*, Return_code*);

// The handle and the entries stay null when the library cannot be loaded, and one entry alone
// stays null when dlsym does not find its name.
struct Library
{
    void* pvHandle = nullptr;
    InitFn init = nullptr;
    GetFn get = nullptr;
    // Put has the signature of get, and del below that of init, so each pair shares a function
    // type.
    GetFn put = nullptr;
    InitFn del = nullptr;
    EndFn end = nullptr;
};

// The library is loaded at the first call and kept for the life of the process, with no dlclose,
// so what it counts or remembers carries over from one test to the next when they share a process.
const Library& _library()
{
    static Library lib = [] {
        Library l;
        // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a test, and
        // RTLD_LOCAL keeps the library's names out of the program's global scope, so that they are
        // reached through dlsym on this handle.
        l.pvHandle = dlopen(ZAL_VENDOR_LIB, RTLD_NOW | RTLD_LOCAL);
        if (l.pvHandle) {
            l.init = reinterpret_cast<InitFn>(dlsym(l.pvHandle, "sqluvint"));
            l.get = reinterpret_cast<GetFn>(dlsym(l.pvHandle, "sqluvget"));
            l.put = reinterpret_cast<GetFn>(dlsym(l.pvHandle, "sqluvput"));
            l.del = reinterpret_cast<InitFn>(dlsym(l.pvHandle, "sqluvdel"));
            l.end = reinterpret_cast<EndFn>(dlsym(l.pvHandle, "sqluvend"));
        }
        return l;
    }();
    return lib;
}

// Bytes that tell the files apart: the name repeated up to the size.
std::string _content(const std::string& strName, size_t uSize)
{
    std::string str;
    // Whole repeats are added until the size is reached or passed, then the excess is cut: "AB"
    // with size 7 grows to "AB|AB|AB|" and ends as "AB|AB|A". Size 0 gives an empty string.
    while (str.size() < uSize)
        str += strName + "|";
    str.resize(uSize);
    return str;
}

// The records a caller fills for one image object, with their texts.
struct Request
{
    // These strings own the characters that info points to, so a Request has to stay in place,
    // with its strings unchanged, for as long as the library may read the records. A test changes
    // them before it calls fill().
    std::string strAlias = "SAMPLE", strType = "0", strInstance = "db2inst1", strTime, strSeq = "0", strAction = "R";
    int16_t sNode = 0;
    DB2_info info{};
    Init_input input{};
    Init_output output{};
    Return_code rc{};

    // Rebuilds the records from the current strings and returns the input for init. The output is
    // cleared too, so a pVendorCB left by an earlier init cannot pass for the result of the next
    // one; rc keeps its old value.
    Init_input* fill()
    {
        info = {};
        info.action = strAction.data();
        info.alias = strAlias.data();
        info.type = strType.data();
        info.db2instance = strInstance.data();
        info.timestamp = strTime.data();
        info.sequence = strSeq.data();
        info.nodeNum = sNode;
        info.max_bytes_per_txn = 4096;
        input = {};
        input.DB2_session = &info;
        input.num_sessions = 1;
        output = {};
        return &input;
    }
};

class StandInStorage : public ::testing::Test
{
protected:
    // Each test gets an empty directory of its own, and the fault list and call log are cleared so
    // that settings inherited from the environment cannot change its results.
    void SetUp() override
    {
        // A skip here leaves SetUp at once and the test body does not run, but TearDown still
        // does, with strDir empty.
        if (_library().pvHandle == nullptr)
            GTEST_SKIP() << "cannot load " << ZAL_VENDOR_LIB << ": " << dlerror();
        strDir = makeTempDir("/tmp/zalvend");
        ASSERT_FALSE(strDir.empty());
        setenv("ZALVENDOR_DIR", strDir.c_str(), 1);
        unsetenv("ZALVENDOR_FAULTS");
        unsetenv("ZALVENDOR_CALLLOG");
    }

    void TearDown() override
    {
        unsetenv("ZALVENDOR_DIR");
        unsetenv("ZALVENDOR_FAULTS");
        unsetenv("ZALVENDOR_CALLLOG");
        // An empty strDir means SetUp made no directory, so there is nothing to remove.
        if (!strDir.empty())
            std::system(("rm -rf " + strDir).c_str());
    }

    void write(const std::string& strName, size_t uSize)
    {
        std::ofstream(strDir + "/" + strName, std::ios::binary) << _content(strName, uSize);
    }

    // Reads the whole object in buffers of uBuffer bytes; the results of
    // the gets go to pviResults.
    std::string readAll(Request* preq, uint32_t uBuffer, std::vector<int>* pviResults = nullptr)
    {
        // Reading starts wherever the session stands, so a caller that has already taken a header
        // gets the rest of the object.
        const Library& lib = _library();
        std::vector<char> vBuffer(uBuffer);
        std::string str;
        // The bound turns a library that never reports the end into a failed comparison instead of
        // a hang.
        for (int i = 0; i < 1000; i++) {
            // A new record for each get starts with an actual size of 0, so a call that sets no
            // size adds no bytes to the text.
            Data data{0, uBuffer, 0, vBuffer.data(), nullptr};
            int iRc = lib.get(preq->output.pVendorCB, &data, &preq->rc);
            if (pviResults)
                pviResults->push_back(iRc);
            // The bytes are appended before the result is looked at, because the last data can
            // arrive together with the end: 700 bytes in buffers of 256 come as 256, 256 and 188,
            // the last with a result other than SQLUV_MORE_DATA.
            str.append(vBuffer.data(), data.actual_buff_size);
            if (iRc != SQLUV_MORE_DATA)
                break;
        }
        return str;
    }

    std::string strDir;
};

TEST_F(StandInStorage, ExportsOnlyItsFiveEntriesByName)
{
    const Library& lib = _library();
    for (auto pv : {(void*)lib.init, (void*)lib.get, (void*)lib.put, (void*)lib.del, (void*)lib.end})
        EXPECT_NE(pv, nullptr);
    EXPECT_EQ(dlsym(lib.pvHandle, "standinFaultCheck"), nullptr);
}

TEST_F(StandInStorage, InitOpensTheSequenceOfTheNewestMatchingBackup)
{
    // The sequence in a file name is one above the one requested, so "0" asks for .001. The last
    // two names carry the latest time of all but have a two-digit sequence and a prefixed database
    // name: a loose match would choose them and fail the first case.
    const char* const apzcFiles[] = {
        "SAMPLE.0.db2inst1.NODE0000.CATN0000.20240101000000.001",
        "SAMPLE.0.db2inst1.NODE0000.CATN0000.20240101000000.002",
        "SAMPLE.0.db2inst1.NODE0000.CATN0000.20240202000000.001",
        "SAMPLE.0.db2inst1.NODE0001.CATN0000.20240101000000.001",
        "SAMPLE.3.db2inst1.NODE0000.CATN0000.20250101000000.001",
        "OTHER.0.db2inst1.NODE0000.CATN0000.20250101000000.001",
        "SAMPLE.0.db2inst1.NODE0000.CATN0000.20990101000000.01",
        "xSAMPLE.0.db2inst1.NODE0000.CATN0000.20990101000000.001",
    };
    for (const char* pzc : apzcFiles)
        write(pzc, 700);
    struct Case
    {
        const char* pzcTime;
        const char* pzcSeq;
        int16_t sNode;
        const char* pzcType;
        int iRc;
        const char* pzcFile;
        int iObjects;
    };
    // A time may be a prefix, and the newest backup that matches it is chosen before the sequence
    // is looked for. "2024" fits two backups and gives 20240202000000; an empty time with sequence
    // "1" finds nothing, since that newest backup has only .001, although the older one has a
    // .002.
    const Case cases[] = {
        {"", "0", 0, "0", SQLUV_OK, apzcFiles[2], 1},
        {"20240101", "1", 0, "0", SQLUV_OK, apzcFiles[1], 2},
        {"20240101000000", "0", 0, "0", SQLUV_OK, apzcFiles[0], 2},
        {"2024", "0", 0, "0", SQLUV_OK, apzcFiles[2], 1},
        {"", "0", 1, "0", SQLUV_OK, apzcFiles[3], 1},
        {"", "0", 0, "3", SQLUV_OK, apzcFiles[4], 1},
        {"", "1", 0, "0", SQLUV_OBJ_NOT_FOUND, nullptr, 0},
        {"2023", "0", 0, "0", SQLUV_OBJ_NOT_FOUND, nullptr, 0},
        {"", "0", 2, "0", SQLUV_OBJ_NOT_FOUND, nullptr, 0},
    };
    const Library& lib = _library();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcTime) + " seq " + c.pzcSeq + " node " + std::to_string(c.sNode));
        Request req;
        req.strTime = c.pzcTime;
        req.strSeq = c.pzcSeq;
        req.sNode = c.sNode;
        req.strType = c.pzcType;
        ASSERT_EQ(lib.init(req.fill(), &req.output, &req.rc), c.iRc);
        EXPECT_EQ(req.rc.return_code, c.iRc);
        // A refused init leaves no session to read or end.
        if (c.iRc != SQLUV_OK)
            continue;
        ASSERT_NE(req.output.vendor_session, nullptr);
        EXPECT_EQ(req.output.vendor_session->num_objects_in_backup, c.iObjects);
        // The content is made from the file's name, so equal bytes also prove which file was
        // opened.
        EXPECT_EQ(readAll(&req, 256), _content(c.pzcFile, 700));
        EXPECT_EQ(lib.end(SQLUV_COMMIT, req.output.pVendorCB, &req.output, &req.rc), SQLUV_OK);
        EXPECT_EQ(req.output.pVendorCB, nullptr);
    }
}

TEST_F(StandInStorage, GetDeliversBuffersUntilTheEndOfTheObject)
{
    struct Case
    {
        size_t uSize;
        std::vector<int> viResults;
        std::vector<uint32_t> vuSizes;
    };
    // 10000 bytes are two full buffers and 1808 more, which arrive with the end. 8192 bytes fill
    // two buffers exactly, and the end is reported only by a third get without data; an empty
    // object reports it at the first get.
    const Case cases[] = {
        {10000, {SQLUV_MORE_DATA, SQLUV_MORE_DATA, SQLUV_ENDOFMEDIA}, {4096, 4096, 1808}},
        {8192, {SQLUV_MORE_DATA, SQLUV_MORE_DATA, SQLUV_ENDOFMEDIA_NO_DATA}, {4096, 4096, 0}},
        {0, {SQLUV_ENDOFMEDIA_NO_DATA}, {0}},
    };
    const Library& lib = _library();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uSize);
        const std::string strName = "SAMPLE.0.db2inst1.NODE0000.CATN0000.20240101000000.001";
        // The same name is used for each case, and opening the stream truncates the previous,
        // possibly longer, file.
        write(strName, c.uSize);
        Request req;
        ASSERT_EQ(lib.init(req.fill(), &req.output, &req.rc), SQLUV_OK);
        std::vector<char> vBuffer(4096);
        std::vector<int> viResults;
        std::vector<uint32_t> vuSizes;
        int iRc = SQLUV_MORE_DATA;
        while (iRc == SQLUV_MORE_DATA && viResults.size() < 10) {
            // The actual size starts at 99 so that a get without data has to set it to 0 itself.
            Data data{0, 4096, 99, vBuffer.data(), nullptr};
            iRc = lib.get(req.output.pVendorCB, &data, &req.rc);
            viResults.push_back(iRc);
            vuSizes.push_back(data.actual_buff_size);
        }
        EXPECT_EQ(viResults, c.viResults);
        EXPECT_EQ(vuSizes, c.vuSizes);
        EXPECT_EQ(lib.end(SQLUV_ABORT, req.output.pVendorCB, &req.output, &req.rc), SQLUV_OK);
    }
}

TEST_F(StandInStorage, InjectedResultsReplaceTheCallsAndShortenReads)
{
    const std::string strName = "SAMPLE.0.db2inst1.NODE0000.CATN0000.20240101000000.001";
    write(strName, 10000);
    const std::string strAll = _content(strName, 10000);
    // Each entry names a call, which of its calls is meant, and the result to give, with an
    // optional byte count after the colon; the list mixes ';' and ',' as separators. Calls are
    // counted per entry point: the first init below succeeds and the second answers 5.
    setenv("ZALVENDOR_FAULTS", "sqluvget@2=15:100;sqluvint@2=5,sqluvend@1=25", 1);
    const Library& lib = _library();
    Request req;
    ASSERT_EQ(lib.init(req.fill(), &req.output, &req.rc), SQLUV_OK);
    std::vector<char> vBuffer(4096);
    Data data{0, 4096, 0, vBuffer.data(), nullptr};
    EXPECT_EQ(lib.get(req.output.pVendorCB, &data, &req.rc), SQLUV_MORE_DATA);
    EXPECT_EQ(std::string(vBuffer.data(), 4096), strAll.substr(0, 4096));
    // the second get delivers 100 bytes and answers the end of the object
    EXPECT_EQ(lib.get(req.output.pVendorCB, &data, &req.rc), 15);
    EXPECT_EQ(req.rc.return_code, 15);
    ASSERT_EQ(data.actual_buff_size, 100u);
    EXPECT_EQ(std::string(vBuffer.data(), 100), strAll.substr(4096, 100));
    // The session goes on after the injected result, and the short read moved it by only the 100
    // bytes delivered: 4096 + 100 = 4196. The buffer then ends at 8292 of 10000, so more data
    // remains.
    EXPECT_EQ(lib.get(req.output.pVendorCB, &data, &req.rc), SQLUV_MORE_DATA);
    EXPECT_EQ(std::string(vBuffer.data(), 4096), strAll.substr(4196, 4096));
    // a failed end still ends the session (the sanitizer build sees a leak)
    EXPECT_EQ(lib.end(SQLUV_COMMIT, req.output.pVendorCB, &req.output, &req.rc), SQLUV_IO_ERROR);

    Request req2;
    EXPECT_EQ(lib.init(req2.fill(), &req2.output, &req2.rc), SQLUV_NO_DEV_AVAIL);
    EXPECT_EQ(req2.output.pVendorCB, nullptr);
    // a new list counts from the start again
    setenv("ZALVENDOR_FAULTS", "sqluvint@1+=11", 1);
    // The "1+" covers the first call and those after it, so both rounds fail.
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(lib.init(req2.fill(), &req2.output, &req2.rc), SQLUV_INIT_FAILED);
    unsetenv("ZALVENDOR_FAULTS");
    ASSERT_EQ(lib.init(req2.fill(), &req2.output, &req2.rc), SQLUV_OK);
    EXPECT_EQ(lib.end(SQLUV_COMMIT, req2.output.pVendorCB, &req2.output, &req2.rc), SQLUV_OK);
}

TEST_F(StandInStorage, CallLogHasOneLinePerCallWithTheProcess)
{
    write("SAMPLE.0.db2inst1.NODE0000.CATN0000.20240101000000.001", 5000);
    const std::string strLog = strDir + "/calls.log";
    setenv("ZALVENDOR_CALLLOG", strLog.c_str(), 1);
    const Library& lib = _library();
    Request req;
    ASSERT_EQ(lib.init(req.fill(), &req.output, &req.rc), SQLUV_OK);
    // 5000 bytes in buffers of 4096 take two gets, 4096 and then 904, which gives the two sqluvget
    // lines expected below.
    readAll(&req, 4096);
    lib.end(SQLUV_COMMIT, req.output.pVendorCB, &req.output, &req.rc);
    std::istringstream in(readFile(strLog));
    std::vector<std::string> vstrCalls;
    for (std::string strLine; std::getline(in, strLine);) {
        std::istringstream line(strLine);
        long lPid = 0;
        std::string strCall;
        // Only the first two fields of a line are checked, the process number and the name of the
        // call; whatever follows is ignored.
        line >> lPid >> strCall;
        EXPECT_EQ(lPid, static_cast<long>(getpid()));
        vstrCalls.push_back(strCall);
    }
    EXPECT_EQ(vstrCalls, (std::vector<std::string>{"sqluvint", "sqluvget", "sqluvget", "sqluvend"}));
    struct stat st;
    ASSERT_EQ(stat(strLog.c_str(), &st), 0);
    // The mask leaves the permission bits: the log may be read and written by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(StandInStorage, RefusesWhatItCannotServe)
{
    write("SAMPLE.0.db2inst1.NODE0000.CATN0000.20240101000000.001", 100);
    const Library& lib = _library();
    struct Case
    {
        const char* pzcWhat;
        const char* pzcAction;
        const char* pzcSeq;
        const char* pzcDir; // null: unset
        int iRc;
    };
    const std::string strMissing = strDir + "/none";
    // Each case spoils one thing and keeps the rest valid, with a matching image in strDir, so the
    // result can come only from that one thing. A directory that is not named and one that does
    // not exist give different results.
    const Case cases[] = {
        {"a write", "W", "0", strDir.c_str(), SQLUV_INV_ACTION},
        {"a bad sequence", "R", "x1", strDir.c_str(), SQLUV_INIT_FAILED},
        {"no directory named", "R", "0", nullptr, SQLUV_INIT_FAILED},
        {"a missing directory", "R", "0", strMissing.c_str(), SQLUV_NO_DEV_AVAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        if (c.pzcDir)
            setenv("ZALVENDOR_DIR", c.pzcDir, 1);
        else
            unsetenv("ZALVENDOR_DIR");
        Request req;
        req.strAction = c.pzcAction;
        req.strSeq = c.pzcSeq;
        EXPECT_EQ(lib.init(req.fill(), &req.output, &req.rc), c.iRc);
        EXPECT_EQ(req.output.pVendorCB, nullptr);
    }
    // The last case left the variable on the missing directory, and the init below needs the real
    // one.
    setenv("ZALVENDOR_DIR", strDir.c_str(), 1);
    Return_code rc{};
    char ac[16];
    Data data{0, sizeof(ac), 0, ac, nullptr};
    EXPECT_EQ(lib.get(nullptr, &data, &rc), SQLUV_INV_DEV_HANDLE);
    EXPECT_EQ(lib.end(SQLUV_COMMIT, nullptr, nullptr, &rc), SQLUV_INV_DEV_HANDLE);
    // Put and del are tried while a valid read session is open, so their refusal is not caused by
    // a bad handle.
    Request req;
    ASSERT_EQ(lib.init(req.fill(), &req.output, &req.rc), SQLUV_OK);
    EXPECT_EQ(lib.put(req.output.pVendorCB, &data, &rc), SQLUV_INV_ACTION);
    EXPECT_EQ(lib.del(&req.input, &req.output, &rc), SQLUV_INV_ACTION);
    Data nobuf{0, 16, 0, nullptr, nullptr};
    EXPECT_EQ(lib.get(req.output.pVendorCB, &nobuf, &rc), SQLUV_BUFF_SIZE);
    // an unknown action still ends the session
    EXPECT_EQ(lib.end(7, req.output.pVendorCB, &req.output, &rc), SQLUV_INV_ACTION);
}

TEST_F(StandInStorage, ServesTheBuilderImageFilesByteForByte)
{
    // Two partitions with two sequences each give four image files. The build is cached under its
    // name and shared between processes, so the test only reads it; TearDown removes strDir alone.
    BuilderDatabase db = builderDatabase("vendor-images", R"JSON({
      "instance": "db2inst1", "database": "SAMPLE",
      "partitions": [{"number": 0}, {"number": 2}],
      "tablespaces": [{"name": "TS", "type": "DMS", "extentsize": 2}],
      "tables": [{"name": "T", "tablespace": "TS",
                  "columns": [{"name": "K", "type": "INTEGER"}, {"name": "V", "type": "VARCHAR(20)"}],
                  "generate": {"count": 300, "seed": 1}}],
      "backup": {"sequences": 2, "buffer_size": 73728, "piece_pages": 2, "dir": "img"}})JSON");
    ASSERT_EQ(db.strFail, "");
    const std::string strOut = db.strOut;
    setenv("ZALVENDOR_DIR", (strOut + "/img").c_str(), 1);
    const Library& lib = _library();
    for (int16_t sNode : {0, 2}) {
        for (int iSeq : {0, 1}) {
            SCOPED_TRACE(std::to_string(sNode) + "/" + std::to_string(iSeq));
            char acName[128];
            // Partition 2 with sequence 1 gives
            // SAMPLE.0.db2inst1.NODE0002.CATN0000.20051128134530.002.
            std::snprintf(acName, sizeof(acName), "SAMPLE.0.db2inst1.NODE%04d.CATN0000.20051128134530.%03d", sNode,
                          iSeq + 1);
            const std::string strFile = readFile(strOut + "/img/" + acName);
            // The file must be longer than the header, or the first get could not answer
            // SQLUV_MORE_DATA.
            ASSERT_GT(strFile.size(), 4096u);
            Request req;
            req.sNode = sNode;
            req.strSeq = std::to_string(iSeq);
            ASSERT_EQ(lib.init(req.fill(), &req.output, &req.rc), SQLUV_OK);
            EXPECT_EQ(req.output.vendor_session->num_objects_in_backup, 2);
            // the media header first, then whole buffers, as a reader asks
            std::vector<char> vHeader(4096);
            Data data{0, 4096, 0, vHeader.data(), nullptr};
            ASSERT_EQ(lib.get(req.output.pVendorCB, &data, &req.rc), SQLUV_MORE_DATA);
            std::string strGot(vHeader.data(), data.actual_buff_size);
            // The explicit length keeps the terminating zero in the comparison; without it the
            // string would stop after six characters.
            EXPECT_EQ(strGot.substr(16, 7), std::string("SAMPLE\0", 7));
            std::vector<int> viResults;
            strGot += readAll(&req, 73728, &viResults);
            EXPECT_EQ(strGot, strFile);
            EXPECT_EQ(viResults.back(), SQLUV_ENDOFMEDIA_NO_DATA);
            // After the header the file is a whole number of buffers, so one more get is needed to
            // learn of the end. A file of 4096 + 2 * 73728 = 151552 bytes gives three results: two
            // with data and one without.
            EXPECT_EQ(viResults.size(), (strFile.size() - 4096) / 73728 + 1);
            EXPECT_EQ(lib.end(SQLUV_COMMIT, req.output.pVendorCB, &req.output, &req.rc), SQLUV_OK);
        }
    }
}

} // namespace
