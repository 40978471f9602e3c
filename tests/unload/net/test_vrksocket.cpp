// The framing of network messages both ways over a connected socket pair: the
// reader's acceptance and refusals, the error replies it sends back, and the
// error sender's cut.
#include "vrksocket.h"
#include "vrksocket_int.h"

#include "ochar.h"
#include "print_capture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string be32(uint32_t ul)
{
    return {static_cast<char>(ul >> 24), static_cast<char>(ul >> 16), static_cast<char>(ul >> 8),
            static_cast<char>(ul)};
}

std::string header(uint32_t ulTotal, int32_t iVersion, int32_t iCode)
{
    return be32(ulTotal) + be32(static_cast<uint32_t>(iVersion)) + be32(static_cast<uint32_t>(iCode));
}

// A message as it reached the other end: header fields and payload.
struct Raw
{
    uint32_t ulTotal = 0;
    int32_t iVersion = 0;
    int32_t iCode = 0;
    std::string strPayload;
};

// Reads whatever arrives within the wait, then splits off one message.
bool readRaw(int iFd, Raw* praw, int iWaitMs = 2000)
{
    std::string str;
    for (;;) {
        struct pollfd pfd = {iFd, POLLIN, 0};
        if (poll(&pfd, 1, str.size() >= 12 ? 100 : iWaitMs) <= 0)
            break;
        char ac[4096];
        ssize_t l = recv(iFd, ac, sizeof ac, 0);
        if (l <= 0)
            break;
        str.append(ac, static_cast<size_t>(l));
    }
    if (str.size() < 12)
        return false;
    auto get = [&](size_t o) {
        return (uint32_t(uint8_t(str[o])) << 24) | (uint32_t(uint8_t(str[o + 1])) << 16) |
               (uint32_t(uint8_t(str[o + 2])) << 8) | uint32_t(uint8_t(str[o + 3]));
    };
    praw->ulTotal = get(0);
    praw->iVersion = static_cast<int32_t>(get(4));
    praw->iCode = static_cast<int32_t>(get(8));
    praw->strPayload = str.substr(12);
    return true;
}

class Framing : public testing::Test
{
protected:
    int aiPair[2] = {-1, -1};
    PrintCapture capture; // the reader's own reports

    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, aiPair), 0); }
    void TearDown() override
    {
        for (int iFd : aiPair)
            if (iFd != -1)
                close(iFd);
    }
    void send(const std::string& str) { ASSERT_EQ(write(aiPair[0], str.data(), str.size()), ssize_t(str.size())); }
};

TEST(FramingSend, SentMessagesCarryTheBigEndianHeader)
{
    int aiPair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, aiPair), 0);
    ASSERT_EQ(_iSOCKETsendMessage(aiPair[0], SOCKET_REQ_OPEN, "/a/b", 5), 0);
    Raw raw;
    ASSERT_TRUE(readRaw(aiPair[1], &raw));
    EXPECT_EQ(raw.ulTotal, 17u);
    EXPECT_EQ(raw.iVersion, SOCKET_VERSION);
    EXPECT_EQ(raw.iCode, 7);
    EXPECT_EQ(raw.strPayload, std::string("/a/b", 5));

    // A chunk larger than any small message leaves as one message too.
    std::string strChunk(SOCKET_CHUNK_MAX, 'x');
    std::thread reader([&] {
        ptCmdDesc desc = {};
        char* pzcError = nullptr;
        EXPECT_EQ(_iSOCKETread(aiPair[1], &desc, &pzcError), 0);
        EXPECT_EQ(desc.iCode, SOCKET_REQ_CHUNK);
        EXPECT_EQ(desc.iLength, int32_t(SOCKET_CHUNK_MAX));
        EXPECT_EQ(std::string(desc.pcPayload, desc.iLength), strChunk);
        std::free(desc.pcPayload);
    });
    EXPECT_EQ(_iSOCKETsendMessage(aiPair[0], SOCKET_REQ_CHUNK, strChunk.data(), SOCKET_CHUNK_MAX), 0);
    reader.join();
    close(aiPair[0]);
    close(aiPair[1]);
}

