#include "installer/sign/PackageSigner.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "installer/core/PackageContents.h"
#include "installer/core/PackageLimits.h"
#include "installer/core/VerifyCrt.h"
#include "platform/Host.h"
#include "platform/PackageFile.h"
#include "platform/PrivateFile.h"

namespace {

std::string MbedError(const char* what, int ret) { return std::string(what) + " failed (mbedTLS error " + std::to_string(ret) + ")"; }

// A seeded random generator for key generation and blinding.
class Random {
public:
    Random() {
        mbedtls_entropy_init(&m_entropy);
        mbedtls_ctr_drbg_init(&m_drbg);
        static const unsigned char kPersonal[] = "updeck-sign";
        m_ret = mbedtls_ctr_drbg_seed(&m_drbg, mbedtls_entropy_func, &m_entropy, kPersonal, sizeof kPersonal - 1);
    }
    ~Random() {
        mbedtls_ctr_drbg_free(&m_drbg);
        mbedtls_entropy_free(&m_entropy);
    }
    int Status() const { return m_ret; }
    static int Generate(void* self, unsigned char* out, size_t len) {
        return mbedtls_ctr_drbg_random(&static_cast<Random*>(self)->m_drbg, out, len);
    }

private:
    mbedtls_entropy_context m_entropy;
    mbedtls_ctr_drbg_context m_drbg;
    int m_ret = 0;
};

// A key context freed on every path.
struct Key {
    mbedtls_pk_context pk;
    Key() { mbedtls_pk_init(&pk); }
    ~Key() { mbedtls_pk_free(&pk); }
};

// A path in the installer's path text (UTF-8 on Windows) as the standard library takes it.
std::filesystem::path Native(const std::string& path) { return std::filesystem::path(std::u8string(path.begin(), path.end())); }

bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(Native(path), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(Native(path), std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return !out.fail();
}

}  // namespace

std::string CPackageSigner::MakeKeyPair(const std::string& privatePath, const std::string& publicPath) {
    Random random;
    if (random.Status() != 0) return MbedError("seeding the random generator", random.Status());
    Key key;
    int ret = mbedtls_pk_setup(&key.pk, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA));
    if (ret == 0) ret = mbedtls_rsa_gen_key(mbedtls_pk_rsa(key.pk), &Random::Generate, &random, kKeyBits, 65537);
    if (ret != 0) return MbedError("generating the key", ret);
    std::vector<unsigned char> pem(16000, 0);
    if ((ret = mbedtls_pk_write_key_pem(&key.pk, pem.data(), pem.size())) != 0) return MbedError("writing the private key", ret);
    std::string privatePem(reinterpret_cast<const char*>(pem.data()));
    std::fill(pem.begin(), pem.end(), 0);
    if ((ret = mbedtls_pk_write_pubkey_pem(&key.pk, pem.data(), pem.size())) != 0) return MbedError("writing the public key", ret);
    std::string publicPem(reinterpret_cast<const char*>(pem.data()));

    uint32_t error = plat::CreatePrivateFile(privatePath, privatePem);
    std::fill(privatePem.begin(), privatePem.end(), '\0');
    if (error == plat::FileExistsError()) return privatePath + " exists; a private key is never replaced";
    if (error != 0) return "cannot create " + privatePath + " (error " + std::to_string(error) + ")";
    if (!WriteFile(publicPath, publicPem.data(), publicPem.size())) return "cannot write " + publicPath;
    return {};
}

