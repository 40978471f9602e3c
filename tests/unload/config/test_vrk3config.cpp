/*
 * Tests the reading of configuration files: the main file, the external sections, single keys read
 * from an open file, and values that hold a list of items. Most tests write a file under a
 * temporary directory, load it, then compare the return code, the values read back and the exact
 * message text. Loading fills a dictionary shared by the process, and configGetDefaultUserParam
 * then carries its values into parmlib fields, so a load has to come before either is looked at.
 * Because both outlive a test, the fixture saves the fields before each test and cleans up after
 * it.
 */
#include "vrk3config.h"
#include "vrk3config_int.h"

#include "failalloc.h"
#include "msgs_capture.h"
#include "ochar.h"
#include "ostrdict.h"
#include "vrk3tools.h"
#include "vrkparm.h"
#include "files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A temporary TOPZAL with its cfg directory; the dictionaries and the
// parmlib fields the defaults reader writes are restored afterwards.
class ConfigTest : public testing::Test
{
protected:
    std::string sTop;
    struct Field
    {
        uint32_t ulId;
        size_t ulLen;
    };
    // Lengths are in bytes and cover the whole field, since the fields are saved and put back as
    // raw memory. A field missing from this table is not restored, so a value set by one test
    // would still be there for the next.
    static constexpr Field afield[] = {
        {PARM_OPTUNL_ULLOCK, 3},  {PARM_OPTUNL_ULQSCE, 3},   {PARM_OPTUNL_ULDATE, 1},   {PARM_OPTUNL_ULTIME, 1},
        {PARM_OPTUNL_ULTMSTP, 2}, {PARM_OPTUNL_ULMASK, 4},   {PARM_OPTUNL_ULPIC, 7},    {PARM_OPTUNL_NULLPOS, 2},
        {PARM_OPTUNL_ULSEDB2, 3}, {PARM_OPTUNL_UNLSCHEM, 1}, {PARM_OPTDB2_DECIMSEP, 1},
    };
    // Runs parallel to afield: the same index gives the field and its saved bytes.
    std::string asSaved[sizeof(afield) / sizeof(afield[0])];

    void SetUp() override
    {
        sTop = makeTempDir("/tmp/topzal_");
        ASSERT_FALSE(sTop.empty());
        std::filesystem::create_directory(sTop + "/cfg");
        for (size_t i = 0; i < std::size(afield); i++)
            asSaved[i] = field(afield[i].ulId, afield[i].ulLen);
    }
    void TearDown() override
    {
        configDestroyModule();
        toolsDestroyWorkingDir();
        // Each saved string holds exactly ulLen bytes, taken by field() in SetUp, so the copy
        // fills the field without running over it.
        for (size_t i = 0; i < std::size(afield); i++)
            std::memcpy(parmGet(afield[i].ulId), asSaved[i].data(), afield[i].ulLen);
        std::filesystem::remove_all(sTop);
    }
    void write(const std::string& sName, const std::string& sText) const
    {
        // Opening truncates, so a second write replaces the earlier file. The temporary stream
        // closes at the end of the statement, which puts the text in the file before a load opens
        // it.
        std::ofstream(sTop + "/cfg/" + sName, std::ios::binary) << sText;
    }
    static std::string param(const char* pzcKey)
    {
        ochar* pchar = configGetParam(nullptr, pzcKey);
        return pchar != nullptr ? std::string(ocharGetBuffer(pchar), pchar->iSizeUsed) : "<none>";
    }
    static std::string field(uint32_t ulId, size_t ulLen)
    {
        // Takes a fixed number of bytes without looking for a terminator, so blank padding is part
        // of the result: a three-byte field holding NO reads as "NO ".
        return std::string(static_cast<const char*>(parmGet(ulId)), ulLen);
    }
};

