// The commands beside the tray program answer their command line as GNU tools do: --help prints
// the usage on standard output and ends with 0; an option they do not take is named in one line
// on standard error, with a pointer to --help, and ends with 2.
#include "tests/support/wait/Eventually.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Answer {
    int status = -1;  // -1: it did not end normally within the limit of every wait
    std::string output, errors;
};

Answer RunCommand(const std::string& program, const std::string& argument)
{
    QProcess command;
    command.start(QString::fromStdString(program), {QString::fromStdString(argument)});
    Answer answer;
    if (command.waitForFinished(kestrum::test::kWaitLimitMilliseconds) && command.exitStatus() == QProcess::NormalExit)
        answer.status = command.exitCode();
    else
        command.kill();
    answer.output = command.readAllStandardOutput().toStdString();
    answer.errors = command.readAllStandardError().toStdString();
    return answer;
}

TEST(CommandLine, EachCommandAnswersHelpAndNamesAnOptionItDoesNotTake)
{
    struct Command {
        std::string name, program;
    };
    const std::vector<Command> commands = {
        {"kestrum-lngtool", KESTRUM_LNGTOOL_EXE},
        {"kestrum-localservice", KESTRUM_LOCALSERVICE_EXE},
        {"kestrum-sso-browser", KESTRUM_SSO_BROWSER_EXE},
        {"kestrum-manager-setup", KESTRUM_SETUP_COMMAND},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        for (const std::string help : {"--help", "-h"}) {
            const Answer answer = RunCommand(c.program, help);
            EXPECT_EQ(0, answer.status) << help << ":\n" << answer.errors;
            EXPECT_EQ(0U, answer.output.rfind("Usage: " + c.name + " ", 0)) << help << ":\n" << answer.output;
            EXPECT_EQ("", answer.errors) << help;
        }
        const Answer bogus = RunCommand(c.program, "--bogus");
        EXPECT_EQ(2, bogus.status);
        EXPECT_EQ("", bogus.output);
        EXPECT_EQ(c.name + ": unrecognized option '--bogus'\nTry '" + c.name + " --help' for more information.\n",
                  bogus.errors);
    }
}

}  // namespace
