// Parmlib members and fields: one static record of every member holding its fields
// with their compiled-in defaults, an accessor per member that maps a field
// number to its storage, and the description tables of the field listing.
#include "vrkparm.h"

#include <cctype>

// Turns a 32-bit id into the address of a parmlib field and prints fields by the same ids. The
// upper 16 bits pick an entry of Gaparmlink, the lower 16 bits go to that member's accessor, and
// the accessor answers with a pointer into the shared _parmlib record. parmCsectTrace walks a
// description table, fetches each id through parmGet and hands the address to parmPrint with the
// type and length of the table. Nothing checks these against the storage, so a field's
// declaration, its accessor case and its table entry have to be changed together.
struct _parmAuttimeFields
{
    float f1_REOPGTS = 0;
    float f2_REOPGIX = 0;
    float f3_SAVPGTS = 0;
    float f4_CHGPGIX = 0;
    int32_t f5_NBPAGDIC = 0;
    int32_t f6_PERMESTI = 0;
    float f7_LIMDPART = 0;
    int32_t f8_PARAPART = 0;
    float f9_COEFPARA = 0;
    int32_t f10_NBERCSTP = 0;
    int32_t f11_NBSVESTP = 0;
    int32_t f12_NBLPIXWF = 0;
    int32_t f13_WRUNPRI = 0;
    int32_t f14_WRUNSEC = 0;
    int32_t f15_MAXPART = 0;
    int32_t f16_PAGECART = 0;
    int32_t f17_MINPGIIC = 0;
    int32_t f18_DEPTHMAX = 0;
    int32_t f19_TMAXIPRO = 0;
    int32_t f20_NBEXTENT = 0;
    int32_t f21_SZEXTENT = 0;
    int32_t f22_SMALLOBJ = 0;
    int32_t f26_NBERRBLD = 0;
    char f27_AUVSCLST[44] = {};
    char f28_AUVSPAT1[44] = {};
    char f29_AUVSPAT2[44] = {};
    char f30_DELAYAOL[8] = {};
    char f31_TIMEB2AN[6] = {};
    char f32_TIMEB2TR[6] = {};
    char f33_VALIDTME[6] = {};
    char f34_CORRECTM[6] = {};
    int32_t f35_NBANALYS = 0;
    char f38_RECKEEP[1] = {};
    int32_t f39_MAXRO = 0;
    char f40_DRAIN[7] = {};
    int32_t f41_DELAY = 0;
    int32_t f42_RGMAXSZE = 0;
    int32_t f43_AVRGREC = 0;
    int32_t f44_PSECQTY = 0;
    char f45_FASTSWIT[1] = {};
    int32_t f46_DRAINWAI = 0;
    int32_t f47_RETRY = 0;
    int32_t f48_RETRYDEL = 0;
    int32_t f49_MAXALTER = 0;
    int32_t f50_NBMSGALT = 0;
    char f51_RESETDBD[1] = {};
};

// Character fields start as zero bytes, and a longer one left that way, such as the 44 bytes of
// f2_SCUNMOD, prints as an empty text after its label.
struct _parmOptgenFields
{
    char f1_TRANSLAT[1] = {};
    char f2_SCUNMOD[44] = {};
};

struct _parmQuavsmigFields
{
    char f1_QUAVSMIG[6] = {};
};

// The number in a field name is its field number in the ids. The numbers have gaps (3 is followed
// by 5, then 12), and asmOptsort answers a missing one with none, so fields cannot be reached by
// counting members.
struct _parmOptsortFields
{
    int32_t f1_CASRAM = 0;
    int32_t f2_MAXSORT = 0;
    int32_t f3_LOWMEM = 0;
    int32_t f5_SIZE = 0;
    int32_t f12_WRKSPACE = 0;
    int32_t f14_SRTVNBRE = 0;
    int32_t f16_WRKMXPR = 0;
    int32_t f17_SRTVSMIN = 0;
    int32_t f18_SRTVSMAX = 0;
    int32_t f19_LIMUNIT = 0;
    char f21_SORTCLAS[8] = {};
    char f23_WRKTUNIT[8] = {};
    int32_t f24_WRKUNTSW = 0;
    int32_t f26_MAXTUNIT = 0;
};

struct _parmOptacmdFields
{
    int32_t f1_WAITUNIT = 0;
    int32_t f2_WAITQTY = 0;
    int32_t f3_WAITQTYM = 0;
};

// The character fields are fixed-size arrays without room for a terminator: f5_VERSION holds
// exactly '6', '1', '0' and f7_QCAT is filled up with blanks. Whoever reads them must bound the
// read by the field's length, as parmPrint does with the table's length.
struct _parmOptdb2Fields
{
    char f1_PLANOBJT[8] = {};
    int32_t f2_MAXPRIQT = 0;
    int32_t f3_MAXSECQT = 0;
    char f4_DSNEXIT[44] = {};
    char f5_VERSION[3] = {'6', '1', '0'};
    char f6_VCAT[8] = {};
    char f7_QCAT[5] = {'O', 'F', 'F', ' ', ' '};
    char f8_IDDELIM[1] = {'"'};
    char f9_STRDELIM[1] = {'\''};
    char f10_DECIMSEP[1] = {'.'};
    // A control character, not a printable one, so the listing shows it in hexadecimal as x'01'.
    char f11_MIXSITE[1] = {'\x01'};
    int32_t f12_MINSECQT = 0;
    char f13_PERMVOL[1] = {};
    char f14_SQLACCES[1] = {};
    char f15_DCLSTS[8] = {};
    char f16_DCLSIX[8] = {};
    char f17_DISPLUSR[7] = {'Q', 'U', 'A', 'L', 'A', 'D', 'M'};
};

