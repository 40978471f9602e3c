// Seeded corruption of whole backup images, unloaded end to end: one byte of
// an image file changed per case (anywhere: media header, object headers,
// control records, pages), then a run of db2zal that reads catalog and pages
// from the image. Every case must end with the rows of the sound run, or
// with an E message and a code of level 8 or more; never with a signal or
// one allocation beyond the image's size.
// Rows changed inside a page are counted (no reader sees them without
// checksums); rows lost without a word fail the test. ZAL_FUZZ_CASES sets
// the cases (default 40, each a whole run); the counts are printed.
#include "db2zal_fixture.h"

#include <random>
#include <regex>
#include <sstream>

namespace {

using namespace db2zaltest;

class Db2zalImageFuzz : public Db2zalFixture
{
protected:
    static int unloadedRows(const std::string& strOutput)
    {
        std::smatch m;
        static const std::regex count("VRKU410I ZAL UTILITY HAS UNLOADED ([0-9]+) ROWS");
        return std::regex_search(strOutput, m, count) ? std::stoi(m[1]) : -1;
    }
};

TEST_F(Db2zalImageFuzz, EveryImageMutationEndsSoundOrNamedWithLevel8)
{
    std::string strDb = buildSample("small", "imgfuzz", R"(d['tablespaces']=[
 {'name':'SMS1','type':'SMS','pagesize':4096,'extentsize':2,'containers':['s0']}]
d['tables']=[{'schema':'F','name':'S','tablespace':'SMS1',
 'columns':[{'name':'K','type':'INTEGER','not_null':True},{'name':'V','type':'VARCHAR(40)'},
            {'name':'C','type':'CHAR(10)'}],
 'records':{'compress_every':3,'delete_every':11},'generate':{'count':150,'seed':9}}]
d['backup']={'timestamp':'20240101000000','dir':'img','buffer_size':16384}
)");
    std::string strImageDir = strDb + "/img";
    std::vector<std::string> images;
    for (const auto& e : fs::directory_iterator(strImageDir))
        images.push_back(e.path().string());
    ASSERT_EQ(images.size(), 1u);
    std::string strImage = images[0];
    std::string strPristine = readFile(strImage);
    std::string strStage = gstrRoot + "/stage";
    fs::create_directories(strStage);
    std::string strBefore = "echo 'stagedir = " + strStage + "' >>top/cfg/db2zal.cfg\n" + kAllocationBoundCfg;
    std::string strFrom = " FROM \"" + strImageDir + "\";";
    std::string strControl = "GLOBAL CONNECT TO SAMPLE LOCK NO QUIESCE NO\n USING BACKUP CATALOG SAMPLE" + strFrom +
                             ";\nUNLOAD TABLESPACE SMS1\n USING BACKUP DATABASE SAMPLE" + strFrom +
                             "\n  SELECT * FROM F.S;\n  OUTPUT(\"" + gstrRoot +
                             "/s.del\")\n  FORMAT DEL CCSID(1208);\n";
    // No single allocation beyond the image and the allowance.
    strRunEnv = allocationBoundEnv(strPristine.size());
    Result sound = run(strDb, strControl, strBefore);
    ASSERT_EQ(sound.iStatus, 0) << sound.strOutput;
    std::string strSound = readFile(gstrRoot + "/s.del");
    int iSoundRows = unloadedRows(sound.strOutput);
    ASSERT_GT(iSoundRows, 100) << sound.strOutput;

    const char* pzcCases = std::getenv("ZAL_FUZZ_CASES");
    int iCases = pzcCases != nullptr ? std::atoi(pzcCases) : 40;
    std::mt19937 rng(4242);
    int iSound = 0, iNamed = 0, iChanged = 0, iLost = 0;
    std::vector<std::string> lost;
    for (int i = 0; i < iCases; i++) {
        std::string strImageBytes = strPristine;
        size_t ulAt = std::uniform_int_distribution<size_t>(0, strImageBytes.size() - 1)(rng);
        // Half the cases hit the first 64 KiB, where the headers and the
        // control records are; the rest anywhere.
        if (i % 2 == 0)
            ulAt %= std::min<size_t>(strImageBytes.size(), 65536);
        unsigned char ucMask = static_cast<unsigned char>(1u << (rng() % 8));
        strImageBytes[ulAt] = static_cast<char>(strImageBytes[ulAt] ^ ucMask);
        std::ofstream(strImage, std::ios::binary | std::ios::trunc) << strImageBytes;
        std::string strCase = "byte " + std::to_string(ulAt) + " ^ " + std::to_string(ucMask) + "\n";
        SCOPED_TRACE(strCase);
        fs::remove(gstrRoot + "/s.del");
        Result r = run(strDb, strControl, strBefore);
        ASSERT_GE(r.iStatus, 0) << r.strOutput;
        ASSERT_LT(r.iStatus, 128) << r.strOutput;
        ASSERT_FALSE(sanitizerReported(r.strOutput)) << r.strOutput;
        std::string strOut = fs::exists(gstrRoot + "/s.del") ? readFile(gstrRoot + "/s.del") : "";
        if (r.iStatus >= 8)
            iNamed++;
        else if (strOut == strSound)
            iSound++;
        else if (unloadedRows(r.strOutput) == iSoundRows)
            iChanged++;
        else {
            iLost++;
            lost.push_back(strCase);
        }
        // Stage files of a run never outlive it.
        EXPECT_TRUE(fs::is_empty(strStage)) << r.strOutput;
    }
    std::ofstream(strImage, std::ios::binary | std::ios::trunc) << strPristine;
    std::ostringstream report;
    report << "image bytes: " << iCases << " cases: sound " << iSound << ", named damage " << iNamed
           << ", values changed " << iChanged << ", rows lost without a word " << iLost << "\n";
    for (const std::string& s : lost)
        report << "  lost: " << s;
    std::cout << report.str();
    EXPECT_EQ(iLost, 0) << report.str();
}

} // namespace
