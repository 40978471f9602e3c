// Diagnostic pictures of strings and byte areas written to a stream.
#include "ochar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct OcharDestroyer
{
    void operator()(ochar* p) const { ocharDestroy(p); }
};
using OcharPtr = std::unique_ptr<ochar, OcharDestroyer>;

// Collects what a picture writes to a stream.
class Capture
{
public:
    // open_memstream keeps the addresses of pcData_ and szData_ and updates both as the stream is
    // flushed. They must stay declared before pfile_: members are initialised in declaration
    // order, so their own initialisers would otherwise run after the stream was opened.
    Capture() : pfile_(open_memstream(&pcData_, &szData_)) {}
    ~Capture()
    {
        // Closing comes before the free because fclose still flushes into the buffer and may move
        // it.
        if (pfile_ != nullptr) {
            std::fclose(pfile_);
        }
        std::free(pcData_);
    }
    FILE* file() { return pfile_; }
    std::string text()
    {
        // The pointer and size are current only after a flush, so reading them without one could
        // miss output.
        std::fflush(pfile_);
        return std::string(pcData_, szData_);
    }

private:
    char* pcData_ = nullptr;
    size_t szData_ = 0;
    FILE* pfile_;
};

} // namespace

TEST(OcharDump, HexLineOfTwoBytes)
{
    Capture cap;
    ocharDumpBuffer("AB", cap.file(), nullptr, 2);
    EXPECT_EQ(cap.text(), "    0x00 : 41 42 " + std::string(14 * 3, ' ') + "AB\n");
}

// 18 bytes make one full line and one of 2 bytes, whose address is the base plus 16. The 14 absent
// bytes are filled with three blanks each to keep the text column in place. 0x7F is printed as it
// is, while 0x1F, 0x80 and 0xFF become dots.
TEST(OcharDump, LinesOfSixteenWithAddressesAndDots)
{
    const unsigned char auc[18] = {'0', '1', '2', '3',  '4',  '5',  '6',  '7', '8',
                                   '9', 'a', 'b', 0x1F, 0x7F, 0x80, 0xFF, 'Z', ' '};
    Capture cap;
    ocharTraceBuffer(auc, cap.file(), reinterpret_cast<const void*>(0x1000), 18);
    EXPECT_EQ(cap.text(), "  0x1000 : 30 31 32 33 34 35 36 37 38 39 61 62 1F 7F 80 FF 0123456789ab.\x7F..\n"
                          "  0x1010 : 5A 20 " +
                              std::string(14 * 3, ' ') + "Z \n");
}

// The CCSID is printed in hex, so 850 reads 352, and a CCSID without a class shows as question
// marks. The indent of 2 moves the header line but not the hex line below it.
TEST(OcharDump, HeaderLineNamesSizesAndClass)
{
    struct Case
    {
        const char* pzcVarchar;
        unsigned short usCCSID;
        unsigned short usFlags;
        std::string header;
    };
    const Case cases[] = {
        {"\x00\x03"
         "ABC",
         850, OCHAR_F_REAL_LENGTH, "OCHAR- CCSID:352 BU 3 BT 3 L 3 - Real Varchar SBCS \n"},
        {"\x00\x02"
         "\x42\xC1",
         300, 0, "OCHAR- CCSID:12c BU 2 BT 2 L 1 - Varchar DBCS \n"},
        {"\x00\x01"
         "A",
         1208, 0, "OCHAR- CCSID:4b8 BU 1 BT 1 L 1 - Varchar VBCS \n"},
        {"\x00\x01"
         "A",
         65535, 0, "OCHAR- CCSID:ffff BU 1 BT 1 L 1 - Varchar FBD \n"},
        {"\x00\x01"
         "A",
         9996, 0, "OCHAR- CCSID:270c BU 1 BT 1 L 1 - Varchar ???? \n"},
    };
    for (const Case& c : cases) {
        OcharPtr p(ocharCreateFromVarchar(c.pzcVarchar, c.usCCSID, c.usFlags));
        Capture cap;
        ocharDump(p.get(), cap.file(), 2);
        std::string text = cap.text();
        EXPECT_EQ(text.substr(0, 2 + c.header.size()), "  " + c.header);
        EXPECT_EQ(text.substr(2 + c.header.size(), 11), "    0x00 : ");
    }
}

// Size 0 leaves the record without a buffer, which makes it invalid; a null string is passed over
// in the same way.
TEST(OcharDump, InvalidStringPrintsNothing)
{
    ochar str;
    EXPECT_EQ(ocharInit(&str, 0, 850), 0);
    Capture cap;
    ocharDump(&str, cap.file(), 0);
    ocharDump2(nullptr, cap.file(), nullptr, 0);
    EXPECT_EQ(cap.text(), "");
}

#include "omsgs_fixture.h"

// Without a stream the pictures go to the string module's selectors; only a
// selected word is written.
TEST_F(OmsgsTest, OcharDumpGoesToSelectedDebugWord)
{
    std::string sPrint = openPrintOutput();
    // This call must come before the selection is made, to show that nothing is written while the
    // word is unselected.
    ocharDumpBuffer("AB", nullptr, nullptr, 2);
    EXPECT_EQ(readFile(sPrint), "");

    char acSelection[] = "$CHARD ";
    ASSERT_EQ(omsgsInitTraceSelection(acSelection), 0);
    ocharDumpBuffer("AB", nullptr, nullptr, 2);
    std::string sText = readFile(sPrint);
    EXPECT_NE(sText.find("Dump buffer of size 2\n"), std::string::npos) << sText;
    EXPECT_NE(sText.find("41 42"), std::string::npos) << sText;
}
