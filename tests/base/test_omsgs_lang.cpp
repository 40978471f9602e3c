// Translated message texts from the test bundle (tests/base/msg, compiled with
// genrb into the build tree): the print output gets them in its CCSID, and
// omsgsToString gives them in the CCSID asked for.
#include "ocnvft.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "print_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kBundle = ZAL_BINARY_DIR "/tests/msg/db2zal";

// The code-page service of an en_US start-up whose print output is ISO 8859-1.
class OmsgsLang : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(
            ocnvftCreateGlobal(nullptr, 'A', 0x80, 37, 37, 1200, 819, 819, 1200, 1208, 1208, 1200, 819, 819, 1200), 0);
        ocnvftSetExternal(nullptr, 819, 0, 0);
        gccsidSysprint = 0;
        gmsgid = -1;
        omsgsSetDefered(0);
    }

    void TearDown() override
    {
        omsgsInitLanguage(nullptr, nullptr);
        gccsidSysprint = 0;
        ocnvftDestroy(gpcnvft);
        gpcnvft = nullptr;
    }
};

struct LangCase
{
    const char* pzcLocale;
    const char* const* ppzcMessage;
    const char* pzcExpected; // formatted with 8 and 0x2000
};

const LangCase langCases[] = {
    {"fr_FR", &vrku366i, "VRKU366I CODE RETOUR DE ZAL 8 (CODE RAISON 0x2000) - arr\xEAt\n"},
    {"fr_FR", &vrku368e, "VRKU368E UN PROCESSUS D'EXTRACTION S'EST TERMIN\xC9 ANORMALEMENT PAR LE SIGNAL 8\n"},
    // No translation of the identifier: English, with the same arguments.
    {"fr_FR", &vrku093e, "VRKU093E THE STRING STARTING AT (8,8192) MUST BE ONE CHARACTER LONG.\n"},
    // A locale without texts of its own: English.
    {"de_DE", &vrku366i, "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x2000)\n"},
};

TEST_F(OmsgsLang, PrintOutputGetsTheTranslationInItsCcsidOrTheEnglishText)
{
    for (const LangCase& c : langCases) {
        omsgsInitLanguage(kBundle, c.pzcLocale);
        ASSERT_NE(gures_messages, nullptr) << c.pzcLocale;
        PrintCapture capture;
        omsgsFMTEDO(*c.ppzcMessage, 8, 0x2000);
        EXPECT_EQ(capture.messages(), c.pzcExpected) << c.pzcLocale;
    }
    EXPECT_EQ(gccsidSysprint, 819);
}

TEST_F(OmsgsLang, TranslationThatDoesNotConvertMakesThisAndEveryLaterMessageEnglish)
{
    // An external CCSID that ICU has no converter for.
    ocnvftSetExternal(nullptr, 4711, 0, 0);
    omsgsInitLanguage(kBundle, "fr_FR");
    {
        PrintCapture capture;
        omsgsFMTEDO(vrku366i, 8, 0x2000);
        EXPECT_EQ(capture.messages(), "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x2000)\n");
    }
    EXPECT_EQ(gures_messages, nullptr);
    // The print output's CCSID is right again, but the bundle stays closed.
    ocnvftSetExternal(nullptr, 819, 0, 0);
    gccsidSysprint = 0;
    PrintCapture capture;
    omsgsFMTEDO(vrku368e, 9);
    EXPECT_EQ(capture.messages(), "VRKU368E AN UNLOAD PROCESS FINISHED ABNORMALLY WITH SIGNAL 9\n");
}

TEST_F(OmsgsLang, ToStringConvertsIntoTheCcsidAskedForWithinTheBuffer)
{
    omsgsInitLanguage(kBundle, "fr_FR");
    const std::string strFrench = "VRKU366I CODE RETOUR DE ZAL 8 (CODE RAISON 0x2000) - arr";
    char acBuffer[200];
    EXPECT_EQ(std::string(omsgsToString(acBuffer, sizeof(acBuffer), 1208, vrku366i, 8, 0x2000)),
              strFrench + "\xC3\xAAt\n");
    EXPECT_EQ(std::string(omsgsToString(acBuffer, sizeof(acBuffer), 0, vrku366i, 8, 0x2000)), strFrench + "\xEAt\n");
    // A buffer that ends inside the two bytes of a UTF-8 character gets the
    // text up to that character, never half of it.
    EXPECT_EQ(std::string(omsgsToString(acBuffer, strFrench.size() + 2, 1208, vrku366i, 8, 0x2000)), strFrench);
    // A target without a converter leaves the text as formatted.
    EXPECT_EQ(std::string(omsgsToString(acBuffer, sizeof(acBuffer), 4711, vrku366i, 8, 0x2000)), strFrench + "\xEAt\n");
    EXPECT_NE(gures_messages, nullptr);
}

} // namespace
