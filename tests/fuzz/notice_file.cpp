// The notice files other software drops into the notices folder, read by one pass of the
// poller: the input is one notice file, next to a well-formed one that sorts after it. A notice
// that is not UTF-8 ends the pass and leaves the rest to the next one; two passes show the
// well-formed notice and leave no file behind, and a balloon's text is whole characters.
#include "core/TextConversion.h"
#include "mainwindow/NoticePoller.h"
#include "tests/support/files/TempFolder.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::filesystem::path& Folder()
{
    static const TempFolder folder;  // removed at the end of the run
    return folder.path();
}

void Write(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Write(Folder() / "a-fuzzed.tmp", data, size);
    const std::string wellFormed = "d2VsbCBmb3JtZWQ=";  // "well formed"
    Write(Folder() / "b-well-formed.tmp", reinterpret_cast<const std::uint8_t*>(wellFormed.data()), wellFormed.size());

    bool wellFormedShown = false;
    NoticePoller poller(Folder(), [&](const std::u16string& text) {
        wellFormedShown = wellFormedShown || text == u"well formed";
        try {
            WideToUtf8(text);
        } catch (const std::exception&) {
            std::abort();  // a character cut in half
        }
    });
    poller.PollOnce();
    if (!wellFormedShown)
        poller.PollOnce();
    if (!wellFormedShown || !std::filesystem::is_empty(Folder()))
        std::abort();
    return 0;
}
