// The entries libZALNet exports, declared with default visibility ahead of
// every source of the library (a forced include): its objects are compiled
// with hidden visibility, so only these can reach the dynamic symbol table,
// and libZALNet.map keeps that table to exactly this list. The declarations
// must match the modules' own headers; the zalnet_exports test fails when an
// entry of the map is not exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/types.h>

// These forward declarations are enough because the entries below use the types only through
// pointers, so the forced include does not pull the modules' headers into every source. They have
// to come first, since later signatures write ochar or ptSOCKETkey without the struct keyword. A
// caller that creates such an object or reads its fields still needs the full definition.
struct ochar;
struct servent;
struct ptSOCKETkey;
struct ptSOCKETsession;
struct ptSOCKETpeerCheck;
struct ptSOCKETlimits;

// Overrides hidden visibility for the one entity it marks. The compiler has to meet it before the
// definition, which the forced include ensures; later declarations and the definition then inherit
// it without repeating the macro.
#define ZALNET_EXPORT __attribute__((visibility("default")))

// Configuration, parmlib and file tools.
ZALNET_EXPORT uint32_t configVerifyTopzal(const char** ppzcTopzal);
// The functions have C++ linkage, so their symbol names encode the parameter types. If a module
// changed a parameter from const char* to char*, the line here would still compile, but as a
// separate overload with no definition, and the module's real function would stay hidden. Change
// both declarations together, along with the map entry if it spells out the signature.
ZALNET_EXPORT uint32_t configCheckInstallation(const char* pzcTop);
ZALNET_EXPORT uint32_t configSetLanguage(const char* pzcTop, const char** ppzcLocale, char** ppzcBundlePath);
ZALNET_EXPORT uint32_t configLoadConfig(const char* pzcTopOrFile, const char* pzcSection, int boFullName);
ZALNET_EXPORT ochar* configGetParam(const char* pzcSection, const char* pzcKey);
ZALNET_EXPORT ochar* configUseItemInLst(const ochar* pcharList, const char* pzcItem);
ZALNET_EXPORT char* configGetFileName();
ZALNET_EXPORT ochar* configGetExternalParam(const char* pzcSection, const char* pzcKey);
ZALNET_EXPORT void configDestroyModule();
// The result is untyped, so the caller has to cast it to the type that belongs to the ulId it
// passed; the compiler cannot check that match.
ZALNET_EXPORT void* parmGet(uint32_t ulId);
ZALNET_EXPORT int toolsOpenFile(const char* pzcName, uint32_t* pulRc, int boMessage, int boRevert);
ZALNET_EXPORT int toolsOpenRWFile(const char* pzcName, mode_t mode, uint32_t* pulRc);
ZALNET_EXPORT int toolsCreateFile(const char* pzcName, mode_t mode, uint32_t* pulRc);
ZALNET_EXPORT FILE* toolsOpenBFile(const char* pzcName, uint32_t* pulRc, int boMessage);
ZALNET_EXPORT FILE* toolsCreateBFile(const char* pzcName, uint32_t* pulRc);
ZALNET_EXPORT uint32_t toolsRemoveFile(const char* pzcName);
ZALNET_EXPORT int64_t toolsSizeFile(const char* pzcName, uint32_t* pulRc, int boMessage, int boRevert);
ZALNET_EXPORT void toolsRevertreuid();
ZALNET_EXPORT const char* toolsGetTmpFilename();
ZALNET_EXPORT uint32_t toolsGetHostName(char* pcBuffer, size_t ulSize);
ZALNET_EXPORT const char* toolsGetError(int iErrno);
ZALNET_EXPORT int toolsIsdigitStr(const char* pcString, int iCount);
ZALNET_EXPORT void toolsAllTrimStr(char* pzcString);
ZALNET_EXPORT void toolsUniformBlankStr(char* pzcString);

// Messages.
ZALNET_EXPORT void omsgsFMTEDO(const char* pzcFormat, ...) noexcept;
// noexcept has to agree with the module's own declaration, because a differing exception
// specification is a compile error. An exception that tried to leave one of these functions would
// end the process through std::terminate.
ZALNET_EXPORT void omsgsPrint(const char* pcText, uint32_t ulLen) noexcept;
ZALNET_EXPORT char* omsgsToString(char* pcBuffer, size_t ulSize, uint16_t usCCSID, const char* pzcFormat, ...) noexcept;
ZALNET_EXPORT void omsgsInitLanguage(const char* pzcBundlePath, const char* pzcLocale) noexcept;
ZALNET_EXPORT int omsgsDestroyModule(pid_t pidServer) noexcept;

