// Validation of an image's first objects, over small images served from
// memory: the buffer size by release, the list of tablespaces and its entry
// size, control records whole and in pieces, the boot page and the catalog
// file ids, the two passes of a catalog image, the storage results; and
// every count, size and offset of the image checked before use.
#include "backup_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The tests index the list by position, so pLOT[2] is USERSPACE1, whose id happens to be 2 as
// well. At 48 bytes an entry the list takes 144 bytes, and the byte positions expected in the
// damage messages count on that: the object after the list starts at 4096 + 512 + 144 = 4752.
const std::vector<ImageTbspace> kSpaces = {
    {"SYSCATSPACE", 0, VRKBK_TS_SMS}, {"TEMPSPACE1", 1, VRKBK_TS_SMS}, {"USERSPACE1", 2, VRKBK_TS_SMS}};

// A handle over an image source, as vrkbkCreateExtended leaves it before the
// validation.
class ImageHandle
{
public:
    // The tests declare their ImageSource ahead of the handle, so the source is destroyed after it
    // and still exists while the destructor releases pbk. Keep that order in new tests.
    ImageHandle(ImageSource* psource, bool boCatalog)
    {
        // The zeroed memory matters: ulFlags is only or-ed into below, and spaces() takes a null
        // pLOT for an image that gave no list.
        pbk = static_cast<struct pbk*>(std::calloc(1, sizeof(struct pbk)));
        ochaineInit(&pbk->chainePoolCb, sizeof(POOL_CB), nullptr, nullptr);
        pbk->iComprState = VRKBK_COMPR_NONE;
        if (boCatalog)
            pbk->ulFlags |= VRKBK_F_NEED_SYSBOOT;
        // Starting at 1 proves that the call stored a 0. The check is an EXPECT because the fatal
        // ASSERT form returns from the function, which GoogleTest does not support in a
        // constructor.
        uint32_t ulRc = 1;
        pbk->pbkSessionTemplate = _vrkbkSessionCreateTemplate(pbk, 0, task.ptask, &ulRc);
        EXPECT_EQ(ulRc, 0u);
        psource->bind(&pbk->pbkDll);
    }
    // The destructor's body runs before the members are destroyed, so the task that the template
    // session was made from still exists here.
    ~ImageHandle() { vrkbkDestroyExtended(pbk); }
    ImageHandle(const ImageHandle&) = delete;
    ImageHandle& operator=(const ImageHandle&) = delete;

    // The second argument follows the flag the constructor set: 0 when the boot page is wanted, 1
    // when it is not.
    uint32_t validate() { return _vrkbkValidateInit(pbk, (pbk->ulFlags & VRKBK_F_NEED_SYSBOOT) ? 0 : 1); }

    std::vector<std::string> spaces() const
    {
        std::vector<std::string> v;
        // The list has no count here; its end is the first entry whose iType is not above 0. Each
        // entry becomes name:id:type, such as "USERSPACE1:2:1".
        for (const pbkLOTCursor* p = pbk->pLOT; p != nullptr && p->iType > 0; p++)
            v.push_back(std::string(p->acName) + ":" + std::to_string(p->sId) + ":" + std::to_string(p->iType));
        return v;
    }

    BackupTask task;
    struct pbk* pbk = nullptr;
};

// The entry size has to suit the writer's release and layout. The default goes with images that
// give release marker 8; the older ones need LOT_ENTRY_OLD.
ImageObject _lot(const std::vector<ImageTbspace>& spaces, size_t ulEntry = LOT_ENTRY_V8)
{
    return {OBJ_T_LIST_OF_TABLESPACES, imageListOfTablespaces(spaces, ulEntry)};
}

// An empty record stands for a whole valid one, so an object without bytes cannot be made through
// this helper. A part of a record is passed as it is, which is how the tests split one into
// pieces.
ImageObject _control(int16_t sId, std::string record = "")
{
    return {OBJ_T_TABLESPACE_TABLE, record.empty() ? imageControlRecord(sId) : record, 0, sId};
}

