#pragma once
#include <string>
#include <vector>

#include "platform/NetworkAdapters.h"

// What the service is told about the machine a request comes from.

// The User-Agent value: {"COMPUTER NAME":...,"MAC":...,"OS":...}, compact, keys sorted. Made
// again only when the route table or the machine's name has changed since the last one.
std::u16string BuildUserAgent();

// The operating system's name. On Linux it names the distribution from os-release; the
// Windows version table below is kept for the names the service already knows.
std::u16string GetWindowsVersionName();

// "Windows " and the name the version table gives major, minor and product type
// (1 = workstation).
std::string WindowsVersionNameFor(unsigned major, unsigned minor, unsigned productType);

std::u16string GetComputerNameText();

// 12 upper-case hexadecimal digits of the primary adapter, or empty.
std::string GetPrimaryMacAddress();

// The adapter whose address is reported: the first whose gateway does not begin with "0",
// else the last of the list; nullptr for an empty list.
const NetworkAdapter* SelectPrimaryAdapter(const std::vector<NetworkAdapter>& adapters);

// The first six bytes as 12 upper-case hexadecimal digits.
std::string FormatMacAddress(const unsigned char* address);

// Protocol user type of an index of the login dialog's user-type list.
std::u16string UserTypeName(unsigned index);

// Dotted object identifier of the digest with that length (SHA-1 for unknown lengths).
std::u16string HashAlgorithmOid(unsigned digestLength);

// "XXXX-XXXX" from SHA-256 of the given bytes; empty for null or zero length.
std::u16string VerificationCode(const unsigned char* digest, unsigned length);
