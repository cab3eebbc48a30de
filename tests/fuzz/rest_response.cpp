// A reply of the signing service as the service call reads it: the body parsed as JSON and, when
// it is an object, the reply record filled from it. The call takes any exception of these steps
// for a failed call (the parser's for text that is not JSON and its std::range_error for an
// escaped surrogate without its partner, the record's for a member it cannot read), and so does
// this target: only what would end the program ends a run.
#include "service/RestResponse.h"

#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    try {
        const web::json::value reply = web::json::value::parse(body);
        if (!reply.is_object())
            return 0;  // no reply
        RestResponse response;
        response.FromJson(reply);
    } catch (const std::exception&) {
        // The call fails, logged.
    }
    return 0;
}
