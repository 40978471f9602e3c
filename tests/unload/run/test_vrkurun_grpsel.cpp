// Groups of SELECTs and links from SELECTs to writers, from hand-built tasks:
// which SELECTs have work on this host, how they group, which links each one
// gets, the writers those links start (partitions, gates, headers, files),
// their stop, the table parts of a group and the consumer-thread rule.
#include "failalloc.h"
#include "files.h"
#include "msgs_capture.h"
#include "obf.h"
#include "ochar.h"
#include "olist.h"
#include "ostack.h"
#include "osysibm.h"
#include "othread.h"
#include "process_run.h"
#include "sysv_track.h"
#include "vrk3config.h"
#include "vrk3db2util.h"
#include "vrk3ficcont.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrkcol.h"
#include "vrk3unload_int.h"
#include "vrkasw.h"
#include "vrkatom.h"
#include "vrktask.h"
#include "vrkurun_int.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What a table part's unload object was made with: partition, consumer
// threads, SELECTs, flags.
std::vector<int32_t> unloadArgs(const vrkunload* p)
{
    return {p->iPartition, p->iNbThread, p->iNbSelect, static_cast<int32_t>(p->ulFlags)};
}

const char* tok(int iSlot)
{
    return gapnameTotalToken[iSlot];
}

ochar* text(const std::string& s)
{
    return ocharCreateFromFixed(s.data(), static_cast<int>(s.size()), 850);
}

obf* parts(std::initializer_list<int> ai)
{
    obf* pbf = obfCreate(UDB_PART_BITS);
    obfClearAll(pbf);
    for (int i : ai)
        obfSet(pbf, static_cast<uint32_t>(i));
    return pbf;
}

std::vector<int> bits(const obf* pbf)
{
    std::vector<int> v;
    for (uint32_t ul = 0; ul < obfGetSize(pbf); ul++)
        if (obfGet(pbf, ul))
            v.push_back(static_cast<int>(ul));
    return v;
}

// One output item: its file name, host kind, partitions (with boAllParts,
// none: all), host name, directories and mode.
struct Item
{
    Item(std::string strFileIn, uint32_t ulHostIn = UDB_OUT_CURRENT_HOST, std::vector<int> partsIn = {},
         bool boAllPartsIn = true, std::string strHostIn = "", std::vector<std::string> dirsIn = {},
         uint32_t ulModeIn = UDB_OUT_REPLACE)
        : strFile(std::move(strFileIn)), ulHost(ulHostIn), parts(std::move(partsIn)), boAllParts(boAllPartsIn),
          strHost(std::move(strHostIn)), dirs(std::move(dirsIn)), ulMode(ulModeIn)
    {}
    std::string strFile;
    uint32_t ulHost;
    std::vector<int> parts;
    bool boAllParts;
    std::string strHost;
    std::vector<std::string> dirs;
    uint32_t ulMode;
};

// GLOBAL <- UNLOAD <- SELECTs, with the run parameters and the UNLOAD's
// record of a host "thishost" whose partitions are those the nodes name.
class Vrkurun : public testing::Test
{
public:
    vrktask* pglobal = nullptr;
    vrktask* punload = nullptr;
    std::vector<db2utilNodeEntry> nodes;
    vrkurunParam param = {};
    vrkurunUnload unload = {};
    std::vector<ficcontTBS*> descriptors;
    std::vector<SYSTABLES*> tables;
    std::string strDir;
    size_t ulSysvMark = 0;

    void SetUp() override { build(); }
    void TearDown() override
    {
        release();
        // Nothing of what the writers made in System V is left.
        EXPECT_EQ(sysvTrackLeft(ulSysvMark), std::vector<SysvObject>{});
    }

    // A fresh tree and fresh records.
    void reset()
    {
        release();
        build();
    }

    void build()
    {
        tokenInitKeyword();
        EXPECT_EQ(othreadInitPermissions(), 0);
        ulSysvMark = sysvTrackMark();
        pglobal = vrktaskCreateNamed(tok(TOKEN_GLOBAL));
        punload = vrktaskCreateNamed(tok(TOKEN_UNLOAD));
        EXPECT_EQ(vrktaskAddSubTask(pglobal, punload), 0);
        addInt(pglobal, TOKEN_BUFSIZE, 0x100000);
        addInt(pglobal, TOKEN_SHMMAXSIZE, 0);
        header(pglobal, EBCDIC_NON, nullptr);
        char acTemplate[] = "/tmp/urun_XXXXXX";
        ASSERT_NE(mkdtemp(acTemplate), nullptr);
        strDir = std::string(acTemplate) + "/";
        param.iLocal = EBCDIC_NO;
        param.iMaxTaskGrpSel = param.iMaxTaskPart = 4;
        param.iNbCpu = 8;
        param.pcharHost = text("thishost");
        unload.ptaskUnload = punload;
        unload.purunParam = &param;
        unload.iMode = VRKURUN_BY_GRPSEL;
        setNodes({"thishost", "thishost", "thishost", "thishost"});
    }

    void release()
    {
        _vrkurunDestroyGrpSelList(unload.plistGrpSel);
        if (unload.pbfPart != nullptr)
            obfDestroy(unload.pbfPart);
        for (olist* plist : {unload.plistPartContainers, unload.plistLongContainers})
            if (plist != nullptr)
                olistDestroy(plist);
        for (ficcontTBS* p : descriptors)
            free(p);
        vrktaskDestroy(pglobal);
        for (SYSTABLES* p : tables) {
            for (ochar* pchar : {p->TSNAME, p->LONG_TBSPACE})
                if (pchar != nullptr)
                    ocharDestroy(pchar);
            free(p);
        }
        ocharDestroy(param.pcharHost);
        fs::remove_all(strDir);
        descriptors.clear();
        tables.clear();
        unload = vrkurunUnload{};
        param = vrkurunParam{};
    }

