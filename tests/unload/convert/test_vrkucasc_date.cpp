// ASC fields of DATE, TIME and TIMESTAMP columns: every format with delimiters
// of zero, one and two bytes, the NULL variants, the 12-hour rule, the day of
// the year, and the fields of rows fetched through SQL against those of row
// images. Templates and offsets are built here from the format pictures.
#include "oconvert.h"
#include "ucore_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks the text that date, time and timestamp values become in ASC output. Tables of cases name
// a format, delimiters and the digits of a value; setTemplate turns the format's picture into a
// template and component offsets in a descriptor, and ucoreRun converts one row with it. The same
// digits go in twice, as packed row bytes and as ISO text followed by an indicator, and both must
// give the same field. The last test instead puts six columns through a real converter object,
// where the module must be initialised before the converter is created, and the descriptors stay
// alive until it is destroyed.
typedef std::vector<uint8_t> Bytes;

// A format picture: C century, Y year, M month, D day (three D: day of the
// year), H hour, I minute, S second, U microseconds, '/' the DATEDELIM text,
// ':' the TIMEDELIM text, 'a' the A/P mark (written "A"), 'm' the "M" after it.
struct Picture
{
    const char* pzcFormat;
    // Low byte of the output type. It is combined with 0xC000 and the flag bits to make the output
    // key, so DATE_C without flags runs as 0xC033.
    uint16_t usCode;
    const char* pzcPicture;
};

// The codes rise without gaps, dates up to 0x40, times up to 0x45, timestamps after that. typeOf
// depends on this grouping, so a new entry must take a code inside the range of its kind.
const Picture gaPictures[] = {
    {"DATE_A", 0x31, "MM/DD/CCYY"},
    {"DATE_B", 0x32, "MM/DD/YY"},
    {"DATE_C", 0x33, "CCYY/MM/DD"},
    {"DATE_D", 0x34, "YY/MM/DD"},
    {"DATE_E", 0x35, "DD/MM/CCYY"},
    {"DATE_F", 0x36, "DD/MM/YY"},
    {"DATE_G", 0x37, "CCYY/DDD"},
    {"DATE_H", 0x38, "YY/DDD"},
    {"DATE_I", 0x39, "MMDDCCYY"},
    {"DATE_J", 0x3A, "MMDDYY"},
    {"DATE_K", 0x3B, "CCYYMMDD"},
    {"DATE_L", 0x3C, "YYMMDD"},
    {"DATE_M", 0x3D, "DDMMCCYY"},
    {"DATE_N", 0x3E, "DDMMYY"},
    {"DATE_O", 0x3F, "CCYYDDD"},
    {"DATE_P", 0x40, "YYDDD"},
    {"TIME_A", 0x41, "HH:II:SS"},
    {"TIME_B", 0x42, "HH:II"},
    {"TIME_C", 0x43, "HH:II am"},
    {"TIME_D", 0x44, "HHIISS"},
    {"TIME_E", 0x45, "HHII"},
    {"TIMESTAMP_A", 0x46, "CCYY/MM/DD/HH:II:SS"},
    {"TIMESTAMP_B", 0x47, "CCYY/MM/DD/HH:II:SS:UUUUUU"},
    {"TIMESTAMP_C", 0x48, "CCYYMMDDHHIISS"},
    {"TIMESTAMP_D", 0x49, "YYMMDDHHIISS"},
    {"TIMESTAMP_E", 0x4A, "CCYYMMDDHHIISSUUUUUU"},
    {"TIMESTAMP_F", 0x4B, "YYMMDDHHIISSUUUUUU"},
};

// Searches by exact name. An unknown name marks the test as failed but does not stop it; the first
// entry is returned so that the reference stays valid for the caller.
const Picture& pictureOf(const std::string& sFormat)
{
    for (const Picture& p : gaPictures)
        if (sFormat == p.pzcFormat)
            return p;
    ADD_FAILURE() << sFormat;
    return gaPictures[0];
}

// Derives the input column type from the output code by range: 0x40 (DATE_P) still gives 0x0A,
// 0x41 (TIME_A) gives 0x0B, and 0x46 (TIMESTAMP_A) gives 0x0C.
uint16_t typeOf(const Picture& p)
{
    return p.usCode <= 0x40 ? 0x0A : p.usCode <= 0x45 ? 0x0B : 0x0C;
}

