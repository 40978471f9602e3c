// Subsystem net/ — network services between db2zal and db2zaldm: framed
// protocol, sockets, daemon request service, remote clients. Uses config.
//
// Network services between the unload program and the daemon of another host:
// one framed TCP protocol (a 12-byte big-endian header {total length, version,
// code} and a payload; bulk blocks and records travel raw), the socket layer,
// the daemon's per-connection request service and the clients that the unload
// program calls. Built into the unload program and into libZALNet.
//
// Error texts: a function that fails may store a text through its error-text
// out-parameter. The text belongs to the network module: it lives in storage
// of the calling thread until that thread's next failure of a network call.
// Callers print it and never free it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <netdb.h>
#include <netinet/in.h>

struct ochar;

// ---------------------------------------------------------------------------
// Wire protocol.

// Version 221 authenticates every frame after the peer check; a peer of an
// older version is refused with VRKU387E.
constexpr int32_t SOCKET_VERSION = 221;                                    // protocol version of this system
constexpr uint32_t SOCKET_HEADER_SIZE = 12;                                // total length, version, code
constexpr uint32_t kTCPIP_MSG_BIG = 65552;                                 // largest request, largest raw block
constexpr uint32_t SOCKET_CHUNK_MAX = kTCPIP_MSG_BIG - SOCKET_HEADER_SIZE; // control-text chunk
constexpr uint32_t SOCKET_MSG_SMALL = 512;      // framed requests of the file client, error replies
constexpr uint32_t SOCKET_ERROR_TEXT_MAX = 500; // text of an error reply
constexpr uint32_t SOCKET_LINE_PIECE = 499;     // bytes of a file sent as one reply line
constexpr const char* SOCKET_SERVICE = "db2zaldm2";
constexpr const char* SOCKET_PROTOCOL = "tcp";
constexpr int SOCKET_LOOKUP_TRIES = 5; // look-ups and empty reads, one second apart

// Request codes.
constexpr int32_t SOCKET_REQ_PING = 1;
constexpr int32_t SOCKET_REQ_NODES = 2;
constexpr int32_t SOCKET_REQ_CONTROL_TEXT = 3;
constexpr int32_t SOCKET_REQ_RUN_LINES = 4;
constexpr int32_t SOCKET_REQ_SWITCH_USER = 5;
constexpr int32_t SOCKET_REQ_FILE_STATUS = 6;
constexpr int32_t SOCKET_REQ_OPEN = 7;
constexpr int32_t SOCKET_REQ_READ = 8;
constexpr int32_t SOCKET_REQ_CLOSE = 9;
constexpr int32_t SOCKET_REQ_POSITION = 10;
constexpr int32_t SOCKET_REQ_RUN_STATUS = 11;
constexpr int32_t SOCKET_REQ_TEST = 12;
constexpr int32_t SOCKET_REQ_CHUNK = 13;
constexpr int32_t SOCKET_REQ_CONFIG = 14;
constexpr int32_t SOCKET_REQ_CONTROL_NAME = 15;
constexpr int32_t SOCKET_REQ_SEARCH = 16;
constexpr int32_t SOCKET_REQ_END = 999;

// Reply codes.
constexpr int32_t SOCKET_REPLY_LINE = 500;
constexpr int32_t SOCKET_REPLY_DONE = 501;
constexpr int32_t SOCKET_REPLY_ERROR = 666;
// A sign of life of a long run (no payload): sent every third of "nettimeout"
// while the program runs, so that a client tells a run that goes on from a
// host or network that is gone.
constexpr int32_t SOCKET_REPLY_ALIVE = 502;

// Return-code words of the network client.
constexpr int SOCKET_RC_NO_CONNECTION = 0x011E9001;
constexpr int SOCKET_RC_DAEMON_ERROR = 0x011EA001;
constexpr int SOCKET_RC_UNKNOWN_HOST = 0x011EA002;
constexpr int SOCKET_RC_UNKNOWN_SERVICE = 0x011EA003;
constexpr int SOCKET_RC_RUN_FAILED = 0x011EA004;
constexpr int SOCKET_RC_RUN_WARNED = 0x011E9004; // the remote run ended with warnings (level 4)

// One message as the reader took it. The payload buffer is as long as the whole
// message and zero-filled, so at least 12 zero bytes follow the payload and a
// text sent without NUL can be used as a C string. The caller frees it; the
// reader does not write it for an empty payload, so callers clear it first.
struct ptCmdDesc
{
    int32_t iVersion;
    int32_t iCode;
    int32_t iLength; // payload bytes: total length less 12
    char* pcPayload;
};