// Mixes fixed character fields with two counted texts. Each counted text takes two field numbers,
// one for its length and one for its text pointer, which is why the member names go from f9 to f11
// and from f11 to f13.
struct _parmOptunlFields
{
    char f1_ULSEDB2[3] = {};
    char f2_ULLOCK[3] = {'Y', 'E', 'S'};
    char f3_ULQSCE[3] = {'Y', 'E', 'S'};
    char f4_ULNULL[4] = {'0', '0', 'F', 'F'};
    char f5_ULDATE[1] = {'C'};
    char f6_ULTIME[1] = {'A'};
    char f7_ULTMSTP[2] = {'S', 'B'};
    char f8_ULPIC[7] = {'-', 'L', 'E', 'A', 'D', '.', ' '};
    // The length is kept apart from the text and has to be changed with it: "REPLACE RESUME NO" is
    // 17 characters, "RESUME YES" below is 10. parmPrint prints as many characters as the length
    // says, up to a terminator.
    parmCountedText f9_ULOPTLDT = {17, "REPLACE RESUME NO"};
    parmCountedText f11_ULOPTLDP = {10, "RESUME YES"};
    char f13_ULDEGREE[3] = {'A', 'N', 'Y'};
    int16_t f14_NULLPOS = 0;
    char f16_UNLSCHEM[1] = {'A'};
    int32_t f17_UNLZLRC = 0;
    char f18_UNLDDNR[8] = {};
    char f19_ULMASK[4] = {'*', '.', '*', ' '};
    char f20_ULQSCEBH[1] = {'F'};
};

// The field numbers jump from 5 to 7, 9 and 14; asmOptrgol has no case for those between.
struct _parmOptrgolFields
{
    char f1_DSNCATCH[44] = {};
    char f2_DELAYL[8] = {};
    char f3_DELAYM[8] = {};
    char f4_DELAYS[8] = {};
    char f5_DSNCOM[44] = {};
    char f7_AUTMAJOR[8] = {};
    char f9_ALCSPACE[3] = {};
    char f14_DSNSYNC[44] = {};
    int32_t f15_MAXQTLOG = 0;
    char f16_PCONLINE[40] = {};
};

struct _parmOptrgarFields
{
    int32_t f1_MAXTAPE = 0;
    int32_t f2_IICSIZE = 0;
};

// Fields 19 and 20 carry the same name, so only the number tells them apart, here as in the
// accessor and the table.
struct _parmOptloadFields
{
    int32_t f8_VBUFNBRE = 0;
    char f14_SYSPRINT[8] = {};
    int32_t f18_NBPGEXTR = 0;
    int32_t f19_LDSERRLM = 0;
    int32_t f20_LDSERRLM = 0;
    int32_t f21_VBUFSIZE = 0;
};

// The int16_t fields must keep this width as long as their table entries say PARM_TYPE_INT16,
// because parmPrint reads exactly two bytes at the address it is given.
struct _parmOptdb2iFields
{
    char f1_DECPDE[1] = {};
    char f2_DECPGRA[1] = {};
    char f3_DECPCHAR[8] = {};
    char f4_DECPDL[1] = {};
    char f5_DECPSDL[1] = {};
    char f6_DECPSSID[4] = {};
    char f7_DECPLANG[8] = {};
    char f8_DECPDATE[5] = {'I', 'S', 'O', ' ', ' '};
    char f9_DECPDLEN[1] = {};
    char f10_DECPTIME[5] = {'I', 'S', 'O', ' ', ' '};
    char f11_DECPTLEN[1] = {};
    char f12_DECPAR[1] = {};
    char f13_DECPDRUL[1] = {};
    int16_t f14_DECPSID = 850;
    int16_t f15_DECPMID = 0;
    int16_t f16_DECPGID = 0;
    char f17_DECPSQL[1] = {};
    char f18_DECPDSD[1] = {};
    int16_t f19_DECPASID = 850;
    int16_t f20_DECPAMID = 0;
    int16_t f21_DECPAGID = 0;
    char f22_DECPENS[1] = {};
    char f23_DECPCMP[1] = {};
    char f24_DECPLCTP[50] = {};
    int16_t f25_DECPUSID = 850;
    int16_t f26_DECPUMID = 1208;
    int16_t f27_DECPUGID = 1200;
    char f28_DECPAPSC[7] = {};
};

struct _parmOptdfsmsFields
{
    char f1_QSBUFNO[1] = {};
    int16_t f2_VSBUFND = 0;
    char f3_DFSIGDCB[1] = {};
};

// The parmlib: one record of every member, written by the configuration's
// user defaults and the start-up before any thread, read afterwards.
struct _parmLibrary
{
    _parmAuttimeFields auttime;
    _parmOptgenFields optgen;
    _parmQuavsmigFields quavsmig;
    _parmOptsortFields optsort;
    _parmOptacmdFields optacmd;
    _parmOptdb2Fields optdb2;
    _parmOptunlFields optunl;
    _parmOptrgolFields optrgol;
    _parmOptrgarFields optrgar;
    _parmOptloadFields optload;
    _parmOptdb2iFields optdb2i;
    _parmOptdfsmsFields optdfsms;
};
// Private to this source file: other code reaches the fields only through the pointers that the
// accessors and parmGet hand out. Those pointers stay valid for the whole run and must not be
// freed, and a write through one changes the value for every later reader.
static _parmLibrary _parmlib;

