#include "localservice/BodyFields.h"

#include "core/TextConversion.h"

namespace localservice {

namespace {

// Throws std::range_error at the first text that is not UTF-8. The parser lets an escaped low
// surrogate without its high one through as the bytes of that surrogate, which no UTF-8 holds.
void CheckTexts(const web::json::value& v)
{
    if (v.is_string()) {
        CheckUtf8(v.as_string());
    } else if (v.is_array()) {
        for (const auto& element : v.as_array())
            CheckTexts(element);
    } else if (v.is_object()) {
        for (const auto& [name, member] : v.as_object()) {
            CheckUtf8(name);
            CheckTexts(member);
        }
    }
}

}  // namespace

web::json::value ParseBody(const std::string& text)
{
    try {
        web::json::value body = web::json::value::parse(text);
        CheckTexts(body);
        return body;
    } catch (const web::json::json_exception&) {
        // not JSON
    } catch (const std::range_error&) {
        // a high surrogate followed by no low one (the parser's), or a text that is not UTF-8
    }
    throw BadRequest("The body is not JSON");
}

}  // namespace localservice
