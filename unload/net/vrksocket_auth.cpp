// The peer check of every connection: the installation's key, the daemon's
// challenge, both proofs (HMAC-SHA-256 through libcrypto, loaded with the
// key), the session key that seals a run's password (AES-256-GCM), and the
// daemon's limits from the configuration. The check runs before the first
// framed message and leaves the framing untouched.
#include "vrksocket.h"
#include "vrksocket_int.h"

#include "ochar.h"
#include "vrk3config.h"
#include "vrk3tools.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <climits>
#include <map>
#include <netdb.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <mutex>
#include <new>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The first bytes of the challenge and the answer; a peer that speaks the
// framed protocol at once is told apart by them.
// The last byte counts the versions of the check: the second binds the host
// name the client asked for.
static const uint8_t _aucMagic[SOCKET_MAGIC_SIZE] = {'Z', 'A', 'L', 'A', 'U', 'T', 'H', '2'};

// Labels that make each HMAC of the check a different function, so that no
// proof of one side can be replayed as the other side's or as a seal key.
static const char _acClientLabel[] = "db2zal peer check: client";
static const char _acDaemonLabel[] = "db2zal peer check: daemon";
static const char _acSealLabel[] = "db2zal peer check: seal";
static const char _acToDaemonLabel[] = "db2zal frames: to daemon";
static const char _acToClientLabel[] = "db2zal frames: to client";

// ---------------------------------------------------------------------------
// The key.

// True for the user of an instance owner that "instusers" names: the
// unload program runs as that user and reads the same key file as the daemon.
static bool _boSOCKETinstanceOwner(uid_t uid)
{
    std::vector<std::string> vecOwners;
    _vSOCKETlistItems("instusers", true, &vecOwners);
    for (const std::string& strOwner : vecOwners) {
        struct passwd* ppw = getpwnam(strOwner.c_str());
        if (ppw != nullptr && ppw->pw_uid == uid)
            return true;
    }
    return false;
}

static int _iSOCKETloadKeyOf(ptSOCKETkey* pkey, char** ppzcError)
{
    pkey->ulLen = 0;
    ochar* pocharPath = configGetParam(nullptr, "netkey");
    if (pocharPath == nullptr || pocharPath->iSizeUsed == 0)
        return 1;
    std::string strPath(ocharGetBuffer(pocharPath), static_cast<size_t>(pocharPath->iSizeUsed));
    // Texts name the key as the configuration does: netkey=path (reason).
    auto fail = [&](const std::string& strReason) {
        _vSOCKETsetError(ppzcError, ("netkey=" + strPath + " (" + strReason + ")").c_str());
        return -1;
    };
    if (strPath[0] != '/')
        return fail("not an absolute path");
    // A FIFO or a device would block the open or never end: only a regular
    // file is opened at all.
    struct stat stBefore;
    if (stat(strPath.c_str(), &stBefore) == 0 && !S_ISREG(stBefore.st_mode))
        return fail("not a regular file");
    // A program whose real and effective users differ reads the file as
    // either of them, as the file tools do for the instance's files.
    uint32_t ulRc = 0;
    int iFd = toolsOpenFile(strPath.c_str(), &ulRc, 0, 0);
    if (iFd == -1 && errno == EACCES && getuid() != geteuid())
        iFd = toolsOpenFile(strPath.c_str(), &ulRc, 0, 1);
    if (iFd == -1)
        return fail(toolsGetError(-1));
    struct stat st;
    const char* pzcWrong = nullptr;
    if (fstat(iFd, &st) != 0 || !S_ISREG(st.st_mode))
        pzcWrong = "not a regular file";
    else if ((st.st_mode & 077) != 0)
        pzcWrong = "readable or writable by others than its owner (mode 0600 wanted)";
    else if (st.st_uid != 0 && st.st_uid != getuid() && st.st_uid != geteuid() && !_boSOCKETinstanceOwner(st.st_uid))
        pzcWrong = "owned by another user than root, this program's user or an instance owner";
    else if (st.st_size < static_cast<off_t>(SOCKET_KEY_MIN) || st.st_size > static_cast<off_t>(SOCKET_KEY_MAX))
        pzcWrong = "not between 32 and 4096 bytes long";
    if (pzcWrong == nullptr) {
        ssize_t lGot = toolsReadInPipe(iFd, pkey->auc, static_cast<size_t>(st.st_size));
        if (lGot != st.st_size)
            pzcWrong = "cannot be read whole";
        else
            pkey->ulLen = static_cast<size_t>(lGot);
    }
    close(iFd);
    if (pzcWrong != nullptr) {
        vSOCKETforgetKey(pkey);
        return fail(pzcWrong);
    }
    // A key is only ever used through libcrypto: a library that cannot be
    // loaded fails here, before any peer is spoken to.
    if (_pSOCKETcrypto(ppzcError) == nullptr) {
        vSOCKETforgetKey(pkey);
        return -1;
    }
    return 0;
}

// The key's path and the reasons are strings: memory that they cannot have
// fails the loading, told as the other reasons are.
int iSOCKETloadKey(ptSOCKETkey* pkey, char** ppzcError)
{
    try {
        return _iSOCKETloadKeyOf(pkey, ppzcError);
    } catch (const std::bad_alloc&) {
        vSOCKETforgetKey(pkey);
        _vSOCKETsetError(ppzcError, "netkey (no more memory)");
        return -1;
    }
}

