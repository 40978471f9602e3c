// The request service tried as an attacker would: peers without the key or
// with a wrong one, option spellings that would name the daemon's files, runs
// under the superuser, switches to users that own no instance, passwords in
// the clear, and peers that never finish or ask for endless work.
#include "daemon_fixture.h"

#include "print_capture.h"

#include "ochar.h"
#include "vrk3tools.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The peer check.

// A request of each code, with a payload that would make the daemon act.
struct Request
{
    int32_t iCode;
    std::string strPayload;
};

class PeerCheck : public Daemon
{
protected:
    std::vector<Request> requests() const
    {
        std::string strSecret = (dir / "top" / "cfg" / "db2zal.cfg").string();
        return {
            {SOCKET_REQ_PING, ""},
            {SOCKET_REQ_NODES, strUser + '\0'},
            {SOCKET_REQ_CONTROL_TEXT, "UNLOAD TABLESPACE X\n"},
            {SOCKET_REQ_RUN_LINES, "-d SAMPLE --identity " + strUser + '\0'},
            {SOCKET_REQ_SWITCH_USER, strUser + '\0'},
            {SOCKET_REQ_FILE_STATUS, be32(4096) + strSecret + '\0'},
            {SOCKET_REQ_OPEN, strSecret + '\0'},
            {SOCKET_REQ_READ, be32(512) + be32(0)},
            {SOCKET_REQ_CLOSE, ""},
            {SOCKET_REQ_POSITION, be32(1) + be32(1) + be32(0)},
            {SOCKET_REQ_RUN_STATUS, "-d SAMPLE --identity " + strUser + '\0'},
            {SOCKET_REQ_TEST, ""},
            {SOCKET_REQ_CHUNK, "UNLOAD TABLESPACE X\n"},
            {SOCKET_REQ_CONFIG, ""},
            {SOCKET_REQ_CONTROL_NAME, strSecret + '\0'},
            {SOCKET_REQ_SEARCH, be32(64) + be32(1) + be32(1208) + be32(2) + "AB"},
            {SOCKET_REQ_END, ""},
        };
    }

    // The request as an unchecked peer sends it; what comes back must be the
    // daemon's challenge alone, and the connection must end.
    void expectNothing(int iSocket, const Request& request, size_t ulAlreadyRead)
    {
        std::string strMessage = header(request) + request.strPayload;
        send(iSocket, strMessage.data(), strMessage.size(), MSG_NOSIGNAL);
        std::string strBack = drain(iSocket);
        EXPECT_EQ(strBack.size() + ulAlreadyRead, SOCKET_HELLO_SIZE) << strBack;
        EXPECT_FALSE(fs::exists(dir / "top" / "ran"));
    }

    static std::string header(const Request& request)
    {
        return be32(static_cast<uint32_t>(12 + request.strPayload.size())) + be32(220) +
               be32(static_cast<uint32_t>(request.iCode));
    }
};

TEST_F(PeerCheck, PeerWithoutTheKeyGetsNothingForAnyRequest)
{
    for (const Request& request : requests()) {
        SCOPED_TRACE(request.iCode);
        // Straight to the request, as a client that knows no check.
        int iSocket = connectPlain();
        expectNothing(iSocket, request, 0);
        close(iSocket);
    }
}

TEST_F(PeerCheck, PeerWithAWrongKeyGetsNothingForAnyRequest)
{
    struct Case
    {
        const char* pzcName;
        std::string strKey;
    };
    const Case cases[] = {
        {"another key", "another installation's key: 0123456789abcdef"},
        {"the key cut by one byte", strKey.substr(0, strKey.size() - 1)},
        {"no key", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        for (const Request& request : requests()) {
            SCOPED_TRACE(request.iCode);
            int iSocket = connectPlain();
            // The daemon sends no proof to a wrong answer: the check fails
            // on the client's side too.
            EXPECT_FALSE(checkWithKey(iSocket, c.strKey));
            expectNothing(iSocket, request, SOCKET_HELLO_SIZE);
            close(iSocket);
        }
    }
    // The right key opens the same door.
    int iSocket = connectPlain();
    ASSERT_TRUE(checkWithKey(iSocket, strKey));
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_TEST, "").first, SOCKET_REPLY_DONE);
    EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0), 0);
    close(iSocket);
}

TEST_F(PeerCheck, KeyProvenForAnotherHostsNameIsRefused)
{
    struct Case
    {
        std::string strName;
        int iVerdict; // -1: none, the answer is refused
    };
    const Case cases[] = {
        {"zalnotthishost", SOCKET_CHECK_OTHER_HOST},
        // No host has such a name; told in the daemon's log, it would be a
        // line of its own.
        {"zalnot\nVRKU349I STOPPING ZAL NETWORK SERVICES.", -1},
        {std::string("zal\x7Fhost"), -1},
        {"localhost", SOCKET_CHECK_SERVED},
        {thisHost(), SOCKET_CHECK_SERVED},
        {thisHost() + ".some.domain", SOCKET_CHECK_SERVED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strName);
        int iSocket = connectPlain();
        int iVerdict = -1;
        EXPECT_EQ(checkWithKey(iSocket, strKey, c.strName, &iVerdict), c.iVerdict == SOCKET_CHECK_SERVED);
        EXPECT_EQ(iVerdict, c.iVerdict);
        if (c.iVerdict == SOCKET_CHECK_SERVED) {
            EXPECT_EQ(ask(iSocket, SOCKET_REQ_TEST, "").first, SOCKET_REPLY_DONE);
            EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0), 0);
        } else {
            // The verdict is all it gets: no session, nothing served.
            const Request request = {SOCKET_REQ_TEST, ""};
            expectNothing(iSocket, request, SOCKET_HELLO_SIZE);
        }
        _vSOCKETclose(iSocket);
    }
}

TEST_F(PeerCheck, ClientRefusesADaemonThatDoesNotProveTheKey)
{
    // A daemon of another installation: it challenges and accepts anything.
    int aiPair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, aiPair), 0);
    std::thread daemon([&] {
        std::string strHello = "ZALAUTH2" + std::string(SOCKET_NONCE_SIZE, 'n');
        send(aiPair[1], strHello.data(), strHello.size(), MSG_NOSIGNAL);
        char acAnswer[SOCKET_ANSWER_SIZE];
        recv(aiPair[1], acAnswer, sizeof acAnswer, MSG_WAITALL);
        std::string strProof = std::string(1, '\0') + std::string(SOCKET_MAC_SIZE, 'p');
        send(aiPair[1], strProof.data(), strProof.size(), MSG_NOSIGNAL);
    });
    char* pzcError = nullptr;
    EXPECT_EQ(_iSOCKETauthenticate(aiPair[0], "localhost", &pzcError), -1);
    daemon.join();
    EXPECT_STREQ(pzcError, "the daemon did not prove the installation's key");
    ptSOCKETsession session;
    EXPECT_FALSE(_boSOCKETsessionOf(aiPair[0], &session));
    close(aiPair[0]);
    close(aiPair[1]);
}

