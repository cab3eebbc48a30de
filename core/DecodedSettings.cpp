/*
 * Remembers one decoded settings record together with the path, key pair, file state and raw
 * content it came from, so that a later load can reuse it instead of decoding again. A lookup must
 * match the path and keys, then either the file state alone, when the kept state was settled, or
 * the exact content, which also adopts the caller's state. An atomic counter, advanced by
 * CountSettingsDecode, tallies decodes.
 */
#include "core/DecodedSettings.h"

#include "core/SettingsFile.h"

#include <atomic>
#include <mutex>

namespace {

struct Kept {
    std::filesystem::path path;
    DesKeyPair keys;
    FileState state;
    std::string content;
    std::shared_ptr<const ConfigData> record;
};

std::mutex g_keptMutex;
std::optional<Kept> g_kept;
std::atomic<std::size_t> g_decodeCount{0};

bool SameKeys(const DesKeyPair& a, const DesKeyPair& b)
{
    return a.k1 == b.k1 && a.k2 == b.k2;
}

}  // namespace

std::shared_ptr<const ConfigData> FindDecodedSettings(const std::filesystem::path& path, const DesKeyPair& keys,
                                                      const FileState& state, const std::string* content)
{
    std::lock_guard lock(g_keptMutex);
    if (!g_kept || g_kept->path != path || !SameKeys(g_kept->keys, keys))
        return nullptr;
    if (!content)
        // The kept state must have been settled when its content was read: a state read just
        // after a write may equal that of a second write in the same tick.
        return g_kept->state.settled && state.SameVersion(g_kept->state) ? g_kept->record : nullptr;
    if (*content != g_kept->content)
        return nullptr;
    // Adopting the newer state lets the next lookup without content match on the state alone.
    g_kept->state = state;
    return g_kept->record;
}

bool FileHoldsDecodedSettings(const std::filesystem::path& path, const DesKeyPair& keys, const ConfigData& record)
{
    std::shared_ptr<const ConfigData> kept;
    {
        std::lock_guard lock(g_keptMutex);
        if (!g_kept || g_kept->path != path || !SameKeys(g_kept->keys, keys))
            return false;
        kept = g_kept->record;
    }
    // Compared outside the lock: the shared pointer keeps the record alive even if
    // KeepDecodedSettings replaces it meanwhile.
    if (!(*kept == record))
        return false;
    const auto state = ReadFileState(path);
    if (!state)
        return false;
    // Pointer equality: a record kept by another call since the copy above fails both checks; the
    // file is read only when the state check fails.
    if (FindDecodedSettings(path, keys, *state) == kept)
        return true;
    const auto content = ReadSettingsFileContent(path);
    return content && FindDecodedSettings(path, keys, *state, &*content) == kept;
}

void KeepDecodedSettings(const std::filesystem::path& path, const DesKeyPair& keys, const FileState& state,
                         std::string content, ConfigData record)
{
    // Built before locking, so the mutex is not held while the record is moved into the heap.
    auto kept = std::make_shared<const ConfigData>(std::move(record));
    std::lock_guard lock(g_keptMutex);
    g_kept = Kept{path, keys, state, std::move(content), std::move(kept)};
}

void ForgetDecodedSettings()
{
    std::lock_guard lock(g_keptMutex);
    g_kept.reset();
}

std::size_t SettingsDecodeCount()
{
    return g_decodeCount.load();
}

void CountSettingsDecode()
{
    ++g_decodeCount;
}
