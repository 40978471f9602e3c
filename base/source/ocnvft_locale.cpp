// The tables that tell which CCSIDs belong to a locale name, to a mixed CCSID,
// to a backup image's code-set name, and which mixed CCSID stands in for a pure
// double-byte one. User tables built from the locale file at start-up, before
// any thread, are searched before the built-in ones.
#include "ocnvft.h"

#include "ochar.h"
#include "odict.h"
#include "oassert.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "ostrdict.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Resolves locale names, code-set names and mixed CCSIDs by linear search through tables that end
// in a zero or null row. The lookups for locales, mixed CCSIDs and code sets try a start-up table
// first and fall back to a constant one; the substitution functions use one constant table. The
// three init functions fill the start-up tables from dictionaries and share them with the lookups
// through global pointers. ocnvftInitMixedDecompFinder has to run before
// ocnvftInitUserLocaleFinder, because the latter splits its CCSIDs through the table the former
// builds and stores the result.
OMSGS_MODULE("$CNVFT", "$CNVFTD");

// Rows are searched in order and the first match wins: for zh_CN on platform
// 0x1 the 1386 row comes before the 1381 one.
const ocnvftLocaleRow gaLocaleFinder[] = {
    {813, 1200, "gr_GR", 0x2},
    {813, 1200, "el_GR", 0x4},
    {813, 1200, "el_GR.iso88597", 0x8},
    {813, 1200, "el_GR.ISO8859-7", 0x80},
    {819, 1200, "sq_AL", 0x4},
    {819, 1200, "en_AU", 0x4},
    {819, 1200, "ge_AT", 0x4},
    {819, 1200, "nl_BE", 0x4},
    {819, 1200, "Fr_FR", 0x4},
    {819, 1200, "en_ZA", 0x4},
    {819, 1200, "en_US.iso88591", 0x8},
    {819, 1200, "fr_CA.iso88591", 0x8},
    {819, 1200, "da_DK.iso88591", 0x8},
    {819, 1200, "fi_FI.iso88591", 0x8},
    {819, 1200, "fr_FR.iso88591", 0x8},
    {819, 1200, "fr_FR.roman8", 0x8},
    {819, 1200, "de_DE.iso88591", 0x8},
    {819, 1200, "is_IS.iso88591", 0x8},
    {819, 1200, "it_IT.iso88591", 0x8},
    {819, 1200, "nl_NL.iso88591", 0x8},
    {819, 1200, "no_NO.iso88591", 0x8},
    {819, 1200, "pt_PT.iso88591", 0x8},
    {819, 1200, "es_ES.iso88591", 0x8},
    {819, 1200, "sv_SE.iso88591", 0x8},
    {819, 1200, "en_GB.iso88591", 0x8},
    {819, 1200, "da", 0x10},
    {819, 1200, "nl", 0x10},
    {819, 1200, "en_UK", 0x10},
    {819, 1200, "de_CH", 0x12},
    {819, 1200, "en_IE", 0x16},
    {819, 1200, "fr_BE", 0x80},
    {819, 1200, "fi", 0x80},
    {819, 1200, "sv_FI", 0x80},
    {819, 1200, "en_IE.ISO8859-1", 0x80},
    {819, 1200, "nl", 0x80},
    {819, 1200, "en_ZA.ISO8859-1", 0x80},
    {819, 1200, "fr_CH", 0x80},
    {819, 1200, "it_CH", 0x80},
    {819, 1200, "en", 0x80},
    {819, 1200, "fr_CA", 0x84},
    {819, 1200, "de_CH", 0x84},
    {819, 1200, "de_DE", 0x86},
    {819, 1200, "is_IS", 0x86},
    {819, 1200, "it_IT", 0x86},
    {819, 1200, "nl_NL", 0x86},
    {819, 1200, "no_NO", 0x86},
    {819, 1200, "pt_PT", 0x86},
    {819, 1200, "es_ES", 0x86},
    {819, 1200, "sv_SE", 0x86},
    {819, 1200, "en_GB", 0x86},
    {819, 1200, "fr_FR", 0x8E},
    {819, 1200, "en_AU", 0x90},
    {819, 1200, "fr", 0x90},
    {819, 1200, "de", 0x90},
    {819, 1200, "is", 0x90},
    {819, 1200, "it", 0x90},
    {819, 1200, "no", 0x90},
    {819, 1200, "pt", 0x90},
    {819, 1200, "es", 0x90},
    {819, 1200, "sv", 0x90},
    {819, 1200, "de_AT", 0x92},
    {819, 1200, "nl_BE", 0x92},
    {819, 1200, "en_NZ", 0x94},
    {819, 1200, "pt_BR", 0x96},
    {819, 1200, "en_CA", 0x96},
    {819, 1200, "da_DK", 0x96},
    {819, 1200, "fi_FI", 0x96},
    {819, 1200, "en_US", 0x9E},
    {850, 1200, "En_US", 0x4},
    {850, 1200, "Sq_AL", 0x4},
    {850, 1200, "En_AU", 0x4},
    {850, 1200, "Ge_AT", 0x4},
    {850, 1200, "Fr_BE", 0x4},
    {850, 1200, "Nl_BE", 0x4},
    {850, 1200, "En_CA", 0x4},
    {850, 1200, "Fr_CA", 0x4},
    {850, 1200, "Da_DK", 0x4},
    {850, 1200, "Fi_FI", 0x4},
    {850, 1200, "De_DE", 0x4},
    {850, 1200, "Is_IS", 0x4},
    {850, 1200, "En_IE", 0x4},
    {850, 1200, "It_IT", 0x4},
    {850, 1200, "Nl_NL", 0x4},
    {850, 1200, "En_NZ", 0x4},
    {850, 1200, "No_NO", 0x4},
    {850, 1200, "Pt_PT", 0x4},
    {850, 1200, "En_ZA", 0x4},
    {850, 1200, "Es_ES", 0x4},
    {850, 1200, "Sv_SE", 0x4},
    {850, 1200, "De_CH", 0x4},
    {850, 1200, "En_GB", 0x4},
    {874, 1200, "th_TH", 0x1},
    {874, 1200, "th_TH", 0x4},
    {874, 1200, "th_TH.tis620", 0x8},
    {912, 1200, "hu_HU", 0x2},
    {912, 1200, "hu_HU", 0x4},
    {912, 1200, "sk_SK", 0x4},
    {912, 1200, "hr_HR", 0x6},
    {912, 1200, "cs_CZ", 0x6},
    {912, 1200, "pl_PL", 0x6},
    {912, 1200, "ro_RO", 0x6},
    {912, 1200, "sl_SI", 0x6},
    {912, 1200, "hr_HR.iso88592", 0x8},
    {912, 1200, "cs_CZ.iso88592", 0x8},
    {912, 1200, "hu_HU.iso88592", 0x8},
    {912, 1200, "pl_PL.iso88592", 0x8},
    {912, 1200, "ro_RO.iso88592", 0x8},
    {912, 1200, "sk_SK.iso88592", 0x8},
    {912, 1200, "sl_SI.iso88592", 0x8},
    {912, 1200, "hr_HR.ISO8859-2", 0x80},
    {912, 1200, "cs_CZ.ISO8859-2", 0x80},
    {912, 1200, "hu_HU.ISO8859-2", 0x80},
    {912, 1200, "pl_PL.ISO8859-2", 0x80},
    {912, 1200, "ro_RO.ISO8859-2", 0x80},
    {912, 1200, "sk_SK.ISO8859-2", 0x80},
    {912, 1200, "sl_SI.ISO8859-2", 0x80},
    {915, 1200, "be_BY", 0x4},
    {915, 1200, "bg_BG", 0x4},
    {915, 1200, "mk_MK", 0x4},
    {915, 1200, "sr_SP", 0x4},
    {915, 1200, "ru_RU", 0x6},
    {915, 1200, "bg_BG.iso88595", 0x8},
    {915, 1200, "ru_RU.iso88595", 0x8},
    {915, 1200, "ru_RU.ISO8859-5", 0x80},
    {916, 1200, "iw_IL", 0x2},
    {916, 1200, "iw_IL", 0x4},
    {920, 1200, "tr_TR", 0x6},
    {920, 1200, "tr_TR.iso88599", 0x8},
    {920, 1200, "tr_TR.ISO8859-9", 0x80},
    {921, 1200, "lv_LV", 0x1},
    {921, 1200, "Lv_LV", 0x4},
    {921, 1200, "Lt_LT", 0x4},
    {922, 1200, "et_EE", 0x1},
    {922, 1200, "Et_EE", 0x4},
    {923, 1200, "en_US.iso885915", 0xFFFFFFFF},
    {923, 1200, "sq_AL.iso885915", 0xFFFFFFFF},
    {923, 1200, "en_AU.iso885915", 0xFFFFFFFF},
    {923, 1200, "ge_AT.iso885915", 0xFFFFFFFF},
    {923, 1200, "be_BY.iso885915", 0xFFFFFFFF},
    {923, 1200, "nt_BE.iso885915", 0xFFFFFFFF},
    {923, 1200, "fr_BE.iso885915", 0xFFFFFFFF},
    {923, 1200, "pt_BR.iso885915", 0xFFFFFFFF},
    {923, 1200, "en_CA.iso885915", 0xFFFFFFFF},
    {923, 1200, "fr_CA.iso885915", 0xFFFFFFFF},
    {923, 1200, "da_DK.iso885915", 0xFFFFFFFF},
    {923, 1200, "fi_FI.iso885915", 0xFFFFFFFF},
    {923, 1200, "fr_FR.iso885915", 0xFFFFFFFF},
    {923, 1200, "de_DE.iso885915", 0xFFFFFFFF},
    {923, 1200, "is_IS.iso885915", 0xFFFFFFFF},
    {923, 1200, "en_IE.iso885915", 0xFFFFFFFF},
    {923, 1200, "it_IT.iso885915", 0xFFFFFFFF},
    {923, 1200, "nl_NL.iso885915", 0xFFFFFFFF},
    {923, 1200, "en_NZ.iso885915", 0xFFFFFFFF},
    {923, 1200, "no_NO.iso885915", 0xFFFFFFFF},
    {923, 1200, "pt_PT.iso885915", 0xFFFFFFFF},
    {923, 1200, "en_ZA.iso885915", 0xFFFFFFFF},
    {923, 1200, "es_ES.iso885915", 0xFFFFFFFF},
    {923, 1200, "sv_SE.iso885915", 0xFFFFFFFF},
    {923, 1200, "de_CH.iso885915", 0xFFFFFFFF},
    {923, 1200, "fr_CH.iso885915", 0xFFFFFFFF},
    {923, 1200, "it_CH.iso885915", 0xFFFFFFFF},
    {923, 1200, "en_GB.iso885915", 0xFFFFFFFF},
    {943, 943, "ja_JP", 0x1},
    {943, 943, "Ja_JP", 0x4},
    {950, 950, "Zh_CN", 0x1},
    {950, 950, "zh_TW", 0x1},
    {950, 950, "Zh_TW", 0x4},
    {950, 950, "zh_TW.big5", 0x8},
    {950, 950, "big5", 0x10},
    {964, 964, "zh_TW.eucTW", 0x8},
    {964, 964, "zh_TW", 0x14},
    {970, 970, "ko_KR", 0x4},
    {970, 970, "ko_KR.eucKR", 0x8},
    {970, 970, "ko", 0x10},
    {1046, 1200, "Ar_AA", 0x4},
    {1051, 1200, "en_US.roman8", 0x8},
    {1051, 1200, "fr_CA.roman8", 0x8},
    {1051, 1200, "da_DK.roman8", 0x8},
    {1051, 1200, "de_DE.roman8", 0x8},
    {1051, 1200, "is_IS.roman8", 0x8},
    {1051, 1200, "it_IT.roman8", 0x8},
    {1051, 1200, "nl_NL.roman8", 0x8},
    {1051, 1200, "no_NO.roman8", 0x8},
    {1051, 1200, "pt_PT.roman8", 0x8},
    {1051, 1200, "es_ES.roman8", 0x8},
    {1051, 1200, "sv_SE.roman8", 0x8},
    {1051, 1200, "en_GB.roman8", 0x8},
    {1089, 1200, "ar_AA", 0x4},
    {1089, 1200, "ar_SA.iso88596", 0x8},
    {1124, 1200, "Uk_UA", 0x4},
    {1129, 1200, "Vi_VN", 0x4},
    {1208, 1200, "en_US.UTF8", 0x10},
    {1208, 1200, "SQ_AL", 0xFFFFFFFF},
    {1208, 1200, "AR_AA", 0xFFFFFFFF},
    {1208, 1200, "EN_AU", 0xFFFFFFFF},
    {1208, 1200, "GE_AT", 0xFFFFFFFF},
    {1208, 1200, "BE_BY", 0xFFFFFFFF},
    {1208, 1200, "FR_BE", 0xFFFFFFFF},
    {1208, 1200, "NL_BE", 0xFFFFFFFF},
    {1208, 1200, "BG_BG", 0xFFFFFFFF},
    {1208, 1200, "PT_BR", 0xFFFFFFFF},
    {1208, 1200, "EN_CA", 0xFFFFFFFF},
    {1208, 1200, "FR_CA", 0xFFFFFFFF},
    {1208, 1200, "ZH_CN", 0xFFFFFFFF},
    {1208, 1200, "HR_HR", 0xFFFFFFFF},
    {1208, 1200, "CS_CZ", 0xFFFFFFFF},
    {1208, 1200, "DA_DK", 0xFFFFFFFF},
    {1208, 1200, "ET_EE", 0xFFFFFFFF},
    {1208, 1200, "FI_FI", 0xFFFFFFFF},
    {1208, 1200, "MK_MK", 0xFFFFFFFF},
    {1208, 1200, "FR_FR", 0xFFFFFFFF},
    {1208, 1200, "DE_DE", 0xFFFFFFFF},
    {1208, 1200, "EL_GR", 0xFFFFFFFF},
    {1208, 1200, "HU_HU", 0xFFFFFFFF},
    {1208, 1200, "IS_IS", 0xFFFFFFFF},
    {1208, 1200, "EN_IE", 0xFFFFFFFF},
    {1208, 1200, "HE_IL", 0xFFFFFFFF},
    {1208, 1200, "IT_IT", 0xFFFFFFFF},
    {1208, 1200, "JA_JP", 0xFFFFFFFF},
    {1208, 1200, "KO_KR", 0xFFFFFFFF},
    {1208, 1200, "LV_LV", 0xFFFFFFFF},
    {1208, 1200, "LT_LT", 0xFFFFFFFF},
    {1208, 1200, "NL_NL", 0xFFFFFFFF},
    {1208, 1200, "EN_NZ", 0xFFFFFFFF},
    {1208, 1200, "NO_NO", 0xFFFFFFFF},
    {1208, 1200, "PL_PL", 0xFFFFFFFF},
    {1208, 1200, "PT_PT", 0xFFFFFFFF},
    {1208, 1200, "RO_RO", 0xFFFFFFFF},
    {1208, 1200, "RO_RO", 0xFFFFFFFF},
    {1208, 1200, "SR_SP", 0xFFFFFFFF},
    {1208, 1200, "SK_SK", 0xFFFFFFFF},
    {1208, 1200, "SL_SI", 0xFFFFFFFF},
    {1208, 1200, "EN_ZA", 0xFFFFFFFF},
    {1208, 1200, "ES_ES", 0xFFFFFFFF},
    {1208, 1200, "SV_SE", 0xFFFFFFFF},
    {1208, 1200, "DE_CH", 0xFFFFFFFF},
    {1208, 1200, "FR_CH", 0xFFFFFFFF},
    {1208, 1200, "IT_CH", 0xFFFFFFFF},
    {1208, 1200, "ZH_TW", 0xFFFFFFFF},
    {1208, 1200, "TH_TH", 0xFFFFFFFF},
    {1208, 1200, "TR_TR", 0xFFFFFFFF},
    {1208, 1200, "EN_GB", 0xFFFFFFFF},
    {1208, 1200, "UK_UA", 0xFFFFFFFF},
    {1208, 1200, "VI_VN", 0xFFFFFFFF},
    {1250, 1200, "hr_HR", 0x1},
    {1250, 1200, "cs_CZ", 0x1},
    {1250, 1200, "hu_HU", 0x1},
    {1250, 1200, "pl_PL", 0x1},
    {1250, 1200, "ro_RO", 0x1},
    {1250, 1200, "sk_SK", 0x1},
    {1250, 1200, "sl_SI", 0x1},
    {1251, 1200, "be_BY", 0x1},
    {1251, 1200, "mk_MK", 0x1},
    {1251, 1200, "ru_RU", 0x1},
    {1251, 1200, "sr_SP", 0x1},
    {1251, 1200, "uk_UA", 0x1},
    {1252, 1200, "en_US", 0x1},
    {1252, 1200, "en", 0x1},
    {1252, 1200, "sq_AL", 0x1},
    {1252, 1200, "en_AU", 0x1},
    {1252, 1200, "de_AT", 0x1},
    {1252, 1200, "nl_BE", 0x1},
    {1252, 1200, "fr_BE", 0x1},
    {1252, 1200, "bg_BG", 0x1},
    {1252, 1200, "pt_BR", 0x1},
    {1252, 1200, "fr_CA", 0x1},
    {1252, 1200, "en_CA", 0x1},
    {1252, 1200, "da_DK", 0x1},
    {1252, 1200, "fi_FI", 0x1},
    {1252, 1200, "fr_FR", 0x1},
    {1252, 1200, "fr", 0x1},
    {1252, 1200, "de_DE", 0x1},
    {1252, 1200, "is_IS", 0x1},
    {1252, 1200, "en_IE", 0x1},
    {1252, 1200, "it", 0x1},
    {1252, 1200, "it_IT", 0x1},
    {1252, 1200, "es_LatinAmerica", 0x1},
    {1252, 1200, "nl_NL", 0x1},
    {1252, 1200, "en_NZ", 0x1},
    {1252, 1200, "no_NO", 0x1},
    {1252, 1200, "pt_PT", 0x1},
    {1252, 1200, "en_ZA", 0x1},
    {1252, 1200, "es_ES", 0x1},
    {1252, 1200, "sv_SE", 0x1},
    {1252, 1200, "fr_CH", 0x1},
    {1252, 1200, "de_CH", 0x1},
    {1252, 1200, "it_CH", 0x1},
    {1252, 1200, "en_GB", 0x1},
    {1253, 1200, "gr_GR", 0x1},
    {1254, 1200, "tr_TR", 0x1},
    {1255, 1200, "iw_IL", 0x1},
    {1258, 1200, "vi_VN", 0x1},
    {1364, 1200, "ko_KR", 0x1},
    {1386, 1386, "zh_CN", 0x1},
    {1381, 1381, "zh_CN", 0x1},
    {1383, 1382, "zh_CNi.hp15CN", 0x8},
    {1383, 1382, "zh", 0x10},
    {1383, 1382, "zh_CN.eucCN", 0x80},
    {1383, 1383, "zh_CN", 0x1C},
    {1386, 1386, "Zh_CN.GBK", 0x4},
    {5039, 1351, "ja_JP.SJIS", 0x8},
    {5050, 1200, "ja_JP.EUC", 0x80},
    {5050, 1200, "ja_JP", 0x86},
    {5050, 1200, "ja_JP.eucJP", 0x88},
    {5050, 1200, "ja", 0x90},
    {0, 0, nullptr, 0},
};