// Builds the template and the component offsets of the picture into the
// descriptor, as the control step does.
void setTemplate(vrkucoreData* pd, const Picture& p, const std::string& sDateDelim, const std::string& sTimeDelim)
{
    std::string sTemplate;
    // Indexed by the picture character itself. Characters left null here, such as the delimiters,
    // blank and 'm', have no offset to record. An offset whose component is absent from the
    // picture is not touched and keeps its former value.
    int16_t* apsPos[128] = {};
    apsPos['C'] = &pd->sPosCentury;
    apsPos['Y'] = &pd->sPosYear;
    apsPos['M'] = &pd->sPosMonth;
    apsPos['D'] = &pd->sPosDay;
    apsPos['H'] = &pd->sPosHour;
    apsPos['I'] = &pd->sPosMinute;
    apsPos['S'] = &pd->sPosSecond;
    apsPos['U'] = &pd->sPosMicro;
    // The 12-hour picture has no seconds, so the offset of its A/P mark goes into the seconds
    // slot. With a one-byte delimiter "HH:II am" puts the mark at 2 + 1 + 2 + 1 = 6. A picture
    // holding both S and a would have the second one overwrite the first.
    apsPos['a'] = &pd->sPosSecond;
    bool abSeen[128] = {};
    for (const char* pc = p.pzcPicture; *pc != 0; pc++) {
        char ch = *pc;
        // Records the first position of a component, before its digit is appended. The offset
        // counts template bytes, not picture characters, so delimiter width shifts it: DATE_A with
        // "--" gives month 0, day 4, century 8 and year 10. For DDD it is the first of the three
        // digits.
        if (apsPos[static_cast<int>(ch)] != nullptr && !abSeen[static_cast<int>(ch)]) {
            *apsPos[static_cast<int>(ch)] = static_cast<int16_t>(sTemplate.size());
            abSeen[static_cast<int>(ch)] = true;
        }
        // A delimiter may be empty or longer than one byte, so one picture character can add zero,
        // one or two bytes here. Digit positions are filled with '0' as placeholders.
        if (ch == '/')
            sTemplate += sDateDelim;
        else if (ch == ':')
            sTemplate += sTimeDelim;
        else if (ch == 'a')
            sTemplate += 'A';
        else if (ch == 'm')
            sTemplate += 'M';
        else if (ch == ' ')
            sTemplate += ' ';
        else
            sTemplate += '0';
    }
    // Releases a template set earlier, so the function can be called again on the same descriptor;
    // free accepts null.
    std::free(pd->pcTemplate);
    pd->pcTemplate = static_cast<char*>(std::malloc(sTemplate.size() + 1));
    std::memcpy(pd->pcTemplate, sTemplate.c_str(), sTemplate.size() + 1);
    // The length leaves out the terminating zero that the allocation makes room for.
    pd->sTemplateLen = static_cast<int16_t>(sTemplate.size());
}

// Packs two decimal digits into a byte, the first in the high half: "20240229" becomes 0x20 0x24
// 0x02 0x29. The input must be digits of even count; an odd last digit would be dropped.
Bytes packed(const std::string& sDigits)
{
    Bytes b;
    // Comparing i + 1 with the size, rather than i with size - 1, keeps an empty string from
    // wrapping the unsigned subtraction.
    for (size_t i = 0; i + 1 < sDigits.size(); i += 2)
        b.push_back(static_cast<uint8_t>((sDigits[i] - '0') << 4 | (sDigits[i + 1] - '0')));
    return b;
}

// The ISO text DB2 returns for the packed digits of each type.
std::string isoText(uint16_t usType, const std::string& s)
{
    // "20240229" becomes "2024-02-29".
    if (usType == 0x0A)
        return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
    // "134530" becomes "13.45.30".
    if (usType == 0x0B)
        return s.substr(0, 2) + "." + s.substr(2, 2) + "." + s.substr(4, 2);
    // Needs the full 20 digits, and gives 26 characters: "20240229134530123456" becomes
    // "2024-02-29-13.45.30.123456". A string of fewer than 14 digits would make substr throw.
    return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + "-" + s.substr(8, 2) + "." + s.substr(10, 2) +
           "." + s.substr(12, 2) + "." + s.substr(14, 6);
}

