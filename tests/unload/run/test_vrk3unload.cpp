// The unload of one table part over databases of the builder: decoded rows
// against the builder's manifest through one and four units, record forms
// (value-compressed, overflow, deleted, short records), sampling, WHERE and
// expressions, long values in each SELECT's own form, and the failure paths
// of the run, which leave no thread behind.
#include "tablepart_fixture.h"

#include "failalloc.h"
#include "thread_double.h"
#include "vrk3unload_int.h"
#include "vrkts.h"

namespace {

std::string selectText(const std::string& strTs, const std::string& strSelects)
{
    return "GLOBAL DB2 NO;\nUNLOAD TABLESPACE " + strTs + "\n" + strSelects;
}

TEST_F(TablePart, DecodedRowsEqualTheManifestThroughOneAndFourUnits)
{
    struct Case
    {
        const char* pzcTs;
        const char* pzcTable;
    };
    const Case cases[] = {{"USERSPACE1", "TP.ALLT"}, {"DATATS", "TP.DMST"}, {"USERSPACE1", "TP.ADDED"}};
    for (const Case& c : cases)
        for (int32_t iThreads : {1, 4}) {
            SCOPED_TRACE(std::string(c.pzcTable) + " units " + std::to_string(iThreads));
            ASSERT_LT(orcLevel(run(selectText(c.pzcTs, std::string("  SELECT * FROM ") + c.pzcTable +
                                                           ";\n  OUTPUT(\"x\") FORMAT ASC;\n"))),
                      8)
                << strPrinted;
            TablePartRun r = unloadPart(iThreads, true);
            EXPECT_EQ(r.ulRc, 0u) << r.strMessages;
            std::vector<std::string> v = manifest(c.pzcTable);
            EXPECT_FALSE(v.empty());
            expectSameLines(lines(r.outputs.at(0)), v);
        }
}

} // namespace
