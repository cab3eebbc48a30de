#pragma once
// What the credential tests share: a throw-away installation whose stores are real folders,
// the test PKI, the day's log, and stores that can be told to refuse additions.

#include "core/WriteLog.h"
#include "platform/FolderCertificateStore.h"
#include "tests/support/installation/TestInstallation.h"
#include "tests/support/pki/TestPki.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Stores over the installation's folders that refuse additions where a test says so.
class RefusingStores final : public CertificateStores {
public:
    RefusingStores(CertificateStores& real, std::set<StoreLocation> refuseAdd) : real_(real), refuseAdd_(refuseAdd) {}

    std::unique_ptr<CertificateStore> Open(StoreLocation location, std::string_view name,
                                           std::error_code& error) override
    {
        auto store = real_.Open(location, name, error);
        if (!store || !refuseAdd_.count(location))
            return store;
        return std::make_unique<Refusing>(std::move(store));
    }

private:
    class Refusing final : public CertificateStore {
    public:
        explicit Refusing(std::unique_ptr<CertificateStore> real) : real_(std::move(real)) {}
        std::error_code Add(const StoreCertificate&, AddDisposition) override
        {
            return std::make_error_code(std::errc::io_error);
        }
        std::vector<StoreCertificate> Enumerate() override { return real_->Enumerate(); }
        std::optional<StoreCertificate> Find(std::string_view thumbprint) override { return real_->Find(thumbprint); }
        std::error_code Delete(const StoreCertificate& certificate) override { return real_->Delete(certificate); }

    private:
        std::unique_ptr<CertificateStore> real_;
    };

    CertificateStores& real_;
    std::set<StoreLocation> refuseAdd_;
};

class CredentialsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pki_ = new TestPki; }
    static void TearDownTestSuite()
    {
        delete pki_;
        pki_ = nullptr;
    }

    std::filesystem::path UserStoreRoot() const { return installation_.DataFolder() / "CertificateStores"; }

    FolderCertificateStores Stores() const
    {
        return FolderCertificateStores(UserStoreRoot(), installation_.MachineStoreFolder());
    }

    // The thumbprints in one store.
    std::set<std::string> InStore(StoreLocation location, std::string_view name) const
    {
        FolderCertificateStores stores = Stores();
        std::error_code error;
        auto store = stores.Open(location, name, error);
        EXPECT_TRUE(store) << error.message();
        std::set<std::string> thumbprints;
        if (store)
            for (const auto& entry : store->Enumerate())
                thumbprints.insert(entry.thumbprint);
        return thumbprints;
    }

    std::optional<StoreCertificate> FindIn(StoreLocation location, const X509* certificate) const
    {
        FolderCertificateStores stores = Stores();
        std::error_code error;
        auto store = stores.Open(location, "My", error);
        return store ? store->Find(Thumbprint(certificate)) : std::nullopt;
    }

    static std::string Thumbprint(const X509* certificate) { return Sha1Thumbprint(CertificateDer(certificate)); }

    std::string Log() const { return ReadWholeFile(CurrentLogFilePath()); }

    static TestPki* pki_;
    TestInstallation installation_;
};
