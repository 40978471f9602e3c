// What a reader of pages can see of a changed byte, for the corruption
// fuzzers: the part of a DB2 page that the byte belongs to, found from the
// page's sound bytes. Damage of a visible part must be named; only what no
// reader can tell from sound data (bytes inside a value, a slot marked
// empty, a slot count lowered, a record turned into a pointer to a real page
// of the table) may pass with other values or fewer rows. The page format
// holds the count once: the slots it drops read as deleted rows whose slots
// were given back. A row's fixed part cut back to a
// column boundary reads as a row written before the columns behind it were
// added, whose missing nullable columns come out NULL: no reader can tell it.
#pragma once

#include "obytes.h"
#include "vrkts.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The parts, most visible first where a changed word spans several.
enum class PageSeen
{
    Header,      // page header fields that the page check reads
    Directory,   // slot count and slot entries
    RecordType,  // a record's type byte
    Pointer,     // a pointer record's target, or a record turned into a pointer, out of the table
    OtherPage,   // an extent map or object-table page, an unformatted page
    RowLayout,   // a record's length, format and fixed-part length: the row decoder's to see
    Control,     // page 0's data file header, table directory and descriptor: the decoder's too
    OlderRow,    // a row's fixed part cut back to a column boundary: a row older than the columns behind it
    SlotEmptied, // a slot entry made empty
    SlotsCut,    // the slot count lowered: the slots behind it dropped
    SlotMoved,   // a slot entry moved onto a whole row record in free space: a deleted row's bytes
    ToRealPage,  // a record turned into a pointer to a real page of the table
    Value,       // bytes inside a row record's data, and the check-bit masks
    Unread,      // bytes no reader takes: free space, unused header bytes
};

inline const char* pageSeenName(PageSeen seen)
{
    static const char* const apzc[] = {"page header",
                                       "slot directory",
                                       "record type",
                                       "pointer target",
                                       "map or other page",
                                       "record length or format",
                                       "page 0 record",
                                       "record shortened to a column boundary (an older row)",
                                       "slot marked empty",
                                       "slot count lowered",
                                       "slot moved onto a deleted row",
                                       "pointer to a page",
                                       "value bytes",
                                       "unread bytes"};
    return apzc[static_cast<int>(seen)];
}

// Whether the page walk itself sees the part; the others are the row
// decoder's (and the control step's, for page 0), which a run of the
// program has and a scan of the pages has not.
inline bool pageSeenByWalk(PageSeen seen)
{
    return static_cast<int>(seen) <= static_cast<int>(PageSeen::OtherPage);
}

// Whether the fuzzers let the part's damage pass with other values or rows.
inline bool pageSeenInvisible(PageSeen seen)
{
    return seen == PageSeen::OlderRow || seen == PageSeen::SlotEmptied || seen == PageSeen::SlotsCut ||
           seen == PageSeen::SlotMoved || seen == PageSeen::ToRealPage || seen == PageSeen::Value ||
           seen == PageSeen::Unread;
}

// Whether the part's damage reads as rows deleted, the other rows as they
// were: an emptied slot, or slots a lowered count leaves out. Such a case may
// end with fewer rows and no word.
inline bool pageSeenDropsRows(PageSeen seen)
{
    return seen == PageSeen::SlotEmptied || seen == PageSeen::SlotsCut;
}

// Whether slot sSlot of a page's directory (at ulBase, sCount slots) names a
// whole row record that lies past the directory and overlaps no other slot's
// record: the bytes a deleted row leaves behind read as that row, and no
// reader can tell them from a live one.
inline bool pageSeenOntoRow(obytes page, size_t ulBase, int16_t sCount, int16_t sSlot)
{
    auto span = [&](int16_t s, size_t* pulAt, size_t* pulEnd) {
        uint16_t usEntry = get_be16(page, ulBase + 2 * size_t(s));
        size_t ulAt = ulBase + usEntry;
        if (usEntry == VRKTS_SLOT_EMPTY || ulAt + VRKTS_REC_HEADER > page.size())
            return false;
        *pulAt = ulAt;
        *pulEnd = ulAt + get_be16(page, ulAt + 2);
        return true;
    };
    size_t ulAt = 0, ulEnd = 0;
    if (!span(sSlot, &ulAt, &ulEnd) || ulAt < ulBase + 2 * size_t(sCount) || ulEnd > page.size() ||
        ulEnd < ulAt + VRKTS_REC_HEADER)
        return false;
    uint8_t ucType = get_u8(page, ulAt), ucFormat = get_u8(page, ulAt + 4);
    if (!(ucType == VRKTS_REC_NORMAL && (ucFormat == 1 || ucFormat == 2)) && ucType != VRKTS_REC_OVERFLOW)
        return false;
    for (int16_t s = 0; s < sCount; s++) {
        size_t ulOtherAt = 0, ulOtherEnd = 0;
        if (s != sSlot && span(s, &ulOtherAt, &ulOtherEnd) && ulOtherAt < ulEnd && ulAt < ulOtherEnd)
            return false;
    }
    return true;
}

