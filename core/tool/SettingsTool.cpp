// kestrum-settingstool: sets the signing service's address in the settings file of the
// installation that KESTRUM_MACHINE_CONFIG names, keeping the rest of the record; scripts/run
// writes the address of the local signing service it started this way.
//
//   kestrum-settingstool --service-url <url>
#include "core/ConfigData.h"
#include "core/SettingsFile.h"
#include "core/TextConversion.h"

#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]) != "--service-url") {
        std::cerr << "usage: kestrum-settingstool --service-url <url>\n";
        return 2;
    }
    const auto path = SettingsFilePath();
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error) || error;
    ConfigData config;
    // A file that does not load with this installation's keys is left alone rather than replaced.
    if (!config.LoadFromFile() && exists) {
        std::cerr << "kestrum-settingstool: cannot read " << path.string() << "; it is left as it is\n";
        return 1;
    }
    try {
        config.restAPI.service_url = Utf8ToWide(argv[2]);
    } catch (const std::exception&) {
        std::cerr << "kestrum-settingstool: the address is not UTF-8\n";
        return 2;
    }
    if (!config.Save()) {
        std::cerr << "kestrum-settingstool: cannot write " << path.string() << "\n";
        return 1;
    }
    return 0;
}