// Each row gives a mixed CCSID, its single-byte part and its double-byte part: 943 splits into 897
// and 941. No mixed CCSID occurs twice, so the row order does not matter, but the zero row must
// stay last because the search stops on it.
const ocnvftMixedRow gamixedDecomp[] = {
    {934, 891, 926},    {949, 1088, 951},  {1363, 1126, 1362}, {932, 897, 301},    {936, 903, 928},
    {938, 904, 927},    {944, 1040, 926},  {942, 1041, 301},   {943, 897, 941},    {946, 1042, 928},
    {948, 1043, 927},   {950, 1114, 947},  {954, 895, 13488},  {964, 367, 13488},  {970, 367, 971},
    {1381, 1115, 1380}, {1383, 367, 1382}, {1386, 1114, 1385}, {5039, 1041, 1351}, {1208, 1208, 1200},
    {930, 290, 16684},  {0, 0, 0},
};

// The IBM- rows give the same number that ocnvftCodeSet2Ccsid would read from the digits after the
// prefix. UTF-8 has no such digits and resolves to 1208 only through its row. The row with the
// null name ends the search.
const ocnvftCodesetRow gacodeset2ccsid[] = {
    {819, "IBM-819"}, {1252, "IBM-1252"}, {1208, "UTF-8"},  {923, "IBM-923"}, {932, "IBM-932"},
    {934, "IBM-934"}, {943, "IBM-943"},   {949, "IBM-949"}, {950, "IBM-950"}, {0, nullptr},
};

