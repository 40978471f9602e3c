// The code-page service of a run over a UTF-8 database, as the storage and
// catalog tests need it (container names and catalog texts convert through it).
#pragma once

#include "ocnvft.h"

#include <gtest/gtest.h>

inline int32_t useUtf8Database()
{
    int32_t iRc =
        ocnvftCreateGlobal(nullptr, 'A', 0x80, 37, 37, 1200, 819, 819, 1200, 1208, 1208, 1200, 1208, 1208, 1200);
    if (iRc == 0)
        ocnvftSetDB(nullptr, 1208);
    return iRc;
}

inline void dropCodePages()
{
    ocnvftDestroy(gpcnvft);
    gpcnvft = nullptr;
}

// A fixture (over another, when given) with that service for each test.
template <class Base = ::testing::Test>
class Utf8Database : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (!this->HasFatalFailure()) {
            ASSERT_EQ(useUtf8Database(), 0);
        }
    }
    void TearDown() override
    {
        dropCodePages();
        Base::TearDown();
    }
};
using Utf8DatabaseTest = Utf8Database<>;
