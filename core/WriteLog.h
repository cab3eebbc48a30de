#pragma once
// The program's one diagnostic output: printf-style lines appended to the day's log file
// "<data folder>/Logs/YYYYMMDD-KestrumManager-<user>.log" (the data folder itself when it has
// no Logs folder). Text arguments are UTF-8; their control characters are written escaped
// (core/LogText.h), the format's own line breaks as they are. The day's file is written only
// when it is a file of this user with one link: a link in its place is not followed.
#include "platform/UniqueFd.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The time-stamp prefix "MM/DD hh:mm:ss " followed by the format rewritten so that every line
// ends in CR LF and continuation lines are indented by 15 spaces.
std::string BuildLogLineFormat(std::string_view format);
std::string BuildLogLineFormat(std::string_view format, const std::tm& localTime);

// The local date as "%Y%m%d".
std::string GetDateString();

// The file that a line logged now goes to.
std::filesystem::path CurrentLogFilePath();

// Whether `name` is that of a day's log file: "YYYYMMDD-KestrumManager-<user>.log", of any user.
bool IsLogFileName(std::string_view name);

// The Logs folder of the data folder `dataFolder`, open, when the log files go there: a folder
// of this user or of root, itself there (a link in its place is not followed, wherever it leads).
// Its mode is not looked at: each log file is checked as it is opened, and the log retention
// removes names inside this folder only, in one that others can write only the user's own log
// files. The logger and the
// log retention both take the folder from here, so that the retention prunes exactly the folder
// the lines go to. None otherwise: the lines then go to the data folder itself, and nothing is
// pruned.
UniqueFd OpenLogsFolder(const std::filesystem::path& dataFolder);

// Replaces the clock the logger reads (an empty function restores the system clock).
void SetLogClockForTesting(std::function<std::chrono::system_clock::time_point()> clock);