// ---------------------------------------------------------------------------
// Sockets and name look-ups. Records belong to the name service.

typedef struct hostent ptSOCKEThost;
typedef struct servent ptSOCKETport;

constexpr size_t SOCKET_HOST_NAME_SIZE = 200;

// The host record of the name (none: the local host), tried 5 times one second
// apart; none with an error text.
ptSOCKEThost* ptSOCKETgetHostDescriptor(const char* pzcSOCKEThostName, char** ppzcSOCKETerrorMessage);
// The service record, tried 5 times one second apart; none with an error text.
ptSOCKETport* ptSOCKETgetServiceDescriptor(const char* pzcSOCKETserviceName, const char* pzcSOCKETprotocol,
                                           char** ppzcSOCKETerrorMessage);
// A socket connected to the first of the host's addresses that accepts, or -1.
[[nodiscard]] int iSOCKETconnect(const ptSOCKETport* pport, const ptSOCKEThost* phost, char** ppzcSOCKETerrorMessage);
// A socket bound to the service's port on all local IPv4 addresses, or -1.
[[nodiscard]] int iSOCKETcreate(const ptSOCKETport* pport, char** ppzcSOCKETerrorMessage);
// The same bound to one local address (network byte order).
[[nodiscard]] int iSOCKETcreateAt(const ptSOCKETport* pport, in_addr_t ulAddress, char** ppzcSOCKETerrorMessage);
// 0 or -1.
[[nodiscard]] int iSOCKETlisten(int iSocketDesc, int iSocketMaxQueue, char** ppzcSOCKETerrorMessage);
// The accepted connection (an accept interrupted by a signal is repeated), or
// a negative value.
[[nodiscard]] int iSOCKETaccept(int iSocketDesc, struct sockaddr_in* paddrPeer, char** ppzcSOCKETerrorMessage);
// Detaches the process from its terminal; returns only in the detached process.
void vSOCKETdaemonInit();
// The host's canonical name up to its first dot, CCSID 850; none on failure.
ochar* ptSOCKETresolveHostAlias(const char* pzcHostName);
// A new NUL-terminated copy of the first n bytes (free()), or none.
char* pzcSOCKETsetText(const char* pcText, size_t n);
// Start and close hooks of the programs' main sequences: they hold no work.
int iSOCKETstartServices();
void vSOCKETcloseServices();

// ---------------------------------------------------------------------------
// Peer check. Both ends of every connection prove, before any request, that
// they hold the installation's key: the file that the configuration key
// "netkey" names, private to its owner, the same on every host. The daemon
// sends a fresh challenge, the client answers with its own challenge and the
// HMAC-SHA-256 under the key of both and of the host name the client asked
// for; the daemon refuses a name that is not its own, and answers with its
// verdict and its HMAC of all of it. The key never travels, each side's proof
// is bound to nonces the other side chose, and a relay that takes a
// connection meant for one host to another gets no session from it. Every framed message and raw block after the check
// carries a trailing tag: HMAC-SHA-256 under the sender's direction key of a
// sequence number and the bytes, so that no relay can send, drop, replay or
// reorder one. A password that a run carries travels sealed under a key of
// that connection alone, bound to the run's user and identity.

constexpr size_t SOCKET_KEY_MIN = 32; // bytes of secret at least
constexpr size_t SOCKET_KEY_MAX = 4096;
constexpr size_t SOCKET_NONCE_SIZE = 32;
constexpr size_t SOCKET_MAC_SIZE = 32;
constexpr size_t SOCKET_MAGIC_SIZE = 8;
// The host name the client asked for: a length byte and the name, padded
// with zero bytes, so that every answer has one size.
constexpr size_t SOCKET_NAME_FIELD = 256;
constexpr size_t SOCKET_HELLO_SIZE = SOCKET_MAGIC_SIZE + SOCKET_NONCE_SIZE; // daemon's challenge
constexpr size_t SOCKET_ANSWER_SIZE =
    SOCKET_MAGIC_SIZE + SOCKET_NONCE_SIZE + SOCKET_NAME_FIELD + SOCKET_MAC_SIZE; // client's answer
constexpr size_t SOCKET_PROOF_SIZE = 1 + SOCKET_MAC_SIZE;                        // daemon's verdict and proof
// The daemon's verdict on the name the client asked for.
constexpr uint8_t SOCKET_CHECK_SERVED = 0;
constexpr uint8_t SOCKET_CHECK_OTHER_HOST = 1;