// Validation stops reading at the first data object, so the tests put one of these last to mark
// the end of the objects under test.
ImageObject _data(int16_t sTbspace = 2, uint16_t usToken = 4)
{
    return {OBJ_T_DAT, std::string(4096, '\x01'), usToken, sTbspace};
}

// What sets the boot page apart from other data objects is its token, SYSBOOT_TOKEN, together with
// tablespace 0, the catalog's.
ImageObject _boot(const std::map<int, int16_t>& ids)
{
    return {OBJ_T_DAT, imageBootPage(ids), SYSBOOT_TOKEN, 0};
}

// The key is an index into the boot record and the value the file id stored there: 2 gives
// iSysTablesId 4, 3 gives iSysColumnsId 5, 27 gives iSysTablespacesId 18. Index 30 is left out on
// purpose for the test of short boot records.
const std::map<int, int16_t> kBootIds = {{2, 4}, {3, 5}, {27, 18}};

// An image of the usual first objects, then the data.
std::string _image(uint32_t ulBuffer = 262144)
{
    ImageWriter w(ulBuffer);
    // The list has to come first, since a control record is attached to the list entry of its
    // tablespace and gives no control block without one.
    w.put(_lot(kSpaces));
    for (const ImageTbspace& ts : kSpaces)
        w.put(_control(ts.sId));
    w.put(_boot(kBootIds)).put(_data());
    return w.done();
}

} // namespace

TEST_F(BackupTest, CatalogImageGivesTheFileIdsOfItsBootPage)
{
    ImageSource source;
    source.objects = {_image()};
    ImageHandle handle(&source, true);
    MsgsCapture msgs;
    ASSERT_EQ(handle.validate(), 0u) << msgs.text();
    EXPECT_EQ(handle.spaces(), (std::vector<std::string>{"SYSCATSPACE:0:1", "TEMPSPACE1:1:1", "USERSPACE1:2:1"}));
    // One control block for each of the three control records, whether its tablespace holds data
    // in the image or not.
    EXPECT_EQ(handle.pbk->chainePoolCb.iItemCount, 3);
    EXPECT_EQ(handle.pbk->iSysTablesId, 4);
    EXPECT_EQ(handle.pbk->iSysColumnsId, 5);
    EXPECT_EQ(handle.pbk->iSysTablespacesId, 18);
    EXPECT_TRUE(handle.pbk->ulFlags & VRKBK_F_SYSBOOT_LOADED);
    EXPECT_EQ(handle.pbk->iImageBufferSize, 262144);
    EXPECT_EQ(handle.pbk->iReleaseMarker, 8);
    EXPECT_EQ(handle.pbk->iObjectsInBackup, 1);
    const pbkLOTCursor& user = handle.pbk->pLOT[2];
    ASSERT_NE(user.pPoolCb, nullptr);
    EXPECT_EQ(user.iPageSize, 4096);
    EXPECT_EQ(user.iExtentSize, 2);
    // The figures belong to the one container of the default record; a record with two containers
    // gives 200 pages in total.
    EXPECT_EQ(user.ullTotalPages, 100u);
    EXPECT_EQ(user.ullUsablePages, 90u);
    ASSERT_EQ(user.pPoolCb->ulNbContainers, 1u);
    EXPECT_EQ(std::string(ocharGetBuffer(user.pPoolCb->aCont[0].pcharName)), "cont0");
    EXPECT_EQ(user.pPoolCb->ulStripeWidth, 1u);
    // The size depends on the record: 51 bytes with this single container, 55 in the messages
    // about records with two.
    EXPECT_EQ(user.pPoolCb->ulRangeEntrySize, 51u);
    // One buffer was read, and the session ended with action 1.
    EXPECT_EQ(source.log, (std::vector<std::string>{"INIT 0", "GET 0 4096 21", "GET 0 262144 21", "END 0 1"}));
    EXPECT_EQ(msgs.text(), "");
}

