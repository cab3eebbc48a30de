// Lists the printf conversions of a format text, the way a printf-family call would consume
// its arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace langtest {

// One entry per argument-consuming conversion, in order: the length modifier and the
// conversion letter ("d", "s", "ld", "x"...), with "i" reported as "d". "%%" consumes
// nothing and is skipped. A "*" width or precision consumes an int and is reported as "*".
// A "%" that does not start a valid conversion is reported as "?".
std::vector<std::string> PrintfConversions(std::u16string_view format);

}  // namespace langtest
