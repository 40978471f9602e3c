/*
 * Checks the two message tables, gamsgsTable and gamsgsBaseTable, against identifier lists built
 * here independently of them. Compact ranges are expanded into full identifiers when the program
 * starts, and the tests then walk table and list side by side, so a missing, extra, misplaced or
 * misspelt row shows up with its row number. Further tests follow each row's pointer to its
 * message variable and compare the text found there with the identifier, or with a literal copy
 * for a few chosen messages.
 */
#include "omsgs_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Identifier ranges in table order: a family prefix, first and last number,
// severity letter and digit count.
struct Range
{
    const char* pzcPrefix;
    int iFirst;
    int iLast;
    char cSeverity;
    int iDigits;
};

// Ranges are expanded in the order given and both ends are included, so the order of the
// initializer list is the expected row order. {"LDS", 10, 14, 'E', 4} yields LDS0010E to LDS0014E,
// five entries; a range whose first and last number are equal yields one.
std::vector<std::string> expand(std::initializer_list<Range> ranges)
{
    std::vector<std::string> ids;
    for (const Range& r : ranges)
        for (int i = r.iFirst; i <= r.iLast; i++) {
            char acId[16];
            // The digit count is passed as the zero-padded width: "VRKU", 3, 1 and 'E' give
            // VRKU001E. Prefix length plus digits is 7 in each range used here, so every
            // identifier has eight characters, which the fixed offsets 7 and 8 in the tests below
            // depend on.
            std::snprintf(acId, sizeof(acId), "%s%0*d%c", r.pzcPrefix, r.iDigits, i, r.cSeverity);
            ids.push_back(acId);
        }
    return ids;
}

Range U(int iFirst, int iLast, char cSeverity)
{
    return {"VRKU", iFirst, iLast, cSeverity, 3};
}
Range U(int iNumber, char cSeverity)
{
    return U(iNumber, iNumber, cSeverity);
}

const std::vector<std::string> gProductIds = expand({
    U(1, 5, 'E'),
    U(8, 9, 'E'),
    U(10, 'I'),
    U(11, 26, 'E'),
    U(27, 28, 'W'),
    U(29, 48, 'E'),
    U(49, 50, 'W'),
    U(51, 52, 'E'),
    U(53, 'W'),
    U(54, 'E'),
    U(55, 'W'),
    U(56, 58, 'E'),
    U(59, 'W'),
    U(60, 61, 'E'),
    U(62, 63, 'I'),
    U(64, 81, 'E'),
    U(82, 'W'),
    U(83, 'E'),
    U(84, 85, 'W'),
    U(86, 91, 'E'),
    U(92, 'W'),
    U(93, 101, 'E'),
    U(102, 'I'),
    U(103, 'W'),
    U(104, 105, 'I'),
    U(120, 123, 'W'),
    U(145, 147, 'E'),
    U(154, 170, 'E'),
    U(171, 'W'),
    U(172, 'E'),
    U(173, 176, 'I'),
    U(177, 179, 'E'),
    U(180, 182, 'I'),
    U(183, 184, 'E'),
    U(190, 193, 'I'),
    U(200, 203, 'E'),
    U(204, 205, 'W'),
    U(206, 210, 'E'),
    U(211, 213, 'W'),
    U(214, 215, 'E'),
    U(216, 'I'),
    U(217, 'W'),
    U(218, 'I'),
    U(300, 344, 'E'),
    U(345, 'I'),
    U(346, 347, 'E'),
    U(348, 350, 'I'),
    U(351, 'E'),
    U(352, 353, 'I'),
    U(354, 355, 'E'),
    U(356, 'W'),
    U(357, 'E'),
    U(358, 'W'),
    U(359, 360, 'E'),
    U(361, 'W'),
    U(362, 364, 'E'),
    U(365, 'W'),
    U(366, 'I'),
    U(367, 'W'),
    U(368, 376, 'E'),
    U(377, 379, 'I'),
    U(380, 'E'),
    U(381, 'I'),
    U(382, 397, 'E'),
    U(398, 'I'),
    U(399, 407, 'E'),
    U(408, 'W'),
    U(409, 'E'),
    U(410, 414, 'I'),
    U(415, 'E'),
    U(416, 'I'),
    U(417, 419, 'E'),
    U(420, 'W'),
    U(421, 424, 'E'),
    U(425, 'W'),
    U(426, 'I'),
    U(427, 429, 'W'),
    U(430, 'E'),
    U(431, 'W'),
    U(432, 436, 'E'),
    U(437, 'I'),
    U(438, 440, 'E'),
    U(441, 'W'),
    U(442, 'I'),
    U(443, 445, 'E'),
    U(446, 'W'),
    U(447, 449, 'E'),
    U(450, 'I'),
    U(451, 'E'),
    U(452, 'W'),
    U(453, 461, 'E'),
    U(462, 465, 'I'),
    U(466, 480, 'E'),
    U(485, 486, 'E'),
    U(487, 'W'),
    U(488, 490, 'I'),
    U(491, 'E'),
    U(492, 'W'),
    U(493, 500, 'I'),
    U(501, 'E'),
    U(502, 'I'),
    U(503, 'E'),
    U(504, 'I'),
    U(505, 'E'),
    U(506, 507, 'I'),
    U(508, 'W'),
    {"VRK", 666, 666, 'F', 4},
    {"VRK", 0, 0, 'I', 4},
});

