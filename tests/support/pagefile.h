// Test databases for the page layer: the builder's database of a description,
// shared through the build tree's cache or built privately for a test that
// changes its files, loads the pages of an SMS table from its .DAT files (one
// per container, extents striped over the containers), and serves them to an
// access object through its two page-source slots, as a container page source
// would: pages in object-page order, sector bits restored on delivery.
#pragma once

#include "builder_db.h"
#include "vrkts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

inline std::string zalSourceDir()
{
    const char* pzc = std::getenv("ZAL_SOURCE_DIR");
#ifdef ZAL_SOURCE_DIR
    if (pzc == nullptr)
        pzc = ZAL_SOURCE_DIR;
#endif
    return pzc != nullptr ? pzc : ".";
}

// Runs a shell command; its standard output and error, and the exit status.
inline std::string runCommand(const std::string& command, int* piStatus)
{
    std::string out;
    FILE* pfile = popen((command + " 2>&1").c_str(), "r");
    if (pfile == nullptr) {
        *piStatus = -1;
        return out;
    }
    char ac[4096];
    size_t n;
    while ((n = fread(ac, 1, sizeof ac, pfile)) > 0)
        out.append(ac, n);
    *piStatus = pclose(pfile);
    return out;
}

// One built database of a description, with the edits (a Python program run
// with the path of its catalog database) when given. A shared one comes from
// the build tree's cache and is only read; a private one lies in a temporary
// directory that goes with the object.
class TestDatabase
{
public:
    enum class Sharing
    {
        Shared,
        Private, // the test changes the database's files
    };

    explicit TestDatabase(const std::string& description, const std::string& edits = "",
                          Sharing sharing = Sharing::Shared)
    {
        if (sharing == Sharing::Shared) {
            // One cache entry per description and edits, so that processes
            // that want different databases never rebuild each other's.
            BuilderDatabase db =
                builderDatabase("pages-" + builderHash(description + '\0' + edits), description, edits);
            out_ = db.strOut;
            descPath_ = std::filesystem::path(out_).parent_path().string() + "/desc.json";
            error_ = db.strFail;
            ok_ = db.strFail.empty();
            return;
        }
        const char* pzcTmp = std::getenv("TMPDIR");
        root_ = makeTempDir(std::string(pzcTmp != nullptr ? pzcTmp : "/tmp") + "/zalpages.");
        if (root_.empty()) {
            error_ = "mkdtemp failed";
            return;
        }
        out_ = root_ + "/out";
        descPath_ = root_ + "/description.json";
        std::ofstream(descPath_) << description;
        std::string command =
            "/usr/bin/python3 " + zalSourceDir() + "/tools/db2build/db2build.py -q --force " + descPath_ + " " + out_;
        if (!edits.empty()) {
            std::ofstream(root_ + "/edits.py") << edits;
            command += " && /usr/bin/python3 " + root_ + "/edits.py " + out_ + "/db2.sqlite";
        }
        int iStatus;
        error_ = runCommand(command, &iStatus);
        ok_ = iStatus == 0;
    }
    // A sample of the builder, by file name.
    static std::string sample(const char* pzcName)
    {
        std::ifstream in(zalSourceDir() + "/tools/db2build/samples/" + pzcName);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    ~TestDatabase()
    {
        if (!root_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(root_, ec);
        }
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    std::string dir() const { return out_; }

    // Runs a Python program with sys.argv[1] the description and sys.argv[2]
    // build.json, further arguments after them; its output.
    std::string python(const std::string& program, const std::string& args = "") const
    {
        // A file of this process's own: other processes query a shared
        // database at the same time.
        std::string file = makeTempDir(std::filesystem::temp_directory_path().string() + "/zalquery.");
        if (file.empty())
            return "";
        std::ofstream(file + "/query.py") << "import json, os, sys\n"
                                          << "d = json.load(open(sys.argv[1]))\n"
                                          << "b = json.load(open(sys.argv[2]))\n"
                                          << program;
        int iStatus;
        std::string out = runCommand(
            "/usr/bin/python3 " + file + "/query.py " + descPath_ + " " + dir() + "/build.json " + args, &iStatus);
        std::error_code ec;
        std::filesystem::remove_all(file, ec);
        return out;
    }

    // Where table "SCHEMA.NAME" lies on the first partition.
    struct TableWhere
    {
        std::string dbdir, tablespace, longTablespace; // no long tablespace: empty
        int32_t iId = 0;
    };
    TableWhere where(const std::string& table) const
    {
        std::istringstream in(python(R"(
t = sys.argv[3]
p = b['partitions'][0]
print(p['dbdir'])
print(b['tables'][t]['tablespace'], b['tables'][t]['long_tablespace'] or '-', p['tables'][t]['id'])
)",
                                     table));
        TableWhere w;
        std::getline(in, w.dbdir);
        in >> w.tablespace >> w.longTablespace >> w.iId;
        if (w.longTablespace == "-")
            w.longTablespace.clear();
        return w;
    }

private:
    std::string root_; // a private database's directory
    std::string out_;
    std::string descPath_;
    std::string error_;
    bool ok_ = false;
};

// The pages of one SMS table object on one partition.
struct TablePages
{
    uint32_t ulPageSize = 0;
    uint32_t ulExtentSize = 0;
    uint32_t ulPoolId = 0; // tablespace id
    uint16_t usTableId = 0;
    uint32_t ulPages = 0; // object pages the builder reports
    uint32_t ulRows = 0;
    std::vector<std::string> files;          // .DAT file per container
    std::vector<std::string> manifest;       // rows, one line each
    std::vector<std::vector<uint8_t>> pages; // by object page; empty when absent
    int iAbsoluteReads = 0;                  // reads through the absolute slot
};

// Loads table "SCHEMA.NAME" of partition iPart; false with a reason in *pstrWhy.
inline bool loadTablePages(const TestDatabase& db, const std::string& table, TablePages* ptp, std::string* pstrWhy,
                           int iPart = 0)
{
    std::string out = db.python(R"(
t = sys.argv[3]; part = int(sys.argv[4])
tb = b['tables'][t]
ts = [x for x in d['tablespaces'] if x['name'] == tb['tablespace']][0]
p = [x for x in b['partitions'] if x['number'] == part][0]
pt = p['tables'][t]
print(ts['pagesize'], ts['extentsize'], tb['tablespace_id'], pt['id'], pt['pages'], pt['rows'])
print(pt['manifest'])
for c in ts['containers']:
    print(os.path.join(p['dbdir'], c, 'SQL%05d.DAT' % pt['id']))
)",
                                table + " " + std::to_string(iPart));
    std::istringstream in(out);
    std::string manifest;
    if (!(in >> ptp->ulPageSize >> ptp->ulExtentSize >> ptp->ulPoolId >> ptp->usTableId >> ptp->ulPages >>
          ptp->ulRows >> manifest)) {
        *pstrWhy = "no table information: " + out;
        return false;
    }
    std::string file;
    while (in >> file)
        ptp->files.push_back(file);
    std::ifstream min(manifest);
    std::string line;
    while (std::getline(min, line))
        ptp->manifest.push_back(line);