TEST_F(BackupTest, OlderLayoutKeepsTheBufferSizeElsewhereAndListsInLongerEntries)
{
    struct Case
    {
        uint16_t usRelease;
        bool boLegacy;
        int32_t iMarker;
        size_t ulEntry;
    };
    // Release and layout together decide the outcome. Release 0x0A00 gives marker 8 and the
    // shorter entries only when its buffer size is in the newer place; with the legacy layout it
    // is read like 0x0900, with marker 0 and the longer entries. A wrong entry size would upset
    // the count of three tablespaces.
    const Case cases[] = {
        {0x0A00, false, 8, LOT_ENTRY_V8},
        {0x0A00, true, 0, LOT_ENTRY_OLD}, // the size at 496
        {0x0900, true, 0, LOT_ENTRY_OLD}, // the size at 504
        {0x0900, false, 0, LOT_ENTRY_OLD},
    };
    for (const Case& c : cases) {
        // The release is traced in decimal: 0x0A00 shows as 2560 and 0x0900 as 2304.
        SCOPED_TRACE(std::to_string(c.usRelease) + (c.boLegacy ? " legacy" : ""));
        ImageWriter w(65536, c.usRelease, c.boLegacy);
        w.put(_lot(kSpaces, c.ulEntry)).put(_data());
        ImageSource source;
        source.objects = {w.done()};
        ImageHandle handle(&source, false);
        MsgsCapture msgs;
        ASSERT_EQ(handle.validate(), 0u) << msgs.text();
        EXPECT_EQ(handle.pbk->iImageBufferSize, 65536);
        EXPECT_EQ(handle.pbk->iReleaseMarker, c.iMarker);
        EXPECT_EQ(handle.spaces().size(), 3u);
    }
}

TEST_F(BackupTest, WalkOfABufferEndsWhereNoWholeHeaderIsLeft)
{
    // The first buffer ends with 300 bytes that begin an object header; the
    // walk leaves them, and the next buffer starts afresh.
    ImageWriter w(16384);
    w.put(_lot(kSpaces));
    // 512 bytes are the filler's own object header and 300 the tail to be left over. As 300 is
    // less than a header of 512, the walk cannot read another object there, although the tail
    // starts with a valid eyecatcher.
    std::string filler(16384 - w.buffer.size() - 512 - 300, 'x');
    w.put({7, filler});
    // The tail is appended straight to the buffer, since put would write a complete object.
    w.buffer += std::string(OBJ_EYECATCHER) + std::string(300 - OBJ_EYECATCHER_LEN, '\x07');
    ASSERT_EQ(w.buffer.size(), 16384u);
    w.flush();
    std::string record = imageControlRecord(2);
    // The record of 65536 bytes does not fit a buffer of 16384, so it goes out in six pieces, five
    // of 12288 and one of 4096. With its header a full piece takes 12800 bytes, so two never share
    // a buffer and the record is gathered across buffers.
    for (size_t ulAt = 0; ulAt < record.size(); ulAt += 12288)
        w.put(_control(2, record.substr(ulAt, 12288)));
    w.put(_data());
    ImageSource source;
    source.objects = {w.done()};
    ImageHandle handle(&source, false);
    MsgsCapture msgs;
    ASSERT_EQ(handle.validate(), 0u) << msgs.text();
    ASSERT_NE(handle.pbk->pLOT[2].pPoolCb, nullptr);
    EXPECT_EQ(handle.pbk->chainePoolCb.iItemCount, 1);
}

