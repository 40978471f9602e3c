// The requests of db2zal: a control file (echoed with a column ruler and
// numbered lines, parsed into the task tree, then run here or sent to another
// host's daemon) and a single table (a task tree built by hand around one
// SELECT * of that table). The table name is put into the statement as a
// delimited identifier with its double quotes doubled.
#include "vrk3main.h"
#include "vrk3main_int.h"

#include "oassert.h"
#include "ofail.h"
#include "obf.h"
#include "ochaine.h"
#include "olist.h"
#include "ochar.h"
#include "ocnvft.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "ostream.h"
#include "oyacc.h"
#include "vrksocket.h"
#include "vrk3args.h"
#include "vrk3config.h"
#include "vrk3token.h"
#include "vrk3tools.h"
#include "vrk3udb.h"
#include "vrk3yacc.h"
#include "odecimal.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrkctrl.h"
#include "vrkdyacc.h"
#include "vrktask.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <pwd.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

OMSGS_MODULE("$IMAIN", nullptr);

namespace {

// Dumps PARMLIB and GLOBAL under "$IMAIN" (PASS and ARGS show masked).
void _mainDumpTasks(vrktask* ptaskParmlib, vrktask* ptaskGlobal)
{
    OMSGS_TRACE("DUMP de ptaskParmlib\n");
    vrktaskTrace(ptaskParmlib);
    OMSGS_TRACE("DUMP de ptaskGlobal\n");
    vrktaskTrace(ptaskGlobal);
}

// Runs a task tree here; the control object takes GLOBAL over.
[[nodiscard]] uint32_t _mainRunGlobal(vrktask* ptaskGlobal, vrktask* ptaskParmlib)
{
    _mainDumpTasks(ptaskParmlib, ptaskGlobal);
    vrkcontrol* pcontrol = vrkcontrolCreate(ptaskGlobal, ptaskParmlib, &gcontrolServices);
    if (pcontrol == nullptr) {
        omsgsFMTEDO(vrku430e);
        vrkcontrolDestroyTree(ptaskGlobal);
        return MAIN_RC_MEMORY;
    }
    uint32_t ulRc = _mainExecuteLocal(pcontrol);
    vrkcontrolDestroy(pcontrol);
    return ulRc;
}

// Appends a delimited identifier: the name between double quotes, each double
// quote inside it doubled.
void _mainAppendDelimited(std::string& str, const char* pzcName)
{
    str += '"';
    for (const char* pc = pzcName; *pc != '\0'; pc++) {
        if (*pc == '"')
            str += '"';
        str += *pc;
    }
    str += '"';
}

void _mainPrintLine(const char* pcText, size_t ulLen)
{
    omsgsPrint(pcText, static_cast<uint32_t>(ulLen));
}

// Lines gathered into texts as long as one message holds: each message wakes
// the server, and an echo is many short lines.
struct _mainEchoBatch
{
    std::string strText;

    void add(const char* pcLine, size_t ulLen)
    {
        if (strText.size() + ulLen > OMSGS_TEXT_MAX)
            flush();
        // A text ends at a NUL byte: such a line goes alone, as it always went.
        if (std::memchr(pcLine, '\0', ulLen) != nullptr) {
            flush();
            _mainPrintLine(pcLine, ulLen);
            return;
        }
        strText.append(pcLine, ulLen);
    }

