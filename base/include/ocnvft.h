// The code-page conversion service: converts the text of one string into the
// CCSID of another through ICU converters, with UTF-16 (CCSID 1200) as the
// pivot, and keeps one converter record per pair of CCSIDs in a cache. It also
// holds the process's code-page settings, and the locale, mixed-CCSID,
// code-set and substitution tables that decide them.
#pragma once

#include <unicode/ucnv.h>

#include <cstdint>
#include <mutex>

struct ochar;
struct odict;
struct ostrdict;

// Return codes of the service and of its tables.
constexpr int32_t OCNVFT_E_DECOMPOSE = 0x159001;    // a CCSID that cannot be split
constexpr int32_t OCNVFT_E_NOT_FOUND = 0x15A001;    // no locale row; no conversion for the pair
constexpr int32_t OCNVFT_E_NO_CONVERTER = 0x15A003; // negative record: the bytes were copied
constexpr int32_t OCNVFT_E_ICU = 0x15A006;          // a converter cannot be opened or ICU failed
constexpr int32_t OCNVFT_E_CREATE = 0x15C001;       // no memory; a bad user table line

// CCSIDs with a meaning of their own to the service.
constexpr uint16_t OCNVFT_CCSID_UTF16 = 1200; // big-endian UTF-16 code units, no converter
constexpr uint16_t OCNVFT_CCSID_BINARY = 0xFFFF;
constexpr uint16_t OCNVFT_CCSID_NONE = 0xFFFE;

// Kinds of converter record.
constexpr uint32_t OCNVFT_TYPE_NONE = 0; // negative record: no conversion available
constexpr uint32_t OCNVFT_TYPE_NOT_NEEDED = 3;
constexpr uint32_t OCNVFT_TYPE_ICU = 4;

// The converters of one pair of CCSIDs. A side that is UTF-16 has no converter.
struct pcnvftConverter
{
    uint32_t ulConverterType;
    UConverter* pconvSrcToU;
    UConverter* pconvUToTgt;
};

// The service. One instance serves the process (gpcnvft); its groups are set by
// the main thread before the run's threads start and only read afterwards.
struct ocnvft
{
    odict* pdictConverter; // (source << 16) | target -> pcnvftConverter
    uint8_t ucFlag;        // 0x80: identifiers take the internal mixed CCSID
    uint8_t ucMarker;
    uint16_t ccsidEbcdicSbcs, ccsidEbcdicDbcs, ccsidEbcdicMixed;
    uint16_t ccsidAsciiSbcs, ccsidAsciiDbcs, ccsidAsciiMixed;
    uint16_t ccsidUnicodeSbcs, ccsidUnicodeDbcs, ccsidUnicodeMixed;
    uint16_t ccsidExternSbcs, ccsidExternDbcs, ccsidExternMixed;
    uint16_t ccsidInternSbcs, ccsidInternMixed, ccsidInternDbcs; // mixed before DBCS here
    uint16_t ccsidDbSbcs, ccsidDbDbcs, ccsidDbMixed;
    // Threads that convert through the shared instance look the cache up and
    // extend it under this lock.
    std::mutex mutexConverter;
};

extern ocnvft* gpcnvft;

// The global instance, made with the service's defaults under a lock when
// start-up made none; none when that fails. Every module that needs the
// instance without having been handed one takes it here.
[[nodiscard]] ocnvft* ocnvftGlobal() noexcept;

// A new service with an empty cache; the external and database groups are 0.
// The CCSIDs come in the order EBCDIC SBCS, mixed, DBCS; ASCII SBCS, mixed,
// DBCS; Unicode SBCS, mixed, DBCS; internal SBCS, mixed, DBCS. None on failure.
ocnvft* ocnvftCreate(void* pIgnored, uint8_t ucMarker, uint8_t ucFlag, uint16_t ccsidEbcdicSbcs,
                     uint16_t ccsidEbcdicMixed, uint16_t ccsidEbcdicDbcs, uint16_t ccsidAsciiSbcs,
                     uint16_t ccsidAsciiMixed, uint16_t ccsidAsciiDbcs, uint16_t ccsidUnicodeSbcs,
                     uint16_t ccsidUnicodeMixed, uint16_t ccsidUnicodeDbcs, uint16_t ccsidInternSbcs,
                     uint16_t ccsidInternMixed, uint16_t ccsidInternDbcs) noexcept;

