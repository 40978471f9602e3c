// The control step run in-process as db2zal runs it: a database of three
// partitions made by the test-database builder and served by the stand-in
// client (with its call log on), a PARMLIB task built from a configuration
// file and a command line, a control text parsed into its task tree, and what
// the control step printed and returned.
#pragma once

#include "print_capture.h"

#include "builder_db.h"
#include "codepage_setup.h"
#include "db2cli.h"
#include "files.h"
#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "ocnvft.h"
#include "olist.h"
#include "omsgs.h"
#include "ostream.h"
#include "othread.h"
#include "oyacc.h"
#include "vrk3args.h"
#include "vrk3config.h"
#include "vrk3db2util.h"
#include "vrk3main.h"
#include "vrk3main_int.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrk3yacc.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrkctrl.h"
#include "vrkctrl_int.h"
#include "vrktask.h"
#include "vrkucore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Tablespaces: USERSPACE1 with two tables, TS2 with one, EMPTYTS without any,
// a long tablespace LONGTS, TSW whose one table is renamed A"B/../C after the
// build (a name the builder cannot write to its manifest).
inline const char* const kControlDescription = R"JSON({
  "instance": "db2inst1", "database": "SAMPLE", "codepage": 1208,
  "partitions": [{"number": 0}, {"number": 1}, {"number": 2}],
  "users": {"DB2INST1": {"authorities": ["SYSADM", "CONNECT"], "password": "secret"}},
  "tablespaces": [
    {"name": "USERSPACE1", "type": "SMS", "pagesize": 4096, "extentsize": 4, "containers": ["SQLT0002.0"]},
    {"name": "TS2", "type": "SMS", "pagesize": 4096, "extentsize": 4, "containers": ["SQLT0003.0"]},
    {"name": "EMPTYTS", "type": "SMS", "pagesize": 4096, "extentsize": 4, "containers": ["SQLT0004.0"]},
    {"name": "TSW", "type": "SMS", "pagesize": 4096, "extentsize": 4, "containers": ["SQLT0005.0"]},
    {"name": "DATATS", "type": "DMS", "pagesize": 4096, "extentsize": 4, "containers": ["data.dms"]},
    {"name": "LONGTS", "type": "DMS", "pagesize": 4096, "extentsize": 4, "containers": ["long.dms"],
     "datatype": "L"}],
  "tables": [
    {"schema": "DB2INST1", "name": "EMPLOYEE", "tablespace": "USERSPACE1",
     "columns": [{"name": "EMPNO", "type": "INTEGER", "not_null": true},
                 {"name": "LASTNAME", "type": "VARCHAR(15)", "not_null": true},
                 {"name": "FIRSTNME", "type": "CHAR(12)"},
                 {"name": "SALARY", "type": "DECIMAL(9,2)"},
                 {"name": "HIREDATE", "type": "DATE"},
                 {"name": "BONUS", "type": "DOUBLE"}],
     "rows": [[10, "HAAS", "CHRISTINE", "152750.00", "1995-01-01", 1000.0]]},
    {"schema": "DB2INST1", "name": "DEPT", "tablespace": "USERSPACE1",
     "columns": [{"name": "DEPTNO", "type": "CHAR(3)", "not_null": true},
                 {"name": "DEPTNAME", "type": "VARCHAR(20)"}],
     "rows": [["A00", "SPIFFY"]]},
    {"schema": "S2", "name": "T2", "tablespace": "TS2",
     "columns": [{"name": "C", "type": "INTEGER"}, {"name": "T", "type": "TIMESTAMP"}], "rows": [[1, null]]},
    {"schema": "DB2INST1", "name": "WEIRD", "tablespace": "TSW",
     "columns": [{"name": "C", "type": "INTEGER"}], "rows": [[1]]},
    {"schema": "DB2INST1", "name": "DOC", "tablespace": "DATATS", "long_tablespace": "LONGTS",
     "columns": [{"name": "ID", "type": "INTEGER"}, {"name": "BODY", "type": "CLOB(1000)"}],
     "rows": [[1, "text"]]},
    {"schema": "DB2INST1", "name": "ALLT", "tablespace": "DATATS", "long_tablespace": "LONGTS",
     "columns": [{"name": "SI", "type": "SMALLINT"}, {"name": "I", "type": "INTEGER", "not_null": true},
                 {"name": "BI", "type": "BIGINT"}, {"name": "D", "type": "DECIMAL(9,2)"},
                 {"name": "R", "type": "REAL"}, {"name": "DB", "type": "DOUBLE"},
                 {"name": "C", "type": "CHAR(5)"}, {"name": "VC", "type": "VARCHAR(20)"},
                 {"name": "LVC", "type": "LONG VARCHAR"}, {"name": "G", "type": "GRAPHIC(4)"},
                 {"name": "VG", "type": "VARGRAPHIC(10)"}, {"name": "LVG", "type": "LONG VARGRAPHIC"},
                 {"name": "DT", "type": "DATE"}, {"name": "TM", "type": "TIME"},
                 {"name": "TS", "type": "TIMESTAMP"}, {"name": "BL", "type": "BLOB(100)"},
                 {"name": "CL", "type": "CLOB(1000)"}, {"name": "DCL", "type": "DBCLOB(600)"}],
     "rows": []}]
})JSON";