TEST_F(BackupTest, ControlRecordInPiecesGivesOneControlBlockAfterItsLastPiece)
{
    // Two containers make the result differ from the default record: if the pieces were joined
    // wrongly, the count of 2 or the 200 pages would not come out.
    std::string record = imageControlRecord(2, {"a", "b"});
    ImageWriter w(262144);
    w.put(_lot(kSpaces));
    w.put(_control(2, record.substr(0, 32768)));
    w.put(_control(2, record.substr(32768, 16384)));
    // The last piece runs from 49152 to the record's end at 65536, so the sizes 32768, 16384 and
    // 16384 add up to exactly one record. That sum is what completes the control block.
    w.put(_control(2, record.substr(49152)));
    w.put(_control(7)); // a tablespace that the list lacks: no control block
    w.put(_data());
    ImageSource source;
    source.objects = {w.done()};
    ImageHandle handle(&source, false);
    MsgsCapture msgs;
    ASSERT_EQ(handle.validate(), 0u) << msgs.text();
    EXPECT_EQ(handle.pbk->chainePoolCb.iItemCount, 1);
    ASSERT_NE(handle.pbk->pLOT[2].pPoolCb, nullptr);
    EXPECT_EQ(handle.pbk->pLOT[2].pPoolCb->ulNbContainers, 2u);
    EXPECT_EQ(handle.pbk->pLOT[2].ullTotalPages, 200u);
    // A list entry whose control record is absent keeps a null pPoolCb, so callers have to test it
    // before use.
    EXPECT_EQ(handle.pbk->pLOT[0].pPoolCb, nullptr);
}

