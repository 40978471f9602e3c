// CCSID classes: which CCSIDs are single-byte, double-byte, mixed or bit data, and
// of which family. The built-in classes are a table fixed at compile time; CCSIDs
// registered at run time go to a second table of atomic slots. Lookups take no lock
// and run in any thread. Registrations are made in the main thread before the worker
// threads start; the atomic slots only keep a stray late one from tearing a read.
#include "ochar.h"
#include "ochar_int.h"
#include "omsgs.h"

#include <array>
#include <atomic>
#include <span>

// Resolves a CCSID to a class word: a width bit and, where its group has one, a family bit. The
// lists are folded into one array by the compiler; ocharGetFlagCcsid reads that array first and
// the registered slots second, so a registration can add a CCSID but cannot reclassify a built-in
// one. ocharRegisterCcsid uses the same lookup to see whether there is anything left to do, and
// _charSetFlag carries the result into the flags of a string. A word of 0 means that the CCSID has
// no class, and it is passed on without an error.
OMSGS_MODULE("$CHAR", "$CHARD");

// The group word of this list is 0x0010, without a family bit: these CCSIDs count as single-byte
// but as neither ASCII, EBCDIC nor Unicode.
static constexpr unsigned short _ausSbcs[] = {1006, 1008, 1051, 1100, 1124, 1276, 61699, 61710};
// The ISO 8859 pages first: ASCII with the upper half of their own.
static constexpr unsigned short _ausSbcsAscii[] = {
    813,   819,   912,   915,   916,   920,   921,   922,   1089,  367,   437,   850,   851,   852,   853,
    855,   856,   857,   858,   860,   861,   862,   863,   864,   865,   866,   868,   869,   874,   891,
    895,   896,   897,   899,   903,   904,   1004,  1009,  1010,  1011,  1012,  1013,  1014,  1015,  1016,
    1017,  1018,  1019,  1020,  1021,  1023,  1040,  1041,  1042,  1043,  1046,  1088,  1098,  1101,  1102,
    1103,  1104,  1105,  1106,  1107,  1114,  1115,  1126,  1250,  1251,  1252,  1253,  1254,  1255,  1256,
    1257,  1275,  1277,  1280,  1281,  1282,  1283,  4533,  4946,  4947,  4948,  4949,  4951,  4952,  4953,
    4960,  4964,  4965,  4970,  4992,  4993,  5100,  5137,  5142,  5210,  5211,  5346,  5347,  5348,  5349,
    5350,  5351,  8629,  9047,  9056,  9060,  9066,  9089,  12725, 13152, 16821, 20917, 25013, 25426, 25427,
    25428, 25429, 25431, 25432, 25433, 25436, 25437, 25438, 25439, 25440, 25441, 25442, 25444, 25445, 25450,
    25467, 25473, 25479, 25480, 25580, 25616, 25617, 25618, 25619, 25664, 25690, 25691, 29109, 29522, 29523,
    29524, 29525, 29527, 29528, 29529, 29532, 29533, 29534, 29535, 29536, 29537, 29540, 29541, 29546, 29712,
    29713, 29714, 29715, 29760, 33205, 33618, 33619, 33620, 33621, 33623, 33624, 33632, 33636, 33637, 33665,
    37301, 37719, 37728, 37732, 37761, 41397, 41824, 41828, 45493, 45920, 49589, 61697, 61698, 61700};
static constexpr unsigned short _ausSbcsEbcdic[] = {
    37,    256,   259,   273,   275,   277,   278,   280,   282,   284,   285,   286,   290,   293,   297,   420,
    421,   423,   424,   500,   803,   833,   836,   838,   870,   871,   875,   880,   905,   918,   1025,  1026,
    1027,  1047,  1097,  1112,  1122,  1123,  1140,  1141,  1142,  1143,  1144,  1145,  1146,  1147,  1148,  1149,
    1279,  4133,  4369,  4370,  4371,  4372,  4373,  4374,  4376,  4378,  4380,  4381,  4386,  4393,  4516,  4519,
    4520,  4596,  4929,  4932,  4934,  4966,  4967,  4976,  5014,  5123,  5143,  8229,  8432,  8448,  8476,  8489,
    8612,  8692,  9025,  9028,  9030,  12325, 12544, 12788, 16421, 16884, 20517, 20980, 24613, 25076, 28709, 29172,
    32805, 33058, 33268, 37364, 41460, 45556, 49652, 53748, 61696, 61711, 61712};
static constexpr unsigned short _ausDbcsAscii[] = {301,   926,   927,   928,   929,   941,   947,   951,   1351, 1362,
                                                   1380,  1385,  4397,  5023,  5043,  5047,  5476,  8493,  9139, 9572,
                                                   13235, 17331, 24877, 25502, 25503, 25504, 25505, 25527, 29623};
static constexpr unsigned short _ausDbcsEbcdic[] = {300,  834,  835,  837,  839,   4396,
                                                    4931, 4933, 8492, 9026, 12588, 16684};
static constexpr unsigned short _ausDbcsUnicode[] = {1200, 1202, 13488};
static constexpr unsigned short _ausMixed[] = {952,  953,  955,  956,  957,  958,  959,   960,  961,
                                               963,  965,  971,  1382, 5048, 5049, 5052,  5053, 5054,
                                               5055, 5057, 5067, 5478, 9145, 9575, 17354, 21450};