void vSOCKETforgetKey(ptSOCKETkey* pkey)
{
    _vSOCKETwipe(pkey, sizeof *pkey);
}

void vSOCKETforgetSession(ptSOCKETsession* psession)
{
    _vSOCKETwipe(psession, sizeof *psession);
}

// What both proofs and the connection's keys are bound to: the daemon's
// nonce, the client's and the name field of the host the client asked for.
constexpr size_t SOCKET_TRANSCRIPT_SIZE = 2 * SOCKET_NONCE_SIZE + SOCKET_NAME_FIELD;

static void _vSOCKETtranscript(const uint8_t* pucDaemonNonce, const uint8_t* pucClientNonce, const uint8_t* pucName,
                               uint8_t* pucOut)
{
    std::memcpy(pucOut, pucDaemonNonce, SOCKET_NONCE_SIZE);
    std::memcpy(pucOut + SOCKET_NONCE_SIZE, pucClientNonce, SOCKET_NONCE_SIZE);
    std::memcpy(pucOut + 2 * SOCKET_NONCE_SIZE, pucName, SOCKET_NAME_FIELD);
}

// HMAC-SHA-256 under the key of the label, the transcript and, for the
// daemon's proof, its verdict.
static void _vSOCKETmac(const ptSOCKETcrypto* pc, const ptSOCKETkey* pkey, const char* pzcLabel,
                        const uint8_t* pucTranscript, const uint8_t* pucVerdict, uint8_t* pucMac)
{
    uint8_t aucData[64 + SOCKET_TRANSCRIPT_SIZE + 1];
    size_t ulLabel = std::strlen(pzcLabel);
    std::memcpy(aucData, pzcLabel, ulLabel);
    std::memcpy(aucData + ulLabel, pucTranscript, SOCKET_TRANSCRIPT_SIZE);
    size_t ulData = ulLabel + SOCKET_TRANSCRIPT_SIZE;
    if (pucVerdict != nullptr)
        aucData[ulData++] = *pucVerdict;
    unsigned int uiLen = SOCKET_MAC_SIZE;
    pc->HMAC(pc->EVP_sha256(), pkey->auc, static_cast<int>(pkey->ulLen), aucData, ulData, pucMac, &uiLen);
}

// The connection's keys: the seal and one frame key per direction.
static void _vSOCKETsessionKeys(const ptSOCKETcrypto* pc, const ptSOCKETkey* pkey, const uint8_t* pucTranscript,
                                ptSOCKETsession* psession)
{
    _vSOCKETmac(pc, pkey, _acSealLabel, pucTranscript, nullptr, psession->aucSeal);
    _vSOCKETmac(pc, pkey, _acToDaemonLabel, pucTranscript, nullptr, psession->aucToDaemon);
    _vSOCKETmac(pc, pkey, _acToClientLabel, pucTranscript, nullptr, psession->aucToClient);
}

// The name field of a host name: false for one that does not fit or is empty.
static bool _boSOCKETnameField(const char* pzcName, uint8_t* pucField)
{
    std::memset(pucField, 0, SOCKET_NAME_FIELD);
    size_t ulLen = pzcName != nullptr ? std::strlen(pzcName) : 0;
    if (ulLen == 0 || ulLen >= SOCKET_NAME_FIELD)
        return false;
    pucField[0] = static_cast<uint8_t>(ulLen);
    std::memcpy(pucField + 1, pzcName, ulLen);
    return true;
}

// The name of a field as a C string: false for a field that is no name. A
// control character is in no host name, and would forge lines of the
// daemon's log, which names the host asked.
static bool _boSOCKETfieldName(const uint8_t* pucField, char* pzcOut)
{
    size_t ulLen = pucField[0];
    pzcOut[0] = '\0';
    if (ulLen == 0 ||
        std::any_of(pucField + 1, pucField + 1 + ulLen, [](uint8_t uc) { return uc < 0x20 || uc == 0x7F; }))
        return false;
    for (size_t ul = 1 + ulLen; ul < SOCKET_NAME_FIELD; ul++)
        if (pucField[ul] != 0)
            return false;
    std::memcpy(pzcOut, pucField + 1, ulLen);
    pzcOut[ulLen] = '\0';
    return true;
}

// The part of a host name before its first dot.
static std::string_view _svSOCKETshort(std::string_view sv)
{
    return sv.substr(0, sv.find('.'));
}

static bool _boSOCKETsameName(std::string_view sv1, std::string_view sv2)
{
    return sv1.size() == sv2.size() && strncasecmp(sv1.data(), sv2.data(), sv1.size()) == 0;
}