TEST_F(ConfigTest, LinesOfTheMainFile)
{
    std::string sLong(3000, 'v');
    // The first equal sign splits the line, so "key = a = b" has the value "a = b". A # opens a
    // comment after white space but not inside a word: "a#b  #c" leaves "a#b". The section header
    // ends the part that counts here, which is why the invalid last line does not fail the load.
    write("db2zal.cfg", "# installation defaults\n"
                        "key = a = b\n"
                        "empty =\n"
                        "  # note\n"
                        " \t \n"
                        "\tspaced\t=\t x y \t\n"
                        "comment = 1 # one\n"
                        "hash = a#b  #c\n"
                        "twice = first\n"
                        "Twice = other case\n"
                        "twice = second\n"
                        "long = " +
                            sLong +
                            "\n"
                            "[section]\n"
                            "after = header\n"
                            "this line is not valid\n");
    MsgsCapture capture;
    ASSERT_EQ(configLoadConfig(sTop.c_str(), nullptr, 0), 0u);
    // None of these keys is one the programs read: each is named with its line.
    std::string strExpected;
    for (auto [pzcKey, iLine] : {std::pair{"key", 2},
                                 {"empty", 3},
                                 {"spaced", 6},
                                 {"comment", 7},
                                 {"hash", 8},
                                 {"twice", 9},
                                 {"Twice", 10},
                                 {"twice", 11},
                                 {"long", 12}})
        strExpected += std::string("VRKU487W CONFIGURATION LINE IGNORED: ") + pzcKey + " (" + sTop +
                       "/cfg/db2zal.cfg line " + std::to_string(iLine) + ": no such key, line ignored)\n";
    EXPECT_EQ(capture.text(), strExpected);
    struct Case
    {
        const char* pzcKey;
        std::string sValue;
    };
    // Keys differ by case, so "Twice" keeps its own value while the later "twice" replaces the
    // first. The values can be read back although each key drew a warning. The 3000-character
    // value must come back whole.
    const Case cases[] = {
        {"key", "a = b"},    {"empty", ""},           {"spaced", "x y"}, {"comment", "1"},    {"hash", "a#b"},
        {"twice", "second"}, {"Twice", "other case"}, {"long", sLong},   {"after", "<none>"}, {"section", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(param(c.pzcKey), c.sValue) << c.pzcKey;
    // The stored value carries the configured mixed CCSID.
    EXPECT_EQ(configGetParam(nullptr, "key")->usCCSID, gconfig.gccsidMixed);
}

TEST_F(ConfigTest, LastLineWithoutLineFeedIsRead)
{
    // The second line ends at the end of the file, which has to close it just as a line feed
    // would.
    write("db2zal.cfg", "first = 1\nlast = 2");
    ASSERT_EQ(configLoadConfig(sTop.c_str(), nullptr, 0), 0u);
    EXPECT_EQ(param("last"), "2");
}

TEST_F(ConfigTest, BadLinesFailTheLoad)
{
    struct Case
    {
        const char* pzcText;
        int iLine; // the line named
    };
    // An equal sign with nothing before it is an error, whereas "empty =" with nothing after it is
    // a valid line.
    const Case cases[] = {
        {"lock = yes\n [section]\n", 2}, // a header must start in column 1
        {"lock = yes\n# note\nno equal sign\n", 3},
        {"= value without key\n", 1},
    };
    for (const Case& c : cases) {
        write("db2zal.cfg", c.pzcText);
        MsgsCapture capture;
        EXPECT_EQ(configLoadConfig(sTop.c_str(), nullptr, 0), CONFIG_RC_INVALID) << c.pzcText;
        EXPECT_EQ(capture.text(), "VRKU432E INVALID LINE IN ZAL CONFIGURATION FILE \nVRKU347E read FAILURE ON FILE " +
                                      sTop + "/cfg/db2zal.cfg line " + std::to_string(c.iLine) +
                                      " (neither a comment, a [section] nor key = value)\n");
        // The valid "lock = yes" read before the bad line is not kept: a failed load leaves no
        // dictionary, so callers cannot work with half a file.
        EXPECT_EQ(gpstrdictConfig, nullptr);
    }
}

// These lines draw a warning but the load still returns 0, unlike lines whose form is wrong.
TEST_F(ConfigTest, UnknownKeysAndBadValuesAreNamedWithTheirLine)
{
    struct Case
    {
        const char* pzcLine;
        // The %s stands for the file's path, which is known at run time; it is replaced as text
        // further down, not by a printf call.
        const char* pzcWarning; // after the key; empty: none
    };
    // 99999999999 is above 2147483647 and must be refused rather than wrapped into some other
    // number. A bad value is shown with its key, an unknown key by its name alone.
    const Case cases[] = {
        {"lock = MAYBE", "lock = MAYBE (%s line 2: YES or NO wanted, the default is kept)"},
        {"nbcpu = many", "nbcpu = many (%s line 2: a number from 0 to 2147483647 wanted, the default is kept)"},
        {"nbcpu = 99999999999", "nbcpu = 99999999999 (%s line 2: a number from 0 to 2147483647 wanted, the default "
                                "is kept)"},
        {"date = Q", "date = Q (%s line 2: a letter A to P wanted, the default is kept)"},
        {"doubledelim = YES", "doubledelim = YES (%s line 2: ON or OFF wanted, the default is kept)"},
        {"lokc = NO", "lokc (%s line 2: no such key, line ignored)"},
        // Case is free, a comment may follow the value, text keys take anything.
        {"lock = no", ""},
        {"nbcpu = 4   # four", ""},
        {"doubledelim = ON\t# as the installation has it", ""},
        {"lock = MAYBE # a comment is no part of the value",
         "lock = MAYBE (%s line 2: YES or NO wanted, the default is kept)"},
        {"scheme = ebcdic", ""},
        {"decimal_separator = ,", ""},
        {"insthomes = db2inst1:/home/db2inst1", ""},
        {"netport = 5950", ""},
        {"bufsize = -1", "bufsize = -1 (%s line 2: a number from 0 to 2147483647 wanted, the default is kept)"},
        // A key given again names the line whose value it replaces.
        {"lock = NO\nlock = YES", "lock = NO (%s line 2: lock is given again on line 3, whose value is taken)"},
        {"db2instance = db2inst1\n# mine\ndb2instance = db2inst2",
         "db2instance = db2inst1 (%s line 2: db2instance is given again on line 4, whose value is taken)"},
    };
    const std::string strFile = sTop + "/cfg/db2zal.cfg";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcLine);
        write("db2zal.cfg", std::string("# defaults\n") + c.pzcLine + "\n");
        MsgsCapture capture;
        EXPECT_EQ(configLoadConfig(sTop.c_str(), nullptr, 0), 0u);
        std::string strExpected;
        if (*c.pzcWarning != '\0') {
            strExpected = std::string("VRKU487W CONFIGURATION LINE IGNORED: ") + c.pzcWarning + "\n";
            strExpected.replace(strExpected.find("%s"), 2, strFile);
        }
        // With no warning expected the text must be empty, so a stray message fails an accepted
        // line as well.
        EXPECT_EQ(capture.text(), strExpected);
    }
    // A missing file is named with its path and the reason.
    std::filesystem::remove(strFile);
    MsgsCapture capture;
    EXPECT_EQ(configLoadConfig(sTop.c_str(), nullptr, 0), CONFIG_RC_ABSENT);
    EXPECT_EQ(capture.text(), "VRKU347E fopen FAILURE ON FILE " + strFile + " (No such file or directory)\n");
}