struct Field
{
    std::string sField;
    uint32_t iRc;
    int32_t iInline; // 1 where the record converter wrote the value itself
};

// Converts one value given by its digits (yyyymmdd, hhmmss or the 20 digits of
// a timestamp): as a row image, or as the fetched text with its indicator.
Field runValue(const std::string& sFormat, const std::string& sDigits, bool boFetched, bool boConvertBit = false,
               const std::string& sDateDelim = "-", const std::string& sTimeDelim = ".",
               const std::string& sIsoText = "")
{
    const Picture& p = pictureOf(sFormat);
    uint16_t usType = typeOf(p);
    // Without indicator texts the descriptor produces the bare value, so the field compared is the
    // formatted text alone.
    UcoreData pd = ucoreAsc();
    setTemplate(pd.get(), p, sDateDelim, sTimeDelim);
    Bytes row;
    uint32_t ulLength = 0;
    if (boFetched) {
        // A caller may supply its own text in place of the ISO form, to show that the separators
        // in it do not matter.
        std::string sText = sIsoText.empty() ? isoText(usType, sDigits) : sIsoText;
        row.assign(sText.begin(), sText.end());
        // The indicator is a four-byte big-endian length directly after the text. One byte is
        // enough for the value, since the longest text has 26 characters.
        row.insert(row.end(), {0, 0, 0, static_cast<uint8_t>(sText.size())});
        ulLength = static_cast<uint32_t>(sText.size());
    } else
        row = packed(sDigits);
    // 0xD000 marks the input as fetched through SQL; a row image carries the bare type.
    uint16_t usIn = boFetched ? (0xD000 | usType) : usType;
    uint16_t usOut = 0xC000 | (boConvertBit ? 0x0200 : 0) | p.usCode;
    // The key holds the input type in its upper half and the output type in its lower half. A
    // fetched date into DATE_C gives 0xD00AC033, or 0xD00AC233 with the convert bit.
    pd->ulKey = uint32_t(usIn) << 16 | usOut;
    UcoreField f = ucoreRun(usIn, usOut, ulLength, row, pd.get());
    return {f.sField, f.iRc, f.iInline};
}

// Each case runs three times: from the row image, and from the fetched text without and with
// 0x0200. The bit must make no difference to the bytes of a date.
TEST(AscDates, EveryFormatWithDelimitersOfZeroOneAndTwoBytes)
{
    struct Case
    {
        const char* pzcFormat;
        const char* pzcDelim;
        const char* pzcDigits;
        const char* pzcExpected;
    };
    // 29 February 2024 is day 31 + 29 = 60, written as 060. The March rows test the century rule:
    // 2000 is a leap year, so 1 March is day 61, while 1900 is not, so it is day 60.
    const Case cases[] = {
        {"DATE_A", "-", "20240229", "02-29-2024"},
        {"DATE_B", "-", "20240229", "02-29-24"},
        {"DATE_C", "-", "20240229", "2024-02-29"},
        {"DATE_D", "-", "20240229", "24-02-29"},
        {"DATE_E", "-", "20240229", "29-02-2024"},
        {"DATE_F", "-", "20240229", "29-02-24"},
        {"DATE_G", "-", "20240229", "2024-060"},
        {"DATE_H", "-", "20240229", "24-060"},
        {"DATE_I", "", "20240229", "02292024"},
        {"DATE_J", "", "20240229", "022924"},
        {"DATE_K", "", "20240229", "20240229"},
        {"DATE_L", "", "20240229", "240229"},
        {"DATE_M", "", "20240229", "29022024"},
        {"DATE_N", "", "20240229", "290224"},
        {"DATE_O", "", "20240229", "2024060"},
        {"DATE_P", "", "20240229", "24060"},
        {"DATE_A", "--", "20240229", "02--29--2024"},
        {"DATE_C", "", "20240229", "20240229"},
        {"DATE_F", "//", "20240229", "29//02//24"},
        {"DATE_G", "--", "20240229", "2024--060"},
        {"DATE_H", "", "20240229", "24060"},
        {"DATE_D", ".", "19991231", "99.12.31"},
        // Day of the year: leap years and others, the first days.
        {"DATE_O", "", "20241231", "2024366"},
        {"DATE_O", "", "20231231", "2023365"},
        {"DATE_O", "", "20240301", "2024061"},
        {"DATE_O", "", "20230301", "2023060"},
        {"DATE_O", "", "20000301", "2000061"},
        {"DATE_O", "", "19000301", "1900060"},
        {"DATE_P", "", "20250105", "25005"},
        {"DATE_P", "", "20000101", "00001"},
        {"DATE_L", "", "20000615", "000615"},
        {"DATE_B", "/", "00010101", "01/01/01"},
    };
    for (const Case& c : cases) {
        std::string sDigits = c.pzcDigits;
        Field f = runValue(c.pzcFormat, sDigits, false, false, c.pzcDelim);
        EXPECT_EQ(f.sField, c.pzcExpected) << c.pzcFormat << " " << c.pzcDigits;
        EXPECT_EQ(f.iRc, 0);
        // The fetched text gives the same bytes, with and without 0x0200.
        for (bool boConvertBit : {false, true})
            EXPECT_EQ(runValue(c.pzcFormat, sDigits, true, boConvertBit, c.pzcDelim).sField, c.pzcExpected)
                << c.pzcFormat << " fetched " << boConvertBit;
    }
}