TEST_F(PeerCheck, ClientWithAnotherKeyIsToldWhichHostRefusedIt)
{
    // This process holds another installation's key; the daemon keeps its own.
    write("top/cfg/other.key", "another installation's key: 0123456789abcdef");
    fs::permissions(dir / "top" / "cfg" / "other.key", fs::perms::owner_read | fs::perms::owner_write);
    write("top/cfg/db2zal.cfg",
          readFile(dir / "top/cfg/db2zal.cfg") + "netkey = " + (dir / "top/cfg/other.key").string() + "\n");
    configDestroyModule();
    ASSERT_EQ(configLoadConfig((dir / "top").c_str(), nullptr, 0), 0u);
    PrintCapture capture;
    char* pzcError = nullptr;
    EXPECT_EQ(iSOCKETtestDaemon("localhost", &pzcError), -1);
    ASSERT_NE(pzcError, nullptr);
    EXPECT_EQ(std::string(pzcError).rfind("host localhost: the daemon refused this installation's key (netkey)", 0), 0u)
        << pzcError;
    EXPECT_NE(capture.text().find(std::string("VRKU395E ZAL DAEMON SERVICE ERROR (") + pzcError + ")"),
              std::string::npos)
        << capture.text();
}

TEST_F(PeerCheck, KeyFileMustBePrivateAndLongEnough)
{
    struct Case
    {
        const char* pzcName;
        std::string strContent;
        fs::perms perms;
        const char* pzcReason; // none: accepted
    };
    const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
    const Case cases[] = {
        {"private", std::string(32, 'k'), rw, nullptr},
        {"readable by the group", std::string(32, 'k'), rw | fs::perms::group_read, "mode 0600 wanted"},
        {"writable by others", std::string(32, 'k'), rw | fs::perms::others_write, "mode 0600 wanted"},
        {"too short", std::string(31, 'k'), rw, "not between 32 and 4096 bytes long"},
        {"too long", std::string(4097, 'k'), rw, "not between 32 and 4096 bytes long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        write("top/cfg/key", c.strContent);
        fs::permissions(dir / "top" / "cfg" / "key", c.perms);
        ptSOCKETkey key;
        char* pzcError = nullptr;
        int iRc = iSOCKETloadKey(&key, &pzcError);
        if (c.pzcReason == nullptr) {
            EXPECT_EQ(iRc, 0);
            EXPECT_EQ(key.ulLen, c.strContent.size());
        } else {
            EXPECT_EQ(iRc, -1);
            ASSERT_NE(pzcError, nullptr);
            EXPECT_EQ(std::string(pzcError).rfind("netkey=" + (dir / "top/cfg/key").string() + " (", 0), 0u)
                << pzcError;
            EXPECT_NE(std::string(pzcError).find(c.pzcReason), std::string::npos) << pzcError;
        }
        vSOCKETforgetKey(&key);
    }
    // A FIFO or a device in the key's place is refused at once, never
    // waited on.
    fs::remove(dir / "top" / "cfg" / "key");
    ASSERT_EQ(mkfifo((dir / "top" / "cfg" / "key").c_str(), 0600), 0);
    {
        ptSOCKETkey key;
        char* pzcError = nullptr;
        EXPECT_EQ(iSOCKETloadKey(&key, &pzcError), -1);
        ASSERT_NE(pzcError, nullptr);
        EXPECT_NE(std::string(pzcError).find("(not a regular file)"), std::string::npos) << pzcError;
    }
    fs::remove(dir / "top" / "cfg" / "key");
    ASSERT_EQ(symlink("/dev/zero", (dir / "top" / "cfg" / "key").c_str()), 0);
    {
        ptSOCKETkey key;
        char* pzcError = nullptr;
        EXPECT_EQ(iSOCKETloadKey(&key, &pzcError), -1);
    }
    fs::remove(dir / "top" / "cfg" / "key");
    // Owned by an instance owner that instusers names, the key is the
    // installation's; owned by another user, it is not.
    if (geteuid() == 0) {
        write("top/cfg/key", std::string(32, 'k'));
        fs::permissions(dir / "top" / "cfg" / "key", rw);
        struct passwd* ppw = getpwnam(strUser.c_str());
        ASSERT_NE(ppw, nullptr);
        ASSERT_EQ(chown((dir / "top" / "cfg" / "key").c_str(), ppw->pw_uid, ppw->pw_gid), 0);
        std::string strConfig = readFile(dir / "top/cfg/db2zal.cfg");
        for (const std::string& strOwners : {std::string("db2inst1:") + strUser, std::string("db2inst1:root")}) {
            SCOPED_TRACE(strOwners);
            write("top/cfg/db2zal.cfg", strConfig + "instusers = " + strOwners + "\n");
            configDestroyModule();
            ASSERT_EQ(configLoadConfig((dir / "top").c_str(), nullptr, 0), 0u);
            ptSOCKETkey key;
            char* pzcError = nullptr;
            EXPECT_EQ(iSOCKETloadKey(&key, &pzcError), strOwners == "db2inst1:root" ? -1 : 0);
            vSOCKETforgetKey(&key);
        }
        fs::remove(dir / "top" / "cfg" / "key");
    }
    // A file that is not there, and no key named at all.
    ptSOCKETkey key;
    char* pzcError = nullptr;
    EXPECT_EQ(iSOCKETloadKey(&key, &pzcError), -1);
    write("top/cfg/db2zal.cfg", "insthomes = other:/nowhere\n");
    configDestroyModule();
    ASSERT_EQ(configLoadConfig((dir / "top").c_str(), nullptr, 0), 0u);
    EXPECT_EQ(iSOCKETloadKey(&key, &pzcError), 1);
    // A client without a key makes no connection at all.
    EXPECT_EQ(iSOCKETtestDaemon("localhost", &pzcError), -1);
    EXPECT_STREQ(pzcError, "host localhost: no key file configured (key netkey of the configuration file)");
}

// ---------------------------------------------------------------------------
// The command line of a run.

TEST_F(Daemon, RunRefusesEverySpellingOfAnOptionTheDaemonSetsItself)
{
    // Each spelling the program's scanner reads as the option: short, grouped
    // behind other letters, attached value, "=" forms with one dash or two,
    // abbreviated long names.
    const char* const apzcSpellings[] = {
        // message file
        "-m /tmp/x",
        "-m/tmp/x",
        "-lm/tmp/x",
        "-nlm /tmp/x",
        "--message /tmp/x",
        "--message=/tmp/x",
        "-message=/tmp/x",
        "--mes /tmp/x",
        "-me=/tmp/x",
        // output file
        "-o /tmp/x",
        "-o/tmp/x",
        "-no/tmp/x",
        "--output=/tmp/x",
        "-output /tmp/x",
        "--out /tmp/x",
        "-outp=/tmp/x",
        // control file
        "-f /etc/shadow",
        "-f/etc/shadow",
        "-snf /etc/shadow",
        "-lnf/etc/shadow",
        "--file=/etc/shadow",
        "-file /etc/shadow",
        "--fi /etc/shadow",
        "-fil=/etc/shadow",
        // author file
        "--author /etc/passwd",
        "--author=/etc/passwd",
        "-author /etc/passwd",
        "-a /etc/passwd",
        "-a=/etc/passwd",
        "--au=/etc/passwd",
        "-auth /etc/passwd",
        // working directory
        "-w /",
        "-w/",
        "-lw/",
        "--working-dir=/",
        "-work /",
        "--wo=/",
        // another configuration file, another host
        "--cfgfile /etc/x",
        "-cfgfile=/etc/x",
        "-cf /etc/x",
        "--host other",
        "-ho=other",
        "--hostname=other",
        "-hostn other",
        // what the program's scanner does not read as options at all
        "--bogus",
        "-d",
        "-d SAMPLE stray",
        "-pa x",
    };
    for (const char* pzcSpelling : apzcSpellings) {
        SCOPED_TRACE(pzcSpelling);
        int iSocket = connectRaw();
        std::string strOptions = std::string(pzcSpelling) + " --identity " + strUser;
        auto reply = ask(iSocket, SOCKET_REQ_RUN_STATUS, strOptions + '\0');
        EXPECT_EQ(reply.first, SOCKET_REPLY_ERROR);
        EXPECT_EQ(reply.second.rfind("VRKU018E INVALID PARMLIB PARAMETER ", 0), 0u) << reply.second;
        EXPECT_FALSE(fs::exists(dir / "top" / "ran"));
        EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0), 0);
        close(iSocket);
    }
}

