// The failure helpers: the message and the code come out of one call, and
// damaged input keeps a class of its own.
#include <gtest/gtest.h>

#include "ofail.h"
#include "print_capture.h"

TEST(Ofail, FailIssuesTheMessageAndReturnsTheCode)
{
    PrintCapture capture;
    uint32_t ulRc = orcFail(0x0112A005u, vrku347e, "open", "/x/y.del", "No such file");
    EXPECT_EQ(ulRc, 0x0112A005u);
    EXPECT_EQ(capture.messages(), "VRKU347E open FAILURE ON FILE /x/y.del (No such file)\n");
}

TEST(Ofail, NoMemorySaysWhatWasBeingDone)
{
    PrintCapture capture;
    EXPECT_EQ(orcNoMemory(0x0113A001u, "LOADING THE CATALOG"), 0x0113A001u);
    EXPECT_EQ(capture.messages(), "VRK0666F FATAL ERROR : NO MORE MEMORY WHILE LOADING THE CATALOG\n");
}

TEST(Ofail, DamagedNamesTheObjectAndIsItsOwnClassOfLevelEight)
{
    PrintCapture capture;
    // A module's warning-level code still becomes a loss: damaged input is never a warning.
    uint32_t ulRc =
        orcDamaged(0x011C9001u, "/db/SQL00002.DAT", "page %u, slot %d: record type 0x%02x unknown", 5u, 3, 0x7f);
    EXPECT_TRUE(orcIsDamaged(ulRc));
    EXPECT_EQ(orcLevel(ulRc), 8);
    EXPECT_EQ(ulRc >> 16, 0x011Cu);
    EXPECT_EQ(ulRc & 0x7FFu, 1u);
    EXPECT_EQ(capture.messages(),
              "VRKU347E read FAILURE ON FILE /db/SQL00002.DAT (damaged: page 5, slot 3: record type 0x7f unknown)\n");

    struct Case
    {
        uint32_t ulRc;
        bool boDamaged;
    };
    const Case cases[] = {
        {0x011DA006u, false},                   // an internal error of the run
        {0x0113A00Du, false},                   // an errno reason
        {orcDamagedCode(0x01130000u, 7), true}, // made by the class's constructor
        {0x00010001u, false},                   // the string module's own code has no class bits
        {0x01138801u, false},                   // bit set, but severity 0 is no failure
    };
    for (const Case& c : cases)
        EXPECT_EQ(orcIsDamaged(c.ulRc), c.boDamaged) << std::hex << c.ulRc;
}