TEST_F(ConfigTest, FileOfCommentsOrNoFile)
{
    write("db2zal.cfg", "# nothing here\n\n");
    EXPECT_EQ(configLoadConfig(sTop.c_str(), nullptr, 0), 0u);
    // A file without any key loads with code 0 yet creates no dictionary, and a look-up must then
    // give null. An absent file differs by its return code.
    EXPECT_EQ(gpstrdictConfig, nullptr);
    EXPECT_EQ(configGetParam(nullptr, "lock"), nullptr);

    std::filesystem::remove(sTop + "/cfg/db2zal.cfg");
    EXPECT_EQ(configLoadConfig(sTop.c_str(), nullptr, 0), CONFIG_RC_ABSENT);

    // A named file is taken under the working directory.
    std::ofstream(sTop + "/mine.cfg") << "lock = no\n";
    ASSERT_EQ(toolsCreateWorkingDir(sTop.c_str()), 0u);
    // The last argument 1 makes the first one a file name; with 0, as in the other loads, it is
    // the top directory. The working directory has to be set first because the name is resolved
    // against it.
    EXPECT_EQ(configLoadConfig("mine.cfg", nullptr, 1), 0u);
    EXPECT_EQ(param("lock"), "no");
}

TEST_F(ConfigTest, TopzalMustBeSet)
{
    const char* pzcSaved = std::getenv("TOPZAL");
    // Copied at once, since the setenv and unsetenv calls below may invalidate the pointer from
    // getenv. After this the pointer serves just to tell a variable that was unset from one that
    // was empty.
    std::string sSaved = pzcSaved != nullptr ? pzcSaved : "";
    unsetenv("TOPZAL");
    // Starts as something other than null, so the check below proves that the failing call resets
    // it.
    const char* pzcTop = "x";
    EXPECT_EQ(configVerifyTopzal(&pzcTop), CONFIG_RC_NO_TOPZAL);
    EXPECT_EQ(pzcTop, nullptr);
    setenv("TOPZAL", sTop.c_str(), 1);
    EXPECT_EQ(configVerifyTopzal(&pzcTop), 0u);
    EXPECT_EQ(std::string(pzcTop), sTop);
    write("db2zal.cfg", "");
    char* pzcName = configGetFileName();
    EXPECT_EQ(std::string(pzcName), sTop + "/cfg/db2zal.cfg");
    // The name is allocated for the caller, who releases it with free.
    std::free(pzcName);
    if (pzcSaved != nullptr)
        setenv("TOPZAL", sSaved.c_str(), 1);
    else
        unsetenv("TOPZAL");
}