// The weird name: a double quote, a slash and "..".
inline const char* const kWeirdName = "A\"B/../C";

inline const char* const kControlEdits = R"PY(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
new = 'A"B/../C'
con.execute('UPDATE "SYSIBM.SYSTABLES" SET NAME = ? WHERE NAME = ?', (new, 'WEIRD'))
con.execute('UPDATE "SYSIBM.SYSCOLUMNS" SET TBNAME = ? WHERE TBNAME = ?', (new, 'WEIRD'))
con.execute('ALTER TABLE "DB2INST1.WEIRD" RENAME TO "DB2INST1.%s"' % new.replace('"', '""'))
con.commit()
)PY";

inline std::string ctlText(const ochar* pchar)
{
    if (pchar == nullptr)
        return "(none)";
    // A string inside a record may never have been given a buffer.
    if (pchar->data.pcBuffer == nullptr)
        return "(empty)";
    return std::string(ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed));
}

// One output column of a format: its source and output codes, width, output
// CCSID, indicator and value offsets in the field, and descriptor flags. With
// boFull also the texts the converters write (delimiter, separator, decimal
// point, sign, indicators, a NULL's default, pad, template) and the
// converters' CCSIDs.
inline std::string describeColumns(vrktask* ps, bool boFull = false)
{
    std::string str;
    for (vrktask* pecs = vrktaskGetSubTasks(ps) != nullptr ? static_cast<vrktask*>(vrktaskGetSubTasks(ps)->pitemTop)
                                                           : nullptr;
         pecs != nullptr; pecs = pecs->next) {
        vrkatom* patomCore = vrktaskGetAtom(pecs, gapnameTotalToken[TOKEN_COREDATA]);
        vrkatom* patomIn = vrktaskGetAtom(pecs, gapnameTotalToken[TOKEN_SOURCECOL]);
        vrkatom* patomOut = vrktaskGetAtom(pecs, gapnameTotalToken[TOKEN_COL]);
        if (patomIn == nullptr || patomOut == nullptr) {
            str += "(column without its descriptors)\n";
            continue;
        }
        const VRKCOL* pcolIn = patomIn->value.pcol;
        const VRKCOL* pcolOut = patomOut->value.pcol;
        const vrkucoreData* pd = patomCore != nullptr ? patomCore->value.pcoreData : nullptr;
        char ac[200];
        std::snprintf(ac, sizeof ac, "%s %04x>%04x len %d ccsid %d null %d value %d flags %x\n",
                      ctlText(pcolOut->pcharName).c_str(), pcolIn->ulType, pcolOut->ulType, pcolOut->iLength,
                      pcolOut->usCcsid, pd != nullptr ? pd->sNullIndPos : -1, pd != nullptr ? pd->sValuePos : -1,
                      pd != nullptr ? pd->ulCoreFlags : 0);
        str += ac;
        if (boFull && pd != nullptr) {
            str +=
                "  key " + std::to_string(pd->ulKey) + " delim [" + ctlText(&pd->charDelim) + "] sep [" +
                ctlText(&pd->charSep) + "] point [" + ctlText(&pd->charDecimal) + "] sign [" +
                ctlText(&pd->charSignPlus) + "] null [" + ctlText(pd->pcharNull) + "] notnull [" +
                ctlText(pd->pcharNotNull) + "] const [" + ctlText(pd->pcharConstant) + "] nulldefault [" +
                ctlText(pd->pcharNullDefault) + "] pad [" + ctlText(&pd->charPad) + "] template [" +
                (pd->pcTemplate != nullptr ? std::string(pd->pcTemplate, size_t(std::max<int16_t>(pd->sTemplateLen, 0)))
                                           : std::string("(none)")) +
                "] ccsid " + std::to_string(pd->usCcsidIn) + ">" + std::to_string(pd->usCcsidOut) + " work " +
                std::to_string(pd->iWorkSize) + " charsize " + std::to_string(pd->sCharSize) + "\n";
        }
    }
    return str;
}

