// Backup images made by the test-database builder, once per build tree, and
// what the backup tests build around them: BACKUP and BACKUPCAT tasks under a
// PARMLIB task, the builder's manifest of every object, and a reader of every
// image object through sessions of a handle (in threads, or in child
// processes), as the dispatcher will run them.
#pragma once

#include "image_source.h"
#include "builder_db.h"
#include "files.h"
#include "msgs_capture.h"
#include "process_run.h"
#include "vrkbk.h"
#include "vrkbk_int.h"

#include "ochar.h"
#include "ochaine.h"
#include "olist.h"
#include "omsgs.h"
#include "ostack.h"
#include "othread.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

// Replies compare whole: the library's result and the failure to carry it.
inline bool operator==(const pbkReply& a, const pbkReply& b)
{
    return a.iStorage == b.iStorage && a.ulRc == b.ulRc;
}
inline void PrintTo(const pbkReply& r, std::ostream* os)
{
    *os << "{storage " << r.iStorage << ", code 0x" << std::hex << r.ulRc << std::dec << "}";
}

// Two databases of one partition each. "bk": an SMS catalog, an SMS
// tablespace with LOB data and a DMS tablespace of two containers (with a
// stripe map), backed up in every form the reader meets and once per fault.
// "dmscat": a DMS catalog of an older release, the boot page at the end.
inline const char* const kBackupDescription = R"JSON({
  "instance": "db2inst1", "database": "BKDB", "codepage": 1208,
  "tablespaces": [
    {"name": "USERSPACE1", "type": "SMS", "pagesize": 4096, "extentsize": 2, "containers": ["s0", "s1"]},
    {"name": "DMSDATA", "type": "DMS", "pagesize": 4096, "extentsize": 2, "containers": ["d0", "d1"]}],
  "tables": [
    {"schema": "S", "name": "T1", "tablespace": "USERSPACE1",
     "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "V", "type": "VARCHAR(40)"},
                 {"name": "C", "type": "CLOB(3K)"}],
     "generate": {"count": 60, "seed": 1}},
    {"schema": "S", "name": "T2", "tablespace": "DMSDATA",
     "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "L", "type": "LONG VARCHAR"}],
     "generate": {"count": 60, "seed": 2}}],
  "backup": [
    {"timestamp": "20240101000000", "dir": "plain"},
    {"timestamp": "20240102000000", "dir": "multi", "sequences": 3, "piece_pages": 2},
    {"timestamp": "20240103000000", "dir": "zip", "sequences": 3, "compress": true, "buffer_size": 65536,
     "piece_pages": 4},
    {"timestamp": "20240104000000", "dir": "legacy", "legacy_buffer_size": true,
     "control_record_pieces": [32768, 16384, 16384]},
    {"timestamp": "20240105000000", "dir": "small", "buffer_size": 16384},
    {"timestamp": "20240106000000", "dir": "big", "buffer_size": 1048576},
    {"timestamp": "20240107000000", "dir": "noboot", "sequences": 2, "sysboot": "omit"},
    {"timestamp": "20240108000000", "dir": "f_eye",
     "faults": [{"fault": "bad_eyecatcher", "type": "SQLUTABLESPACETABLE", "tablespace": 0}]},
    {"timestamp": "20240109000000", "dir": "f_past",
     "faults": [{"fault": "object_past_buffer", "object": 0, "excess": 100}]},
    {"timestamp": "20240110000000", "dir": "f_trunc",
     "faults": [{"fault": "truncated_object", "type": "SQLUTABLESPACETABLE", "tablespace": 2, "keep": 1000}]},
    {"timestamp": "20240111000000", "dir": "f_cs", "faults": [{"fault": "wrong_codeset"}]},
    {"timestamp": "20240112000000", "dir": "f_miss", "sequences": 3, "sysboot": "last",
     "faults": [{"fault": "missing_sequence", "sequence": 2}]},
    {"timestamp": "20240113000000", "dir": "f_cr_containers",
     "faults": [{"fault": "control_record", "tablespace": 3, "field": "containers", "value": 5000}]},
    {"timestamp": "20240114000000", "dir": "f_cr_list",
     "faults": [{"fault": "control_record", "tablespace": 3, "field": "container_list", "value": 40}]},
    {"timestamp": "20240115000000", "dir": "f_cr_ranges",
     "faults": [{"fault": "control_record", "tablespace": 3, "field": "range_entries", "value": 100000}]},
    {"timestamp": "20240116000000", "dir": "f_cr_stripe",
     "faults": [{"fault": "control_record", "tablespace": 3, "field": "stripe_width", "value": 7}]},
    {"timestamp": "20240117000000", "dir": "f_data", "sequences": 2,
     "faults": [{"fault": "truncated_object", "sequence": 2, "type": "SQLUDMSTABLESPACEDATA", "keep": 700}]},
    {"timestamp": "20240118000000", "dir": "fz_zip", "sequences": 2, "compress": true, "buffer_size": 32768},
    {"timestamp": "20240119000000", "dir": "fz_legacy", "legacy_buffer_size": true, "buffer_size": 16384},
    {"timestamp": "20240120000000", "dir": "pages", "sequences": 4, "piece_pages": 1, "sysboot": "last"}]
})JSON";