// The bytes of a short buffer that ends the data are the object's last: they
// are walked, and an object they cut is named. Data before the list of
// tablespaces leaves the list empty.
TEST_F(BackupTest, ShortBufferAtTheEndOfDataIsWalkedAndDataBeforeTheListLeavesAnEmptyList)
{
    struct Case
    {
        const char* pzcWhat;
        bool boDataFirst;
        uint32_t ulCutTo; // bytes of the second GET, which ends the data; 0 for no cut
        uint32_t ulRc;
        int32_t iTablespaces;
        const char* pzcMessage;
    };
    // The list takes 512 + 144 = 656 bytes. A cut at 1000 keeps it whole and leaves 344 bytes, too
    // few for another header. A cut 8 bytes after the header leaves 8 of the 144 bytes, which is
    // damage even though the storage reported a regular end of data.
    const Case cases[] = {
        {"GET 15 with a short buffer that holds the list", false, 1000, 0, 3, ""},
        {"GET 15 with a short buffer that cuts the list", false, VRKBK_OBJ_HEADER_SIZE + 8, VRKBK_RC_DAMAGED, 0,
         "runs past the 8 bytes left in its buffer"},
        {"data first", true, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        ImageWriter w(65536);
        if (c.boDataFirst)
            w.put(_data()).put(_lot(kSpaces));
        else
            w.put(_lot(kSpaces));
        ImageSource source;
        source.objects = {w.done()};
        if (c.ulCutTo != 0) {
            // Calls are counted from 1: the first GET reads the media header, the second the first
            // buffer.
            source.forced[{"GET", 2}] = SQLUV_END_OF_DATA;
            source.cutTo[{"GET", 2}] = c.ulCutTo;
        }
        ImageHandle handle(&source, false);
        MsgsCapture msgs;
        EXPECT_EQ(handle.validate(), c.ulRc) << msgs.text();
        // An empty expected message is found in whatever text there is, so this check has force
        // only in the damaged case.
        EXPECT_NE(msgs.text().find(c.pzcMessage), std::string::npos) << msgs.text();
        if (c.ulRc == 0) {
            EXPECT_EQ(handle.pbk->iNbTablespaces, c.iTablespaces);
            // A tablespace that is not in the list has type -1, so an empty list is an answer
            // callers can tell apart and not an error.
            EXPECT_EQ(vrkbkDetermineType(handle.pbk, 2), c.iTablespaces > 0 ? VRKBK_TS_SMS : -1);
            EXPECT_EQ(source.countLog("GET"), 2);
        }
    }
}

// SYSDATATYPES is named at index 30; a boot record too short for it names
// none, and the image still opens, since only distinct types need it.
TEST_F(BackupTest, BootRecordNamesSysdatatypesWhenItReachesItsIndex)
{
    struct Case
    {
        std::map<int, int16_t> ids;
        int32_t iSysDatatypes;
    };
    // The first record reaches index 30 and gives file id 19. The second ends at index 27, and the
    // id is then 0, not the index 30 that an unread boot page leaves in the field.
    const Case cases[] = {{{{2, 4}, {3, 5}, {27, 18}, {30, 19}}, 19}, {kBootIds, 0}};
    for (const Case& c : cases) {
        ImageWriter w(262144);
        w.put(_lot(kSpaces));
        for (const ImageTbspace& ts : kSpaces)
            w.put(_control(ts.sId));
        w.put(_boot(c.ids)).put(_data());
        ImageSource source;
        source.objects = {w.done()};
        ImageHandle handle(&source, true);
        MsgsCapture msgs;
        ASSERT_EQ(handle.validate(), 0u) << msgs.text();
        EXPECT_EQ(handle.pbk->iSysTablespacesId, 18);
        EXPECT_EQ(handle.pbk->iSysDatatypesId, c.iSysDatatypes);
    }
}

TEST_F(BackupTest, DmsCatalogWithEveryControlBlockFirstNeedsNoBootPage)
{
    struct Case
    {
        uint16_t usRelease;
        int32_t iSysTablespaces;
    };
    // With a DMS catalog the ids are fixed by release and not read from the image: 266 for
    // iSysTablespacesId at release 0x0A00, 264 at 0x0900.
    for (const Case& c : {Case{0x0A00, 266}, Case{0x0900, 264}}) {
        const std::vector<ImageTbspace> spaces = {{"SYSCATSPACE", 0, VRKBK_TS_DMS}, {"USERSPACE1", 2, VRKBK_TS_SMS}};
        ImageWriter w(262144, c.usRelease);
        // Both control records precede the data, and this is what lets validation drop
        // VRKBK_F_NEED_SYSBOOT. No boot page is written, so the test would end with
        // VRKBK_RC_NO_SYSBOOT if the flag stayed.
        w.put(_lot(spaces, c.usRelease > 0x0900 ? LOT_ENTRY_V8 : LOT_ENTRY_OLD)).put(_control(0)).put(_control(2));
        w.put({OBJ_T_DMS_DATA, std::string(8192, '\0'), 0, 0});
        ImageSource source;
        source.objects = {w.done()};
        ImageHandle handle(&source, true);
        MsgsCapture msgs;
        ASSERT_EQ(handle.validate(), 0u) << msgs.text();
        EXPECT_FALSE(handle.pbk->ulFlags & VRKBK_F_NEED_SYSBOOT);
        EXPECT_EQ(handle.pbk->iSysTablesId, 5);
        EXPECT_EQ(handle.pbk->iSysColumnsId, 6);
        EXPECT_EQ(handle.pbk->iSysTablespacesId, c.iSysTablespaces);
        EXPECT_EQ(handle.pbk->iSysDatatypesId, 30);
    }
}

TEST_F(BackupTest, CatalogImageWithoutBootPageIsReadOnceToItsDataThenWhole)
{
    // Two image objects of three buffers each; the data begins in the second.
    auto object = [](bool boFirst) {
        ImageWriter w(16384);
        if (boFirst)
            w.put(_lot(kSpaces));
        // In the second image object nothing has been put yet, and this flush adds no buffer: the
        // log below shows two full buffers for it and three for the first.
        w.flush();
        w.put(_data()).flush();
        w.put(_data());
        return w.done();
    };
    ImageSource source;
    source.objects = {object(true), object(false)};
    ImageHandle handle(&source, true);
    MsgsCapture msgs;
    // The missing boot page is reported only after the full pass, since it might still lie behind
    // the first data of either image object.
    EXPECT_EQ(handle.validate(), VRKBK_RC_NO_SYSBOOT);
    EXPECT_EQ(msgs.text(), "VRKU476E BACKUP API ERROR WITH INSTANCE db2inst1 AND PARTITION 0 (INIT, RETURN CODE "
                           "17997864 = SYSBOOT NOT FOUND).\n");
    // In a GET entry the last number is 21 while data comes and 22 at the end of an image object.
    // END carries 0 after the first object of a pass and 1 after the last one.
    EXPECT_EQ(source.log,
              (std::vector<std::string>{// first pass: each image object up to the buffer of its first data
                                        "INIT 0", "GET 0 4096 21", "GET 0 16384 21", "GET 0 16384 21", "END 0 0",
                                        "INIT 1", "GET 1 4096 21", "GET 1 16384 21", "END 1 1",
                                        // full pass: every image object to its end
                                        "INIT 0", "GET 0 4096 21", "GET 0 16384 21", "GET 0 16384 21", "GET 0 16384 21",
                                        "GET 0 16384 22", "END 0 0", "INIT 1", "GET 1 4096 21", "GET 1 16384 21",
                                        "GET 1 16384 21", "GET 1 16384 22", "END 1 1"}));
}

TEST_F(BackupTest, StorageResultsGiveTheirMessagesAndEndTheSession)
{
    struct Case
    {
        const char* pzcCall;
        int iOccurrence;
        int iResult;
        uint32_t ulRc;
        const char* pzcMessage;
        const char* pzcLastCall;
    };
    // The return code joins VRKBK_RC_STORAGE with the storage's own result, so callers can recover
    // the number. A result without a text, such as 26 from GET, falls back to the general message
    // VRKU443E. A failed END fails the validation although everything was read, while
    // SQLUV_WARNING from END counts as success.
    const Case cases[] = {
        {"INIT", 1, 11, VRKBK_RC_STORAGE | 11,
         "VRKU473E BACKUP API ERROR WITH INSTANCE db2inst1 AND PARTITION 0 (INIT, RETURN CODE 11 = INITIALIZATION "
         "FAILED).\n",
         "INIT 0"},
        {"GET", 1, 18, VRKBK_RC_STORAGE | 18,
         "VRKU474E BACKUP API ERROR WITH INSTANCE db2inst1 AND PARTITION 0 (GET, RETURN CODE 18 = DEVICE ERROR).\n",
         "END 0 1"},
        {"GET", 2, 26, VRKBK_RC_STORAGE | 26,
         "VRKU443E ERROR WHILE INVOKING BACKUP API WITH INSTANCE db2inst1 AND PARTITION 0 (GET, RETURN CODE 26).\n",
         "END 0 1"},
        {"END", 1, 25, VRKBK_RC_STORAGE | 25,
         "VRKU475E BACKUP API ERROR WITH INSTANCE db2inst1 AND PARTITION 0 (END, RETURN CODE 25 = I/O ERROR "
         "ENCOUNTERED).\n",
         "END 0 1"},
        {"END", 1, SQLUV_WARNING, 0, "", "END 0 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcCall) + " " + std::to_string(c.iResult));
        ImageSource source;
        source.objects = {_image()};
        source.forced[{c.pzcCall, c.iOccurrence}] = c.iResult;
        ImageHandle handle(&source, false);
        MsgsCapture msgs;
        EXPECT_EQ(handle.validate(), c.ulRc);
        EXPECT_EQ(msgs.text(), c.pzcMessage);
        EXPECT_EQ(source.log.back(), c.pzcLastCall);
        // A session whose INIT failed was not opened and must not be ended; after a failed GET it
        // must be ended exactly once.
        EXPECT_EQ(source.countLog("END"), std::string(c.pzcLastCall).starts_with("END") ? 1 : 0);
    }
}

TEST_F(BackupTest, EveryCountSizeAndOffsetOfTheImageIsCheckedBeforeUse)
{
    struct Case
    {
        const char* pzcWhat;
        // The image is built when its case runs, not when the table is filled. The lambdas that
        // capture by reference use the helpers above, which outlive the loop.
        std::function<std::string()> image;
        bool boCatalog;
        const char* pzcReason;
    };
    // Changing one 32-bit field of a valid record makes sure that the refusal comes from that
    // field. The two containers, one with a name of 60 characters, fill a list of 168 bytes, so a
    // claimed third one, numbered 2 from 0, runs past it.
    auto record = [](size_t ulAt, uint32_t ulValue) {
        std::string r = imageControlRecord(2, {std::string(60, 'a'), "c1"});
        imagePut32(r, ulAt, ulValue);
        return r;
    };
    auto withControl = [&](std::string r) {
        ImageWriter w(262144);
        w.put(_lot(kSpaces)).put(_control(2, r)).put(_data());
        return w.done();
    };
    // Control records are left out, as the boot page is checked without them.
    auto withBoot = [](std::string page) {
        ImageWriter w(262144);
        w.put(_lot(kSpaces)).put({OBJ_T_DAT, page, SYSBOOT_TOKEN, 0});
        return w.done();
    };
    const Case cases[] = {
        {"buffer size 0", [] { return ImageWriter(0).done() + std::string(4096, '\0'); }, false,
         "(damaged: byte 0: media header: buffer size 0 outside 4096 to 536870912)"},
        {"code set without its end",
         [] {
             std::string s = _image();
             // Every byte up to the buffer size field becomes 'A', so no zero is left to end the
             // name. The replacement has the same length, which keeps the buffer size readable.
             s.replace(BMH_CODESET, BMH_BUFFER_SIZE - BMH_CODESET, BMH_BUFFER_SIZE - BMH_CODESET, 'A');
             return s;
         },
         false, "(damaged: byte 150: media header: code set without its end)"},
        {"bytes that are no header",
         [] {
             ImageWriter w(65536);
             w.put(_lot(kSpaces));
             // The word goes in without a header, right after the list at 4752. The message shows
             // 13 bytes, with dots for the six that follow it.
             w.buffer += "garbage";
             return w.done();
         },
         false, "(damaged: byte 4752: object header expected, \"garbage......\" found)"},
        {"object past its buffer",
         [] {
             ImageObject lot = _lot(kSpaces);
             // The header claims 70000 bytes for a list of 144. After the header 65536 - 512 =
             // 65024 bytes are left, which is the limit the message gives.
             lot.ulObjSize = 70000;
             ImageWriter w(65536);
             return w.put(lot).done();
         },
         false,
         "(damaged: byte 4096: object SQLULISTOFTABLESPACES of 70000 bytes runs past the 65024 bytes left in its "
         "buffer)"},
        {"list of a partial entry",
         [] {
             ImageWriter w(65536);
             // Three entries and one byte make 145, which 48 does not divide.
             w.put({OBJ_T_LIST_OF_TABLESPACES, imageListOfTablespaces(kSpaces) + "x"}).put(_data());
             return w.done();
         },
         false, "(damaged: byte 4096: list of tablespaces of 145 bytes in entries of 48)"},
        {"pieces beyond a record",
         [] {
             ImageWriter w(262144);
             std::string r = imageControlRecord(2);
             // Together the pieces make 80000 bytes, more than the 65536 of a record, so the
             // second one must be refused before it is added.
             w.put(_lot(kSpaces)).put(_control(2, r.substr(0, 40000))).put(_control(2, r.substr(0, 40000)));
             return w.done();
         },
         false, "control record pieces of 40000 and 40000 bytes exceed 65536 bytes)"},
        {"whole record after a piece",
         [] {
             ImageWriter w(262144);
             std::string r = imageControlRecord(2);
             // A full record must not quietly replace the 4000 bytes gathered before it, because
             // the unfinished record would then be lost unnoticed.
             w.put(_lot(kSpaces)).put(_control(2, r.substr(0, 4000))).put(_control(2, r));
             return w.done();
         },
         false, "control record after 4000 bytes of an unfinished one)"},
        {"page size", [&] { return withControl(record(SPCS_PAGE_SIZE, 1000)); }, false,
         "control record of tablespace 2: page size 1000)"},
        {"extent size", [&] { return withControl(record(SPCS_EXTENT_SIZE, 0)); }, false,
         "control record of tablespace 2: extent size 0)"},
        {"containers beyond the list", [&] { return withControl(record(SPCS_NB_CONT, 3)); }, false,
         "control record of tablespace 2: container 2 runs past its list of 168 bytes)"},
        {"list beyond the record", [&] { return withControl(record(SPCS_CONT_LIST_SIZE, 65000)); }, false,
         "control record of tablespace 2: 2 containers in a list of 65000 bytes)"},
        {"ranges beyond their segment", [&] { return withControl(record(SPCS_NB_RANGES, 500)); }, false,
         "control record of tablespace 2: 500 ranges of 55 bytes)"},
        {"boot slot outside the page",
         [&] {
             std::string page = imageBootPage(kBootIds);
             // Slot entries take two bytes each, so slot 4 stands 8 bytes into the directory. Its
             // new value of 28672 points far beyond the page.
             imagePut16(page, 48 + VRKTS_DPH_SLOTS + 8, 0x7000);
             return withBoot(page);
         },
         true, "boot page: slot 4 lies outside the page)"},
        {"boot record shorter than its index",
         [&] {
             // Indexes 2 and 3 can be read, but index 27 would be at offset 116 of a record of 28
             // bytes.
             return withBoot(imageBootPage({{2, 4}, {3, 5}}));
         },
         true, "boot record of 28 bytes: file id of index 27 at 116)"},
        {"boot slot holding a pointer",
         [&] {
             std::string page = imageBootPage(kBootIds);
             size_t ulDir = 48 + VRKTS_DPH_SLOTS;
             // The slot holds its record's offset, high byte first, counted from the start of the
             // directory. The casts to uint8_t matter: where char is signed, a byte above 127
             // would turn the offset negative.
             page[ulDir + (uint8_t(page[ulDir + 8]) << 8 | uint8_t(page[ulDir + 9]))] = VRKTS_REC_POINTER;
             return withBoot(page);
         },
         true, "boot page: slot 4 holds no row (record type 2))"},
        {"boot record value-compressed",
         [&] {
             std::string page = imageBootPage(kBootIds);
             size_t ulDir = 48 + VRKTS_DPH_SLOTS;
             page[ulDir + (uint8_t(page[ulDir + 8]) << 8 | uint8_t(page[ulDir + 9])) + 4] = 2;
             return withBoot(page);
         },
         true, "boot page: slot 4 holds a value-compressed record)"},
        {"boot record giving two catalog tables one file",
         [&] {
             // Indexes 2 and 27 both give 4. Each id is within range by itself; only comparing
             // them shows the damage.
             return withBoot(imageBootPage({{2, 4}, {3, 9}, {27, 4}}));
         },
         true, "boot record gives two catalog tables the file id 4)"},
        {"compression options beyond their object",
         [] {
             std::string info(16, '\0');
             // The options claim 100 bytes, while the object holds 16 bytes of information and 4
             // of name, 20 in all.
             imagePut32(info, COMPRINFO_LENGTH, 100);
             ImageWriter w(65536);
             w.put({OBJ_T_COMPRLIB_DATA, info + "ZLIB"});
             return w.done();
         },
         false, "compression options of 100 bytes in 20)"},
        {"compressed object expanding past a buffer",
         [] {
             ImageObject lot = _lot(kSpaces);
             lot.usFlags = OBJ_F_COMPRESSED;
             // One byte more than the buffer of 65536, so the limit is tested at its edge.
             lot.ulExpanded = 65537;
             ImageWriter w(65536);
             return w.put(lot).done();
         },
         false,
         "(damaged: byte 4096: object SQLULISTOFTABLESPACES expands to 65537 bytes, more than a buffer of 65536)"},
        {"compressed object without compression information",
         [] {
             ImageObject lot = _lot(kSpaces);
             lot.usFlags = OBJ_F_COMPRESSED;
             ImageWriter w(65536);
             return w.put(lot).done();
         },
         false, "compressed object SQLULISTOFTABLESPACES before any compression information)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        ImageSource source;
        source.objects = {c.image()};
        ImageHandle handle(&source, c.boCatalog);
        MsgsCapture msgs;
        EXPECT_EQ(handle.validate(), VRKBK_RC_DAMAGED);
        EXPECT_TRUE(msgs.text().starts_with("VRKU347E read FAILURE ON FILE BKDB.0.db2inst1.NODE0000.*.001 ("))
            << msgs.text();
        EXPECT_NE(msgs.text().find(c.pzcReason), std::string::npos) << msgs.text();
        // Damage must still end the session, and once only, though the reading was broken off.
        EXPECT_EQ(source.countLog("END"), 1);
    }
}
