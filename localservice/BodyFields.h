// Reading the members of a request body; a missing or mistyped member is a bad request.
#pragma once

#include <stdexcept>
#include <string>

#include <cpprest/json.h>

#include "localservice/ErrorCodes.h"
#include "localservice/HttpExchange.h"

namespace localservice {

struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The request body as JSON. Throws BadRequest when it is not JSON, or when a text in it (a member
// name included) is not UTF-8: an escaped surrogate without its partner, or bytes that are no
// character.
web::json::value ParseBody(const std::string& text);

inline const std::string& RequireString(const web::json::value& body, const char* key)
{
    if (!body.has_string_field(key))
        throw BadRequest(std::string("Missing or invalid member \"") + key + "\"");
    return body.at(key).as_string();
}

inline std::string OptionalString(const web::json::value& body, const char* key)
{
    if (!body.has_field(key))
        return {};
    if (!body.at(key).is_string())
        throw BadRequest(std::string("Invalid member \"") + key + "\"");
    return body.at(key).as_string();
}

inline bool RequireBool(const web::json::value& body, const char* key)
{
    if (!body.has_boolean_field(key))
        throw BadRequest(std::string("Missing or invalid member \"") + key + "\"");
    return body.at(key).as_bool();
}

inline bool OptionalBool(const web::json::value& body, const char* key, bool fallback)
{
    if (!body.has_field(key))
        return fallback;
    return RequireBool(body, key);
}

inline int RequireInt(const web::json::value& body, const char* key)
{
    if (!body.has_field(key) || !body.at(key).is_number() || !body.at(key).as_number().is_int32()) {
        throw BadRequest(std::string("Missing or invalid member \"") + key + "\"");
    }
    return body.at(key).as_integer();
}

// A reply carrying a result code; 200 unless told otherwise.
inline Reply ErrorReply(int code, const std::string& description, int status = 200)
{
    web::json::value v = web::json::value::object();
    v["error"] = web::json::value::number(code);
    v["errorDescription"] = web::json::value::string(description);
    return Reply::Json(v, status);
}

inline Reply OkReply(web::json::value v = web::json::value::object())
{
    v["error"] = web::json::value::number(error::kOk);
    return Reply::Json(v);
}

}  // namespace localservice