// Hours from 12 on are PM, and those above 12 lose 12: 13 becomes 01, 24 becomes 12 PM. Midnight
// as hour 00 stays "00 AM" instead of turning into 12, so 00.15 and 12.15 remain distinct.
TEST(AscTimes, EveryFormatAndTheTwelveHourRule)
{
    struct Case
    {
        const char* pzcFormat;
        const char* pzcDelim;
        const char* pzcDigits;
        const char* pzcExpected;
    };
    const Case cases[] = {
        {"TIME_A", ".", "134530", "13.45.30"},    {"TIME_B", ".", "134530", "13.45"},
        {"TIME_C", ".", "134530", "01.45 PM"},    {"TIME_D", ".", "134530", "134530"},
        {"TIME_E", ".", "134530", "1345"},        {"TIME_C", ".", "001500", "00.15 AM"},
        {"TIME_C", ".", "115959", "11.59 AM"},    {"TIME_C", ".", "120000", "12.00 PM"},
        {"TIME_C", ".", "123000", "12.30 PM"},    {"TIME_C", ".", "235959", "11.59 PM"},
        {"TIME_C", ".", "240000", "12.00 PM"},    {"TIME_C", ".", "190000", "07.00 PM"},
        {"TIME_C", ".", "200000", "08.00 PM"},    {"TIME_C", ".", "210000", "09.00 PM"},
        {"TIME_C", ".", "220000", "10.00 PM"},    {"TIME_A", "", "134530", "134530"},
        {"TIME_B", "", "134530", "1345"},         {"TIME_C", "", "134530", "0145 PM"},
        {"TIME_A", "::", "134530", "13::45::30"},
    };
    for (const Case& c : cases) {
        // The date delimiter is passed just to reach the parameter behind it; time pictures
        // contain no '/'.
        Field f = runValue(c.pzcFormat, c.pzcDigits, false, false, "-", c.pzcDelim);
        EXPECT_EQ(f.sField, c.pzcExpected) << c.pzcFormat << " " << c.pzcDigits;
        // The record converter writes all but the 12-hour clock itself.
        EXPECT_EQ(f.iInline, std::string(c.pzcFormat) == "TIME_C" ? 0 : 1) << c.pzcFormat;
        for (bool boConvertBit : {false, true})
            EXPECT_EQ(runValue(c.pzcFormat, c.pzcDigits, true, boConvertBit, "-", c.pzcDelim).sField, c.pzcExpected)
                << c.pzcFormat << " fetched " << c.pzcDigits;
    }
    // The fetched separators are never read.
    EXPECT_EQ(runValue("TIME_A", "134530", true, false, "-", ".", "13:45:30").sField, "13.45.30");
}

