#pragma once
// The once-per-start look for a newer version on the customer's download page, and the hand-
// over to the separate updater.
#include <pplx/pplxtasks.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The version file in the download folder and the updater in the program's folder.
extern const char kUpdateVersionFileName[];
extern const char kUpdaterFileName[];
// The agent name the version file is fetched with.
extern const char kUpdateAgentName[];
// How long the check waits for the version file.
inline constexpr std::chrono::seconds kUpdateCheckTimeout{15};
// Changes how long the check of a PendingVersionFetch waits (a test that the window does not wait
// for it needs that wait to be far longer than a loaded machine takes); nullopt restores
// kUpdateCheckTimeout.
void SetUpdateCheckTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout);

// The customer's download folder: the machine configuration's "UpdateUrl"; std::nullopt when
// it is absent or empty, and then no check is made.
std::optional<std::string> UpdateDownloadPage();

// Fetches `url` with a GET, named kUpdateAgentName, through the proxy of the user's settings
// when they name one, and returns at most `maxBytes` of its body; std::nullopt when the address
// is not http(s), the fetch has not ended `timeout` after its start (however the server
// trickles), the status is not 200, or `cancel` was cancelled meanwhile (which ends the request
// at once).
std::optional<std::string> FetchVersionFile(const std::string& url, std::chrono::milliseconds timeout,
                                            std::size_t maxBytes = 4096,
                                            const pplx::cancellation_token& cancel = pplx::cancellation_token::none());

// A fetch of the version file on a thread of its own, handing its result to `done` on that
// thread. Destroying it cancels the request and waits only for the cancellation, never for the
// server.
class PendingVersionFetch {
public:
    PendingVersionFetch(std::string url, std::function<void(std::optional<std::string>)> done);
    ~PendingVersionFetch();
    PendingVersionFetch(const PendingVersionFetch&) = delete;
    PendingVersionFetch& operator=(const PendingVersionFetch&) = delete;

private:
    pplx::cancellation_token_source m_cancel;
    std::thread m_thread;
};

// The address of the version file: the page and the file name joined with "/".
std::string VersionFileAddress(const std::string& downloadPage);

// True when the version text `remote` should be offered against the program's `own` version:
// it holds ".0." not at its very start and CompareVersionStrings(own, remote) says newer.
bool IsUpdateOffered(const std::string& own, const std::string& remote);

// Starts the updater `program` (an absolute path) with `arguments` in `workingFolder`, without
// a shell and without waiting; false when it could not be started. It inherits no descriptor
// but the standard input and outputs.
bool StartUpdater(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& workingFolder);

// The decision after the version file came back (`remote`, nullopt when it did not): offers a
// newer version with kAskUpdate under kCaptionConfirm (Yes/No) and, when the user answers Yes, calls
// `startUpdater`. Nothing is offered once a quit has been posted (the program is ending or
// relaunching), and any result of the box but Yes counts as No. True when the main window is
// to end (the update was accepted).
bool OfferUpdate(const std::string& own, const std::optional<std::string>& remote, int langId,
                 const std::function<void()>& startUpdater);
