#pragma once
// The "<THUMBPRINT>.properties" file of a store entry: one "name=value" line per property, the
// key-provider binding under names that begin with "KeyProvInfo.". Lines without "=", empty
// lines and lines that begin with "#" are skipped on reading.

#include "platform/CertificateStore.h"

#include <string>
#include <string_view>

// True when the certificate's binding texts and properties can be written as lines that read
// back as they are.
bool ValidProperties(const StoreCertificate& certificate);

// The file's text for the certificate's binding and properties.
std::string FormatProperties(const StoreCertificate& certificate);

// Adds what the file's text holds to the certificate: its properties, and its binding when the
// text names a provider.
void ParseProperties(std::string_view text, StoreCertificate& certificate);
