// The scan driver of the tests and benchmarks: reads a table of a database the
// builder wrote through the whole container pipeline (control file, container
// data object, access object, reader threads, dispatcher) with several
// consumer threads, and gives the set of (page, slot, record hash) lines that
// the builder's record manifest holds, with what each step answered. It is
// not shipped; the run step will drive the pipeline the same way.
#pragma once

#include "ochar.h"
#include "olist.h"
#include "vrk3ficcont.h"
#include "vrkdat.h"
#include "vrkts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// CRC-32 (the polynomial of zlib, reflected), as the builder hashes records.
inline uint32_t pagescanCrc32(const uint8_t* p, size_t n)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// One record of a delivered page: object page, slot, CRC-32 of its bytes.
struct PagescanRecord
{
    uint32_t ulPage;
    int16_t sSlot;
    uint32_t ulCrc;
};

// Walks the slots of a delivered page: the work a consumer does per page
// before it decodes rows. Appends to *pv when given; the sum of the hashes.
inline uint32_t pagescanRecords(const uint8_t* pPage, uint32_t ulPageSize, std::vector<PagescanRecord>* pv)
{
    uint32_t ulRc = 0;
    uint32_t ulPage = vrktsGetLocalPageId(pPage, &ulRc);
    int16_t sCount = vrktsGetSlotNumber(pPage, ulPageSize);
    uint32_t ulSum = 0;
    for (int16_t s = 0; s < sCount; s++) {
        uint16_t usType = 0;
        const uint8_t* pRecord = vrktsReadSlot(pPage, ulPageSize, s, &usType);
        if (pRecord == nullptr)
            continue;
        uint32_t ulCrc = pagescanCrc32(pRecord, vrktsGetRecordLength(pRecord));
        ulSum += ulCrc;
        if (pv != nullptr)
            pv->push_back({ulPage, s, ulCrc});
    }
    return ulSum;
}

// A table part read from containers, step by step.
// What open gives when SQLSPCS.1 holds no record of the tablespace: the run
// step finds none either and says so itself (VRKU343E), which this scan,
// below the catalog, does not.
constexpr uint32_t kPagescanNoRecord = 1;

class PageScan
{
public:
    ~PageScan() { close(); }

    // Reads the container sets of the tablespace (and long tablespace, or
    // empty) from the database directory dbdir (ending in "/"), creates the
    // container data object and the access object. The code of the step that
    // failed, or 0.
    uint32_t open(const std::string& dbdir, const std::string& tablespace, const std::string& longTablespace,
                  int32_t iTbId, int iConsumers, int iMaxReaders)
    {
        ficcontTBS* pSet = readSet(dbdir, tablespace, &ulSetRc);
        if (pSet == nullptr)
            return ulSetRc != 0 ? ulSetRc : kPagescanNoRecord;
        if (!strRemoteUser.empty()) {
            pSet->boRemote = 1;
            pSet->pcharNetname = ocharCreateFromFixed("localhost", 9, 850);
            pcharUser = ocharCreateFromFixed(strRemoteUser.data(), static_cast<int>(strRemoteUser.size()), 850);
        }
        ficcontTBS* pLong = nullptr;
        if (!longTablespace.empty() && (pLong = readSet(dbdir, longTablespace, &ulSetRc)) == nullptr)
            return ulSetRc != 0 ? ulSetRc : kPagescanNoRecord;
        pdat = vrkdatCreate(pSet, pLong, pSet->sTbspaceId, iTbId, pcharUser, iConsumers, iMaxReaders, 0, &ulCreateRc);
        if (pdat == nullptr)
            return ulCreateRc;
        pts = vrktsCreateFromDat(pdat, &ulCreateRc);
        return pts == nullptr ? ulCreateRc : 0;
    }

    uint32_t launch() { return ulLaunchRc = vrktsLaunchThreads(pts); }