// A column of a table's descriptor: where its fixed part starts in the row
// data, where it ends with its null byte, and whether it may be NULL.
struct PageSeenColumn
{
    uint32_t ulOffset = 0, ulEnd = 0;
    bool boNullable = false;
};

// The columns of the descriptor record of a data object's page 0, found among
// the ulBytes / ulPageSize pages at p; none when no page 0 of the object reads.
inline std::vector<PageSeenColumn> pageSeenColumns(const uint8_t* p, size_t ulBytes, uint32_t ulPageSize,
                                                   uint16_t usObjectId)
{
    std::vector<PageSeenColumn> columns;
    for (size_t ulAt = 0; ulAt + ulPageSize <= ulBytes; ulAt += ulPageSize) {
        obytes page(p + ulAt, ulPageSize);
        if (get_be16(page, VRKTS_PH_LENGTH) != VRKTS_PH_DATA_LENGTH ||
            get_u8(page, VRKTS_PH_OBJECT_TYPE) != VRKTS_OBJ_DATA || get_be16(page, VRKTS_PH_OBJECT_ID) != usObjectId ||
            get_be32(page, VRKTS_PH_OBJECT_PAGE) != 0)
            continue;
        uint16_t usType = 0;
        const uint8_t* pRec = vrktsReadSlot(p + ulAt, ulPageSize, 3, &usType);
        if (pRec == nullptr || (usType != VRKTS_REC_NORMAL && usType != VRKTS_REC_OVERFLOW))
            return columns;
        size_t ulLen = size_t(pRec[2]) << 8 | pRec[3];
        obytes rec(pRec, ulLen);
        int16_t sCount = static_cast<int16_t>(get_be16(rec, 6));
        if (sCount <= 0 || VRKTS_REC_HEADER + 8 * size_t(sCount) > ulLen)
            return columns;
        for (int16_t i = 0; i < sCount; i++) {
            size_t e = VRKTS_REC_HEADER + 8 * size_t(i);
            PageSeenColumn c;
            c.ulOffset = get_be16(rec, e + 6);
            c.boNullable = (get_be16(rec, e + 4) & VRKTS_COL_F_NULLABLE) != 0;
            c.ulEnd = c.ulOffset + vrktsColFixedSize(get_be16(rec, e), get_be16(rec, e + 2)) + (c.boNullable ? 1 : 0);
            columns.push_back(c);
        }
        return columns;
    }
    return columns;
}

// Whether a row of the table that had the fixed-part length ulWas reads, with
// ulNow, as a row written before columns were added: ulNow is where a column
// starts, every column before it ends by then, and every column from it on
// may be NULL (the page holds no defaults: one without NULL counts as seen).
// The first column is in every row.
inline bool pageSeenOlderRow(const std::vector<PageSeenColumn>& columns, uint32_t ulWas, uint32_t ulNow)
{
    if (ulNow == 0 || ulNow >= ulWas)
        return false;
    bool boBoundary = false;
    for (const PageSeenColumn& c : columns) {
        if (c.ulOffset == ulNow)
            boBoundary = true;
        if (c.ulOffset < ulNow ? c.ulEnd > ulNow : !c.boNullable)
            return false;
    }
    return boBoundary;
}