    void flush()
    {
        if (!strText.empty())
            _mainPrintLine(strText.data(), strText.size());
        strText.clear();
    }
};

// The file echoed: its ruler and its numbered pieces.
void _mainEchoFile(FILE* pfile)
{
    // The byte-order mark is passed over as the parser passes it over.
    unsigned char acMark[3] = {};
    if (std::fread(acMark, 1, 3, pfile) != 3 || acMark[0] != 0xEF || acMark[1] != 0xBB || acMark[2] != 0xBF)
        std::rewind(pfile);

    // Ruler: a mark per column; a column divisible by 10 shows its tens, two
    // characters from column 100 on, so the ruler runs on to the right.
    std::string strRuler(7, ' ');
    for (int iColumn = 1; iColumn <= MAIN_ECHO_WIDTH; iColumn++) {
        if (iColumn % 10 == 0)
            strRuler += std::to_string(iColumn / 10);
        else if (iColumn % 5 == 0)
            strRuler += '+';
        else
            strRuler += '-';
    }
    strRuler += '\n';
    _mainEchoBatch batch;
    batch.strText.reserve(OMSGS_TEXT_MAX);
    batch.add(strRuler.data(), strRuler.size());

    // Pieces of at most 133 bytes; a line feed ends a piece.
    char acLine[7 + MAIN_ECHO_PIECE + 1];
    int iPiece = 0;
    int iByte = std::getc(pfile);
    while (iByte != EOF) {
        iPiece++;
        int iLen = std::snprintf(acLine, sizeof acLine, "%06d ", iPiece % 1000000);
        int iTaken = 0;
        while (iByte != EOF && iTaken < MAIN_ECHO_PIECE) {
            acLine[iLen++] = static_cast<char>(iByte);
            iTaken++;
            if (iByte == '\n') {
                iByte = std::getc(pfile);
                break;
            }
            iByte = std::getc(pfile);
        }
        if (acLine[iLen - 1] != '\n')
            acLine[iLen++] = '\n';
        batch.add(acLine, static_cast<size_t>(iLen));
    }
    batch.add("\n", 1);
    batch.flush();
}

} // namespace

uint32_t _mainCopySysinToSysprint(const char* pzcFileName)
{
    uint32_t ulRc = 0;
    std::unique_ptr<FILE, int (*)(FILE*)> file(toolsOpenBFile(pzcFileName, &ulRc, 0), &std::fclose);
    if (file == nullptr)
        return MAIN_RC_ECHO;
    // An echo that memory refuses is no part of the run either.
    try {
        _mainEchoFile(file.get());
    } catch (const std::bad_alloc&) {
        return MAIN_RC_ECHO;
    }
    return 0;
}