    // Runs the consumers, consumer i with cache slot i, each taking pages
    // until the end (or until it has taken iStopAfter pages, when given) and
    // calling onPage(i, page) for every page. Their end codes.
    template <class OnPage>
    std::vector<uint32_t> consume(int iConsumers, OnPage onPage, long lStopAfter = -1)
    {
        std::vector<uint32_t> rc(static_cast<size_t>(iConsumers), 0);
        std::vector<std::thread> threads;
        for (int i = 0; i < iConsumers; i++) {
            threads.emplace_back([&, i] {
                uintptr_t uCursor = 0;
                for (long l = 0; lStopAfter < 0 || l < lStopAfter; l++) {
                    uint32_t ulRc = 0;
                    uint8_t* pPage = vrktsGetNextPage(pts, &uCursor, &ulRc);
                    if (pPage == nullptr) {
                        rc[size_t(i)] = ulRc;
                        return;
                    }
                    onPage(i, pPage);
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        return rc;
    }

    // Destroys the access object (its threads first) and the container data
    // object; the access object's answer.
    uint32_t close()
    {
        uint32_t ulRc = vrktsDestroy(pts, -1);
        pts = nullptr;
        vrkdatDestroy(pdat);
        pdat = nullptr;
        ocharDestroy(pcharUser);
        pcharUser = nullptr;
        for (olist* plist : lists) {
            if (plist->pitemTop != nullptr)
                ficcontDestroy(static_cast<ficcontTBS*>(static_cast<olistRefItem*>(plist->pitemTop)->pRef));
            olistDestroy(plist);
        }
        lists.clear();
        return ulRc;
    }

    // When set, the data tablespace is read as another host's ("localhost")
    // through the daemon, which serves this instance owner.
    std::string strRemoteUser;
    uint32_t ulSetRc = 0;
    uint32_t ulCreateRc = 0;
    uint32_t ulLaunchRc = 0;
    vrkdat* pdat = nullptr;
    vrkts* pts = nullptr;

private:
    ficcontTBS* readSet(const std::string& dbdir, const std::string& name, uint32_t* pulRc)
    {
        olist* plist = nullptr;
        ochar* pcharTs = ocharCreateFromFixed(name.data(), static_cast<int>(name.size()), 1208);
        ochar* pcharPath = ocharCreateFromFixed(dbdir.data(), static_cast<int>(dbdir.size()), 850);
        *pulRc = ficcontGetLocalPart(&plist, nullptr, nullptr, pcharTs, pcharPath, 0);
        ocharDestroy(pcharTs);
        ocharDestroy(pcharPath);
        if (plist != nullptr)
            lists.push_back(plist);
        if (*pulRc != 0 || plist == nullptr || plist->pitemTop == nullptr)
            return nullptr;
        return static_cast<ficcontTBS*>(static_cast<olistRefItem*>(plist->pitemTop)->pRef);
    }

    std::vector<olist*> lists;
    ochar* pcharUser = nullptr;
};

// Waits until the readers of a launched scan have filled every buffer they
// can, or have all ended, for at most a minute; then counts the filled buffers
// that their reader judged. Empty, or what was still awaited.
inline std::string pagescanAwaitFilled(const PageScan& scan, int* piJudged)
{
    auto* pPS = static_cast<vrkdatPS*>(scan.pts->pPageSource);
    int32_t iFilled = std::min(pPS->iNbExtBuf, pPS->iNbExtents);
    auto filled = [&] { return std::atomic_ref<int32_t>(pPS->iFullWaiting).load() >= iFilled; };
    auto ended = [&] { return std::atomic_ref<int32_t>(pPS->iNbReadersAlive).load() == 0; };
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!filled() && !ended()) {
        if (std::chrono::steady_clock::now() >= tEnd)
            return "after a minute the readers had filled " +
                   std::to_string(std::atomic_ref<int32_t>(pPS->iFullWaiting).load()) + " of " +
                   std::to_string(iFilled) + " buffers and not ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Once the buffers are filled and waiting, no reader writes to them.
    *piJudged = 0;
    if (filled())
        for (int32_t i = 0; i < pPS->iNbExtBuf; i++)
            *piJudged += pPS->apExtBuf[i]->boJudged != 0;
    return "";
}

// What one scan of a table gave.
struct PagescanResult
{
    uint32_t ulOpenRc = 0;
    uint32_t ulLaunchRc = 0;
    uint32_t ulDestroyRc = 0;
    std::vector<uint32_t> consumerRc;
    std::vector<std::string> lines;     // "page slot crc", sorted
    std::map<uint32_t, int> deliveries; // times each page came
    uint32_t ulPageCount = 0;           // the object's, from its page 0
    // boLate: why the consumers did not start on the buffers filled (empty
    // when they did), and how many of them their reader had judged.
    std::string strLate;
    int iJudgedByReader = 0;
};

// The records as "page slot crc" lines, as the builder's manifest has them.
inline void pagescanLines(const std::vector<PagescanRecord>& found, std::vector<std::string>* plines)
{
    for (const PagescanRecord& r : found) {
        char ac[48];
        std::snprintf(ac, sizeof ac, "%u %d %08x", r.ulPage, r.sSlot, r.ulCrc);
        plines->push_back(ac);
    }
}

// Scans a table end to end with iConsumers consumers and at most iMaxReaders
// readers (0: one per container). With boLate the consumers start only once
// the readers have filled every buffer they can, or have ended: a reader that
// finds filled buffers waiting judges the pages of its own, so with one
// reader every buffer but the first comes judged. Readers that do neither
// within a minute leave the scan unconsumed, and strLate says so.
inline PagescanResult pagescanTable(const std::string& dbdir, const std::string& tablespace,
                                    const std::string& longTablespace, int32_t iTbId, int iConsumers,
                                    int iMaxReaders = 0, bool boLate = false)
{
    PagescanResult result;
    PageScan scan;
    result.ulOpenRc = scan.open(dbdir, tablespace, longTablespace, iTbId, iConsumers, iMaxReaders);
    if (result.ulOpenRc == 0 && (result.ulLaunchRc = scan.launch()) == 0) {
        result.ulPageCount = scan.pts->ulNbPages;
        if (boLate && (result.strLate = pagescanAwaitFilled(scan, &result.iJudgedByReader)) != "") {
            result.ulDestroyRc = scan.close();
            return result;
        }
        std::vector<std::vector<PagescanRecord>> found(static_cast<size_t>(iConsumers));
        std::vector<std::vector<uint32_t>> pages(static_cast<size_t>(iConsumers));
        uint32_t ulPageSize = scan.pts->ulPageSize;
        result.consumerRc = scan.consume(iConsumers, [&](int i, const uint8_t* pPage) {
            uint32_t ulRc = 0;
            pages[size_t(i)].push_back(vrktsGetLocalPageId(pPage, &ulRc));
            pagescanRecords(pPage, ulPageSize, &found[size_t(i)]);
        });
        for (size_t i = 0; i < found.size(); i++) {
            for (uint32_t ulPage : pages[i])
                result.deliveries[ulPage]++;
            pagescanLines(found[i], &result.lines);
        }
        std::sort(result.lines.begin(), result.lines.end());
    }
    result.ulDestroyRc = scan.close();
    return result;
}

// Prints the set, one "page slot crc" line each, as the builder's manifest has it.
inline void pagescanPrint(const PagescanResult& result, std::ostream& out)
{
    for (const std::string& line : result.lines)
        out << line << '\n';
}
