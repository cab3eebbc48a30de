// A certificate store's property file. What a reading gives must be written back and read again
// as it was.
#include "platform/StoreProperties.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    StoreCertificate read;
    ParseProperties(std::string_view(reinterpret_cast<const char*>(data), size), read);
    if (!ValidProperties(read))
        return 0;
    StoreCertificate again;
    ParseProperties(FormatProperties(read), again);
    if (again.keyProvInfo != read.keyProvInfo || again.properties != read.properties)
        std::abort();
    return 0;
}
