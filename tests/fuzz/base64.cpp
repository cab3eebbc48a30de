// The base64 decoders on any text, and both encoders back through their decoders.
#include "core/Base64.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Base64Decode(input);
    Base64DecodeBuffer(input);

    if (Base64Decode(Base64Encode(input)) != input)
        std::abort();
    const auto lines = Base64EncodeBuffer(input);
    if (!lines)
        std::abort();
    const auto back = Base64DecodeBuffer(*lines);
    // The lenient decoder fails on nothing to decode, which is what an empty input encodes to.
    if (input.empty() ? back.has_value() : (!back || *back != input))
        std::abort();
    return 0;
}
