// A reply of the signing service as the service call reads it: the body parsed as JSON and the
// reply record filled from it.
#include "service/RestResponse.h"

#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    web::json::value reply;
    try {
        reply = web::json::value::parse(body);
    } catch (const web::json::json_exception&) {
        return 0;
    }
    RestResponse response;
    try {
        response.FromJson(reply);
    } catch (const std::exception&) {
        // A list element of the wrong type or text that is not UTF-8: the call reports a
        // failure, as for any exception.
    }
    return 0;
}