struct ptSOCKETkey
{
    size_t ulLen;
    uint8_t auc[SOCKET_KEY_MAX];
};

// The secrets of one checked connection, each derived from the key and both
// nonces: one key per direction authenticates the frames, one seals a run's
// password.
struct ptSOCKETsession
{
    uint8_t aucSeal[SOCKET_MAC_SIZE];     // seals a run's password
    uint8_t aucToDaemon[SOCKET_MAC_SIZE]; // tags the frames the client sends
    uint8_t aucToClient[SOCKET_MAC_SIZE]; // tags the frames the daemon sends
};

// Loads the installation's key: 0; 1 when the configuration names no key
// file; -1 with an error text when the file is missing, not a private regular
// file of root or of this process's user, or of the wrong size.
[[nodiscard]] int iSOCKETloadKey(ptSOCKETkey* pkey, char** ppzcError);
// Wipes a key or a session.
void vSOCKETforgetKey(ptSOCKETkey* pkey);
void vSOCKETforgetSession(ptSOCKETsession* psession);

// The daemon's side of the check, one step at a time, for a listener that
// holds many unchecked connections at once.
struct ptSOCKETpeerCheck
{
    int iSocket;
    size_t ulIn;
    uint8_t aucNonce[SOCKET_NONCE_SIZE];
    uint8_t aucIn[SOCKET_ANSWER_SIZE];
    char acAsked[SOCKET_NAME_FIELD]; // the name the client asked for, once its answer was good
};
// Sends the challenge: 0, or -1.
[[nodiscard]] int iSOCKETcheckStart(ptSOCKETpeerCheck* pcheck, int iSocket);
// Takes what the peer has sent so far (a non-blocking socket never blocks
// here): 1 when the peer proved the key for a name of this host and the
// daemon's proof went out, with the session filled; 0 when more must come; -1
// when the peer failed the check or went away (nothing is sent to it); -2 when
// it proved the key for another host's name (acAsked), which it is told.
[[nodiscard]] int iSOCKETcheckStep(ptSOCKETpeerCheck* pcheck, const ptSOCKETkey* pkey, ptSOCKETsession* psession);
// The whole check on a blocking socket, within the seconds given: 0, or -1
// with an error text.
[[nodiscard]] int iSOCKETcheckPeer(int iSocket, const ptSOCKETkey* pkey, int iSeconds, ptSOCKETsession* psession,
                                   char** ppzcError);

// Limits of the daemon, from the configuration: the address to listen on
// ("netaddress", dotted IPv4; every local address when absent), the most
// connection children at once ("netchildren"), the seconds a connection may
// stay idle or take for one message ("nettimeout").
struct ptSOCKETlimits
{
    in_addr_t ulAddress; // network byte order
    int iChildren;
    int iTimeout;
};
constexpr int SOCKET_CHILDREN_DEFAULT = 64;
constexpr int SOCKET_TIMEOUT_DEFAULT = 300;
// 0, or -1 with an error text naming the key whose value is not valid.
[[nodiscard]] int iSOCKETgetLimits(ptSOCKETlimits* plimits, char** ppzcError);

// ---------------------------------------------------------------------------
// Daemon request service.

// Checks the peer with the installation's key, then serves the connection's
// requests until it ends, then shuts it down and closes it. 0 when the last
// request was served; 16 when the peer failed the check, or the last request
// was not read or its error reply did not go out.
[[nodiscard]] int iSOCKETdoService(int iSocket, char** ppzcError);
// The same for a connection whose peer has been checked (the session of the
// check), or, with none, for a test daemon's local connection that is not
// checked: a run then takes no password.
int iSOCKETserveSession(int iSocket, const ptSOCKETsession* psession, char** ppzcError);
// Connection directories are named SOCKET_DIR_PREFIX, the serving process's
// id, a dot and a random part, in $TMPDIR or /tmp.
constexpr const char* SOCKET_DIR_PREFIX = "zaldm.";
// Removes the directory of the connection this process serves (its control
// text, its runs' files and credentials), when a signal ends the process.
void vSOCKETremoveConnectionDir();
// Removes the connection directories under the base whose process no longer
// runs; their count.
int iSOCKETsweepConnectionDirs(const char* pzcBase);
// Answers the first request of a checked connection that will not be served
// with an authenticated error reply VRKU395E with the reason, without
// waiting for the peer, and closes the connection.
void vSOCKETrefuseSession(int iSocket, const ptSOCKETsession* psession, const char* pzcReason);
// Traces every request served from now on in this process: one line with the
// process, the code and the file or block it names (never a run's options),
// appended to the file, which the daemon's processes share. 0, or -1 with an
// error text.
[[nodiscard]] int iSOCKETopenTrace(const char* pzcPath, char** ppzcError);