const std::vector<std::string> gBaseIds = expand({
    {"LDS", 1, 7, 'E', 4},
    {"LDS", 10, 14, 'E', 4},
    {"LDS", 1001, 1001, 'W', 4},
    {"LDS", 9001, 9007, 'I', 4},
    {"RES", 1, 12, 'E', 4},
    {"RSC", 1, 3, 'E', 4},
    {"VRKI", 6, 6, 'E', 3},
    {"VRKI", 7, 7, 'I', 3},
    {"VRKI", 142, 148, 'E', 3},
    {"VRKI", 149, 150, 'S', 3},
    {"VRKI", 151, 155, 'E', 3},
    {"VRKI", 169, 174, 'E', 3},
    {"VRKI", 200, 205, 'E', 3},
});

TEST(OmsgsTable, HoldsEveryIdentifierInOrder)
{
    // These size checks are fatal because the loop below indexes both the list and the table with
    // one counter; with unequal sizes it would read past the end of one of them.
    ASSERT_EQ(gProductIds.size(), 371u);
    ASSERT_EQ(OMSGS_TABLE_COUNT, gProductIds.size());
    int aiSeverity[256] = {};
    for (uint32_t ul = 0; ul < OMSGS_TABLE_COUNT; ul++) {
        EXPECT_EQ(gamsgsTable[ul].pzcId, gProductIds[ul]) << "row " << ul;
        // Only the VRKU family is tallied by severity, the letter at offset 7. VRK0666F and
        // VRK0000I are left out, so 268 + 60 + 41 gives 369, two short of the 371 rows.
        if (gProductIds[ul].rfind("VRKU", 0) == 0)
            aiSeverity[static_cast<unsigned char>(gProductIds[ul][7])]++;
    }
    EXPECT_EQ(aiSeverity['E'], 268);
    EXPECT_EQ(aiSeverity['I'], 60);
    EXPECT_EQ(aiSeverity['W'], 41);

    ASSERT_EQ(OMSGS_BASE_TABLE_COUNT, 63u);
    ASSERT_EQ(gBaseIds.size(), 63u);
    for (uint32_t ul = 0; ul < OMSGS_BASE_TABLE_COUNT; ul++)
        EXPECT_EQ(gamsgsBaseTable[ul].pzcId, gBaseIds[ul]) << "row " << ul;
}

TEST(OmsgsTable, EveryTextBeginsWithItsIdentifierAndEndsWithANewline)
{
    for (const omsgsTableEntry& entry : gamsgsTable) {
        // A row holds the address of the message variable, not the text itself, so the text is
        // read through one more pointer and may be null.
        const char* pzcText = *entry.ppzcText;
        if (pzcText == nullptr)
            continue; // never issued
        EXPECT_EQ(std::strncmp(pzcText, entry.pzcId, 8), 0) << entry.pzcId;
        EXPECT_EQ(pzcText[8], ' ') << entry.pzcId;
        EXPECT_EQ(pzcText[std::strlen(pzcText) - 1], '\n') << entry.pzcId;
    }
    for (const omsgsTableEntry& entry : gamsgsBaseTable) {
        // No newline is demanded of the base texts: VRKI200E, checked literally in the next test,
        // ends with a parenthesis after its newline.
        if (*entry.ppzcText != nullptr) {
            EXPECT_EQ(std::strncmp(*entry.ppzcText, entry.pzcId, 8), 0) << entry.pzcId;
        }
    }
}

TEST(OmsgsTable, PointersAreNamedAfterTheirIdentifiers)
{
    struct Case
    {
        // Being the address of the variable, this ties the C++ name to its text: two swapped
        // definitions would fail here even though each text was well formed.
        const char* const* ppzcText;
        const char* pzcText;
    };
    const Case cases[] = {
        {&vrku001e, "VRKU001E SYSIN CANNOT BE OPENED.\n"},
        {&vrku002e, nullptr},
        {&vrku366i, "VRKU366I ZAL RETURN CODE %d (REASON CODE 0x%x)\n"},
        {&vrku430e, "VRKU430E MEMORY ALLOCATION ERROR \n"},
        {&vrk0666f, "VRK0666F FATAL ERROR : %s\n"},
        {&vrk0000i, "VRK0000I : %s\n"},
        {&VRKI006E, "VRKI006E NO CONVERSION WAS AVAILABLE BETWEEN CCSID %u AND CCSID %u\n"},
        {&VRKI200E, "VRKI200E SYNTAX ERROR - UNBALANCED DELIMITERS FOR STRING STARTING AT (%i, %i).\n)"},
        {&VRKI203E, "VRKI203E SYNTAX ERROR -  UNBALANCED DELIMITERS IN GRAPHIC STRING STARTING AT (%i, %i).\n"},
        {&LDS0001E, nullptr},
    };
    for (const Case& c : cases) {
        // A null expectation means that the variable exists but holds no text, as with vrku002e.
        if (c.pzcText == nullptr)
            EXPECT_EQ(*c.ppzcText, nullptr);
        else
            EXPECT_STREQ(*c.ppzcText, c.pzcText);
    }
}

} // namespace
