#pragma once
#include <string>

#include <cpprest/json.h>

#include "core/TextConversion.h"

// A JSON string from wide text (JSON text is UTF-8).
inline web::json::value JsonText(const std::u16string& text)
{
    return web::json::value::string(WideToUtf8(text));
}