// Takes the field number by address to fit the procAccess entry of Gaparmlink, and reads it
// without a null check; parmGet passes the address of a local. The void pointer carries no type,
// so the caller must know from the description table whether it leads to a float, an int32_t or
// characters.
void* asmAuttime(const int* piField)
{
    switch (*piField) {
    case 1: return &_parmlib.auttime.f1_REOPGTS;
    case 2: return &_parmlib.auttime.f2_REOPGIX;
    case 3: return &_parmlib.auttime.f3_SAVPGTS;
    case 4: return &_parmlib.auttime.f4_CHGPGIX;
    case 5: return &_parmlib.auttime.f5_NBPAGDIC;
    case 6: return &_parmlib.auttime.f6_PERMESTI;
    case 7: return &_parmlib.auttime.f7_LIMDPART;
    case 8: return &_parmlib.auttime.f8_PARAPART;
    case 9: return &_parmlib.auttime.f9_COEFPARA;
    case 10: return &_parmlib.auttime.f10_NBERCSTP;
    case 11: return &_parmlib.auttime.f11_NBSVESTP;
    case 12: return &_parmlib.auttime.f12_NBLPIXWF;
    case 13: return &_parmlib.auttime.f13_WRUNPRI;
    case 14: return &_parmlib.auttime.f14_WRUNSEC;
    case 15: return &_parmlib.auttime.f15_MAXPART;
    case 16: return &_parmlib.auttime.f16_PAGECART;
    case 17: return &_parmlib.auttime.f17_MINPGIIC;
    case 18: return &_parmlib.auttime.f18_DEPTHMAX;
    case 19: return &_parmlib.auttime.f19_TMAXIPRO;
    case 20: return &_parmlib.auttime.f20_NBEXTENT;
    case 21: return &_parmlib.auttime.f21_SZEXTENT;
    case 22: return &_parmlib.auttime.f22_SMALLOBJ;
    // The numbers 23 to 25 have no case, and neither have 36 and 37 further down; they fall to the
    // default and give none.
    case 26: return &_parmlib.auttime.f26_NBERRBLD;
    case 27: return _parmlib.auttime.f27_AUVSCLST;
    case 28: return _parmlib.auttime.f28_AUVSPAT1;
    case 29: return _parmlib.auttime.f29_AUVSPAT2;
    case 30: return _parmlib.auttime.f30_DELAYAOL;
    case 31: return _parmlib.auttime.f31_TIMEB2AN;
    case 32: return _parmlib.auttime.f32_TIMEB2TR;
    case 33: return _parmlib.auttime.f33_VALIDTME;
    case 34: return _parmlib.auttime.f34_CORRECTM;
    case 35: return &_parmlib.auttime.f35_NBANALYS;
    case 38: return _parmlib.auttime.f38_RECKEEP;
    case 39: return &_parmlib.auttime.f39_MAXRO;
    case 40: return _parmlib.auttime.f40_DRAIN;
    case 41: return &_parmlib.auttime.f41_DELAY;
    case 42: return &_parmlib.auttime.f42_RGMAXSZE;
    case 43: return &_parmlib.auttime.f43_AVRGREC;
    case 44: return &_parmlib.auttime.f44_PSECQTY;
    case 45: return _parmlib.auttime.f45_FASTSWIT;
    case 46: return &_parmlib.auttime.f46_DRAINWAI;
    case 47: return &_parmlib.auttime.f47_RETRY;
    case 48: return &_parmlib.auttime.f48_RETRYDEL;
    case 49: return &_parmlib.auttime.f49_MAXALTER;
    case 50: return &_parmlib.auttime.f50_NBMSGALT;
    case 51: return _parmlib.auttime.f51_RESETDBD;
    // None is the only sign of an unknown field number. parmGet passes it on, and parmCsectTrace
    // leaves the field out.
    default: return nullptr;
    }
}

void* asmOptgen(const int* piField)
{
    switch (*piField) {
    case 1: return _parmlib.optgen.f1_TRANSLAT;
    case 2: return _parmlib.optgen.f2_SCUNMOD;
    default: return nullptr;
    }
}

void* asmQuavsmig(const int* piField)
{
    switch (*piField) {
    case 1: return _parmlib.quavsmig.f1_QUAVSMIG;
    default: return nullptr;
    }
}

// The cases are the field numbers, not positions in the struct: 12 gives f12_WRKSPACE, although
// that is the fifth member.
void* asmOptsort(const int* piField)
{
    switch (*piField) {
    case 1: return &_parmlib.optsort.f1_CASRAM;
    case 2: return &_parmlib.optsort.f2_MAXSORT;
    case 3: return &_parmlib.optsort.f3_LOWMEM;
    case 5: return &_parmlib.optsort.f5_SIZE;
    case 12: return &_parmlib.optsort.f12_WRKSPACE;
    case 14: return &_parmlib.optsort.f14_SRTVNBRE;
    case 16: return &_parmlib.optsort.f16_WRKMXPR;
    case 17: return &_parmlib.optsort.f17_SRTVSMIN;
    case 18: return &_parmlib.optsort.f18_SRTVSMAX;
    case 19: return &_parmlib.optsort.f19_LIMUNIT;
    case 21: return _parmlib.optsort.f21_SORTCLAS;
    case 23: return _parmlib.optsort.f23_WRKTUNIT;
    case 24: return &_parmlib.optsort.f24_WRKUNTSW;
    case 26: return &_parmlib.optsort.f26_MAXTUNIT;
    default: return nullptr;
    }
}

void* asmOptacmd(const int* piField)
{
    switch (*piField) {
    case 1: return &_parmlib.optacmd.f1_WAITUNIT;
    case 2: return &_parmlib.optacmd.f2_WAITQTY;
    case 3: return &_parmlib.optacmd.f3_WAITQTYM;
    default: return nullptr;
    }
}

// Arrays are returned by name and numbers by address; both give the field's first byte, so callers
// treat the two alike.
void* asmOptdb2(const int* piField)
{
    switch (*piField) {
    case 1: return _parmlib.optdb2.f1_PLANOBJT;
    case 2: return &_parmlib.optdb2.f2_MAXPRIQT;
    case 3: return &_parmlib.optdb2.f3_MAXSECQT;
    case 4: return _parmlib.optdb2.f4_DSNEXIT;
    case 5: return _parmlib.optdb2.f5_VERSION;
    case 6: return _parmlib.optdb2.f6_VCAT;
    case 7: return _parmlib.optdb2.f7_QCAT;
    case 8: return _parmlib.optdb2.f8_IDDELIM;
    case 9: return _parmlib.optdb2.f9_STRDELIM;
    case 10: return _parmlib.optdb2.f10_DECIMSEP;
    case 11: return _parmlib.optdb2.f11_MIXSITE;
    case 12: return &_parmlib.optdb2.f12_MINSECQT;
    case 13: return _parmlib.optdb2.f13_PERMVOL;
    case 14: return _parmlib.optdb2.f14_SQLACCES;
    case 15: return _parmlib.optdb2.f15_DCLSTS;
    case 16: return _parmlib.optdb2.f16_DCLSIX;
    case 17: return _parmlib.optdb2.f17_DISPLUSR;
    default: return nullptr;
    }
}