    // Extent e of an SMS object lies in container (e + table id) mod n, as
    // extent e / n of that container's file.
    size_t n = ptp->files.size();
    for (size_t c = 0; c < n; c++) {
        std::ifstream fin(ptp->files[c], std::ios::binary);
        std::vector<uint8_t> page(ptp->ulPageSize);
        for (size_t k = 0; fin.read(reinterpret_cast<char*>(page.data()), page.size()); k++) {
            size_t ulExtent = (k / ptp->ulExtentSize) * n + (c + n - ptp->usTableId % n) % n;
            size_t ulPage = ulExtent * ptp->ulExtentSize + k % ptp->ulExtentSize;
            if (ptp->pages.size() <= ulPage)
                ptp->pages.resize(ulPage + 1);
            ptp->pages[ulPage] = page;
        }
    }
    return true;
}

// Page-source slots over a TablePages held in pts->pSource.
inline uint8_t* pagefileReadNextDat(vrkts* pts, uintptr_t* puCursor, uint32_t* pulRc)
{
    auto* ptp = static_cast<TablePages*>(pts->pSource);
    while (*puCursor < ptp->pages.size() && ptp->pages[*puCursor].empty())
        (*puCursor)++;
    if (*puCursor >= ptp->pages.size()) {
        *pulRc = VRKTS_RC_EOF;
        return nullptr;
    }
    uint8_t* pPage = ptp->pages[(*puCursor)++].data();
    sqlbRestaureBits(pPage, static_cast<int32_t>(pts->ulPageSize), pPage + VRKTS_PH_CBITS);
    *pulRc = 0;
    return pPage;
}

constexpr uint32_t PAGEFILE_RC_NO_PAGE = 0x0115A7D3;

inline uint8_t* pagefileReadAbsolute(vrkts* pts, uint32_t ulPage, uint8_t* pBuffer, int32_t iNbPages, int32_t iSlot,
                                     uint32_t ulReadFlags, uint32_t* pulRc)
{
    auto* ptp = static_cast<TablePages*>(pts->pSource);
    ptp->iAbsoluteReads++;
    if (iNbPages <= 0) {
        *pulRc = PAGEFILE_RC_NO_PAGE;
        return nullptr;
    }
    for (int32_t i = 0; i < iNbPages; i++) {
        if (ulPage + i >= ptp->pages.size() || ptp->pages[ulPage + i].empty()) {
            *pulRc = PAGEFILE_RC_NO_PAGE;
            return nullptr;
        }
    }
    uint8_t* pOut =
        pBuffer != nullptr ? pBuffer : static_cast<uint8_t*>(std::malloc(size_t(iNbPages) * pts->ulPageSize));
    for (int32_t i = 0; i < iNbPages; i++) {
        uint8_t* pPage = pOut + size_t(i) * pts->ulPageSize;
        std::memcpy(pPage, ptp->pages[ulPage + i].data(), pts->ulPageSize);
        if (ulReadFlags & VRKTS_READ_RESTORE_CBITS)
            sqlbRestaureBits(pPage, static_cast<int32_t>(pts->ulPageSize), pPage + VRKTS_PH_CBITS);
    }
    *pulRc = 0;
    return pOut;
}

// An access object over the pages, as a container object of an SMS table.
inline vrkts pagefileAccess(TablePages* ptp)
{
    vrkts ts{};
    ts.funcReadNextDatPage = pagefileReadNextDat;
    ts.funcReadAbsolutePage = pagefileReadAbsolute;
    ts.iTsType = VRKTS_TS_SMS;
    ts.ulExtentSize = ptp->ulExtentSize;
    ts.ulPageSize = ptp->ulPageSize;
    ts.iTypeSource = VRKTS_SOURCE_CONTAINERS;
    ts.pSource = ptp;
    return ts;
}