const ocnvftSubstRow gasubstituteCP[] = {
    {941, 943, 943},   {301, 932, 932}, {947, 950, 950},    {951, 949, 949},    {954, 5050, 5050},
    {964, 964, 964},   {971, 970, 970}, {1380, 1381, 1381}, {1382, 1383, 1383}, {1385, 1386, 1386},
    {895, 5050, 5050}, {891, 934, 934}, {0, 0, 0},
};

// Numbers read as the C library's atoi reads them: leading blanks and digits,
// 0 when there are none.
static int _cnvftAtoi(const char* pzc)
{
    // Reading stops at the first character that is not part of the number, so "897,301" gives 897.
    // ocnvftInitMixedDecompFinder relies on this to read the part before the comma without cutting
    // the string.
    long l = std::strtol(pzc, nullptr, 10);
    // Where long is wider than int, a plain cast could wrap a huge number into a small, plausible
    // one. Clamping keeps it out of the 16-bit range, so that _cnvftCcsid still rejects it.
    return l < INT_MIN ? INT_MIN : l > INT_MAX ? INT_MAX : static_cast<int>(l);
}

// A CCSID of the locale file. A number that no 16-bit CCSID holds reads as no
// number at all: cut to 16 bits, 70000 would quietly name CCSID 4464.
static uint16_t _cnvftCcsid(const char* pzc)
{
    int i = _cnvftAtoi(pzc);
    // Zero and negative numbers also give 0, and the init functions take 0 as "not a CCSID". The
    // highest number accepted is 65535.
    return i > 0 && i <= UINT16_MAX ? static_cast<uint16_t>(i) : 0;
}

