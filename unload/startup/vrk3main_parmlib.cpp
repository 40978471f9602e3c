// The PARMLIB task, root of every option look-up: the installation defaults of
// the parmlib fields (after the user defaults of db2zal.cfg were copied into
// them) and of the configuration keys, then the values of the command line.
// Numbers read from configuration keys are checked against 32 bits.
#include "vrk3main.h"
#include "vrk3main_int.h"

#include "oassert.h"
#include "ofail.h"
#include "obf.h"
#include "ochar.h"
#include "ochar_sql.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "ostream.h"
#include "oyacc.h"
#include "vrk3db2util.h"
#include "vrk3args.h"
#include "vrk3args_int.h"
#include "vrk3config.h"
#include "vrk3token.h"
#include "vrk3tools.h"
#include "vrk3udb.h"
#include "vrk3yacc.h"
#include "odecimal.h"
#include "vrkatom.h"
#include "vrkparm.h"
#include "vrktask.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Builds one task of option atoms in two calls on the same vrkargs record. _mainCreateParmlib
// makes the task, stores it in the record and adds the installation defaults; vrkargsFillParms
// must come later, because it adds the instance, user, partition and run values to that same task.
// Atoms pass through _parmAdd, which notes a failure in boParmlibFailed instead of returning it,
// so the helpers can carry on. The fill tests that flag before it starts and again at its end, and
// turns it into VRKARGS_RC_PARMLIB. Failures with a code of their own, such as a missing instance
// or database, stop the fill at once.
OMSGS_MODULE("$ARGS", nullptr);

namespace {

constexpr int32_t PARM_OFF = 0xD6C6C6; // QUIESCECAT OFF
// 4194304, used when the bufsize key is absent, is no number or is 0.
constexpr int32_t PARM_BUFSIZE = 0x400000;

// Returns the pointer held in the shared name table, not a copy; _mainBuildLoadOptList relies on
// this when it compares names by address.
const char* _parmName(int iSlot)
{
    return gapnameTotalToken[iSlot];
}

// The PARMLIB task being filled. An atom that cannot be made (memory) or that
// the task refuses marks the fill as failed: a run must not go on without an
// option it believes set.
struct _parmFill
{
    // The same task as pargs->ptaskParmlib, kept here so the helpers need one argument.
    vrktask* ptask;
    // Carries the option values and also boParmlibFailed, where the helpers leave their failures.
    vrkargs* pargs;
};

// Adds an atom to the task; a refused one is released. None is a failure.
void _parmAdd(_parmFill& fill, vrkatom* patom)
{
    // Callers pass the result of a create call straight in, without a test of their own; a failed
    // creation is caught here.
    if (patom == nullptr) {
        fill.pargs->boParmlibFailed = 1;
        return;
    }
    // A result other than 0 means the task did not take the atom, so it is still ours to release.
    // Either way the caller must not use patom after this call.
    if (vrktaskAddAtom(fill.ptask, patom) != 0) {
        vrkatomDestroy(patom);
        fill.pargs->boParmlibFailed = 1;
    }
}

void _parmAddInteger(_parmFill& fill, int iSlot, int32_t iValue)
{
    _parmAdd(fill, vrkatomCreateInteger(_parmName(iSlot), iValue, nullptr, nullptr));
}

// A string atom of a copy of the bytes.
void _parmAddText(_parmFill& fill, int iSlot, const char* pcText, size_t ulLen, uint16_t usCCSID)
{
    // The length is explicit, so the bytes need no NUL; the decimal separator is passed as a
    // single char this way.
    ochar* pochar = ocharCreateFromFixed(pcText, static_cast<int>(ulLen), usCCSID);
    vrkatom* patom = pochar != nullptr ? vrkatomCreateChar(_parmName(iSlot), pochar, nullptr, nullptr) : nullptr;
    // The string belongs to the atom once the atom exists; until then it must be released here.
    if (patom == nullptr)
        ocharDestroy(pochar);
    // Reached with no atom too, so that the failure is recorded.
    _parmAdd(fill, patom);
}

void _parmAddText(_parmFill& fill, int iSlot, const char* pzcText, uint16_t usCCSID)
{
    _parmAddText(fill, iSlot, pzcText, std::strlen(pzcText), usCCSID);
}

// iIndex picks a later byte of a field with several letters, such as the second letter of the
// timestamp field.
char _parmChar(uint32_t ulId, int iIndex = 0)
{
    const char* pc = static_cast<const char*>(parmGet(ulId));
    OASSERT(pc != nullptr);
    return pc[iIndex];
}

// A configuration value as text, or none.
const char* _parmKey(const char* pzcKey)
{
    // The returned pointer lies inside the configuration's own value: callers neither release it
    // nor write to it.
    ochar* pochar = configGetParam(nullptr, pzcKey);
    return pochar != nullptr ? ocharGetBuffer(pochar) : nullptr;
}

// A key's value as a number, when it is one: decimal digits alone, at most
// 2147483647. A value that is none was named by the configuration's reader
// (VRKU487W, "the default is kept"), so the caller keeps its default, as it
// does for a key that is not there.
bool _parmKeyNumber(const char* pzcKey, int32_t* piValue)
{
    // A key that is present but empty counts as no number.
    const char* pzcValue = _parmKey(pzcKey);
    if (pzcValue == nullptr || *pzcValue == '\0')
        return false;
    int64_t llValue = 0;
    // The whole value must be digits, so "-5", "5k" and "5 " are refused. On a refusal *piValue is
    // left untouched, which is why callers either preset it or assign their default after a false
    // result.
    for (const char* pc = pzcValue; *pc != '\0'; pc++) {
        if (*pc < '0' || *pc > '9')
            return false;
        llValue = llValue * 10 + (*pc - '0');
        // Tested after each digit, so the 64-bit sum cannot overflow however long the value is:
        // before a step it is at most 2147483647. For "2147483648" the sum passes the limit at the
        // tenth digit and the value is refused.
        if (llValue > INT32_MAX)
            return false;
    }
    *piValue = static_cast<int32_t>(llValue);
    return true;
}

// pzcWord must be given in upper case, since the value alone is folded: "yes" and "Yes" both match
// "YES". An absent key matches nothing.
bool _parmKeyIs(const char* pzcKey, const char* pzcWord)
{
    const char* pzcValue = _parmKey(pzcKey);
    if (pzcValue == nullptr)
        return false;
    // A copy is folded, because the buffer belongs to the configuration.
    std::string str(pzcValue);
    toolsToupperStr(str.data(), str.data(), static_cast<int>(str.size()));
    return str == pzcWord;
}

// A counted text field of the parmlib as a string.
std::string _parmCounted(uint32_t ulLengthId)
{
    // The id names the length field; the parmlib entry is read as a length together with a text
    // pointer.
    const parmCountedText* ptext = static_cast<const parmCountedText*>(parmGet(ulLengthId));
    if (ptext == nullptr || ptext->sLength <= 0 || ptext->pzcText == nullptr)
        return std::string();
    // The length bounds the text, so no terminating NUL is expected.
    return std::string(ptext->pzcText, static_cast<size_t>(ptext->sLength));
}

} // namespace

