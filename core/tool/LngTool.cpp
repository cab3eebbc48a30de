// kestrum-lngtool: makes a language file (.lng) from UTF-8 source lines "<key>=<text>".
//
//   kestrum-lngtool --machine-config <file> <source.txt> <output.lng>
//   kestrum-lngtool --keys <K1> <K2> <source.txt> <output.lng>
//
// The language key pair is the installation's: either "LangKey1"/"LangKey2" of a machine
// configuration, or the two 8-character keys given directly.
#include "core/LangText.h"
#include "platform/FileContent.h"
#include "platform/MachineConfig.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::cerr << "usage: kestrum-lngtool --machine-config <file> <source.txt> <output.lng>\n"
                 "       kestrum-lngtool --keys <K1> <K2> <source.txt> <output.lng>\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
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
    const std::string temp = output + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << EncodeLangFile(*keys, *content);
        out.close();
        if (!out) {
            std::cerr << "kestrum-lngtool: cannot write " << temp << "\n";
            std::remove(temp.c_str());
            return 1;
        }
    }
    if (std::rename(temp.c_str(), output.c_str()) != 0) {
        std::cerr << "kestrum-lngtool: cannot write " << output << "\n";
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