// Fields 9 to 12 cover only two struct members, since a counted text is reached in two halves.
void* asmOptunl(const int* piField)
{
    switch (*piField) {
    case 1: return _parmlib.optunl.f1_ULSEDB2;
    case 2: return _parmlib.optunl.f2_ULLOCK;
    case 3: return _parmlib.optunl.f3_ULQSCE;
    case 4: return _parmlib.optunl.f4_ULNULL;
    case 5: return _parmlib.optunl.f5_ULDATE;
    case 6: return _parmlib.optunl.f6_ULTIME;
    case 7: return _parmlib.optunl.f7_ULTMSTP;
    case 8: return _parmlib.optunl.f8_ULPIC;
    // An odd and even pair: 9 leads to the int16_t length, 10 to the pointer variable that holds
    // the text. parmCsectTrace relies on the text having the number right after the length.
    case 9: return &_parmlib.optunl.f9_ULOPTLDT.sLength;
    // The address of the pointer, not the text itself: a caller has to dereference once more to
    // reach the characters, and can set another text by storing a new pointer here, together with
    // its length in field 9.
    case 10: return &_parmlib.optunl.f9_ULOPTLDT.pzcText;
    case 11: return &_parmlib.optunl.f11_ULOPTLDP.sLength;
    case 12: return &_parmlib.optunl.f11_ULOPTLDP.pzcText;
    case 13: return _parmlib.optunl.f13_ULDEGREE;
    case 14: return &_parmlib.optunl.f14_NULLPOS;
    case 16: return _parmlib.optunl.f16_UNLSCHEM;
    case 17: return &_parmlib.optunl.f17_UNLZLRC;
    case 18: return _parmlib.optunl.f18_UNLDDNR;
    case 19: return _parmlib.optunl.f19_ULMASK;
    case 20: return _parmlib.optunl.f20_ULQSCEBH;
    default: return nullptr;
    }
}

void* asmOptrgol(const int* piField)
{
    switch (*piField) {
    case 1: return _parmlib.optrgol.f1_DSNCATCH;
    case 2: return _parmlib.optrgol.f2_DELAYL;
    case 3: return _parmlib.optrgol.f3_DELAYM;
    case 4: return _parmlib.optrgol.f4_DELAYS;
    case 5: return _parmlib.optrgol.f5_DSNCOM;
    case 7: return _parmlib.optrgol.f7_AUTMAJOR;
    case 9: return _parmlib.optrgol.f9_ALCSPACE;
    case 14: return _parmlib.optrgol.f14_DSNSYNC;
    case 15: return &_parmlib.optrgol.f15_MAXQTLOG;
    case 16: return _parmlib.optrgol.f16_PCONLINE;
    default: return nullptr;
    }
}

void* asmOptrgar(const int* piField)
{
    switch (*piField) {
    case 1: return &_parmlib.optrgar.f1_MAXTAPE;
    case 2: return &_parmlib.optrgar.f2_IICSIZE;
    default: return nullptr;
    }
}

// The first field number is 8; 1 to 7 give none like any other number without a case.
void* asmOptload(const int* piField)
{
    switch (*piField) {
    case 8: return &_parmlib.optload.f8_VBUFNBRE;
    case 14: return _parmlib.optload.f14_SYSPRINT;
    case 18: return &_parmlib.optload.f18_NBPGEXTR;
    case 19: return &_parmlib.optload.f19_LDSERRLM;
    case 20: return &_parmlib.optload.f20_LDSERRLM;
    case 21: return &_parmlib.optload.f21_VBUFSIZE;
    default: return nullptr;
    }
}

// The numbers run from 1 to 28 without a gap. Fields 14 to 16, 19 to 21 and 25 to 27 lead to
// int16_t values, the others to characters.
void* asmOptdb2i(const int* piField)
{
    switch (*piField) {
    case 1: return _parmlib.optdb2i.f1_DECPDE;
    case 2: return _parmlib.optdb2i.f2_DECPGRA;
    case 3: return _parmlib.optdb2i.f3_DECPCHAR;
    case 4: return _parmlib.optdb2i.f4_DECPDL;
    case 5: return _parmlib.optdb2i.f5_DECPSDL;
    case 6: return _parmlib.optdb2i.f6_DECPSSID;
    case 7: return _parmlib.optdb2i.f7_DECPLANG;
    case 8: return _parmlib.optdb2i.f8_DECPDATE;
    case 9: return _parmlib.optdb2i.f9_DECPDLEN;
    case 10: return _parmlib.optdb2i.f10_DECPTIME;
    case 11: return _parmlib.optdb2i.f11_DECPTLEN;
    case 12: return _parmlib.optdb2i.f12_DECPAR;
    case 13: return _parmlib.optdb2i.f13_DECPDRUL;
    case 14: return &_parmlib.optdb2i.f14_DECPSID;
    case 15: return &_parmlib.optdb2i.f15_DECPMID;
    case 16: return &_parmlib.optdb2i.f16_DECPGID;
    case 17: return _parmlib.optdb2i.f17_DECPSQL;
    case 18: return _parmlib.optdb2i.f18_DECPDSD;
    case 19: return &_parmlib.optdb2i.f19_DECPASID;
    case 20: return &_parmlib.optdb2i.f20_DECPAMID;
    case 21: return &_parmlib.optdb2i.f21_DECPAGID;
    case 22: return _parmlib.optdb2i.f22_DECPENS;
    case 23: return _parmlib.optdb2i.f23_DECPCMP;
    case 24: return _parmlib.optdb2i.f24_DECPLCTP;
    case 25: return &_parmlib.optdb2i.f25_DECPUSID;
    case 26: return &_parmlib.optdb2i.f26_DECPUMID;
    case 27: return &_parmlib.optdb2i.f27_DECPUGID;
    case 28: return _parmlib.optdb2i.f28_DECPAPSC;
    default: return nullptr;
    }
}

void* asmOptdfsms(const int* piField)
{
    switch (*piField) {
    case 1: return _parmlib.optdfsms.f1_QSBUFNO;
    case 2: return &_parmlib.optdfsms.f2_VSBUFND;
    case 3: return _parmlib.optdfsms.f3_DFSIGDCB;
    default: return nullptr;
    }
}