// Replaces the global instance (and its whole cache). 0, or OCNVFT_E_CREATE
// with gpcnvft none.
[[nodiscard]] uint32_t ocnvftCreateGlobal(void* pIgnored, uint8_t ucMarker, uint8_t ucFlag, uint16_t ccsidEbcdicSbcs,
                                          uint16_t ccsidEbcdicMixed, uint16_t ccsidEbcdicDbcs, uint16_t ccsidAsciiSbcs,
                                          uint16_t ccsidAsciiMixed, uint16_t ccsidAsciiDbcs, uint16_t ccsidUnicodeSbcs,
                                          uint16_t ccsidUnicodeMixed, uint16_t ccsidUnicodeDbcs,
                                          uint16_t ccsidInternSbcs, uint16_t ccsidInternMixed,
                                          uint16_t ccsidInternDbcs) noexcept;

// Destroys the cache with its records, then the service; none is ignored.
void ocnvftDestroy(ocnvft* pcnvft) noexcept;

// Set the external group, and the database group from the database's CCSID.
// None means the global instance; without one they do nothing.
void ocnvftSetExternal(ocnvft* pcnvft, uint16_t ccsidSbcs, uint16_t ccsidMixed, uint16_t ccsidDbcs) noexcept;
void ocnvftSetDB(ocnvft* pcnvft, uint16_t ccsid) noexcept;

// Converts the source's text into the target, in the target's CCSID (set by
// the caller beforehand; neither CCSID is changed). Equal CCSIDs and 65535,
// 65534 and 0 copy the bytes. None means the global instance, created with
// defaults when missing. 0, OCNVFT_E_NO_CONVERTER (pair known to have no
// converter: the bytes were copied), OCNVFT_E_ICU (target holds no text) or
// OCHAR_RC_NO_MEMORY (memory ran out; nothing is cached, the caller says so).
[[nodiscard]] int32_t ocnvftConvert(ocnvft* pcnvft, const ochar* pcharSource, ochar* pcharTarget,
                                    uint32_t ulFlags) noexcept;

// The cached record of a pair, or none with result 0 when no conversion is
// needed. A pair whose converters cannot be opened gets a negative record and
// VRKI006E once; it gives OCNVFT_E_NOT_FOUND on this and every later call.
// Memory that runs out gives OCHAR_RC_NO_MEMORY and no record.
// The record stays the cache's: a holder that keeps it or uses it in another
// thread takes a copy with ocnvftCloneConverter.
[[nodiscard]] int32_t ocnvftGetConverter(pcnvftConverter** ppconverter, ocnvft* pcnvft, uint16_t ccsidFrom,
                                         uint16_t ccsidTo) noexcept;

// Converts with a record the caller holds (one thread at a time).
[[nodiscard]] int32_t ocnvftUseConverter(pcnvftConverter* pconverter, const ochar* pcharSource,
                                         ochar* pcharTarget) noexcept;

// Sets *piAt to the offset of the first of the n bytes at pc that do not
// begin a valid character of the CCSID (a lone or cut UTF-8 sequence, a byte
// the code page does not assign), n when all are valid. A CCSID without
// converter, and the CCSIDs that copy bytes, take every byte. Result 0, or
// OCHAR_RC_NO_MEMORY when memory did not let the bytes be checked (*piAt is
// then n, and means nothing).
[[nodiscard]] int32_t ocnvftFirstInvalid(const char* pc, int32_t n, uint16_t ccsid, int32_t* piAt) noexcept;