// Null until ocnvftInitUserLocaleFinder has built a table. The rows own their locale names, which
// _cnvftFreeLocaleUser releases together with the array.
ocnvftLocaleRow* gaLocalFinderUser = nullptr;
// Holds numbers only, so a plain free of the array is enough. ocnvftDecomposeMixed reads it, and
// through that function so does the building of the user locale table.
ocnvftMixedRow* gamixedDecompUser = nullptr;
// Its rows own their code-set names, as those of the user locale table do; _cnvftFreeCodesetUser
// releases both the names and the array.
ocnvftCodesetRow* gacodesetUser = nullptr;

// Returns a pointer into the table itself, so a row of the user table is valid only until that
// table is rebuilt. The name must match exactly, case included: on platform 0x4 "en_US" finds 819
// but "En_US" finds 850.
static const ocnvftLocaleRow* _cnvftFindLocale(const ocnvftLocaleRow* prow, const char* pzcLocale, uint32_t ulPlatform)
{
    // A null table is accepted and simply finds nothing, which spares callers a check when no user
    // table exists. The platform is a bit mask, so one common bit is enough: 0x86 serves the
    // platforms 0x80, 0x4 and 0x2. A platform of 0 matches no row.
    for (; prow != nullptr && prow->pzcLocale != nullptr; prow++)
        if ((prow->ulPlatform & ulPlatform) != 0 && std::strcmp(prow->pzcLocale, pzcLocale) == 0)
            return prow;
    return nullptr;
}