TEST_F(Framing, ReadsPayloadFollowedByZeroBytes)
{
    send(header(12 + 5, SOCKET_VERSION, SOCKET_REPLY_LINE) + "hello");
    ptCmdDesc desc = {};
    char* pzcError = nullptr;
    ASSERT_EQ(_iSOCKETread(aiPair[1], &desc, &pzcError), 0);
    EXPECT_EQ(desc.iVersion, SOCKET_VERSION);
    EXPECT_EQ(desc.iCode, SOCKET_REPLY_LINE);
    EXPECT_EQ(desc.iLength, 5);
    // Usable as a C string although no NUL travelled.
    EXPECT_STREQ(desc.pcPayload, "hello");
    EXPECT_EQ(pzcError, nullptr);
    std::free(desc.pcPayload);
}

TEST_F(Framing, EmptyMessageLeavesThePayloadPointerAlone)
{
    send(header(12, SOCKET_VERSION, SOCKET_REQ_TEST));
    char cMarker;
    ptCmdDesc desc = {0, 0, 99, &cMarker};
    ASSERT_EQ(_iSOCKETread(aiPair[1], &desc, nullptr), 0);
    EXPECT_EQ(desc.iVersion, SOCKET_VERSION);
    EXPECT_EQ(desc.iCode, SOCKET_REQ_TEST);
    EXPECT_EQ(desc.iLength, 0);
    EXPECT_EQ(desc.pcPayload, &cMarker);
}