// The network services the daemon runs.
ZALNET_EXPORT int iSOCKETdoService(int iSocket, char** ppzcError);
ZALNET_EXPORT int iSOCKETaccept(int iSocketDesc, struct sockaddr_in* paddrPeer, char** ppzcSOCKETerrorMessage);
ZALNET_EXPORT int iSOCKETcreate(const struct servent* pport, char** ppzcSOCKETerrorMessage);
ZALNET_EXPORT int iSOCKETcreateAt(const struct servent* pport, in_addr_t ulAddress, char** ppzcSOCKETerrorMessage);
ZALNET_EXPORT int iSOCKETlisten(int iSocketDesc, int iSocketMaxQueue, char** ppzcSOCKETerrorMessage);
ZALNET_EXPORT struct servent* ptSOCKETgetServiceDescriptor(const char* pzcSOCKETserviceName,
                                                           const char* pzcSOCKETprotocol,
                                                           char** ppzcSOCKETerrorMessage);
ZALNET_EXPORT void vSOCKETdaemonInit();
ZALNET_EXPORT int iSOCKETstartServices();
ZALNET_EXPORT void vSOCKETcloseServices();
// The key is passed non-const here and to vSOCKETforgetKey, while the peer checks take it const
// and can only read it.
ZALNET_EXPORT int iSOCKETloadKey(ptSOCKETkey* pkey, char** ppzcError);
ZALNET_EXPORT void vSOCKETforgetKey(ptSOCKETkey* pkey);
ZALNET_EXPORT int iSOCKETgetLimits(ptSOCKETlimits* plimits, char** ppzcError);
ZALNET_EXPORT int iSOCKETopenTrace(const char* pzcPath, char** ppzcError);
ZALNET_EXPORT int iSOCKETcheckStart(ptSOCKETpeerCheck* pcheck, int iSocket);
// The session is writable here and in iSOCKETcheckPeer; iSOCKETserveSession and
// vSOCKETrefuseSession take it const.
ZALNET_EXPORT int iSOCKETcheckStep(ptSOCKETpeerCheck* pcheck, const ptSOCKETkey* pkey, ptSOCKETsession* psession);
ZALNET_EXPORT int iSOCKETcheckPeer(int iSocket, const ptSOCKETkey* pkey, int iSeconds, ptSOCKETsession* psession,
                                   char** ppzcError);
ZALNET_EXPORT int iSOCKETserveSession(int iSocket, const ptSOCKETsession* psession, char** ppzcError);
ZALNET_EXPORT void vSOCKETforgetSession(ptSOCKETsession* psession);
ZALNET_EXPORT void vSOCKETrefuseSession(int iSocket, const ptSOCKETsession* psession, const char* pzcReason);
ZALNET_EXPORT int iSOCKETsweepConnectionDirs(const char* pzcBase);
ZALNET_EXPORT void vSOCKETremoveConnectionDir();

// The process-wide state the daemon shares with the library, and the
// messages it issues itself.
ZALNET_EXPORT extern pthread_mutex_t gmutexPerm;
// extern keeps this a declaration. Without it, every source that gets this header would define its
// own copy and the link would fail on duplicates.
ZALNET_EXPORT extern FILE* gpfileSysPrint;
ZALNET_EXPORT extern pid_t gpidPerm;
// The pointer itself is not const, only the text it points to. A definition written as const char*
// const would conflict with this type and not compile.
ZALNET_EXPORT extern const char* vrku018e;
ZALNET_EXPORT extern const char* vrku347e;
ZALNET_EXPORT extern const char* vrku348i;
ZALNET_EXPORT extern const char* vrku349i;
ZALNET_EXPORT extern const char* vrku350i;
ZALNET_EXPORT extern const char* vrku394e;
ZALNET_EXPORT extern const char* vrku395e;
ZALNET_EXPORT extern const char* vrku400e;
ZALNET_EXPORT extern const char* vrku418e;
// A further message that the daemon issues itself needs a line here and an entry in the map. With
// either one absent the symbol stays out of the dynamic table, and linking the daemon against the
// library ends in an undefined reference.
ZALNET_EXPORT extern const char* vrku435e;
