// Private to the sources of the network services: the framed reads and sends,
// the error texts, the option text of a remote run; the steps shared by the
// clients (a reply read into a descriptor that frees its payload, and the
// failure endings that close the connection), inline so that each client
// stands alone in the library.
#pragma once

#include "vrksocket.h"

#include "obytes.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3tools.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reads one framed message. 0 when read; 16 when not, after an error reply to
// the peer. A total length below 12 or above kTCPIP_MSG_BIG is refused. A newer
// version gives 16 with the peer's version, code 999 and length 0.
[[nodiscard]] int _iSOCKETread(int iSocket, ptCmdDesc* pdesc, char** ppzcError);
// The same with a time limit: a message that has not arrived whole within the
// seconds (0: no limit) fails like a failed receive (ETIMEDOUT).
[[nodiscard]] int _iSOCKETreadWithin(int iSocket, ptCmdDesc* pdesc, char** ppzcError, int iSeconds);
// Waits until the first byte of a frame (or the peer's end) is there, at
// most the seconds (0: no limit); then the deadline of the whole frame, the
// same seconds from that moment (-1 for none). 0, or -1 with errno
// (ETIMEDOUT).
[[nodiscard]] int _iSOCKETwaitFrame(int iSocket, int iSeconds, int64_t* pllDeadline);
// The same for a client's reply: with pboHungUp, a peer that hung up before
// the reply began sets it and prints nothing, so the caller's message says
// what was asked.
[[nodiscard]] int _iSOCKETreadReply(int iSocket, ptCmdDesc* pdesc, char** ppzcError, int iSeconds, bool* pboHungUp);

// The peer of a connection as the daemon's log names it: "peer" and its
// IPv4 address, or what kind of peer it is.
std::string _strSOCKETpeer(int iSocket);

// Sends an error reply (666) carrying the version and the text cut to 500
// bytes. 0, or 16 when the send buffer or the send failed.
[[nodiscard]] int _iSOCKETsendErrorWithVersion(int iSocket, int32_t iVersion, const char* pzcText);
[[nodiscard]] int _iSOCKETsendError(int iSocket, const char* pzcText);

// Sends one framed message: header and payload in one call. 0, or -1 with errno.
[[nodiscard]] int _iSOCKETsendMessage(int iSocket, int32_t iCode, const void* pvPayload, uint32_t ulLength);
// Sets SO_SNDBUF / SO_RCVBUF. 0, or -1 with errno.
[[nodiscard]] int _iSOCKETsetSendBuffer(int iSocket, int iSize);
[[nodiscard]] int _iSOCKETsetReceiveBuffer(int iSocket, int iSize);
// Shuts the connection down both ways and closes it.
void _vSOCKETclose(int iSocket);

// Bounds of the request service: the control text of a run arrived in
// chunks, and the bytes one record search may read.
constexpr uint64_t SOCKET_CONTROL_TEXT_MAX = 1u << 20;
constexpr uint64_t SOCKET_SEARCH_BYTES_MAX = 1u << 30;
constexpr uint64_t SOCKET_SEARCH_RECORD_COST = 4096;
// The variable through which a run learns that it writes for a peer (the
// control step's CTRL_REMOTE_OUTDIR_ENV).
constexpr const char* SOCKET_REMOTE_OUTDIR_ENV = "ZAL_REMOTE_OUTDIR";

// libcrypto, loaded at the first network use rather than linked, so that a
// run that never leaves this host does not pay for loading it. Each member
// is the function of its name.
#define SOCKET_CRYPTO_FUNCTIONS(X) \
    X(HMAC) \
    X(EVP_sha256) \
    X(RAND_bytes) \
    X(EVP_MAC_fetch) \
    X(EVP_MAC_CTX_new) \
    X(EVP_MAC_CTX_free) \
    X(EVP_MAC_init) \
    X(EVP_MAC_update) \
    X(EVP_MAC_final) \
    X(OSSL_PARAM_construct_utf8_string) \
    X(OSSL_PARAM_construct_end) \
    X(EVP_aes_256_gcm) \
    X(EVP_CIPHER_CTX_new) \
    X(EVP_CIPHER_CTX_free) \
    X(EVP_CIPHER_CTX_ctrl) \
    X(EVP_EncryptInit_ex) \
    X(EVP_EncryptUpdate) \
    X(EVP_EncryptFinal_ex) \
    X(EVP_DecryptInit_ex) \
    X(EVP_DecryptUpdate) \
    X(EVP_DecryptFinal_ex)

