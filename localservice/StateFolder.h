// The service's data folder (--state): what it keeps from one run to the next, so that a
// restarted service still knows the tokens it issued, the changes made to accounts and
// credentials, and its test PKI (a client's certificate stores then keep one root).
//
//   test-pki.pem         root and intermediate with their keys
//   relying-party.json   the relying party, unless --relying-party names another file
//   state.json           data, issued certificates and tokens (SigningService::StateJson)
//
// The folder and its files are the owner's only (0700, 0600); every file is replaced whole.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <cpprest/json.h>

#include "localservice/TestPki.h"

namespace localservice {

// The whole file, or nothing when it does not exist. Throws std::runtime_error when it cannot
// be read or is larger than `limit` bytes: a damaged folder is reported, never half read.
std::optional<std::string> ReadFileBounded(const std::filesystem::path& path, std::size_t limit);

// Replaces the file with the text: a temporary file in the same folder with that mode, written,
// flushed to disk and renamed over it. False (errno set) when any step fails; nothing is left.
bool ReplaceFile(const std::filesystem::path& path, std::string_view text, mode_t mode);

class StateFolder {
public:
    // Makes the folder when it is missing. Throws std::runtime_error when that fails.
    explicit StateFolder(std::filesystem::path folder);

    const std::filesystem::path& Path() const { return m_folder; }
    std::filesystem::path RelyingPartyFile() const { return m_folder / "relying-party.json"; }

    // The saved PKI, or a new one that is saved at once. Throws when the saved one is unusable.
    std::shared_ptr<const TestPki> LoadOrCreatePki(std::size_t extraKeys) const;
    // The PKI saved in `folder`, or null when it holds none; the folder is not made. Throws as above.
    static std::shared_ptr<const TestPki> SavedPki(const std::filesystem::path& folder, std::size_t extraKeys = 0);
    // The saved state (a JSON object), or nothing on the first run. Throws when it is unusable.
    std::optional<web::json::value> LoadState() const;
    // Writes the state; a failure is reported on standard error, and the service goes on.
    void SaveState(const std::string& text) const;

private:
    std::filesystem::path m_folder;
};

}  // namespace localservice
