#include "vrk3config.h"
#include "vrk3config_int.h"

#include "msgs_capture.h"
#include "ocnvft.h"
#include "ochar.h"
#include "files.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A temporary TOPZAL; LANG, the run's CCSIDs and the conversion service are
// put back afterwards.
class LanguageTest : public testing::Test
{
protected:
    std::string sTop;
    std::string sLang;
    bool boLang = false;

    void SetUp() override
    {
        sTop = makeTempDir("/tmp/topzal_");
        ASSERT_FALSE(sTop.empty());
        std::filesystem::create_directory(sTop + "/cfg");
        const char* pzc = std::getenv("LANG");
        boLang = pzc != nullptr;
        sLang = boLang ? pzc : "";
    }
    void TearDown() override
    {
        if (boLang)
            setenv("LANG", sLang.c_str(), 1);
        else
            unsetenv("LANG");
        std::setlocale(LC_ALL, "C");
        ocnvftDestroy(gpcnvft);
        gpcnvft = nullptr;
        vrk3Config& config = _configRun();
        config.gccsidSBCS = 1208;
        config.gccsidMixed = 1208;
        config.gccsidDBCS = 1200;
        std::filesystem::remove_all(sTop);
    }
    void write(const std::string& sName, const std::string& sText) const
    {
        std::ofstream(sTop + "/cfg/" + sName, std::ios::binary) << sText;
    }
    uint32_t setLanguage(const char** ppzcLocale, std::string* psBundle)
    {
        char* pzcBundle = nullptr;
        uint32_t ulRc = configSetLanguage(sTop.c_str(), ppzcLocale, &pzcBundle);
        *psBundle = pzcBundle != nullptr ? pzcBundle : "<none>";
        std::free(pzcBundle);
        return ulRc;
    }
    // A quiet start with LANG at the locale, its code pages as given.
    void expectStart(const char* pzcLang, uint16_t usMixed, uint16_t usEbcdicSbcs)
    {
        SCOPED_TRACE(pzcLang);
        setenv("LANG", pzcLang, 1);
        const char* pzcLocale = nullptr;
        std::string sBundle;
        MsgsCapture capture;
        ASSERT_EQ(setLanguage(&pzcLocale, &sBundle), 0u) << capture.text();
        EXPECT_EQ(capture.text(), "");
        EXPECT_EQ(gconfig.gccsidMixed, usMixed);
        EXPECT_EQ(gpcnvft->ccsidEbcdicSbcs, usEbcdicSbcs);
        ocnvftDestroy(gpcnvft);
        gpcnvft = nullptr;
    }
    std::string selection(int boDebug) const
    {
        ochar* pchar = configReadFileTrace(sTop.c_str(), boDebug);
        std::string s = ocharGetBuffer(pchar) != nullptr ? ocharGetBuffer(pchar) : "";
        EXPECT_EQ(pchar->usCCSID, 850);
        ocharDestroy(pchar);
        return s;
    }
};

TEST_F(LanguageTest, UnknownLocaleFailsUntilTheLocaleFileNamesIt)
{
    setenv("LANG", "zz_ZZ.unknown1", 1);
    const char* pzcLocale = nullptr;
    std::string sBundle;
    {
        MsgsCapture capture;
        EXPECT_EQ(setLanguage(&pzcLocale, &sBundle), CONFIG_RC_NO_CODEPAGE);
        // The file to edit is named with its path, and said to be missing.
        const std::string strFile = sTop + "/cfg/db2zal.locale";
        EXPECT_EQ(capture.text(), "VRKU347E fopen FAILURE ON FILE " + strFile +
                                      " (No such file or directory)\n"
                                      "VRKU417E COULD NOT DETERMINE CHARACTERS CODE PAGE FOR LOCALE zz_ZZ.unknown1 "
                                      "(SPECIFY THIS LOCALE IN " +
                                      strFile + " FILE)\n");
    }
    EXPECT_EQ(pzcLocale, nullptr);
    EXPECT_EQ(sBundle, "<none>");

    write("db2zal.locale", "# site locales\n[locales]\nzz_ZZ.unknown1 = 819\n");
    MsgsCapture capture;
    ASSERT_EQ(setLanguage(&pzcLocale, &sBundle), 0u);
    EXPECT_EQ(capture.text(), "");
    EXPECT_STREQ(pzcLocale, "zz_ZZ.unknown1");
    EXPECT_EQ(sBundle, sTop + "/msg/db2zal");
    EXPECT_EQ(gconfig.gccsidSBCS, 819);
    EXPECT_EQ(gconfig.gccsidMixed, 819);
    EXPECT_EQ(gconfig.gccsidDBCS, 1200);
    ASSERT_NE(gpcnvft, nullptr);
    EXPECT_EQ(gpcnvft->ccsidExternMixed, 819);
    EXPECT_EQ(gpcnvft->ccsidInternMixed, 819);
}

