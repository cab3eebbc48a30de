// The language file. The input is the source of a language file ("<key>=<text>" lines): the
// target builds its content, writes it as the file's text and reads it back, and looks up the
// keys of the source in what it read. The input is also read as the file's text itself.
#include "core/LangText.h"
#include "core/TextKeys.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const DesKeyPair keys = *DesKeyPair::FromText("fUzZ-l1!", "fUzZ-l2?");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // A text looked up takes any exception of the reading for no text, and so does this target.
    try {
        if (const auto content = DecodeLangFile(keys, input))
            FindLangText(*content, kCaptionError);
    } catch (const std::exception&) {
    }

    const auto content = BuildLangContent(input);
    if (!content)
        return 0;
    const auto read = DecodeLangFile(keys, EncodeLangFile(keys, *content));
    // The text ends at its first NUL unit.
    if (!read || *read != content->substr(0, content->find(u'\0')))
        std::abort();
    // Every line's key finds a text, and nothing that reaches past the content.
    for (std::size_t begin = 0; begin < read->size();) {
        std::size_t end = read->find(u"\r\n", begin);
        if (end == std::u16string::npos)
            break;
        const std::u16string_view line = std::u16string_view(*read).substr(begin, end - begin);
        const std::size_t eq = line.find(u'=');
        if (eq != std::u16string_view::npos)
            FindLangText(*read, line.substr(0, eq + 1));
        begin = end + 2;
    }
    return 0;
}
