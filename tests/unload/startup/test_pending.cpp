// Entry points of modules this build lacks: each says so and fails.
#include "msgs_capture.h"
#include "pending.h"
#include "vrkts.h"

#include <gtest/gtest.h>

namespace {

TEST(Pending, BackupAccessObjectsFailUntilTheReaderLands)
{
    // The program's start-up has given the storage layer the pending creator.
    ASSERT_NE(&sysibmLoadBackupCatalog, nullptr);
    MsgsCapture capture;
    int iHandle = 0;
    uint32_t ulRc = 0;
    EXPECT_EQ(vrktsCreateFromBackup(&iHandle, 2, 4, 0x2000, 3, nullptr, &ulRc), nullptr);
    EXPECT_EQ(ulRc, PENDING_RC_NOT_AVAILABLE);
    EXPECT_EQ(capture.text(), "db2zal: vrktsCreateFromBackup (backup image reader) is not available in this build\n");
}

} // namespace