uint32_t _mainZALFileOption(vrkargs* pargs)
{
    OMSGS_TRACE_IN("_mainZALFileOption");
    vrktask* ptaskParmlib = pargs->ptaskParmlib;
    ostream* pstream;
    std::string strShown = "standard input"; // the control file as messages name it
    int iReadErrno = 0;                      // why an opened control file gave no stream
    if (std::strcmp(pargs->acFile, "stdin") != 0) {
        std::unique_ptr<char, void (*)(void*)> name(toolsGetFilename(pargs->acFile), &std::free);
        char* pzcName = name.get();
        if (pzcName == nullptr) {
            pstream = nullptr;
        } else {
            // The file is named with the whole path tried and the system's
            // reason, so that a file of the same name elsewhere is no riddle.
            std::string strPath = pzcName;
            char acCwd[4096];
            if (pzcName[0] != '/' && getcwd(acCwd, sizeof acCwd) != nullptr)
                strPath = std::string(acCwd) + "/" + strPath;
            strShown = strPath;
            uint32_t ulOpen = 0;
            // A directory opens for reading and reads as nothing at all.
            struct stat st;
            FILE* pfile = nullptr;
            if (stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                omsgsFMTEDO(vrku347e, "fopen", strPath.c_str(), "Is a directory; -f names a control file");
            else
                pfile = toolsOpenBFile(strPath.c_str(), &ulOpen, 1);
            pstream = nullptr;
            if (pfile != nullptr) {
                if (!pargs->boLocal && !pargs->boRemoteHost)
                    (void)_mainCopySysinToSysprint(pzcName); // an echo is no part of the run
                pstream = ostreamCreateFromFile(pfile, OCHAR_CCSID_850);
                iReadErrno = pstream == nullptr ? errno : 0;
                std::fclose(pfile);
            }
        }
    } else {
        pstream = ostreamCreateFromFile(stdin, OCHAR_CCSID_850);
        iReadErrno = pstream == nullptr ? errno : 0;
    }
    // A file that opened but could not be read whole runs nothing: part of a
    // control text is not the text.
    if (pstream == nullptr && iReadErrno == ENOMEM) {
        OMSGS_TRACE_OUT("_mainZALFileOption", MAIN_RC_MEMORY);
        return orcNoMemory(MAIN_RC_MEMORY, "READING THE CONTROL FILE");
    }
    if (pstream == nullptr && iReadErrno != 0)
        omsgsFMTEDO(vrku347e, "read", strShown.c_str(), toolsGetError(iReadErrno));
    if (pstream == nullptr) {
        omsgsFMTEDO(vrku001e);
        OMSGS_TRACE_OUT("_mainZALFileOption", MAIN_RC_SYSIN);
        return MAIN_RC_SYSIN;
    }

    // A file of blanks alone would end in a syntax error at (1,1): say what
    // is wrong with it instead.
    bool boBlank = true;
    for (int32_t i = 0; i < pstream->iBufferSize && boBlank; i++)
        boBlank = std::isspace(pstream->pcBuffer[i]) != 0;
    if (boBlank) {
        ostreamDestroy(pstream);
        omsgsFMTEDO(vrku347e, "read", strShown.c_str(), "no control statement in it");
        omsgsFMTEDO(vrku333e);
        OMSGS_TRACE_OUT("_mainZALFileOption", MAIN_RC_SYNTAX);
        return MAIN_RC_SYNTAX;
    }

    // Bytes that the control file's code page does not read would be taken
    // as they are (a Latin-1 name under a UTF-8 locale then matches nothing):
    // refused with their place.
    const auto* pcText = reinterpret_cast<const char*>(pstream->pcBuffer);
    int32_t iBad = 0;
    if (ocnvftFirstInvalid(pcText, pstream->iBufferSize, gconfig.gccsidMixed, &iBad) != 0) {
        ostreamDestroy(pstream);
        OMSGS_TRACE_OUT("_mainZALFileOption", MAIN_RC_MEMORY);
        return orcNoMemory(MAIN_RC_MEMORY, "CHECKING THE BYTES OF THE CONTROL FILE");
    }
    if (iBad < pstream->iBufferSize) {
        int iLine = 1, iColumn = 1;
        for (int32_t i = 0; i < iBad; i++, iColumn++)
            if (pcText[i] == '\n') {
                iLine++;
                iColumn = 0;
            }
        std::string strWhere = strShown + " line " + std::to_string(iLine) + " column " + std::to_string(iColumn);
        char acReason[80];
        std::snprintf(acReason, sizeof acReason, "byte 0x%02X is no character of CCSID %u",
                      static_cast<unsigned>(pstream->pcBuffer[iBad]), static_cast<unsigned>(gconfig.gccsidMixed));
        ostreamDestroy(pstream);
        omsgsFMTEDO(vrku347e, "read", strWhere.c_str(), acReason);
        omsgsFMTEDO(vrku333e);
        OMSGS_TRACE_OUT("_mainZALFileOption", MAIN_RC_SYNTAX);
        return MAIN_RC_SYNTAX;
    }

    // A remote run of this run's partitions is sent this very text.
    if (!configKeepControl(reinterpret_cast<const char*>(pstream->pcBuffer),
                           static_cast<size_t>(pstream->iBufferSize))) {
        ostreamDestroy(pstream);
        OMSGS_TRACE_OUT("_mainZALFileOption", MAIN_RC_MEMORY);
        return orcNoMemory(MAIN_RC_MEMORY, "KEEPING THE CONTROL FILE");
    }
    uint32_t ulRc;
    if (pargs->boRemoteHost) {
        ulRc = _mainExecuteRemote(pargs, pstream);
        ostreamDestroy(pstream);
        OMSGS_TRACE_OUT("_mainZALFileOption", ulRc);
        return ulRc;
    }

    // The binding owns the stream from here on.
    oyacc yacc{};
    ulRc = oyaccInitItemized(&yacc, aplexContextDefUdb, pstream, static_cast<unsigned char>(gconfig.gwcLitteral),
                             static_cast<unsigned char>(gconfig.gwcQualified), static_cast<unsigned char>(gwcDecimal),
                             gconfig.gccsidSBCS, gconfig.gccsidMixed, gconfig.gccsidDBCS, 1);
    if (ulRc != 0) {
        oyaccDelete(&yacc);
        OMSGS_TRACE_OUT("_mainZALFileOption", ulRc);
        return ulRc;
    }
    int iParse = vrk3yyparse(&yacc);
    if (iParse == 1)
        vrk3yyReportUnfinished(&yacc);
    vrktask* ptaskGlobal = yacc.ptaskResult;
    yacc.ptaskResult = nullptr;
    if (iParse != 0 || yacc.iMaxRc != 0) {
        ulRc = orcFail(MAIN_RC_SYNTAX, vrku333e);
        vrkcontrolDestroyTree(ptaskGlobal);
    } else if (ptaskGlobal == nullptr) {
        ulRc = 0; // a text the grammar accepts without a GLOBAL task runs nothing
    } else if (pargs->boNoExecute) {
        omsgsFMTEDO(vrku426i);
        vrkcontrolDestroyTree(ptaskGlobal);
        ulRc = 0;
    } else {
        ulRc = _mainRunGlobal(ptaskGlobal, ptaskParmlib);
    }
    if (yacc.pResult != nullptr && yacc.pnameResult == gapnameTotalToken[TOKEN_LOADOPT])
        vrkatomDestroy(static_cast<vrkatom*>(yacc.pResult));
    yacc.pResult = nullptr;
    oyaccDelete(&yacc);
    OMSGS_TRACE_OUT("_mainZALFileOption", ulRc);
    return ulRc;
}

ochar* _mainBuildSelectText(const char* pzcQualifier, const char* pzcTable, uint16_t usCCSID)
{
    // Memory that runs out here is a text not made, as in the string's own
    // creation: the caller releases what it built.
    try {
        std::string strText = "SELECT * FROM ";
        if (pzcQualifier != nullptr) {
            _mainAppendDelimited(strText, pzcQualifier);
            strText += '.';
        }
        _mainAppendDelimited(strText, pzcTable);
        strText += ' ';
        return ocharCreateFromFixed(strText.data(), static_cast<int>(strText.size()), usCCSID);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The LOB options of a table request. A DELIMITED field holds a LOB's bytes
// raw and cut at 32,700, which no loader takes back whole: the values go to
// LOB files beside the output instead, named after it (the table's name for
// standard output), each field a location specifier, so that a table of any
// number of LOBs needs no more than a file for each 2 GB.
static bool _mainAddLobOptions(vrktask* ptaskSelect, const vrkargs* pargs)
{
    std::string strDir, strBase;
    uint16_t usCcsid = OCHAR_CCSID_850;
    try {
        if (pargs->boOutput && pargs->pocharOutput != nullptr && pargs->pocharOutput->iSizeUsed > 0) {
            strBase.assign(ocharGetBuffer(pargs->pocharOutput), static_cast<size_t>(pargs->pocharOutput->iSizeUsed));
            usCcsid = pargs->pocharOutput->usCCSID;
            size_t ulSlash = strBase.rfind('/');
            if (ulSlash != std::string::npos) {
                strDir = strBase.substr(0, ulSlash + 1);
                strBase.erase(0, ulSlash + 1);
            }
        }
        if (strBase.empty()) {
            strBase = pargs->acTable;
            std::replace(strBase.begin(), strBase.end(), '/', '_');
        }
        // The extension goes when the files are numbered: data.del gives data.del.e001.
        strBase += ".lob";
    } catch (const std::bad_alloc&) {
        return false;
    }

    auto add = [&](vrkatom* patom) {
        if (patom != nullptr && vrktaskAddAtom(ptaskSelect, patom) == 0)
            return true;
        vrkatomDestroy(patom);
        return false;
    };
    if (!add(vrkatomCreateInteger(gapnameTotalToken[TOKEN_LLS], 1, nullptr, nullptr)))
        return false;

    olist* plistNames = olistCreateRef([](void* p) -> void* { return ocharClone(static_cast<ochar*>(p)); },
                                       [](void* p) { ocharDestroy(static_cast<ochar*>(p)); });
    ochar* pcharName = ocharCreateFromFixed(strBase.data(), static_cast<int>(strBase.size()), usCcsid);
    olistRefItem* pitem = plistNames != nullptr && pcharName != nullptr
                              ? olistCreateRefItem(plistNames, OLIST_REF_OWNED, pcharName)
                              : nullptr;
    if (pitem == nullptr) {
        ocharDestroy(pcharName);
        if (plistNames != nullptr)
            olistDestroy(plistNames);
        return false;
    }
    olistAppend(plistNames, pitem);
    vrkatom* patomNames = vrkatomCreate(gapnameTotalToken[TOKEN_LOBFILE], AT_OLIST, 0,
                                        reinterpret_cast<uintptr_t>(plistNames), nullptr, nullptr);
    if (patomNames == nullptr)
        olistDestroy(plistNames);
    if (!add(patomNames))
        return false;
    if (strDir.empty())
        return true; // the working directory, where the output goes

    // The path list lives for the run, as a LOB IN clause's: the atom does
    // not own it, and the release of the tree releases it.
    udbLobPath* plob = udbLobPathCreate();
    if (plob == nullptr)
        return false;
    plob->pcharPath = ocharCreateFromFixed(strDir.data(), static_cast<int>(strDir.size()), usCcsid);
    plob->pbfParts = obfCreate(UDB_PART_BITS); // empty: the SELECT's partitions
    if (plob->pbfParts != nullptr)
        obfClearAll(plob->pbfParts);
    olist* plistPaths =
        plob->pcharPath != nullptr && plob->pbfParts != nullptr ? olistCreateRef(nullptr, nullptr) : nullptr;
    pitem = plistPaths != nullptr ? olistCreateRefItem(plistPaths, 0, plob) : nullptr;
    if (pitem != nullptr)
        olistAppend(plistPaths, pitem);
    vrkatom* patomPaths = pitem != nullptr ? vrkatomCreate(gapnameTotalToken[TOKEN_LOB], AT_OLIST, VRKATOM_F_NOT_OWNED,
                                                           reinterpret_cast<uintptr_t>(plistPaths), nullptr, nullptr)
                                           : nullptr;
    if (patomPaths != nullptr && vrktaskAddAtom(ptaskSelect, patomPaths) == 0)
        return true;
    vrkatomDestroy(patomPaths);
    udbLobPathDestroy(plob);
    if (plistPaths != nullptr)
        olistDestroy(plistPaths);
    return false;
}

vrktask* _mainBuildTaskGlobal(vrkargs* pargs)
{
    const char* pzcQualifier = vrkargsGetQualifier(pargs);
    vrktask* ptaskSelect = vrktaskCreateNamed(gapnameTotalToken[TOKEN_SELECT]);
    if (ptaskSelect == nullptr)
        return nullptr;
    // Adds an atom to the SELECT task, or releases it.
    auto add = [&](vrkatom* patom) {
        if (patom == nullptr)
            return false;
        if (vrktaskAddAtom(ptaskSelect, patom) != 0) {
            vrkatomDestroy(patom);
            return false;
        }
        return true;
    };
    auto text = [&](int iSlot, ochar* pochar) {
        vrkatom* patom =
            pochar != nullptr ? vrkatomCreateChar(gapnameTotalToken[iSlot], pochar, nullptr, nullptr) : nullptr;
        if (patom == nullptr)
            ocharDestroy(pochar);
        return add(patom);
    };
    auto copy = [](const char* pzc) {
        return ocharCreateFromFixed(pzc, static_cast<int>(std::strlen(pzc)), gconfig.gccsidMixed);
    };

    // The table is written as a control file's FORMAT DELIMITED writes it:
    // the installation's date and time forms, its doubled delimiters.
    bool boOk = add(vrkatomCreateInteger(gapnameTotalToken[TOKEN_FORMAT], FORMAT_DELIMITED, nullptr, nullptr));
    boOk = boOk && text(TOKEN_TBNAME, copy(pargs->acTable));
    if (boOk && pzcQualifier != nullptr)
        boOk = text(TOKEN_TBQUALIFIER, copy(pzcQualifier));
    if (boOk)
        boOk = text(TOKEN_SELECTSQL, _mainBuildSelectText(pzcQualifier, pargs->acTable, gconfig.gccsidMixed));
    if (boOk) {
        // The star select list: an empty column chain carrying the mark.
        ochaine* pchaineCols = ochaineCreate(0, nullptr, vrkcolDestroyChaineItem);
        vrkatom* patom = nullptr;
        if (pchaineCols != nullptr) {
            pchaineCols->pData = reinterpret_cast<void*>(VRKDYACC_SELECT_STAR);
            patom = vrkatomCreate(gapnameTotalToken[TOKEN_SELECT], AT_OCHAINE, 0,
                                  reinterpret_cast<uintptr_t>(pchaineCols), nullptr, nullptr);
            if (patom == nullptr)
                ochaineDestroy(pchaineCols);
        }
        boOk = add(patom);
    }
    boOk = boOk && _mainAddLobOptions(ptaskSelect, pargs);
    vrktask* ptaskUnload = boOk ? vrktaskCreateNamed(gapnameTotalToken[TOKEN_UNLOAD]) : nullptr;
    vrktask* ptaskGlobal = ptaskUnload != nullptr ? vrktaskCreateNamed(gapnameTotalToken[TOKEN_GLOBAL]) : nullptr;
    vrkatom* patomType = ptaskGlobal != nullptr ? vrkatomCreateInteger(gapnameTotalToken[TOKEN_TASKTYPE],
                                                                       TASKTYPE_GLOBAL, nullptr, nullptr)
                                                : nullptr;
    if (patomType == nullptr) {
        vrkcontrolDestroyTree(ptaskGlobal);
        vrkcontrolDestroyTree(ptaskUnload);
        vrkcontrolDestroyTree(ptaskSelect);
        return nullptr;
    }
    // A request whose tasks cannot be linked would run no table: refused whole.
    // The trees go as the control step releases them, their LOB paths too.
    uint32_t ulAdd = vrktaskAddSubTask(ptaskUnload, ptaskSelect);
    if (ulAdd != 0)
        vrkcontrolDestroyTree(ptaskSelect);
    if (ulAdd == 0 && (ulAdd = vrktaskAddSubTask(ptaskGlobal, ptaskUnload)) == 0)
        ptaskUnload = nullptr;
    if (ulAdd == 0 && vrktaskAddAtom(ptaskGlobal, patomType) == 0)
        return ptaskGlobal;
    vrkatomDestroy(patomType);
    vrkcontrolDestroyTree(ptaskUnload);
    vrkcontrolDestroyTree(ptaskGlobal);
    return nullptr;
}

uint32_t _mainZALTableOption(vrkargs* pargs)
{
    OMSGS_TRACE_IN("_mainZALTableOption");
    vrktask* ptaskGlobal = _mainBuildTaskGlobal(pargs);
    uint32_t ulRc =
        ptaskGlobal == nullptr ? orcFail(MAIN_RC_MEMORY, vrku430e) : _mainRunGlobal(ptaskGlobal, pargs->ptaskParmlib);
    OMSGS_TRACE_OUT("_mainZALTableOption", ulRc);
    return ulRc;
}

std::string _mainStreamText(ostream* pstream)
{
    std::string strText;
    int32_t iSize = ostreamGetBufferSize(pstream);
    strText.reserve(static_cast<size_t>(iSize > 0 ? iSize : 0));
    // The end flag rises as the last byte is handed out, so that byte is read
    // before the flag is tested again.
    for (int32_t i = 0; i < iSize && !ostreamIsEOF(pstream); i++)
        strText += static_cast<char>(ostreamGetc(pstream));
    return strText;
}

uint32_t _mainExecuteRemote(vrkargs* pargs, ostream* pstream)
{
    OMSGS_TRACE_IN("_mainExecuteRemote");
    const char* pzcHost = ocharGetBuffer(pargs->pocharRemoteHost);
    std::string strText = _mainStreamText(pstream);

    char* pzcError = nullptr;
    // After the connection (the key refused, a broken exchange) the network
    // module has shown why.
    int iAnswer = iSOCKETtestDaemon(pzcHost, &pzcError);
    uint32_t ulRc = ulSOCKETfailRemoteRun(iAnswer, pzcHost, pzcError);
    if (ulRc == 0) {
        int iConnection = iSOCKETsaveFile(pzcHost, strText.c_str(), &pzcError);
        if (iConnection == -1) {
            ulRc = ulSOCKETfailSend(MAIN_RC_SAVE_FILE, pzcHost, pzcError);
        } else {
            std::string strCommand = pargs->pocharRemoteArgs != nullptr ? ocharGetBuffer(pargs->pocharRemoteArgs) : "";
            struct passwd* ppw = getpwuid(geteuid());
            if (ppw != nullptr)
                strCommand += ppw->pw_name;
            ulRc = static_cast<uint32_t>(iSOCKETexecCmdLocal(nullptr, iConnection, strCommand.c_str(), &pzcError));
            explicit_bzero(strCommand.data(), strCommand.size());
            if (ulRc == 0xFFFFFFFFu)
                ulRc = orcFail(SOCKET_RC_RUN_FAILED, vrku395e, pzcError != nullptr ? pzcError : "");
            if (orcLevel(ulRc) >= 8)
                omsgsFMTEDO(vrku458e, pzcHost);
        }
    }
    OMSGS_TRACE_OUT("_mainExecuteRemote", ulRc);
    return ulRc;
}