// Runs the text through the control-statement parser and takes the atom out of the parser's
// record. The caller owns the result and must keep pocharText until this returns.
vrkatom* _mainBuildLoadOptList(const ochar* pocharText)
{
    ostream* pstream = ostreamCreateFromBuffer(ocharGetBuffer(pocharText), pocharText->iSizeUsed);
    if (pstream == nullptr)
        return nullptr;
    oyacc yacc{};
    if (oyaccInitItemized(&yacc, aplexContextDefUdb, pstream, static_cast<unsigned char>(gconfig.gwcLitteral),
                          static_cast<unsigned char>(gconfig.gwcQualified), static_cast<unsigned char>(gwcDecimal),
                          gconfig.gccsidSBCS, gconfig.gccsidMixed, gconfig.gccsidDBCS, 1) != 0) {
        oyaccDelete(&yacc);
        return nullptr;
    }
    int iParse = vrk3yyparse(&yacc);
    vrkatom* patom = nullptr;
    // The names are compared by address, which works because both come from the shared token
    // table. The cast of pResult to an atom is valid just for this result name.
    if (yacc.pnameResult == _parmName(TOKEN_LOADOPT))
        patom = static_cast<vrkatom*>(yacc.pResult);
    // The atom is held by patom from here on; clearing the word leaves no second reference in the
    // record when oyaccDelete runs.
    yacc.pResult = nullptr;
    // Both words must be 0: an atom that came out of a parse with an error recorded in iMaxRc is
    // dropped as well.
    if (iParse != 0 || yacc.iMaxRc != 0) {
        vrkatomDestroy(patom);
        patom = nullptr;
    }
    vrktaskDestroy(yacc.ptaskResult);
    yacc.ptaskResult = nullptr;
    oyaccDelete(&yacc);
    return patom;
}