// Each entry holds a label, a type, a length, a zero and the id. Labels are padded with blanks to
// eight characters so that the equal signs of the listing line up. The length counts only for
// character and time fields and must not exceed the array, or parmPrint could read into the next
// field: 44 for AUVSCLST is the size of f27_AUVSCLST. The empty entry at the end stops the walk.
const parmCsectEntry tParmCsectAuttime[] = {
    {"REOPGTS ", PARM_TYPE_FLOAT, 1, 0, 0x00001}, {"REOPGIX ", PARM_TYPE_FLOAT, 1, 0, 0x00002},
    {"SAVPGTS ", PARM_TYPE_FLOAT, 1, 0, 0x00003}, {"CHGPGIX ", PARM_TYPE_FLOAT, 1, 0, 0x00004},
    {"NBPAGDIC", PARM_TYPE_INT32, 1, 0, 0x00005}, {"PERMESTI", PARM_TYPE_INT32, 1, 0, 0x00006},
    {"LIMDPART", PARM_TYPE_FLOAT, 1, 0, 0x00007}, {"PARAPART", PARM_TYPE_INT32, 1, 0, 0x00008},
    {"COEFPARA", PARM_TYPE_FLOAT, 1, 0, 0x00009}, {"NBERCSTP", PARM_TYPE_INT32, 1, 0, 0x0000a},
    {"NBSVESTP", PARM_TYPE_INT32, 1, 0, 0x0000b}, {"NBLPIXWF", PARM_TYPE_INT32, 1, 0, 0x0000c},
    {"WRUNPRI ", PARM_TYPE_INT32, 1, 0, 0x0000d}, {"WRUNSEC ", PARM_TYPE_INT32, 1, 0, 0x0000e},
    {"MAXPART ", PARM_TYPE_INT32, 1, 0, 0x0000f}, {"PAGECART", PARM_TYPE_INT32, 1, 0, 0x00010},
    {"MINPGIIC", PARM_TYPE_INT32, 1, 0, 0x00011}, {"DEPTHMAX", PARM_TYPE_INT32, 1, 0, 0x00012},
    {"TMAXIPRO", PARM_TYPE_INT32, 1, 0, 0x00013}, {"NBEXTENT", PARM_TYPE_INT32, 1, 0, 0x00014},
    {"SZEXTENT", PARM_TYPE_INT32, 1, 0, 0x00015}, {"SMALLOBJ", PARM_TYPE_INT32, 1, 0, 0x00016},
    {"NBERRBLD", PARM_TYPE_INT32, 1, 0, 0x0001a}, {"AUVSCLST", PARM_TYPE_CHAR, 44, 0, 0x0001b},
    {"AUVSPAT1", PARM_TYPE_CHAR, 44, 0, 0x0001c}, {"AUVSPAT2", PARM_TYPE_CHAR, 44, 0, 0x0001d},
    {"DELAYAOL", PARM_TYPE_TIME, 8, 0, 0x0001e},  {"TIMEB2AN", PARM_TYPE_TIME, 6, 0, 0x0001f},
    {"TIMEB2TR", PARM_TYPE_TIME, 6, 0, 0x00020},  {"VALIDTME", PARM_TYPE_TIME, 6, 0, 0x00021},
    {"CORRECTM", PARM_TYPE_TIME, 6, 0, 0x00022},  {"NBANALYS", PARM_TYPE_INT32, 1, 0, 0x00023},
    {"RECKEEP ", PARM_TYPE_CHAR, 1, 0, 0x00026},  {"MAXRO   ", PARM_TYPE_INT32, 1, 0, 0x00027},
    {"DRAIN   ", PARM_TYPE_CHAR, 7, 0, 0x00028},  {"DELAY   ", PARM_TYPE_INT32, 1, 0, 0x00029},
    {"RGMAXSZE", PARM_TYPE_INT32, 1, 0, 0x0002a}, {"AVRGREC ", PARM_TYPE_INT32, 1, 0, 0x0002b},
    {"PSECQTY ", PARM_TYPE_INT32, 1, 0, 0x0002c}, {"FASTSWIT", PARM_TYPE_CHAR, 1, 0, 0x0002d},
    {"DRAINWAI", PARM_TYPE_INT32, 1, 0, 0x0002e}, {"RETRY   ", PARM_TYPE_INT32, 1, 0, 0x0002f},
    {"RETRYDEL", PARM_TYPE_INT32, 1, 0, 0x00030}, {"MAXALTER", PARM_TYPE_INT32, 1, 0, 0x00031},
    {"NBMSGALT", PARM_TYPE_INT32, 1, 0, 0x00032}, {"RESETDBD", PARM_TYPE_CHAR, 1, 0, 0x00033},
    {"FNOCTLG ", PARM_TYPE_CHAR, 1, 0, 0x00034},  {},
};

// The member number stands in the upper half of the id: 0x10002 is member 1, field 2, which leads
// through asmOptgen to f2_SCUNMOD.
const parmCsectEntry tParmCsectOptgen[] = {
    {"TRANSLAT", PARM_TYPE_CHAR, 1, 0, 0x10001},
    {"SCUNMOD ", PARM_TYPE_CHAR, 44, 0, 0x10002},
    {},
};

const parmCsectEntry tParmCsectQuavsmig[] = {
    {"QUAVSMIG", PARM_TYPE_CHAR, 6, 0, 0x20001},
    {},
};

// Ids are hexadecimal while the accessor's cases are decimal: 0x3000c is field 12, 0x30017 is
// field 23 and 0x3001a is field 26.
const parmCsectEntry tParmCsectOptsort[] = {
    {"CASRAM  ", PARM_TYPE_INT32, 1, 0, 0x30001},
    {"MAXSORT ", PARM_TYPE_INT32, 1, 0, 0x30002},
    {"LOWMEM  ", PARM_TYPE_INT32, 1, 0, 0x30003},
    {"SIZE    ", PARM_TYPE_INT32, 1, 0, 0x30005},
    {"WRKSPACE", PARM_TYPE_INT32, 1, 0, 0x3000c},
    {"SRTVNBRE", PARM_TYPE_INT32, 1, 0, 0x3000e},
    {"WRKMXPR ", PARM_TYPE_INT32, 1, 0, 0x30010},
    {"SRTVSMIN", PARM_TYPE_INT32, 1, 0, 0x30011},
    {"SRTVSMAX", PARM_TYPE_INT32, 1, 0, 0x30012},
    {"LIMUNIT ", PARM_TYPE_INT32, 1, 0, 0x30013},
    {"SORTCLAS", PARM_TYPE_CHAR, 8, 0, 0x30015},
    {"WRKTUNIT", PARM_TYPE_CHAR, 8, 0, 0x30017},
    {"WRKUNTSW", PARM_TYPE_INT32, 1, 0, 0x30018},
    {"MAXTUNIT", PARM_TYPE_INT32, 1, 0, 0x3001a},
    {},
};

