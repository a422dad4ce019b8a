// The package check and the package maker's tool: what passes, what fails, and that the
// signature is the standard one.
#include <gtest/gtest.h>
#include <mbedtls/pk.h>
#include <mbedtls/sha1.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "installer/core/VerifyCrt.h"
#include "installer/sign/PackageSigner.h"
#include "platform/Host.h"
#include "tests/installer/InstallerTestSupport.h"

namespace {

const std::string kConfig = "PackageVersion=1.0\r\nLogoType=2\r\nHubVID=0A1B\r\nHubPID=1234\r\n";

// Two key pairs, made once for the suite: "a" signs the packages, "b" is another maker's.
class SignatureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keys = new TestFolder;
        for (const char* k : {"a", "b"})
            ASSERT_EQ(CPackageSigner::MakeKeyPair(keys->File(std::string(k) + ".pem"), keys->File(std::string(k) + ".pub")),
                      "");
    }
    static void TearDownTestSuite() {
        delete keys;
        keys = nullptr;
    }
    static std::string Private(const char* k) { return keys->File(std::string(k) + ".pem"); }
    static std::string Public(const char* k) { return keys->File(std::string(k) + ".pub"); }

    // Signs `config` with key `k` and returns the signature bytes.
    std::string Sign(const char* k, const std::string& config) {
        dir.Write("signed.ini", config);
        EXPECT_EQ(CPackageSigner::Sign(Private(k), dir.File("signed.ini"), dir.File("signed.sig")), "");
        return dir.Read("signed.sig");
    }
    bool Check(const std::string& config, const std::string& signature) {
        dir.Write("config.ini", config);
        dir.Write("Updeck.sig", signature);
        return CVerifyCrt::IsValidFwWithKey(File("config.ini").c_str(), File("Updeck.sig").c_str(), keys->Read("a.pub"));
    }
    std::string File(const std::string& name) const { return dir.File(name); }

    static TestFolder* keys;
    TestFolder dir;
    RecordingFrontEnd front;
};
TestFolder* SignatureTest::keys = nullptr;

TEST_F(SignatureTest, AValidSignaturePasses) {
    std::string signature = Sign("a", kConfig);
    EXPECT_EQ(signature.size(), 256u);
    EXPECT_TRUE(Check(kConfig, signature));
    EXPECT_EQ(front.Take(), std::vector<std::string>{"Fw Crt is Pass...\n"});
    EXPECT_TRUE(front.Logged("CVerifyCrt::IsValidFwWithKey", "Verifying RSA256 signature\n"));
    EXPECT_TRUE(front.Logged("CVerifyCrt::IsValidFwWithKey", "The signature is valid\n"));
    EXPECT_EQ(CPackageSigner::Verify(Public("a"), File("config.ini"), File("Updeck.sig")), "");
    EXPECT_NE(CPackageSigner::Verify(Public("b"), File("config.ini"), File("Updeck.sig")), "");
}