TEST(RunOptions, AllowedOptionsAreRebuiltInOneSpelling)
{
    ptSOCKETsession session;
    std::memset(session.aucSeal, 7, sizeof session.aucSeal);
    struct Case
    {
        std::string strOptions;
        std::string strRebuilt;
        const char* pzcUser;     // none: not given
        const char* pzcPassword; // none: not given
        const char* pzcIdentity; // none: not given
    };
    const Case cases[] = {
        {"-d SAMPLE -u fred -p @ --identity joe", "--database=SAMPLE", "fred", "-my pass", "joe"},
        {"-lnd SAMPLE -part 2 --partition=3", "--local --noexecute --database=SAMPLE --part=2 --part=3", nullptr,
         nullptr, nullptr},
        {"-ufred -p@ -i INST -c 4 -t S.T", "--instance=INST --catn=4 --table=S.T", "fred", "-my pass", nullptr},
        {"--user=fred --password=@ -s -v --verbose", "--standalone --version --verbose", "fred", "-my pass", nullptr},
        {"-lp@ -identity=ann -identity bob", "--local", nullptr, "-my pass", "bob"},
        {"--external --traces --debug --dump-emp --dump-dat --plugin -h -z",
         "--external --traces --debug --dump-emp --dump-dat --plugin --help --zcredits", nullptr, nullptr, nullptr},
        {"", "", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strOptions);
        // The password is sealed for the run's user and identity.
        std::string strOptions = c.strOptions;
        if (size_t ulAt = strOptions.find('@'); ulAt != std::string::npos) {
            std::string strSealed;
            ASSERT_EQ(_iSOCKETseal(&session, "-my pass",
                                   _strSOCKETsealBinding(c.pzcUser != nullptr ? c.pzcUser : "",
                                                         c.pzcIdentity != nullptr ? c.pzcIdentity : ""),
                                   &strSealed),
                      0);
            strOptions.replace(ulAt, 1, strSealed);
        }
        _socketRunArgs args;
        ASSERT_EQ(_iSOCKETreadRunOptions(strOptions.c_str(), &session, &args), 0) << args.strRefused;
        std::string strRebuilt;
        for (const std::string& str : args.vecOptions)
            strRebuilt += (strRebuilt.empty() ? "" : " ") + str;
        EXPECT_EQ(strRebuilt, c.strRebuilt);
        EXPECT_EQ(args.boUser, c.pzcUser != nullptr);
        EXPECT_EQ(args.strUser, c.pzcUser != nullptr ? c.pzcUser : "");
        EXPECT_EQ(args.boPassword, c.pzcPassword != nullptr);
        EXPECT_EQ(args.strPassword, c.pzcPassword != nullptr ? c.pzcPassword : "");
        EXPECT_EQ(args.boIdentity, c.pzcIdentity != nullptr);
        EXPECT_EQ(args.strIdentity, c.pzcIdentity != nullptr ? c.pzcIdentity : "");
    }
}

TEST(RunOptions, PasswordsCrossOnlySealedUnderTheConnectionsKey)
{
    ptSOCKETsession session;
    ptSOCKETsession other;
    std::memset(session.aucSeal, 7, sizeof session.aucSeal);
    std::memset(other.aucSeal, 8, sizeof other.aucSeal);
    // The client seals every spelling of the password and leaves the rest.
    struct Case
    {
        const char* pzcOptions;
        const char* pzcKept; // the text with @ where the sealed value goes
    };
    const Case cases[] = {
        {"-d X -u fred -p s3cret -l", "-d X -u fred -p @ -l"},
        {"-d X -ps3cret", "-d X -p@"},
        {"--password=s3cret --identity me", "--password=@ --identity me"},
        {"-lps3cret", "-lp@"},
        {"-pass s3cret", "-pass @"},
        {"-u fred -p -mypass", "-u fred -p @"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcOptions);
        std::string strSent;
        ASSERT_EQ(_iSOCKETsealOptions(c.pzcOptions, &session, &strSent), 0);
        EXPECT_EQ(strSent.find("s3cret"), std::string::npos) << strSent;
        EXPECT_EQ(strSent.find("mypass"), std::string::npos) << strSent;
        std::string strKept = c.pzcKept;
        size_t ulAt = strKept.find('@');
        EXPECT_EQ(strSent.substr(0, ulAt), strKept.substr(0, ulAt));
        _socketRunArgs args;
        ASSERT_EQ(_iSOCKETreadRunOptions(strSent.c_str(), &session, &args), 0) << args.strRefused;
        EXPECT_TRUE(args.strPassword == "s3cret" || args.strPassword == "-mypass") << args.strPassword;
        // Another connection's key, a changed byte, or no key: refused.
        _socketRunArgs argsOther;
        EXPECT_EQ(_iSOCKETreadRunOptions(strSent.c_str(), &other, &argsOther), -1);
        EXPECT_EQ(argsOther.strRefused, "--password");
        _socketRunArgs argsNone;
        EXPECT_EQ(_iSOCKETreadRunOptions(strSent.c_str(), nullptr, &argsNone), -1);
        std::string strTampered = strSent;
        size_t ulLast = strTampered.find(SOCKET_SEAL_PREFIX) + 10;
        strTampered[ulLast] = strTampered[ulLast] == '0' ? '1' : '0';
        _socketRunArgs argsTampered;
        EXPECT_EQ(_iSOCKETreadRunOptions(strTampered.c_str(), &session, &argsTampered), -1);
    }
    // A password in the clear is refused, and the refusal does not show it.
    _socketRunArgs args;
    EXPECT_EQ(_iSOCKETreadRunOptions("-u fred -p s3cret", &session, &args), -1);
    EXPECT_EQ(args.strRefused, "--password");
}