// Gives the code page and the double-byte CCSID of a locale on a platform. When neither table has
// a matching row it returns OCNVFT_E_NOT_FOUND with both outputs set to 0, so the caller never
// sees values left over from an earlier call.
int32_t ocnvftGetCCSIDFromLocale(const char* pzcLocale, uint32_t ulPlatform, uint16_t* pusCodePage,
                                 uint16_t* pusDbcs) noexcept
{
    OASSERT(pusCodePage != NULL && pusDbcs != NULL);
    // A null, an empty and a "C" locale are all looked up as en_US. The result still depends on
    // the platform: 0x1 gives 1252 and 0x4 gives 819 from the built-in table. A platform without
    // an en_US row, such as 0x20, still ends in "not found".
    if (pzcLocale == nullptr || pzcLocale[0] == '\0' || std::strcmp(pzcLocale, "C") == 0) {
        OMSGS_TRACE("Set Locale to default en_US\n");
        pzcLocale = "en_US";
    }
    *pusCodePage = 0;
    *pusDbcs = 0;
    // The user table comes first, so a user row hides the built-in rows of the same name. A user
    // row for en_US therefore also changes what the default locale resolves to.
    const ocnvftLocaleRow* prow = _cnvftFindLocale(gaLocalFinderUser, pzcLocale, ulPlatform);
    if (prow == nullptr)
        prow = _cnvftFindLocale(gaLocaleFinder, pzcLocale, ulPlatform);
    if (prow == nullptr)
        return OCNVFT_E_NOT_FOUND;
    *pusCodePage = prow->usCodePage;
    *pusDbcs = prow->usDbcs;
    return 0;
}