class ControlStep : public testing::Test
{
protected:
    static inline std::string gstrOut;  // the builder's directory
    static inline std::string gstrFail; // why the database could not be made

    static void SetUpTestSuite()
    {
        EXPECT_EQ(othreadInitPermissions(), 0);
        tokenInitKeyword();
        BuilderDatabase db = builderDatabase("control", kControlDescription, kControlEdits);
        gstrOut = db.strOut;
        gstrFail = db.strFail;
    }

    void SetUp() override
    {
        ASSERT_EQ(gstrFail, "");
        strDir = makeTempDir("/tmp/control_test_");
        ASSERT_FALSE(strDir.empty());
        ASSERT_EQ(
            ocnvftCreateGlobal(nullptr, 'A', 0x80, 37, 37, 1200, 819, 819, 1200, 1208, 1208, 1200, 819, 819, 1200), 0);
        ocnvftSetExternal(nullptr, 819, 819, 1200);
        setenv("DB2INSTANCE", "db2inst1", 1);
        setenv("ZALDB2_INSTHOME", (gstrOut + "/home/db2inst1").c_str(), 1);
        unsetenv("DB2NODE");
        strLog = strDir + "/calls.log";
        setenv("ZALDB2_CALLLOG", strLog.c_str(), 1);

        struct passwd* ppw = getpwuid(geteuid());
        ASSERT_NE(ppw, nullptr);
        std::string strConfig =
            "db2instance = db2inst1\ndb2dbdft = SAMPLE\ninstusers = db2inst1:" + std::string(ppw->pw_name) +
            "\ninsthomes = db2inst1:" + gstrOut + "/home/db2inst1\n";
        std::ofstream(strDir + "/db2zal.cfg") << strConfig;
        ASSERT_EQ(configLoadConfig((strDir + "/db2zal.cfg").c_str(), nullptr, 1), 0u);
        vstrArgs = {"db2zal", "-f", "control.ctl"};
        for (auto& s : vstrArgs)
            vpcArgs.push_back(s.data());
        vpcArgs.push_back(nullptr);
        int argc = static_cast<int>(vstrArgs.size());
        ASSERT_EQ(vrkargsParse(&args, argc, vpcArgs.data(), 0), 0u);
        ASSERT_EQ(vrkargsParse(&args, argc, vpcArgs.data(), 1), 0u);
        _mainCreateParmlib(&args);
        ASSERT_EQ(vrkargsFillParms(&args), 0u);
    }

    void TearDown() override
    {
        vrkcontrolDestroy(pcontrol);
        pcontrol = nullptr;
        db2utilDisconnect(&ghenv, &ghdbc);
        vrktaskDestroy(args.ptaskParmlib);
        vrkargsDelete(&args);
        configDestroyModule();
        ocnvftDestroy(gpcnvft);
        gpcnvft = nullptr;
        unsetenv("ZALDB2_CALLLOG");
        unsetenv("DB2INSTANCE");
        unsetenv("ZALDB2_INSTHOME");
        std::filesystem::remove_all(strDir);
    }

    // A PARMLIB option set for the case (LOCAL, DB2 ...).
    void parmlibInteger(int iSlot, int32_t iValue)
    {
        vrkatomDestroy(vrktaskRemoveAtom(args.ptaskParmlib, gapnameTotalToken[iSlot]));
        EXPECT_EQ(
            vrktaskAddAtom(args.ptaskParmlib, vrkatomCreateInteger(gapnameTotalToken[iSlot], iValue, nullptr, nullptr)),
            0);
    }

    // Parses the control text as db2zal does; the tree, or none after a
    // syntax error (a test failure).
    vrktask* parse(const std::string& strText)
    {
        ostream* pstream = ostreamCreateFromBuffer(strText.data(), static_cast<int32_t>(strText.size()));
        oyacc yacc{};
        PrintCapture capture;
        EXPECT_EQ(oyaccInitItemized(&yacc, aplexContextDefUdb, pstream, '\'', '"', '.', 1208, 1208, 1200, 1), 0u);
        int iParse = vrk3yyparse(&yacc);
        EXPECT_EQ(iParse, 0) << capture.text();
        EXPECT_EQ(yacc.iMaxRc, 0) << capture.text();
        vrktask* ptask = yacc.ptaskResult;
        yacc.ptaskResult = nullptr;
        oyaccDelete(&yacc);
        return ptask;
    }

