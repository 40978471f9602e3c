// Eight unload units evaluate one tree at the same time, each with its own
// context and rows. The tree holds a conversion node (an EBCDIC column against
// an ASCII one) and GRAPHIC and VARGRAPHIC nodes, which convert on every row:
// each context converts with converters of its own, so no unit waits for
// another or shares ICU state with it. Built with ThreadSanitizer, this is the
// race check of the evaluator.
#include "eval_runner.h"

#include <atomic>
#include <random>
#include <thread>

namespace {

using namespace evalrunner;

class VrkevalThreads : public Runner
{};

TEST_F(VrkevalThreads, EightUnitsEvaluateOneTreeWithConversionsAtOnce)
{
    table_("E CHAR(4) CCSID 37 x'C1C2C3C4', A CHAR(4) 'ABCD', G VARGRAPHIC(8) 'ABCD'");
    int32_t iRc = 0;
    VRKNODE* pnodeWhere = tree("SELECT * FROM T WHERE E = A AND VARGRAPHIC(A) = G AND GRAPHIC(E, 4) = G", &iRc);
    ASSERT_EQ(iRc, 0);
    VRKNODE* pnodeSelect = tree("SELECT GRAPHIC(A, 6) CONCAT VARGRAPHIC(E) FROM T", &iRc);
    ASSERT_EQ(iRc, 0);
    const vrkevalColumn colE = columns[0], colA = columns[1], colG = columns[2];
    int32_t iDepth = std::max(vrknodeGetTreeDepth(pnodeWhere, 0), vrknodeGetTreeDepth(pnodeSelect, 0)) + 1;

    constexpr int kUNITS = 8;
    constexpr int kROWS = 400;
    std::atomic<int> iWrong{0};
    auto unit = [&](int iUnit) {
        std::vector<unsigned char> rowOwn(row);
        vrkeval* pevalOwn = vrkevalCreate(iDepth);
        pevalOwn->pcRow = rowOwn.data();
        std::mt19937 rng(static_cast<unsigned>(iUnit));
        for (int n = 0; n < kROWS; n++) {
            // Four letters A to I in both code pages; the graphic text equals them half the time.
            char acAscii[4];
            for (char& c : acAscii)
                c = static_cast<char>('A' + rng() % 9);
            bool boSame = rng() % 2 == 0;
            for (int i = 0; i < 4; i++) {
                rowOwn[static_cast<size_t>(colA.iOffset + i)] = static_cast<unsigned char>(acAscii[i]);
                rowOwn[static_cast<size_t>(colE.iOffset + i)] = static_cast<unsigned char>(0xC1 + (acAscii[i] - 'A'));
                size_t ulG = static_cast<size_t>(rowOwn[static_cast<size_t>(colG.iOffset)] << 8 |
                                                 rowOwn[static_cast<size_t>(colG.iOffset + 1)]);
                rowOwn[ulG + 2 * i] = 0;
                rowOwn[ulG + 2 * i + 1] = static_cast<unsigned char>(boSame ? acAscii[i] : 'Z');
            }
            if (vrkevalBool(pevalOwn, pnodeWhere) != (boSame ? 1 : 0))
                iWrong++;
            // GRAPHIC(A, 6): four characters and two double-byte blanks, then the four again.
            unsigned char aucOut[64];
            if (vrkevalEval(pevalOwn, pnodeSelect, aucOut) != 0 || aucOut[0] != 0 || aucOut[1] != 20 || aucOut[2] != 0)
                iWrong++;
            for (int i = 0; i < 10; i++) {
                uint16_t usExpected = i < 4   ? static_cast<uint16_t>(acAscii[i])
                                      : i < 6 ? 0x3000
                                              : static_cast<uint16_t>(acAscii[i - 6]);
                if ((aucOut[3 + 2 * i] << 8 | aucOut[4 + 2 * i]) != usExpected)
                    iWrong++;
            }
        }
        if (pevalOwn->iBlocksUsed != 0)
            iWrong++;
        vrkevalDestroy(pevalOwn);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kUNITS; i++)
        threads.emplace_back(unit, i);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(iWrong.load(), 0);
}

} // namespace