    static void add(vrktask* ptask, vrkatom* patom) { ASSERT_EQ(vrktaskAddAtom(ptask, patom), 0u); }
    static void addInt(vrktask* ptask, int iSlot, int32_t iValue)
    {
        add(ptask, vrkatomCreateInteger(tok(iSlot), iValue, nullptr, nullptr));
    }
    static void addText(vrktask* ptask, int iSlot, const std::string& s)
    {
        add(ptask, vrkatomCreateChar(tok(iSlot), text(s), nullptr, nullptr));
    }
    static void header(vrktask* ptask, int32_t iKind, const char* pzcName)
    {
        add(ptask,
            vrkatomCreateDim(tok(TOKEN_HEADER), pzcName != nullptr ? text(pzcName) : nullptr, iKind, nullptr, nullptr));
    }

    // TARGET KEYS on one INTEGER column over the partitions, in the CCSIDs
    // of the SELECT (a mixed CCSID that is no code page makes the header fail).
    static void targetKeys(vrktask* ptask, std::initializer_list<int> aiParts, uint16_t usMixed = 1208)
    {
        addInt(ptask, TOKEN_TARGET, EBCDIC_KEY);
        ostack* pstack = ostackCreate(4);
        for (int i : aiParts)
            EXPECT_EQ(ostackPushInt(pstack, i), 1);
        add(ptask, vrkatomCreate(tok(TOKEN_TARGET_TBPARTS), AT_OSTACK, 0, reinterpret_cast<uintptr_t>(pstack), nullptr,
                                 nullptr));
        VRKCOL* pcol = vrkcolCreate(text("K"), 1, nullptr, 0);
        pcol->ulType = 2; // INTEGER
        pcol->iLength = 4;
        ochaine* pchaine = ochaineCreate(sizeof(VRKCOL), nullptr, vrkcolDestroyChaineItem);
        ochaineAppend(pchaine, pcol);
        add(ptask, vrkatomCreate(tok(TOKEN_TARGET_TBKEYS), AT_OCHAINE, 0, reinterpret_cast<uintptr_t>(pchaine), nullptr,
                                 nullptr));
        add(ptask, vrkatomCreateTripleShort(tok(TOKEN_CCSID), 819, usMixed, 1200, nullptr, nullptr));
    }

    // Node i at host apzcHosts[i]; "thishost" is local, others remote.
    void setNodes(std::initializer_list<const char*> apzcHosts)
    {
        nodes.assign(apzcHosts.size(), db2utilNodeEntry{});
        int i = 0;
        for (const char* pzc : apzcHosts) {
            nodes[i].iPartition = i;
            std::strncpy(nodes[i].acHost, pzc, DB2UTIL_HOST_SIZE - 1);
            nodes[i].usFlags =
                DB2UTIL_NODE_FILLED | (std::strcmp(pzc, "thishost") == 0 ? DB2UTIL_NODE_LOCAL : DB2UTIL_NODE_REMOTE);
            i++;
        }
        param.iNbNode = static_cast<int32_t>(nodes.size());
        param.anode = nodes.data();
    }

    // Data tablespace descriptors for these partitions (and long ones).
    olist* descriptorList(std::initializer_list<int> ai)
    {
        olist* plist = olistCreateRef(nullptr, nullptr);
        for (int i : ai) {
            auto* p = static_cast<ficcontTBS*>(calloc(1, sizeof(ficcontTBS)));
            p->iNumNode = i;
            descriptors.push_back(p);
            olistAppend(plist, olistCreateRefItem(plist, 0, p));
        }
        return plist;
    }
    void setDescriptors(std::initializer_list<int> ai)
    {
        if (unload.plistPartContainers != nullptr)
            olistDestroy(unload.plistPartContainers);
        unload.plistPartContainers = descriptorList(ai);
    }

    // A SELECT of a table: native (it reads the pages) or through DB2.
    vrktask* select(const std::string& strTable, bool boNative, std::initializer_list<int> aiParts,
                    int32_t iFormat = FORMAT_DEL, bool boLong = false)
    {
        vrktask* ptask = vrktaskCreateNamed(tok(TOKEN_SELECT));
        EXPECT_EQ(vrktaskAddSubTask(punload, ptask), 0);
        if (!boNative)
            vrktaskSetUnsupportedSelect(ptask, 1);
        addText(ptask, TOKEN_TBQUALIFIER, "Q");
        addText(ptask, TOKEN_TBNAME, strTable);
        addInt(ptask, TOKEN_FORMAT, iFormat);
        addInt(ptask, TOKEN_DISTINCT_PARTS, EBCDIC_NO);
        add(ptask,
            vrkatomCreate(tok(TOKEN_PART), AT_OBF, 0, reinterpret_cast<uintptr_t>(parts(aiParts)), nullptr, nullptr));
        auto* ptable = static_cast<SYSTABLES*>(calloc(1, sizeof(SYSTABLES)));
        ptable->OBID = 4;
        ptable->TID = 2;
        ptable->TSNAME = text("TS");
        if (boLong)
            ptable->LONG_TBSPACE = text("LONGTS");
        tables.push_back(ptable);
        add(ptask, vrkatomCreate(tok(TOKEN_SYSTABLE), AT_OSYSIBM, VRKATOM_F_NOT_OWNED,
                                 reinterpret_cast<uintptr_t>(ptable), nullptr, nullptr));
        return ptask;
    }

    void output(vrktask* ptask, std::initializer_list<Item> items)
    {
        olist* plist = olistCreate(0, udbOutFileCloneItem, udbOutFileDestroyItem);
        for (const Item& it : items) {
            olist* plistDirs = nullptr;
            if (!it.dirs.empty()) {
                plistDirs = olistCreateRef([](void* p) -> void* { return ocharClone(static_cast<ochar*>(p)); },
                                           [](void* p) { ocharDestroy(static_cast<ochar*>(p)); });
                for (const std::string& d : it.dirs)
                    olistAppend(plistDirs, olistCreateRefItem(plistDirs, OLIST_REF_OWNED, text(d)));
            }
            obf* pbf = obfCreate(UDB_PART_BITS);
            obfClearAll(pbf);
            for (int p : it.parts)
                obfSet(pbf, static_cast<uint32_t>(p));
            olistAppend(plist, udbOutFileCreate(text(it.strFile), it.strHost.empty() ? nullptr : text(it.strHost),
                                                it.boAllParts ? nullptr : pbf, it.ulMode | it.ulHost, plistDirs));
            if (it.boAllParts)
                obfDestroy(pbf);
        }
        add(ptask, vrkatomCreate(tok(TOKEN_OUTPUT), AT_OLIST, 0, reinterpret_cast<uintptr_t>(plist), nullptr, nullptr));
    }