    // Parses and runs the control step; the return-code word.
    uint32_t run(const std::string& strText)
    {
        vrkcontrolDestroy(pcontrol);
        pcontrol = nullptr;
        vrktask* ptaskGlobal = parse(strText);
        if (ptaskGlobal == nullptr)
            return 0xFFFFFFFF;
        pcontrol = vrkcontrolCreate(ptaskGlobal, args.ptaskParmlib, pservices);
        if (procBeforeControl)
            procBeforeControl();
        std::ofstream(strLog, std::ios::trunc);
        PrintCapture capture;
        uint32_t ulRc = vrkcontrolControl(pcontrol);
        strPrinted = capture.text();
        strMessages = capture.messages();
        return ulRc;
    }

    // The sub-task at a position of a task, and so on down.
    static vrktask* sub(vrktask* ptask, int iIndex)
    {
        ochaine* pchaine = ptask != nullptr ? vrktaskGetSubTasks(ptask) : nullptr;
        vrktask* psub = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr;
        while (psub != nullptr && iIndex-- > 0)
            psub = psub->next;
        return psub;
    }
    // The SELECTs of an UNLOAD, in order.
    static std::vector<vrktask*> selects(vrktask* ptaskUnload)
    {
        std::vector<vrktask*> v;
        for (vrktask* p = sub(ptaskUnload, 0); p != nullptr; p = p->next)
            if (p->pname == gapnameTotalToken[TOKEN_SELECT])
                v.push_back(p);
        return v;
    }
    // The UNLOADs of the request, in order.
    std::vector<vrktask*> unloads() const
    {
        std::vector<vrktask*> v;
        for (vrktask* p = sub(pcontrol->ptaskGlobal, 0); p != nullptr; p = p->next)
            if (p->pname == gapnameTotalToken[TOKEN_UNLOAD])
                v.push_back(p);
        return v;
    }
    static vrkatom* atom(vrktask* ptask, int iSlot) { return vrktaskGetAtom(ptask, gapnameTotalToken[iSlot]); }
    static std::string text(vrktask* ptask, int iSlot)
    {
        vrkatom* patom = atom(ptask, iSlot);
        return patom == nullptr ? std::string("(no atom)") : ctlText(patom->value.pchar);
    }
    static int32_t integer(vrktask* ptask, int iSlot)
    {
        vrkatom* patom = atom(ptask, iSlot);
        return patom == nullptr ? -1 : patom->value.i;
    }
    // The output file names of the task's own OUTPUT list.
    static std::vector<std::string> outputs(vrktask* ptask)
    {
        std::vector<std::string> v;
        vrkatom* patom = atom(ptask, TOKEN_OUTPUT);
        for (auto* p = patom != nullptr ? static_cast<udbOutFile*>(patom->value.plist->pitemTop) : nullptr;
             p != nullptr; p = p->next)
            v.push_back(ctlText(p->pcharFileName));
        return v;
    }
    // The select list as "name:type" items.
    static std::string selectList(vrktask* ptaskSelect)
    {
        std::string str;
        vrkatom* patom = atom(ptaskSelect, TOKEN_SELECT);
        for (auto* pcol = patom != nullptr ? static_cast<VRKCOL*>(patom->value.pchaine->pitemTop) : nullptr;
             pcol != nullptr; pcol = pcol->next) {
            char ac[160];
            std::snprintf(ac, sizeof ac, "%s%d %s type 0x%x sub 0x%x len %d flags 0x%x", str.empty() ? "" : "; ",
                          pcol->iNumero, ctlText(pcol->pcharName).c_str(), pcol->ulType, pcol->ulSubType, pcol->iLength,
                          pcol->usFlags);
            str += ac;
        }
        return str;
    }
    std::string calls() const { return readFile(strLog); }

    std::string strDir;
    std::string strLog;
    vrkargs args{};
    std::vector<std::string> vstrArgs;
    std::vector<char*> vpcArgs;
    vrkcontrol* pcontrol = nullptr;
    // The services the control object is made with; none: a build without them.
    const vrkcontrolServices* pservices = nullptr;
    std::function<void()> procBeforeControl; // after the object is made, before the step
    std::string strPrinted;                  // everything the control step wrote
    std::string strMessages;                 // its numbered messages
};
