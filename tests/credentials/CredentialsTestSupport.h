/*
 * RefusingStores wraps a real CertificateStores. For the locations it is given, it hands back
 * stores whose Add or Delete fails with a fixed error code, and it passes every other call
 * through. CredentialsTest builds a new FolderCertificateStores over the installation's user and
 * machine folders on every helper call, so InStore and FindIn read what is on disk at that moment.
 * The PKI is created once per suite, while the installation is new for each test.
 */
#pragma once
// What the credential tests share: a throw-away installation whose stores are real folders,
// the test PKI, the day's log, and stores that can be told to refuse additions.

#include "app/gallery/installation/TestInstallation.h"
#include "app/gallery/pki/TestPki.h"
#include "platform/FolderCertificateStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

// Stores over the installation's folders that refuse additions (or deletions) where a test says so.
class RefusingStores final : public CertificateStores {
public:
    enum class Refuse {
        Add,
        Delete
    };
    // `real` is held by reference, so it must outlive this object; the `refuse` set is taken by
    // value and copied into the member.
    RefusingStores(CertificateStores& real, std::set<StoreLocation> refuse, Refuse what = Refuse::Add)
        : m_real(real), m_refuse(refuse), m_what(what)
    {}

    std::unique_ptr<CertificateStore> Open(StoreLocation location, std::string_view name,
                                           std::error_code& error) override
    {
        // Errors from the real Open reach the caller unchanged through `error`. A null store is
        // returned as it is, and a location not in the set gets the real store unwrapped.
        auto store = m_real.Open(location, name, error);
        if (!store || !m_refuse.count(location))
            return store;
        return std::make_unique<Refusing>(std::move(store), m_what);
    }

private:
    // Owns the wrapped store. Only the chosen operation fails and every read goes straight to the
    // real store, so a refused Add leaves the folder exactly as it was.
    class Refusing final : public CertificateStore {
    public:
        Refusing(std::unique_ptr<CertificateStore> real, Refuse what) : m_real(std::move(real)), m_what(what) {}
        std::error_code Add(const StoreCertificate& certificate, AddDisposition disposition) override
        {
            // Add fails with io_error and Delete with permission_denied, so the two refusals give
            // different error codes.
            if (m_what == Refuse::Add)
                return std::make_error_code(std::errc::io_error);
            return m_real->Add(certificate, disposition);
        }
        std::vector<StoreCertificate> Enumerate() override { return m_real->Enumerate(); }
        std::optional<StoreCertificate> Find(std::string_view thumbprint) override { return m_real->Find(thumbprint); }
        std::vector<StoreCertificate> Matching(const StoreCertificate& certificate) override
        {
            return m_real->Matching(certificate);
        }
        std::error_code Delete(const StoreCertificate& certificate) override
        {
            if (m_what == Refuse::Delete)
                return std::make_error_code(std::errc::permission_denied);
            return m_real->Delete(certificate);
        }

    private:
        std::unique_ptr<CertificateStore> m_real;
        Refuse m_what;
    };

    CertificateStores& m_real;
    std::set<StoreLocation> m_refuse;
    Refuse m_what;
};

class CredentialsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { m_pki = new TestPki; }
    static void TearDownTestSuite()
    {
        delete m_pki;
        m_pki = nullptr;
    }

    // User stores sit under the installation's data folder and machine stores in its machine store
    // folder; Stores passes both paths to each new FolderCertificateStores.
    std::filesystem::path UserStoreRoot() const { return m_installation.DataFolder() / "CertificateStores"; }

    FolderCertificateStores Stores() const
    {
        return FolderCertificateStores(UserStoreRoot(), m_installation.MachineStoreFolder());
    }

    // The thumbprints in one store.
    std::set<std::string> InStore(StoreLocation location, std::string_view name) const
    {
        FolderCertificateStores stores = Stores();
        std::error_code error;
        auto store = stores.Open(location, name, error);
        // A failed Open counts as a test failure but does not stop the test; the helper then
        // returns an empty set.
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
        // Only the "My" store is searched. A failed Open gives nullopt, the same as a certificate
        // that is not there.
        auto store = stores.Open(location, "My", error);
        return store ? store->Find(Thumbprint(certificate)) : std::nullopt;
    }

    // SHA-1 over the certificate's DER encoding; this is the string FindIn passes to Find.
    static std::string Thumbprint(const X509* certificate) { return Sha1Thumbprint(CertificateDer(certificate)); }

    std::string Log() const { return m_installation.LogText(); }

    // Shared by every test in the suite, and null outside the span between SetUpTestSuite and
    // TearDownTestSuite.
    static TestPki* m_pki;
    // gtest builds a new fixture object for each test, so each test gets its own installation.
    TestInstallation m_installation;
};
