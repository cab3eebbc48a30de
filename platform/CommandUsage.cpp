/*
 * Prints the usage and error messages for a command line and returns the exit status the program
 * should end with.
 */
#include "platform/CommandUsage.h"

#include <iostream>
#include <utility>

CommandUsage::CommandUsage(std::string program, std::string usage)
    : m_program(std::move(program)), m_usage(std::move(usage))
{}

bool CommandUsage::AsksForHelp(std::string_view argument)
{
    return argument == "--help" || argument == "-h";
}

int CommandUsage::Help() const
{
    std::cout << m_usage << std::flush;
    return 0;
}

int CommandUsage::Unrecognized(std::string_view argument) const
{
    // A lone "-" is an operand, not an option: "--port" reads unrecognized option '--port', while
    // "-" reads extra operand '-'.
    const bool option = argument.size() > 1 && argument.front() == '-';
    return Refuse(std::string(option ? "unrecognized option '" : "extra operand '") + std::string(argument) + "'");
}

int CommandUsage::Refuse(std::string_view message) const
{
    std::cerr << m_program << ": " << message << "\nTry '" << m_program << " --help' for more information.\n";
    return 2;
}
