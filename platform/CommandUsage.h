#pragma once
// How the programs beside the tray program answer their command line, as GNU tools do: --help
// prints the usage on standard output and ends with 0; an argument a program does not take is
// named in one line on standard error, with a pointer to --help, and ends with 2.
#include <string>
#include <string_view>

class CommandUsage {
public:
    // `usage`: the whole text that --help prints, its lines ending in newlines.
    CommandUsage(std::string program, std::string usage);

    // Whether `argument` asks for the usage (--help or -h).
    static bool AsksForHelp(std::string_view argument);

    // Prints the usage on standard output; the exit status 0.
    int Help() const;
    // An argument the program does not take, named as an unrecognized option or, when it is no
    // option, as an extra operand; the exit status 2.
    int Unrecognized(std::string_view argument) const;
    // A wrong use that `message` tells ("option '--port' requires an argument"); the exit status 2.
    int Refuse(std::string_view message) const;

private:
    std::string m_program;
    std::string m_usage;
};
