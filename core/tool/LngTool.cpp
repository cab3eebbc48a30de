// kestrum-lngtool: makes a language file (.lng) from UTF-8 source lines "<key>=<text>".
//
//   kestrum-lngtool [--mode <octal>] --machine-config <file> <source.txt> <output.lng>
//   kestrum-lngtool [--mode <octal>] --keys <K1> <K2> <source.txt> <output.lng>
//
// The language key pair is the installation's: either "LangKey1"/"LangKey2" of a machine
// configuration, or the two 8-character keys given directly. The output gets the mode given
// (default 0644). It is written to a new file of its own beside it and renamed into place, so
// that whatever stood at its name before, a link included, is replaced and never written
// through: the setup command runs this as root.
#include "core/LangText.h"
#include "platform/FileContent.h"
#include "platform/MachineConfig.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

int Usage()
{
    std::cerr << "usage: kestrum-lngtool [--mode <octal>] --machine-config <file> <source.txt> <output.lng>\n"
                 "       kestrum-lngtool [--mode <octal>] --keys <K1> <K2> <source.txt> <output.lng>\n";
    return 2;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes `bytes` to a new file beside `output` (made here, O_EXCL), with `mode` set on its
// descriptor, and renames it to `output`. False, with nothing left behind, on any failure.
bool WriteThroughNewFile(const std::string& output, std::string_view bytes, mode_t mode)
{
    const std::filesystem::path target(output);
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const UniqueFd file(::mkostemp(temp.data(), O_CLOEXEC));
    if (!file.Valid())
        return false;
    const bool written = ::fchmod(file.Get(), mode) == 0 && WriteAll(file.Get(), bytes) && ::fsync(file.Get()) == 0;
    if (!written || std::rename(temp.c_str(), output.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    mode_t mode = 0644;
    if (args.size() >= 2 && args[0] == "--mode") {
        char* end = nullptr;
        const unsigned long given = std::strtoul(args[1].c_str(), &end, 8);
        if (args[1].empty() || *end != '\0' || given > 0777)
            return Usage();
        mode = static_cast<mode_t>(given);
        args.erase(args.begin(), args.begin() + 2);
    }
    std::optional<DesKeyPair> keys;
    size_t next = 0;
    if (args.size() == 4 && args[0] == "--machine-config") {
        const auto config = MachineConfig::LoadFile(args[1]);
        if (!config) {
            std::cerr << "kestrum-lngtool: cannot read " << args[1] << "\n";
            return 1;
        }
        keys = DesKeyPair::FromText(config->Value(machine_key::LangKey1), config->Value(machine_key::LangKey2));
        next = 2;
    } else if (args.size() == 5 && args[0] == "--keys") {
        keys = DesKeyPair::FromText(args[1], args[2]);
        next = 3;
    } else {
        return Usage();
    }
    if (!keys) {
        std::cerr << "kestrum-lngtool: the language keys must be two texts of 8 characters\n";
        return 1;
    }

    const auto source = ReadFileContent(args[next]);
    if (!source) {
        std::cerr << "kestrum-lngtool: cannot read " << args[next] << "\n";
        return 1;
    }
    size_t badLine = 0;
    const auto content = BuildLangContent(*source, &badLine);
    if (!content) {
        std::cerr << args[next] << ":" << badLine << ": not a line \"<key>=<text>\" in UTF-8\n";
        return 1;
    }

    const std::string& output = args[next + 1];
    if (!WriteThroughNewFile(output, EncodeLangFile(*keys, *content), mode)) {
        std::cerr << "kestrum-lngtool: cannot write " << output << ": " << std::generic_category().message(errno)
                  << "\n";
        return 1;
    }
    return 0;
}