inline const char* const kDmsCatalogDescription = R"JSON({
  "instance": "db2inst9", "database": "OLDCAT", "alias": "OLDA", "codepage": 850, "release": "0x0900",
  "tablespaces": [
    {"name": "SYSCATSPACE", "id": 0, "type": "DMS", "pagesize": 4096, "extentsize": 4, "containers": ["cat0"]},
    {"name": "DATA", "type": "SMS", "pagesize": 8192, "extentsize": 2, "containers": ["t0"]}],
  "tables": [
    {"schema": "O", "name": "T", "tablespace": "DATA",
     "columns": [{"name": "K", "type": "INTEGER", "not_null": true}], "generate": {"count": 40, "seed": 6}}],
  "backup": [{"timestamp": "19990101000000", "sequences": 2, "sysboot": "last", "dir": "old"},
             {"timestamp": "19990102000000", "buffer_size": 16384, "dir": "fz_old"}]
})JSON";

// A database of the builder, built once per build tree and shared by every
// test process (builder_db.h).
struct BuiltDatabase
{
    std::string strOut;
    std::string strFail;

    BuiltDatabase(const char* pzcName, const char* pzcDescription)
    {
        BuilderDatabase db = builderDatabase(std::string("backup-") + pzcName, pzcDescription);
        strOut = db.strOut;
        strFail = db.strFail;
    }

    std::string dir(const std::string& strBackup) const { return strOut + "/" + strBackup; }
};

inline const BuiltDatabase& backupDatabase()
{
    static BuiltDatabase db("bk", kBackupDescription);
    return db;
}

inline const BuiltDatabase& dmsCatalogDatabase()
{
    static BuiltDatabase db("dmscat", kDmsCatalogDescription);
    return db;
}

// One object as the builder's manifest, or a reading, lists it.
struct ListedObject
{
    int iSequence = 0; // from 1
    uint64_t ullPos = 0;
    int iType = 0;
    int iToken = 0;
    int iTbspace = 0;
    uint32_t ulOffset = 0;
    uint32_t ulObjSize = 0;
    uint32_t ulExpanded = 0;
    int boCompressed = 0;
    std::string strName;

    bool operator<(const ListedObject& o) const
    {
        return std::tie(iSequence, ullPos) < std::tie(o.iSequence, o.ullPos);
    }
    bool operator==(const ListedObject& o) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ListedObject& o)
{
    return os << "{seq " << o.iSequence << " pos " << o.ullPos << " type " << o.iType << " token " << o.iToken << " ts "
              << o.iTbspace << " offset " << o.ulOffset << " size " << o.ulObjSize << " expanded " << o.ulExpanded
              << (o.boCompressed ? " compressed" : "") << " '" << o.strName << "'}";
}

// The manifest of the backup in the directory, and its catalog file ids.
struct Manifest
{
    std::vector<ListedObject> objects;
    int aiCatalogIds[3] = {0, 0, 0}; // SYSTABLES, SYSCOLUMNS, SYSTABLESPACES
    int iSequences = 0;
    int iBufferSize = 0;
};

inline Manifest backupManifest(const BuiltDatabase& db, const std::string& strBackup)
{
    // Per process: parallel test processes share the database.
    std::string strSuffix = std::to_string(getpid());
    std::string strScript = db.strOut + "/../manifest_" + strBackup + "_" + strSuffix + ".py";
    std::ofstream(strScript, std::ios::trunc)
        << "import json, sys\n"
           "m = json.load(open(sys.argv[1]))\n"
           "b = [x for x in m['backups'] if x['dir'].endswith('/' + sys.argv[2])][0]\n"
           "ids = b['catalog']['file_ids']\n"
           "print(ids['SYSTABLES'], ids['SYSCOLUMNS'], ids['SYSTABLESPACES'], b['sequences'], b['buffer_size'])\n"
           "for f in b['files']:\n"
           "    for o in f['objects']:\n"
           "        print(f['sequence'], o['pos'], o['type'], o['token'], o['tablespace'], o['offset'],\n"
           "              o['objsize'], o['expanded'], int(o['compressed']), o['name'] or '-')\n";
    std::string strOut = db.strOut + "/../manifest_" + strBackup + "_" + strSuffix + ".txt";
    std::string strCmd =
        "/usr/bin/python3 " + strScript + " " + db.strOut + "/backup.json " + strBackup + " > " + strOut;
    Manifest manifest;
    if (std::system(strCmd.c_str()) != 0)
        return manifest;
    std::istringstream in(readFile(strOut));
    std::filesystem::remove(strScript);
    std::filesystem::remove(strOut);
    in >> manifest.aiCatalogIds[0] >> manifest.aiCatalogIds[1] >> manifest.aiCatalogIds[2] >> manifest.iSequences >>
        manifest.iBufferSize;
    ListedObject o;
    while (in >> o.iSequence >> o.ullPos >> o.iType >> o.iToken >> o.iTbspace >> o.ulOffset >> o.ulObjSize >>
           o.ulExpanded >> o.boCompressed >> o.strName) {
        if (o.strName == "-")
            o.strName.clear();
        manifest.objects.push_back(o);
    }
    return manifest;
}