// ---------------------------------------------------------------------------
// Remote run client.

// 0, SOCKET_RC_DAEMON_ERROR, SOCKET_RC_UNKNOWN_HOST, SOCKET_RC_UNKNOWN_SERVICE,
// SOCKET_RC_NO_CONNECTION or -1.
[[nodiscard]] int iSOCKETtestDaemon(const char* pzcHostName, char** ppzcErrorMessage);
// Tells why the test of a host's daemon failed: the message of its code
// (SOCKET_RC_NO_CONNECTION, SOCKET_RC_UNKNOWN_HOST or
// SOCKET_RC_UNKNOWN_SERVICE; nothing for the others) and the network's
// reason, when it gave one.
void vSOCKETtellTestFailure(int iCode, const char* pzcHostName, const char* pzcError);
// A run on another host needs its daemon: 0 when the test answered 0, else
// the failure told as above and VRKU458E, with a code of severity 8 (even
// where no daemon listens, whose own code is a warning).
[[nodiscard]] uint32_t ulSOCKETfailRemoteRun(int iCode, const char* pzcHostName, const char* pzcError);
// The control text did not reach the daemon of a host: the network's reason
// (VRKU395E) when it gave one, then VRKU458E with ulCode.
[[nodiscard]] uint32_t ulSOCKETfailSend(uint32_t ulCode, const char* pzcHostName, const char* pzcError);
// Sends the control text; returns the connection, still open, or -1.
[[nodiscard]] int iSOCKETsaveFile(const char* pzcHostName, const char* pzcControlLines, char** ppzcErrorMessage);
// Runs the unload on the connection, prints its lines (with "[label]" after
// each identifier when a label is given) and closes the connection. 0,
// SOCKET_RC_RUN_WARNED, SOCKET_RC_RUN_FAILED, SOCKET_RC_NO_CONNECTION or -1.
int iSOCKETexecCmdLocal(const char* pzcHostLabel, int iSocketDesc, const char* pzcCommandLine, char** ppzcErrorMessage);

// ---------------------------------------------------------------------------
// Remote file client. Every reply and block is awaited at most "nettimeout"
// seconds (the daemon's own limit): a silent daemon fails the call as a
// failed receive, with the system's text for ETIMEDOUT.

// 0 with the size in blocks; -1 not readable; -2 access denied or a failed
// exchange. *piTotalPages is -1 until an answer came.
[[nodiscard]] int iSOCKETexistFile(const char* pzcHostName, const char* pzcInstance, const char* pzcFileName,
                                   int iPageSize, int* piTotalPages, char** ppzcErrorMessage);
// The connection with the daemon's child holding the file open, or -1.
// *pllFileSize is -1 until the open reply.
[[nodiscard]] int iSOCKETopenFile(const char* pzcHostName, const char* pzcInstanceName, const char* pzcRemoteFile,
                                  int64_t* pllFileSize, char** ppzcErrorMessage);
// One block of lBufferSize bytes (1 to kTCPIP_MSG_BIG) into the buffer: at
// block number × size, or from the current position for a negative number.
// lBufferSize, or -1 (the connection is then closed).
[[nodiscard]] int iSOCKETreadFile(int iSocketDesc, int32_t lBlock, int32_t lBufferSize, char* pcReadBuffer,
                                  char** ppzcErrorMessage);
// The first of lCount records of lBufferSize bytes from the current position
// whose name matches: its size; 0 when none matches; -1 or -2 on failure (the
// connection is then closed).
[[nodiscard]] int iSOCKETgetContainers(int iSocketDesc, const ochar* pcharTbsName, int32_t lBufferSize, int32_t lCount,
                                       uint16_t usCCSID, char* pcReadBuffer, char** ppzcErrorMessage);
// Positions the file at lPageNum × lPageSize + lOffset. 0 or -1; the
// connection stays open.
[[nodiscard]] int iSOCKETlseekFile(int iSocketDesc, int32_t lPageNum, int32_t lPageSize, int32_t lOffset,
                                   char** ppzcErrorMessage);
// Closes the file and the connection (in every case). 0 or -1.
[[nodiscard]] int iSOCKETcloseFile(int iSocketDesc, char** ppzcErrorMessage);
