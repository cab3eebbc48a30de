/*
 * Reads the host name through gethostname.
 */
#include "platform/ComputerName.h"

#include <limits.h>
#include <unistd.h>

#include <array>

std::string GetHostComputerName()
{
    std::array<char, HOST_NAME_MAX + 1> buffer{};
    // The last zeroed byte is never passed, so a truncated name still ends in NUL.
    if (gethostname(buffer.data(), buffer.size() - 1) != 0)
        return {};
    return std::string(buffer.data());
}
