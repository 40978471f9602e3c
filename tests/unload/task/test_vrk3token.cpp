/*
 * Checks the table that maps keyword slot numbers to interned names. Each test calls
 * tokenInitKeyword itself, so it can run alone or after the others. Interning gives equal text one
 * address, and the tests use that to find duplicates and changed slots.
 */
#include "vrk3token.h"

#include "oname.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(Token, SlotsHoldTheGlobalInternedNames)
{
    tokenInitKeyword();
    // Compares addresses, not text: the slot must hold the very pointer that interning returns.
    EXPECT_EQ(gapnameTotalToken[TOKEN_SELECT], onameInternGlobal("SELECT"));
    EXPECT_EQ(TOKEN_SELECT, 210);
    EXPECT_EQ(TOKEN_MAXRC, 153);
    EXPECT_EQ(gapnameTotalToken[TOKEN_MAXRC], onameInternGlobal("MAXRC"));

    struct Case
    {
        int iSlot;
        const char* pzcText;
    };
    const Case cases[] = {
        {0, "OR"},        {185, "ORDER-BY"}, {227, "TAILLE_PARTIE_FIXE"}, {228, "TAILLE_PARTIE_VARIABLE"},
        {337, "PARMLIB"}, {315, "ECSTASK"},  {304, "FILENAME"},           {363, "PTK010"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(gapnameTotalToken[c.iSlot], c.pzcText) << c.iSlot;
}

TEST(Token, ElevenSlotsStayEmptyAndEveryOtherNameIsDistinct)
{
    tokenInitKeyword();
    const std::set<int> empty = {25, 31, 34, 44, 76, 87, 90, 117, 182, 207, 271};
    std::set<const char*> names;
    for (int i = 0; i < TOKEN_SLOTS; i++) {
        if (empty.count(i) != 0) {
            EXPECT_EQ(gapnameTotalToken[i], nullptr) << i;
        } else {
            ASSERT_NE(gapnameTotalToken[i], nullptr) << i;
            // The set compares pointers, so a name used in two slots would count once; 353 names
            // and 11 empty slots account for 364.
            names.insert(gapnameTotalToken[i]);
        }
    }
    EXPECT_EQ(names.size(), 353u);
    EXPECT_STREQ(tokenPrintName(gapnameTotalToken[44]), "no_name");
}

TEST(Token, SecondCallChangesNothing)
{
    tokenInitKeyword();
    std::vector<const char*> before(gapnameTotalToken, gapnameTotalToken + TOKEN_SLOTS);
    tokenInitKeyword();
    EXPECT_EQ(std::vector<const char*>(gapnameTotalToken, gapnameTotalToken + TOKEN_SLOTS), before);
}

} // namespace
