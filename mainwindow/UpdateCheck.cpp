/*
 * Checks a configured download folder for a newer version file and hands over to a separate
 * updater. UpdateDownloadPage reads the folder and VersionFileAddress appends the file name.
 * PendingVersionFetch runs FetchVersionFile on its own thread with a bounded size and a timeout
 * that tests can override through a shared atomic. It delivers the text to a callback unless it
 * was cancelled. IsUpdateOffered and OfferUpdate then decide whether to ask the user, and
 * StartUpdater launches the updater without waiting.
 */
#include "mainwindow/UpdateCheck.h"

#include "core/AppMessageBox.h"
#include "core/LangText.h"
#include "core/TextKeys.h"
#include "core/VersionCompare.h"
#include "platform/MachineConfig.h"
#include "platform/ProgramSpawn.h"
#include "platform/UrlOpener.h"
#include "platform/ui/UiThread.h"
#include "service/BoundedReply.h"
#include "service/DetectedProxy.h"

#include <cpprest/http_client.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>

const char kUpdateVersionFileName[] = "quorrinca_kestrum_v2_mgr.ini";
const char kUpdaterFileName[] = "quorrinca_kestrum_processupdate.exe";
const char kUpdateAgentName[] = "AutoUpdateAgent";

namespace {

// A value of zero means no override. The value is atomic because tests set it while fetch
// constructors may read it on other threads.
std::atomic<long long> g_testTimeoutMs{0};

std::chrono::milliseconds UpdateCheckTimeout()
{
    const long long ms = g_testTimeoutMs.load();
    // For example, an override of 60000 gives a 60 second wait; zero or a negative value gives
    // kUpdateCheckTimeout.
    return ms > 0 ? std::chrono::milliseconds(ms) : std::chrono::milliseconds(kUpdateCheckTimeout);
}

}  // namespace

void SetUpdateCheckTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout)
{
    g_testTimeoutMs = timeout ? timeout->count() : 0;
}

std::string VersionFileAddress(const std::string& downloadPage)
{
    // The page is not trimmed, so a page ending in "/" gives a doubled slash.
    return downloadPage + "/" + kUpdateVersionFileName;
}

std::optional<std::string> UpdateDownloadPage()
{
    std::string page = ReadMachineConfigValue(machine_key::UpdateUrl);
    if (page.empty())
        return std::nullopt;
    return page;
}

std::optional<std::string> FetchVersionFile(const std::string& url, std::chrono::milliseconds timeout,
                                            std::size_t maxBytes, const pplx::cancellation_token& cancel)
{
    // Addresses that are not web addresses are refused before any client or proxy is set up.
    if (!IsWebAddress(url))
        return std::nullopt;
    try {
        web::http::client::http_client_config config;
        config.set_timeout(timeout);
        config.set_max_redirects(0);  // a 3xx is not the version file
        // The system's proxy settings, as the service client's auto-detect reads them.
        if (const auto proxy = DetectUserProxy().Proxy())
            config.set_proxy(*proxy);
        web::http::client::http_client client(web::uri(url), config);
        // The request and the body read both receive the token of this RequestCancellation, which
        // is built from the caller's token and the timeout.
        const RequestCancellation request(cancel, timeout);
        web::http::http_request get(web::http::methods::GET);
        get.headers().add(web::http::header_names::user_agent, kUpdateAgentName);
        const web::http::http_response response = AwaitResponse(client.request(get, request.Token()), request);
        if (response.status_code() != web::http::status_codes::OK)
            return std::nullopt;
        // Only the first maxBytes are taken; the rest of an oversized body is never received.
        BoundedBody body = ReadBoundedBody(response, maxBytes, OverBound::KeepFirst, request);
        // Checked after the body read so that a fetch cancelled midway returns nullopt rather than
        // a partial body.
        if (cancel.is_canceled())
            return std::nullopt;
        return std::string(body.bytes.begin(), body.bytes.end());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

PendingVersionFetch::PendingVersionFetch(std::string url, std::function<void(std::optional<std::string>)> done)
    : m_thread(
        [cancel = m_cancel.get_token(), url = std::move(url), done = std::move(done), timeout = UpdateCheckTimeout()] {
            std::optional<std::string> remote = FetchVersionFile(url, timeout, 4096, cancel);
            // After a cancellation, for example from the destructor, done is never called.
            // Otherwise it runs on the worker thread.
            if (!cancel.is_canceled() && done)
                done(std::move(remote));
        })
{}

PendingVersionFetch::~PendingVersionFetch()
{
    // Cancelling before the join lets the join wait only for the cancellation.
    m_cancel.cancel();
    m_thread.join();
}

bool IsUpdateOffered(const std::string& own, const std::string& remote)
{
    // For example, "2.0.5" has ".0." at index 1 and passes on to the comparison, ".0.3" has it at
    // index 0 and is refused, and "2.1.5" has none and is refused.
    const std::size_t zero = remote.find(".0.");
    if (zero == std::string::npos || zero < 1)
        return false;
    // Only a result of exactly 1 counts.
    return CompareVersionStrings(own, remote) == 1;
}

bool StartUpdater(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& workingFolder)
{
    // Relative paths are refused before the executable check.
    if (!program.is_absolute())
        return false;
    // Check first that the file can be run: posix_spawn reports a missing program only through
    // the child's exit status.
    if (::access(program.c_str(), X_OK) != 0)
        return false;
    pid_t pid = 0;
    // The pid is not used, because nothing waits for the child; SpawnProgram's 0 counts as
    // started.
    return SpawnProgram(program.string(), arguments, SpawnOptions{.workingFolder = workingFolder}, pid) == 0;
}

bool OfferUpdate(const std::string& own, const std::optional<std::string>& remote, int langId,
                 const std::function<void()>& startUpdater)
{
    // A missing, empty or not-newer version returns false without showing a box.
    if (!remote || remote->empty() || !IsUpdateOffered(own, *remote))
        return false;
    // A box during a quit returns at once without being shown: that is no one's answer.
    if (kestrum::ui::IsQuitPosted())
        return false;
    const int answer = AppMessageBox(GetLangText(langId, kAskUpdate), GetLangText(langId, kCaptionConfirm),
                                     MB_YESNO | MB_ICONQUESTION);
    // Any answer other than IDYES, including a closed box, counts as No.
    if (answer != IDYES)
        return false;
    // An empty startUpdater still returns true, since true means the window should end.
    if (startUpdater)
        startUpdater();
    return true;
}