// Stops at the first row whose mixed CCSID is 0, so 0 itself can never be found and a table must
// have no gaps. A null table finds nothing.
static const ocnvftMixedRow* _cnvftFindMixed(const ocnvftMixedRow* prow, uint16_t ccsid)
{
    for (; prow != nullptr && prow->usMixed != 0; prow++)
        if (prow->usMixed == ccsid)
            return prow;
    return nullptr;
}

// Splits a CCSID into its single-byte and double-byte parts. The user table is asked first, then
// the class of the CCSID, and the built-in table only when that class is neither pure single-byte
// nor pure double-byte. On failure the outputs are left untouched, so a caller that ignores the
// return code must set them beforehand.
int32_t ocnvftDecomposeMixed(uint16_t ccsid, uint16_t* pusSbcs, uint16_t* pusDbcs) noexcept
{
    // Because this search precedes the class check, a user row can give a split even to a CCSID
    // that would otherwise count as pure.
    const ocnvftMixedRow* prow = _cnvftFindMixed(gamixedDecompUser, ccsid);
    if (prow == nullptr) {
        // A pure single- or double-byte CCSID is its own part.
        switch (ocharGetFlagCcsid(ccsid) & OCHAR_F_CLASS) {
        case OCHAR_F_SBCS:
            *pusSbcs = ccsid;
            *pusDbcs = 0;
            return 0;
        case OCHAR_F_DBCS:
            *pusSbcs = 0;
            *pusDbcs = ccsid;
            return 0;
        // Leaves prow null when the built-in table has no row either, and the check below turns
        // that into OCNVFT_E_DECOMPOSE.
        default: prow = _cnvftFindMixed(gamixedDecomp, ccsid);
        }
    }
    if (prow == nullptr)
        return OCNVFT_E_DECOMPOSE;
    *pusSbcs = prow->usSbcs;
    *pusDbcs = prow->usDbcs;
    return 0;
}

// The comparison is case-sensitive: "utf-8" does not find the "UTF-8" row. As in the other
// searches, a null table finds nothing and the first matching row wins.
static const ocnvftCodesetRow* _cnvftFindCodeset(const ocnvftCodesetRow* prow, const char* pzcCodeset)
{
    for (; prow != nullptr && prow->pzcCodeset != nullptr; prow++)
        if (std::strcmp(prow->pzcCodeset, pzcCodeset) == 0)
            return prow;
    return nullptr;
}

// Tries the user table, then the built-in one, then the number after an "IBM-" prefix. "IBM-1047"
// has no built-in row, for example, and gives 1047 through the prefix when no user row names it.
uint16_t ocnvftCodeSet2Ccsid(const char* pzcCodeset) noexcept
{
    OASSERT(pzcCodeset != NULL);
    uint16_t usCcsid = 0;
    const ocnvftCodesetRow* prow = _cnvftFindCodeset(gacodesetUser, pzcCodeset);
    if (prow == nullptr)
        prow = _cnvftFindCodeset(gacodeset2ccsid, pzcCodeset);
    if (prow != nullptr)
        usCcsid = prow->usCcsid;
    else if (std::strlen(pzcCodeset) > 4 && std::strncmp(pzcCodeset, "IBM-", 4) == 0)
        usCcsid = static_cast<uint16_t>(_cnvftAtoi(pzcCodeset + 4));
    // A result of 0 means failure and is reported with the code-set name. This covers an unknown
    // name without the prefix, the bare "IBM-", which the length test keeps from being parsed, and
    // a prefix followed by no digits, as in "IBM-abc".
    return usCcsid != 0 ? usCcsid : orcFail(uint16_t{0}, vrku444e, pzcCodeset);
}

uint16_t ocnvftSubstExternal(uint16_t ccsid) noexcept
{
    for (const ocnvftSubstRow* prow = gasubstituteCP; prow->usCcsid != 0; prow++)
        if (prow->usCcsid == ccsid)
            return prow->usExternal;
    return ccsid;
}

// Works like ocnvftSubstExternal but reads the internal column. As the two columns agree at
// present, both functions give the same results; they part only once a row gets different values.
uint16_t ocnvftSubstInternal(uint16_t ccsid) noexcept
{
    for (const ocnvftSubstRow* prow = gasubstituteCP; prow->usCcsid != 0; prow++)
        if (prow->usCcsid == ccsid)
            return prow->usInternal;
    return ccsid;
}

// Searches the external column and returns the first CCSID that maps to it. The way back is not
// exact for 5050, which both 954 and 895 map to: 895 becomes 5050, and 5050 comes back as 954
// because that row stands first. Moving these rows would change the answer.
uint16_t ocnvftSubstFromExternal(uint16_t ccsid) noexcept
{
    for (const ocnvftSubstRow* prow = gasubstituteCP; prow->usCcsid != 0; prow++)
        if (prow->usExternal == ccsid)
            return prow->usCcsid;
    return ccsid;
}