// Opens ICU's converter "ibm-N" of the CCSID, as ucnv_open does (nothing
// after a failed status). A failure for want of memory is always
// U_MEMORY_ALLOCATION_ERROR: ICU reports memory that runs out while it loads
// a converter's tables as a file it could not read, which is then tried once
// more, and a failed load of its alias table as a converter missing.
[[nodiscard]] UConverter* ocnvftOpenConverter(uint16_t ccsid, UErrorCode* pstatus) noexcept;

// Fills caller-owned storage as an ICU record of the two converters.
void ocnvftInitConverter(pcnvftConverter* pconverter, UConverter* pconvSrcToU, UConverter* pconvUToTgt) noexcept;

// A copy with converters of its own; none when none could be opened.
pcnvftConverter* ocnvftCloneConverter(const pcnvftConverter* pconverter) noexcept;

// Closes the record's converters and frees it; none is ignored.
void ocnvftDestroyConverter(pcnvftConverter* pconverter) noexcept;

// What each character of the Basic Multilingual Plane becomes, alone, through
// an output converter of one byte a character, by code point: 0 until it is
// learnt; OCNVFT_BMP_KNOWN with its byte, and with OCNVFT_BMP_SUBSTITUTED too
// when the target has no equivalent (a default-ignorable character included)
// and the byte is the one written in its place; OCNVFT_BMP_NONE for a
// surrogate or a character that gives no byte or more than one. One table
// serves every converter of the same name and fallback setting in the
// process, for the process: threads read and learn it through relaxed atomic
// accesses (std::atomic_ref), and every thread learns the same entry. None
// for a converter of more than one byte a character, or when memory runs out.
constexpr uint16_t OCNVFT_BMP_KNOWN = 0x8000;
constexpr uint16_t OCNVFT_BMP_SUBSTITUTED = 0x100;
constexpr uint16_t OCNVFT_BMP_NONE = 0xFFFF;
[[nodiscard]] uint16_t* ocnvftBmpTable(const UConverter* pconvOut) noexcept;

// Learns the entry of one character through the caller's converter (one of
// the table's name and fallback setting, used by this thread alone; its own
// substitution callback is set back afterwards and counts nothing) and gives
// it. A failure of ICU gives OCNVFT_BMP_NONE and learns nothing.
uint16_t ocnvftBmpLearn(uint16_t* pusTable, UConverter* pconvOut, uint16_t usChar) noexcept;

// How the characters of a code page lie in its bytes, for scans that look for
// a one-byte character (a delimiter, a blank) that a byte of a double-byte
// character only resembles. OCNVFT_CHARS_SHIFT: a stateful EBCDIC page, whose
// shift-out and shift-in bytes open and close double-byte runs;
// OCNVFT_CHARS_LEAD: aucLen gives the bytes of the character that each byte
// starts (1 for a one-byte character), and with boFour a lead byte followed by
// 0x30 to 0x39 starts four (GB18030). None for a page of one byte a character,
// a pure double-byte page, or one ICU lacks. One table per CCSID for the
// process, built at its first use and read without a lock afterwards.
constexpr uint8_t OCNVFT_CHARS_SHIFT = 1;
constexpr uint8_t OCNVFT_CHARS_LEAD = 2;
struct ocnvftChars
{
    uint8_t ucKind;
    bool boFour;
    uint8_t aucLen[256];
};
[[nodiscard]] const ocnvftChars* ocnvftCharsOf(uint16_t usCcsid) noexcept;