const parmCsectEntry tParmCsectOptacmd[] = {
    {"WAITUNIT", PARM_TYPE_INT32, 1, 0, 0x40001},
    {"WAITQTY ", PARM_TYPE_INT32, 1, 0, 0x40002},
    {"WAITQTYM", PARM_TYPE_INT32, 1, 0, 0x40003},
    {},
};

// The lengths repeat the array sizes of _parmOptdb2Fields, and since those arrays have no
// terminator, the length is what ends the output: 3 for VERSION prints 610 and nothing of the
// field behind it.
const parmCsectEntry tParmCsectOptdb2[] = {
    {"PLANOBJT", PARM_TYPE_CHAR, 8, 0, 0x50001},  {"MAXPRIQT", PARM_TYPE_INT32, 1, 0, 0x50002},
    {"MAXSECQT", PARM_TYPE_INT32, 1, 0, 0x50003}, {"DSNEXIT ", PARM_TYPE_CHAR, 44, 0, 0x50004},
    {"VERSION ", PARM_TYPE_CHAR, 3, 0, 0x50005},  {"VCAT    ", PARM_TYPE_CHAR, 8, 0, 0x50006},
    {"QCAT    ", PARM_TYPE_CHAR, 5, 0, 0x50007},  {"IDDELIM ", PARM_TYPE_CHAR, 1, 0, 0x50008},
    {"STRDELIM", PARM_TYPE_CHAR, 1, 0, 0x50009},  {"DECIMSEP", PARM_TYPE_CHAR, 1, 0, 0x5000a},
    {"MIXSITE ", PARM_TYPE_CHAR, 1, 0, 0x5000b},  {"MINSECQT", PARM_TYPE_INT32, 1, 0, 0x5000c},
    {"PERMVOL ", PARM_TYPE_CHAR, 1, 0, 0x5000d},  {"SQLACCES", PARM_TYPE_CHAR, 1, 0, 0x5000e},
    {"DCLSTS  ", PARM_TYPE_CHAR, 8, 0, 0x5000f},  {"DCLSIX  ", PARM_TYPE_CHAR, 8, 0, 0x50010},
    {"DISPLUSR", PARM_TYPE_CHAR, 7, 0, 0x50011},  {},
};

// The counted texts are listed once each, under the id of their length. Ids 0x6000a and 0x6000c,
// the text pointers, have no entry of their own because parmCsectTrace reaches them by adding 1.
const parmCsectEntry tParmCsectOptunl[] = {
    {"ULSEDB2 ", PARM_TYPE_CHAR, 3, 0, 0x60001},    {"ULLOCK  ", PARM_TYPE_CHAR, 3, 0, 0x60002},
    {"ULQSCE  ", PARM_TYPE_CHAR, 3, 0, 0x60003},    {"ULNULL  ", PARM_TYPE_CHAR, 4, 0, 0x60004},
    {"ULDATE  ", PARM_TYPE_CHAR, 1, 0, 0x60005},    {"ULTIME  ", PARM_TYPE_CHAR, 1, 0, 0x60006},
    {"ULTMSTP ", PARM_TYPE_CHAR, 2, 0, 0x60007},    {"ULPIC   ", PARM_TYPE_CHAR, 7, 0, 0x60008},
    {"ULOPTLDT", PARM_TYPE_COUNTED, 1, 0, 0x60009}, {"ULOPTLDP", PARM_TYPE_COUNTED, 1, 0, 0x6000b},
    {"ULDEGREE", PARM_TYPE_CHAR, 3, 0, 0x6000d},    {"NULLPOS ", PARM_TYPE_INT16, 1, 0, 0x6000e},
    {"UNLSCHEM", PARM_TYPE_CHAR, 1, 0, 0x60010},    {"UNLZLRC ", PARM_TYPE_INT32, 1, 0, 0x60011},
    {"UNLDDNR ", PARM_TYPE_CHAR, 8, 0, 0x60012},    {"ULMASK  ", PARM_TYPE_CHAR, 4, 0, 0x60013},
    {"ULQSCEBH", PARM_TYPE_CHAR, 1, 0, 0x60014},    {},
};

// The three delays are PARM_TYPE_TIME, which parmPrint writes as plain characters up to the given
// length, without converting them.
const parmCsectEntry tParmCsectOptrgol[] = {
    {"DSNCATCH", PARM_TYPE_CHAR, 44, 0, 0x70001},
    {"DELAYL  ", PARM_TYPE_TIME, 8, 0, 0x70002},
    {"DELAYM  ", PARM_TYPE_TIME, 8, 0, 0x70003},
    {"DELAYS  ", PARM_TYPE_TIME, 8, 0, 0x70004},
    {"DSNCOM  ", PARM_TYPE_CHAR, 44, 0, 0x70005},
    {"AUTMAJOR", PARM_TYPE_CHAR, 8, 0, 0x70007},
    {"ALCSPACE", PARM_TYPE_CHAR, 3, 0, 0x70009},
    {"DSNSYNC ", PARM_TYPE_CHAR, 44, 0, 0x7000e},
    {"MAXQTLOG", PARM_TYPE_INT32, 1, 0, 0x7000f},
    {"PCONLINE", PARM_TYPE_CHAR, 40, 0, 0x70010},
    {},
};

const parmCsectEntry tParmCsectOptrgar[] = {
    {"MAXTAPE ", PARM_TYPE_INT32, 1, 0, 0x80001},
    {"IICSIZE ", PARM_TYPE_INT32, 1, 0, 0x80002},
    {},
};

// LDSERRLM stands here twice, for fields 19 and 20, so the listing has two lines with this label,
// in that order.
const parmCsectEntry tParmCsectOptload[] = {
    {"VBUFNBRE", PARM_TYPE_INT32, 1, 0, 0x90008},
    {"SYSPRINT", PARM_TYPE_CHAR, 8, 0, 0x9000e},
    {"NBPGEXTR", PARM_TYPE_INT32, 1, 0, 0x90012},
    {"LDSERRLM", PARM_TYPE_INT32, 1, 0, 0x90013},
    {"LDSERRLM", PARM_TYPE_INT32, 1, 0, 0x90014},
    {"VBUFSIZE", PARM_TYPE_INT32, 1, 0, 0x90015},
    {},
};

