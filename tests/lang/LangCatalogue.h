// The language keys the program looks up, and the printf conversions that the callers fill
// into some of their texts. Both tables are written from the callers, not from the files,
// so that a file that drifts from its callers fails the tests.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace langtest {

// Every key the program uses, ascending, with its "=" as the lookup takes it.
const std::vector<std::u16string>& CatalogueKeys();

// Conversions a text must carry, in order, as the caller passes its arguments: "d" for an
// int (written %d or %i), "s" for a text. Keys not listed must carry none.
const std::map<std::u16string, std::vector<std::string>>& ExpectedConversions();

// Keys whose text may be empty because their callers want nothing shown. None today: the
// callers of kMenuAbout and kMenuTitle fall back when empty, but the program wants their texts.
const std::vector<std::u16string>& KeysAllowedEmpty();

}  // namespace langtest