std::string CPackageSigner::Sign(const std::string& privatePath, const std::string& settingsPath,
                                 const std::string& signaturePath) {
    Key key;
    std::string pem;
    if (!ReadFile(privatePath, pem)) return "cannot read the private key " + privatePath;
    // The parser wants PEM text with its terminating NUL counted.
    int ret = mbedtls_pk_parse_key(&key.pk, reinterpret_cast<const unsigned char*>(pem.c_str()), pem.size() + 1, nullptr, 0);
    std::fill(pem.begin(), pem.end(), '\0');
    if (ret != 0) return MbedError(("reading the private key " + privatePath).c_str(), ret);
    if (!mbedtls_pk_can_do(&key.pk, MBEDTLS_PK_RSA) || mbedtls_pk_get_bitlen(&key.pk) != kKeyBits)
        return privatePath + " is not an RSA-2048 key";
    mbedtls_rsa_set_padding(mbedtls_pk_rsa(key.pk), MBEDTLS_RSA_PKCS_V15, MBEDTLS_MD_SHA256);
    unsigned char digest[32];
    std::string settings;
    if (uint32_t error = plat::ReadWholeFile(settingsPath, kMaxConfigBytes, settings))
        return "cannot read " + settingsPath + ": " + plat::FileErrorText(error);
    if (mbedtls_md(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), reinterpret_cast<const unsigned char*>(settings.data()),
                   settings.size(), digest) != 0)
        return "cannot hash " + settingsPath;
    Random random;
    if (random.Status() != 0) return MbedError("seeding the random generator", random.Status());
    unsigned char signature[MBEDTLS_MPI_MAX_SIZE];
    size_t length = 0;
    ret = mbedtls_pk_sign(&key.pk, MBEDTLS_MD_SHA256, digest, sizeof digest, signature, &length, &Random::Generate,
                          &random);
    if (ret != 0) return MbedError("signing", ret);
    if (!WriteFile(signaturePath, signature, length)) return "cannot write " + signaturePath;
    return {};
}

std::string CPackageSigner::Verify(const std::string& publicPath, const std::string& settingsPath,
                                   const std::string& signaturePath) {
    std::string pem;
    if (!ReadFile(publicPath, pem)) return "cannot read " + publicPath;
    if (!CVerifyCrt::IsValidFwWithKey(settingsPath.c_str(), signaturePath.c_str(), pem))
        return "the signature does not verify";
    return {};
}

namespace {
std::string InFolder(const std::string& folder, const char* name) { return folder + plat::PathSeparator() + name; }
}  // namespace

std::string CPackageSigner::SignPackage(const std::string& privatePath, const std::string& folder) {
    const std::string settingsPath = InFolder(folder, "config.ini");
    std::string settings;
    if (uint32_t error = plat::ReadWholeFile(settingsPath, kMaxConfigBytes, settings))
        return "cannot read " + settingsPath + ": " + plat::FileErrorText(error);
    std::map<std::string, Sha256Digest> files;
    std::string error = CPackageContents::Collect(folder, files);
    if (!error.empty()) return "cannot list the package: " + error;

    std::string kept = CPackageFileList::WithoutList(settings);
    const std::string lineEnd = kept.find("\r\n") != std::string::npos || kept.empty() ? "\r\n" : "\n";
    if (!kept.empty() && kept.back() != '\n') kept += lineEnd;
    const std::string listed = kept + CPackageFileList::Render(files, lineEnd);
    if (listed.size() > kMaxConfigBytes) return settingsPath + " with its file list would exceed 1 MiB";
    if (!WriteFile(settingsPath, listed.data(), listed.size())) return "cannot write " + settingsPath;
    return Sign(privatePath, settingsPath, InFolder(folder, "Updeck.sig"));
}

std::string CPackageSigner::VerifyPackage(const std::string& publicPath, const std::string& folder, std::string& note) {
    note.clear();
    std::string pem;
    if (!ReadFile(publicPath, pem)) return "cannot read " + publicPath;
    std::string settings;
    if (!CVerifyCrt::IsValidFwWithKey(InFolder(folder, "config.ini").c_str(), InFolder(folder, "Updeck.sig").c_str(), pem,
                                      &settings))
        return "config.ini: the signature does not verify";
    CPackageFileList list;
    std::string error;
    if (!list.Parse(settings, error)) return "config.ini: the signed file list is invalid: " + error;
    if (!list.Present()) {
        note = "signed without a file list: only config.ini is covered";
        return {};
    }
    error = CPackageContents::Check(folder, list);
    if (!error.empty()) return error;
    std::map<std::string, Sha256Digest> present;
    error = CPackageContents::Collect(folder, present);
    if (!error.empty()) return error;
    for (const auto& entry : present)
        if (!list.Find(entry.first)) return entry.first + ": not in the signed file list";
    return {};
}
