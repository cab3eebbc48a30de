#pragma once
// Opening a web address in the user's browser through the desktop's URL opener.

#include <string_view>

// True when `url` is an http or https address and the desktop's opener ("xdg-open", found on
// PATH) was started with it as its only argument. Any other address is refused. No shell is
// involved, the opener inherits no descriptor but its standard input and outputs, and it is not
// waited for.
bool OpenUrlInDesktop(std::string_view url);

// True for an http:// or https:// address (scheme in any letter case) with something after the
// scheme and no white space or control characters.
bool IsWebAddress(std::string_view url);