bool _boSOCKETnamesThisHost(int iSocket, const char* pzcName)
{
    char acHost[HOST_NAME_MAX + 1] = {};
    if (gethostname(acHost, sizeof acHost - 1) == 0 && acHost[0] != '\0' &&
        _boSOCKETsameName(_svSOCKETshort(pzcName), _svSOCKETshort(acHost)))
        return true;
    // Another name of this host (a network name of the partition list,
    // localhost) leads, in this host's own name service, to the address the
    // connection came in on.
    struct sockaddr_in addrLocal = {};
    socklen_t len = sizeof addrLocal;
    if (getsockname(iSocket, reinterpret_cast<struct sockaddr*>(&addrLocal), &len) != 0 ||
        addrLocal.sin_family != AF_INET)
        return false;
    struct addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* pinfo = nullptr;
    if (getaddrinfo(pzcName, nullptr, &hints, &pinfo) != 0)
        return false;
    bool boFound = false;
    for (struct addrinfo* p = pinfo; p != nullptr && !boFound; p = p->ai_next)
        boFound = p->ai_family == AF_INET &&
                  reinterpret_cast<const struct sockaddr_in*>(p->ai_addr)->sin_addr.s_addr == addrLocal.sin_addr.s_addr;
    freeaddrinfo(pinfo);
    return boFound;
}

// ---------------------------------------------------------------------------
// Bounded transfers of the check.

static int64_t _llSOCKETnowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int _iSOCKETwaitReadable(int iSocket, int64_t llDeadlineMs)
{
    for (;;) {
        int iWait = -1;
        if (llDeadlineMs >= 0) {
            int64_t llLeft = llDeadlineMs - _llSOCKETnowMs();
            if (llLeft <= 0) {
                errno = ETIMEDOUT;
                return -1;
            }
            iWait = static_cast<int>(std::min<int64_t>(llLeft, 60000));
        }
        struct pollfd pfd = {iSocket, POLLIN, 0};
        int iReady = poll(&pfd, 1, iWait);
        if (iReady > 0)
            return 0;
        if (iReady < 0 && errno != EINTR)
            return -1;
    }
}