namespace {

vrktask* _parmCreate(vrkargs* pargs)
{
    vrktask* ptask = vrktaskCreateNamed(_parmName(TOKEN_PARMLIB));
    // Stored before anything is added, so that _mainCreateParmlib can still return the task when
    // an allocation throws halfway through the defaults.
    pargs->ptaskParmlib = ptask;
    if (ptask == nullptr) {
        pargs->boParmlibFailed = 1;
        return nullptr;
    }
    _parmFill fill{ptask, pargs};
    // Must come before the first parmlib read below, since it copies the user defaults into those
    // fields.
    configGetDefaultUserParam(nullptr);

    // 'Y' alone switches the option on; another letter counts as no. TOKEN_DB2 further down works
    // the other way round, where 'N' alone switches it off.
    _parmAddInteger(fill, TOKEN_LOCK, _parmChar(PARM_OPTUNL_ULLOCK) == 'Y' ? EBCDIC_YES : EBCDIC_NO);
    _parmAddInteger(fill, TOKEN_QUIESCE, _parmChar(PARM_OPTUNL_ULQSCE) == 'Y' ? EBCDIC_YES : EBCDIC_NO);
    int32_t iQcat;
    switch (_parmChar(PARM_OPTDB2_QCAT)) {
    case 'Y': iQcat = EBCDIC_YES; break;
    case 'F': iQcat = EBCDIC_FOR; break;
    case 'O': iQcat = PARM_OFF; break;
    default: iQcat = EBCDIC_NO; break;
    }
    _parmAddInteger(fill, TOKEN_QUIESCECAT, iQcat);

    // The configuration reader stores only letters of these ranges.
    char cDate = _parmChar(PARM_OPTUNL_ULDATE);
    char cTime = _parmChar(PARM_OPTUNL_ULTIME);
    // The timestamp field holds two letters, a kind that must be 'S' and then the format: "SB"
    // gives format 'B'.
    char cStampKind = _parmChar(PARM_OPTUNL_ULTMSTP, 0);
    char cStamp = _parmChar(PARM_OPTUNL_ULTMSTP, 1);
    OASSERT(cDate >= 'A' && cDate <= 'P');
    OASSERT(cTime >= 'A' && cTime <= 'E');
    OASSERT(cStampKind == 'S' && cStamp >= 'A' && cStamp <= 'F');
    // The format letter itself is the value of a type atom; the ranges asserted above are what
    // keeps it valid.
    _parmAdd(fill, vrkatomCreateType(_parmName(TOKEN_DATE), TYPE_ID_DATE, cDate, nullptr, nullptr));
    _parmAdd(fill, vrkatomCreateType(_parmName(TOKEN_TIME), TYPE_ID_TIME, cTime, nullptr, nullptr));
    _parmAdd(fill, vrkatomCreateType(_parmName(TOKEN_TIMESTAMP), TYPE_ID_TIMESTAMP, cStamp, nullptr, nullptr));
    _parmAddInteger(fill, TOKEN_DECPLUSBLANK, 0);
    const int16_t* psNullPos = static_cast<const int16_t*>(parmGet(PARM_OPTUNL_NULLPOS));
    // A missing field counts as 0, which gives EBCDIC_BFO; another value gives EBCDIC_AFT.
    _parmAddInteger(fill, TOKEN_NULLPOS, (psNullPos == nullptr || *psNullPos == 0) ? EBCDIC_BFO : EBCDIC_AFT);

    const char* pcNull = static_cast<const char*>(parmGet(PARM_OPTUNL_ULNULL));
    // The comparison covers four bytes, the blank included. A field other than "OFF " is cut into
    // two halves of two characters: "1234" gives "12" and "34", each packed on its own.
    if (std::memcmp(pcNull, "OFF ", 4) != 0) {
        ochar* pochar1 = ocharCreateFromFixed(pcNull, 2, OCHAR_CCSID_BIT_DATA);
        ochar* pochar2 = ocharCreateFromFixed(pcNull + 2, 2, OCHAR_CCSID_BIT_DATA);
        vrkatom* patom = nullptr;
        if (pochar1 != nullptr && pochar2 != nullptr) {
            ocharPack(pochar1);
            ocharPack(pochar2);
            patom = vrkatomCreateDoubleChar(_parmName(TOKEN_NULL), pochar1, pochar2, nullptr, nullptr);
        }
        // The two strings pass to the atom together, so when it was not made both halves are
        // released here.
        if (patom == nullptr) {
            ocharDestroy(pochar1);
            ocharDestroy(pochar2);
        }
        _parmAdd(fill, patom);
    } else {
        // OFF still stores an atom, one without strings, so the option is present in the task
        // rather than missing.
        _parmAdd(fill, vrkatomCreateDoubleChar(_parmName(TOKEN_NULL), nullptr, nullptr, nullptr, nullptr));
    }
    _parmAddInteger(fill, TOKEN_DB2, _parmChar(PARM_OPTUNL_ULSEDB2) == 'N' ? EBCDIC_NO : EBCDIC_YES);

    int32_t iScheme;
    switch (_parmChar(PARM_OPTUNL_UNLSCHEM)) {
    case 'A': iScheme = EBCDIC_ASC; break;
    case 'E': iScheme = EBCDIC_EBC; break;
    case 'U': iScheme = EBCDIC_UNI; break;
    case 'T': iScheme = EBCDIC_AS; break;
    case 'L': iScheme = EBCDIC_LOC; break;
    default:
        // Unlike the quiesce letter, an unknown scheme letter has no quiet default: it would
        // decide the encoding of the output.
        OASSERT_TEXT_EXIT("the parmlib scheme letter is one of A, E, U, T, L", 16);
        iScheme = EBCDIC_ASC;
        break;
    }
    _parmAddInteger(fill, TOKEN_SCHEME, iScheme);
    char cDecimal = _parmChar(PARM_OPTDB2_DECIMSEP);
    // One char without a NUL, hence the overload that takes a length.
    _parmAddText(fill, TOKEN_DECIMAL, &cDecimal, 1, OCHAR_CCSID_850);
    _parmAddText(fill, TOKEN_TIMEDELIM, ".", OCHAR_CCSID_850);
    _parmAddText(fill, TOKEN_DATEDELIM, "-", OCHAR_CCSID_850);
    _parmAddText(fill, TOKEN_PADDING, " ", OCHAR_CCSID_850);
    _parmAddInteger(fill, TOKEN_FORMAT, FORMAT_DEL);
    _parmAddInteger(fill, TOKEN_MAXRECORD_MAIN, 100);
    _parmAddInteger(fill, TOKEN_MAXLRECL, 100);
    _parmAddInteger(fill, TOKEN_MAXDB2LEN, 100);
    _parmAdd(fill, vrkatomCreateDim(_parmName(TOKEN_HEADER), nullptr, EBCDIC_FIR, nullptr, nullptr));
    _parmAddInteger(fill, TOKEN_SERIAL_EXEC, EBCDIC_NO);

    int32_t iValue = 0;
    // 0 is treated like an absent key, as a buffer size of 0 is of no use.
    if (!_parmKeyNumber("bufsize", &iValue) || iValue == 0)
        iValue = PARM_BUFSIZE;
    _parmAddInteger(fill, TOKEN_BUFSIZE, iValue);
    // Starts at 1 so that there is a usable count even if the call leaves it unset.
    int iProcessors = 1;
    toolsGetNbProcessor(&iProcessors);
    // The key can lower the processor count but not raise it: on 8 processors 4 stays 4, while 0
    // and 16 both become 8.
    if (!_parmKeyNumber("nbcpu", &iValue) || iValue == 0 || iValue > iProcessors)
        iValue = iProcessors;
    _parmAddInteger(fill, TOKEN_NBCPU, iValue);
    // For the two library names and the stage directory the default replaces an absent key alone;
    // an empty value is passed on as it is.
    const char* pzc = _parmKey("tsm_api");
    _parmAddText(fill, TOKEN_TSM, pzc != nullptr ? pzc : "libtadsm.a", OCHAR_CCSID_850);
    pzc = _parmKey("xbsa_api");
    _parmAddText(fill, TOKEN_XBSA, pzc != nullptr ? pzc : "libxbsa.a", OCHAR_CCSID_850);
    pzc = _parmKey("stagedir");
    _parmAddText(fill, TOKEN_STAGEDIR, pzc != nullptr ? pzc : "/tmp", OCHAR_CCSID_850);

    std::string strData = _parmCounted(PARM_OPTUNL_ULOPTLDTA);
    // Without load option data no atom is added, and that is no failure.
    if (!strData.empty()) {
        // Rebuilds the statement as a control file would spell it, so that the same grammar reads
        // it: data "A" and second field "B" give "LOADOPT A, B ".
        std::string strText = "LOADOPT " + strData + ", " + _parmCounted(PARM_OPTUNL_ULOPTLDPA) + " ";
        ochar* pochar = ocharCreateFromFixed(strText.data(), static_cast<int>(strText.size()), OCHAR_CCSID_850);
        // Text that the parser refuses yields no atom, so a bad parmlib value marks the whole task
        // as failed instead of being ignored.
        _parmAdd(fill, pochar != nullptr ? _mainBuildLoadOptList(pochar) : nullptr);
        ocharDestroy(pochar);
    }
    return ptask;
}

// The instance, its owner and the user of the run. The instance user goes
// into the out string, upper-cased later as the target qualifier.
[[nodiscard]] uint32_t _parmFillUsers(_parmFill& fill, std::string* pstrInstance, std::string* pstrInstanceUser)
{
    vrkargs* pargs = fill.pargs;
    // The command line wins over the db2instance key, and an empty key counts as absent.
    if (pargs->boInstance)
        *pstrInstance = pargs->acInstance;
    else if (const char* pzc = _parmKey("db2instance"); pzc != nullptr && *pzc != '\0')
        *pstrInstance = pzc;
    else
        return orcFail(VRKARGS_RC_NO_INSTANCE, vrku371e);
    // Points into the caller's string, which must not change while this function runs.
    const char* pzcInstance = pstrInstance->c_str();
    _parmAddText(fill, TOKEN_INSTANCE_NAME, pzcInstance, gconfig.gccsidMixed);
    _parmAddText(fill, TOKEN_SSID, pzcInstance, gconfig.gccsidMixed);

    // Found where it lies, so that memory never passes for an instance without user.
    ochar* pocharList = configGetParam(nullptr, "instusers");
    size_t ulUser = 0;
    // The result points into the list and is not NUL-terminated; ulUser gives its length.
    const char* pcUser = configFindItemInLst(pocharList, pzcInstance, &ulUser);
    // A standalone run may go on without an instance user. The out string then stays empty, and
    // _parmFillAll adds no target qualifier.
    if (pcUser == nullptr && !pargs->boStandalone) {
        uint32_t ulRc = orcFail(VRKARGS_RC_NO_INSTANCE_USER, vrku415e, pzcInstance);
        configTellInstanceMissing("instusers", pzcInstance, "db2inst1:db2inst1");
        return ulRc;
    }
    ochar* pocharUser = nullptr;
    if (pcUser != nullptr &&
        (pocharUser = ocharCreateFromFixed(pcUser, static_cast<int>(ulUser), pocharList->usCCSID)) == nullptr)
        return orcNoMemory(VRKARGS_RC_PARMLIB, "NAMING THE INSTANCE USER");
    if (pocharUser != nullptr) {
        // Copied before the atom is made: after that the string belongs to the atom, which
        // _parmAdd may destroy.
        pstrInstanceUser->assign(ocharGetBuffer(pocharUser), static_cast<size_t>(pocharUser->iSizeUsed));
        vrkatom* patom = vrkatomCreateChar(_parmName(TOKEN_INSTANCE_USER), pocharUser, nullptr, nullptr);
        if (patom == nullptr)
            ocharDestroy(pocharUser);
        _parmAdd(fill, patom);
    }

    // The SQL id is the -u user or else the name of the user running the program, folded to upper
    // case below. TOKEN_USERNAME keeps the spelling given and exists just when -u was given.
    std::string strSqlId;
    if (pargs->boUser) {
        _parmAddText(fill, TOKEN_USERNAME, pargs->acUser, gconfig.gccsidMixed);
        strSqlId = pargs->acUser;
    } else {
        char acName[256];
        if (toolsGetUserName(acName, sizeof acName) == 0)
            strSqlId = acName;
    }
    if (pargs->boPassword)
        _parmAddText(fill, TOKEN_PASS, pargs->acPassword, gconfig.gccsidMixed);
    toolsToupperStr(strSqlId.data(), strSqlId.data(), static_cast<int>(strSqlId.size()));
    _parmAddText(fill, TOKEN_SQLID, strSqlId.c_str(), gconfig.gccsidMixed);
    return 0;
}

// The instance's partitions (none when standalone) into the out words, and
// the database.
[[nodiscard]] uint32_t _parmFillNodes(_parmFill& fill, const char* pzcInstance, void** ppvNodes, int* piNodes)
{
    vrkargs* pargs = fill.pargs;
    // When standalone, no node atoms are added and the out words keep the caller's null and 0.
    if (!pargs->boStandalone) {
        *ppvNodes = db2utilGetNodesFromCfg(pzcInstance, piNodes);
        if (*ppvNodes == nullptr)
            return orcFail(VRKARGS_RC_NO_NODES, vrku385e, pzcInstance);
        _parmAddInteger(fill, TOKEN_NODES_NB, *piNodes);
        // The atom takes over the node array, while *ppvNodes goes on pointing to it for
        // _parmFillParts; the caller must not free it.
        vrkatom* patom = vrkatomCreate(_parmName(TOKEN_NODES), AT_BLOCK, 0, reinterpret_cast<uintptr_t>(*ppvNodes),
                                       nullptr, nullptr);
        // No atom owns the array in this case, so it is freed here and the caller's pointer is
        // cleared with it.
        if (patom == nullptr) {
            std::free(*ppvNodes);
            *ppvNodes = nullptr;
        }
        _parmAdd(fill, patom);
    }
    if (pargs->boDatabase)
        _parmAddText(fill, TOKEN_DBNAME, pargs->acDatabase, gconfig.gccsidMixed);
    else if (const char* pzc = _parmKey("db2dbdft"); pzc != nullptr && *pzc != '\0') {
        // Read as -d reads its value: folded to upper case, as DB2 names a
        // database, unless written in double quotes.
        std::string strDatabase = pzc;
        // "sample" becomes SAMPLE, while "Sample" written inside double quotes loses the quotes
        // and keeps its case. The size test stops a lone quote from counting as both the opening
        // and the closing one.
        if (strDatabase.size() >= 2 && strDatabase.front() == '"' && strDatabase.back() == '"')
            strDatabase = strDatabase.substr(1, strDatabase.size() - 2);
        else
            toolsToupperStr(strDatabase.data(), strDatabase.data(), static_cast<int>(strDatabase.size()));
        _parmAddText(fill, TOKEN_DBNAME, strDatabase.c_str(), gconfig.gccsidMixed);
    } else
        return orcFail(VRKARGS_RC_NO_DATABASE, vrku372e);
    return 0;
}

// The numeric keys of the configuration that shape the run; one that is
// absent, or whose value is no number, keeps its default.
[[nodiscard]] uint32_t _parmFillKeys(_parmFill& fill)
{
    int32_t iValue = 0;
    // For this key, maxselects and ptk006 no atom is added when there is no number, so a look-up
    // can tell an unset value from a chosen one.
    if (_parmKeyNumber("maxparts", &iValue))
        _parmAddInteger(fill, TOKEN_MAXTASK, iValue);
    if (_parmKeyNumber("maxselects", &iValue))
        _parmAddInteger(fill, TOKEN_MAXSELECTS, iValue);
    if (!_parmKeyNumber("ixftrunc", &iValue))
        iValue = 0;
    // 0 stands for the default here as well: an absent key and "0" both give 20.
    _parmAddInteger(fill, TOKEN_IXFTRUNC, iValue <= 0 ? 20 : iValue);
    if (_parmKeyNumber("ptk006", &iValue))
        _parmAddInteger(fill, TOKEN_PTK006, iValue);
    // The default is assigned on failure alone, so a configured 0 stays 0 and is not turned into
    // 1.
    if (!_parmKeyNumber("ptk009", &iValue))
        iValue = 1;
    _parmAddInteger(fill, TOKEN_PTK009, iValue);
    OMSGS_TRACE("PTK009=%i\n", iValue);
    if (!_parmKeyNumber("ptk010", &iValue))
        iValue = 0;
    _parmAddInteger(fill, TOKEN_PTK010, iValue);
    OMSGS_TRACE("PTK010=%i\n", iValue);
    // Three outcomes: no atom when the key is absent, 1 for "ON" in either case, 0 for another
    // value.
    if (_parmKey("doubledelim") != nullptr)
        _parmAddInteger(fill, TOKEN_DOUBLE_DELIM, _parmKeyIs("doubledelim", "ON") ? 1 : 0);
    return 0;
}

// The partitions asked for, the output file of a single-table request and the
// partitions a remote run is to read.
[[nodiscard]] uint32_t _parmFillParts(_parmFill& fill, void* pvNodes, int iNodes)
{
    vrkargs* pargs = fill.pargs;
    // Reads the node array that _parmFillNodes supplied, so it must run after that step; "current"
    // is resolved against those entries.
    obf* pbfParts = _vrkargsParsePart(pargs, pvNodes, iNodes, DB2_NODE_ENTRY_SIZE);
    if (pbfParts == nullptr)
        return orcFail(VRKARGS_RC_PARSE, vrku011e);
    olist* plistOutput = nullptr;
    if (pargs->boOutput) {
        // The output file gets copies of the name and the partition set: the record keeps its own
        // name, and the original set goes to the TOKEN_PART atom below.
        plistOutput = olistCreate(0, udbOutFileCloneItem, udbOutFileDestroyItem);
        ochar* pocharName = ocharClone(pargs->pocharOutput);
        obf* pbfCopy = obfClone(pbfParts);
        udbOutFile* pout =
            plistOutput != nullptr && pocharName != nullptr && pbfCopy != nullptr
                ? udbOutFileCreate(pocharName, nullptr, pbfCopy, UDB_OUT_REPLACE | UDB_OUT_CURRENT_HOST, nullptr)
                : nullptr;
        // udbOutFileCreate is skipped if a piece is missing, so the pieces that were made are
        // still held here and are released. The flag is set instead of returning, and the fill
        // reports it at its end.
        if (pout == nullptr) {
            ocharDestroy(pocharName);
            if (pbfCopy != nullptr)
                obfDestroy(pbfCopy);
            pargs->boParmlibFailed = 1;
        } else {
            olistAppend(plistOutput, pout);
        }
    }
    // From here the set belongs to the atom, or is released just below if there is none.
    vrkatom* patomPart =
        vrkatomCreate(_parmName(TOKEN_PART), AT_OBF, 0, reinterpret_cast<uintptr_t>(pbfParts), nullptr, nullptr);
    if (patomPart == nullptr)
        obfDestroy(pbfParts);
    _parmAdd(fill, patomPart);
    // The OUTPUT atom is added even without -o; it then holds a null list.
    vrkatom* patomOutput =
        vrkatomCreate(_parmName(TOKEN_OUTPUT), AT_OLIST, 0, reinterpret_cast<uintptr_t>(plistOutput), nullptr, nullptr);
    if (patomOutput == nullptr && plistOutput != nullptr)
        olistDestroy(plistOutput);
    _parmAdd(fill, patomOutput);

    _parmAddInteger(fill, TOKEN_LOCAL, pargs->boLocal ? EBCDIC_YES : EBCDIC_NO);
    if (pargs->boRemoteParts) {
        // Checked by the scan: only short memory fails here.
        obf* pbfAsked = _vrkargsParseRemoteParts(pargs->acRemoteParts);
        // Returns at once with its own message, unlike the atom failures around it, which are
        // gathered in the flag.
        if (pbfAsked == nullptr)
            return orcNoMemory(VRKARGS_RC_PARMLIB, "BUILDING THE PARMLIB TASK");
        vrkatom* patomAsked = vrkatomCreate(_parmName(TOKEN_REMOTE_PARTS), AT_OBF, 0,
                                            reinterpret_cast<uintptr_t>(pbfAsked), nullptr, nullptr);
        if (patomAsked == nullptr)
            obfDestroy(pbfAsked);
        _parmAdd(fill, patomAsked);
    }
    return 0;
}

// What the run hands to another host, and the switches of the DB2 server and
// the shared memory.
[[nodiscard]] uint32_t _parmFillRun(_parmFill& fill)
{
    vrkargs* pargs = fill.pargs;
    // The control file name and the argument line serve requests to other hosts, so a run with -l,
    // or one without -f, does not store them.
    if (pargs->boFile && !pargs->boLocal) {
        _parmAddText(fill, TOKEN_SYSIN, pargs->acFile, gconfig.gccsidMixed);
        if (pargs->pocharRemoteArgs != nullptr)
            _parmAddText(fill, TOKEN_ARGS, ocharGetBuffer(pargs->pocharRemoteArgs),
                         static_cast<size_t>(pargs->pocharRemoteArgs->iSizeUsed), gconfig.gccsidMixed);
    }
    _parmAddInteger(fill, TOKEN_VERBOSE, pargs->boVerbose ? EBCDIC_YES : EBCDIC_NO);
    _parmAddInteger(fill, TOKEN_DB2PROMOTE, _parmKeyIs("db2promote", "YES") ? EBCDIC_YES : EBCDIC_NO);
    int32_t iValue = 0;
    if (!_parmKeyNumber("ptk011", &iValue))
        iValue = 0;
    // The key is a switch-off: 1 gives EBCDIC_NO, and an absent key or another number gives
    // EBCDIC_YES.
    int32_t iServer = iValue == 1 ? EBCDIC_NO : EBCDIC_YES;
    _parmAddInteger(fill, TOKEN_DB2SERVER, iServer);
    OMSGS_TRACE("PTK011=%x\n", iServer);
    // Without a usable key the atom is still added, with 0.
    if (!_parmKeyNumber("shmmaxsize", &iValue))
        iValue = 0;
    _parmAddInteger(fill, TOKEN_SHMMAXSIZE, iValue);
    // Added just when the option was given, so that a catalog node of 0 can be told from none.
    if (pargs->boCatalogNode)
        _parmAddInteger(fill, TOKEN_CATN, pargs->iCatalogNode);
    if (pargs->boExternal)
        _parmAddInteger(fill, TOKEN_EXTERNAL, EBCDIC_YES);
    _parmAddInteger(fill, TOKEN_USENETNAME, _parmKeyIs("use_netname", "YES") ? EBCDIC_YES : EBCDIC_NO);
    return 0;
}

// Runs the steps in the order their data needs: the instance name from the users step finds the
// nodes, and the nodes are needed to work out the partitions. The first step that returns a code
// ends the sequence.
[[nodiscard]] uint32_t _parmFillAll(vrkargs* pargs)
{
    // The defaults are incomplete: nothing can be built on them.
    if (pargs->ptaskParmlib == nullptr || pargs->boParmlibFailed)
        return orcFail(VRKARGS_RC_PARMLIB, vrk0666f, "THE PARMLIB TASK COULD NOT BE BUILT");
    _parmFill fill{pargs->ptaskParmlib, pargs};

    std::string strInstance, strInstanceUser;
    uint32_t ulRc = _parmFillUsers(fill, &strInstance, &strInstanceUser);
    void* pvNodes = nullptr;
    int iNodes = 0;
    if (ulRc == 0)
        ulRc = _parmFillNodes(fill, strInstance.c_str(), &pvNodes, &iNodes);
    if (ulRc != 0)
        return ulRc;
    if (!strInstanceUser.empty()) {
        // Folded on the copy, after the TOKEN_INSTANCE_USER atom was made with the original
        // spelling.
        toolsToupperStr(strInstanceUser.data(), strInstanceUser.data(), static_cast<int>(strInstanceUser.size()));
        _parmAddText(fill, TOKEN_TARGET_TBQUALIFIER, strInstanceUser.c_str(), gconfig.gccsidMixed);
    }
    ulRc = _parmFillKeys(fill);
    if (ulRc == 0)
        ulRc = _parmFillParts(fill, pvNodes, iNodes);
    if (ulRc == 0)
        ulRc = _parmFillRun(fill);
    // Catches atoms that failed in a step which itself returned 0. A step's own return code goes
    // first, since its message names the cause more closely.
    if (ulRc == 0 && pargs->boParmlibFailed)
        return orcFail(VRKARGS_RC_PARMLIB, vrk0666f, "THE PARMLIB TASK COULD NOT BE BUILT");
    return ulRc;
}

// Keeps the trace pair in one place although _parmFillAll has several returns; an exception passes
// through without the closing trace.
uint32_t _parmFillParms(vrkargs* pargs)
{
    OMSGS_TRACE_IN("vrkargsFillParms");
    uint32_t ulRc = _parmFillAll(pargs);
    OMSGS_TRACE_OUT("vrkargsFillParms", ulRc);
    return ulRc;
}

} // namespace

// The module's std::bad_alloc ends here: the run sees a PARMLIB task that
// failed (and says so when it is filled), never an exception.
vrktask* _mainCreateParmlib(vrkargs* pargs)
{
    try {
        return _parmCreate(pargs);
    } catch (const std::bad_alloc&) {
        // The task may already exist with part of its defaults. It is returned as it stands, and
        // the flag makes the later fill refuse it.
        pargs->boParmlibFailed = 1;
        return pargs->ptaskParmlib;
    }
}

uint32_t vrkargsFillParms(vrkargs* pargs)
{
    try {
        return _parmFillParms(pargs);
    } catch (const std::bad_alloc&) {
        // Reported at once with a return code, while the creation above can just leave a mark in
        // the record.
        return orcNoMemory(VRKARGS_RC_PARMLIB, "FILLING THE PARMLIB TASK");
    }
}