// ---------------------------------------------------------------------------
// Tasks.

inline ochar* backupText(const std::string& str)
{
    return ocharCreateFromFixed(str.data(), static_cast<int>(str.size()), OCHAR_CCSID_850);
}

inline void* _backupCloneText(void* pv)
{
    return ocharClone(static_cast<const ochar*>(pv));
}

inline void _backupDestroyText(void* pv)
{
    ocharDestroy(static_cast<ochar*>(pv));
}

// A list of directory names, as the parser makes the one of FROM.
inline olist* backupDirList(const std::vector<std::string>& dirs)
{
    olist* plist = olistCreateRef(_backupCloneText, _backupDestroyText);
    for (const std::string& dir : dirs)
        olistAppend(plist, olistCreateRefItem(plist, OLIST_REF_OWNED, backupText(dir)));
    return plist;
}

// A BACKUP (or BACKUPCAT) task owned by a PARMLIB task with the installation
// defaults; the task's options are added by the test.
class BackupTask
{
public:
    explicit BackupTask(bool boCatalog = false, const char* pzcAlias = "BKDB", const char* pzcInstance = "db2inst1")
    {
        tokenInitKeyword();
        ptaskParmlib = vrktaskCreateNamed(gapnameTotalToken[TOKEN_PARMLIB]);
        ptask = vrktaskCreateNamed(gapnameTotalToken[boCatalog ? TOKEN_BACKUPCAT : TOKEN_BACKUP]);
        EXPECT_EQ(vrktaskAddSubTask(ptaskParmlib, ptask), 0);
        parmlib(vrkatomCreateInteger(gapnameTotalToken[TOKEN_PTK009], 1, nullptr, nullptr));
        parmlib(vrkatomCreateInteger(gapnameTotalToken[TOKEN_PTK010], 0, nullptr, nullptr));
        parmlib(vrkatomCreateInteger(gapnameTotalToken[TOKEN_BUFSIZE], 0x400000, nullptr, nullptr));
        parmlib(vrkatomCreateChar(gapnameTotalToken[TOKEN_STAGEDIR], backupText("/tmp"), nullptr, nullptr));
        parmlib(vrkatomCreateChar(gapnameTotalToken[TOKEN_INSTANCE_NAME], backupText(pzcInstance), nullptr, nullptr));
        text(TOKEN_DATABASE, pzcAlias);
    }
    ~BackupTask() { vrktaskDestroy(ptaskParmlib); }
    BackupTask(const BackupTask&) = delete;
    BackupTask& operator=(const BackupTask&) = delete;

    void parmlib(vrkatom* patom) { EXPECT_EQ(vrktaskAddAtom(ptaskParmlib, patom), 0u); }
    void add(vrkatom* patom) { EXPECT_EQ(vrktaskAddAtom(ptask, patom), 0u); }
    BackupTask& text(int iToken, const std::string& str)
    {
        add(vrkatomCreateChar(gapnameTotalToken[iToken], backupText(str), nullptr, nullptr));
        return *this;
    }
    BackupTask& integer(int iToken, int32_t i)
    {
        add(vrkatomCreateInteger(gapnameTotalToken[iToken], i, nullptr, nullptr));
        return *this;
    }
    BackupTask& from(const std::vector<std::string>& dirs)
    {
        add(vrkatomCreate(gapnameTotalToken[TOKEN_FROM], AT_OLIST, 0, reinterpret_cast<uintptr_t>(backupDirList(dirs)),
                          nullptr, nullptr));
        return *this;
    }
    // USE TSM with the stand-in storage library in place of the product's.
    BackupTask& useTsm(int32_t iSessions)
    {
        integer(TOKEN_USE, EBCDIC_TSM);
        parmlib(vrkatomCreateChar(gapnameTotalToken[TOKEN_TSM], backupText(ZAL_VENDOR_LIB), nullptr, nullptr));
        return integer(TOKEN_SESSIONS, iSessions);
    }