// The part of a page that bytes [ulAt, ulAt + changed.size()) of its sound
// bytes belong to, once changed as given. usObjectId is the table's data
// object; ulPointerLimit the pages a pointer may name (object pages of an SMS
// table, pool pages of a DMS tablespace), boPool whether pointers name pool
// pages; columns the table's descriptor (pageSeenColumns), without which a
// changed fixed-part length always counts as seen.
inline PageSeen pageSeen(const uint8_t* pSound, uint32_t ulPageSize, size_t ulAt, const std::string& changed,
                         uint16_t usObjectId, uint32_t ulPointerLimit, bool boPool,
                         const std::vector<PageSeenColumn>& columns = {})
{
    std::vector<uint8_t> sound(pSound, pSound + ulPageSize), after = sound;
    for (size_t i = 0; i < changed.size() && ulAt + i < ulPageSize; i++)
        after[ulAt + i] = static_cast<uint8_t>(changed[i]);
    // Readers take a page with its sectors' first bytes put back from the
    // header's masks, and a sector whose check bit was cleared fails the
    // page: the parts are those of the bytes as read.
    bool boCheckBitCleared = false;
    for (size_t o = VRKTS_SECTOR_SIZE; o < ulPageSize; o += VRKTS_SECTOR_SIZE)
        boCheckBitCleared |= (sound[o] & 1) != 0 && (after[o] & 1) == 0;
    if (ulPageSize >= VRKTS_PH_FIELDS) {
        sqlbRestaureBits(sound.data(), static_cast<int32_t>(ulPageSize), sound.data() + VRKTS_PH_CBITS);
        sqlbRestaureBits(after.data(), static_cast<int32_t>(ulPageSize), after.data() + VRKTS_PH_CBITS);
    }
    pSound = sound.data();
    obytes page(pSound, ulPageSize);
    obytes now(after.data(), ulPageSize);
    uint16_t usH = get_be16(page, VRKTS_PH_LENGTH);
    if (usH == VRKTS_UNFORMATTED || get_u8(page, VRKTS_PH_OBJECT_TYPE) != VRKTS_OBJ_DATA ||
        get_be16(page, VRKTS_PH_OBJECT_ID) != usObjectId || usH != VRKTS_PH_DATA_LENGTH)
        return PageSeen::OtherPage;
    uint32_t ulThis = get_be32(page, boPool ? VRKTS_PH_POOL_PAGE : VRKTS_PH_OBJECT_PAGE);
    bool boPage0 = get_be32(page, VRKTS_PH_OBJECT_PAGE) == 0;
    int16_t sCount = static_cast<int16_t>(get_be16(page, usH));
    size_t ulBase = usH + VRKTS_DPH_SLOTS;
    // Each byte's part; the word takes the most visible of them. A changed
    // mask moves the bytes it puts back.
    PageSeen seen = boCheckBitCleared ? PageSeen::Header : PageSeen::Unread;
    auto take = [&](PageSeen s) {
        if (static_cast<int>(s) < static_cast<int>(seen))
            seen = s;
    };
    std::vector<size_t> offsets;
    for (size_t i = 0; i < changed.size() && ulAt + i < ulPageSize; i++)
        offsets.push_back(ulAt + i);
    for (size_t o = VRKTS_SECTOR_SIZE; o < ulPageSize; o += VRKTS_SECTOR_SIZE)
        if (o < ulAt || o >= ulAt + changed.size())
            offsets.push_back(o);
    for (size_t o : offsets) {
        if (after[o] == pSound[o])
            continue;
        if (o < VRKTS_PH_FIELDS) {
            bool boRead = o < 2 || o == VRKTS_PH_REVISION || (o >= VRKTS_PH_POOL_PAGE && o < 24) ||
                          (o >= VRKTS_PH_OBJECT_PAGE && o < VRKTS_PH_CBITS);
            take(o >= VRKTS_PH_CBITS ? PageSeen::Value : boRead ? PageSeen::Header : PageSeen::Unread);
            continue;
        }
        if (o < usH)
            continue; // the rest of the page header: unread
        if (o < size_t(usH) + 2) {
            int16_t sNow = static_cast<int16_t>(get_be16(now, usH));
            take(sNow >= 0 && sNow < sCount ? PageSeen::SlotsCut : PageSeen::Directory);
            continue;
        }
        if (o < ulBase)
            continue;
        if (sCount > 0 && o < ulBase + 2 * size_t(sCount)) {
            size_t ulEntry = ulBase + (o - ulBase) / 2 * 2;
            auto sSlot = static_cast<int16_t>((ulEntry - ulBase) / 2);
            take(get_be16(now, ulEntry) == VRKTS_SLOT_EMPTY    ? PageSeen::SlotEmptied
                 : pageSeenOntoRow(now, ulBase, sCount, sSlot) ? PageSeen::SlotMoved
                                                               : PageSeen::Directory);
            continue;
        }
        // Inside a record?
        for (int16_t s = 0; s < sCount; s++) {
            uint16_t usEntry = get_be16(page, ulBase + 2 * size_t(s));
            if (usEntry == VRKTS_SLOT_EMPTY)
                continue;
            size_t ulRec = ulBase + usEntry;
            if (ulRec + VRKTS_REC_HEADER > ulPageSize)
                continue;
            size_t ulLen = get_be16(page, ulRec + 2);
            if (o < ulRec || o >= ulRec + ulLen)
                continue;
            size_t k = o - ulRec;
            uint8_t ucType = after[ulRec];
            if (boPage0 && s < VRKTS_SLOT_FIRST_ROW) {
                take(PageSeen::Control);
            } else if (k == 0 || (ucType == VRKTS_REC_POINTER && k >= 4 && k < 8)) {
                // A record turned into a pointer, or a pointer turned elsewhere.
                if (ucType == VRKTS_REC_POINTER && ulLen >= VRKTS_REC_HEADER) {
                    uint32_t ulTarget = get_be32(now, ulRec + 4) >> 8;
                    take(ulTarget < ulPointerLimit && ulTarget != ulThis ? PageSeen::ToRealPage : PageSeen::Pointer);
                } else if ((pSound[ulRec] == VRKTS_REC_NORMAL || pSound[ulRec] == VRKTS_REC_OVERFLOW) &&
                           (ucType == VRKTS_REC_NORMAL || ucType == VRKTS_REC_OVERFLOW)) {
                    take(PageSeen::Value); // a row either way: read alike
                } else {
                    // A pointer turned into a row is a row to the walk;
                    // its layout is the decoder's to judge.
                    bool boPointerToRow = pSound[ulRec] == VRKTS_REC_POINTER &&
                                          (ucType == VRKTS_REC_NORMAL || ucType == VRKTS_REC_OVERFLOW);
                    take(boPointerToRow ? PageSeen::RowLayout : PageSeen::RecordType);
                }
            } else if ((k == 6 || k == 7) && (ucType == VRKTS_REC_NORMAL || ucType == VRKTS_REC_OVERFLOW) &&
                       after[ulRec + 4] == 1 &&
                       pageSeenOlderRow(columns, get_be16(page, ulRec + 6), get_be16(now, ulRec + 6))) {
                // Standard layout only: a compressed row counts its columns there.
                take(PageSeen::OlderRow);
            } else if (k < VRKTS_REC_HEADER) {
                take(k == 1 || k == 5 ? PageSeen::Unread : PageSeen::RowLayout);
            } else {
                take(PageSeen::Value);
            }
            break;
        }
    }
    return seen;
}