TEST_F(ConfigTest, DefaultsReaderFillsTheParmlib)
{
    write("db2zal.cfg", "lock = no\n"
                        "quiesce = maybe\n"
                        "date = Q\n"
                        "time = b\n"
                        "timestamp = c\n"
                        "mask = 0.*\n"
                        "pic = +LEAD,\n"
                        "nullpos = after\n"
                        "scheme = asis\n"
                        "decimal_separator = ,\n");
    ASSERT_EQ(configLoadConfig(sTop.c_str(), nullptr, 0), 0u);
    // The load fills the dictionary; this call converts the values and writes the parmlib fields
    // checked below.
    configGetDefaultUserParam(nullptr);
    // Short text is upper-cased and padded with blanks to the field's length: "no" fills three
    // bytes as "NO ", and the three characters of the mask fill four.
    EXPECT_EQ(field(PARM_OPTUNL_ULLOCK, 3), "NO ");
    EXPECT_EQ(field(PARM_OPTUNL_ULQSCE, 3), "YES"); // no rule matched: default kept
    EXPECT_EQ(field(PARM_OPTUNL_ULDATE, 1), "C");   // Q is past P
    EXPECT_EQ(field(PARM_OPTUNL_ULTIME, 1), "B");
    // Some values are translated rather than copied: timestamp c becomes "SC", nullpos after
    // becomes the number 1 and scheme asis becomes "T".
    EXPECT_EQ(field(PARM_OPTUNL_ULTMSTP, 2), "SC");
    EXPECT_EQ(field(PARM_OPTUNL_ULMASK, 4), "0.* ");
    EXPECT_EQ(field(PARM_OPTUNL_ULPIC, 7), "+LEAD, ");
    EXPECT_EQ(*static_cast<int16_t*>(parmGet(PARM_OPTUNL_NULLPOS)), 1);
    EXPECT_EQ(field(PARM_OPTUNL_UNLSCHEM, 1), "T");
    EXPECT_EQ(field(PARM_OPTDB2_DECIMSEP, 1), ",");
    EXPECT_EQ(param("nullpos"), "AFTER"); // upper-cased in place
    EXPECT_EQ(param("mask"), "0.*");

    // Values at and over the field length: "+TRAIL," fills its 7 bytes exactly, while the five
    // characters "00.*x" are cut to the 4 that fit. The first part left lock as "NO ", so the YES
    // expected at the end shows that a second read writes the field again.
    write("db2zal.cfg", "pic = +TRAIL,\nmask = 00.*x\nlock = YESTERDAY\n");
    ASSERT_EQ(configLoadConfig(sTop.c_str(), nullptr, 0), 0u);
    configGetDefaultUserParam(nullptr);
    EXPECT_EQ(field(PARM_OPTUNL_ULPIC, 7), "+TRAIL,");
    EXPECT_EQ(field(PARM_OPTUNL_ULMASK, 4), "00.*");
    EXPECT_EQ(field(PARM_OPTUNL_ULLOCK, 3), "YES");
}

