#pragma once
// What a fresh settings record takes from its installation rather than from the program: the
// relying-party channel credentials and, when the installation names one, the signing service's
// address. The machine configuration holds the signature ("ChannelSignature"), the password
// ("ChannelPassword") and the service's address ("ServiceUrl"), and names the file that holds
// the PKCS#12 bundle as base64 text ("ChannelP12File"). Read once per process.
#include <string>

struct InstalledDefaults {
    std::string serviceUrl;        // empty: the installation names none
    std::string channelSignature;  // base64, 344 characters
    std::string channelP12Data;    // base64 of the PKCS#12 bundle
    std::string channelPassword;   // 8 digits; also the bundle's password
};

// Absent values are empty texts.
InstalledDefaults ReadInstalledDefaults();

// Forgets what was read, so that a test can point the program at another installation.
void ResetInstalledDefaultsForTesting();