// Cases of one kind of a fuzzer by the part they hit, and how they ended.
struct SeenTally
{
    struct Ends
    {
        int iCases = 0, iSound = 0, iNamed = 0, iChanged = 0, iLost = 0;
    };
    std::map<PageSeen, Ends> byPart;
    std::vector<std::string> visibleLosses;

    void add(PageSeen seen, bool boNamed, bool boSound, bool boChanged, const std::string& strCase)
    {
        Ends& e = byPart[seen];
        e.iCases++;
        if (boNamed)
            e.iNamed++;
        else if (boSound)
            e.iSound++;
        else if (boChanged)
            e.iChanged++;
        else
            e.iLost++;
        // The decoder's parts are many and only printed; every case of a part
        // the walk sees is kept, since each fails the fuzzer.
        if (!boNamed && !boSound && !pageSeenInvisible(seen) && (pageSeenByWalk(seen) || visibleLosses.size() < 40))
            visibleLosses.push_back(std::string(pageSeenName(seen)) + ": " + strCase);
    }

    // Cases of visible parts (of those the walk sees, with boWalkOnly) that
    // ended with other values or fewer rows and no word.
    int visibleLost(bool boWalkOnly) const
    {
        int n = 0;
        for (const auto& [seen, e] : byPart)
            if (!pageSeenInvisible(seen) && (!boWalkOnly || pageSeenByWalk(seen)))
                n += e.iChanged + e.iLost;
        return n;
    }

    std::string report(const std::string& strKind) const
    {
        std::string s;
        for (const auto& [seen, e] : byPart)
            s += "[ fuzz     ]   " + strKind + ", " + pageSeenName(seen) +
                 (pageSeenInvisible(seen) ? " (unseen)"
                  : pageSeenByWalk(seen)  ? ""
                                          : " (decoder)") +
                 ": " + std::to_string(e.iCases) + " cases, " + std::to_string(e.iSound) + " sound, " +
                 std::to_string(e.iNamed) + " named, " + std::to_string(e.iChanged) + " values changed, " +
                 std::to_string(e.iLost) + " rows lost\n";
        for (const std::string& strLoss : visibleLosses)
            s += "[ fuzz     ]   " + strKind + ", seen and not named: " + strLoss + "\n";
        return s;
    }
};
