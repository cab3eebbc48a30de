/*
 * Gathers what the service is told about the client machine, along with a few protocol values.
 * BuildUserAgent keeps one JSON description of the OS name, computer name and primary MAC address
 * behind a mutex, keyed on the route-table text and the host name. DescribeClient builds that
 * description, getting the MAC through SelectPrimaryAdapter and FormatMacAddress. The remaining
 * functions map numbers to names: Windows versions, user types, digest lengths to hash OIDs, and a
 * digest to a short verification code.
 */
#include "service/ClientDescription.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>

#include "core/WriteLog.h"
#include "platform/ComputerName.h"
#include "platform/OsRelease.h"
#include "service/JsonText.h"

namespace {

// The description stays the same until the network or the machine's name changes, so it is
// made once for each of their states rather than for every call.
struct KeptDescription {
    // routeTable and computerName are the key the value was made for; a change in either makes
    // BuildUserAgent describe the machine again.
    std::string routeTable;
    std::string computerName;
    std::u16string value;
};

// Guards g_description, which BuildUserAgent reads and replaces from any thread.
std::mutex g_descriptionMutex;
std::optional<KeptDescription> g_description;

std::u16string DescribeClient()
{
    try {
        // An exception from the lookups or from serializing is logged and gives an empty string,
        // which BuildUserAgent does not keep.
        web::json::value agent = web::json::value::object();
        agent["OS"] = JsonText(GetWindowsVersionName());
        agent["COMPUTER NAME"] = JsonText(GetComputerNameText());
        agent["MAC"] = web::json::value::string(GetPrimaryMacAddress());
        return Utf8ToWide(agent.serialize());
    } catch (const std::exception& e) {
        WriteLog("exception: %s\n", e.what());
        return {};
    }
}

}  // namespace

std::u16string BuildUserAgent()
{
    // Both key values are read outside the lock, so the lock is held only for the compare. Two
    // threads that miss at once both describe, and the later one's store remains.
    std::string routeTable = RouteTableText();
    std::string computerName = GetHostComputerName();
    {
        std::lock_guard lock(g_descriptionMutex);
        if (g_description && g_description->routeTable == routeTable && g_description->computerName == computerName)
            return g_description->value;
    }
    std::u16string value = DescribeClient();
    // An empty description marks a failure and is returned without being kept, so the next call
    // tries again.
    if (!value.empty()) {
        std::lock_guard lock(g_descriptionMutex);
        g_description = KeptDescription{std::move(routeTable), std::move(computerName), value};
    }
    return value;
}

std::string WindowsVersionNameFor(unsigned major, unsigned minor, unsigned productType)
{
    // productType 1 is a workstation and any other value a server; for example, major 6, minor 1,
    // productType 3 gives "Windows Server 2008 R2".
    const bool workstation = productType == 1;
    std::string name = "Windows ";
    if (major == 10) {
        name += workstation ? "10" : "Server 2016";
    } else if (major == 6) {
        switch (minor) {
        case 3: name += workstation ? "8.1" : "Server 2012 R2"; break;
        case 2: name += workstation ? "8" : "Server 2012"; break;
        case 1: name += workstation ? "7" : "Server 2008 R2"; break;
        default: name += workstation ? "Vista" : "Server 2008"; break;
        }
    } else if (major == 5) {
        // For major 5, only minors 1 and 2 get a name; other minors leave "Windows " with its
        // trailing space.
        if (minor == 2)
            name += "XP SP2";
        else if (minor == 1)
            name += "XP";
    } else {
        // Unknown majors fall back to the numbers, so 11 and 0 give "Windows 11.0".
        name += std::to_string(major) + "." + std::to_string(minor);
    }
    return name;
}

std::u16string GetWindowsVersionName()
{
    return Utf8ToWide(GetOsDisplayName());
}

std::u16string GetComputerNameText()
{
    return Utf8ToWide(GetHostComputerName());
}

const NetworkAdapter* SelectPrimaryAdapter(const std::vector<NetworkAdapter>& adapters)
{
    if (adapters.empty())
        return nullptr;
    // An adapter without a gateway reports all zeros; the last one is taken when none has one.
    for (const auto& adapter : adapters) {
        // An empty gateway counts as usable here; only gateway text that begins with '0' is passed
        // over.
        if (adapter.gateway.empty() || adapter.gateway.front() != '0')
            return &adapter;
    }
    return &adapters.back();
}

std::string GetPrimaryMacAddress()
{
    std::vector<NetworkAdapter> adapters;
    if (const int code = ListNetworkAdapters(adapters); code != 0) {
        WriteLog("Error for GetAdaptersInfo: %d\n", code);
        return {};
    }
    const auto* chosen = SelectPrimaryAdapter(adapters);
    if (!chosen)
        return {};
    std::array<unsigned char, 6> address{};
    // Copies at most six bytes and no more than the adapter reports; a shorter address stays
    // zero-padded, so a 4-byte address ends in "0000".
    for (std::size_t i = 0; i < address.size() && i < chosen->addressLength; ++i)
        address[i] = chosen->address[i];
    return FormatMacAddress(address.data());
}

std::string FormatMacAddress(const unsigned char* address)
{
    // Twelve hex digits plus the terminator fill the 13 characters exactly; address must have six
    // readable bytes.
    char text[13];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", address[0], address[1], address[2], address[3],
                  address[4], address[5]);
    return text;
}

std::u16string UserTypeName(unsigned index)
{
    static const char16_t* const names[] = {u"USERNAME",    u"PERSONAL-ID", u"PASSPORT-ID", u"CITIZEN-IDENTITY-CARD",
                                            u"BUDGET-CODE", u"TAX-CODE"};
    // Indexes past the list fall back to "USERNAME", the same as index 0.
    return index < std::size(names) ? names[index] : u"USERNAME";
}

std::u16string HashAlgorithmOid(unsigned digestLength)
{
    const char* name = "SHA-1";
    const char16_t* oid = u"1.3.14.3.2.26";
    // The digest length in bytes decides: 32, 48 and 64 pick SHA-256, SHA-384 and SHA-512, and any
    // other length, 20 included, keeps SHA-1.
    switch (digestLength) {
    case 32:
        name = "SHA-256";
        oid = u"2.16.840.1.101.3.4.2.1";
        break;
    case 48:
        name = "SHA-384";
        oid = u"2.16.840.1.101.3.4.2.2";
        break;
    case 64:
        name = "SHA-512";
        oid = u"2.16.840.1.101.3.4.2.3";
        break;
    default: break;
    }
    WriteLog("algHash %s", name);
    return oid;
}

std::u16string VerificationCode(const unsigned char* digest, unsigned length)
{
    if (!digest || length == 0)
        return {};
    std::array<unsigned char, EVP_MAX_MD_SIZE> hash{};
    unsigned int hashLength = 0;
    // Gives empty text unless SHA-256 succeeds with 32 bytes, which keeps hash[30] and hash[31] in
    // range.
    if (EVP_Digest(digest, length, hash.data(), &hashLength, EVP_sha256(), nullptr) != 1 || hashLength != 32)
        return {};
    char text[10];
    // The first two and last two bytes of the hash make four hex digits, a dash and four more: 9
    // characters plus the terminator.
    std::snprintf(text, sizeof text, "%02X%02X-%02X%02X", hash[0], hash[1], hash[30], hash[31]);
    return Utf8ToWide(text);
}
