// libcrypto reached through the table loaded at run time: a library that
// cannot be loaded or lacks a function fails with its name, the loaded one
// computes what the linked one does; and the wipe and compare of secrets.
#include "vrksocket_int.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

TEST(SocketCrypto, LoadFailureNamesTheLibraryAndLeavesNoFunction)
{
    struct Case
    {
        const char* pzcLibrary;
        const char* pzcText; // in the error text
    };
    const Case cases[] = {
        {"libzal-no-such-crypto.so.3", "libzal-no-such-crypto.so.3 cannot be loaded"},
        // Loaded, but without the functions.
        {"libc.so.6", "libc.so.6 lacks HMAC"},
    };
    for (const Case& c : cases) {
        ptSOCKETcrypto crypto;
        std::memset(&crypto, 0xA5, sizeof crypto);
        char* pzcError = nullptr;
        EXPECT_EQ(_iSOCKETloadCrypto(c.pzcLibrary, &crypto, &pzcError), -1) << c.pzcLibrary;
        ASSERT_NE(pzcError, nullptr) << c.pzcLibrary;
        EXPECT_NE(std::string(pzcError).find(c.pzcText), std::string::npos) << pzcError;
        EXPECT_EQ(crypto.HMAC, nullptr) << c.pzcLibrary;
        EXPECT_EQ(crypto.EVP_DecryptFinal_ex, nullptr) << c.pzcLibrary;
        EXPECT_EQ(crypto.pmacHmac, nullptr) << c.pzcLibrary;
    }
}

// The HMAC-SHA-256 vector with the key "Jefe", through the loaded table and
// through the process's one.
TEST(SocketCrypto, LoadedTableComputesTheKnownMac)
{
    static const uint8_t aucWant[32] = {0x5b, 0xdc, 0xc1, 0x46, 0xbf, 0x60, 0x75, 0x4e, 0x6a, 0x04, 0x24,
                                        0x26, 0x08, 0x95, 0x75, 0xc7, 0x5a, 0x00, 0x3f, 0x08, 0x9d, 0x27,
                                        0x39, 0x83, 0x9d, 0xec, 0x58, 0xb9, 0x64, 0xec, 0x38, 0x43};
    const std::string strData = "what do ya want for nothing?";
    ptSOCKETcrypto crypto;
    char* pzcError = nullptr;
    ASSERT_EQ(_iSOCKETloadCrypto(SOCKET_CRYPTO_LIBRARY, &crypto, &pzcError), 0) << pzcError;
    const ptSOCKETcrypto* pprocess = _pSOCKETcrypto(&pzcError);
    ASSERT_NE(pprocess, nullptr) << pzcError;
    for (const ptSOCKETcrypto* pc : {static_cast<const ptSOCKETcrypto*>(&crypto), pprocess}) {
        uint8_t aucMac[32] = {};
        unsigned int uiLen = sizeof aucMac;
        ASSERT_NE(pc->HMAC(pc->EVP_sha256(), "Jefe", 4, reinterpret_cast<const uint8_t*>(strData.data()),
                           strData.size(), aucMac, &uiLen),
                  nullptr);
        EXPECT_EQ(uiLen, 32u);
        EXPECT_EQ(std::memcmp(aucMac, aucWant, sizeof aucWant), 0);
    }
}

TEST(SocketCrypto, SameBytesComparesEveryByte)
{
    struct Case
    {
        std::string str1, str2;
        bool boSame;
    };
    const Case cases[] = {
        {"", "", true},
        {"key", "key", true},
        {"xey", "key", false},
        {"kex", "key", false},
        {std::string(31, 'a') + 'b', std::string(32, 'a'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_boSOCKETsameBytes(c.str1.data(), c.str2.data(), c.str1.size()), c.boSame) << c.str1;
}

TEST(SocketCrypto, WipeZeroesExactlyTheBytesGiven)
{
    std::array<uint8_t, 8> auc;
    auc.fill(0xFF);
    _vSOCKETwipe(auc.data() + 2, 4);
    EXPECT_EQ(auc, (std::array<uint8_t, 8>{0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF}));
}

} // namespace
