/*
 * Answers --help and --version before any windowing starts. Each option is matched as a whole
 * argument after the program's name, the text goes to the given stream, and the exit status is 0.
 */
#include "app/InformationOptions.h"

#include "platform/MachineConfig.h"
#include "platform/ProgramInfo.h"

#include <algorithm>

namespace {

// One stream statement, with the machine configuration's path inserted between the fixed texts
// when the help is printed.
void PrintHelp(std::ostream& out)
{
    out << "Usage: kestrum-manager [--help | --version]\n"
           "\n"
           "The tray program of Quorrin-CA Cloud: signs you in to the remote signing service, lists\n"
           "your signing credentials and installs their certificates for the remote-key provider\n"
           "\"Quorrin-CA RSSP CSP v2.0\". Started without options it opens its window on the desktop\n"
           "and lives in the notification area (tray); a second start while it runs does nothing.\n"
           "\n"
           "  -h, --help  this text\n"
           "  --version   the program's version\n"
           "\n"
           "Machine configuration (written by kestrum-manager-setup): "
        << MachineConfigPath().string()
        << "\n"
           "  (the environment variable KESTRUM_MACHINE_CONFIG names another)\n"
           "Settings, log files and certificate stores: the configuration's PathData, or else\n"
           "  ${XDG_DATA_HOME:-~/.local/share}/KestrumManager\n";
}

}  // namespace

std::optional<int> AnswerInformationOptions(const std::vector<std::string>& commandLine, std::ostream& out)
{
    // Compares whole arguments exactly and skips argv[0], so --help=x or a combined -hv matches
    // nothing; the size test keeps begin() + 1 valid on an empty command line.
    const auto given = [&commandLine](std::initializer_list<const char*> names) {
        return commandLine.size() > 1 && std::any_of(commandLine.begin() + 1, commandLine.end(), [&](const auto& a) {
                   return std::find(names.begin(), names.end(), a) != names.end();
               });
    };
    // Help is tested first, so a command line with both options prints only the help.
    if (given({"--help", "-h"})) {
        PrintHelp(out);
        return 0;
    }
    if (given({"--version"})) {
        out << "KestrumManager " << ProgramVersionText() << "\n";
        return 0;
    }
    return std::nullopt;
}