// ---------------------------------------------------------------------------
// User tables, built at start-up from the sections of the locale file. Each
// replaces the one built before, if any.

static void _cnvftFreeLocaleUser()
{
    // Without a table there is no first row to read, so the loop below must not be entered.
    if (gaLocalFinderUser == nullptr)
        return;
    // The walk ends at the first null name. That also holds for a table whose building broke off
    // early, since its unused rows are still zero from calloc.
    for (ocnvftLocaleRow* prow = gaLocalFinderUser; prow->pzcLocale != nullptr; prow++)
        std::free(const_cast<char*>(prow->pzcLocale));
    // The array goes last, because the loop above still reads the name pointers from it.
    std::free(gaLocalFinderUser);
    // With the pointer null, the lookups go straight to the built-in table and a second call does
    // nothing.
    gaLocalFinderUser = nullptr;
}

// Frees the names first and then the array, in the same way as _cnvftFreeLocaleUser and with the
// same dependence on a null name in the last row.
static void _cnvftFreeCodesetUser()
{
    if (gacodesetUser == nullptr)
        return;
    for (ocnvftCodesetRow* prow = gacodesetUser; prow->pzcCodeset != nullptr; prow++)
        std::free(const_cast<char*>(prow->pzcCodeset));
    std::free(gacodesetUser);
    gacodesetUser = nullptr;
}

// The text of a section value (an ochar string), "" for none.
static const char* _cnvftValueText(uintptr_t ulValue)
{
    // Dictionary values arrive as plain integers that carry a pointer. Both a missing string and
    // one without a buffer become "", so callers can search, parse or copy the result without a
    // null check.
    auto* pchar = reinterpret_cast<const ochar*>(ulValue);
    if (pchar == nullptr || pchar->data.pcBuffer == nullptr)
        return "";
    return ocharGetBuffer(pchar);
}

// Shared ending for failed allocations: it traces which table was being built, then reports
// vrku430e with OCNVFT_E_CREATE. The result must be returned or kept, otherwise the init function
// would go on as if the memory were there.
[[nodiscard]] static int32_t _cnvftNoMemory(const char* pzcTrace)
{
    OMSGS_TRACE("%s", pzcTrace);
    return orcFail(OCNVFT_E_CREATE, vrku430e);
}

// Rebuilds the user table of mixed CCSIDs from a dictionary whose keys are the CCSIDs as text.
// Entries with an unusable key are skipped and do not make the call fail. If the allocation fails,
// the old table is already gone and only the built-in splits remain.
int32_t ocnvftInitMixedDecompFinder(ostrdict* pstrdict) noexcept
{
    OASSERT(pstrdict != NULL);
    uint32_t ulCount = ostrdictGetCount(pstrdict);
    std::free(gamixedDecompUser);
    // The extra row is the terminator: calloc leaves it zero and the loop never writes it, as it
    // fills at most ulCount rows.
    gamixedDecompUser = static_cast<ocnvftMixedRow*>(std::calloc(ulCount + 1, sizeof(ocnvftMixedRow)));
    if (gamixedDecompUser == nullptr)
        return _cnvftNoMemory("Erreur d'allocation memoire de la table gaMixedDecompUser.\n");
    OMSGS_TRACE("Nombre elements dictionnaire locales utilisateur : %d\n", static_cast<int>(ulCount));

    // Moves on only after a row has been written, so skipped entries leave spare zero rows at the
    // end and not a gap in the middle, which would cut the search short.
    ocnvftMixedRow* prow = gamixedDecompUser;
    odictCursor cursor;
    uintptr_t ulKey, ulValue;
    for (odictCursorInit(&cursor, pstrdict->pdict); odictCursorGet(&cursor, &ulKey, &ulValue);
         odictCursorNext(&cursor)) {
        // A key of 0 cannot be stored, because a zero in this field marks the end of the table.
        uint16_t usMixed = _cnvftCcsid(reinterpret_cast<const char*>(ulKey));
        if (usMixed == 0)
            continue;
        // mixed=SBCS[,DBCS]; without a DBCS part the double bytes are UTF-16.
        const char* pzcValue = _cnvftValueText(ulValue);
        const char* pzcComma = std::strchr(pzcValue, ',');
        prow->usMixed = usMixed;
        prow->usSbcs = _cnvftCcsid(pzcValue);
        // Key 943 with "897,941" gives 897 and 941; with "897" alone the double-byte part is
        // UTF-16. A comma with no number after it gives 0, not UTF-16, since only a missing comma
        // selects the default.
        prow->usDbcs = pzcComma != nullptr ? _cnvftCcsid(pzcComma + 1) : OCNVFT_CCSID_UTF16;
        prow++;
    }
    odictCursorDestroy(&cursor);
    return 0;
}