    int32_t group()
    {
        uint32_t ulRc = ~0u;
        unload.plistGrpSel = _vrkurunCreateGrpSelList(&unload, _vrkurunHighestPartition(&param), &ulRc);
        return ulRc;
    }

    std::vector<vrkurunGrpSel*> groups() const
    {
        std::vector<vrkurunGrpSel*> v;
        for (auto* p = static_cast<vrkurunGrpSel*>(unload.plistGrpSel->pitemTop); p != nullptr; p = p->next)
            v.push_back(p);
        return v;
    }

    static std::vector<vrkunloadLink*> links(const vrkurunGrpSel* pgrp)
    {
        std::vector<vrkunloadLink*> v;
        olistIterator it;
        olistIteratorInit(&it, pgrp->plistRefLink);
        while (olistIteratorNext(&it))
            v.push_back(static_cast<vrkunloadLink*>(olistIteratorGetRef(&it)));
        return v;
    }

    std::string item(const std::string& strName) const { return strDir + strName; }

    // Every file under the directory with its contents.
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> map;
        for (const auto& entry : fs::recursive_directory_iterator(strDir))
            if (entry.is_regular_file())
                map[fs::relative(entry.path(), strDir)] = readFile(entry.path());
        return map;
    }
};

// ---------------------------------------------------------------------------
// The links of a SELECT and the writers they start.

// A partition's header: its first line (the partition) stands for it.
std::string firstLine(const ochar* pcharHeader)
{
    if (pcharHeader == nullptr)
        return "";
    std::string str(ocharGetBuffer(pcharHeader), static_cast<size_t>(pcharHeader->iSizeUsed));
    return str.substr(0, str.find('\n') + 1);
}

// A file's text with the header's map and keys left out, up to the second
// "===PDB===" line.
std::string withoutMap(const std::string& strText)
{
    const std::string strMark = "===PDB===\n";
    size_t ulFirst = strText.find(strMark);
    size_t ulSecond = ulFirst == std::string::npos ? ulFirst : strText.find(strMark, ulFirst + strMark.size());
    if (ulSecond == std::string::npos)
        return strText;
    size_t ulLine = strText.find('\n') + 1;
    return strText.substr(0, ulLine) + strText.substr(ulSecond + strMark.size());
}

struct WriterSeen
{
    int32_t iPartition;
    int32_t iNbGate;
    uint32_t ulFlags; // without VRKASW_F_STARTED
    std::string strHeader;
    bool operator==(const WriterSeen&) const = default;
};