// An item's value as a new string, and where it lies in the list: the
// latter found with no memory to spare, so that none means absent and never
// that memory ran out.
TEST(ConfigList, ItemsOfAListValue)
{
    // 42 is the length of the text in bytes and has to follow any change to it. The blanks around
    // the comma and the colon are there on purpose, to be trimmed from names and values.
    ochar* plist = ocharCreateFromFixed("inst1:/home/inst1, inst2 : /db/inst2 ,b:u2", 42, 1208);
    struct Case
    {
        const char* pzcItem;
        const char* pzcExpected;
    };
    // Blanks are trimmed in the list but not in the name asked for, so " b" finds nothing although
    // b is an item.
    const Case cases[] = {
        {"inst2", "/db/inst2"}, {"inst1", "/home/inst1"}, {"b", "u2"}, {"c", nullptr}, {" b", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcItem);
        // Starts at 99 so that the 0 expected for an absent item shows that the call sets it.
        size_t ulLen = 99;
        // Covers the look-up alone: configUseItemInLst builds a new string and needs memory, so
        // the failure is disarmed before it runs.
        failallocArm(1);
        const char* pc = configFindItemInLst(plist, c.pzcItem, &ulLen);
        failallocDisarm();
        EXPECT_FALSE(failallocHit());
        ochar* pchar = configUseItemInLst(plist, c.pzcItem);
        if (c.pzcExpected == nullptr) {
            EXPECT_EQ(pc, nullptr);
            EXPECT_EQ(ulLen, 0u);
            EXPECT_EQ(pchar, nullptr);
            continue;
        }
        ASSERT_NE(pc, nullptr);
        // The pointer lies inside the list's own text, where "/home/inst1" is followed by a comma
        // and not by a terminator. It has to be read with ulLen and is valid while the list
        // exists.
        EXPECT_EQ(std::string(pc, ulLen), c.pzcExpected);
        ASSERT_NE(pchar, nullptr);
        EXPECT_STREQ(ocharGetBuffer(pchar), c.pzcExpected);
        // The new string takes over the CCSID of the list, and the caller must destroy it.
        EXPECT_EQ(pchar->usCCSID, 1208);
        ocharDestroy(pchar);
    }
    size_t ulLen = 99;
    EXPECT_EQ(configFindItemInLst(nullptr, "b", &ulLen), nullptr);
    EXPECT_EQ(ulLen, 0u);
    ocharDestroy(plist);
}

