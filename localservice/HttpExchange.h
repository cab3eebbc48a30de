// A received request and the reply to it, as the service's handlers see them: plain data,
// independent of the HTTP library.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <cpprest/json.h>

namespace localservice {

struct HttpExchange {
    std::string method;
    std::string path;   // as received, without the query
    std::string query;  // as received (still percent-encoded)
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // raw bytes

    // Value of a header, names compared without regard to case; empty when absent.
    std::string Header(std::string_view name) const;
};

struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    static Reply Json(const web::json::value& value, int status = 200);
    static Reply Text(int status, std::string text, std::string contentType = "text/plain; charset=utf-8");
};

// Called exactly once with the reply; held requests (the app approval) call it later.
using Responder = std::function<void(Reply)>;

// Splits "a=1&b=x%20y" into percent-decoded pairs ("+" is a blank, as forms send it).
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query);

}  // namespace localservice