// Rebuilds the user code-set table. The dictionary has the CCSID as its key and the name as its
// value, while the lookup goes from name to CCSID. Should two entries carry the same name, the one
// the cursor delivers first wins.
int32_t ocnvftInitCodesetFinder(ostrdict* pstrdict) noexcept
{
    OASSERT(pstrdict != NULL);
    uint32_t ulCount = ostrdictGetCount(pstrdict);
    _cnvftFreeCodesetUser();
    gacodesetUser = static_cast<ocnvftCodesetRow*>(std::calloc(ulCount + 1, sizeof(ocnvftCodesetRow)));
    if (gacodesetUser == nullptr)
        return _cnvftNoMemory("Erreur d'allocation memoire de la table gacodesetUser.\n");
    OMSGS_TRACE("Nombre elements dictionnaire codeset backup : %d\n", static_cast<int>(ulCount));

    ocnvftCodesetRow* prow = gacodesetUser;
    odictCursor cursor;
    uintptr_t ulKey, ulValue;
    int32_t iRc = 0;
    for (odictCursorInit(&cursor, pstrdict->pdict); odictCursorGet(&cursor, &ulKey, &ulValue);
         odictCursorNext(&cursor)) {
        uint16_t usCcsid = _cnvftCcsid(reinterpret_cast<const char*>(ulKey));
        if (usCcsid == 0)
            continue;
        // The row keeps its own copy of the name, so the table does not depend on the dictionary
        // once it is built. A missing value is stored as "", which is not null and so does not end
        // the table.
        char* pzcCodeset = strdup(_cnvftValueText(ulValue));
        if (pzcCodeset == nullptr) {
            iRc = _cnvftNoMemory("Erreur d'allocation memoire de la table gacodesetUser.\n");
            // Leaves the loop without returning, so that the cursor is still destroyed. The rows
            // written so far stay in use, and the zero rows after them end the table.
            break;
        }
        // The row is filled only after the copy has succeeded; a failure therefore never leaves a
        // row with a CCSID but no name.
        prow->usCcsid = usCcsid;
        prow->pzcCodeset = pzcCodeset;
        prow++;
    }
    odictCursorDestroy(&cursor);
    return iRc;
}

// Rebuilds the user locale table from entries of the form locale=CCSID. The double-byte CCSID is
// worked out here and stored in the row, so rebuilding the mixed table later does not change
// locale rows that already exist.
int32_t ocnvftInitUserLocaleFinder(ostrdict* pstrdict) noexcept
{
    // No dictionary counts as success and keeps the table built before, if there is one. An empty
    // dictionary, in contrast, replaces it with a table that has no rows.
    if (pstrdict == nullptr)
        return 0;
    uint32_t ulCount = ostrdictGetCount(pstrdict);
    _cnvftFreeLocaleUser();
    gaLocalFinderUser = static_cast<ocnvftLocaleRow*>(std::calloc(ulCount + 1, sizeof(ocnvftLocaleRow)));
    if (gaLocalFinderUser == nullptr)
        return _cnvftNoMemory("Erreur d'allocation memoire de la table gpaUserLocaleFinder.\n");
    OMSGS_TRACE("Nombre elements dictionnaire locales utilisateur : %d\n", static_cast<int>(ulCount));

    ocnvftLocaleRow* prow = gaLocalFinderUser;
    odictCursor cursor;
    uintptr_t ulKey, ulValue;
    int32_t iRc = 0;
    for (odictCursorInit(&cursor, pstrdict->pdict); odictCursorGet(&cursor, &ulKey, &ulValue);
         odictCursorNext(&cursor)) {
        const char* pzcName = reinterpret_cast<const char*>(ulKey);
        uint16_t usCodePage = _cnvftCcsid(_cnvftValueText(ulValue));
        // Unlike the two other init functions, which skip an entry with a bad number, this one
        // stops and reports an error. The locales read before it stay in the table, those after it
        // are not loaded.
        if (usCodePage == 0) {
            OMSGS_TRACE("Erreur ocnvftDecomposeMixed(): ccsid associated to %s is not numeric\n", pzcName);
            iRc = OCNVFT_E_CREATE;
            break;
        }
        char* pzcLocale = strdup(pzcName);
        if (pzcLocale == nullptr) {
            iRc = _cnvftNoMemory("Erreur d'allocation memoire de chaine pPtr->pzcLocale.\n");
            break;
        }
        // A CCSID that cannot be split keeps UTF-16 for its double bytes, like
        // one whose DBCS part is 0: the row is complete either way.
        uint16_t usSbcs = 0, usDbcs = 0;
        // A CCSID that cannot be split leaves both parts 0, handled below.
        (void)ocnvftDecomposeMixed(usCodePage, &usSbcs, &usDbcs);
        prow->usCodePage = usCodePage;
        // A pure single-byte code page such as 819, unless the user table splits it, yields a
        // double-byte part of 0 and so gets UTF-16. For 943 the built-in split supplies 941.
        prow->usDbcs = usDbcs != 0 ? usDbcs : OCNVFT_CCSID_UTF16;
        prow->pzcLocale = pzcLocale;
        // All platform bits are set, so a user locale matches on every platform whose mask is not
        // 0.
        prow->ulPlatform = 0xFFFFFFFF;
        prow++;
    }
    odictCursorDestroy(&cursor);
    return iRc;
}
