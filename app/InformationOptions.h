#pragma once
// The options that only ask for information, --help and --version: answered on standard output
// before anything of the windowing starts, so that they work without a display.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// When an argument after the program's name is --help (or -h) or --version, prints the answer and
// gives the exit status; std::nullopt otherwise, and the program starts as usual.
std::optional<int> AnswerInformationOptions(const std::vector<std::string>& commandLine, std::ostream& out);
