// Configuration files mutated at random go through their readers: whatever
// the bytes, a load ends with a word, never a fault, and keeps nothing it does
// not own (the sanitizer build checks both). ZAL_SEED chooses another seed.
#include "vrk3config.h"
#include "vrk3config_int.h"

#include "msgs_capture.h"
#include "ochar.h"
#include "vrk3tools.h"
#include "vrkparm.h"
#include "files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// The file name does double duty: it is where the mutated text is written under cfg and what the
// test compares to choose the reader.
struct Seed
{
    const char* pzcFile;
    const char* pzcText;
};

// Each text starts out well formed, so a handful of edits leaves most of it intact and the readers
// get past the first line.
const Seed seeds[] = {
    {"db2zal.cfg", "lock = yes\nquiesce = no\ndate = C\ntime = A\ntimestamp = F\nmask = 0.*\npic = +LEAD,\n"
                   "nullpos = after\ndb2 = yes\nscheme = ebcdic\ndecimal_separator = ,\n"
                   "instusers = a:u1, b:u2\n# note\n[section]\nx = 1\n"},
    {"db2zal.locale", "[mixeddecomp]\n1386 = 1114,1385\n[backupcodeset]\n1208 = UTF-8\n[locales]\nxx_YY = 1208\n"
                      "[scheme]\nascii = 819,819,1200\nebcdic = 500,500,1200\n"},
    {"db2zal.trace", "$config $tools\n$TASK\n"},
    {"db2zal.external", "tableid = 7\n[backup]\ntablespaceid = 3\n"},
};

// Works on its own copy of the text, so the seed stays unchanged. All choices come from gen, so
// the same generator state gives the same result.
std::string _mutate(std::mt19937& gen, std::string str)
{
    // Characters with a meaning in these files are favoured: about half the edits draw from here,
    // the rest take any byte, including NUL. The sizeof - 1 below keeps the terminating NUL out of
    // this draw.
    static const char acBytes[] = "[]=,:#.$ \t\n0123456789aZ";
    int iEdits = 1 + static_cast<int>(gen() % 8);
    for (int i = 0; i < iEdits; i++) {
        // The position may equal the length: for 10 characters it runs from 0 to 10. At 10 an
        // insert appends, while replace and erase do nothing. An emptied string gives 0, which
        // avoids a modulo surprise and still allows inserts.
        size_t ulAt = str.empty() ? 0 : gen() % (str.size() + 1);
        char c = (gen() & 1) ? acBytes[gen() % (sizeof(acBytes) - 1)] : static_cast<char>(gen());
        switch (gen() % 4) {
        case 0:
            if (ulAt < str.size())
                str[ulAt] = c;
            break;
        case 1: str.insert(ulAt, 1, c); break;
        case 2:
            if (ulAt < str.size())
                str.erase(ulAt, 1 + gen() % 5);
            break;
        default:
            str.insert(ulAt, std::string(gen() % 3000, c)); // long lines and long values
            break;
        }
    }
    return str;
}

TEST(ConfigRandom, MutatedFilesLoadOrFailWithoutFault)
{
    std::string sTop = makeTempDir("/tmp/topzal_");
    ASSERT_FALSE(sTop.empty());
    std::filesystem::create_directory(sTop + "/cfg");
    // The defaults reader writes into the parmlib: its fields are put back.
    const struct
    {
        // Length in bytes to save and restore; the copies go by this count and not by a
        // terminator.
        uint32_t ulId;
        size_t ulLen;
    } fields[] = {{PARM_OPTUNL_ULLOCK, 3},   {PARM_OPTUNL_ULQSCE, 3},  {PARM_OPTUNL_ULDATE, 1},
                  {PARM_OPTUNL_ULTIME, 1},   {PARM_OPTUNL_ULTMSTP, 2}, {PARM_OPTUNL_ULMASK, 4},
                  {PARM_OPTUNL_ULPIC, 7},    {PARM_OPTUNL_NULLPOS, 2}, {PARM_OPTUNL_ULSEDB2, 3},
                  {PARM_OPTUNL_UNLSCHEM, 1}, {PARM_OPTDB2_DECIMSEP, 1}};
    std::string asSaved[std::size(fields)];
    for (size_t i = 0; i < std::size(fields); i++)
        asSaved[i].assign(static_cast<const char*>(parmGet(fields[i].ulId)), fields[i].ulLen);

    // A value that is no number becomes seed 0 through atoi; without the variable the seed is
    // fixed, so runs repeat.
    const char* pzcSeed = std::getenv("ZAL_SEED");
    std::mt19937 gen(pzcSeed ? static_cast<unsigned>(std::atoi(pzcSeed)) : 20261216u);
    // Stops after the first round that fails, so later rounds do not bury it.
    for (int iRound = 0; iRound < 400 && !::testing::Test::HasFailure(); iRound++) {
        const Seed& seed = seeds[gen() % std::size(seeds)];
        std::string sText = _mutate(gen, seed.pzcText);
        std::string sFile = sTop + "/cfg/" + seed.pzcFile;
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before a reader opens the file.
        std::ofstream(sFile, std::ios::binary | std::ios::trunc) << sText;
        MsgsCapture capture;
        if (std::strcmp(seed.pzcFile, "db2zal.cfg") == 0) {
            if (configLoadConfig(sTop.c_str(), nullptr, 0) == 0) {
                // Values are asked for only after a load that returned 0; the list item b is one
                // the unmutated instusers line has.
                configGetDefaultUserParam(nullptr);
                ochar* pchar = configUseItemInLst(configGetParam(nullptr, "instusers"), "b");
                ocharDestroy(pchar);
            }
        } else if (std::strcmp(seed.pzcFile, "db2zal.locale") == 0) {
            uint16_t aus[6] = {};
            FILE* pfile = _configOpenLocaleFile(sTop.c_str());
            ASSERT_NE(pfile, nullptr);
            (void)_configLoadScheme(pfile, "db2zal.locale", &aus[0], &aus[1], &aus[2], &aus[3], &aus[4], &aus[5]);
            // A mutated table may load or fail; only a fault would be wrong.
            (void)_configLoadLocaleTables(pfile, "db2zal.locale");
            std::fclose(pfile);
        } else if (std::strcmp(seed.pzcFile, "db2zal.trace") == 0) {
            ochar* pchar = configReadFileTrace(sTop.c_str(), 0);
            ASSERT_NE(pchar, nullptr);
            ocharDestroy(pchar);
        } else if (configLoadExternal(sTop.c_str()) == 0) {
            configGetExternalParam("backup", "tableid");
        }
        // Runs after each round, whichever reader was used and whether or not it failed, so the
        // next round does not build on this one's tables.
        configDestroyModule();
        std::filesystem::remove(sFile);
    }

    // The same ids and lengths as in the saving loop, so each field gets back exactly the bytes
    // taken from it.
    for (size_t i = 0; i < std::size(fields); i++)
        std::memcpy(parmGet(fields[i].ulId), asSaved[i].data(), fields[i].ulLen);
    std::filesystem::remove_all(sTop);
}

} // namespace
