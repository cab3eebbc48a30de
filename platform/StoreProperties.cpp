/*
 * Turns a store certificate's key-provider binding and its other properties into "name=value"
 * lines and reads them back. FormatProperties writes names and values as they are, so
 * ValidProperties must hold first for the text to read back the same. ParseProperties fills the
 * binding from lines under the prefix and puts every other line into the property map.
 */
#include "platform/StoreProperties.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace {

constexpr std::string_view kBindingPrefix = "KeyProvInfo.";

bool IsSingleLine(std::string_view text)
{
    // The explicit length of 3 keeps the NUL in the set; without it the literal would end at the
    // NUL and only CR and LF would be searched.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::uint32_t ParseNumber(std::string_view text)
{
    std::uint32_t value = 0;
    // A failed parse leaves the value at 0: text without leading digits, or above 32 bits, reads
    // as 0, and "12x" reads as 12.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

bool ValidProperties(const StoreCertificate& certificate)
{
    if (certificate.keyProvInfo
        && !(IsSingleLine(certificate.keyProvInfo->containerName)
             && IsSingleLine(certificate.keyProvInfo->providerName)))
        return false;
    return std::all_of(certificate.properties.begin(), certificate.properties.end(), [](const auto& p) {
        // Prefixed names are refused because they would read back into the binding, not the map; a
        // '=' in a value is allowed, since reading splits at the first one.
        return !p.first.empty() && p.first.find('=') == std::string::npos && IsSingleLine(p.first)
               && !p.first.starts_with(kBindingPrefix) && IsSingleLine(p.second);
    });
}

std::string FormatProperties(const StoreCertificate& certificate)
{
    std::string text;
    if (const auto& binding = certificate.keyProvInfo) {
        text += "KeyProvInfo.ContainerName=" + binding->containerName + "\n";
        text += "KeyProvInfo.ProviderName=" + binding->providerName + "\n";
        text += "KeyProvInfo.ProviderType=" + std::to_string(binding->providerType) + "\n";
        text += "KeyProvInfo.Flags=" + std::to_string(binding->flags) + "\n";
        text += "KeyProvInfo.KeySpec=" + std::to_string(binding->keySpec) + "\n";
    }
    for (const auto& [name, value] : certificate.properties)
        text.append(name).append("=").append(value).append("\n");
    return text;
}

void ParseProperties(std::string_view text, StoreCertificate& certificate)
{
    KeyProvInfo binding;
    bool hasBinding = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Stripping CR makes files with CRLF line ends read the same.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const auto eq = line.find('=');
        if (line.empty() || line.front() == '#' || eq == std::string_view::npos || eq == 0)
            continue;
        const std::string_view name = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        if (!name.starts_with(kBindingPrefix)) {
            // A repeated name keeps its last value.
            certificate.properties[std::string(name)] = std::string(value);
            continue;
        }
        const std::string_view member = name.substr(kBindingPrefix.size());
        if (member == "ContainerName") {
            binding.containerName = value;
        } else if (member == "ProviderName") {
            binding.providerName = value;
            // Only a provider name makes the binding count; a container name, type, flags or key
            // spec without one are dropped.
            hasBinding = true;
        } else if (member == "ProviderType") {
            binding.providerType = ParseNumber(value);
        } else if (member == "Flags") {
            binding.flags = ParseNumber(value);
        } else if (member == "KeySpec") {
            binding.keySpec = ParseNumber(value);
        }
    }
    if (hasBinding)
        certificate.keyProvInfo = binding;
}