// The date delimiter also stands between day and hour, and the time delimiter also before the
// microseconds. That is why "/" and ":" give "2024/02/29/13:45:30". Pictures C to F hold no
// delimiters and ignore both.
TEST(AscTimestamps, EveryFormatWithAndWithoutFractions)
{
    struct Case
    {
        const char* pzcFormat;
        const char* pzcDateDelim;
        const char* pzcTimeDelim;
        const char* pzcDigits;
        const char* pzcExpected;
    };
    const char* pzcValue = "20240229134530123456";
    // The rows for 1999 and 2099 use a 29 February those years do not have; the expected fields
    // show the digits carried over as they stand, without a calendar check.
    const Case cases[] = {
        {"TIMESTAMP_A", "-", ".", pzcValue, "2024-02-29-13.45.30"},
        {"TIMESTAMP_B", "-", ".", pzcValue, "2024-02-29-13.45.30.123456"},
        {"TIMESTAMP_C", "-", ".", pzcValue, "20240229134530"},
        {"TIMESTAMP_D", "-", ".", pzcValue, "240229134530"},
        {"TIMESTAMP_E", "-", ".", pzcValue, "20240229134530123456"},
        {"TIMESTAMP_F", "-", ".", pzcValue, "240229134530123456"},
        {"TIMESTAMP_A", "/", ":", pzcValue, "2024/02/29/13:45:30"},
        {"TIMESTAMP_A", "--", ".", pzcValue, "2024--02--29--13.45.30"},
        {"TIMESTAMP_B", "", "", pzcValue, "20240229134530123456"},
        {"TIMESTAMP_B", "-", "..", pzcValue, "2024-02-29-13..45..30..123456"},
        // Fractions are dropped, never rounded; the century too in D and F.
        {"TIMESTAMP_A", "-", ".", "20240229134530999999", "2024-02-29-13.45.30"},
        {"TIMESTAMP_C", "-", ".", "20240229134530999999", "20240229134530"},
        {"TIMESTAMP_D", "-", ".", "19990229134530999999", "990229134530"},
        {"TIMESTAMP_F", "-", ".", "20990229134530000001", "990229134530000001"},
        {"TIMESTAMP_B", "-", ".", "20240229134530000000", "2024-02-29-13.45.30.000000"},
        {"TIMESTAMP_E", "-", ".", "20240229134530000010", "20240229134530000010"},
    };
    for (const Case& c : cases) {
        Field f = runValue(c.pzcFormat, c.pzcDigits, false, false, c.pzcDateDelim, c.pzcTimeDelim);
        EXPECT_EQ(f.sField, c.pzcExpected) << c.pzcFormat << " " << c.pzcDigits;
        // The record converter writes those with the century itself.
        const std::string sFormat = c.pzcFormat;
        // D and F begin with the two-digit year, so the field is not a plain run of the stored
        // digits from the start, and the value is not written inline.
        EXPECT_EQ(f.iInline, sFormat == "TIMESTAMP_D" || sFormat == "TIMESTAMP_F" ? 0 : 1) << c.pzcFormat;
        for (bool boConvertBit : {false, true})
            EXPECT_EQ(runValue(c.pzcFormat, c.pzcDigits, true, boConvertBit, c.pzcDateDelim, c.pzcTimeDelim).sField,
                      c.pzcExpected)
                << c.pzcFormat << " fetched";
    }
    // Other separators in the fetched text change nothing.
    EXPECT_EQ(runValue("TIMESTAMP_B", pzcValue, true, false, "-", ".", "2024/02/29 13:45:30,123456").sField,
              "2024-02-29-13.45.30.123456");
}

