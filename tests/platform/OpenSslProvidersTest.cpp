#include "platform/OpenSslProviders.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <gtest/gtest.h>

namespace {

TEST(OpenSslProviders, LoadsDefaultAndLegacyOnce)
{
    ASSERT_TRUE(EnsureOpenSslProviders());
    EXPECT_TRUE(EnsureOpenSslProviders());
    EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "default"), 1);
    EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "legacy"), 1);
    // RC2 lives only in the legacy provider; older PKCS#12 bundles use it for certificates.
    EVP_CIPHER* rc2 = EVP_CIPHER_fetch(nullptr, "RC2-40-CBC", nullptr);
    EXPECT_NE(rc2, nullptr);
    EVP_CIPHER_free(rc2);
}

}  // namespace
