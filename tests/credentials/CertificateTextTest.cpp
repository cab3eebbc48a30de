/*
 * Tests the helpers that turn a certificate's end of validity and its subject and issuer common
 * names into UTF-16 display text. ScopedTimeZone sets the local zone for each expiry case, so one
 * notAfter value can map to different calendar dates. A null certificate yields empty text from
 * every helper.
 */
#include "CredentialsTestSupport.h"

#include "credentials/CertificateRemoval.h"
#include "tests/support/timezone/ScopedTimeZone.h"

namespace {

class CertificateTextTest : public CredentialsTest {};

// "%B %d, %Y" of the local time zone in the C locale: English month names whatever the
// interface language.
TEST_F(CertificateTextTest, ExpiryIsTheLocalDateOfTheEndOfValidity)
{
    // Each case maps a notAfter time and a POSIX TZ string to the expected text. 20271231233000Z
    // is 23:30 UTC on 31 December. Under ICT-7 (UTC+7) that is 06:30 on 1 January 2028. Likewise
    // 20280101003000Z under EST5 (UTC-5) is 19:30 on 31 December 2027.
    struct Case {
        const char* notAfter;
        const char* zone;
        const char16_t* text;
    };
    const Case cases[] = {
        {"20271231233000Z", "UTC0", u"December 31, 2027"},
        {"20271231233000Z", "ICT-7", u"January 01, 2028"},  // east of UTC: already the next day
        {"20271231233000Z", "EST5", u"December 31, 2027"},
        {"20270305120000Z", "UTC0", u"March 05, 2027"},
        {"20280101003000Z", "EST5", u"December 31, 2027"},  // west of UTC: still the day before
        {"99991231235959Z", "UTC0", u"December 31, 9999"},
        {"18500101000000Z", "UTC0", u"January 01, 1970"},  // no dates before 1900: the time origin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.notAfter) + " " + c.zone);
        // Builds a fresh certificate per case so that only notAfter varies between cases.
        const X509Ptr certificate =
            MakeTestCertificate({.commonName = "Expiry", .key = m_pki->plainKey.get(), .notAfter = c.notAfter});
        // The zone is set after the certificate is built and holds for one loop iteration, while
        // the expiry text is read.
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(GetCertExpiryText(certificate.get()), c.text);
    }
    EXPECT_EQ(GetCertExpiryText(nullptr), u"");
}

// Common names must survive conversion from the certificate into UTF-16 unchanged, including
// non-ASCII letters with combining diacritics.
TEST_F(CertificateTextTest, CommonNamesOfSubjectAndIssuer)
{
    EXPECT_EQ(GetCertSubjectCommonName(m_pki->endEntity.get()), u"Nguyen Van A");
    EXPECT_EQ(GetCertIssuerCommonName(m_pki->endEntity.get()), u"Kestrum Test Issuing CA");
    EXPECT_EQ(GetCertIssuerCommonName(m_pki->root.get()), u"Kestrum Test Root");

    const X509Ptr vietnamese = MakeTestCertificate({.commonName = "Nguyễn Thị Ánh Tuyết",
                                                    .issuer = m_pki->root.get(),
                                                    .issuerKey = m_pki->rootKey.get(),
                                                    .key = m_pki->plainKey.get()});
    EXPECT_EQ(GetCertSubjectCommonName(vietnamese.get()), u"Nguyễn Thị Ánh Tuyết");

    // A certificate built with an empty common name yields empty text for both its subject and its
    // issuer.
    const X509Ptr noName = MakeTestCertificate({.commonName = "", .key = m_pki->plainKey.get()});
    EXPECT_EQ(GetCertSubjectCommonName(noName.get()), u"");
    EXPECT_EQ(GetCertIssuerCommonName(noName.get()), u"");

    EXPECT_EQ(GetCertSubjectCommonName(nullptr), u"");
    EXPECT_EQ(GetCertIssuerCommonName(nullptr), u"");
}

}  // namespace