int _iSOCKETwaitWritable(int iSocket, int64_t llDeadlineMs)
{
    for (;;) {
        int64_t llLeft = llDeadlineMs - _llSOCKETnowMs();
        if (llLeft <= 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        struct pollfd pfd = {iSocket, POLLOUT, 0};
        int iReady = poll(&pfd, 1, static_cast<int>(std::min<int64_t>(llLeft, 60000)));
        if (iReady > 0)
            return 0;
        if (iReady < 0 && errno != EINTR)
            return -1;
    }
}

int64_t _llSOCKETdeadline(int iSeconds)
{
    return iSeconds > 0 ? _llSOCKETnowMs() + static_cast<int64_t>(iSeconds) * 1000 : -1;
}

// Receives exactly the bytes asked before the deadline: 0, or -1 (errno set;
// ECONNRESET for a peer that closed).
[[nodiscard]] static int _iSOCKETrecvExact(int iSocket, uint8_t* puc, size_t ulLength, int64_t llDeadlineMs)
{
    size_t ulGot = 0;
    while (ulGot < ulLength) {
        if (_iSOCKETwaitReadable(iSocket, llDeadlineMs) != 0)
            return -1;
        ssize_t l = recv(iSocket, puc + ulGot, ulLength - ulGot, MSG_DONTWAIT);
        if (l == 0) {
            errno = ECONNRESET;
            return -1;
        }
        if (l < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return -1;
        }
        ulGot += static_cast<size_t>(l);
    }
    return 0;
}

[[nodiscard]] static int _iSOCKETsendExact(int iSocket, const uint8_t* puc, size_t ulLength)
{
    while (ulLength > 0) {
        ssize_t l = send(iSocket, puc, ulLength, MSG_NOSIGNAL);
        if (l < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        puc += l;
        ulLength -= static_cast<size_t>(l);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The daemon's side.

int iSOCKETcheckStart(ptSOCKETpeerCheck* pcheck, int iSocket)
{
    pcheck->iSocket = iSocket;
    pcheck->ulIn = 0;
    pcheck->acAsked[0] = '\0';
    const ptSOCKETcrypto* pc = _pSOCKETcrypto(nullptr);
    if (pc == nullptr || pc->RAND_bytes(pcheck->aucNonce, SOCKET_NONCE_SIZE) != 1)
        return -1;
    uint8_t aucHello[SOCKET_HELLO_SIZE];
    std::memcpy(aucHello, _aucMagic, SOCKET_MAGIC_SIZE);
    std::memcpy(aucHello + SOCKET_MAGIC_SIZE, pcheck->aucNonce, SOCKET_NONCE_SIZE);
    // The challenge is far smaller than any socket buffer: one send takes it.
    ssize_t l = send(iSocket, aucHello, sizeof aucHello, MSG_NOSIGNAL | MSG_DONTWAIT);
    return l == static_cast<ssize_t>(sizeof aucHello) ? 0 : -1;
}

// Judges a complete answer: 1 with the daemon's proof sent, -2 with its
// refusal of another host's name sent, or -1.
[[nodiscard]] static int _iSOCKETjudgeAnswer(ptSOCKETpeerCheck* pcheck, const ptSOCKETkey* pkey,
                                             ptSOCKETsession* psession)
{
    const ptSOCKETcrypto* pc = _pSOCKETcrypto(nullptr);
    if (pc == nullptr)
        return -1;
    const uint8_t* pucClientNonce = pcheck->aucIn + SOCKET_MAGIC_SIZE;
    const uint8_t* pucName = pucClientNonce + SOCKET_NONCE_SIZE;
    uint8_t aucTranscript[SOCKET_TRANSCRIPT_SIZE];
    _vSOCKETtranscript(pcheck->aucNonce, pucClientNonce, pucName, aucTranscript);
    uint8_t aucExpected[SOCKET_MAC_SIZE];
    _vSOCKETmac(pc, pkey, _acClientLabel, aucTranscript, nullptr, aucExpected);
    bool boGood = _boSOCKETsameBytes(pcheck->aucIn, _aucMagic, SOCKET_MAGIC_SIZE) &&
                  _boSOCKETsameBytes(aucExpected, pucName + SOCKET_NAME_FIELD, SOCKET_MAC_SIZE) &&
                  _boSOCKETfieldName(pucName, pcheck->acAsked);
    _vSOCKETwipe(aucExpected, sizeof aucExpected);
    if (!boGood)
        return -1;
    // A connection meant for another host, taken here by a relay or a wrong
    // address, is told so and gets no session.
    uint8_t ucVerdict =
        _boSOCKETnamesThisHost(pcheck->iSocket, pcheck->acAsked) ? SOCKET_CHECK_SERVED : SOCKET_CHECK_OTHER_HOST;
    uint8_t aucProof[SOCKET_PROOF_SIZE];
    aucProof[0] = ucVerdict;
    _vSOCKETmac(pc, pkey, _acDaemonLabel, aucTranscript, &ucVerdict, aucProof + 1);
    bool boSent = send(pcheck->iSocket, aucProof, sizeof aucProof, MSG_NOSIGNAL | MSG_DONTWAIT) ==
                  static_cast<ssize_t>(sizeof aucProof);
    if (ucVerdict != SOCKET_CHECK_SERVED)
        return boSent ? -2 : -1;
    _vSOCKETsessionKeys(pc, pkey, aucTranscript, psession);
    if (!boSent) {
        vSOCKETforgetSession(psession);
        return -1;
    }
    return 1;
}

int iSOCKETcheckStep(ptSOCKETpeerCheck* pcheck, const ptSOCKETkey* pkey, ptSOCKETsession* psession)
{
    while (pcheck->ulIn < SOCKET_ANSWER_SIZE) {
        ssize_t l =
            recv(pcheck->iSocket, pcheck->aucIn + pcheck->ulIn, SOCKET_ANSWER_SIZE - pcheck->ulIn, MSG_DONTWAIT);
        if (l == 0)
            return -1;
        if (l < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        }
        pcheck->ulIn += static_cast<size_t>(l);
        // A peer that starts with anything but the magic is no client of ours.
        size_t ulMagic = std::min(pcheck->ulIn, SOCKET_MAGIC_SIZE);
        if (std::memcmp(pcheck->aucIn, _aucMagic, ulMagic) != 0)
            return -1;
    }
    return _iSOCKETjudgeAnswer(pcheck, pkey, psession);
}

int iSOCKETcheckPeer(int iSocket, const ptSOCKETkey* pkey, int iSeconds, ptSOCKETsession* psession, char** ppzcError)
{
    ptSOCKETpeerCheck check;
    if (iSOCKETcheckStart(&check, iSocket) != 0)
        return _iSOCKETfailErrno(ppzcError, -1);
    int64_t llDeadline = _llSOCKETdeadline(iSeconds);
    for (;;) {
        int iStep = iSOCKETcheckStep(&check, pkey, psession);
        if (iStep == 1)
            return 0;
        // The daemon's log names the peer it refused, as the listener's does.
        if (iStep == -2) {
            _vSOCKETsetError(
                ppzcError,
                (_strSOCKETpeer(iSocket) + ": asked for host " + check.acAsked + ", which is not this host").c_str());
            return -1;
        }
        if (iStep < 0) {
            _vSOCKETsetError(ppzcError, (_strSOCKETpeer(iSocket) + ": did not prove the installation's key").c_str());
            return -1;
        }
        if (_iSOCKETwaitReadable(iSocket, llDeadline) != 0) {
            _vSOCKETsetError(ppzcError,
                             (_strSOCKETpeer(iSocket) + ": did not prove the installation's key in time").c_str());
            return -1;
        }
    }
}

// ---------------------------------------------------------------------------
// The client's side.

namespace {
// Keys and sequence numbers of the checked connections, by descriptor.
struct _socketChannel
{
    ptSOCKETsession session;
    bool boDaemon;
    uint64_t ullSent = 0;
    uint64_t ullReceived = 0;
    dev_t dev = 0; // the socket the keys belong to
    ino_t ino = 0;
    std::string strName; // the host name the check was bound to
};
std::mutex gmutexSessions;
std::map<int, _socketChannel> gmapSessions;

// The channel of the descriptor, when it is still the socket it was made for:
// a descriptor closed without _vSOCKETclose and reused for another
// connection (or inherited by a fork) never takes over its keys.
_socketChannel* _pSOCKETchannel(int iSocket)
{
    auto it = gmapSessions.find(iSocket);
    if (it == gmapSessions.end())
        return nullptr;
    struct stat st;
    if (fstat(iSocket, &st) == 0 && st.st_dev == it->second.dev && st.st_ino == it->second.ino)
        return &it->second;
    vSOCKETforgetSession(&it->second.session);
    gmapSessions.erase(it);
    return nullptr;
}
} // namespace

void _vSOCKETbindChannel(int iSocket, const ptSOCKETsession* psession, bool boDaemon, const char* pzcName)
{
    std::lock_guard<std::mutex> lock(gmutexSessions);
    _socketChannel& channel = gmapSessions[iSocket];
    channel.session = *psession;
    channel.boDaemon = boDaemon;
    channel.strName = pzcName != nullptr ? pzcName : "";
    channel.ullSent = 0;
    channel.ullReceived = 0;
    struct stat st;
    if (fstat(iSocket, &st) == 0) {
        channel.dev = st.st_dev;
        channel.ino = st.st_ino;
    }
}

bool _boSOCKETisTagged(int iSocket)
{
    std::lock_guard<std::mutex> lock(gmutexSessions);
    return _pSOCKETchannel(iSocket) != nullptr;
}

// HMAC-SHA-256 under the direction key of the sequence number (64 bits,
// big-endian) and both pieces.
static bool _boSOCKETframeMac(const uint8_t* pucKey, uint64_t ullSequence, std::span<const uint8_t> first,
                              std::span<const uint8_t> second, uint8_t* pucTag)
{
    uint8_t aucSequence[8];
    for (int i = 0; i < 8; i++)
        aucSequence[i] = static_cast<uint8_t>(ullSequence >> (56 - 8 * i));
    const ptSOCKETcrypto* pc = _pSOCKETcrypto(nullptr);
    if (pc == nullptr)
        return false;
    EVP_MAC_CTX* pctx = pc->EVP_MAC_CTX_new(pc->pmacHmac);
    char acDigest[] = "SHA256";
    OSSL_PARAM aparams[] = {pc->OSSL_PARAM_construct_utf8_string("digest", acDigest, 0),
                            pc->OSSL_PARAM_construct_end()};
    size_t ulLen = 0;
    bool boOk = pctx != nullptr && pc->EVP_MAC_init(pctx, pucKey, SOCKET_MAC_SIZE, aparams) == 1 &&
                pc->EVP_MAC_update(pctx, aucSequence, sizeof aucSequence) == 1 &&
                pc->EVP_MAC_update(pctx, first.data(), first.size()) == 1 &&
                pc->EVP_MAC_update(pctx, second.data(), second.size()) == 1 &&
                pc->EVP_MAC_final(pctx, pucTag, &ulLen, SOCKET_TAG_SIZE) == 1 && ulLen == SOCKET_TAG_SIZE;
    pc->EVP_MAC_CTX_free(pctx);
    return boOk;
}

bool _boSOCKETtagOut(int iSocket, std::span<const uint8_t> first, std::span<const uint8_t> second, uint8_t* pucTag)
{
    std::lock_guard<std::mutex> lock(gmutexSessions);
    _socketChannel* pchannel = _pSOCKETchannel(iSocket);
    if (pchannel == nullptr)
        return false;
    _socketChannel& channel = *pchannel;
    const uint8_t* pucKey = channel.boDaemon ? channel.session.aucToClient : channel.session.aucToDaemon;
    // A tag that cannot be made is one the peer refuses: the frame fails there.
    if (!_boSOCKETframeMac(pucKey, channel.ullSent++, first, second, pucTag))
        std::memset(pucTag, 0, SOCKET_TAG_SIZE);
    return true;
}

bool _boSOCKETtagIn(int iSocket, std::span<const uint8_t> first, std::span<const uint8_t> second, const uint8_t* pucTag)
{
    std::lock_guard<std::mutex> lock(gmutexSessions);
    _socketChannel* pchannel = _pSOCKETchannel(iSocket);
    if (pchannel == nullptr)
        return false;
    _socketChannel& channel = *pchannel;
    const uint8_t* pucKey = channel.boDaemon ? channel.session.aucToDaemon : channel.session.aucToClient;
    uint8_t aucExpected[SOCKET_TAG_SIZE];
    bool boGood = _boSOCKETframeMac(pucKey, channel.ullReceived++, first, second, aucExpected) &&
                  _boSOCKETsameBytes(aucExpected, pucTag, SOCKET_TAG_SIZE);
    _vSOCKETwipe(aucExpected, sizeof aucExpected);
    return boGood;
}

int _iSOCKETauthenticate(int iSocket, const char* pzcHostName, char** ppzcError)
{
    // The name the check binds: the one this side resolved, or this host's.
    char acLocal[SOCKET_HOST_NAME_SIZE] = {};
    if (pzcHostName == nullptr && toolsGetHostName(acLocal, sizeof acLocal) == 0)
        pzcHostName = acLocal;
    uint8_t aucAnswer[SOCKET_ANSWER_SIZE];
    uint8_t* pucName = aucAnswer + SOCKET_MAGIC_SIZE + SOCKET_NONCE_SIZE;
    if (!_boSOCKETnameField(pzcHostName, pucName)) {
        _vSOCKETsetError(ppzcError, "no host name of 1 to 255 bytes for the peer check");
        return -1;
    }
    ptSOCKETkey key;
    int iLoaded = iSOCKETloadKey(&key, ppzcError);
    if (iLoaded != 0) {
        if (iLoaded > 0)
            _vSOCKETsetError(ppzcError, "no key file configured (key netkey of the configuration file)");
        vSOCKETforgetKey(&key);
        return -1;
    }
    // Loaded with the key; asked again so that no path calls through none.
    const ptSOCKETcrypto* pc = _pSOCKETcrypto(ppzcError);
    if (pc == nullptr) {
        vSOCKETforgetKey(&key);
        return -1;
    }
    // A daemon or network gone before the check ends fails it within the
    // idle time too, as it would any later reply.
    int64_t llDeadline = _llSOCKETdeadline(std::min(SOCKET_CHECK_TIMEOUT, _iSOCKETtimeout()));
    uint8_t aucHello[SOCKET_HELLO_SIZE];
    uint8_t aucProof[SOCKET_PROOF_SIZE];
    uint8_t aucExpected[SOCKET_MAC_SIZE];
    uint8_t aucTranscript[SOCKET_TRANSCRIPT_SIZE];
    ptSOCKETsession session;
    int iResult = -1;
    if (_iSOCKETrecvExact(iSocket, aucHello, sizeof aucHello, llDeadline) != 0) {
        _vSOCKETsetError(ppzcError, ("no challenge from the daemon: " + std::string(toolsGetError(-1))).c_str());
    } else if (std::memcmp(aucHello, _aucMagic, SOCKET_MAGIC_SIZE - 1) == 0 &&
               aucHello[SOCKET_MAGIC_SIZE - 1] != _aucMagic[SOCKET_MAGIC_SIZE - 1]) {
        _vSOCKETsetError(ppzcError, "the daemon speaks another version of the peer check (update every host together)");
    } else if (std::memcmp(aucHello, _aucMagic, SOCKET_MAGIC_SIZE) != 0) {
        _vSOCKETsetError(ppzcError, "the daemon does not check its peers");
    } else if (pc->RAND_bytes(aucAnswer + SOCKET_MAGIC_SIZE, SOCKET_NONCE_SIZE) != 1) {
        _vSOCKETsetError(ppzcError, "no random numbers for the peer check");
    } else {
        std::memcpy(aucAnswer, _aucMagic, SOCKET_MAGIC_SIZE);
        _vSOCKETtranscript(aucHello + SOCKET_MAGIC_SIZE, aucAnswer + SOCKET_MAGIC_SIZE, pucName, aucTranscript);
        _vSOCKETmac(pc, &key, _acClientLabel, aucTranscript, nullptr, pucName + SOCKET_NAME_FIELD);
        if (_iSOCKETsendExact(iSocket, aucAnswer, sizeof aucAnswer) != 0 ||
            _iSOCKETrecvExact(iSocket, aucProof, sizeof aucProof, llDeadline) != 0) {
            // The daemon sends nothing to a peer whose proof is wrong.
            _vSOCKETsetError(
                ppzcError,
                ("the daemon refused this installation's key (netkey): " + std::string(toolsGetError(-1))).c_str());
        } else {
            _vSOCKETmac(pc, &key, _acDaemonLabel, aucTranscript, aucProof, aucExpected);
            if (!_boSOCKETsameBytes(aucProof + 1, aucExpected, SOCKET_MAC_SIZE)) {
                _vSOCKETsetError(ppzcError, "the daemon did not prove the installation's key");
            } else if (aucProof[0] != SOCKET_CHECK_SERVED) {
                _vSOCKETsetError(ppzcError, ("the daemon that answered is not the one of host " +
                                             std::string(pzcHostName) + ": the connection was taken to another host")
                                                .c_str());
            } else {
                _vSOCKETsessionKeys(pc, &key, aucTranscript, &session);
                _vSOCKETbindChannel(iSocket, &session, false, pzcHostName);
                iResult = 0;
            }
        }
    }
    vSOCKETforgetKey(&key);
    vSOCKETforgetSession(&session);
    _vSOCKETwipe(aucExpected, sizeof aucExpected);
    _vSOCKETwipe(aucTranscript, sizeof aucTranscript);
    return iResult;
}

bool _boSOCKETsessionOf(int iSocket, ptSOCKETsession* psession)
{
    std::lock_guard<std::mutex> lock(gmutexSessions);
    _socketChannel* pchannel = _pSOCKETchannel(iSocket);
    if (pchannel == nullptr)
        return false;
    *psession = pchannel->session;
    return true;
}

std::string _strSOCKETboundName(int iSocket)
{
    std::lock_guard<std::mutex> lock(gmutexSessions);
    _socketChannel* pchannel = _pSOCKETchannel(iSocket);
    return pchannel != nullptr ? pchannel->strName : std::string();
}

void _vSOCKETkeepAlive(int iSocket, int iSeconds)
{
    int iOn = 1;
    int iIdle = std::max(iSeconds / 3, 1);
    int iInterval = std::max(iSeconds / 9, 1);
    int iCount = 3;
    // Options a socket does not take (a local one of a test) change nothing.
    (void)setsockopt(iSocket, SOL_SOCKET, SO_KEEPALIVE, &iOn, sizeof iOn);
    (void)setsockopt(iSocket, IPPROTO_TCP, TCP_KEEPIDLE, &iIdle, sizeof iIdle);
    (void)setsockopt(iSocket, IPPROTO_TCP, TCP_KEEPINTVL, &iInterval, sizeof iInterval);
    (void)setsockopt(iSocket, IPPROTO_TCP, TCP_KEEPCNT, &iCount, sizeof iCount);
}

void _vSOCKETforgetSessionOf(int iSocket)
{
    std::lock_guard<std::mutex> lock(gmutexSessions);
    auto it = gmapSessions.find(iSocket);
    if (it != gmapSessions.end()) {
        vSOCKETforgetSession(&it->second.session);
        gmapSessions.erase(it);
    }
}

// ---------------------------------------------------------------------------
// Sealed passwords: SOCKET_SEAL_PREFIX, then in hexadecimal the 12-byte IV,
// the ciphertext and the 16-byte tag of AES-256-GCM under the session's key.

constexpr size_t SOCKET_SEAL_IV = 12;
constexpr size_t SOCKET_SEAL_TAG = 16;
// What a sealed password is bound to: its kind, then the run's user and
// identity, so that the client's sealed password opens no run of another.
static std::string _strSOCKETsealAad(std::string_view svBinding)
{
    std::string str("password");
    str.push_back('\0');
    str.append(svBinding);
    return str;
}

int _iSOCKETseal(const ptSOCKETsession* psession, const char* pzcClear, std::string_view svBinding,
                 std::string* pstrSealed)
{
    std::string strAad = _strSOCKETsealAad(svBinding);
    size_t ulClear = std::strlen(pzcClear);
    std::string strRaw(SOCKET_SEAL_IV + ulClear + SOCKET_SEAL_TAG, '\0');
    uint8_t* puc = reinterpret_cast<uint8_t*>(strRaw.data());
    const ptSOCKETcrypto* pc = _pSOCKETcrypto(nullptr);
    if (pc == nullptr || pc->RAND_bytes(puc, SOCKET_SEAL_IV) != 1)
        return -1;
    EVP_CIPHER_CTX* pctx = pc->EVP_CIPHER_CTX_new();
    int iLen = 0;
    bool boOk = pctx != nullptr &&
                pc->EVP_EncryptInit_ex(pctx, pc->EVP_aes_256_gcm(), nullptr, psession->aucSeal, puc) == 1 &&
                pc->EVP_EncryptUpdate(pctx, nullptr, &iLen, reinterpret_cast<const uint8_t*>(strAad.data()),
                                      static_cast<int>(strAad.size())) == 1 &&
                pc->EVP_EncryptUpdate(pctx, puc + SOCKET_SEAL_IV, &iLen, reinterpret_cast<const uint8_t*>(pzcClear),
                                      static_cast<int>(ulClear)) == 1 &&
                pc->EVP_EncryptFinal_ex(pctx, puc + SOCKET_SEAL_IV + iLen, &iLen) == 1 &&
                pc->EVP_CIPHER_CTX_ctrl(pctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(SOCKET_SEAL_TAG),
                                        puc + SOCKET_SEAL_IV + ulClear) == 1;
    pc->EVP_CIPHER_CTX_free(pctx);
    if (!boOk)
        return -1;
    static const char acHex[] = "0123456789abcdef";
    pstrSealed->assign(SOCKET_SEAL_PREFIX);
    for (uint8_t uc : strRaw) {
        pstrSealed->push_back(acHex[uc >> 4]);
        pstrSealed->push_back(acHex[uc & 15]);
    }
    return 0;
}

static int _iSOCKEThexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int _iSOCKETunseal(const ptSOCKETsession* psession, const char* pzcSealed, std::string_view svBinding,
                   std::string* pstrClear)
{
    std::string strAad = _strSOCKETsealAad(svBinding);
    size_t ulPrefix = std::strlen(SOCKET_SEAL_PREFIX);
    size_t ulHex = std::strlen(pzcSealed);
    if (std::strncmp(pzcSealed, SOCKET_SEAL_PREFIX, ulPrefix) != 0 || (ulHex - ulPrefix) % 2 != 0 ||
        (ulHex - ulPrefix) / 2 < SOCKET_SEAL_IV + SOCKET_SEAL_TAG)
        return -1;
    std::string strRaw((ulHex - ulPrefix) / 2, '\0');
    for (size_t ul = 0; ul < strRaw.size(); ul++) {
        int iHigh = _iSOCKEThexDigit(pzcSealed[ulPrefix + 2 * ul]);
        int iLow = _iSOCKEThexDigit(pzcSealed[ulPrefix + 2 * ul + 1]);
        if (iHigh < 0 || iLow < 0)
            return -1;
        strRaw[ul] = static_cast<char>(iHigh << 4 | iLow);
    }
    const uint8_t* puc = reinterpret_cast<const uint8_t*>(strRaw.data());
    size_t ulClear = strRaw.size() - SOCKET_SEAL_IV - SOCKET_SEAL_TAG;
    pstrClear->assign(ulClear, '\0');
    uint8_t* pucClear = reinterpret_cast<uint8_t*>(pstrClear->data());
    const ptSOCKETcrypto* pc = _pSOCKETcrypto(nullptr);
    if (pc == nullptr) {
        pstrClear->clear();
        return -1;
    }
    EVP_CIPHER_CTX* pctx = pc->EVP_CIPHER_CTX_new();
    int iLen = 0;
    uint8_t aucTag[SOCKET_SEAL_TAG];
    std::memcpy(aucTag, puc + SOCKET_SEAL_IV + ulClear, SOCKET_SEAL_TAG);
    bool boOk = pctx != nullptr &&
                pc->EVP_DecryptInit_ex(pctx, pc->EVP_aes_256_gcm(), nullptr, psession->aucSeal, puc) == 1 &&
                pc->EVP_DecryptUpdate(pctx, nullptr, &iLen, reinterpret_cast<const uint8_t*>(strAad.data()),
                                      static_cast<int>(strAad.size())) == 1 &&
                pc->EVP_DecryptUpdate(pctx, pucClear, &iLen, puc + SOCKET_SEAL_IV, static_cast<int>(ulClear)) == 1 &&
                pc->EVP_CIPHER_CTX_ctrl(pctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(SOCKET_SEAL_TAG), aucTag) == 1 &&
                pc->EVP_DecryptFinal_ex(pctx, pucClear + iLen, &iLen) == 1;
    pc->EVP_CIPHER_CTX_free(pctx);
    if (!boOk) {
        _vSOCKETwipe(pstrClear->data(), pstrClear->size());
        pstrClear->clear();
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Limits.

// The value of a key as a number within the range; the default when absent.
static bool _boSOCKETlimit(const char* pzcKey, int iDefault, int iMin, int iMax, int* piValue, char** ppzcError)
{
    *piValue = iDefault;
    ochar* pochar = configGetParam(nullptr, pzcKey);
    if (pochar == nullptr)
        return true;
    const char* pc = ocharGetBuffer(pochar);
    const char* pcEnd = pc + pochar->iSizeUsed;
    int iValue = 0;
    auto result = std::from_chars(pc, pcEnd, iValue);
    if (result.ec != std::errc() || result.ptr != pcEnd || iValue < iMin || iValue > iMax) {
        std::string strText = std::string(pzcKey) + "=" + std::string(pc, pcEnd) + " (" + std::to_string(iMin) +
                              " to " + std::to_string(iMax) + " wanted)";
        _vSOCKETsetError(ppzcError, strText.c_str());
        return false;
    }
    *piValue = iValue;
    return true;
}

int _iSOCKETtimeout()
{
    int iTimeout = SOCKET_TIMEOUT_DEFAULT;
    return _boSOCKETlimit("nettimeout", SOCKET_TIMEOUT_DEFAULT, 1, 86400, &iTimeout, nullptr) ? iTimeout
                                                                                              : SOCKET_TIMEOUT_DEFAULT;
}

int iSOCKETgetLimits(ptSOCKETlimits* plimits, char** ppzcError)
{
    plimits->ulAddress = htonl(INADDR_ANY);
    if (!_boSOCKETlimit("netchildren", SOCKET_CHILDREN_DEFAULT, 1, 4096, &plimits->iChildren, ppzcError) ||
        !_boSOCKETlimit("nettimeout", SOCKET_TIMEOUT_DEFAULT, 1, 86400, &plimits->iTimeout, ppzcError))
        return -1;
    ochar* pochar = configGetParam(nullptr, "netaddress");
    if (pochar != nullptr) {
        std::string strAddress(ocharGetBuffer(pochar), static_cast<size_t>(pochar->iSizeUsed));
        struct in_addr addr;
        if (inet_pton(AF_INET, strAddress.c_str(), &addr) != 1) {
            _vSOCKETsetError(ppzcError, ("netaddress=" + strAddress + " (a dotted IPv4 address wanted)").c_str());
            return -1;
        }
        plimits->ulAddress = addr.s_addr;
    }
    return 0;
}

void _vSOCKETlistItems(const char* pzcKey, bool boValues, std::vector<std::string>* pvecItems)
{
    pvecItems->clear();
    ochar* pochar = configGetParam(nullptr, pzcKey);
    if (pochar == nullptr)
        return;
    std::string strList(ocharGetBuffer(pochar), static_cast<size_t>(pochar->iSizeUsed));
    auto trim = [](std::string str) {
        size_t ulFirst = str.find_first_not_of(" \t");
        size_t ulLast = str.find_last_not_of(" \t");
        return ulFirst == std::string::npos ? std::string() : str.substr(ulFirst, ulLast - ulFirst + 1);
    };
    size_t ulAt = 0;
    while (ulAt <= strList.size()) {
        size_t ulComma = strList.find(',', ulAt);
        std::string strItem = strList.substr(ulAt, ulComma == std::string::npos ? std::string::npos : ulComma - ulAt);
        size_t ulColon = strItem.find(':');
        if (ulColon != std::string::npos)
            strItem = boValues ? strItem.substr(ulColon + 1) : strItem.substr(0, ulColon);
        else if (boValues)
            strItem.clear();
        strItem = trim(strItem);
        if (!strItem.empty())
            pvecItems->push_back(strItem);
        if (ulComma == std::string::npos)
            break;
        ulAt = ulComma + 1;
    }
}