// NULL in every variant: the filler beside the NULL text, the default (or the
// filler where the column has none) without indicator, the not-NULL text of
// Force; one field width for all, page rows and fetched rows alike.
TEST(AscDateTimeNulls, FillerDefaultAndIndicatorInEveryVariant)
{
    struct Case
    {
        const char* pzcFormat;
        // The two vary independently: an indicator on a column that is not nullable is the Force
        // variant, and a nullable column without one shows its default or the filler.
        bool boNullable, boIndicator;
        int iAfter; // indicator after the value
        // Digits of the column's default, packed before use; null means the column has none.
        const char* pzcDefault;
        bool boNull;
        const char* pzcExpected;
    };
    // An iAfter of 0 puts the indicator in front; otherwise it equals the width of the value, such
    // as 10 for DATE_C or 18 for TIMESTAMP_F. The filler is the first day of year 1 at midnight,
    // so a day of the year reads 001 and a two-digit year 01.
    const Case cases[] = {
        {"DATE_C", true, true, 10, nullptr, false, "2024-02-29N"},
        {"DATE_C", true, true, 10, nullptr, true, "0001-01-01Y"},
        {"DATE_C", true, true, 0, nullptr, false, "N2024-02-29"},
        {"DATE_C", true, true, 0, nullptr, true, "Y0001-01-01"},
        {"DATE_B", true, true, 0, nullptr, true, "Y01-01-01"},
        {"DATE_G", true, true, 0, nullptr, true, "Y0001-001"},
        {"DATE_H", true, true, 0, nullptr, true, "Y01-001"},
        {"DATE_K", true, true, 0, nullptr, true, "Y00010101"},
        {"DATE_C", false, true, 0, nullptr, false, "N2024-02-29"},
        {"DATE_C", true, false, 0, nullptr, true, "0001-01-01"},
        {"DATE_C", true, false, 0, "19991231", true, "1999-12-31"},
        {"DATE_O", true, false, 0, "19991231", true, "1999365"},
        {"DATE_C", true, false, 0, "19991231", false, "2024-02-29"},
        {"TIME_A", true, true, 0, nullptr, true, "Y00.00.00"},
        {"TIME_B", true, true, 0, nullptr, true, "Y00.00"},
        {"TIME_C", true, true, 0, nullptr, true, "Y00.00 AM"},
        {"TIME_D", true, true, 0, nullptr, true, "Y000000"},
        {"TIME_E", true, true, 4, nullptr, true, "0000Y"},
        {"TIME_C", true, false, 0, "150000", true, "03.00 PM"},
        {"TIME_A", true, false, 0, nullptr, true, "00.00.00"},
        {"TIME_A", false, true, 8, nullptr, false, "13.45.30N"},
        {"TIMESTAMP_A", true, true, 0, nullptr, true, "Y0001-01-01-00.00.00"},
        {"TIMESTAMP_B", true, true, 0, nullptr, true, "Y0001-01-01-00.00.00.000000"},
        {"TIMESTAMP_C", true, true, 0, nullptr, true, "Y00010101000000"},
        {"TIMESTAMP_D", true, true, 0, nullptr, true, "Y010101000000"},
        {"TIMESTAMP_E", true, true, 0, nullptr, true, "Y00010101000000000000"},
        {"TIMESTAMP_F", true, true, 18, nullptr, true, "010101000000000000Y"},
        {"TIMESTAMP_B", true, false, 0, nullptr, true, "0001-01-01-00.00.00.000000"},
        {"TIMESTAMP_B", true, false, 0, "20991231235959999999", true, "2099-12-31-23.59.59.999999"},
        {"TIMESTAMP_F", false, true, 0, nullptr, false, "N240229134530123456"},
    };
    for (const Case& c : cases) {
        const Picture& p = pictureOf(c.pzcFormat);
        uint16_t usType = typeOf(p);
        // A non-NULL value for the type. It is also placed in the NULL rows, so a converter that
        // ignored the NULL mark would show it in the field.
        std::string sDigits = usType == 0x0A ? "20240229" : usType == 0x0B ? "134530" : "20240229134530123456";
        for (bool boFetched : {false, true}) {
            // A new descriptor for each run keeps the template and default of one run out of the
            // next.
            UcoreData pd = c.boIndicator ? ucoreAsc("N", "Y", c.iAfter) : ucoreAsc();
            setTemplate(pd.get(), p, "-", ".");
            if (c.pzcDefault != nullptr) {
                // The default is stored in packed form, not as text. The string is built from a
                // range because packed digits may contain zero bytes, as "150000" does (0x15 0x00
                // 0x00), and these would end a C string.
                Bytes def = packed(c.pzcDefault);
                pd->pcharNullDefault = ucoreText(std::string(def.begin(), def.end()), 65535);
            }
            Bytes row;
            uint32_t ulLength = 0;
            if (boFetched) {
                std::string sText = isoText(usType, sDigits);
                row.assign(sText.begin(), sText.end());
                // NULL is -1 in the indicator; otherwise it is the length of the text.
                int iInd = c.boNull ? -1 : static_cast<int>(sText.size());
                // Writes the indicator with its highest byte first: 26 becomes 00 00 00 1A, -1
                // becomes FF FF FF FF. The cast to unsigned comes before the shift so that the
                // negative value shifts as plain bits.
                for (int i = 3; i >= 0; i--)
                    row.push_back(static_cast<uint8_t>(static_cast<uint32_t>(iInd) >> (8 * i)));
                ulLength = static_cast<uint32_t>(sText.size());
            } else {
                row = packed(sDigits);
                // The null flag byte exists in a row image just for nullable columns; adding it to
                // others would lengthen the row beyond its type.
                if (c.boNullable)
                    row.push_back(c.boNull ? 1 : 0);
            }
            // 0x0800 means nullable on the input side but indicator wanted on the output side,
            // which is why the two keys take it from different case fields. A fetched nullable
            // date into DATE_C with indicator is 0xD80A to 0xC833.
            uint16_t usIn = static_cast<uint16_t>((boFetched ? 0xD000 : 0) | (c.boNullable ? 0x0800 : 0) | usType);
            uint16_t usOut = static_cast<uint16_t>(0xC000 | (c.boIndicator ? 0x0800 : 0) | p.usCode);
            pd->ulKey = uint32_t(usIn) << 16 | usOut;
            UcoreField f = ucoreRun(usIn, usOut, ulLength, row, pd.get());
            EXPECT_EQ(f.sField, c.pzcExpected) << c.pzcFormat << (boFetched ? " fetched" : "");
            EXPECT_EQ(f.iRc, 0);
        }
    }
}