// The locale file the installation ships names the locales of a usual Linux
// system, which the built-in table (of older systems) does not know.
TEST_F(LanguageTest, ShippedLocaleFileKnowsTheLinuxLocaleNames)
{
    std::filesystem::copy_file(std::string(ZAL_SOURCE_DIR) + "/unload/install/cfg/db2zal.locale",
                               sTop + "/cfg/db2zal.locale");
    struct Case
    {
        const char* pzcLang;
        uint16_t usMixed;
    };
    const Case cases[] = {
        {"en_US.UTF-8", 1208},
        {"de_DE.UTF-8", 1208},
        {"fr_FR.UTF-8", 1208},
        {"C.UTF-8", 1208},
        {"ja_JP.UTF-8", 1208},
        {"en_US.utf8", 1208},
        {"C", 819},
        {"POSIX", 819},
        {"de_DE", 819},
        {"fr_FR.ISO-8859-1", 819},
        {"de_DE@euro", 923},
        {"pl_PL.ISO-8859-2", 912},
        {"ru_RU.ISO-8859-5", 915},
        {"el_GR.ISO-8859-7", 813},
        {"tr_TR.ISO-8859-9", 920},
    };
    for (const Case& c : cases)
        expectStart(c.pzcLang, c.usMixed, 37);
}

TEST_F(LanguageTest, LocaleEntryThatIsNoNumberEndsTheStart)
{
    setenv("LANG", "zz_ZZ.unknown2", 1);
    write("db2zal.locale", "[locales]\nzz_ZZ.unknown2 = latin\n");
    const char* pzcLocale = nullptr;
    std::string sBundle;
    MsgsCapture capture;
    EXPECT_EQ(setLanguage(&pzcLocale, &sBundle), static_cast<uint32_t>(OCNVFT_E_CREATE));
    EXPECT_EQ(sBundle, "<none>");
}

