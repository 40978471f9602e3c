/*
 * Checks the built-in parameter table through its lookup and listing functions. An id goes to
 * parmGet, which hands back an untyped pointer that each test casts to the type the member is
 * stored as: characters, a 16-bit number or a pointer to text. The listing tests take a whole
 * csect table instead and look for lines in the text that parmCsectTrace writes to a stream.
 */
#include "vrkparm.h"
#include "stream_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns the stream output of parmCsectTrace into a string, so that the tests can search it.
std::string listing(const parmCsectEntry* ptable)
{
    return captureStream([&](FILE* pfile) { parmCsectTrace(pfile, ptable); });
}

TEST(Parm, FieldsHoldTheirDefaults)
{
    // Character members are compared over a stated width, trailing blanks included, so the check
    // does not rely on a terminating zero.
    EXPECT_EQ(std::string(static_cast<const char*>(parmGet(PARM_OPTUNL_ULLOCK)), 3), "YES");
    EXPECT_EQ(std::string(static_cast<const char*>(parmGet(PARM_OPTUNL_ULPIC)), 7), "-LEAD. ");
    EXPECT_EQ(std::string(static_cast<const char*>(parmGet(PARM_OPTDB2_QCAT)), 5), "OFF  ");
    EXPECT_EQ(std::string(static_cast<const char*>(parmGet(PARM_OPTUNL_ULMASK)), 4), "*.* ");
    EXPECT_EQ(*static_cast<const char*>(parmGet(PARM_OPTDB2_MIXSITE)), '\x01');
    EXPECT_EQ(*static_cast<const char*>(parmGet(PARM_OPTDB2_IDDELIM)), '"');
    EXPECT_EQ(*static_cast<const int16_t*>(parmGet(PARM_OPTDB2I_DECPSID)), 850);
    EXPECT_EQ(*static_cast<const int16_t*>(parmGet(PARM_OPTUNL_NULLPOS)), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(parmGet(PARM_OPTUNL_ULSEDB2)), 3), std::string(3, '\0'));

    // An option text is kept as a pair: the A member holds its length and the B member a pointer
    // to it. REPLACE RESUME NO has 17 characters and RESUME YES has 10, so a changed text needs
    // its length changed too.
    EXPECT_EQ(*static_cast<const int16_t*>(parmGet(PARM_OPTUNL_ULOPTLDTA)), 17);
    EXPECT_STREQ(*static_cast<const char* const*>(parmGet(PARM_OPTUNL_ULOPTLDTB)), "REPLACE RESUME NO");
    EXPECT_EQ(*static_cast<const int16_t*>(parmGet(PARM_OPTUNL_ULOPTLDPA)), 10);
    EXPECT_STREQ(*static_cast<const char* const*>(parmGet(PARM_OPTUNL_ULOPTLDPB)), "RESUME YES");
}

TEST(Parm, UnknownIdsGiveNone)
{
    // The upper 16 bits of an id pick the csect and the lower 16 the member: 0x60002 is member 2
    // of OPTUNL.
    const uint32_t ids[] = {0x60000, 0x6000f, 0x60015, 0x00034 /* AUTTIME 52 */, 0xc0001, 0xffff0001};
    for (uint32_t ul : ids)
        EXPECT_EQ(parmGet(ul), nullptr) << std::hex << ul;
    EXPECT_EQ(parmGetWithControl(0xc0001, nullptr), nullptr);
    EXPECT_EQ(std::string(parmGetCsectName(0x60002), 8), "OPTUNL  ");
    EXPECT_EQ(std::string(parmGetCsectName(0xb0001), 8), "OPTDFSMS");
    EXPECT_EQ(parmGetCsectName(0xc0001), nullptr);
}

TEST(Parm, MemberListingByFieldType)
{
    std::string s = listing(tParmCsectOptunl);
    EXPECT_EQ(s.rfind("\nULSEDB2  = \n", 0), 0u) << s; // zero bytes print as nothing
    EXPECT_NE(s.find("\nULLOCK   = YES\n"), std::string::npos);
    EXPECT_NE(s.find("\nNULLPOS  = 0\n"), std::string::npos);
    EXPECT_NE(s.find("\nULOPTLDT = 17 \n\t  REPLACE RESUME NO\n"), std::string::npos);
    EXPECT_NE(s.find("\nULOPTLDP = 10 \n\t  RESUME YES\n"), std::string::npos);
    EXPECT_NE(s.find("\nULDATE   = C\n"), std::string::npos);
    // The tail is 15 characters long: a newline, the 12 of the member's line, its newline and the
    // empty line that closes the listing.
    EXPECT_EQ(s.substr(s.size() - 15), "\nULQSCEBH = F\n\n");

    std::string sDb2 = listing(tParmCsectOptdb2);
    EXPECT_NE(sDb2.find("\nMIXSITE  = x'01'\n"), std::string::npos) << sDb2;
    EXPECT_NE(sDb2.find("\nSTRDELIM = '\n"), std::string::npos);

    // AUTTIME describes FNOCTLG but has no storage for it: skipped.
    std::string sAut = listing(tParmCsectAuttime);
    EXPECT_NE(sAut.find("\nREOPGTS  = 0.000000\n"), std::string::npos);
    EXPECT_EQ(sAut.find("FNOCTLG"), std::string::npos);
    EXPECT_NE(sAut.find("RESETDBD"), std::string::npos);
}

TEST(Parm, MembersAreNeitherSavedNorLoaded)
{
    EXPECT_EQ(vrkparmStoreFake(6), -1);
    EXPECT_EQ(vrkparmLoadFake(6), -1);
}

} // namespace
