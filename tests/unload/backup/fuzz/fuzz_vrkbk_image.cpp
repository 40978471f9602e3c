// libFuzzer target of the image validation. An input is one image object,
// a media header and its buffers; the low bit of the header's first byte,
// which the reader never reads, chooses the first pass of a catalog image
// (the boot page needed). A corpus: the first 96 KiB of the builder's image
// files, those of small buffers (the suite's backup-*-testdb/out/{small,fz_*}),
// then fuzz_vrkbk_image -max_len=98304 -runs=100000 CORPUS.
#include "image_fuzz.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <cstdlib>

#ifdef ZAL_BINARY_DIR
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TOPZAL", ZAL_BINARY_DIR, 0);
    return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t ulSize)
{
    static ImageFuzzHarness* pharness = new ImageFuzzHarness;
    if (ulSize == 0 || !ImageFuzzHarness::affordable(pData, ulSize))
        return -1;
    std::vector<std::string> objects{std::string(reinterpret_cast<const char*>(pData), ulSize)};
    pharness->run(objects, (pData[0] & 1) != 0);
    return 0;
}
