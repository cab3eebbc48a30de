/*
 * Appends made-up stored credentials to the settings. Each one cycles through a small set of real
 * certificates that are generated once.
 */
#include "bench/support/StoredCredentials.h"

#include "app/gallery/pki/TestPki.h"
#include "core/TextConversion.h"

#include <string>
#include <vector>

namespace kestrum::bench {

ConfigData WithStoredCredentials(ConfigData settings, int count)
{
    // Built on first use and kept for the process: eight certificates with serials 1 to 8 share
    // one RSA-2048 key, so key generation is paid only once.
    static const std::vector<std::u16string> certificates = [] {
        auto key = GenerateTestRsaKey(2048);
        std::vector<std::u16string> texts;
        for (long serial = 1; serial <= 8; ++serial) {
            TestCertificateRequest request;
            request.commonName = "Nguyễn Văn A " + std::to_string(serial);
            request.key = key.get();
            request.serial = serial;
            texts.push_back(Utf8ToWide(TestCertificateText(MakeTestCertificate(request).get())));
        }
        return texts;
    }();
    for (int i = 0; i < count; ++i) {
        CertStorageEntry e;
        e.container = u"90015098-3CD2-4FB0-D696-3F7D28E17F72";
        // Example: entry 10 takes 10 % 8 = 2, the certificate with serial 3. A count of zero or
        // less appends nothing.
        e.derEncode = certificates[static_cast<size_t>(i) % certificates.size()];
        // Adding 100000000000 keeps the last group at twelve digits, so entry 7 ends in
        // 100000000007.
        e.agreementUUID = Utf8ToWide("c0ffee00-0000-4000-8000-" + std::to_string(100000000000 + i));
        e.authMode = u"explicit";
        e.certProfile = u"T2OID_RSA_1Y";
        e.certProfileDesc = u"Chứng thư số cá nhân";
        e.validFrom = u"20250101000000";
        e.validTo = u"20351231235959";
        e.serialNumber = u"540346B8DDA2A1FA0C8E4C9F0E2B5B8A";
        e.purpose = u"Ký số";
        e.authorizationEmail = u"user@example.com.vn";
        e.authorizationPhone = u"0912345678";
        // Versions cycle from 0 to 4.
        e.version = i % 5;
        e.subjectDN = u"CN=Nguyễn Văn A,O=Công ty TNHH Kestrum,L=Hà Nội,C=VN";
        settings.certStorage.push_back(std::move(e));
    }
    return settings;
}

}  // namespace kestrum::bench