TEST(RunOptions, ASealedPasswordOpensOnlyTheRunItWasSealedFor)
{
    ptSOCKETsession session;
    std::memset(session.aucSeal, 7, sizeof session.aucSeal);
    std::string strSent;
    ASSERT_EQ(_iSOCKETsealOptions("-u fred -p s3cret --identity db2inst1", &session, &strSent), 0);
    std::string strSealed = strSent.substr(strSent.find(SOCKET_SEAL_PREFIX));
    strSealed = strSealed.substr(0, strSealed.find(' '));
    // The sealed word moved into another run's options, and values that would
    // put another line into the author file.
    struct Case
    {
        const char* pzcWhat;
        std::string strOptions;
        const char* pzcRefused;
    };
    const Case cases[] = {
        {"the run it was sealed for", "-u fred -p " + strSealed + " --identity db2inst1", nullptr},
        {"another user", "-u root -p " + strSealed + " --identity db2inst1", "--password"},
        {"another identity", "-u fred -p " + strSealed + " --identity postgres", "--password"},
        {"no identity", "-u fred -p " + strSealed, "--password"},
        {"a line break in the user", "-u fred\nroot", "-u"},
        {"a carriage return in the user", "--user=fred\r", "--user=fred\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        _socketRunArgs args;
        int iRc = _iSOCKETreadRunOptions(c.strOptions.c_str(), &session, &args);
        if (c.pzcRefused == nullptr) {
            EXPECT_EQ(iRc, 0) << args.strRefused;
            EXPECT_EQ(args.strPassword, "s3cret");
        } else {
            EXPECT_EQ(iRc, -1);
            EXPECT_EQ(args.strRefused, c.pzcRefused);
            EXPECT_EQ(args.strPassword, "");
        }
    }
}

TEST_F(Daemon, RunTakesOnlyAUserThatTheInstallationNames)
{
    std::string strOther;
    for (struct passwd* ppw = getpwent(); ppw != nullptr && strOther.empty(); ppw = getpwent())
        if (ppw->pw_uid != 0 && ppw->pw_name != strUser)
            strOther = ppw->pw_name;
    endpwent();
    ASSERT_FALSE(strOther.empty());
    char acHost[SOCKET_HOST_NAME_SIZE] = {};
    EXPECT_EQ(toolsGetHostName(acHost, sizeof acHost), 0);
    struct Case
    {
        std::string strOptions;
        std::string strReply;
    };
    const Case cases[] = {
        {"-d SAMPLE", std::string("VRKU439E UNKNOWN USER  ON ") + acHost + " HOST\n"},
        {"-d SAMPLE --identity nosuchuser9", std::string("VRKU439E UNKNOWN USER nosuchuser9 ON ") + acHost + " HOST\n"},
        {"-d SAMPLE --identity root", "VRKU328E CANNOT BECOME USER root\n"},
        {"-d SAMPLE --identity=" + strUser + " -identity root", "VRKU328E CANNOT BECOME USER root\n"},
        // A user of this host whom the installation does not name.
        {"-d SAMPLE --identity " + strOther, "VRKU328E CANNOT BECOME USER " + strOther + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strOptions);
        int iSocket = connectRaw();
        auto reply = ask(iSocket, SOCKET_REQ_RUN_STATUS, c.strOptions + '\0');
        EXPECT_EQ(reply, std::make_pair(SOCKET_REPLY_ERROR, c.strReply));
        EXPECT_FALSE(fs::exists(dir / "top" / "ran"));
        EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0), 0);
        close(iSocket);
    }
}

// ---------------------------------------------------------------------------
// The switch to an instance owner.

TEST_F(Daemon, SwitchTakesOnlyTheOwnerOfAListedInstanceHome)
{
    struct Case
    {
        std::string strName;
        std::string strReply;
    };
    const Case cases[] = {
        {"root", "VRKU328E CANNOT BECOME USER root\n"},
        {"other", "VRKU316E INSTANCE HOME DIRECTORY NOT FOUND IN CONFIGURATION FOR other\n"},
        {"nobodyhere", "VRKU316E INSTANCE HOME DIRECTORY NOT FOUND IN CONFIGURATION FOR nobodyhere\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strName);
        int iSocket = connectRaw();
        EXPECT_EQ(ask(iSocket, SOCKET_REQ_SWITCH_USER, c.strName + '\0'),
                  std::make_pair(SOCKET_REPLY_ERROR, c.strReply));
        EXPECT_TRUE(closedByPeer(iSocket));
        close(iSocket);
    }
}

// The instance home that the configuration lists belongs to someone else.
class ForeignHome : public Daemon
{
protected:
    bool homeOwnedByInstance() const override { return false; }
};

TEST_F(ForeignHome, SwitchRefusesAUserWhoDoesNotOwnTheInstanceHome)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a home of another owner needs the superuser";
    int iSocket = connectRaw();
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_SWITCH_USER, strUser + '\0'),
              std::make_pair(SOCKET_REPLY_ERROR,
                             "VRKU317E INVALID INSTANCE HOME DIRECTORY IN CONFIGURATION FOR " + strUser + "\n"));
    EXPECT_TRUE(closedByPeer(iSocket));
    close(iSocket);
}

// ---------------------------------------------------------------------------
// Bounds.

TEST_F(Daemon, IdleOrSlowPeersLoseTheirConnection)
{
    struct Case
    {
        const char* pzcName;
        std::string strSent;
    };
    const Case cases[] = {
        {"nothing sent", ""},
        {"half a header", std::string("\0\0\0", 3)},
        {"a payload that never ends", be32(1000) + be32(SOCKET_VERSION) + be32(SOCKET_REQ_CHUNK) + "some"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        int iSocket = connectRaw();
        if (!c.strSent.empty())
            send(iSocket, c.strSent.data(), c.strSent.size(), MSG_NOSIGNAL);
        // The idle time of the fixture is 3 seconds.
        std::string strBack = drain(iSocket, 20000);
        EXPECT_EQ(strBack.find("<still open>"), std::string::npos);
        EXPECT_NE(strBack.find("VRKU389E ZAL NETWORK ERROR (Connection timed out)"), std::string::npos) << strBack;
        close(iSocket);
    }
}

// A key holder that asks for blocks and never reads them fills the
// connection's buffers: the daemon gives the send up after the idle time (3
// seconds here) and ends the connection, instead of waiting on a peer that
// holds it open, or serving the requests still queued.
TEST_F(Daemon, PeerThatStopsReadingLosesItsConnection)
{
    std::string strPath = serve("big", std::string(kTCPIP_MSG_BIG, 'b'));
    int64_t llSize = 0;
    char* pzcError = nullptr;
    int iSocket = iSOCKETopenFile("localhost", strUser.c_str(), strPath.c_str(), &llSize, &pzcError);
    ASSERT_GE(iSocket, 0) << (pzcError != nullptr ? pzcError : "");
    int iSmall = 4096;
    ASSERT_EQ(setsockopt(iSocket, SOL_SOCKET, SO_RCVBUF, &iSmall, sizeof iSmall), 0);
    // Some 13 MB asked, none of it read.
    const std::string strRead = be32(kTCPIP_MSG_BIG) + be32(0);
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_READ, strRead.data(), 8), 0);
    EXPECT_TRUE(eventually([&] { return childrenOf(pidServer) == 0; }, 12000));
    // Far fewer blocks were read than were asked.
    auto vec = requests();
    auto llRead = std::count(vec.begin(), vec.end(), "read block 0 of 65552 bytes");
    EXPECT_GT(llRead, 0);
    EXPECT_LT(llRead, 100);
    _vSOCKETclose(iSocket);
}