TEST_F(Framing, RefusedHeadersAreAnsweredWithAnErrorReply)
{
    struct Case
    {
        const char* pzcName;
        std::string strHeader;
        int32_t iReplyVersion;
        std::string strReplyText;
    };
    const Case cases[] = {
        {"newer version", header(12, SOCKET_VERSION + 1, SOCKET_REQ_TEST), SOCKET_VERSION + 1,
         "VRKU387E INCONSISTENT DAEMON VERSION\n"},
        // A peer of the version before frames were tagged is refused too.
        {"older version", header(12, 220, SOCKET_REQ_TEST), 220, "VRKU387E INCONSISTENT DAEMON VERSION\n"},
        {"length below the header", header(11, SOCKET_VERSION, SOCKET_REQ_TEST), SOCKET_VERSION,
         "VRKU391E ZAL DAEMON IMPLEMENTATION ERROR (REASON CODE 3)\n"},
        {"length beyond the largest message", header(kTCPIP_MSG_BIG + 1, SOCKET_VERSION, SOCKET_REQ_CHUNK),
         SOCKET_VERSION, "VRKU391E ZAL DAEMON IMPLEMENTATION ERROR (REASON CODE 3)\n"},
        {"length of 2 GiB", header(0x80000000u, SOCKET_VERSION, SOCKET_REQ_CHUNK), SOCKET_VERSION,
         "VRKU391E ZAL DAEMON IMPLEMENTATION ERROR (REASON CODE 3)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        send(c.strHeader);
        ptCmdDesc desc = {};
        EXPECT_EQ(_iSOCKETread(aiPair[1], &desc, nullptr), 16);
        EXPECT_EQ(desc.pcPayload, nullptr);
        Raw raw;
        ASSERT_TRUE(readRaw(aiPair[0], &raw));
        EXPECT_EQ(raw.iCode, SOCKET_REPLY_ERROR);
        EXPECT_EQ(raw.iVersion, c.iReplyVersion);
        EXPECT_EQ(raw.strPayload, c.strReplyText);
        EXPECT_EQ(raw.ulTotal, 12 + c.strReplyText.size());
        if (c.iReplyVersion != SOCKET_VERSION) {
            EXPECT_EQ(desc.iVersion, c.iReplyVersion);
            EXPECT_EQ(desc.iCode, SOCKET_REQ_END);
            EXPECT_EQ(desc.iLength, 0);
        }
    }
}

TEST_F(Framing, PayloadArrivingInPiecesIsReadWhole)
{
    std::string strPayload(3000, 'p');
    std::thread writer([&] {
        // The header byte by byte, then the payload in pieces.
        std::string strAll = header(12 + 3000, SOCKET_VERSION, SOCKET_REQ_CHUNK) + strPayload;
        for (size_t ul = 0; ul < strAll.size();) {
            size_t ulPiece = ul < 12 ? 1 : 700;
            std::string strPiece = strAll.substr(ul, ulPiece);
            (void)!write(aiPair[0], strPiece.data(), strPiece.size());
            ul += strPiece.size();
            std::this_thread::sleep_for(std::chrono::milliseconds(ul <= 12 ? 5 : 30));
        }
    });
    ptCmdDesc desc = {};
    EXPECT_EQ(_iSOCKETread(aiPair[1], &desc, nullptr), 0);
    writer.join();
    EXPECT_EQ(desc.iLength, 3000);
    EXPECT_EQ(std::string(desc.pcPayload, 3000), strPayload);
    std::free(desc.pcPayload);
}

TEST_F(Framing, PeerGoneEndsTheReadAtOnce)
{
    // The peer goes away before its header is whole, or in the middle of
    // its payload: nothing more can come, so nothing is waited for.
    struct Case
    {
        const char* pzcName;
        std::string strSent;
        int iReason;
    };
    const Case cases[] = {
        {"nothing sent", "", 2},
        {"half a header", header(12 + 100, SOCKET_VERSION, SOCKET_REQ_CHUNK).substr(0, 6), 2},
        {"part of the payload", header(12 + 100, SOCKET_VERSION, SOCKET_REQ_CHUNK) + "only part", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        int aiConn[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, aiConn), 0);
        ASSERT_EQ(write(aiConn[0], c.strSent.data(), c.strSent.size()), ssize_t(c.strSent.size()));
        shutdown(aiConn[0], SHUT_WR);
        auto tStart = std::chrono::steady_clock::now();
        ptCmdDesc desc = {};
        char* pzcError = nullptr;
        EXPECT_EQ(_iSOCKETread(aiConn[1], &desc, &pzcError), 16);
        EXPECT_LT(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(500));
        ASSERT_NE(pzcError, nullptr);
        EXPECT_STREQ(pzcError, "Nothing to read");
        EXPECT_EQ(desc.pcPayload, nullptr);
        Raw raw;
        ASSERT_TRUE(readRaw(aiConn[0], &raw));
        EXPECT_EQ(raw.strPayload,
                  "VRKU391E ZAL DAEMON IMPLEMENTATION ERROR (REASON CODE " + std::to_string(c.iReason) + ")\n");
        close(aiConn[0]);
        close(aiConn[1]);
    }
}

// Two ends of a checked connection with the keys of one session, and a
// relay's view: what one end sends can be read, passed on, changed, held
// back or sent again.
class FrameTags : public testing::Test
{
protected:
    int aiPair[2] = {-1, -1}; // client, daemon
    ptSOCKETsession session;

    void SetUp() override
    {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, aiPair), 0);
        std::memset(&session, 0, sizeof session);
        std::memset(session.aucToDaemon, 1, sizeof session.aucToDaemon);
        std::memset(session.aucToClient, 2, sizeof session.aucToClient);
        _vSOCKETbindChannel(aiPair[0], &session, false);
        _vSOCKETbindChannel(aiPair[1], &session, true);
    }
    void TearDown() override
    {
        _vSOCKETclose(aiPair[0]);
        _vSOCKETclose(aiPair[1]);
    }
    // The bytes of one frame as it left the sender (header, payload, tag).
    std::string sent(int iFrom, int32_t iCode, const std::string& strPayload)
    {
        EXPECT_EQ(_iSOCKETsendMessage(iFrom, iCode, strPayload.data(), static_cast<uint32_t>(strPayload.size())), 0);
        return drainFrom(iFrom == aiPair[0] ? aiPair[1] : aiPair[0]);
    }
    static std::string drainFrom(int iFd)
    {
        std::string str;
        for (;;) {
            struct pollfd pfd = {iFd, POLLIN, 0};
            if (poll(&pfd, 1, 100) != 1)
                return str;
            char ac[70000];
            ssize_t l = recv(iFd, ac, sizeof ac, 0);
            if (l <= 0)
                return str;
            str.append(ac, static_cast<size_t>(l));
        }
    }
    void inject(int iTo, const std::string& str)
    {
        int iFrom = iTo == aiPair[1] ? aiPair[0] : aiPair[1];
        ASSERT_EQ(write(iFrom, str.data(), str.size()), ssize_t(str.size()));
    }
    int32_t readAt(int iFd, std::string* pstrPayload = nullptr)
    {
        ptCmdDesc desc = {};
        char* pzcError = nullptr;
        int iRc = _iSOCKETread(iFd, &desc, &pzcError);
        if (pstrPayload != nullptr)
            *pstrPayload = desc.pcPayload != nullptr ? std::string(desc.pcPayload, desc.iLength) : "";
        std::free(desc.pcPayload);
        return iRc == 0 ? desc.iCode : -1;
    }
};