// A record of every new family through the registry: each field where the
// one before it ends, the record as long as the sum of the fields.
TEST(AscRecord, DatesLobsReferencesAndExpressionsSideBySide)
{
    // Drops whatever an earlier test may have left in the module, so that the initialisation below
    // starts afresh.
    vrkucoreDestroyModule();
    ASSERT_EQ(vrkucoreInitModule(), 0);
    // The output definitions further down hold raw pointers to these descriptors, so they must
    // stay in scope until the converter is destroyed.
    UcoreData pdDate = ucoreAsc("N", "Y");
    setTemplate(pdDate.get(), pictureOf("DATE_C"), "-", ".");
    UcoreData pdTime = ucoreAsc();
    setTemplate(pdTime.get(), pictureOf("TIME_A"), "-", ".");
    UcoreData pdStamp = ucoreAsc();
    setTemplate(pdStamp.get(), pictureOf("TIMESTAMP_B"), "-", ".");
    UcoreData pdClob = ucoreAsc();
    UcoreData pdRef = ucoreAsc();
    UcoreData pdExpr = ucoreAsc();
    // The columns lie at 0 (date, 4 bytes and null flag), 5 (time, 3), 8 (timestamp, 10), 18 and
    // 20 (LOB slots) and 160 (expression, 5), which makes 165 bytes.
    Bytes data(165, 0);
    const uint8_t acDate[] = {0x20, 0x24, 0x02, 0x29, 0};
    const uint8_t acTime[] = {0x13, 0x45, 0x30};
    const uint8_t acStamp[] = {0x20, 0x24, 0x02, 0x29, 0x13, 0x45, 0x30, 0x12, 0x34, 0x56};
    std::copy(std::begin(acDate), std::end(acDate), data.begin());
    std::copy(std::begin(acTime), std::end(acTime), data.begin() + 5);
    std::copy(std::begin(acStamp), std::end(acStamp), data.begin() + 8);
    // CLOB slot at 18, its descriptor at 24, the value at 84; the file
    // reference's slot at 20, its descriptor at 90, the text at 150.
    data[19] = 24;
    // The stored and the held length are four-byte big-endian numbers at bytes 8 and 12 of the
    // descriptor, so setting their last bytes to 5 is enough; the rest is zero already. The offset
    // of the held bytes follows the same pattern at byte 56.
    data[24 + 11] = data[24 + 15] = 5;
    data[24 + 59] = 84;
    std::copy_n("hello", 5, data.begin() + 84);
    data[21] = 90;
    data[90 + 11] = data[90 + 15] = 5;
    data[90 + 59] = 150;
    std::copy_n("f.001", 5, data.begin() + 150);
    // Two-byte length 2, null flag 0, then the characters.
    const uint8_t acExpr[] = {0, 2, 0, 'A', 'B'};
    std::copy(std::begin(acExpr), std::end(acExpr), data.begin() + 160);
    // Eight bytes precede the row data in the buffer. Column and LOB offsets count from behind
    // them, so the date is at offset 0, not 8.
    Bytes buffer(8, 0);
    buffer.insert(buffer.end(), data.begin(), data.end());
    orowColDef aIn[6] = {};
    // The fifth value is the column's offset in the row data and must match the layout built
    // above; the second is the declared length where the type needs one.
    aIn[0] = {0x080A, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
    aIn[1] = {0x000B, 0, 0, 0, 5, 0, 0, nullptr, nullptr, nullptr};
    aIn[2] = {0x000C, 0, 0, 0, 8, 0, 0, nullptr, nullptr, nullptr};
    aIn[3] = {0x0011, 10, 0, 0, 18, 0, 0, nullptr, nullptr, nullptr};
    aIn[4] = {0x0010, 255, 0, 0, 20, 0, 0, nullptr, nullptr, nullptr};
    aIn[5] = {0x0020, 4, 0, 0, 160, 0, 0, nullptr, nullptr, nullptr};
    orowColDef aOut[6] = {};
    // An offset of -1 gives the field no fixed place: it starts where the one before it stopped,
    // which is what this test is about. The low byte 0x33 must agree with the picture used for the
    // template of the same descriptor.
    aOut[0] = {0xC833, 0, 0, 0, -1, 0, 0, nullptr, pdDate.get(), nullptr};
    aOut[1] = {0xC041, 0, 0, 0, -1, 0, 0, nullptr, pdTime.get(), nullptr};
    aOut[2] = {0xC047, 0, 0, 0, -1, 0, 0, nullptr, pdStamp.get(), nullptr};
    aOut[3] = {0xC011, 0, 0, 0, -1, 0, 0, nullptr, pdClob.get(), nullptr};
    // 0x0400 selects the file reference form, whose field is 255 bytes wide whatever the length of
    // the name.
    aOut[4] = {0xC410, 0, 0, 0, -1, 0, 0, nullptr, pdRef.get(), nullptr};
    aOut[5] = {0xC020, 0, 0, 0, -1, 0, 0, nullptr, pdExpr.get(), nullptr};
    uint32_t iRc = 0;
    oconvert* pconvert = oconvertCreate(orowCreateFromDef(aIn, 6), orowCreateFromDef(aOut, 6), 3, &iRc);
    ASSERT_NE(pconvert, nullptr);
    // Larger than the record and filled with 0xEE, so that a byte written past the end can be
    // seen.
    std::vector<uint8_t> out(400, 0xEE);
    EXPECT_EQ(orowSetBuffer(oconvertGetRowIn(pconvert), buffer.data(), buffer.size(), 0), 0);
    EXPECT_EQ(orowSetBuffer(oconvertGetRowOut(pconvert), out.data(), out.size(), 0), 0);
    EXPECT_EQ(oconvertConvert(pconvert), 0);
    // The widths add up to 11 + 8 + 26 + 10 + 255 + 4 = 314: the date with its indicator in front,
    // the CLOB padded to 10, the file name padded to 255 and the expression to 4.
    std::string sExpected = "N2024-02-29"
                            "13.45.30"
                            "2024-02-29-13.45.30.123456"
                            "hello     "
                            "f.001" +
                            std::string(250, ' ') + "AB  ";
    // Checks the expected string itself first, since the literal 314 is used below as the length
    // to read from the output.
    ASSERT_EQ(sExpected.size(), 314u);
    EXPECT_EQ(oconvertGetRowOut(pconvert)->pcCurrent - out.data(), 314);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), 314), sExpected);
    // The first byte after the record must still hold the fill value.
    EXPECT_EQ(out[314], 0xEE);
    oconvertDestroy(pconvert);
    // The module goes last, after the converter created while it was initialised.
    vrkucoreDestroyModule();
}

} // namespace
