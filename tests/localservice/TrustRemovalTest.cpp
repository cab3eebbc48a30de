// Taking the test root of a state folder out of a client's certificate stores: the root, its
// intermediate and the certificates issued under them go; the same chain of another state folder,
// whose root bears the same name, stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "localservice/StateFolder.h"
#include "localservice/TrustRemoval.h"
#include "platform/FolderCertificateStore.h"
#include "platform/X509Certificate.h"
#include "tests/support/files/TempFolder.h"

namespace kestrum::test {
namespace {

namespace fs = std::filesystem;
using Thumbprints = std::map<std::string, std::set<std::string>>;  // by store

localservice::EndEntityRequest Signer()
{
    localservice::EndEntityRequest request;
    request.commonName = "Signer";
    request.email = "signer@example.com";
    return request;
}

// A state folder's chain in the stores, as the program puts a credential's chain there.
struct Chain {
    std::shared_ptr<const localservice::TestPki> pki;
    localservice::IssuedCertificate endEntity;
    Thumbprints thumbprints;

    Chain(const fs::path& stateFolder, FolderCertificateStores& stores)
        : pki(localservice::StateFolder(stateFolder).LoadOrCreatePki(1)), endEntity(pki->Issue(Signer()))
    {
        Add(stores, "ROOT", pki->Root());
        Add(stores, "CA", pki->Intermediate());
        Add(stores, "My", endEntity.cert.get());
    }

    void Add(FolderCertificateStores& stores, const char* name, const X509* certificate)
    {
        std::error_code error;
        const auto store = stores.Open(StoreLocation::CurrentUser, name, error);
        ASSERT_TRUE(store) << error.message();
        const auto entry = StoreCertificate::FromDer(CertificateDer(certificate));
        ASSERT_TRUE(entry);
        ASSERT_FALSE(store->Add(*entry, AddDisposition::ReplaceExistingInheritProperties));
        thumbprints[name].insert(entry->thumbprint);
    }
};

Thumbprints Held(FolderCertificateStores& stores)
{
    Thumbprints held;
    for (const char* name : {"ROOT", "CA", "My"}) {
        std::error_code error;
        for (const StoreCertificate& certificate : stores.Open(StoreLocation::CurrentUser, name, error)->Enumerate())
            held[name].insert(certificate.thumbprint);
    }
    return held;
}

TEST(TrustRemovalTest, TheRootsGivenGoWithWhatTheyIssuedAndNothingElse)
{
    const TempFolder folder;
    const fs::path storesFolder = folder.path() / "CertificateStores";
    FolderCertificateStores stores(storesFolder, {});
    const Chain forgotten(folder.path() / "service", stores);
    const Chain kept(folder.path() / "other-service", stores);
    ASSERT_EQ(localservice::SubjectText(forgotten.pki->Root()), localservice::SubjectText(kept.pki->Root()));

    const localservice::TrustRemoval removal = localservice::RemoveTrust({forgotten.pki->Root()}, storesFolder);

    EXPECT_EQ(removal.failure, "");
    EXPECT_EQ(Held(stores), kept.thumbprints);
    Thumbprints removed;
    for (const auto& certificate : removal.removed)
        removed[certificate.store].insert(certificate.thumbprint);
    EXPECT_EQ(removed, forgotten.thumbprints);
    ASSERT_EQ(removal.namesakesLeft.size(), 1U);
    EXPECT_EQ(removal.namesakesLeft[0].thumbprint, *kept.thumbprints.at("ROOT").begin());
}

}  // namespace
}  // namespace kestrum::test