// For example, 0xa001a is member 10, field 26: asmOptdb2i returns f26_DECPUMID, and with
// PARM_TYPE_INT16 the untouched default is listed as "DECPUMID = 1208".
const parmCsectEntry tParmCsectOptdb2i[] = {
    {"DECPDE  ", PARM_TYPE_CHAR, 1, 0, 0xa0001},
    {"DECPGRA ", PARM_TYPE_CHAR, 1, 0, 0xa0002},
    {"DECPCHAR", PARM_TYPE_CHAR, 8, 0, 0xa0003},
    {"DECPDL  ", PARM_TYPE_CHAR, 1, 0, 0xa0004},
    {"DECPSDL ", PARM_TYPE_CHAR, 1, 0, 0xa0005},
    {"DECPSSID", PARM_TYPE_CHAR, 4, 0, 0xa0006},
    {"DECPLANG", PARM_TYPE_CHAR, 8, 0, 0xa0007},
    {"DECPDATE", PARM_TYPE_CHAR, 5, 0, 0xa0008},
    {"DECPDLEN", PARM_TYPE_CHAR, 1, 0, 0xa0009},
    {"DECPTIME", PARM_TYPE_CHAR, 5, 0, 0xa000a},
    {"DECPTLEN", PARM_TYPE_CHAR, 1, 0, 0xa000b},
    {"DECPAR  ", PARM_TYPE_CHAR, 1, 0, 0xa000c},
    {"DECPDRUL", PARM_TYPE_CHAR, 1, 0, 0xa000d},
    {"DECPSID ", PARM_TYPE_INT16, 1, 0, 0xa000e},
    {"DECPMID ", PARM_TYPE_INT16, 1, 0, 0xa000f},
    {"DECPGID ", PARM_TYPE_INT16, 1, 0, 0xa0010},
    {"DECPSQL ", PARM_TYPE_CHAR, 1, 0, 0xa0011},
    {"DECPDSD ", PARM_TYPE_CHAR, 1, 0, 0xa0012},
    {"DECPASID", PARM_TYPE_INT16, 1, 0, 0xa0013},
    {"DECPAMID", PARM_TYPE_INT16, 1, 0, 0xa0014},
    {"DECPAGID", PARM_TYPE_INT16, 1, 0, 0xa0015},
    {"DECPENS ", PARM_TYPE_CHAR, 1, 0, 0xa0016},
    {"DECPCMP ", PARM_TYPE_CHAR, 1, 0, 0xa0017},
    {"DECPLCTP", PARM_TYPE_CHAR, 50, 0, 0xa0018},
    {"DECPUSID", PARM_TYPE_INT16, 1, 0, 0xa0019},
    {"DECPUMID", PARM_TYPE_INT16, 1, 0, 0xa001a},
    {"DECPUGID", PARM_TYPE_INT16, 1, 0, 0xa001b},
    {"DECPAPSC", PARM_TYPE_CHAR, 7, 0, 0xa001c},
    {},
};

const parmCsectEntry tParmCsectOptdfsms[] = {
    {"QSBUFNO ", PARM_TYPE_CHAR, 1, 0, 0xb0001},
    {"VSBUFND ", PARM_TYPE_INT16, 1, 0, 0xb0002},
    {"DFSIGDCB", PARM_TYPE_CHAR, 1, 0, 0xb0003},
    {},
};

// The position in this array is the member number in the ids, so the order is fixed: moving or
// inserting an entry would send the ids of the tables above to another member's accessor. A new
// member goes behind the last one, with PARM_MEMBERS raised to match. The names are eight
// characters padded with blanks, given without a terminator, so they should be read with a limit
// of eight.
const parmLink Gaparmlink[PARM_MEMBERS + 1] = {
    {{'A', 'U', 'T', 'T', 'I', 'M', 'E', ' '}, asmAuttime},
    {{'O', 'P', 'T', 'G', 'E', 'N', ' ', ' '}, asmOptgen},
    {{'Q', 'U', 'A', 'V', 'S', 'M', 'I', 'G'}, asmQuavsmig},
    {{'O', 'P', 'T', 'S', 'O', 'R', 'T', ' '}, asmOptsort},
    {{'O', 'P', 'T', 'A', 'C', 'M', 'D', ' '}, asmOptacmd},
    {{'O', 'P', 'T', 'D', 'B', '2', ' ', ' '}, asmOptdb2},
    {{'O', 'P', 'T', 'U', 'N', 'L', ' ', ' '}, asmOptunl},
    {{'O', 'P', 'T', 'R', 'G', 'O', 'L', ' '}, asmOptrgol},
    {{'O', 'P', 'T', 'R', 'G', 'A', 'R', ' '}, asmOptrgar},
    {{'O', 'P', 'T', 'L', 'O', 'A', 'D', ' '}, asmOptload},
    {{'O', 'P', 'T', 'D', 'B', '2', 'I', ' '}, asmOptdb2i},
    {{'O', 'P', 'T', 'D', 'F', 'S', 'M', 'S'}, asmOptdfsms},
    {},
};

// Message selectors of the error reporter.
static constexpr int PARM_ERROR_UNKNOWN_ID = 9998;
static constexpr int PARM_ERROR_TEXT = 9999;

// Reports a parmlib error through the host formatting hook, which does nothing
// in this system; returns the higher of the severity and 8.
[[nodiscard]] static int _parmLocalError(void* pContext, int iSeverity, int iSelector, ...)
{
    (void)pContext;
    (void)iSelector;
    // The variable arguments are not read at all, so the missing member name that
    // parmGetWithControl passes for an unknown member is never formatted.
    return iSeverity > 8 ? iSeverity : 8;
}

// Splits the id and lets the member's accessor find the field. 0x50005 gives member 5 and field 5,
// so asmOptdb2 returns the address of f5_VERSION. None comes back for a member outside the array
// as well as for a field number the accessor does not know.
void* parmGet(uint32_t ulId)
{
    uint32_t ulMember = ulId >> 16;
    // The closing entry at index PARM_MEMBERS has no accessor, so calling through it, or reading
    // past it, must be ruled out here. The value is unsigned, so one comparison is enough.
    if (ulMember >= PARM_MEMBERS)
        return nullptr;
    // A local copy is needed because the accessors take the address of an int; after the mask the
    // number lies between 0 and 65535.
    int iField = static_cast<int>(ulId & 0xFFFF);
    return Gaparmlink[ulMember].procAccess(&iField);
}