struct ptSOCKETcrypto
{
#define SOCKET_CRYPTO_MEMBER(name) decltype(&::name) name;
    SOCKET_CRYPTO_FUNCTIONS(SOCKET_CRYPTO_MEMBER)
#undef SOCKET_CRYPTO_MEMBER
    EVP_MAC* pmacHmac; // fetched once: every frame tag uses it
};
// The library the table is loaded from.
constexpr const char* SOCKET_CRYPTO_LIBRARY = "libcrypto.so.3";
// Loads the library by name and fills the table. 0, or -1 with an error text
// naming the library and what is missing; a library loaded but incomplete is
// released again.
[[nodiscard]] int _iSOCKETloadCrypto(const char* pzcLibrary, ptSOCKETcrypto* pcrypto, char** ppzcError);
// The process's table, loaded on the first call from any thread; none (with
// the error text, every time) when the library cannot be loaded.
const ptSOCKETcrypto* _pSOCKETcrypto(char** ppzcError);
// Secrets are wiped and compared without libcrypto: a local run that wipes an
// option text must not load it.
void _vSOCKETwipe(void* pv, size_t ulLength);
// True when the bytes are equal, in a time that does not depend on where they
// differ.
bool _boSOCKETsameBytes(const void* pv1, const void* pv2, size_t ulLength);

// The peer check. The client's wait for the daemon's challenge and proof, in
// seconds (nettimeout when that is shorter).
constexpr int SOCKET_CHECK_TIMEOUT = 60;
// Proves the installation's key to the daemon on a connection just made, for
// the host name this side resolved (none: this host's), and checks the
// daemon's proof that it serves that name; the connection's seal key is kept
// until _vSOCKETclose. 0, or -1 with an error text.
[[nodiscard]] int _iSOCKETauthenticate(int iSocket, const char* pzcHostName, char** ppzcError);
// True when the name is this host's: its own name (compared up to the first
// dot, in any case), or a name that leads to the address of the connection in
// this host's name service.
bool _boSOCKETnamesThisHost(int iSocket, const char* pzcName);
bool _boSOCKETsessionOf(int iSocket, ptSOCKETsession* psession);
// The host name the check of a client's connection was bound to; empty for
// none.
std::string _strSOCKETboundName(int iSocket);
void _vSOCKETforgetSessionOf(int iSocket);
// Frame tags of a checked connection: its direction keys and sequence numbers
// are kept by descriptor until _vSOCKETclose. A connection without them (a
// test daemon's local one) sends and takes frames without tags.
constexpr size_t SOCKET_TAG_SIZE = SOCKET_MAC_SIZE;
void _vSOCKETbindChannel(int iSocket, const ptSOCKETsession* psession, bool boDaemon, const char* pzcName = nullptr);
// Keeps a connection whose peer went silent from looking alive for ever: TCP
// keep-alive probes after a third of the seconds given.
void _vSOCKETkeepAlive(int iSocket, int iSeconds);
bool _boSOCKETisTagged(int iSocket);
// The tag of the next frame sent over the two pieces of its bytes: true, or
// false for a connection without tags.
bool _boSOCKETtagOut(int iSocket, std::span<const uint8_t> first, std::span<const uint8_t> second, uint8_t* pucTag);
// Checks the tag of the next frame received: true when the peer made it for
// these bytes at this place of the conversation.
bool _boSOCKETtagIn(int iSocket, std::span<const uint8_t> first, std::span<const uint8_t> second,
                    const uint8_t* pucTag);
// A raw block (no header) with its tag: 0, or -1 with errno.
int _iSOCKETsendRaw(int iSocket, const void* pvBytes, size_t ulLength);
// The tag that follows a raw block just received, checked, arriving before
// the deadline (_llSOCKETdeadline): 0, or -1 with an error text.
int _iSOCKETcheckRawTag(int iSocket, const void* pvBytes, size_t ulLength, int64_t llDeadlineMs, char** ppzcError);
// The longest wait for one message of the peer, in seconds ("nettimeout", its
// default when the key is absent or not valid): the daemon's limit for its
// clients, and the file client's for the daemon's replies and blocks.
[[nodiscard]] int _iSOCKETtimeout();
// A deadline in milliseconds of the monotonic clock (-1: none for 0 seconds),
// and the wait for data before it: 0, or -1 with errno (ETIMEDOUT).
int64_t _llSOCKETdeadline(int iSeconds);
int _iSOCKETwaitReadable(int iSocket, int64_t llDeadlineMs);
// The same for room to send, before a deadline that must be given.
int _iSOCKETwaitWritable(int iSocket, int64_t llDeadlineMs);
// A password sealed under the connection's key and bound to the text given
// (the run's user and identity), as one word of an option text, and back. 0,
// or -1 (a word that is not sealed, not under this key, or bound otherwise).
constexpr const char* SOCKET_SEAL_PREFIX = "zs1:";
int _iSOCKETseal(const ptSOCKETsession* psession, const char* pzcClear, std::string_view svBinding,
                 std::string* pstrSealed);