TEST_F(FrameTags, OnlyTheFramesTheOtherEndSentInTheirOrderAreTaken)
{
    // Two requests of the client, captured as they went out.
    std::string strFirst = sent(aiPair[0], SOCKET_REQ_OPEN, std::string("/etc/hosts", 11));
    std::string strSecond = sent(aiPair[0], SOCKET_REQ_CLOSE, "");
    ASSERT_EQ(strFirst.size(), 12 + 11 + SOCKET_TAG_SIZE);
    std::string strChanged = strFirst;
    strChanged[13] = 'x'; // another file
    std::string strForged = header(12, SOCKET_VERSION, SOCKET_REQ_CONFIG) + std::string(SOCKET_TAG_SIZE, '\0');
    std::string strUntagged = header(12, SOCKET_VERSION, SOCKET_REQ_CONFIG);
    struct Case
    {
        const char* pzcAttack;
        std::vector<std::string> vecInjected; // what the relay hands the daemon
        std::vector<int32_t> vecTaken;        // what the daemon reads (-1: refused)
    };
    const Case cases[] = {
        {"passed on as they came", {strFirst, strSecond}, {SOCKET_REQ_OPEN, SOCKET_REQ_CLOSE}},
        {"a byte of the payload changed", {strChanged}, {-1}},
        {"a request of the relay's own", {strForged}, {-1}},
        {"a request without a tag", {strUntagged + std::string(SOCKET_TAG_SIZE, 'z')}, {-1}},
        {"the first replayed after the second",
         {strFirst, strSecond, strFirst},
         {SOCKET_REQ_OPEN, SOCKET_REQ_CLOSE, -1}},
        {"the second before the first", {strSecond}, {-1}},
        {"the first twice", {strFirst, strFirst}, {SOCKET_REQ_OPEN, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcAttack);
        // Each case is a fresh conversation at the daemon's end.
        _vSOCKETbindChannel(aiPair[1], &session, true);
        for (size_t ul = 0; ul < c.vecInjected.size(); ul++) {
            inject(aiPair[1], c.vecInjected[ul]);
            EXPECT_EQ(readAt(aiPair[1]), c.vecTaken[ul]) << "frame " << ul;
            if (c.vecTaken[ul] == -1)
                break;
        }
        drainFrom(aiPair[0]); // the daemon's error reply
    }
}

TEST_F(FrameTags, ReplyOfTheDaemonIsNotTakenBackByIt)
{
    // A reply sent back to the daemon (a reflection) fails: each direction
    // has a key of its own.
    std::string strReply = sent(aiPair[1], SOCKET_REPLY_DONE, "");
    _vSOCKETbindChannel(aiPair[1], &session, true);
    inject(aiPair[1], strReply);
    EXPECT_EQ(readAt(aiPair[1]), -1);
    drainFrom(aiPair[0]);
    // The same bytes reach the client whole.
    _vSOCKETbindChannel(aiPair[0], &session, false);
    _vSOCKETbindChannel(aiPair[1], &session, true);
    inject(aiPair[0], strReply);
    EXPECT_EQ(readAt(aiPair[0]), SOCKET_REPLY_DONE);
}

TEST_F(FrameTags, RawBlocksCarryTheirTagToo)
{
    std::string strBlock(4096, 'b');
    ASSERT_EQ(_iSOCKETsendRaw(aiPair[1], strBlock.data(), strBlock.size()), 0);
    std::string strWire = drainFrom(aiPair[0]);
    ASSERT_EQ(strWire.size(), strBlock.size() + SOCKET_TAG_SIZE);
    // The client takes the block with its tag, and refuses a changed one.
    struct Case
    {
        const char* pzcName;
        size_t ulChanged; // index of a byte flipped, or npos
        int iResult;
    };
    const Case cases[] = {{"as sent", std::string::npos, 0},
                          {"a byte of the block changed", 100, -1},
                          {"a byte of the tag changed", 4096 + 3, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        _vSOCKETbindChannel(aiPair[0], &session, false);
        std::string str = strWire;
        if (c.ulChanged != std::string::npos)
            str[c.ulChanged] ^= 1;
        inject(aiPair[0], str);
        std::string strGot(4096, '\0');
        ASSERT_EQ(recv(aiPair[0], strGot.data(), strGot.size(), MSG_WAITALL), 4096);
        char* pzcError = nullptr;
        EXPECT_EQ(_iSOCKETcheckRawTag(aiPair[0], strGot.data(), strGot.size(), _llSOCKETdeadline(10), &pzcError),
                  c.iResult);
    }
}

// A connected pair of TCP sockets over 127.0.0.1: the first is the client's.
static bool loopbackPair(int* piPair)
{
    int iListen = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bool boOk = iListen >= 0 && bind(iListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                listen(iListen, 1) == 0 && getsockname(iListen, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    piPair[0] = boOk ? socket(AF_INET, SOCK_STREAM, 0) : -1;
    boOk = boOk && piPair[0] >= 0 && connect(piPair[0], reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    piPair[1] = boOk ? accept(iListen, nullptr, nullptr) : -1;
    if (iListen >= 0)
        close(iListen);
    return boOk && piPair[1] >= 0;
}

// The run client over a checked connection whose daemon's side the test
// plays: a run's replies count only up to the done reply that ends them; every
// break before it fails the part with its cause, a file reported by another
// host than the one asked is no file of this part, and what a line carries is
// shown without controls that would change the terminal or the text's
// direction. A daemon reached at a loopback address is this host's, whose
// lines name this host whatever name was asked ("localhost").
TEST(RunClient, RepliesCountOnlyUpToTheirEnd)
{
    const std::string strOk = "VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS ON node1 HOST FOR A.B IN /out/f.asc.";
    char acHost[256] = {};
    ASSERT_EQ(gethostname(acHost, sizeof acHost - 1), 0);
    const std::string strHere =
        "VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS ON " + std::string(acHost) + " HOST FOR A.B IN /out/f.asc.";
    struct Reply
    {
        int32_t iCode;
        std::string strPayload;
        bool boTampered = false;
    };
    struct Case
    {
        const char* pzcName;
        std::vector<Reply> vecReplies; // then the daemon's side stops sending
        int iResult;
        const char* pzcError;    // the start of the error text, for -1
        const char* pzcPrinted;  // a line printed, or none
        bool boLoopback = false; // the daemon is reached at a loopback address
    };
    const std::string strStatus0 = be32(0);
    const Case cases[] = {
        {"a whole run",
         {{500, strStatus0}, {500, strOk}, {501, ""}},
         0,
         nullptr,
         "VRKU410I [node1] ZAL UTILITY HAS UNLOADED 5 ROWS ON node1 HOST"},
        {"signs of life between the replies",
         {{502, ""}, {500, strStatus0}, {502, ""}, {500, strOk}, {502, ""}, {501, ""}},
         0,
         nullptr,
         "VRKU410I [node1]"},
        {"no status", {}, -1, "host node1: the run's status never came", nullptr},
        {"the lines cut after the status",
         {{500, strStatus0}},
         -1,
         "host node1: the run's lines stopped before their end",
         nullptr},
        {"a line changed on the way",
         {{500, strStatus0}, {500, strOk, true}, {501, ""}},
         -1,
         "host node1: the run's lines stopped before their end",
         nullptr},
        {"a file of another host",
         {{500, strStatus0},
          {500, "VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS ON node3 HOST FOR A.B IN /out/f.asc."},
          {501, ""}},
         -1,
         "host node1: a file reported unloaded by another host than the one asked: VRKU410I",
         nullptr},
        {"a file of this host from a daemon at a loopback address",
         {{500, strStatus0}, {500, strHere}, {501, ""}},
         0,
         nullptr,
         "VRKU410I [node1] ZAL UTILITY HAS UNLOADED 5 ROWS ON ",
         true},
        {"a file of another host from a daemon at a loopback address",
         {{500, strStatus0},
          {500, "VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS ON node3 HOST FOR A.B IN /out/f.asc."},
          {501, ""}},
         -1,
         "host node1: a file reported unloaded by another host than the one asked: VRKU410I",
         nullptr,
         true},
        {"a file of this host from a daemon elsewhere",
         {{500, strStatus0}, {500, strHere}, {501, ""}},
         -1,
         "host node1: a file reported unloaded by another host than the one asked: VRKU410I",
         nullptr},
        {"a frame of no run",
         {{500, strStatus0}, {777, ""}},
         -1,
         "host node1: the run's replies ended with an unexpected frame 777 of 0 bytes",
         nullptr},
        {"a done that carries more",
         {{500, strStatus0}, {500, strOk}, {501, be32(0)}},
         -1,
         "host node1: the run's replies ended with an unexpected frame 501 of 4 bytes",
         "VRKU410I [node1]"},
        {"a status of another size",
         {{500, strStatus0 + be32(0)}, {500, strOk}, {501, ""}},
         -1,
         "host node1: the run's status came in 8 bytes, not 4",
         "VRKU410I [node1]"},
        {"a status without its status",
         {{500, ""}, {501, ""}},
         -1,
         "host node1: the run's status came in 0 bytes, not 4",
         nullptr},
        {"controls and direction marks",
         {{500, strStatus0},
          {500, "VRKU905I a\xC2\x9B"
                "31mb\xE2\x80\xAE"
                "cba\xE2\x81\xA6"
                "d\x1B"
                "e"},
          {501, ""}},
         0,
         nullptr,
         "VRKU905I [node1] a?31mb?cba?d?e\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        int aiPair[2];
        if (c.boLoopback)
            ASSERT_TRUE(loopbackPair(aiPair));
        else
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, aiPair), 0);
        ptSOCKETsession session;
        std::memset(&session, 0, sizeof session);
        std::memset(session.aucToDaemon, 1, sizeof session.aucToDaemon);
        std::memset(session.aucToClient, 2, sizeof session.aucToClient);
        _vSOCKETbindChannel(aiPair[0], &session, false, "node1");
        _vSOCKETbindChannel(aiPair[1], &session, true);
        // The daemon's side: each reply tagged as the daemon sends it, a
        // changed one with a byte of its payload flipped on the way.
        std::string strWire;
        for (const Reply& reply : c.vecReplies) {
            ASSERT_EQ(_iSOCKETsendMessage(aiPair[1], reply.iCode, reply.strPayload.data(),
                                          static_cast<uint32_t>(reply.strPayload.size())),
                      0);
            std::string strFrame(12 + reply.strPayload.size() + SOCKET_TAG_SIZE, '\0');
            ASSERT_EQ(recv(aiPair[0], strFrame.data(), strFrame.size(), MSG_WAITALL), ssize_t(strFrame.size()));
            if (reply.boTampered)
                strFrame[14] ^= 1;
            strWire += strFrame;
        }
        ASSERT_EQ(write(aiPair[1], strWire.data(), strWire.size()), ssize_t(strWire.size()));
        shutdown(aiPair[1], SHUT_WR);
        PrintCapture capture;
        char* pzcError = nullptr;
        int iRc = iSOCKETexecCmdLocal("node1", aiPair[0], "-d SAMPLE --identity someone", &pzcError);
        EXPECT_EQ(iRc, c.iResult) << (pzcError != nullptr ? pzcError : "");
        if (c.pzcError != nullptr) {
            ASSERT_NE(pzcError, nullptr);
            EXPECT_EQ(std::string(pzcError).rfind(c.pzcError, 0), 0u) << pzcError;
        }
        if (c.pzcPrinted != nullptr) {
            EXPECT_NE(capture.text().find(c.pzcPrinted), std::string::npos) << capture.text();
        } else {
            EXPECT_EQ(capture.text().find("VRKU410I"), std::string::npos) << capture.text();
        }
        _vSOCKETforgetSessionOf(aiPair[1]);
        close(aiPair[1]);
    }
}

TEST_F(Framing, ErrorTextIsCutAtFiveHundredBytes)
{
    std::string strText(600, 'e');
    EXPECT_EQ(_iSOCKETsendErrorWithVersion(aiPair[1], SOCKET_VERSION, strText.c_str()), 0);
    Raw raw;
    ASSERT_TRUE(readRaw(aiPair[0], &raw));
    EXPECT_EQ(raw.ulTotal, 512u);
    EXPECT_EQ(raw.iCode, SOCKET_REPLY_ERROR);
    EXPECT_EQ(raw.strPayload, strText.substr(0, 500));
}

TEST(SocketLayer, ErrorTextsAreTheModulesOwnAndCutToFit)
{
    char* pzcError = nullptr;
    _vSOCKETsetError(&pzcError, "first");
    char* pzcFirst = pzcError;
    _vSOCKETsetError(&pzcError, "second");
    EXPECT_EQ(pzcError, pzcFirst);
    EXPECT_STREQ(pzcError, "second");
    std::string strLong(3000, 'L');
    _vSOCKETsetError(&pzcError, strLong.c_str());
    EXPECT_EQ(std::strlen(pzcError), SOCKET_ERROR_TEXT_SIZE - 1);
    char* pzc = pzcSOCKETsetText("abcdef", 3);
    EXPECT_STREQ(pzc, "abc");
    std::free(pzc);
}

TEST(SocketLayer, ConnectTriesTheHostsAddressesInOrder)
{
    // A listener on 127.0.0.2 only; 127.0.0.3 refuses first.
    int iListen = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(0x7F000002);
    ASSERT_EQ(bind(iListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(iListen, 5), 0);
    socklen_t len = sizeof addr;
    getsockname(iListen, reinterpret_cast<sockaddr*>(&addr), &len);

    in_addr aaddr[2] = {{htonl(0x7F000003)}, {htonl(0x7F000002)}};
    char* apcList[3] = {reinterpret_cast<char*>(&aaddr[0]), reinterpret_cast<char*>(&aaddr[1]), nullptr};
    char acName[] = "twohomes";
    struct hostent host = {acName, nullptr, AF_INET, 4, apcList};
    char acService[] = "db2zaldm2";
    char acProto[] = "tcp";
    struct servent service = {acService, nullptr, addr.sin_port, acProto};
    char* pzcError = nullptr;
    int iSocket = iSOCKETconnect(&service, &host, &pzcError);
    EXPECT_GE(iSocket, 0);
    EXPECT_EQ(pzcError, nullptr);
    close(iSocket);

    // When no address accepts, the text names host, service, port and why.
    apcList[1] = nullptr;
    EXPECT_EQ(iSOCKETconnect(&service, &host, &pzcError), -1);
    ASSERT_NE(pzcError, nullptr);
    EXPECT_EQ(std::string(pzcError), "cannot connect socket (twohomes, db2zaldm2, port " +
                                         std::to_string(ntohs(addr.sin_port)) + ": Connection refused)");

    close(iListen);
}

TEST(SocketLayer, ShortHostNameStopsAtTheFirstDot)
{
    ochar* pochar = ptSOCKETresolveHostAlias("localhost");
    ASSERT_NE(pochar, nullptr);
    EXPECT_EQ(std::string(ocharGetBuffer(pochar), pochar->iSizeUsed).find('.'), std::string::npos);
    EXPECT_EQ(pochar->usCCSID, 850);
    ocharDestroy(pochar);
    EXPECT_EQ(ptSOCKETresolveHostAlias("no-such-host.invalid"), nullptr);
}

// Frames of every request and reply code, mutated at random (bits flipped,
// bytes set, cut short, lengths and versions changed, garbage appended), read
// one by one: the reader accepts a frame whole or refuses it, never reads
// outside its buffer, and never allocates more than the largest message. The
// seed is fixed, so a failure repeats.
TEST(FramingFuzz, HundredThousandMutatedFramesAreReadOrRefused)
{
    std::vector<std::string> vecCorpus;
    for (int32_t iCode : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 999, 500, 501, 666, 0}) {
        for (const std::string& strPayload :
             {std::string(), std::string("SAMPLE") + '\0', be32(4096) + "/a/b" + '\0', be32(64) + be32(1),
              be32(64) + be32(1) + be32(1208) + be32(2) + "AB", std::string(700, 'x')})
            vecCorpus.push_back(header(static_cast<uint32_t>(12 + strPayload.size()), SOCKET_VERSION, iCode) +
                                strPayload);
    }
    std::mt19937 rng(20251217);
    auto pick = [&](size_t ulBound) { return static_cast<size_t>(rng() % std::max<size_t>(ulBound, 1)); };
    PrintCapture capture;
    int iRead = 0;
    int iRefused = 0;
    for (int iFrame = 0; iFrame < 100000; iFrame++) {
        std::string strFrame = vecCorpus[pick(vecCorpus.size())];
        for (int iMutation = 0, iCount = 1 + static_cast<int>(pick(4)); iMutation < iCount; iMutation++) {
            switch (pick(7)) {
            case 0: strFrame[pick(strFrame.size())] ^= static_cast<char>(1u << pick(8)); break;
            case 1: strFrame[pick(strFrame.size())] = static_cast<char>(rng()); break;
            case 2: strFrame.resize(pick(strFrame.size() + 1)); break;
            case 3:
                strFrame.replace(0, std::min<size_t>(4, strFrame.size()), be32(static_cast<uint32_t>(rng())));
                break;
            case 4:
                strFrame.replace(0, std::min<size_t>(4, strFrame.size()), be32(static_cast<uint32_t>(pick(80000))));
                break;
            case 5:
                if (strFrame.size() >= 8)
                    strFrame.replace(4, 4, be32(static_cast<uint32_t>(218 + pick(5))));
                break;
            default: strFrame.append(pick(64), static_cast<char>(rng())); break;
            }
        }
        // What the frame's header announces is there, so the reader never
        // waits; what a refused frame leaves is dropped with its connection.
        if (strFrame.size() < 12)
            strFrame.resize(12, '\0');
        uint32_t ulTotal = (uint32_t(uint8_t(strFrame[0])) << 24) | (uint32_t(uint8_t(strFrame[1])) << 16) |
                           (uint32_t(uint8_t(strFrame[2])) << 8) | uint32_t(uint8_t(strFrame[3]));
        if (ulTotal <= kTCPIP_MSG_BIG && strFrame.size() < ulTotal)
            strFrame.resize(ulTotal, '\0');
        int aiPair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, aiPair), 0);
        int iBuffer = 1 << 18;
        setsockopt(aiPair[0], SOL_SOCKET, SO_SNDBUF, &iBuffer, sizeof iBuffer);
        ASSERT_EQ(write(aiPair[0], strFrame.data(), strFrame.size()), ssize_t(strFrame.size()));
        ptCmdDesc desc = {};
        char* pzcError = nullptr;
        int iRc = _iSOCKETread(aiPair[1], &desc, &pzcError);
        if (iRc == 0) {
            iRead++;
            ASSERT_GE(desc.iLength, 0);
            ASSERT_LE(static_cast<uint32_t>(desc.iLength), kTCPIP_MSG_BIG - SOCKET_HEADER_SIZE);
            ASSERT_LE(desc.iVersion, SOCKET_VERSION);
            if (desc.iLength > 0) {
                ASSERT_NE(desc.pcPayload, nullptr);
                // The payload and the 12 zero bytes behind it are readable.
                EXPECT_EQ(std::memcmp(desc.pcPayload, strFrame.data() + 12, static_cast<size_t>(desc.iLength)), 0);
                EXPECT_EQ(std::strlen(desc.pcPayload + desc.iLength), 0u);
            }
        } else {
            iRefused++;
            ASSERT_EQ(iRc, 16);
            ASSERT_EQ(desc.pcPayload, nullptr);
        }
        std::free(desc.pcPayload);
        close(aiPair[0]);
        close(aiPair[1]);
    }
    // Both ways were taken often.
    EXPECT_GT(iRead, 10000);
    EXPECT_GT(iRefused, 10000);
}

// Option texts of runs made of random pieces of the program's options: the
// daemon's reader either rebuilds them from options it allows, each in one
// spelling that names none of its own files, or refuses them.
TEST(FramingFuzz, RandomRunOptionsAreRebuiltOrRefused)
{
    const char* const apzcPieces[] = {"-",    "--",   "-m",   "-o",       "-f",        "-a",   "-p",     "-u",
                                      "-w",   "-l",   "-n",   "-s",       "-d",        "file", "mes",    "out",
                                      "auth", "pass", "part", "identity", "host",      "=",    "/etc/x", "x",
                                      " ",    " ",    " ",    "zs1:00",   "-identity", "--cfg"};
    ptSOCKETsession session;
    std::memset(session.aucSeal, 3, sizeof session.aucSeal);
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; i++) {
        std::string strText;
        for (int iPiece = 0, iCount = 1 + static_cast<int>(rng() % 12); iPiece < iCount; iPiece++)
            strText += apzcPieces[rng() % (sizeof apzcPieces / sizeof apzcPieces[0])];
        _socketRunArgs args;
        if (_iSOCKETreadRunOptions(strText.c_str(), &session, &args) != 0) {
            EXPECT_FALSE(args.strRefused.empty()) << strText;
            continue;
        }
        for (const std::string& strOption : args.vecOptions) {
            SCOPED_TRACE(strText);
            ASSERT_EQ(strOption.rfind("--", 0), 0u);
            for (const char* pzcOwn : {"--message", "--output", "--file", "--author", "--working-dir", "--cfgfile",
                                       "--host", "--password", "--user", "--identity"})
                ASSERT_NE(strOption.rfind(pzcOwn, 0), 0u) << strOption;
        }
    }
}

} // namespace
