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
#include "platform/CommandUsage.h"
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
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

const CommandUsage kUsage("kestrum-lngtool",
                          "Usage: kestrum-lngtool [--mode <octal>] --machine-config <file> <source.txt> <output.lng>\n"
                          "   or: kestrum-lngtool [--mode <octal>] --keys <K1> <K2> <source.txt> <output.lng>\n"
                          "\n"
                          "Makes a language file (.lng) from UTF-8 source lines \"<key>=<text>\", enciphered with the\n"
                          "installation's language keys: LangKey1 and LangKey2 of a machine configuration, or the two\n"
                          "8-character keys given. The output replaces whatever stood at its name, a link included.\n"
                          "\n"
                          "  --mode <octal>            the output's mode (default 0644)\n"
                          "  --machine-config <file>   the machine configuration holding the keys\n"
                          "  --keys <K1> <K2>          the keys themselves\n"
                          "  -h, --help                this text\n");

// What the command line asks for.
struct Request {
    mode_t mode = 0644;
    std::optional<std::string> machineConfig;
    std::vector<std::string> keys;      // K1, K2 when given
    std::vector<std::string> operands;  // the source and the output
};

// Reads the command line into `request`; the exit status when the program ends here (its usage
// asked for, or a wrong use).
std::optional<int> ReadCommandLine(const std::vector<std::string>& args, Request& request)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto values = [&](size_t count) {
            if (args.size() - i - 1 < count)
                return false;
            i += count;
            return true;
        };
        if (CommandUsage::AsksForHelp(a))
            return kUsage.Help();
        if (a == "--mode") {
            if (!values(1))
                return kUsage.Refuse("option '--mode' requires an argument");
            char* end = nullptr;
            const unsigned long given = std::strtoul(args[i].c_str(), &end, 8);
            if (args[i].empty() || *end != '\0' || given > 0777)
                return kUsage.Refuse("invalid mode '" + args[i] + "'");
            request.mode = static_cast<mode_t>(given);
        } else if (a == "--machine-config") {
            if (!values(1))
                return kUsage.Refuse("option '--machine-config' requires an argument");
            request.machineConfig = args[i];
        } else if (a == "--keys") {
            if (!values(2))
                return kUsage.Refuse("option '--keys' requires two arguments");
            request.keys = {args[i - 1], args[i]};
        } else if (a.size() > 1 && a.front() == '-') {
            return kUsage.Unrecognized(a);
        } else {
            request.operands.push_back(a);
        }
    }
    if (request.machineConfig.has_value() == !request.keys.empty())
        return kUsage.Refuse("give either --machine-config or --keys");
    if (request.operands.size() < 2)
        return kUsage.Refuse(request.operands.empty() ? "missing the source and the output" : "missing the output");
    if (request.operands.size() > 2)
        return kUsage.Unrecognized(request.operands[2]);
    return std::nullopt;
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
    Request request;
    if (const auto status = ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc), request))
        return *status;
    std::optional<DesKeyPair> keys;
    if (request.machineConfig) {
        const auto config = MachineConfig::LoadFile(*request.machineConfig);
        if (!config) {
            std::cerr << "kestrum-lngtool: cannot read " << *request.machineConfig << "\n";
            return 1;
        }
        keys = DesKeyPair::FromText(config->Value(machine_key::LangKey1), config->Value(machine_key::LangKey2));
    } else {
        keys = DesKeyPair::FromText(request.keys[0], request.keys[1]);
    }
    if (!keys) {
        std::cerr << "kestrum-lngtool: the language keys must be two texts of 8 characters\n";
        return 1;
    }

    const std::string& sourceFile = request.operands[0];
    const auto source = ReadFileContent(sourceFile);
    if (!source) {
        std::cerr << "kestrum-lngtool: cannot read " << sourceFile << "\n";
        return 1;
    }
    size_t badLine = 0;
    const auto content = BuildLangContent(*source, &badLine);
    if (!content) {
        std::cerr << sourceFile << ":" << badLine << ": not a line \"<key>=<text>\" in UTF-8\n";
        return 1;
    }

    const std::string& output = request.operands[1];
    if (!WriteThroughNewFile(output, EncodeLangFile(*keys, *content), request.mode)) {
        std::cerr << "kestrum-lngtool: cannot write " << output << ": " << std::generic_category().message(errno)
                  << "\n";
        return 1;
    }
    return 0;
}
