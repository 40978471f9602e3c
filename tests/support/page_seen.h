// What a reader of pages can see of a changed byte, for the corruption
// fuzzers: the part of a DB2 page that the byte belongs to, found from the
// page's sound bytes. Damage of a visible part must be named; only what no
// reader can tell from sound data (bytes inside a value, a slot marked
// empty, a record turned into a pointer to a real page of the table) may
// pass with other values or fewer rows.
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
    SlotEmptied, // a slot entry made empty
    ToRealPage,  // a record turned into a pointer to a real page of the table
    Value,       // bytes inside a row record's data, and the check-bit masks
    Unread,      // bytes no reader takes: free space, unused header bytes
};

inline const char* pageSeenName(PageSeen seen)
{
    static const char* const apzc[] = {"page header",    "slot directory",    "record type",
                                       "pointer target", "map or other page", "record length or format",
                                       "page 0 record",  "slot marked empty", "pointer to a page",
                                       "value bytes",    "unread bytes"};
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
    return seen == PageSeen::SlotEmptied || seen == PageSeen::ToRealPage || seen == PageSeen::Value ||
           seen == PageSeen::Unread;
}

// The part of a page that bytes [ulAt, ulAt + changed.size()) of its sound
// bytes belong to, once changed as given. usObjectId is the table's data
// object; ulPointerLimit the pages a pointer may name (object pages of an SMS
// table, pool pages of a DMS tablespace), boPool whether pointers name pool
// pages.
inline PageSeen pageSeen(const uint8_t* pSound, uint32_t ulPageSize, size_t ulAt, const std::string& changed,
                         uint16_t usObjectId, uint32_t ulPointerLimit, bool boPool)
{
    obytes page(pSound, ulPageSize);
    std::vector<uint8_t> after(pSound, pSound + ulPageSize);
    for (size_t i = 0; i < changed.size() && ulAt + i < ulPageSize; i++)
        after[ulAt + i] = static_cast<uint8_t>(changed[i]);
    obytes now(after.data(), ulPageSize);
    uint16_t usH = get_be16(page, VRKTS_PH_LENGTH);
    if (usH == VRKTS_UNFORMATTED || get_u8(page, VRKTS_PH_OBJECT_TYPE) != VRKTS_OBJ_DATA ||
        get_be16(page, VRKTS_PH_OBJECT_ID) != usObjectId || usH != VRKTS_PH_DATA_LENGTH)
        return PageSeen::OtherPage;
    uint32_t ulThis = get_be32(page, boPool ? VRKTS_PH_POOL_PAGE : VRKTS_PH_OBJECT_PAGE);
    bool boPage0 = get_be32(page, VRKTS_PH_OBJECT_PAGE) == 0;
    int16_t sCount = static_cast<int16_t>(get_be16(page, usH));
    size_t ulBase = usH + VRKTS_DPH_SLOTS;
    // Each byte's part; the word takes the most visible of them.
    PageSeen seen = PageSeen::Unread;
    auto take = [&](PageSeen s) {
        if (static_cast<int>(s) < static_cast<int>(seen))
            seen = s;
    };
    for (size_t i = 0; i < changed.size() && ulAt + i < ulPageSize; i++) {
        size_t o = ulAt + i;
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
            take(PageSeen::Directory);
            continue;
        }
        if (o < ulBase)
            continue;
        if (sCount > 0 && o < ulBase + 2 * size_t(sCount)) {
            size_t ulEntry = ulBase + (o - ulBase) / 2 * 2;
            take(get_be16(now, ulEntry) == VRKTS_SLOT_EMPTY ? PageSeen::SlotEmptied : PageSeen::Directory);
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
                    take(PageSeen::RecordType);
                }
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
        if (!boNamed && !boSound && !pageSeenInvisible(seen) && visibleLosses.size() < 40)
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