// The bytes of the character at pc (n > 0 bytes left; more than n for one
// that the bytes hold only in part) by the page's table pchars (none: every byte is one), in and updating the
// shift state *pboDouble; *pboSingle tells whether it is a one-byte character
// (shift bytes are none).
inline int32_t ocnvftCharNext(const ocnvftChars* pchars, const unsigned char* pc, int32_t n, bool* pboDouble,
                              bool* pboSingle) noexcept
{
    *pboSingle = true;
    if (pchars == nullptr)
        return 1;
    if (pchars->ucKind == OCNVFT_CHARS_SHIFT) {
        if (pc[0] == 0x0E || pc[0] == 0x0F) {
            *pboDouble = pc[0] == 0x0E;
            *pboSingle = false;
            return 1;
        }
        if (!*pboDouble)
            return 1;
        *pboSingle = false;
        return 2;
    }
    int32_t l = pchars->aucLen[pc[0]];
    if (l == 2 && pchars->boFour && n >= 2 && pc[1] >= 0x30 && pc[1] <= 0x39)
        l = 4;
    *pboSingle = l == 1;
    return l;
}

// ---------------------------------------------------------------------------
// Locale, mixed-CCSID, code-set and substitution tables. Each of the first three
// has a built-in table and a user table built at start-up from a section of the
// locale file; the user table is searched first. Tables end with a zero row.

struct ocnvftLocaleRow
{
    uint16_t usCodePage; // CCSID of the locale's texts (mixed for a double-byte locale)
    uint16_t usDbcs;
    const char* pzcLocale;
    uint32_t ulPlatform; // bit per platform family; this system asks with 0x10
};

struct ocnvftMixedRow
{
    uint16_t usMixed;
    uint16_t usSbcs;
    uint16_t usDbcs;
};

struct ocnvftCodesetRow
{
    uint16_t usCcsid;
    const char* pzcCodeset;
};

struct ocnvftSubstRow
{
    uint16_t usCcsid;
    uint16_t usExternal;
    uint16_t usInternal;
};

constexpr uint32_t OCNVFT_PLATFORM = 0x10;

extern const ocnvftLocaleRow gaLocaleFinder[];
extern const ocnvftMixedRow gamixedDecomp[];
extern const ocnvftCodesetRow gacodeset2ccsid[];
extern const ocnvftSubstRow gasubstituteCP[];
// User tables: none until built; they own their names and stay for the process.
extern ocnvftLocaleRow* gaLocalFinderUser;
extern ocnvftMixedRow* gamixedDecompUser;
extern ocnvftCodesetRow* gacodesetUser;

// Code page and DBCS CCSID of a locale (none, "" and "C" mean en_US) on the
// platforms of the mask. 0, or OCNVFT_E_NOT_FOUND with both outs 0.
[[nodiscard]] int32_t ocnvftGetCCSIDFromLocale(const char* pzcLocale, uint32_t ulPlatform, uint16_t* pusCodePage,
                                               uint16_t* pusDbcs) noexcept;

// Splits a CCSID into its SBCS and DBCS parts (user table, class table,
// built-in table). 0, or OCNVFT_E_DECOMPOSE with the outs untouched.
[[nodiscard]] int32_t ocnvftDecomposeMixed(uint16_t ccsid, uint16_t* pusSbcs, uint16_t* pusDbcs) noexcept;

// The CCSID of a backup image's code-set name; 0 after VRKU444E.
uint16_t ocnvftCodeSet2Ccsid(const char* pzcCodeset) noexcept;

uint16_t ocnvftSubstExternal(uint16_t ccsid) noexcept;
uint16_t ocnvftSubstInternal(uint16_t ccsid) noexcept;
uint16_t ocnvftSubstFromExternal(uint16_t ccsid) noexcept;

// Build the user tables from the sections of the locale file ([mixeddecomp]
// first, then [backupcodeset], then [locales]). 0 or OCNVFT_E_CREATE.
[[nodiscard]] int32_t ocnvftInitUserLocaleFinder(ostrdict* pstrdict) noexcept;
[[nodiscard]] int32_t ocnvftInitMixedDecompFinder(ostrdict* pstrdict) noexcept;
[[nodiscard]] int32_t ocnvftInitCodesetFinder(ostrdict* pstrdict) noexcept;