// The request service of an unchecked connection over a local socket pair,
// where large messages travel fast, in a process of its own: its pid, and
// the client's end in *piSocket.
pid_t serveOverPair(int* piSocket)
{
    int aiPair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, aiPair) != 0)
        return -1;
    pid_t pid = forkRun([&] {
        close(aiPair[0]);
        char* pzcError = nullptr;
        return iSOCKETserveSession(aiPair[1], nullptr, &pzcError);
    });
    close(aiPair[1]);
    *piSocket = aiPair[0];
    return pid;
}

TEST_F(Daemon, ControlTextBeyondItsLimitIsRefused)
{
    int iSocket = -1;
    pid_t pid = serveOverPair(&iSocket);
    ASSERT_GT(pid, 0);
    std::string strChunk(SOCKET_CHUNK_MAX, 'x');
    uint64_t ullSent = 0;
    std::pair<int32_t, std::string> reply;
    while (ullSent <= SOCKET_CONTROL_TEXT_MAX) {
        reply = ask(iSocket, SOCKET_REQ_CHUNK, strChunk);
        ullSent += strChunk.size();
        if (reply.first != SOCKET_REPLY_DONE)
            break;
    }
    EXPECT_GT(ullSent, SOCKET_CONTROL_TEXT_MAX);
    EXPECT_EQ(reply.first, SOCKET_REPLY_ERROR);
    // The reply names the file within the connection's directory, never
    // where the daemon keeps it.
    EXPECT_EQ(reply.second, "VRKU347E write FAILURE ON FILE <the connection's directory>/control.0 (File too large)\n");
    EXPECT_EQ(reply.second.find((dir / "tmp").string()), std::string::npos) << reply.second;
    EXPECT_TRUE(closedByPeer(iSocket));
    close(iSocket);
    int iStatus = 0;
    EXPECT_TRUE(waitChild(pid, &iStatus, 5000));
}

// The daemon reaches the files of a connection by their names: under a
// directory that another user may change (writable by all, not sticky) it
// makes none, tells the peer that it refused and its log where and why.
TEST_F(Daemon, NoConnectionFilesUnderADirectoryOthersMayChange)
{
    fs::create_directories(dir / "shared");
    fs::permissions(dir / "shared", fs::perms::all);
    setenv("TMPDIR", (dir / "shared").c_str(), 1);
    int iSocket = -1;
    pid_t pid = serveOverPair(&iSocket);
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    ASSERT_GT(pid, 0);
    const std::string strRefused = "FAILURE ON FILE <the connection's directory> (the daemon's directory for "
                                   "connections is not safe; its log says why)\n";
    for (int32_t iCode : {SOCKET_REQ_CONTROL_TEXT, SOCKET_REQ_CHUNK}) {
        SCOPED_TRACE(iCode);
        auto reply = ask(iSocket, iCode, "UNLOAD TABLESPACE X\n");
        EXPECT_EQ(reply.first, SOCKET_REPLY_ERROR);
        EXPECT_EQ(reply.second, "VRKU347E toolsCreateFile " + strRefused);
    }
    auto reply = ask(iSocket, SOCKET_REQ_RUN_STATUS, "-d SAMPLE --identity " + strUser + '\0');
    EXPECT_EQ(reply.first, SOCKET_REPLY_ERROR);
    EXPECT_EQ(reply.second, "VRKU347E mkdir " + strRefused);
    EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0), 0);
    int iStatus = 0;
    EXPECT_TRUE(waitChild(pid, &iStatus, 5000));
    close(iSocket);
    EXPECT_TRUE(fs::is_empty(dir / "shared"));
}

