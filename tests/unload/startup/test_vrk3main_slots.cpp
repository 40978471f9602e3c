// The registration of the slots by which lower folders reach higher ones'
// work and of the converter registry: one call fills all of them, and the test
// program makes it first, as the program's main does.
#include "vrk3main.h"

#include "oconvert.h"
#include "odict.h"

#include "vrk3db2util_int.h"
#include "vrk3sqlcat.h"
#include "vrkbk.h"
#include "vrkctrl.h"
#include "vrkctrl_int.h"
#include "vrkts.h"
#include "vrkucore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class SlotsEnvironment : public testing::Environment
{
public:
    void SetUp() override { ASSERT_EQ(vrk3mainRegisterSlots(), 0u); }
};

[[maybe_unused]] testing::Environment* const genvSlots = testing::AddGlobalTestEnvironment(new SlotsEnvironment);

// Empties the slots that can be read back, registers, and names each one
// still empty or holding something else than its table.
[[noreturn]] void _registerFromEmpty()
{
    sqlcatSetColumnOps(nullptr);
    db2utilRegisterColumnOps(nullptr);
    vrkucoreDestroyModule();

    uint32_t ulRc = vrk3mainRegisterSlots();

    struct Slot
    {
        const char* pzcName;
        bool boFilled;
    };
    const Slot slots[] = {
        {"catalog column operations", sqlcatGetColumnOps() != nullptr},
        {"DB2 column operations", _db2utilColumnOps() != nullptr},
        {"converter registry", ulRc == 0 && gpdictConvert != nullptr && odictGetCount(gpdictConvert) > 0},
    };
    std::string strMissing;
    for (const Slot& slot : slots)
        if (!slot.boFilled)
            strMissing += std::string(" ") + slot.pzcName;
    std::fprintf(stderr, "missing:%s\n", strMissing.empty() ? " none" : strMissing.c_str());
    std::exit(0);
}

TEST(MainSlots, OneCallFillsEverySlot)
{
    EXPECT_EXIT(_registerFromEmpty(), testing::ExitedWithCode(0), "missing: none\n");
}

} // namespace