static constexpr unsigned short _ausMixedAscii[] = {
    932,   934,   936,   938,   942,   943,   944,   946,   948,   949,   950,   954,   964,   970,
    1350,  1363,  1381,  1383,  1386,  1392,  5028,  5038,  5039,  5045,  5046,  5050,  5060,  5066,
    5477,  5479,  5488,  9124,  9142,  9146,  13231, 13238, 13242, 25508, 25510, 25512, 25514, 25518,
    25520, 25522, 25524, 25525, 29614, 29616, 29618, 29620, 29621, 33700, 33717, 33722, 37796, 37813};
static constexpr unsigned short _ausMixedEbcdic[] = {930,  931,   933,   935,   937,   939,   1364,  1388, 1390,
                                                     1399, 5026,  5029,  5031,  5033,  5035,  9122,  9125, 9127,
                                                     9131, 13218, 13219, 13221, 13223, 17314, 33698, 33699};
static constexpr unsigned short _ausMixedUnicode[] = {1208};
// This is the highest index the class table has, which is why the table needs 65536 entries and
// not 65535.
static constexpr unsigned short _ausBitData[] = {65535};

struct _ccsidGroup
{
    // Must not be 0, which reads as "no class", and should hold class and family bits alone, since
    // ocharGetFlagCcsid returns it unmasked.
    unsigned short usClass;
    std::span<const unsigned short> ccsids;
};

// The second hex digit from the right gives the width (1 single, 2 double, 4 mixed, 8 bit data),
// the third the family (1 ASCII, 2 EBCDIC, 4 Unicode). CCSID 37 stands in _ausSbcsEbcdic and so
// gets 0x0210; 1208 gets 0x0440.
static constexpr _ccsidGroup _acsgBuiltin[] = {
    {0x0010, _ausSbcs},        {0x0110, _ausSbcsAscii},    {0x0210, _ausSbcsEbcdic}, {0x0120, _ausDbcsAscii},
    {0x0220, _ausDbcsEbcdic},  {0x0420, _ausDbcsUnicode},  {0x0040, _ausMixed},      {0x0140, _ausMixedAscii},
    {0x0240, _ausMixedEbcdic}, {0x0440, _ausMixedUnicode}, {0x0080, _ausBitData},
};

// One class word per CCSID, indexed directly: 128 KiB of read-only data.
static constexpr std::array<unsigned short, 65536> _buildClassTable()
{
    // The empty braces zero the array, so a CCSID that no list names ends up with 0.
    std::array<unsigned short, 65536> ausClass{};
    for (const _ccsidGroup& group : _acsgBuiltin) {
        for (unsigned short usCCSID : group.ccsids) {
            // A CCSID entered in two lists silently takes the word of the later group.
            ausClass[usCCSID] = group.usClass;
        }
    }
    return ausClass;
}

// As a constant the table is complete before any static constructor runs, so a lookup made that
// early already works.
static constexpr std::array<unsigned short, 65536> _ausClassBuiltin = _buildClassTable();

static_assert(_ausClassBuiltin[850] == 0x0110 && _ausClassBuiltin[819] == 0x0110);
// Registration refuses these three CCSIDs, so a list that gave one of them a class would
// contradict it; the build stops instead.
static_assert(_ausClassBuiltin[0] == 0 && _ausClassBuiltin[1] == 0 && _ausClassBuiltin[65534] == 0);

// Zero until registered; a slot, once set, never changes (the first class wins).
static std::atomic<unsigned short> _ausClassRegistered[65536];

// Returns 0 for an unknown CCSID. The parameter type bounds the index, so neither table needs a
// range check.
unsigned int ocharGetFlagCcsid(unsigned short usCCSID)
{
    unsigned short usClass = _ausClassBuiltin[usCCSID];
    if (usClass != 0) {
        return usClass;
    }
    // The acquire load pairs with the exchange in ocharRegisterCcsid; a slot not yet set yields 0.
    return _ausClassRegistered[usCCSID].load(std::memory_order_acquire);
}

int ocharRegisterCcsid(unsigned short usCCSID, unsigned int uiClass)
{
    // A CCSID that already has a class is a success, even if the caller asks for another one:
    // registering 850 as 0x0220 returns 0 and leaves it at 0x0110.
    if (ocharGetFlagCcsid(usCCSID) != 0) {
        return 0;
    }
    // Only class and family bits are kept: a word without any would register
    // nothing a string could use.
    unsigned short usClass = static_cast<unsigned short>(uiClass & (OCHAR_F_CLASS | OCHAR_F_FAMILY));
    // Storing a class of 0 would look the same as an empty slot, so it is refused along with the
    // reserved CCSIDs.
    if (usCCSID == 0 || usCCSID == 1 || usCCSID == 65534 || usClass == 0) {
        return OCHAR_RC_BAD_CCSID;
    }
    unsigned short usExpected = 0;
    // The exchange succeeds only on a slot that is still 0. If another thread filled it after the
    // lookup above, that class stays, nothing is traced, and this call still returns 0.
    if (_ausClassRegistered[usCCSID].compare_exchange_strong(usExpected, usClass, std::memory_order_acq_rel)) {
        omsgsDebug("Append CCSID: 0x%x, Flag: 0x%x\n", usCCSID, uiClass);
    }
    return 0;
}

void _charSetFlag(ochar* pochar)
{
    // For an unknown CCSID the word is 0, so the string loses its old class and none of the class
    // tests on those bits will match.
    unsigned int uiClass = ocharGetFlagCcsid(pochar->usCCSID);
    // The mask 0xF80F clears bits 4 to 10, where class and family live, and keeps the rest. Flags
    // 0x0113 moved to CCSID 37 become 0x0003 and then 0x0213.
    pochar->usFlags = static_cast<unsigned short>((pochar->usFlags & 0xF80F) | (uiClass & OCHAR_F_CLASS) |
                                                  (uiClass & OCHAR_F_FAMILY));
}