int _iSOCKETunseal(const ptSOCKETsession* psession, const char* pzcSealed, std::string_view svBinding,
                   std::string* pstrClear);
// The binding of a run's password: its user and its identity.
inline std::string _strSOCKETsealBinding(std::string_view svUser, std::string_view svIdentity)
{
    std::string str(svUser);
    str.push_back('\0');
    str.append(svIdentity);
    return str;
}

// The names (or, for a list of name:value items, the values) that a key of
// the configuration lists, comma-separated, blanks trimmed, empty ones
// skipped; none when the key is absent.
void _vSOCKETlistItems(const char* pzcKey, bool boValues, std::vector<std::string>* pvecItems);

// Points the out-parameter (none: nothing) at a copy of the text in the
// calling thread's error storage, cut to fit.
constexpr size_t SOCKET_ERROR_TEXT_SIZE = 1024;
void _vSOCKETsetError(char** ppzcError, const char* pzcText);

// The options of a remote run as the daemon takes them from the peer's option
// text: the allowed options in one spelling each ("--name" or "--name=value"),
// the user, the password (unsealed) and the identity.
struct _socketRunArgs
{
    std::vector<std::string> vecOptions;
    bool boUser = false;
    std::string strUser;
    bool boPassword = false;
    std::string strPassword; // wiped with the record
    bool boIdentity = false;
    std::string strIdentity;
    std::string strRefused; // the argument refused
    ~_socketRunArgs();
};
// Reads the option text with the unload program's scanner and option table.
// 0; -1 with the first argument refused: an option that names one of the
// daemon's files (message, output, control, author file), a working
// directory, another configuration file or another host; an unknown or
// ambiguous option; a missing value; a word that is no option; a password not
// sealed under the session's key (none: every password).
[[nodiscard]] int _iSOCKETreadRunOptions(const char* pzcOptions, const ptSOCKETsession* psession,
                                         _socketRunArgs* pargs);
// The option text with every password value sealed under the session's key,
// the words joined by single blanks. 0, or -1.
[[nodiscard]] int _iSOCKETsealOptions(const char* pzcOptions, const ptSOCKETsession* psession, std::string* pstrOut);

// A reply read into a descriptor whose payload is freed with it.
struct _socketReply
{
    ptCmdDesc desc = {};
    ~_socketReply() { std::free(desc.pcPayload); }

    // Reads the next reply, within the seconds given (0: no limit); 0 or 16.
    int read(int iSocket, char** ppzcError, int iSeconds = 0, bool* pboHungUp = nullptr)
    {
        std::free(desc.pcPayload);
        desc = {};
        return _iSOCKETreadReply(iSocket, &desc, ppzcError, iSeconds, pboHungUp);
    }
    bool isError() const { return desc.iCode == SOCKET_REPLY_ERROR; }
    // The 32-bit field at the index, when the payload holds it.
    bool field(size_t ulIndex, uint32_t* pulValue) const
    {
        obytes payload(reinterpret_cast<const uint8_t*>(desc.pcPayload), static_cast<size_t>(desc.iLength));
        if (desc.pcPayload == nullptr || !obytesFits(payload, ulIndex * 4, 4))
            return false;
        *pulValue = get_be32(payload, ulIndex * 4);
        return true;
    }
};

// Sets the error text of an answer that is not what the request asked for; 16.
[[nodiscard]] inline int _iSOCKETnotAsked(char** ppzcError, int32_t iAsked, const std::string& strWhat)
{
    std::string strText = "the daemon's answer to request " + std::to_string(iAsked) + " " + strWhat;
    _vSOCKETsetError(ppzcError, strText.c_str());
    return 16;
}

