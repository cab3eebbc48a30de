#pragma once

// Loads OpenSSL's "legacy" and "default" providers into the default library context, once
// per process (PKCS#12 bundles made with older tools need the legacy algorithms). Safe to
// call from any thread, any number of times. Returns false when the default provider could
// not be loaded; a missing legacy provider only limits which bundles can be read.
bool EnsureOpenSslProviders();
