#pragma once
// Conversions between UTF-8 (narrow text, JSON, files) and UTF-16 (wide text).
#include <string>
#include <string_view>

// Throws std::range_error on input that is not well-formed UTF-8 (bad sequences, overlong
// forms, encoded surrogates, values above U+10FFFF). Characters outside the Basic
// Multilingual Plane become surrogate pairs.
std::u16string Utf8ToWide(std::string_view utf8);

// Throws what Utf8ToWide throws for the same text, without making the wide text.
void CheckUtf8(std::string_view utf8);

// Throws std::range_error on an unpaired surrogate.
std::string WideToUtf8(std::u16string_view wide);