// The [locales] lines as a start takes them: a later line of a name replaces
// an earlier one, which is then never read; any line that fails ends the
// start, whatever name it gives.
TEST_F(LanguageTest, LocaleLinesOfOneNameKeepTheLastAndEveryLineIsChecked)
{
    setenv("LANG", "zz_ZZ.lines", 1);
    struct Case
    {
        const char* pzcLocales;
        uint32_t ulRc;
        uint16_t usMixed;
        const char* pzcMessages;
    };
    const Case cases[] = {
        {"zz_ZZ.lines = 819\nzz_ZZ.lines = 1386\n", 0, 1386, ""},
        {"zz_ZZ.lines = latin\nzz_ZZ.lines = 819\n", 0, 819, ""},
        {"# site\n\nzz_ZZ.lines = 912 # ISO-8859-2\n[scheme]\n", 0, 912, ""},
        {"zz_ZZ.lines = 819\nother = latin\n", static_cast<uint32_t>(OCNVFT_E_CREATE), 0,
         "/cfg/db2zal.locale ([locales] other = latin: no CCSID, a number such as 1208 belongs there)\n"},
        {"zz_ZZ.lines = 819\nno sign of a value\n", CONFIG_RC_INVALID, 0,
         "VRKU432E INVALID LINE IN ZAL CONFIGURATION FILE \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcLocales);
        write("db2zal.locale", std::string("[locales]\n") + c.pzcLocales);
        const char* pzcLocale = nullptr;
        std::string sBundle;
        MsgsCapture capture;
        EXPECT_EQ(setLanguage(&pzcLocale, &sBundle), c.ulRc);
        if (*c.pzcMessages == '\0')
            EXPECT_EQ(capture.text(), "");
        else
            EXPECT_NE(capture.text().find(c.pzcMessages), std::string::npos) << capture.text();
        if (c.ulRc == 0) {
            EXPECT_EQ(gconfig.gccsidMixed, c.usMixed);
        }
        ocnvftDestroy(gpcnvft);
        gpcnvft = nullptr;
    }
}

TEST_F(LanguageTest, SchemeLinesReplaceWholeTriplesOnly)
{
    unsetenv("LANG"); // looked up as en_US
    const char* pzcLocale = "x";
    std::string sBundle;
    ASSERT_EQ(setLanguage(&pzcLocale, &sBundle), 0u);
    EXPECT_EQ(pzcLocale, nullptr);
    EXPECT_EQ(gpcnvft->ccsidEbcdicSbcs, 37);
    EXPECT_EQ(gpcnvft->ccsidEbcdicMixed, 37);
    EXPECT_EQ(gpcnvft->ccsidEbcdicDbcs, 1200);
    uint16_t usAscii = gpcnvft->ccsidAsciiSbcs;

    struct Case
    {
        const char* pzcScheme;
        uint16_t usEbcdicSbcs, usAsciiSbcs;
        const char* pzcMessages;
    };
    const Case cases[] = {
        {"[scheme]\nebcdic = 500,500,1200\nascii = 819,819\n", 500, usAscii, ""},
        {"[scheme]\nascii = 0,0,1200\nebcdic = 1140, 1140, 1200\n", 1140, usAscii, ""},
        {"[other]\nebcdic = 500,500,1200\n", 37, usAscii, ""},
        {"[scheme]\nascii = 923,923,1200", 37, 923, ""},
        {"[scheme]\nebcdic = 70037,500,1200\n", 37, usAscii, "VRKU432E INVALID LINE IN ZAL CONFIGURATION FILE \n"},
        // A key's first line counts; a line that is no "key = value" ends
        // the search of the keys not found before it, without a message.
        {"[scheme]\nebcdic = 500,500,1200\nebcdic = 1140,1140,1200\n", 500, usAscii, ""},
        {"[scheme]\nascii = 923,923,1200\nbad line\nebcdic = 500,500,1200\n", 37, 923, ""},
        {"[scheme]\n# the shop's\n\nebcdic = 500,500,1200 # EBCDIC\n[x]\nascii = 923,923,1200\n", 500, usAscii, ""},
        // Only the first section of the name is read.
        {"[scheme]\nascii = 923,923,1200\n[scheme]\nebcdic = 500,500,1200\n", 37, 923, ""},
        {"[locales]\nen_US = 819\n[scheme]\nebcdic = 500,500,1200\nascii = 923,923,1200\n", 500, 923, ""},
    };
    for (const Case& c : cases) {
        write("db2zal.locale", c.pzcScheme);
        MsgsCapture capture;
        ASSERT_EQ(setLanguage(&pzcLocale, &sBundle), 0u) << c.pzcScheme;
        EXPECT_EQ(gpcnvft->ccsidEbcdicSbcs, c.usEbcdicSbcs) << c.pzcScheme;
        EXPECT_EQ(gpcnvft->ccsidAsciiSbcs, c.usAsciiSbcs) << c.pzcScheme;
        EXPECT_EQ(capture.text(), c.pzcMessages);
    }
}

// Graphic values are written in a scheme's third CCSID and in the double-byte
// part of a mixed one: one that is no double-byte code page ends the
// start-up, naming the key and the CCSID, before anything is written; a
// double-byte one, 1200 or not, is taken.
TEST_F(LanguageTest, DoubleByteCcsidThatIsNoneEndsTheStart)
{
    unsetenv("LANG");
    struct Case
    {
        const char* pzcScheme;
        const char* pzcMessages; // empty: the start goes on
    };
    const Case cases[] = {
        {"[scheme]\nebcdic = 37,37,1208\n",
         "VRKU505E CCSID 1208 OF KEY ebcdic IN SECTION [scheme] OF db2zal.locale IS NO DOUBLE-BYTE CODE PAGE: "
         "GRAPHIC VALUES WOULD BE WRITTEN SHORT (GIVE ONE SUCH AS 1200)\n"},
        {"[scheme]\nebcdic = 37,37,37\n", "VRKU505E CCSID 37 OF KEY ebcdic"},
        {"[scheme]\nascii = 819,819,819\n", "VRKU505E CCSID 819 OF KEY ascii"},
        {"[scheme]\nascii = 1208,1208,1208\n", "VRKU505E CCSID 1208 OF KEY ascii"},
        {"[scheme]\nascii = 819,819,0\n", "VRKU505E CCSID 0 OF KEY ascii"},
        {"[scheme]\nebcdic = 500,500,1200\nascii = 850,850,850\n", "VRKU505E CCSID 850 OF KEY ascii"},
        {"[scheme]\nascii = 943,943,941\nebcdic = 930,930,300\n", ""},
        {"[scheme]\nebcdic = 1140,1140,13488\n", ""},
        // What is no triple stays ignored, whatever its third number.
        {"[scheme]\nebcdic = 0,0,37\nascii = 819,819\n", ""},
        {"[mixeddecomp]\n1386 = 1114,1114\n",
         "VRKU505E CCSID 1114 OF KEY 1386 IN SECTION [mixeddecomp] OF db2zal.locale"},
        {"[mixeddecomp]\n943 = 1041, 1208\n", "VRKU505E CCSID 1208 OF KEY 943 IN SECTION [mixeddecomp]"},
        {"[mixeddecomp]\n1386 = 1114,1385\n943 = 1041\nx = 1041,37\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcScheme);
        write("db2zal.locale", c.pzcScheme);
        const char* pzcLocale = nullptr;
        std::string sBundle;
        MsgsCapture capture;
        uint32_t ulRc = setLanguage(&pzcLocale, &sBundle);
        if (*c.pzcMessages == '\0') {
            EXPECT_EQ(ulRc, 0u);
            EXPECT_EQ(capture.text(), "");
            continue;
        }
        EXPECT_EQ(ulRc, CONFIG_RC_NOT_DBCS);
        EXPECT_EQ(sBundle, "<none>");
        EXPECT_EQ(capture.text().rfind(c.pzcMessages, 0), 0u) << capture.text();
    }
}

// Character values are converted to the first two CCSIDs of a scheme's
// triple, to the single-byte part of a mixed one and to a locale's CCSID: one
// of another class (for a locale, an EBCDIC one too) ends the start-up,
// naming the file, the line and the place, before anything is written. One of
// no class that a converter serves is taken, as the control step takes it.
TEST_F(LanguageTest, CharacterCcsidOfAnotherClassEndsTheStart)
{
    setenv("LANG", "zz_ZZ.class", 1);
    const std::string strFile = sTop + "/cfg/db2zal.locale";
    const std::string strOther = "; a single-byte or mixed code page such as 37, 819 or 1208 belongs there)\n";
    const std::string strLocale =
        "; an ASCII-based single-byte or mixed code page such as 819 or 1208 belongs there)\n";
    struct Case
    {
        std::string strText;
        std::string strMessage; // empty: the start goes on
    };
    const Case cases[] = {
        {"[scheme]\nebcdic = 300,37,1200\n",
         "([scheme] ebcdic = 300,37,1200: CCSID 300, the first of the three, is a double-byte code page" + strOther},
        {"[scheme]\nebcdic = 37,300,1200\n",
         "([scheme] ebcdic = 37,300,1200: CCSID 300, the second of the three, is a double-byte code page" + strOther},
        {"[scheme]\nascii = 1200,1208,1200\n", "CCSID 1200, the first of the three, is a double-byte code page"},
        {"[scheme]\nascii = 819,65535,1200\n", "CCSID 65535, the second of the three, is bit data"},
        {"[scheme]\nebcdic = 4711,37,1200\n", "CCSID 4711, the first of the three, is no code page this program knows"},
        // Told before the third is looked at.
        {"[scheme]\nebcdic = 300,37,37\n", "CCSID 300, the first of the three,"},
        {"[mixeddecomp]\n1386 = 1385,1385\n",
         "([mixeddecomp] 1386 = 1385,1385: CCSID 1385, its single-byte part, is a double-byte code page" + strOther},
        {"[locales]\nzz_ZZ.class = 1200\n",
         "([locales] zz_ZZ.class = 1200: CCSID 1200 is a double-byte code page" + strLocale},
        {"[locales]\nzz_ZZ.class = 37\n", "([locales] zz_ZZ.class = 37: CCSID 37 is an EBCDIC code page" + strLocale},
        {"[locales]\nzz_ZZ.class = 930\n", "CCSID 930 is an EBCDIC code page"},
        {"[locales]\nzz_ZZ.class = 4711\n", "CCSID 4711 is no code page this program knows"},
        // A row of another locale is checked too: it would fail its own runs.
        {"[locales]\nzz_ZZ.class = 819\nother = 300\n", "([locales] other = 300: CCSID 300 is a double-byte"},
        {"[scheme]\nascii = 943,943,941\nebcdic = 1140,1140,13488\n", ""},
        {"[scheme]\nascii = 0,1208,1200\nebcdic = 923,37,1200\n", ""},
        {"[mixeddecomp]\n1386 = 1114,1385\n943 = 1041\n", ""},
        {"[locales]\nzz_ZZ.class = 923\n", ""},
        {"[locales]\nzz_ZZ.class = 1386\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strText);
        write("db2zal.locale", c.strText.find("[locales]") == std::string::npos
                                   ? "[locales]\nzz_ZZ.class = 1208\n" + c.strText
                                   : c.strText);
        const char* pzcLocale = nullptr;
        std::string sBundle;
        MsgsCapture capture;
        uint32_t ulRc = setLanguage(&pzcLocale, &sBundle);
        ocnvftDestroy(gpcnvft);
        gpcnvft = nullptr;
        if (c.strMessage.empty()) {
            EXPECT_EQ(ulRc, 0u);
            EXPECT_EQ(capture.text(), "");
            continue;
        }
        EXPECT_EQ(ulRc, CONFIG_RC_NOT_CHARACTERS);
        EXPECT_EQ(sBundle, "<none>");
        EXPECT_EQ(capture.text().rfind("VRKU347E read FAILURE ON FILE " + strFile + " (", 0), 0u) << capture.text();
        EXPECT_NE(capture.text().find(c.strMessage), std::string::npos) << capture.text();
    }
}

// Rows added under a header of their own at the end of the file, as one
// adds a locale to the shipped file, join the section of that name: the
// locale they name is found, and a row given again there wins.
TEST_F(LanguageTest, SectionGivenAgainJoinsTheFirst)
{
    struct Case
    {
        const char* pzcLang;
        uint16_t usMixed;
    };
    const Case cases[] = {{"zz_ZZ.added", 1386}, {"zz_ZZ.shipped", 819}, {"zz_ZZ.changed", 923}};
    write("db2zal.locale", "[locales]\nzz_ZZ.shipped = 819\nzz_ZZ.changed = 819\n[scheme]\nebcdic = 500,500,1200\n"
                           "[locales]\nzz_ZZ.added = 1386\nzz_ZZ.changed = 923\n");
    for (const Case& c : cases)
        expectStart(c.pzcLang, c.usMixed, 500);
}

// Each section of the locale file is read wherever it stands, and one that
// it lacks leaves the table as it was.
TEST_F(LanguageTest, SectionsAreReadInAnyOrder)
{
    setenv("LANG", "zz_ZZ.order", 1);
    const char* pzcLocale = nullptr;
    std::string sBundle;
    ASSERT_EQ(setLanguage(&pzcLocale, &sBundle), static_cast<uint32_t>(CONFIG_RC_NO_CODEPAGE));
    uint16_t usBuiltSbcs = 0, usBuiltDbcs = 0;
    (void)ocnvftDecomposeMixed(1386, &usBuiltSbcs, &usBuiltDbcs);

    const std::string strLocales = "[locales]\nzz_ZZ.order = 1386\n";
    const std::string strDecomp = "[mixeddecomp]\n1386 = 37,837\n";
    const std::string strScheme = "[scheme]\nebcdic = 500,500,1200\n";
    struct Case
    {
        std::string strFile;
        uint16_t usSbcs, usDbcs, usEbcdic;
    };
    const Case cases[] = {
        {strScheme + strLocales, usBuiltSbcs, usBuiltDbcs, 500},
        {strLocales + strDecomp + strScheme, 37, 837, 500},
        {strScheme + strDecomp + strLocales, 37, 837, 500},
        {strDecomp + "[other]\nx = 1\n" + strLocales, 37, 837, 37},
    };
    for (const Case& c : cases) {
        write("db2zal.locale", c.strFile);
        ASSERT_EQ(setLanguage(&pzcLocale, &sBundle), 0u) << c.strFile;
        uint16_t usSbcs = 0, usDbcs = 0;
        (void)ocnvftDecomposeMixed(1386, &usSbcs, &usDbcs);
        EXPECT_EQ(usSbcs, c.usSbcs) << c.strFile;
        EXPECT_EQ(usDbcs, c.usDbcs) << c.strFile;
        EXPECT_EQ(_configRun().gccsidMixed, 1386) << c.strFile;
        EXPECT_EQ(gpcnvft->ccsidEbcdicSbcs, c.usEbcdic) << c.strFile;
    }
}

TEST_F(LanguageTest, LocaleOfTheProcessFollowsLangButNumbersStayC)
{
    setenv("LANG", "C.utf8", 1);
    write("db2zal.locale", "[locales]\nC.utf8 = 1208\n");
    const char* pzcLocale = nullptr;
    std::string sBundle;
    ASSERT_EQ(setLanguage(&pzcLocale, &sBundle), 0u);
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.utf8");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char ac[16];
    std::snprintf(ac, sizeof(ac), "%f", 1.5);
    EXPECT_STREQ(ac, "1.500000");
    EXPECT_EQ(gconfig.gccsidMixed, 1208);
}

TEST_F(LanguageTest, TraceSelectionWordsAreNormalised)
{
    EXPECT_EQ(selection(0), ""); // no file: nothing selected

    struct Case
    {
        const char* pzcText;
        const char* pzcExpected;
    };
    const Case cases[] = {
        {"$config  $tools", "$CONFIG $TOOLS "},
        {"$config\n$tools\n", "$CONFIG $TOOLS "},
        {"\t$Stats\n\n  $task $taskd\n", "$STATS $TASK $TASKD "},
        {", ; ( ) = +", ""},
    };
    for (const Case& c : cases) {
        write("db2zal.trace", c.pzcText);
        EXPECT_EQ(selection(0), c.pzcExpected) << c.pzcText;
    }

    write("db2zal.trace", "$config");
    write("db2zal.debug", "$configd $olexd");
    EXPECT_EQ(selection(1), "$CONFIGD $OLEXD ");
    EXPECT_EQ(selection(0), "$CONFIG ");
}

} // namespace
