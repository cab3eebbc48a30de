#pragma once
// The once-per-start look for a newer version on the customer's download page, and the hand-
// over to the separate updater.
#include <chrono>
#include <cstddef>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The customer's download folder (ends in "/").
extern const char kUpdateDownloadPage[];
// The version file in that folder and the updater in the program's folder.
extern const char kUpdateVersionFileName[];
extern const char kUpdaterFileName[];

// Fetches `url` with a GET and returns at most `maxBytes` of its body; std::nullopt when the
// address is not http(s), the server cannot be reached in `timeout`, or the status is not 200.
std::optional<std::string> FetchVersionFile(const std::string& url, std::chrono::milliseconds timeout,
                                            std::size_t maxBytes = 4096);

// The address of the version file: the page and the file name joined with "/".
std::string VersionFileAddress(const std::string& downloadPage);

// True when the version text `remote` should be offered against the program's `own` version:
// it holds ".0." not at its very start and CompareVersionStrings(own, remote) says newer.
bool IsUpdateOffered(const std::string& own, const std::string& remote);

// Starts the updater `program` (an absolute path) with `arguments` in `workingFolder`, without
// a shell and without waiting; false when it could not be started.
bool StartUpdater(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& workingFolder);

// The decision after the version file came back (`remote`, nullopt when it did not): offers a
// newer version with "242=" under "90=" (Yes/No) and, unless the answer is No, calls
// `startUpdater`. True when the main window is to end (the update was accepted).
bool OfferUpdate(const std::string& own, const std::optional<std::string>& remote, int langId,
                 const std::function<void()>& startUpdater);