    vrktask* ptaskParmlib = nullptr;
    vrktask* ptask = nullptr;
};

// ---------------------------------------------------------------------------
// Reading every image object through sessions.

struct SessionReading
{
    uint32_t ulRc = 0; // the first failing session's result
    std::vector<ListedObject> objects;
    std::vector<uint32_t> decompressed; // per object: the length its data decompressed to
    int iSessions = 0;
    std::vector<pid_t> children; // of child-process sessions, as they were started
    std::vector<SysvObject> ipc; // System V objects the reading made
};

namespace backup_detail {

struct SessionWork
{
    SessionReading* preading;
    std::mutex mutex;
};

// Each object the sessions walk, with the image object (from 1) it lies in.
inline uint32_t listObject(pbkSession* psession, uint32_t ulStoredSize, void* pv)
{
    auto* pwork = static_cast<SessionWork*>(pv);
    const pbkObject& object = psession->object;
    ListedObject o;
    o.iSequence = static_cast<int>(psession->pData->obj_num) + 1;
    o.ullPos = object.ullPosition;
    o.iType = object.ucType;
    o.iToken = object.usToken;
    o.iTbspace = object.iTbspaceId;
    o.ulOffset = object.ulOffset;
    o.ulObjSize = ulStoredSize;
    o.ulExpanded = object.ulExpandedSize;
    o.boCompressed = (object.usFlags & OBJ_F_COMPRESSED) != 0;
    o.strName.assign(object.pcName, object.ulNameLen);
    std::lock_guard<std::mutex> lock(pwork->mutex);
    pwork->preading->objects.push_back(o);
    pwork->preading->decompressed.push_back(object.ulObjSize);
    return 0;
}

// The handle's mutex keeps the reports of the sessions apart.
inline void noteSession(const pbkSessionReport* preport, void* pv)
{
    SessionReading* preading = static_cast<SessionWork*>(pv)->preading;
    preading->iSessions++;
    if (preport->pidChild != 0)
        preading->children.push_back(preport->pidChild);
    // The start-up set is the pass's: every session names it.
    if (preport->iSemStartup != -1 && preport->iSession == 0)
        preading->ipc.push_back({"sem", preport->iSemStartup});
    if (preport->iShmId != -1)
        preading->ipc.push_back({"shm", preport->iShmId});
    for (int32_t iSem : {preport->iSemRequest, preport->iSemReply})
        if (iSem != -1)
            preading->ipc.push_back({"sem", iSem});
}

} // namespace backup_detail

// Reads the whole image with min(sessions wanted, image objects) sessions,
// through the dispatcher's own pass.
inline SessionReading readWithSessions(pbk* pbk)
{
    SessionReading reading;
    backup_detail::SessionWork work{&reading, {}};
    vrkbkInit(pbk, 0);
    const pbkPass pass = {backup_detail::listObject, &work, backup_detail::noteSession, nullptr};
    reading.ulRc = _vrkbkRunPass(pbk, &pass, true);
    // One order for the comparison: by sequence and position.
    std::vector<size_t> order(reading.objects.size());
    for (size_t ul = 0; ul < order.size(); ul++)
        order[ul] = ul;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return reading.objects[a] < reading.objects[b]; });
    SessionReading sorted = reading;
    for (size_t ul = 0; ul < order.size(); ul++) {
        sorted.objects[ul] = reading.objects[order[ul]];
        sorted.decompressed[ul] = reading.decompressed[order[ul]];
    }
    return sorted;
}

// Whether none of the System V objects exists any more (the machine's other
// objects come and go with the tests that run beside).
inline bool sysvAllGone(const std::vector<SysvObject>& objects)
{
    for (const SysvObject& object : objects)
        if (sysvExists(object))
            return false;
    return true;
}

// Whether the process still has the child (a zombie counts as gone).
inline bool processAlive(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string strStat;
    if (!std::getline(in, strStat))
        return false;
    size_t ul = strStat.rfind(')');
    return ul != std::string::npos && ul + 2 < strStat.size() && strStat[ul + 2] != 'Z';
}

// The environment of every backup test: TOPZAL names the build tree, where
// the stand-in decompression library lies as an installation keeps it.
class BackupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TOPZAL", ZAL_BINARY_DIR, 1);
        unsetenv("ZALVENDOR_FAULTS");
        unsetenv("ZALCOMPR_FAULTS");
    }
    void TearDown() override
    {
        unsetenv("ZALVENDOR_DIR");
        unsetenv("ZALVENDOR_FAULTS");
        unsetenv("ZALCOMPR_FAULTS");
    }
};