// Checks a reply that is no error against the done that answers the request
// asked: code 501 with exactly the 32-bit fields the request's answer has. A
// peer whose answer has another shape is not answering this request. 0, or
// 16 with the error text.
[[nodiscard]] inline int _iSOCKETcheckDone(const _socketReply& reply, char** ppzcError, int32_t iAsked, size_t ulFields)
{
    if (reply.desc.iCode != SOCKET_REPLY_DONE)
        return _iSOCKETnotAsked(ppzcError, iAsked, "is a message of code " + std::to_string(reply.desc.iCode));
    if (static_cast<size_t>(reply.desc.iLength) != ulFields * 4)
        return _iSOCKETnotAsked(ppzcError, iAsked,
                                "holds " + std::to_string(reply.desc.iLength) + " bytes, not " +
                                    std::to_string(ulFields * 4));
    return 0;
}

// The system's text for the current errno as the error text; the result.
[[nodiscard]] inline int _iSOCKETfailErrno(char** ppzcError, int iResult)
{
    _vSOCKETsetError(ppzcError, toolsGetError(-1));
    return iResult;
}

[[nodiscard]] inline int _iSOCKETcloseFail(int iSocket, int iResult)
{
    _vSOCKETclose(iSocket);
    return iResult;
}

[[nodiscard]] inline int _iSOCKETcloseFailErrno(int iSocket, char** ppzcError, int iResult)
{
    _vSOCKETsetError(ppzcError, toolsGetError(-1));
    _vSOCKETclose(iSocket);
    return iResult;
}

// The name service's host and service records live in storage that the next
// look-up of any thread overwrites: the clients look up under this lock and
// connect from copies of their own.
std::mutex& _mutexSOCKETlookup();

// Host, service "db2zaldm2" and connection: the socket, or the result code of
// the failing step (unknown host, unknown service, no connection).
[[nodiscard]] inline int _iSOCKETopenConnection(const char* pzcHostName, char** ppzcError)
{
    std::string strHost, strService, strProtocol;
    std::vector<in_addr> vecAddress;
    int iPort = 0;
    {
        std::lock_guard<std::mutex> lock(_mutexSOCKETlookup());
        ptSOCKEThost* phost = ptSOCKETgetHostDescriptor(pzcHostName, ppzcError);
        if (phost == nullptr)
            return SOCKET_RC_UNKNOWN_HOST;
        strHost = phost->h_name != nullptr ? phost->h_name : "";
        for (char** ppc = phost->h_addr_list; ppc != nullptr && *ppc != nullptr; ppc++) {
            in_addr addr;
            std::memcpy(&addr, *ppc, sizeof addr);
            vecAddress.push_back(addr);
        }
        ptSOCKETport* pport = ptSOCKETgetServiceDescriptor(SOCKET_SERVICE, SOCKET_PROTOCOL, ppzcError);
        if (pport == nullptr)
            return SOCKET_RC_UNKNOWN_SERVICE;
        strService = pport->s_name != nullptr ? pport->s_name : "";
        strProtocol = pport->s_proto != nullptr ? pport->s_proto : "";
        iPort = pport->s_port;
    }
    std::vector<char*> vecList;
    for (in_addr& addr : vecAddress)
        vecList.push_back(reinterpret_cast<char*>(&addr));
    vecList.push_back(nullptr);
    char* apcNoAlias[] = {nullptr};
    ptSOCKEThost host = {};
    host.h_name = strHost.data();
    host.h_aliases = apcNoAlias;
    host.h_addrtype = AF_INET;
    host.h_length = sizeof(in_addr);
    host.h_addr_list = vecList.data();
    ptSOCKETport port = {};
    port.s_name = strService.data();
    port.s_aliases = apcNoAlias;
    port.s_port = iPort;
    port.s_proto = strProtocol.data();
    int iSocket = iSOCKETconnect(&port, &host, ppzcError);
    if (iSocket < 0)
        return SOCKET_RC_NO_CONNECTION;
    // Nothing goes to a daemon, and nothing of its answers is believed, before
    // both ends proved the installation's key. The failure names the host.
    if (_iSOCKETauthenticate(iSocket, pzcHostName, ppzcError) != 0) {
        std::string strText = std::string("host ") + (pzcHostName != nullptr ? pzcHostName : strHost.c_str()) + ": " +
                              (*ppzcError != nullptr ? *ppzcError : "the peer check failed");
        _vSOCKETsetError(ppzcError, strText.c_str());
        _vSOCKETclose(iSocket);
        return orcFail(-1, vrku395e, strText.c_str());
    }
    return iSocket;
}

inline bool _boSOCKETisSocket(int iResult)
{
    return iResult >= 0 && iResult < SOCKET_RC_NO_CONNECTION;
}