struct LinkSeen
{
    int32_t iType;
    std::vector<int> parts;
    std::vector<WriterSeen> writers;
    bool operator==(const LinkSeen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const LinkSeen& l)
{
    os << "{type " << l.iType << ", parts";
    for (int p : l.parts)
        os << " " << p;
    for (const WriterSeen& w : l.writers)
        os << ", writer(" << w.iPartition << ", " << w.iNbGate << " gates, 0x" << std::hex << w.ulFlags << std::dec
           << ", '" << w.strHeader << "')";
    return os << "}";
}

TEST_F(Vrkurun, LinksAndWritersFollowTheOutputOfEachKindOfSelect)
{
    constexpr uint32_t C = VRKASW_F_CREATE, A = VRKASW_F_APPEND, S = VRKASW_F_STDOUT;
    constexpr uint32_t HA = VRKASW_F_HEADER_ALL | VRKASW_F_OWN_HEADER;
    struct Case
    {
        const char* pzcName;
        std::function<void(Vrkurun*)> setup;
        std::vector<LinkSeen> links;
        std::map<std::string, std::string> files; // after one record per writer
        std::string strMessage;                   // a message the case gives, or none
    };
    const Case cases[] = {
        {"no OUTPUT: standard output",
         [](Vrkurun* t) {
             t->select("T", true, {0, 1});
         },
         // 2 table parts at once, 8 / 2 = 4 consumer threads each.
         {{VRKUNLOAD_T_AGGREGATE, {0, 1}, {{-1, 8, S | C, ""}}}},
         {},
         "VRKU410I ZAL UTILITY HAS UNLOADED 0 ROWS ON thishost HOST FOR Q.T IN stdout.\n"},
        {"remote-host items, DISTINCT_PARTS NO, four partitions here",
         [](Vrkurun* t) {
             t->setNodes({"thishost", "thishost", "thishost", "thishost", "other", "other"});
             vrktask* p = t->select("T", true, {0, 1, 2, 3, 4, 5});
             t->output(p, {{t->item("t.del"), UDB_OUT_REMOTE_HOST}});
         },
         // One writer per partition, ascending, one producer each.
         {{VRKUNLOAD_T_SEPARATE, {0, 1, 2, 3}, {{0, 2, C, ""}, {1, 2, C, ""}, {2, 2, C, ""}, {3, 2, C, ""}}}},
         {{"t.del.000", "r0\n"}, {"t.del.001", "r1\n"}, {"t.del.002", "r2\n"}, {"t.del.003", "r3\n"}},
         ""},
        {"remote-host items, DISTINCT_PARTS YES, an item per part of the host",
         [](Vrkurun* t) {
             t->setNodes({"thishost", "thishost", "thishost", "thishost", "other"});
             vrktask* p = t->select("T", true, {0, 1, 2, 3, 4});
             vrkatom* patom = vrktaskRemoveAtom(p, tok(TOKEN_DISTINCT_PARTS));
             vrkatomDestroy(patom);
             addInt(p, TOKEN_DISTINCT_PARTS, EBCDIC_YES);
             t->output(p, {{t->item("a.del"), UDB_OUT_REMOTE_HOST, {0, 1, 4}, false},
                           {t->item("b.del"), UDB_OUT_REMOTE_HOST, {2, 3}, false},
                           {t->item("c.del"), UDB_OUT_REMOTE_HOST, {4}, false}});
         },
         // The item of the other host's partition makes no link here, and
         // an item's partitions of that host get no writer here.
         {{VRKUNLOAD_T_SEPARATE, {0, 1}, {{0, 1, C, ""}, {1, 1, C, ""}}},
          {VRKUNLOAD_T_SEPARATE, {2, 3}, {{2, 1, C, ""}, {3, 1, C, ""}}}},
         {{"a.del.000", "r0\n"}, {"a.del.001", "r1\n"}, {"b.del.002", "r2\n"}, {"b.del.003", "r3\n"}},
         ""},
        {"TARGET on three target partitions, DISTINCT_PARTS NO, HEADER ALL",
         [](Vrkurun* t) {
             vrktask* p = t->select("T", true, {0, 1});
             targetKeys(p, {0, 1, 2});
             header(p, EBCDIC_ALL, nullptr);
             t->output(p, {{t->item("t.del")}});
         },
         // min(MAXTASK 4, 2 partitions) producers times 4 consumer threads.
         {{VRKUNLOAD_T_REPART, {0, 1}, {{0, 8, C | HA, "0\n"}, {1, 8, C | HA, "1\n"}, {2, 8, C | HA, "2\n"}}}},
         {{"t.del.000", "0\nr0\n"}, {"t.del.001", "1\nr1\n"}, {"t.del.002", "2\nr2\n"}},
         ""},
        {"TARGET on a SELECT through DB2: ignored",
         [](Vrkurun* t) {
             vrktask* p = t->select("T", false, {0, 1, 2});
             addInt(p, TOKEN_TARGET, EBCDIC_TBL);
             t->output(p, {{t->item("t.del"), UDB_OUT_CURRENT_HOST, {}, true, "", {}, UDB_OUT_APPEND}});
         },
         {{VRKUNLOAD_T_AGGREGATE, {0, 1, 2}, {{-1, 6, A, ""}}}},
         {{"t.del", "r-1\n"}},
         "VRKU377I TARGET CLAUSE WILL BE IGNORED (SELECT PROCESSED THROUGH DB2)\n"},
        {"named host, this one, blank-padded; two directories",
         [](Vrkurun* t) {
             vrktask* p = t->select("T", true, {0, 1, 2, 3});
             fs::create_directories(t->strDir + "d1");
             fs::create_directories(t->strDir + "d2");
             t->output(p,
                       {{"t.del", UDB_OUT_NAMED_HOST, {}, true, "thishost  ", {t->strDir + "d1/", t->strDir + "d2/"}}});
         },
         // Two paths name their files under the writer lock.
         {{VRKUNLOAD_T_AGGREGATE, {0, 1, 2, 3}, {{-1, 8, C | VRKASW_F_LOCKED_NAMING, ""}}}},
         // The record went into the first buffer, which the first path writes.
         {{"d1/t.del", "r-1\n"}, {"d2/t.del", ""}},
         ""},
        {"named host item over none of the SELECT's partitions",
         [](Vrkurun* t) {
             vrktask* p = t->select("T", true, {0, 1});
             t->output(p, {{t->item("t.del"), UDB_OUT_NAMED_HOST, {3}, false, "thishost"}});
         },
         // No producer is counted: one per consumer thread of the table part,
         // which NBCPU 8 gives 8 and its one file bounds at 4.
         {{VRKUNLOAD_T_AGGREGATE, {}, {{-1, VRKURUN_FILE_CONSUMERS, C, ""}}}},
         {{"t.del", "r-1\n"}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        reset();
        setDescriptors({0, 1, 2, 3});
        c.setup(this);
        MsgsCapture capture;
        ASSERT_EQ(group(), 0);
        std::vector<vrkurunGrpSel*> apgrp = groups();
        ASSERT_EQ(apgrp.size(), 1u);
        ASSERT_EQ(_vrkurunInitWriter(&unload, apgrp[0]), 0);
        std::vector<LinkSeen> seen;
        for (vrkunloadLink* plink : links(apgrp[0])) {
            LinkSeen l{plink->iType, bits(plink->pbfPart), {}};
            for (int32_t i = 0; i < plink->iNbAsw; i++) {
                vrkasw* pasw = plink->apasw[i];
                ASSERT_NE(pasw, nullptr);
                // The flags in full: a data file never asks for one writer,
                // so that its writer may hand buffers to helpers.
                l.writers.push_back(
                    {pasw->iPartition, pasw->iNbGate, pasw->ulFlags & ~VRKASW_F_STARTED, firstLine(pasw->pcharHeader)});
                if (pasw->ulFlags & VRKASW_F_STDOUT)
                    continue;
                uint32_t ulRc = 0;
                vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
                ASSERT_NE(pgate, nullptr);
                std::string r = "r" + std::to_string(pasw->iPartition) + "\n";
                EXPECT_EQ(vrkaswGateWrite(pgate, r.data(), static_cast<uint32_t>(r.size())), 0u);
                EXPECT_EQ(vrkaswGateClose(pgate), 0u);
            }
            seen.push_back(l);
        }
        EXPECT_EQ(seen, c.links);
        EXPECT_EQ(_vrkurunStopWriter(apgrp[0], 0), 0);
        std::map<std::string, std::string> mapFiles = files();
        for (auto& [strName, strText] : mapFiles)
            strText = withoutMap(strText);
        EXPECT_EQ(mapFiles, c.files);
        if (!c.strMessage.empty()) {
            EXPECT_NE(capture.text().find(c.strMessage), std::string::npos) << capture.text();
        }
    }
}

// ---------------------------------------------------------------------------
// Groups.

struct GroupSeen
{
    int32_t boNative;
    std::string strTable;
    std::vector<int> parts;
    int32_t iNbLink;
    int32_t iNbThread;
    bool operator==(const GroupSeen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const GroupSeen& g)
{
    os << "{native " << g.boNative << ", '" << g.strTable << "', parts";
    for (int p : g.parts)
        os << " " << p;
    return os << ", " << g.iNbLink << " links, " << g.iNbThread << " threads}";
}

// A repartitioned link whose partition map memory cuts is never a code
// without its message: the map's memory code is the run step's memory
// failure, said with VRKU430E. Each allocation fails in turn.
TEST_F(Vrkurun, RepartitionedLinkThatMemoryCutsSaysVRKU430E)
{
    vrktask* p = select("T", true, {0, 1});
    targetKeys(p, {0, 1, 2});
    obf* pbfPart = parts({0, 1});
    // The capture of the messages takes its memory with new.
    failallocCountNew(false);
    uint64_t ulFailed = 0;
    for (uint64_t ul = 1; ul < 200; ul++) {
        SCOPED_TRACE(ul);
        MsgsCapture capture;
        uint32_t ulRc = 0;
        failallocArm(ul);
        vrkunloadLink* plink = vrkunloadCreateLink(VRKUNLOAD_T_REPART, p, pbfPart, 4, nullptr, nullptr, &ulRc);
        bool boHit = failallocHit();
        failallocDisarm();
        bool boMade = plink != nullptr;
        if (plink != nullptr)
            vrkunloadDestroyLink(plink);
        if (!boHit) {
            EXPECT_EQ(ulRc, 0u);
            break;
        }
        // A cache that did not grow absorbs its failure.
        EXPECT_EQ(boMade, ulRc == 0);
        if (ulRc == 0)
            continue;
        ulFailed++;
        EXPECT_GE(orcLevel(ulRc), 8);
        EXPECT_NE(capture.text().find("VRKU430E"), std::string::npos) << capture.text();
    }
    failallocCountNew(true);
    EXPECT_GT(ulFailed, 0u);
    obfDestroy(pbfPart);
}

TEST_F(Vrkurun, SelectsGroupByTableAndPathOnThePartitionsThisHostReads)
{
    struct Case
    {
        const char* pzcName;
        std::function<void(Vrkurun*)> setup;
        std::vector<GroupSeen> groups;
        std::vector<int> parts; // of the UNLOAD
        std::string strMessages;
    };
    const Case cases[] = {
        {"two native SELECTs of one table, one name padded",
         [](Vrkurun* t) {
             t->select("T", true, {0, 1});
             t->select("T   ", true, {1, 2});
         },
         {{1, "T", {0, 1, 2}, 2, 1}},
         {0, 1, 2},
         ""},
        {"a native SELECT and one through DB2 of the same table",
         [](Vrkurun* t) {
             t->select("T", true, {0, 1});
             t->select("T", false, {0, 1});
         },
         // Two group children at once share NBCPU 8: 4 each, over two parts.
         {{1, "T", {0, 1}, 1, 2}, {0, "T", {0, 1}, 1, 2}},
         {0, 1},
         ""},
        {"native SELECTs of two tables",
         [](Vrkurun* t) {
             t->select("T", true, {0});
             t->select("U", true, {3});
             t->select("T", true, {1});
         },
         // 4 of NBCPU 8 a group: T's two parts of two links 1 each, U's one part 4.
         {{1, "T", {0, 1}, 2, 1}, {1, "U", {3}, 1, 4}},
         {0, 1, 3},
         ""},
        {"native SELECTs of four tables, all four at once",
         [](Vrkurun* t) {
             for (const char* pzc : {"T", "U", "V", "W"})
                 t->select(pzc, true, {0});
         },
         {{1, "T", {0}, 1, 2}, {1, "U", {0}, 1, 2}, {1, "V", {0}, 1, 2}, {1, "W", {0}, 1, 2}},
         {0},
         ""},
        {"no descriptor for the SELECT's partitions",
         [](Vrkurun* t) {
             t->setNodes({"thishost", "thishost", "thishost", "thishost", "thishost", "thishost"});
             t->select("T", true, {5});
         },
         {},
         {},
         "VRKU398I NO UNLOAD TO BE DONE ON thishost\n"},
        {"LOCAL YES and an item of the current host",
         [](Vrkurun* t) {
             t->param.iLocal = EBCDIC_YES;
             vrktask* p = t->select("T", true, {0, 1});
             t->output(p, {{t->item("t.del")}});
         },
         {},
         {},
         "VRKU398I NO UNLOAD TO BE DONE ON thishost\n"},
        {"a remote-host item over partitions of two hosts",
         [](Vrkurun* t) {
             t->setNodes({"thishost", "other", "thishost", "other"});
             vrktask* p = t->select("T", true, {0, 1, 2, 3});
             t->output(p, {{t->item("t.del"), UDB_OUT_REMOTE_HOST}});
         },
         {{1, "T", {0, 2}, 1, 4}},
         {0, 2},
         ""},
        {"NBCPU 8, MAXTASK 4, six partitions and two links",
         [](Vrkurun* t) {
             t->setNodes({"thishost", "thishost", "thishost", "thishost", "thishost", "thishost"});
             t->setDescriptors({0, 1, 2, 3, 4, 5});
             vrktask* p = t->select("T", true, {0, 1, 2, 3, 4, 5});
             t->output(p, {{t->item("a.del")}});
             p = t->select("T", true, {0, 1, 2, 3, 4, 5});
             t->output(p, {{t->item("b.del")}});
         },
         {{1, "T", {0, 1, 2, 3, 4, 5}, 2, 1}},
         {0, 1, 2, 3, 4, 5},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        reset();
        setDescriptors({0, 1, 2, 3, 4});
        c.setup(this);
        MsgsCapture capture;
        ASSERT_EQ(group(), 0);
        std::vector<GroupSeen> seen;
        for (vrkurunGrpSel* pgrp : groups()) {
            seen.push_back(
                {pgrp->boNative,
                 std::string(ocharGetBuffer(pgrp->pcharTbName), static_cast<size_t>(pgrp->pcharTbName->iSizeUsed)),
                 bits(pgrp->pbfPart), pgrp->plistRefLink->iItemCount, pgrp->iNbThread});
            EXPECT_EQ(pgrp->iNbPart, static_cast<int32_t>(bits(pgrp->pbfPart).size()));
            if (pgrp->boNative) {
                EXPECT_EQ(pgrp->iFid, 4);
                EXPECT_EQ(pgrp->iTid, 2);
            }
        }
        EXPECT_EQ(seen, c.groups);
        EXPECT_EQ(bits(unload.pbfPart), c.parts);
        EXPECT_EQ(unload.iNbPart, static_cast<int32_t>(c.parts.size()));
        EXPECT_EQ(capture.text(), c.strMessages);
    }
}

TEST(VrkurunThreads, ConsumerThreadsShareTheProcessorsAndAreAtLeastOne)
{
    struct Case
    {
        int32_t iNbCpu, iMaxTask, iNbPart, iNbLink, iThreads;
    };
    const Case cases[] = {
        {8, 4, 6, 2, 1},                     // 8 / (4 x 2)
        {4, 4, 6, 3, 1},                     // 4 / 12 gives 0
        {16, 2, 6, 1, 8},                    // two table parts at once
        {16, 8, 2, 1, 8},                    // two partitions only
        {16, 0, 6, 1, 16},                   // MAXTASK 0: one table part at a time
        {16, 4, 0, 1, 16},                   // a group over no partition
        {16, 4, 2, 0, 8},                    // no link counted as one
        {0, 4, 2, 1, 1},   {8, -1, 2, 1, 4}, // compared unsigned: the partitions count
    };
    for (const Case& c : cases)
        EXPECT_EQ(_vrkurunThreadsPerPart(c.iNbCpu, c.iMaxTask, c.iNbPart, c.iNbLink), c.iThreads)
            << c.iNbCpu << " " << c.iMaxTask << " " << c.iNbPart << " " << c.iNbLink;
}

// ---------------------------------------------------------------------------
// Table parts.

TEST_F(Vrkurun, TablePartsTakeTheLinksAndDescriptorsOfTheirPartition)
{
    setNodes({"thishost", "thishost", "thishost", "thishost"});
    setDescriptors({0, 1, 3});
    unload.plistLongContainers = descriptorList({1});
    select("T", true, {0, 1, 3}, FORMAT_DEL, true);
    select("T", true, {1, 3});
    ASSERT_EQ(group(), 0);
    vrkurunGrpSel* pgrp = groups().at(0);
    ASSERT_EQ(pgrp->iNbThread, 1); // 8 / (3 partitions x 2 links)
    // A partition the links do not hold has no work, and says nothing.
    uint32_t ulRc = 0;
    vrkurunUnloadGrpSel* pchild = _vrkurunCreateUnloadGrpSel(&unload, pgrp, &ulRc);
    ASSERT_NE(pchild, nullptr);
    ulRc = 12345;
    EXPECT_EQ(_vrkurunCreateTablePartFromGrpSel(pchild, 2, 0, &ulRc), nullptr);
    EXPECT_EQ(ulRc, 12345);

    struct Case
    {
        int32_t iPartition;
        int32_t iNbSelect;
        ficcontTBS* pData;
        ficcontTBS* pLong;
    };
    // Partition 0 has no long descriptor: the data one serves.
    const Case cases[] = {{0, 1, descriptors[0], descriptors[0]},
                          {1, 2, descriptors[1], descriptors[3]},
                          {3, 2, descriptors[2], descriptors[2]}};
    int32_t iIndex = 0;
    for (const Case& c : cases) {
        ulRc = 0;
        vrkurunTablePart* ppart = _vrkurunCreateTablePartFromGrpSel(pchild, c.iPartition, iIndex, &ulRc);
        ASSERT_NE(ppart, nullptr) << c.iPartition;
        EXPECT_EQ(ulRc, 0u);
        EXPECT_EQ(ppart->iPartition, c.iPartition);
        EXPECT_EQ(ppart->iIndex, iIndex++);
        EXPECT_EQ(ppart->purunGrpSel, pgrp);
        EXPECT_EQ(ppart->pPartContainers, c.pData);
        EXPECT_EQ(ppart->pLongContainers, c.pLong);
        EXPECT_EQ(unloadArgs(ppart->punload),
                  (std::vector<int32_t>{c.iPartition, pgrp->iNbThread, c.iNbSelect, VRKUNLOAD_F_OWN_UNIT}));
        EXPECT_EQ(_vrkurunDestroyTablePart(ppart), 0);
    }

    // Partition 3 loses its descriptor: the table part cannot be read, and
    // its rows would be missing, so the error names where they lie.
    olistDestroy(unload.plistPartContainers);
    unload.plistPartContainers = descriptorList({0, 1});
    addText(punload, TOKEN_DBNAME, "SAMPLE");
    ulRc = 0;
    {
        MsgsCapture capture;
        EXPECT_EQ(_vrkurunCreateTablePartFromGrpSel(pchild, 3, 0, &ulRc), nullptr);
        EXPECT_EQ(capture.text(), "VRKU343E CANNOT FIND ANY CONTAINER FOR TABLESPACE TS OF TABLE Q.T (PARTITION 3 ON "
                                  "HOST thishost) IN DATABASE SAMPLE\n");
    }
    EXPECT_EQ(ulRc, VRKURUN_RC_NO_CONTAINERS);
    EXPECT_GE(orcLevel(ulRc), 8);
    // The unload object cannot be made: its word.
    // (the table part's record is the first allocation, the object the second)
    ulRc = 0;
    failallocArm(2);
    EXPECT_EQ(_vrkurunCreateTablePartFromGrpSel(pchild, 1, 0, &ulRc), nullptr);
    EXPECT_TRUE(failallocHit());
    failallocDisarm();
    EXPECT_EQ(ulRc, VRKUNLOAD_RC_MEMORY);
    _vrkurunDestroyUnloadGrpSel(pchild);

    // A partition child: its partition, one consumer thread.
    vrkurunUnloadPart* ppartChild = _vrkurunCreateUnloadPart(&unload, 3, 7, &ulRc);
    ASSERT_NE(ppartChild, nullptr);
    EXPECT_EQ(ppartChild->iPartition, 3);
    vrkurunTablePart* ppart = _vrkurunCreateTablePartFromPart(ppartChild, pgrp, &ulRc);
    ASSERT_NE(ppart, nullptr);
    EXPECT_EQ(ppart->iIndex, 7);
    EXPECT_EQ(ppart->pPartContainers, nullptr);
    EXPECT_EQ(unloadArgs(ppart->punload), (std::vector<int32_t>{3, 1, 2, VRKUNLOAD_F_OWN_UNIT}));
    EXPECT_EQ(_vrkurunDestroyTablePart(ppart), 0);
    _vrkurunDestroyUnloadPart(ppartChild);
}

// ---------------------------------------------------------------------------
// The writers' ending procedure, and stopping the writers.

TEST_F(Vrkurun, EndingProcedureNamesLoadFilesAndReportsRows)
{
    vrktask* pasc = select("T", true, {0}, FORMAT_ASC);
    vrktask* pdel = select("U", true, {0}, FORMAT_DEL);
    MsgsCapture capture;
    _vrkunloadEndingProc("/o/a.asc", 3, param.pcharHost, pasc);
    _vrkunloadEndingProc("/o/a.e001", 0, param.pcharHost, pasc);
    _vrkunloadEndingProc("/o/u.del", 5, param.pcharHost, pdel);
    _vrkunloadEndingProc("/o/hdr", 0, param.pcharHost, nullptr);
    EXPECT_EQ(capture.text(), "VRKU410I ZAL UTILITY HAS UNLOADED 3 ROWS ON thishost HOST FOR Q.T IN /o/a.asc.\n"
                              "VRKU410I ZAL UTILITY HAS UNLOADED 0 ROWS ON thishost HOST FOR Q.T IN /o/a.e001.\n"
                              "VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS ON thishost HOST FOR Q.U IN /o/u.del.\n"
                              "VRKU381I ZAL UTILITY HAS GENERATED A HEADER ON thishost HOST IN /o/hdr.\n");
    // ASC data files are named for the LOAD statements; DEL ones are not.
    vrkatom* patom = vrktaskGetAtom(pasc, tok(TOKEN_OUTPUT_LIST));
    ASSERT_NE(patom, nullptr);
    std::vector<std::string> names;
    olistIterator it;
    olistIteratorInit(&it, reinterpret_cast<olist*>(vrkatomGetValue(patom)));
    while (olistIteratorNext(&it))
        names.push_back(ocharGetBuffer(static_cast<ochar*>(olistIteratorGetRef(&it))));
    EXPECT_EQ(names, (std::vector<std::string>{"/o/a.asc", "/o/a.e001"}));
    EXPECT_EQ(vrktaskGetAtom(pdel, tok(TOKEN_OUTPUT_LIST)), nullptr);
}

TEST_F(Vrkurun, StoppingOnErrorReportsNoFileAndEveryLinkIsStopped)
{
    // Two SELECTs of one table: the first writes into a directory that is
    // gone by the end, so its writer fails when it makes its empty file.
    vrktask* p = select("T", true, {0, 1});
    output(p, {{strDir + "gone/a.del"}});
    p = select("T", true, {0, 1});
    output(p, {{item("b.del")}});
    setDescriptors({0, 1});
    ASSERT_EQ(group(), 0);
    vrkurunGrpSel* pgrp = groups().at(0);
    {
        MsgsCapture capture;
        ASSERT_EQ(_vrkurunInitWriter(&unload, pgrp), 0);
        uint32_t ulRc = _vrkurunStopWriter(pgrp, 0u);
        EXPECT_EQ((ulRc & 0x7000) >> 10, 8) << std::hex << ulRc;
        // The second link was stopped too: its writer made and reported its file.
        EXPECT_TRUE(fs::exists(item("b.del")));
        EXPECT_NE(capture.text().find("VRKU410I ZAL UTILITY HAS UNLOADED 0 ROWS ON thishost HOST FOR Q.T IN " +
                                      item("b.del") + ".\n"),
                  std::string::npos)
            << capture.text();
    }
    fs::remove(item("b.del"));
    // Started again and stopped after a failed run: no file is reported and
    // no empty file made.
    MsgsCapture capture;
    ASSERT_EQ(_vrkurunInitWriter(&unload, pgrp), 0);
    EXPECT_EQ(_vrkurunStopWriter(pgrp, 0x010DA00B), 0);
    EXPECT_FALSE(fs::exists(item("b.del")));
    EXPECT_EQ(capture.text(), "");
}

// By partition the producers are forked children: a group's writers end well
// only when every partition of the run that its links read confirmed them
// from its child, each SELECT's link counting its own partitions. A missing
// word comes after a partition's failure; without one held by the run, the
// dropped files are named and the run fails.
TEST_F(Vrkurun, GroupWritersEndWellOnlyOnTheWordOfEveryPartitionTheyRead)
{
    struct Case
    {
        const char* pzcName;
        std::vector<int> confirming; // partitions whose child confirms the group
        int32_t iRcRun;              // the run's word before the stop
        bool boWhole;
    };
    const Case cases[] = {
        {"no child confirmed", {}, VRKURUN_RC_ABNORMAL, false},
        {"partition 0 alone: the second SELECT reads only 1", {0}, VRKURUN_RC_ABNORMAL, false},
        {"partition 1 alone: the first SELECT reads 0 too", {1}, VRKURUN_RC_ABNORMAL, false},
        {"both partitions", {0, 1}, 0, true},
        {"partition 0 alone and no failure held", {0}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        reset();
        vrktask* p = select("T", true, {0, 1});
        output(p, {{item("a.del")}});
        p = select("T", true, {1});
        output(p, {{item("b.del")}});
        setDescriptors({0, 1});
        ASSERT_EQ(group(), 0);
        vrkurunGrpSel* pgrp = groups().at(0);
        unload.iMode = VRKURUN_BY_PART;
        ASSERT_EQ(_vrkurunInitWriter(&unload, pgrp), 0);
        for (int iPart : c.confirming) {
            pid_t pid = forkRun([&] {
                _vrkurunConfirmGroup(pgrp, iPart);
                return 0;
            });
            int iStatus = -1;
            ASSERT_TRUE(waitChild(pid, &iStatus, 5000));
            EXPECT_EQ(iStatus, 0);
        }
        MsgsCapture capture;
        bool boWhole = !c.boWhole;
        bool boNamed = !c.boWhole && c.iRcRun == 0;
        EXPECT_EQ(_vrkurunStopConfirmedWriter(&unload, pgrp, c.iRcRun, &boWhole), boNamed ? VRKURUN_RC_UNCONFIRMED : 0);
        EXPECT_EQ(boWhole, c.boWhole);
        for (const char* pzcFile : {"a.del", "b.del"}) {
            EXPECT_EQ(fs::exists(item(pzcFile)), c.boWhole) << pzcFile;
            EXPECT_EQ(capture.text().find("VRKU410I ZAL UTILITY HAS UNLOADED 0 ROWS ON thishost HOST FOR Q.T IN " +
                                          item(pzcFile) + ".\n") != std::string::npos,
                      c.boWhole)
                << capture.text();
            EXPECT_EQ(capture.text().find("VRKU347E unload FAILURE ON FILE " + item(pzcFile) +
                                          " (not every partition reported its rows complete)\n") != std::string::npos,
                      boNamed)
                << capture.text();
        }
    }
    EXPECT_GE(orcLevel(VRKURUN_RC_UNCONFIRMED), 8);
}

TEST_F(Vrkurun, WriterThatCannotStartStopsTheGroupsStartWithVRKU393E)
{
    for (const char* pzc : {"a.del", "b.del"}) {
        vrktask* p = select("T", true, {0, 1});
        targetKeys(p, {0, 1, 2}, 9999);
        header(p, EBCDIC_FIR, nullptr);
        output(p, {{item(pzc)}});
    }
    setDescriptors({0, 1});
    ASSERT_EQ(group(), 0);
    vrkurunGrpSel* pgrp = groups().at(0);
    MsgsCapture capture;
    EXPECT_EQ(_vrkurunInitWriter(&unload, pgrp), static_cast<int32_t>(DB2UTIL_RC_MEMORY));
    EXPECT_EQ(capture.text(), "VRKU393E UNABLE TO START OUTPUT GENERATION RESOURCES\n");
    // Neither the failing link nor the next one has a writer.
    for (vrkunloadLink* plink : links(pgrp))
        for (int32_t i = 0; i < plink->iNbAsw; i++)
            EXPECT_EQ(plink->apasw[i], nullptr);
    EXPECT_EQ(_vrkurunStopWriter(pgrp, static_cast<int32_t>(DB2UTIL_RC_MEMORY)), 0);
}

// ---------------------------------------------------------------------------
// The partitions a remote run is asked for.

// What the client asks of a host is what that host's run holds for itself:
// the same node table read on either side gives the same set.
TEST_F(Vrkurun, ARemoteRunUnloadsOnlyWhenItsHostHoldsThePartitionsAsked)
{
    setNodes({"thishost", "other", "thishost", "thishost", "other", "thishost"});
    EXPECT_EQ(_vrkurunHostParts(&param, "thishost"), "0,2-3,5");
    EXPECT_EQ(_vrkurunHostParts(&param, "other"), "1,4");
    EXPECT_EQ(_vrkurunHostParts(&param, "third"), "");

    struct Case
    {
        const char* pzcCase;
        std::vector<int> vecAsked;
        const char* pzcMessage; // none: the run goes on
    };
    const Case cases[] = {
        {"the host's own partitions", {0, 2, 3, 5}, nullptr},
        {"another host's partitions: the connection went elsewhere", {1, 4}, "1,4"},
        {"some of the host's partitions only", {0, 2}, "0,2"},
        {"one more than the host holds", {0, 2, 3, 5, 6}, "0,2-3,5-6"},
        {"a partition beyond the node table", {0, 2, 3, 5, 900}, "0,2-3,5,900"},
        {"none", {}, "NONE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcCase);
        obf* pbfAsked = parts({});
        for (int i : c.vecAsked)
            obfSet(pbfAsked, static_cast<uint32_t>(i));
        MsgsCapture capture;
        uint32_t ulRc = _vrkurunCheckAskedParts(&param, pbfAsked);
        obfDestroy(pbfAsked);
        if (c.pzcMessage == nullptr) {
            EXPECT_EQ(ulRc, 0u);
            EXPECT_EQ(capture.text(), "");
            continue;
        }
        EXPECT_EQ(ulRc, VRKURUN_RC_OTHER_PARTS);
        EXPECT_GE(orcLevel(ulRc), 8);
        EXPECT_EQ(capture.text(), std::string("VRKU501E THE REMOTE RUN ON thishost HOST IS ASKED FOR PARTITIONS ") +
                                      c.pzcMessage + ", BUT THIS HOST HOLDS PARTITIONS 0,2-3,5: NOTHING IS UNLOADED\n");
    }

    // A host that holds none of the table's partitions holds none.
    setNodes({"other", "other"});
    obf* pbfAsked = parts({0});
    MsgsCapture capture;
    EXPECT_EQ(_vrkurunCheckAskedParts(&param, pbfAsked), VRKURUN_RC_OTHER_PARTS);
    obfDestroy(pbfAsked);
    EXPECT_EQ(capture.text(), "VRKU501E THE REMOTE RUN ON thishost HOST IS ASKED FOR PARTITIONS 0, BUT THIS HOST "
                              "HOLDS PARTITIONS NONE: NOTHING IS UNLOADED\n");
}

} // namespace