// The daemon reads a run's message file with its own rights: a file of
// someone else's that the run's user moved into its place (from a directory
// that all may write in) is refused, never relayed to the peer.
TEST_F(Daemon, RunRelaysOnlyAMessageFileOfTheRunsUser)
{
    if (geteuid() != 0 || uidOwner == 0)
        GTEST_SKIP() << "needs a daemon with rights beyond the run's user's";
    fs::create_directories(dir / "shared");
    fs::permissions(dir / "shared", fs::perms::all);
    write("shared/moved", "VRKU999I A SECRET OF ROOT'S\n");
    fs::permissions(dir / "shared" / "moved", fs::perms::owner_read | fs::perms::owner_write);
    PrintCapture capture;
    char* pzcError = nullptr;
    int iSocket = iSOCKETsaveFile("localhost", "MOVEIN\n", &pzcError);
    ASSERT_GE(iSocket, 0) << (pzcError != nullptr ? pzcError : "");
    EXPECT_EQ(iSOCKETexecCmdLocal(nullptr, iSocket, ("-d SAMPLE --identity " + strUser).c_str(), &pzcError),
              SOCKET_RC_RUN_FAILED);
    EXPECT_FALSE(fs::exists(dir / "shared" / "moved")) << "the file was not moved";
    std::string strOut = capture.text();
    EXPECT_EQ(strOut.find("SECRET"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("VRKU347E toolsOpenBFile FAILURE ON FILE <the connection's directory>/run."),
              std::string::npos)
        << strOut;
}

// A daemon that proves the key and then answers what was not asked: the
// file it is asked about names the lie. Its frames carry their tags.
class LyingDaemon : public Daemon
{
protected:
    int serveConnection(int iSocket, char** ppzcError) override
    {
        ptSOCKETkey key;
        ptSOCKETsession session;
        if (iSOCKETloadKey(&key, ppzcError) != 0)
            return 16;
        int iChecked = iSOCKETcheckPeer(iSocket, &key, 10, &session, ppzcError);
        vSOCKETforgetKey(&key);
        if (iChecked != 0)
            return 16;
        _vSOCKETbindChannel(iSocket, &session, true);
        std::string strLie;
        // The test's answer lies as the file "test-lie" says; a control
        // text that begins with "lie:" names the lie told to its chunks
        // ("end-" for the last, empty one only).
        std::string strTestLie = readFile(dir / "test-lie");
        std::string strChunkLie;
        for (;;) {
            ptCmdDesc desc = {};
            if (_iSOCKETreadWithin(iSocket, &desc, ppzcError, 10) != 0)
                break;
            int32_t iCode = desc.iCode;
            std::string strPayload(desc.pcPayload != nullptr ? desc.pcPayload : "", static_cast<size_t>(desc.iLength));
            std::free(desc.pcPayload);
            if (iCode == SOCKET_REQ_END)
                break;
            if (iCode == SOCKET_REQ_FILE_STATUS || iCode == SOCKET_REQ_OPEN)
                strLie = strPayload.substr(iCode == SOCKET_REQ_FILE_STATUS ? 4 : 0).c_str();
            std::string strReply;
            int32_t iReply = SOCKET_REPLY_DONE;
            if (iCode == SOCKET_REQ_CHUNK && strPayload.rfind("lie:", 0) == 0)
                strChunkLie = strPayload.substr(4, strPayload.find('\n') - 4);
            std::string strThisLie = iCode == SOCKET_REQ_TEST            ? strTestLie
                                     : iCode != SOCKET_REQ_CHUNK         ? ""
                                     : strChunkLie.rfind("end-", 0) != 0 ? strChunkLie
                                     : strPayload.empty()                ? strChunkLie.substr(4)
                                                                         : "";
            if (strThisLie == "line")
                iReply = SOCKET_REPLY_LINE;
            else if (strThisLie == "done-4")
                strReply = be32(0);
            else if (strThisLie == "error") {
                iReply = SOCKET_REPLY_ERROR;
                strReply = "VRKU347E write FAILURE ON FILE <the connection's directory>/control (No space left)\n";
            } else if (iCode == SOCKET_REQ_SEARCH)
                strReply = strLie == "found-none" ? "" : be32(7);
            else if (iCode == SOCKET_REQ_POSITION && strLie == "position-line")
                iReply = SOCKET_REPLY_LINE;
            else if (iCode == SOCKET_REQ_CLOSE)
                strReply = strLie == "close-bare" ? "" : be32(0);
            else if (strLie == "code-502")
                iReply = SOCKET_REPLY_ALIVE;
            else if (iCode == SOCKET_REQ_FILE_STATUS)
                strReply = strLie == "status-7"         ? be32(7) + be32(1)
                           : strLie == "pages-negative" ? be32(0) + be32(static_cast<uint32_t>(-3))
                           : strLie == "status-long"    ? be32(0) + be32(1) + be32(0)
                                                        : be32(0) + be32(1);
            else if (iCode == SOCKET_REQ_OPEN)
                strReply = strLie == "size-negative" ? be32(0x80000000u) + be32(0)
                           : strLie == "size-none"   ? ""
                                                     : be32(0) + be32(4096);
            if (_iSOCKETsendMessage(iSocket, iReply, strReply.data(), static_cast<uint32_t>(strReply.size())) != 0)
                break;
        }
        _vSOCKETclose(iSocket);
        vSOCKETforgetSession(&session);
        return 0;
    }
};

// A daemon's answer is taken only for what was asked: a reply of another
// kind or size, a status the file request has not, a size below zero, a found
// flag other than 0 or 1 fails the call with a text that says so, and the
// connection is closed; nothing of the lie reaches the caller.
TEST_F(LyingDaemon, AnswersThatWereNotAskedFailTheirCall)
{
    struct Case
    {
        const char* pzcLie;
        int iExist;           // iSOCKETexistFile's result
        const char* pzcExist; // the start of its error text (none: no failure)
        bool boOpens;         // iSOCKETopenFile gives a connection
        const char* pzcOpen;  // its error text, or that of the search (position and close) after it
    };
    const std::string strAnswer = "the daemon's answer to request ";
    const Case cases[] = {
        {"plain", 0, nullptr, true, "16 gives the found flag 7"},
        {"code-502", -2, "6 is a message of code 502", false, "7 is a message of code 502"},
        {"status-7", -2, "6 gives status 7 and 1 blocks", true, "16 gives the found flag 7"},
        {"pages-negative", -2, "6 gives status 0 and -3 blocks", true, "16 gives the found flag 7"},
        {"status-long", -2, "6 holds 12 bytes, not 8", true, "16 gives the found flag 7"},
        {"size-negative", 0, nullptr, false, "7 gives the size -9223372036854775808"},
        {"size-none", 0, nullptr, false, "7 holds 0 bytes, not 8"},
        {"found-none", 0, nullptr, true, "16 holds 0 bytes, not 4"},
        {"position-line", 0, nullptr, true, "10 is a message of code 500"},
        {"close-bare", 0, nullptr, true, "9 holds 0 bytes, not 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcLie);
        char* pzcError = nullptr;
        int iPages = 0;
        EXPECT_EQ(iSOCKETexistFile("localhost", strUser.c_str(), c.pzcLie, 4096, &iPages, &pzcError), c.iExist);
        if (c.pzcExist != nullptr) {
            ASSERT_NE(pzcError, nullptr);
            EXPECT_EQ(std::string(pzcError), strAnswer + c.pzcExist);
            EXPECT_EQ(iPages, -1);
        }
        pzcError = nullptr;
        int64_t llSize = 0;
        int iSocket = iSOCKETopenFile("localhost", strUser.c_str(), c.pzcLie, &llSize, &pzcError);
        EXPECT_EQ(iSocket >= 0, c.boOpens);
        if (c.boOpens && std::string(c.pzcOpen).rfind("16 ", 0) == 0) {
            EXPECT_EQ(llSize, 4096);
            ochar* pocharName = ocharCreateFromFixed("USERSPACE1", 10, 1208);
            char acRecord[64];
            EXPECT_EQ(iSOCKETgetContainers(iSocket, pocharName, 64, 1, 1208, acRecord, &pzcError), -2);
            ocharDestroy(pocharName);
            ASSERT_NE(pzcError, nullptr);
            EXPECT_EQ(std::string(pzcError), strAnswer + c.pzcOpen);
            EXPECT_EQ(fcntl(iSocket, F_GETFD), -1) << "the connection stays open";
        } else if (c.boOpens) {
            bool boPosition = std::string(c.pzcOpen).rfind("10 ", 0) == 0;
            EXPECT_EQ(iSOCKETlseekFile(iSocket, 1, 4096, 0, &pzcError), boPosition ? -1 : 0);
            EXPECT_EQ(iSOCKETcloseFile(iSocket, &pzcError), boPosition ? 0 : -1);
            ASSERT_NE(pzcError, nullptr);
            EXPECT_EQ(std::string(pzcError), strAnswer + c.pzcOpen);
        } else {
            EXPECT_EQ(llSize, -1);
            ASSERT_NE(pzcError, nullptr);
            EXPECT_EQ(std::string(pzcError), strAnswer + c.pzcOpen);
        }
    }
}

// The test and each chunk of a control text are answered by a bare done: an
// answer of another kind or size is not the daemon's answer to them, and an
// error reply to any chunk is a text the run would not have whole. Each fails
// with what came; a test that fails so tells why with the host.
TEST_F(LyingDaemon, TheTestAndEveryChunkTakeOnlyTheirDone)
{
    struct Case
    {
        const char* pzcTestLie; // the test's answer
        const char* pzcText;    // the control text
        const char* pzcTest;    // the test's error text (none: it succeeds)
        bool boSaved;           // iSOCKETsaveFile gives the connection
        const char* pzcSave;    // its error text (none: the reply's text is printed)
    };
    const std::string strLong = "lie:line\n" + std::string(70000, 'x');
    const std::string strEnd = "lie:end-done-4\n" + std::string(70000, 'x');
    const Case cases[] = {
        {"plain", "UNLOAD;", nullptr, true, nullptr},
        {"line", "UNLOAD;", "the daemon's answer to request 12 is a message of code 500", true, nullptr},
        {"done-4", "UNLOAD;", "the daemon's answer to request 12 holds 4 bytes, not 0", true, nullptr},
        {"plain", "lie:line\n", nullptr, false, "the daemon's answer to request 13 is a message of code 500"},
        {"plain", strLong.c_str(), nullptr, false, "the daemon's answer to request 13 is a message of code 500"},
        {"plain", strEnd.c_str(), nullptr, false, "the daemon's answer to request 13 holds 4 bytes, not 0"},
        {"plain", "lie:error\n", nullptr, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcTestLie) + " / " + std::string(c.pzcText).substr(0, 20));
        write("test-lie", c.pzcTestLie);
        char* pzcError = nullptr;
        {
            PrintCapture capture;
            EXPECT_EQ(iSOCKETtestDaemon("localhost", &pzcError), c.pzcTest == nullptr ? 0 : -1);
            if (c.pzcTest != nullptr) {
                ASSERT_NE(pzcError, nullptr);
                EXPECT_EQ(std::string(pzcError), std::string("host localhost: ") + c.pzcTest);
                EXPECT_NE(capture.text().find(std::string("VRKU395E ZAL DAEMON SERVICE ERROR (host localhost: ") +
                                              c.pzcTest + ")"),
                          std::string::npos)
                    << capture.text();
            }
        }
        pzcError = nullptr;
        PrintCapture capture;
        int iSocket = iSOCKETsaveFile("localhost", c.pzcText, &pzcError);
        EXPECT_EQ(iSocket >= 0, c.boSaved);
        if (iSocket >= 0) {
            _vSOCKETclose(iSocket);
            continue;
        }
        if (c.pzcSave != nullptr) {
            ASSERT_NE(pzcError, nullptr);
            EXPECT_EQ(std::string(pzcError), c.pzcSave);
        } else {
            EXPECT_NE(capture.text().find("VRKU347E write FAILURE ON FILE"), std::string::npos) << capture.text();
        }
    }
}

TEST_F(Daemon, OpenServesOnlyFilesThatEnd)
{
    // A FIFO would hold the connection's process for ever, a character
    // device never ends; both are refused at once, naming the file.
    std::string strFifo = dbPath("fifo");
    ASSERT_EQ(mkfifo(strFifo.c_str(), 0644), 0);
    std::string strPlain = serve("plain", "some bytes");
    // A device the catalog names is still refused when it never ends.
    nameAsContainer("/dev/zero");
    struct Case
    {
        std::string strFile;
        int32_t iReply;
        int32_t iStatus;
        const char* pzcWhy;
    };
    const Case cases[] = {
        {strFifo, SOCKET_REPLY_ERROR, -1, "Invalid argument"},
        {"/dev/zero", SOCKET_REPLY_ERROR, -1, "Invalid argument"},
        {strPlain, SOCKET_REPLY_DONE, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strFile);
        int iSocket = connectRaw();
        ASSERT_EQ(ask(iSocket, SOCKET_REQ_SWITCH_USER, strUser + '\0').first, SOCKET_REPLY_DONE);
        auto tStart = std::chrono::steady_clock::now();
        // The status request answers "not readable" without opening it.
        auto status = ask(iSocket, SOCKET_REQ_FILE_STATUS, be32(4096) + c.strFile + '\0');
        EXPECT_EQ(status.second.substr(0, 4), be32(static_cast<uint32_t>(c.iStatus)));
        auto reply = ask(iSocket, SOCKET_REQ_OPEN, c.strFile + '\0');
        EXPECT_LT(std::chrono::steady_clock::now() - tStart, std::chrono::seconds(2));
        EXPECT_EQ(reply.first, c.iReply) << reply.second;
        if (c.iReply == SOCKET_REPLY_ERROR) {
            EXPECT_EQ(reply.second, "VRKU347E open FAILURE ON FILE " + c.strFile + " (" + c.pzcWhy + ")\n");
            EXPECT_TRUE(closedByPeer(iSocket));
        } else {
            EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0), 0);
        }
        close(iSocket);
    }
}

