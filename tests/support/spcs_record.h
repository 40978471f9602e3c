// Records of the tablespace control file for tests, written field by field
// at the offsets the readers take them from.
#pragma once

#include "obytes.h"
#include "vrk3spcs.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace spcs_record {

// One record of the tablespace control file, written field by field.
struct Container
{
    uint32_t ulType;
    uint32_t ulPages;
    std::string path;
};
// One entry of the stripe table; its ids follow a 44-byte fixed part, and their number is written
// at offset 40 of the entry.
struct Stripe
{
    uint32_t ulLastPage, ulLastExtent, ulFirstRef, ulLastRef;
    std::vector<uint32_t> ids;
};
struct Record
{
    int16_t sId = 2;
    std::string name = "USERSPACE1";
    uint32_t ulFlags = 1;
    uint32_t ulExtent = 32, ulPrefetch = 16, ulPages = 1000, ulPageSize = 4096;
    uint32_t ulMaxCont = 0; // written as is; 0 = the container count
    std::vector<Container> containers = {{0, 0, "SQLT0002.0"}};
    std::vector<Stripe> stripes;
    // Any value from 0 up replaces only the count field; the containers written and the stripe
    // stride still follow the vector, so a record can disagree with its own count.
    int64_t llContCount = -1; // written in place of the real count when set
    int64_t llStripeCount = -1;

    std::vector<uint8_t> bytes() const
    {
        // Zero-filled, so every field not set below reads as 0 and the name and paths end in a NUL
        // without one being written.
        std::vector<uint8_t> r(SPCS_RECORD_SIZE);
        std::span<uint8_t> s(r);
        put_be16(s, SPCS_AT_ID, static_cast<uint16_t>(sId));
        std::memcpy(&r[10], name.data(), name.size());
        put_be32(s, 144, ulFlags);
        put_be32(s, 160, ulExtent);
        put_be32(s, 164, ulPrefetch);
        put_be32(s, 1036, ulPages);
        // The page count less one: 1000 pages give 999.
        put_be32(s, 1040, ulPages - 1);
        put_be32(s, 1060, static_cast<uint32_t>(llContCount >= 0 ? llContCount : int64_t(containers.size())));
        put_be32(s, 1068, 77);
        put_be32(s, 1076, static_cast<uint32_t>(llStripeCount >= 0 ? llStripeCount : int64_t(stripes.size())));
        put_be32(s, 1080, ulPageSize);
        put_be32(s, 1156, ulMaxCont);
        // Entries have a fixed size with room for the maximum container count: one container and
        // ulMaxCont 0 give 48 bytes, so the second stripe starts at 1336. A stripe with more ids
        // than that runs into the next entry.
        size_t ulStride = 44 + 4 * (ulMaxCont != 0 ? ulMaxCont : containers.size());
        for (size_t i = 0; i < stripes.size(); i++) {
            size_t o = 1288 + i * ulStride;
            put_be32(s, o, stripes[i].ulLastPage);
            put_be32(s, o + 4, stripes[i].ulLastExtent);
            put_be32(s, o + 8, stripes[i].ulFirstRef);
            put_be32(s, o + 12, stripes[i].ulLastRef);
            put_be32(s, o + 40, static_cast<uint32_t>(stripes[i].ids.size()));
            for (size_t k = 0; k < stripes[i].ids.size(); k++)
                put_be32(s, o + 44 + 4 * k, stripes[i].ids[k]);
        }
        size_t o = 24576;
        for (const Container& c : containers) {
            put_be32(s, o, c.ulType);
            put_be32(s, o + 4, c.ulPages);
            put_be32(s, o + 8, c.ulPages);
            put_be32(s, o + 20, ulPageSize);
            std::memcpy(&r[o + 52], c.path.data(), c.path.size());
            // Containers are packed by path length: 52 fixed bytes, the path and its NUL.
            // "SQLT0002.0" takes 63 bytes, so the next one starts at 24639.
            o += 53 + c.path.size();
        }
        return r;
    }
};

} // namespace spcs_record
