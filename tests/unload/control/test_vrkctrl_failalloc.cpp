// Memory running out at any allocation of the control step: every format, a
// SELECT with expressions and WHERE. Each run with a failed allocation runs in
// a child of its own, so that a crash is counted rather than fatal; it must end
// with a message and a code, or succeed with exactly the descriptors of the run
// with memory to spare.
#include "control_fixture.h"
#include "failalloc.h"
#include "vrkctrl_int.h"

#include <cstdlib>
#include <unicode/ucnv.h>

TEST_F(ControlStep, EveryFailedAllocationEndsWithAMessageOrTheSameDescriptors)
{
    struct Case
    {
        const char* pzcName;
        const char* pzcText;
    };
    const Case cases[] = {
        {"DELIMITED", "GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n"
                      "  OUTPUT(\"e.del\") FORMAT DEL OPTIONS DOUBLE DELIM ON;\n"},
        {"ASC", "GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n"
                "  OUTPUT(\"e.asc\") FORMAT ASC OPTIONS NULLID YES NULLPOS AFTER;\n"},
        {"IXF", "GLOBAL DB2 NO;\nUNLOAD TABLESPACE DATATS\n  SELECT SI, VC, VG, DT, TS, CL FROM DB2INST1.ALLT;\n"
                "  OUTPUT(\"a.ixf\") FORMAT IXF LOBFILE(\"lf\");\n"},
        {"DSNTIAUL",
         "GLOBAL DB2 NO;\nUNLOAD TABLESPACE DATATS\n  SELECT SI, I, D, C, VC, G, DT, TM, TS FROM DB2INST1.ALLT;\n"
         "  OUTPUT(\"a.tia\") FORMAT DSNTIAUL LOADFILE(\"a.load\");\n"},
        {"expressions and WHERE", "GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n"
                                  "  SELECT EMPNO + 1, SUBSTR(LASTNAME, 1, 3), SALARY * 2, 'K', RTRIM(FIRSTNME)"
                                  " FROM DB2INST1.EMPLOYEE"
                                  " WHERE EMPNO > 5 AND LASTNAME <> 'X';\n  OUTPUT(\"x.del\") FORMAT DEL;\n"},
    };
    // Every SELECT of the request with its columns in full.
    auto describeRequest = [](vrktask* ptaskGlobal) {
        std::string str;
        for (vrktask* pu = sub(ptaskGlobal, 0); pu != nullptr; pu = pu->next) {
            if (pu->pname != gapnameTotalToken[TOKEN_UNLOAD])
                continue;
            for (vrktask* ps = sub(pu, 0); ps != nullptr; ps = ps->next)
                if (ps->pname == gapnameTotalToken[TOKEN_SELECT])
                    str += "SELECT\n" + describeColumns(ps, true);
        }
        return str;
    };
    // Every k-th allocation in an ordinary run; every one with ZAL_FAILALLOC_ALL.
    const uint64_t ulMaxRuns = 20;
    // ZAL_SWEEP_CASE names the one case to sweep (with ZAL_FAILALLOC_ONLY, one run).
    const char* pzcOnly = std::getenv("ZAL_SWEEP_CASE");
    for (const Case& c : cases) {
        if (pzcOnly != nullptr && std::string(pzcOnly) != c.pzcName)
            continue;
        SCOPED_TRACE(c.pzcName);
        auto run = [&] {
            failallocSuspend();
            vrktask* ptaskGlobal = parse(c.pzcText);
            failallocResume();
            FailallocRun result;
            if (ptaskGlobal == nullptr) {
                result.ulRc = 0xFFFFFFFF;
                result.strMessages = "the control text did not parse";
                return result;
            }
            PrintCapture capture;
            vrkcontrol* pcontrolRun = vrkcontrolCreate(ptaskGlobal, args.ptaskParmlib, nullptr);
            result.ulRc = pcontrolRun != nullptr ? vrkcontrolControl(pcontrolRun) : 0xFFFFFFFE;
            failallocDisarm();
            result.strMessages = failallocMessages(capture.text());
            if (pcontrolRun == nullptr) {
                // None made: the task tree is still the caller's.
                vrktaskDestroy(ptaskGlobal);
                result.strMessages += "(no control object)";
                return result;
            }
            if (result.ulRc == 0)
                result.strResult = describeRequest(pcontrolRun->ptaskGlobal);
            vrkcontrolDestroy(pcontrolRun);
            db2utilDisconnect(&ghenv, &ghdbc);
            return result;
        };
        FailallocTally tally;
        int64_t llAllocations = failallocSweepForked(run, ulMaxRuns, &tally);
        EXPECT_GT(llAllocations, 0);
        std::printf("[ SWEEP    ] control step, %s: %lld allocations; %s", c.pzcName,
                    static_cast<long long>(llAllocations), failallocTallyText(tally).c_str());
        EXPECT_EQ(tally.ulCrashes, 0u) << tally.strFirst;
        EXPECT_EQ(tally.ulSilent, 0u) << tally.strFirst;
        EXPECT_EQ(tally.ulNoMessage, 0u) << tally.strFirst;
        EXPECT_EQ(tally.ulLeaks, 0u) << tally.strFirst;
    }
}

// The wrapper sees the product's standard strings too: a name built by the
// control step fails like any other allocation once armed.
TEST(Failalloc, ArmedWrapperFailsAStringOfTheProduct)
{
    std::string strText(1000, 'x');
    ochar* pchar = ocharCreateFromFixed(strText.data(), static_cast<int>(strText.size()), 819);
    ASSERT_NE(pchar, nullptr);
    failallocArm(1);
    EXPECT_THROW((void)ctrlText(pchar), std::bad_alloc);
    EXPECT_TRUE(failallocHit());
    EXPECT_EQ(failallocDisarm(), 1u);
    EXPECT_EQ(ctrlText(pchar), strText);
    ocharDestroy(pchar);
}

// ICU's own allocations count with the program's: a converter that ICU opens
// while the first allocation is to fail is refused as memory exhaustion (its
// tables loaded before, whose load would fail as a missing file instead).
TEST(Failalloc, ArmedWrapperFailsAnAllocationOfIcu)
{
    ASSERT_TRUE(failallocCountsIcu());
    UErrorCode err = U_ZERO_ERROR;
    ucnv_close(ucnv_open("ibm-37", &err));
    ASSERT_EQ(err, U_ZERO_ERROR) << u_errorName(err);
    failallocArm(1);
    UConverter* pcnv = ucnv_open("ibm-37", &err);
    bool boHit = failallocHit();
    (void)failallocDisarm();
    EXPECT_TRUE(boHit);
    EXPECT_EQ(err, U_MEMORY_ALLOCATION_ERROR) << u_errorName(err);
    EXPECT_EQ(pcnv, nullptr);
    ucnv_close(pcnv);
}
