#pragma once
// What the credential tests share: a throw-away installation whose stores are real folders,
// the test PKI, the day's log, and stores that can be told to refuse additions.

#include "platform/FolderCertificateStore.h"
#include "tests/support/installation/TestInstallation.h"
#include "tests/support/pki/TestPki.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

// Stores over the installation's folders that refuse additions (or deletions) where a test says so.
class RefusingStores final : public CertificateStores {
public:
    enum class Refuse { Add, Delete };
    RefusingStores(CertificateStores& real, std::set<StoreLocation> refuse, Refuse what = Refuse::Add)
        : real_(real), refuse_(refuse), what_(what)
    {
    }

    std::unique_ptr<CertificateStore> Open(StoreLocation location, std::string_view name,
                                           std::error_code& error) override
    {
        auto store = real_.Open(location, name, error);
        if (!store || !refuse_.count(location))
            return store;
        return std::make_unique<Refusing>(std::move(store), what_);
    }

private:
    class Refusing final : public CertificateStore {
    public:
        Refusing(std::unique_ptr<CertificateStore> real, Refuse what) : real_(std::move(real)), what_(what) {}
        std::error_code Add(const StoreCertificate& certificate, AddDisposition disposition) override
        {
            if (what_ == Refuse::Add)
                return std::make_error_code(std::errc::io_error);
            return real_->Add(certificate, disposition);
        }
        std::vector<StoreCertificate> Enumerate() override { return real_->Enumerate(); }
        std::optional<StoreCertificate> Find(std::string_view thumbprint) override { return real_->Find(thumbprint); }
        std::vector<StoreCertificate> Matching(const StoreCertificate& certificate) override
        {
            return real_->Matching(certificate);
        }
        std::error_code Delete(const StoreCertificate& certificate) override
        {
            if (what_ == Refuse::Delete)
                return std::make_error_code(std::errc::permission_denied);
            return real_->Delete(certificate);
        }

    private:
        std::unique_ptr<CertificateStore> real_;
        Refuse what_;
    };

    CertificateStores& real_;
    std::set<StoreLocation> refuse_;
    Refuse what_;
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

    std::string Log() const { return installation_.LogText(); }

    static TestPki* pki_;
    TestInstallation installation_;
};
