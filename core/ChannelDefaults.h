#pragma once
// The relying-party channel credentials a fresh settings record starts with. They belong to the
// installation, not to the program: the machine configuration holds the signature
// ("ChannelSignature") and the password ("ChannelPassword") and names the file that holds the
// PKCS#12 bundle as base64 text ("ChannelP12File"). Read once per process.
#include <string>

struct ChannelDefaults {
    std::string signature;  // base64, 344 characters
    std::string p12Data;    // base64 of the PKCS#12 bundle
    std::string password;   // 8 digits; also the bundle's password
};

// Absent values are empty texts.
ChannelDefaults InstalledChannelDefaults();

// Forgets what was read, so that a test can point the program at another installation.
void ResetChannelDefaultsForTesting();