// Looks only at the member half of the id: an unknown field of a known member still yields the
// member's name, which lets parmGetWithControl name the member in its report. None for an unknown
// member.
const char* parmGetCsectName(uint32_t ulId)
{
    uint32_t ulMember = ulId >> 16;
    return ulMember < PARM_MEMBERS ? Gaparmlink[ulMember].acName : nullptr;
}

// Returns the same pointer as parmGet and only adds the report of an unknown id. The context is
// passed to the reporter and not used otherwise.
void* parmGetWithControl(uint32_t ulId, void* pContext)
{
    void* pv = parmGet(ulId);
    // The unknown id gives none, which the caller checks; the severity adds nothing.
    if (pv == nullptr)
        (void)_parmLocalError(pContext, 8, PARM_ERROR_UNKNOWN_ID, parmGetCsectName(ulId), ulId & 0xFFFF);
    return pv;
}

// Writes one field as "label = value" in the form its type asks for. The type must match what the
// pointer leads to, because the bytes are read as that type without a check. The length limits
// character, text and time fields and is ignored for numbers, whose tables give 1.
void parmPrint(FILE* pfile, int iLength, uint32_t ulType, const char* pzcLabel, const void* pvField)
{
    // A missing stream or field is passed over silently, so callers need not test for it first.
    if (pfile == nullptr || pvField == nullptr)
        return;
    switch (ulType) {
    case PARM_TYPE_CHAR:
        // A single character gets its own treatment because it may hold a code instead of a
        // letter; written with %s, a zero byte would leave the value empty, while here it shows as
        // x'00'.
        if (iLength == 1) {
            // Read as unsigned because isalnum and ispunct are undefined for negative values other
            // than EOF, which a plain char above 127 may become.
            unsigned char uc = *static_cast<const unsigned char*>(pvField);
            // Letters, digits, punctuation and the blank are shown as they are; tabs, line feeds
            // and other control characters go to the hexadecimal form, so they cannot break up the
            // listing.
            if (std::isalnum(uc) || std::ispunct(uc) || uc == ' ')
                std::fprintf(pfile, "%s = %c\n", pzcLabel, uc);
            else
                std::fprintf(pfile, "%s = x'%.2x'\n", pzcLabel, uc);
        } else {
            // The precision stops the output after iLength characters, which the unterminated
            // arrays need; a zero byte ends it earlier.
            std::fprintf(pfile, "%s = %.*s\n", pzcLabel, iLength, static_cast<const char*>(pvField));
        }
        break;
    case PARM_TYPE_INT32: std::fprintf(pfile, "%s = %d\n", pzcLabel, *static_cast<const int32_t*>(pvField)); break;
    case PARM_TYPE_INT16: std::fprintf(pfile, "%s = %hd\n", pzcLabel, *static_cast<const int16_t*>(pvField)); break;
    case PARM_TYPE_FLOAT:
        std::fprintf(pfile, "%s = %f\n", pzcLabel, static_cast<double>(*static_cast<const float*>(pvField)));
        break;
    // Text and time fields share one form, and unlike PARM_TYPE_CHAR a length of 1 has no
    // hexadecimal form here.
    case PARM_TYPE_TEXT:
    case PARM_TYPE_TIME:
        std::fprintf(pfile, "%s = %.*s\n", pzcLabel, iLength, static_cast<const char*>(pvField));
        break;
    // Expects the address of a parmCountedText, not of the length field that the table's id leads
    // to; parmCsectTrace builds one for this purpose.
    case PARM_TYPE_COUNTED: {
        const parmCountedText* ptext = static_cast<const parmCountedText*>(pvField);
        // Only a positive length with a text prints the text, on a second line: "ULOPTLDT = 17",
        // then "REPLACE RESUME NO". The test matters for negative lengths too, since printf
        // ignores a negative precision and would print up to a terminator. Otherwise the length
        // stands alone.
        if (ptext->sLength > 0 && ptext->pzcText != nullptr)
            std::fprintf(pfile, "%.8s = %d \n\t  %.*s\n", pzcLabel, ptext->sLength, ptext->sLength, ptext->pzcText);
        else
            std::fprintf(pfile, "%.8s = %d \n ", pzcLabel, ptext->sLength);
        break;
    }
    // A type without a case writes nothing, not even the label.
    default: break;
    }
}

// Lists the current values of one member, in the order of its table and between two empty lines.
// The table pointer must not be none, and the table must end with an empty entry, the only thing
// that stops the loop.
void parmCsectTrace(FILE* pfile, const parmCsectEntry* ptable)
{
    if (pfile == nullptr)
        return;
    std::fprintf(pfile, "\n");
    // An entry made of {} has a zero byte as the first character of its label; a real entry must
    // therefore never have an empty label.
    for (const parmCsectEntry* pentry = ptable; pentry->acName[0] != '\0'; pentry++) {
        // A counted text cannot go the common way, because its id leads to the length alone.
        if (pentry->ulType == PARM_TYPE_COUNTED) {
            const int16_t* psLength = static_cast<const int16_t*>(parmGet(pentry->ulId));
            // The next id is the text pointer by the numbering of asmOptunl: 0x60009 gives the
            // length 17 and 0x6000a the pointer to "REPLACE RESUME NO".
            const char* const* ppzcText = static_cast<const char* const*>(parmGet(pentry->ulId + 1));
            if (psLength == nullptr || ppzcText == nullptr)
                continue;
            // Joining the two halves in a local copy gives parmPrint the struct it expects without
            // assuming how length and pointer lie in the record. The text itself is not copied.
            parmCountedText text = {*psLength, *ppzcText};
            parmPrint(pfile, pentry->usLength, pentry->ulType, pentry->acName, &text);
            continue;
        }
        // An id without a case in its accessor gives none, and the entry is then left out of the
        // listing without a message, as happens for 0x00034, field 52 of member 0.
        const void* pvField = parmGet(pentry->ulId);
        if (pvField != nullptr)
            parmPrint(pfile, pentry->usLength, pentry->ulType, pentry->acName, pvField);
    }
    std::fprintf(pfile, "\n");
}

// Answers -1 for every member number and touches neither the record nor any file.
int vrkparmStoreFake(int iMember)
{
    (void)iMember;
    return -1;
}

// Also -1 whatever the member; the record keeps its compiled-in defaults and whatever was written
// through the field pointers.
int vrkparmLoadFake(int iMember)
{
    (void)iMember;
    return -1;
}