TEST_F(Daemon, AControlFileThatCannotBeReadGivesNoContainersAndIsNamed)
{
    std::string strContainer = serve("plain", "some bytes");
    write(nodeDir() + "SQL00001/own", "the database's own");
    std::string strOwn = (dir / nodeDir()).string() + "SQL00001/own";
    std::string strControl = (dir / nodeDir()).string() + "SQL00001/SQLSPCS.1";
    writeOwned(nodeDir() + "SQL00001/SQLSPCS.1", std::string(65536, '\x7f'));
    int iSocket = connectRaw();
    ASSERT_EQ(ask(iSocket, SOCKET_REQ_SWITCH_USER, strUser + '\0').first, SOCKET_REPLY_DONE);
    // The partition's directory is still the database's.
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_OPEN, strOwn + '\0').first, SOCKET_REPLY_DONE);
    auto status = ask(iSocket, SOCKET_REQ_FILE_STATUS, be32(4096) + strContainer + '\0');
    EXPECT_EQ(status.second.substr(0, 4), be32(static_cast<uint32_t>(-2)));
    auto reply = ask(iSocket, SOCKET_REQ_OPEN, strContainer + '\0');
    EXPECT_EQ(reply.first, SOCKET_REPLY_ERROR);
    EXPECT_EQ(reply.second, "VRKU347E open FAILURE ON FILE " + strContainer +
                                " (not a file of the instance's databases; " + strControl +
                                ": damaged: record at byte 0: container 0 of 2139062143 runs past the record "
                                "(SQLSPCS.2: No such file or directory))\n");
    EXPECT_TRUE(closedByPeer(iSocket));
    close(iSocket);
}

TEST_F(Daemon, SearchIsBoundedByItsWork)
{
    // A sparse file of 1 GiB and a little: every search of it ends, and one
    // that would cost more than 1 GiB of reading is refused before it starts,
    // records of a few bytes counting 4 KiB each.
    std::string strFile = dbPath("large");
    {
        std::ofstream(strFile) << "";
    }
    fs::resize_file(strFile, (1ull << 30) + 65536);
    struct Case
    {
        const char* pzcName;
        uint32_t ulSize;
        uint32_t ulCount;
        bool boServed;
    };
    const Case cases[] = {
        {"1 GiB of large records", 65536, 16384, true},      {"one large record more", 65536, 16385, false},
        {"small records within the bound", 1, 262144, true}, {"one small record more", 1, 262145, false},
        {"a million small records", 8, 1000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        int iSocket = connectRaw();
        ASSERT_EQ(ask(iSocket, SOCKET_REQ_SWITCH_USER, strUser + '\0').first, SOCKET_REPLY_DONE);
        ASSERT_EQ(ask(iSocket, SOCKET_REQ_OPEN, strFile + '\0').first, SOCKET_REPLY_DONE);
        auto reply = ask(iSocket, SOCKET_REQ_SEARCH, be32(c.ulSize) + be32(c.ulCount) + be32(1208) + be32(2) + "AB");
        if (c.boServed) {
            EXPECT_EQ(reply, std::make_pair(SOCKET_REPLY_DONE, be32(0)));
            EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0), 0);
        } else {
            EXPECT_EQ(reply.first, SOCKET_REPLY_ERROR);
            EXPECT_TRUE(closedByPeer(iSocket));
        }
        close(iSocket);
    }
    fs::remove(strFile);
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// A man in the middle: a relay without the key between a client and the
// daemon. It passes the peer check through untouched, then acts.