// A signature over SHA-1 instead of SHA-256, with the right key.
std::string SignSha1(const std::string& privatePath, const std::string& data) {
    mbedtls_pk_context pk;
    mbedtls_pk_init(&pk);
    EXPECT_EQ(mbedtls_pk_parse_keyfile(&pk, privatePath.c_str(), nullptr), 0);
    unsigned char digest[20];
    mbedtls_sha1_ret(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    unsigned char signature[512];
    size_t length = 0;
    std::mt19937 generator(7);
    auto random = [](void* g, unsigned char* out, size_t n) {
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>((*static_cast<std::mt19937*>(g))());
        return 0;
    };
    EXPECT_EQ(mbedtls_pk_sign(&pk, MBEDTLS_MD_SHA1, digest, sizeof digest, signature, &length, random, &generator), 0);
    mbedtls_pk_free(&pk);
    return std::string(reinterpret_cast<const char*>(signature), length);
}

TEST_F(SignatureTest, EveryChangeFails) {
    const std::string good = Sign("a", kConfig);
    std::string changedByte = kConfig;
    changedByte[17] = '1';
    std::string lineFeeds;
    for (char c : kConfig)
        if (c != '\r') lineFeeds += c;
    struct Case {
        const char* name;
        std::string config, signature;
    } cases[] = {
        {"one changed byte", changedByte, good},
        {"an added line end", kConfig + "\r\n", good},
        {"converted line ends", lineFeeds, good},
        {"257-byte signature", kConfig, good + '\0'},
        {"255-byte signature", kConfig, good.substr(0, 255)},
        {"empty signature", kConfig, ""},
        {"SHA-1 signature", kConfig, SignSha1(Private("a"), kConfig)},
        {"another key's signature", kConfig, Sign("b", kConfig)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Check(c.config, c.signature)) << c.name;
        std::vector<std::string> texts = front.Take();
        EXPECT_EQ(texts, std::vector<std::string>{"Fw Crt is Fail...\n"}) << c.name;
    }
    bool lengthMismatch = false;  // the 257-byte file: the library's length error
    for (const std::string& line : front.LogLines())
        lengthMismatch = lengthMismatch || line.find("mbedtls_pk_verify returned " +
                                                     std::to_string(MBEDTLS_ERR_PK_SIG_LEN_MISMATCH)) != std::string::npos;
    EXPECT_TRUE(lengthMismatch);
}

TEST_F(SignatureTest, MissingFilesAndBadKeysFail) {
    dir.Write("config.ini", kConfig);
    const std::string key = keys->Read("a.pub");
    EXPECT_FALSE(CVerifyCrt::IsValidFwWithKey(File("config.ini").c_str(), File("none.sig").c_str(), key));
    dir.Write("Updeck.sig", Sign("a", kConfig));
    EXPECT_FALSE(CVerifyCrt::IsValidFwWithKey(File("none.ini").c_str(), File("Updeck.sig").c_str(), key));
    EXPECT_FALSE(CVerifyCrt::IsValidFwWithKey(File("config.ini").c_str(), File("Updeck.sig").c_str(), "not a key"));
    front.Take();
    EXPECT_TRUE(front.Logged("CVerifyCrt::IsValidFwWithKey", "Could not open " + File("none.sig") + "\n"));
    EXPECT_TRUE(front.Logged("CVerifyCrt::IsValidFwWithKey", "Could not open or read " + File("none.ini") + "\n"));
}

TEST_F(SignatureTest, APrivateKeyIsNeverReplacedAndOnlyItsOwnerReadsIt) {
    const std::string before = keys->Read("a.pem");
    std::string error = CPackageSigner::MakeKeyPair(Private("a"), File("new.pub"));
    EXPECT_NE(error.find("never replaced"), std::string::npos) << error;
    EXPECT_EQ(keys->Read("a.pem"), before);
    EXPECT_FALSE(std::filesystem::exists(File("new.pub")));
    if (plat::PathSeparator() == '/') {  // POSIX modes; Windows gets an owner-only access list
        auto perms = std::filesystem::status(Private("a")).permissions();
        EXPECT_EQ(perms, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

// The format is the standard one: openssl's signatures pass and ours pass openssl.
TEST_F(SignatureTest, OpensslSignaturesWithTheSameKeyPass) {
    const std::string openssl = UPDECK_OPENSSL;
    if (openssl.empty()) GTEST_SKIP() << "no openssl here";
    dir.Write("config.ini", kConfig);
    auto run = [&](const std::string& args) { return std::system(("\"" + openssl + "\" " + args + " >/dev/null 2>&1").c_str()); };
    ASSERT_EQ(run("dgst -sha256 -sign \"" + Private("a") + "\" -out \"" + File("openssl.sig") + "\" \"" + File("config.ini") + "\""), 0);
    EXPECT_TRUE(Check(kConfig, dir.Read("openssl.sig")));
    ASSERT_EQ(run("dgst -sha1 -sign \"" + Private("a") + "\" -out \"" + File("sha1.sig") + "\" \"" + File("config.ini") + "\""), 0);
    EXPECT_FALSE(Check(kConfig, dir.Read("sha1.sig")));
    dir.Write("ours.sig", Sign("a", kConfig));
    EXPECT_EQ(run("dgst -sha256 -verify \"" + Public("a") + "\" -signature \"" + File("ours.sig") + "\" \"" + File("config.ini") + "\""), 0);
}

// The key built into the program: an RSA-2048 public key in PEM with "\r\n" line ends; with
// the build's development key, a package signed by updeck-sign passes the built-in check.
TEST_F(SignatureTest, BuiltInKeyAcceptsAPackageSignedByTheTool) {
    const std::string pem = CVerifyCrt::BuiltInPublicKey();
    EXPECT_EQ(pem.rfind("-----BEGIN PUBLIC KEY-----\r\n", 0), 0u);
    EXPECT_EQ(pem.find('\n'), pem.find("\r\n") + 1);
    mbedtls_pk_context pk;
    mbedtls_pk_init(&pk);
    ASSERT_EQ(mbedtls_pk_parse_public_key(&pk, reinterpret_cast<const unsigned char*>(pem.c_str()), pem.size() + 1), 0);
    EXPECT_TRUE(mbedtls_pk_can_do(&pk, MBEDTLS_PK_RSA));
    EXPECT_EQ(mbedtls_pk_get_bitlen(&pk), 2048u);
    mbedtls_pk_free(&pk);

    std::string devKey = UPDECK_DEV_PRIVATE_KEY;
    if (devKey.empty()) GTEST_SKIP() << "built with the package maker's key";
    if (plat::PathSeparator() == '\\' && devKey[0] == '/') devKey = "Z:" + devKey;  // under Wine
    dir.Write("config.ini", kConfig);
    std::string tool = ProgramFolder() + "updeck-sign" + (plat::PathSeparator() == '\\' ? ".exe" : "");
    std::string command = "\"\"" + tool + "\" sign \"" + devKey + "\" \"" + File("config.ini") + "\"\"";
    if (plat::PathSeparator() == '/') command = command.substr(1, command.size() - 2);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(CVerifyCrt::IsValidFwWithKey(File("config.ini").c_str(), File("Updeck.sig").c_str()));
}

}  // namespace
