// The daemon as it is installed: its program and libZALNet, copied alone into
// an installation's bin and lib directories, start and serve a connection with
// nothing else of the project at hand.
#include "vrksocket.h"
#include "files.h"
#include "vrksocket_int.h"

#include "process_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(DaemonInstallation, StartsWithOnlyItsProgramAndLibZALNet)
{
    const fs::path build = fs::path(ZAL_BINARY_DIR) / "daemon";
    if (!fs::exists(build / "db2zaldm"))
        GTEST_SKIP() << "db2zaldm is built with ZAL_BUILD_LIBZALNET=ON";
    char acTemplate[] = "/tmp/zaldm_install_XXXXXX";
    ASSERT_NE(mkdtemp(acTemplate), nullptr);
    const fs::path inst = acTemplate;
    fs::create_directories(inst / "bin");
    fs::create_directories(inst / "lib");
    fs::create_directories(inst / "cfg");
    fs::copy_file(build / "db2zaldm", inst / "bin" / "db2zaldm");
    fs::copy_file(build / "libZALNet.so", inst / "lib" / "libZALNet.so");
    std::ofstream(inst / "cfg" / "db2zal.cfg") << "insthomes = other:/nowhere\n";

    int aiPair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, aiPair), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(aiPair[1], 0);
        close(aiPair[0]);
        close(aiPair[1]);
        // No search path of the build: the program finds its library by its
        // own place.
        unsetenv("LD_LIBRARY_PATH");
        setenv("TOPZAL", inst.c_str(), 1);
        setenv("LANG", "C", 1);
        execl((inst / "bin" / "db2zaldm").c_str(), "db2zaldm", "--inetd", "--test-local", static_cast<char*>(nullptr));
        _exit(127);
    }
    ChildGuard daemon(pid);
    close(aiPair[1]);
    int iSocket = aiPair[0];

    ASSERT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_TEST, nullptr, 0), 0);
    ptCmdDesc desc = {};
    char* pzcError = nullptr;
    ASSERT_EQ(_iSOCKETread(iSocket, &desc, &pzcError), 0) << (pzcError != nullptr ? pzcError : "");
    EXPECT_EQ(desc.iCode, SOCKET_REPLY_DONE);
    std::free(desc.pcPayload);
    // While it serves, the library it runs on is the installed one.
    std::string strMaps = readFile("/proc/" + std::to_string(pid) + "/maps");
    EXPECT_NE(strMaps.find((inst / "lib" / "libZALNet.so").string()), std::string::npos) << strMaps;
    EXPECT_EQ(strMaps.find((build / "libZALNet.so").string()), std::string::npos);

    EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0), 0);
    int iStatus = 0;
    ASSERT_TRUE(daemon.wait(&iStatus, 10000));
    EXPECT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 0);
    close(iSocket);
    fs::remove_all(inst);
}

} // namespace