// Receives exactly the bytes asked (at most ten seconds); false when fewer came.
bool recvExact(int iSocket, std::string* pstr, size_t ulLength)
{
    pstr->assign(ulLength, '\0');
    size_t ulGot = 0;
    while (ulGot < ulLength) {
        struct pollfd pfd = {iSocket, POLLIN, 0};
        if (poll(&pfd, 1, 10000) != 1)
            return false;
        ssize_t l = recv(iSocket, pstr->data() + ulGot, ulLength - ulGot, 0);
        if (l <= 0)
            return false;
        ulGot += static_cast<size_t>(l);
    }
    return true;
}

bool pass(int iFrom, int iTo, size_t ulLength)
{
    std::string str;
    return recvExact(iFrom, &str, ulLength) && send(iTo, str.data(), str.size(), MSG_NOSIGNAL) == ssize_t(ulLength);
}

std::string frame(int32_t iCode, const std::string& strPayload)
{
    return be32(static_cast<uint32_t>(12 + strPayload.size())) + be32(SOCKET_VERSION) +
           be32(static_cast<uint32_t>(iCode)) + strPayload;
}

TEST_F(Daemon, RelayWithoutTheKeyGetsNoRequestServed)
{
    std::string strPasswd = "/etc/passwd";
    struct Case
    {
        const char* pzcAttack;
        // After the check: what the relay does with the client (c) and the
        // daemon (d); it returns what the daemon sent it.
        std::function<std::string(int c, int d)> act;
        int iClientResult;         // of the client's test request
        const char* pzcDaemonSent; // in what the daemon sent the relay; none: nothing
    };
    const std::string strTag(SOCKET_TAG_SIZE, 't');
    const Case cases[] = {
        {"passes every byte through",
         [](int c, int d) {
             pass(c, d, 12 + SOCKET_TAG_SIZE);
             pass(d, c, 12 + SOCKET_TAG_SIZE);
             pass(c, d, 12 + SOCKET_TAG_SIZE);
             return std::string();
         },
         0, nullptr},
        {"sends its own request for the configuration file",
         [&](int, int d) {
             std::string str = frame(SOCKET_REQ_CONFIG, "") + strTag;
             send(d, str.data(), str.size(), MSG_NOSIGNAL);
             return drain(d);
         },
         -1, "VRKU391E ZAL DAEMON IMPLEMENTATION ERROR (REASON CODE 6)"},
        {"opens a file as the instance owner",
         [&](int, int d) {
             std::string str =
                 frame(SOCKET_REQ_SWITCH_USER, strUser + '\0') + frame(SOCKET_REQ_OPEN, strPasswd + '\0') + strTag;
             send(d, str.data(), str.size(), MSG_NOSIGNAL);
             return drain(d);
         },
         -1, "VRKU391E ZAL DAEMON IMPLEMENTATION ERROR (REASON CODE 6)"},
        {"runs the program with options of its own",
         [&](int, int d) {
             std::string str = frame(SOCKET_REQ_RUN_STATUS, "--identity " + strUser + '\0') + strTag;
             send(d, str.data(), str.size(), MSG_NOSIGNAL);
             return drain(d);
         },
         -1, "VRKU391E ZAL DAEMON IMPLEMENTATION ERROR (REASON CODE 6)"},
        {"changes the client's request",
         [](int c, int d) {
             std::string str;
             recvExact(c, &str, 12 + SOCKET_TAG_SIZE);
             str[11] = static_cast<char>(SOCKET_REQ_CONFIG);
             send(d, str.data(), str.size(), MSG_NOSIGNAL);
             return drain(d);
         },
         -1, "VRKU391E ZAL DAEMON IMPLEMENTATION ERROR (REASON CODE 6)"},
        {"answers the client with a forged done",
         [&](int c, int) {
             std::string str;
             recvExact(c, &str, 12 + SOCKET_TAG_SIZE);
             str = frame(SOCKET_REPLY_DONE, "") + strTag;
             send(c, str.data(), str.size(), MSG_NOSIGNAL);
             return std::string();
         },
         -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcAttack);
        fs::remove(dir / "top" / "ran");
        int iRelay = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(iRelay, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(listen(iRelay, 4), 0);
        socklen_t len = sizeof addr;
        getsockname(iRelay, reinterpret_cast<sockaddr*>(&addr), &len);
        int iDaemonPort = giTestServicePort;
        std::string strDaemonSent;
        std::thread relay([&] {
            int iClient = accept(iRelay, nullptr, nullptr);
            int iDaemon = socket(AF_INET, SOCK_STREAM, 0);
            struct sockaddr_in addrDaemon = {};
            addrDaemon.sin_family = AF_INET;
            addrDaemon.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addrDaemon.sin_port = htons(static_cast<uint16_t>(iDaemonPort));
            EXPECT_EQ(connect(iDaemon, reinterpret_cast<sockaddr*>(&addrDaemon), sizeof addrDaemon), 0);
            // The check passes through: hello, answer, proof.
            if (pass(iDaemon, iClient, SOCKET_HELLO_SIZE) && pass(iClient, iDaemon, SOCKET_ANSWER_SIZE) &&
                pass(iDaemon, iClient, SOCKET_PROOF_SIZE))
                strDaemonSent = c.act(iClient, iDaemon);
            close(iClient);
            close(iDaemon);
        });
        giTestServicePort = ntohs(addr.sin_port);
        char* pzcError = nullptr;
        int iResult = iSOCKETtestDaemon("localhost", &pzcError);
        relay.join();
        giTestServicePort = iDaemonPort;
        close(iRelay);
        EXPECT_EQ(iResult, c.iClientResult) << (pzcError != nullptr ? pzcError : "");
        if (c.pzcDaemonSent != nullptr) {
            EXPECT_NE(strDaemonSent.find(c.pzcDaemonSent), std::string::npos) << strDaemonSent;
            // Nothing of the file, of the configuration or of a run came back.
            EXPECT_EQ(strDaemonSent.find("root:"), std::string::npos);
            EXPECT_EQ(strDaemonSent.find("netkey"), std::string::npos);
            EXPECT_EQ(strDaemonSent.find("VRKU900I"), std::string::npos);
        }
        EXPECT_FALSE(fs::exists(dir / "top" / "ran"));
    }
}

} // namespace