TEST_F(ConfigTest, ExternalSections)
{
    // The same key stands in three places to show that sections are kept apart. A key before the
    // first header belongs to the section with the empty name, and the last line has no line feed.
    write("db2zal.external", "tableid = 3\n"
                             "[backup]\n"
                             "tableid = 7\n"
                             "tablespaceid = 2\n"
                             "[other]\n"
                             "tableid = 9");
    ASSERT_EQ(configLoadExternal(sTop.c_str()), 0u);
    struct Case
    {
        const char* pzcSection;
        const char* pzcKey;
        const char* pzcExpected;
    };
    const Case cases[] = {{"backup", "tableid", "7"}, {"backup", "tablespaceid", "2"}, {"", "tableid", "3"},
                          {"other", "tableid", "9"},  {"backup", "missing", nullptr},  {"none", "tableid", nullptr}};
    for (const Case& c : cases) {
        ochar* pchar = configGetExternalParam(c.pzcSection, c.pzcKey);
        if (c.pzcExpected == nullptr)
            EXPECT_EQ(pchar, nullptr);
        else
            EXPECT_STREQ(pchar != nullptr ? ocharGetBuffer(pchar) : "<none>", c.pzcExpected) << c.pzcKey;
    }
    // Section and key are joined without a separator to form the dictionary key, so a null section
    // with "backuptableid" reaches tableid of [backup].
    EXPECT_NE(configGetExternalParam(nullptr, "backuptableid"), nullptr);

    // Section and key that do not fit together are refused, not cut.
    write("db2zal.external", "[" + std::string(1000, 's') + "]\n" + std::string(30, 'k') + " = 1\n");
    MsgsCapture capture;
    EXPECT_EQ(configLoadExternal(sTop.c_str()), CONFIG_RC_INVALID);
    EXPECT_EQ(capture.text(), "VRKU432E INVALID LINE IN ZAL CONFIGURATION FILE \n");
    std::filesystem::remove(sTop + "/cfg/db2zal.external");
    EXPECT_EQ(configLoadExternal(sTop.c_str()), CONFIG_RC_ABSENT);
}

TEST_F(ConfigTest, SingleKeyReadsReportWhatIsMissing)
{
    // The bad line stands after ascii and before the next header, so whether it matters depends on
    // what is searched for.
    write("db2zal.locale", "top = 1\n[scheme]\nascii = 819,819,1200\nbad line\n[other]\nx = 2\n");
    FILE* pfile = std::fopen((sTop + "/cfg/db2zal.locale").c_str(), "r");
    ASSERT_NE(pfile, nullptr);
    MsgsCapture capture;
    uint32_t ulRc = 0;
    ochar* pchar = _configReadVariable(pfile, "scheme", "ascii", 1, &ulRc);
    ASSERT_NE(pchar, nullptr);
    EXPECT_STREQ(ocharGetBuffer(pchar), "819,819,1200");
    ocharDestroy(pchar);
    // The key is on the first line, before the part just read, and the test does not rewind the
    // file: the function has to start from the top by itself.
    pchar = _configReadVariable(pfile, "", "top", 1, &ulRc);
    EXPECT_STREQ(ocharGetBuffer(pchar), "1");
    ocharDestroy(pchar);
    EXPECT_EQ(capture.text(), "");

    EXPECT_EQ(_configReadVariable(pfile, "missing", "x", 1, &ulRc), nullptr);
    EXPECT_EQ(ulRc, CONFIG_RC_NO_SECTION);
    // The search for [other] passes the bad line without an error, because that line belongs to a
    // section not asked for.
    EXPECT_EQ(_configReadVariable(pfile, "other", "y", 1, &ulRc), nullptr);
    EXPECT_EQ(ulRc, CONFIG_RC_NO_KEY);
    // Here the bad line does count: ebcdic is not found before it, so the search in [scheme] runs
    // into it. The earlier read of ascii ended before reaching it.
    EXPECT_EQ(_configReadVariable(pfile, "scheme", "ebcdic", 1, &ulRc), nullptr);
    EXPECT_EQ(ulRc, CONFIG_RC_INVALID);
    // One capture spans all the calls, so this also checks that each failed read gave a single
    // message, in call order.
    EXPECT_EQ(capture.text(), "VRKU434E SECTION missing NOT FOUND IN ZAL CONFIGURATION FILE \n"
                              "VRKU435E PARAMETER y NOT FOUND (SECTION other) IN ZAL CONFIGURATION FILE \n"
                              "VRKU432E INVALID LINE IN ZAL CONFIGURATION FILE \n");
    // The reads leave the file open; closing it is up to the caller.
    std::fclose(pfile);
}

} // namespace
