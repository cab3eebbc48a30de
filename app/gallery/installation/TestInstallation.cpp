/*
 * Builds a throw-away installation under a fresh temporary folder: random settings and language
 * keys, a relying-party channel (taken from Options or generated once per process), a machine
 * configuration naming the folders and keys, and both language files enciphered with the language
 * keys. The constructor points KESTRUM_MACHINE_CONFIG at that configuration and then resets the
 * program's caches, so later reads see this installation; the destructor restores the previous
 * variable, resets the caches again and removes the folder. SetMachineValue rebuilds the
 * configuration from the generated values plus the overrides and removals it has collected.
 * Settings JSON and log files are written and read through the same keys and folders.
 */
#include "app/gallery/installation/TestInstallation.h"

#include "app/gallery/pki/TestPki.h"
#include "core/Base64.h"
#include "core/DataFolder.h"
#include "core/DecodedSettings.h"
#include "core/InstalledDefaults.h"
#include "core/LangText.h"
#include "core/SettingsFile.h"
#include "platform/FileContent.h"

#include <openssl/pkcs12.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace {

#ifndef KESTRUM_SOURCE_DIR
#error "KESTRUM_SOURCE_DIR must be defined by the build"
#endif

// Each random byte picks one character as byte modulo alphabet size; a failure of OpenSSL to
// supply bytes throws instead of returning a shorter or predictable text.
std::string RandomText(size_t length, std::string_view alphabet)
{
    std::string bytes(length, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(length)) != 1)
        throw std::runtime_error("RAND_bytes failed");
    std::string text;
    for (const unsigned char b : bytes)
        text.push_back(alphabet[b % alphabet.size()]);
    return text;
}

// Eight lowercase hex characters, the same length the channel password must have for
// DesKeyPair::FromText to succeed.
std::string HexKey()
{
    return RandomText(8, "0123456789abcdef");
}

// An existing file is truncated. The stream is checked only after close, so a failed final flush
// is reported as a runtime_error too.
void WriteFile(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Frees the PKCS#12 bundle with PKCS12_free when its unique_ptr leaves scope.
struct Pkcs12Deleter {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};

// The three channel values in the text forms the configuration stores: base64 signature, base64 of
// the DER PKCS#12 bundle, and the plain password.
struct GeneratedChannel {
    std::string signature, p12, password;
};

// An RSA key is slow to make; one relying party serves every installation of a test program.
const GeneratedChannel& ProcessChannel()
{
    // call_once runs the generation once per process, even when the first calls are concurrent; if
    // the lambda throws, the flag stays unset and the next call tries again.
    static std::once_flag once;
    static GeneratedChannel channel;
    std::call_once(once, [] {
        // Eight decimal digits, so the password is also usable as the first key of the language
        // pair in the constructor.
        channel.password = RandomText(8, "0123456789");
        // 256 random bytes encode to 4 * ceil(256 / 3) = 344 base64 characters.
        std::string signature(256, '\0');
        RAND_bytes(reinterpret_cast<unsigned char*>(signature.data()), 256);
        channel.signature = Base64Encode(signature);

        // No issuer is set, so MakeTestCertificate signs with this key and copies the subject into
        // the issuer name: a self-signed certificate.
        auto key = GenerateTestRsaKey(2048);
        TestCertificateRequest request;
        request.commonName = "externalRP";
        request.key = key.get();
        auto certificate = MakeTestCertificate(request);
        std::unique_ptr<PKCS12, Pkcs12Deleter> bundle(PKCS12_create(channel.password.c_str(), "externalRP", key.get(),
                                                                    certificate.get(), nullptr, 0, 0, 0, 0, 0));
        if (!bundle)
            throw std::runtime_error("PKCS12_create failed");
        // The call with a null buffer only measures the DER length. The second call writes into
        // the sized string through `out`, a separate pointer that i2d_PKCS12 advances, so `der`
        // keeps pointing at the start.
        const int length = i2d_PKCS12(bundle.get(), nullptr);
        std::string der(static_cast<size_t>(length), '\0');
        auto* out = reinterpret_cast<unsigned char*>(der.data());
        i2d_PKCS12(bundle.get(), &out);
        channel.p12 = Base64Encode(der);
    });
    return channel;
}

std::filesystem::path MakeTempRoot()
{
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder with owner-only access;
    // the edited pattern is the path returned.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrum-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

}  // namespace

// Unlike LogText, a file that cannot be read throws here instead of counting as empty.
std::string ReadTestFile(const std::filesystem::path& path)
{
    auto content = ReadFileContent(path);
    if (!content)
        throw std::runtime_error("cannot read " + path.string());
    return std::move(*content);
}

TestInstallation::TestInstallation() : TestInstallation(Options{})
{}

TestInstallation::TestInstallation(Options options) : m_root(MakeTempRoot())
{
    // An installation is made and ended between the steps of a test or of the gallery, while no
    // thread of the program reads its environment.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    if (const char* env = std::getenv("KESTRUM_MACHINE_CONFIG"))
        m_previousEnv = env;

    // Settings and language keys are new for every installation, while the channel is shared by
    // the process unless Options supplies it.
    m_settingsKey1 = HexKey();
    m_settingsKey2 = HexKey();
    m_langKey2 = HexKey();
    // If any channel value is missing, the generated set is fetched and only the missing values
    // are taken from it. ProcessChannel and its RSA key generation are skipped only when all three
    // are given.
    if (options.channelSignature.empty() || options.channelP12Base64.empty() || options.channelPassword.empty()) {
        const auto& generated = ProcessChannel();
        m_channelSignature = options.channelSignature.empty() ? generated.signature : options.channelSignature;
        m_channelP12 = options.channelP12Base64.empty() ? generated.p12 : options.channelP12Base64;
        m_channelPassword = options.channelPassword.empty() ? generated.password : options.channelPassword;
    } else {
        m_channelSignature = options.channelSignature;
        m_channelP12 = options.channelP12Base64;
        m_channelPassword = options.channelPassword;
    }
    m_settingsKeys = *DesKeyPair::FromText(m_settingsKey1, m_settingsKey2);
    // The language pair's first key is the channel password, as the installation's files expect.
    const auto langKeys = DesKeyPair::FromText(m_channelPassword, m_langKey2);
    if (!langKeys)
        throw std::invalid_argument("the channel password must have 8 characters");
    m_langKeys = *langKeys;

    // The program uses a data folder that nobody else can write, whatever the umask.
    std::filesystem::create_directories(DataFolder());
    // Sets the permissions to exactly owner read, write and execute, replacing whatever the umask
    // gave.
    std::filesystem::permissions(DataFolder(), std::filesystem::perms::owner_all);
    if (options.logsFolder) {
        std::filesystem::create_directories(LogsFolder());
        std::filesystem::permissions(LogsFolder(), std::filesystem::perms::owner_all);
    }
    std::filesystem::create_directories(InstallFolder() / "lang");
    std::filesystem::create_directories(MachineStoreFolder());
    // The configuration refers to the bundle by path under ChannelP12File, so the bundle is
    // written out here.
    WriteFile(m_root / "channel-p12.b64", m_channelP12);
    // Writes the folder paths created above and the keys chosen above, so it must come after both.
    WriteMachineConfig();

    const std::filesystem::path sources = std::filesystem::path(KESTRUM_SOURCE_DIR) / "resources" / "lang";
    // Texts from Options replace the project sources. Either way the text goes through
    // BuildLangContent, so a malformed line throws here.
    WriteLangSource(1033, options.englishSource ? *options.englishSource : ReadTestFile(sources / "kestrummgr_EN.txt"));
    WriteLangSource(1066,
                    options.vietnameseSource ? *options.vietnameseSource : ReadTestFile(sources / "kestrummgr_VI.txt"));

    // NOLINTNEXTLINE(concurrency-mt-unsafe): as above
    ::setenv("KESTRUM_MACHINE_CONFIG", MachineConfigFile().c_str(), 1);
    // Runs after setenv, so the data folder, language texts and defaults are recomputed from this
    // configuration.
    ResetProgramCaches();
}

TestInstallation::~TestInstallation()
{
    // As in the constructor: no thread of the program reads the environment meanwhile.
    // NOLINTBEGIN(concurrency-mt-unsafe)
    if (m_previousEnv)
        ::setenv("KESTRUM_MACHINE_CONFIG", m_previousEnv->c_str(), 1);
    else
        ::unsetenv("KESTRUM_MACHINE_CONFIG");
    // NOLINTEND(concurrency-mt-unsafe)
    ResetProgramCaches();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

// Static: it touches no installation state, only the program's four caches.
void TestInstallation::ResetProgramCaches()
{
    ResetDataFolderCacheForTesting();
    ResetLangTextCacheForTesting();
    ResetInstalledDefaultsForTesting();
    ForgetDecodedSettings();
}

std::filesystem::path TestInstallation::LangFile(int langId) const
{
    // Any id other than 1066 gives the English file.
    return InstallFolder() / "lang" / (langId == 1066 ? "kestrummgr_VI.lng" : "kestrummgr_EN.lng");
}

std::string TestInstallation::SettingsKeyText(int which) const
{
    // Any value other than 1 returns the second key.
    return which == 1 ? m_settingsKey1 : m_settingsKey2;
}

// Generated values come first, m_extraValues overwrite or add keys, and keys in m_removedValues
// are left out. std::map writes the lines sorted by key. Example: after SetMachineValue("Path",
// std::nullopt) the Path line is gone while every other line stays.
void TestInstallation::WriteMachineConfig() const
{
    std::map<std::string, std::string> values = {
        {"PathData", DataFolder().string()},      {"Path", InstallFolder().string()},
        {"SettingsKey1", m_settingsKey1},         {"SettingsKey2", m_settingsKey2},
        {"LangKey1", m_channelPassword},          {"LangKey2", m_langKey2},
        {"ChannelSignature", m_channelSignature}, {"ChannelP12File", (m_root / "channel-p12.b64").string()},
        {"ChannelPassword", m_channelPassword},   {"MachineStoreFolder", MachineStoreFolder().string()},
    };
    for (const auto& [key, value] : m_extraValues)
        values[key] = value;
    std::string text = "# Test installation\n";
    for (const auto& [key, value] : values)
        if (!m_removedValues.count(key))
            text.append(key).append("=").append(value).append("\n");
    WriteFile(MachineConfigFile(), text);
}

void TestInstallation::WriteLangSource(int langId, std::string_view utf8Source) const
{
    // BuildLangContent fills badLine when it fails, and the exception quotes that line number.
    size_t badLine = 0;
    const auto content = BuildLangContent(utf8Source, &badLine);
    if (!content)
        throw std::invalid_argument("language source line " + std::to_string(badLine) + " is malformed");
    WriteLangContent(langId, *content);
}

void TestInstallation::WriteLangContent(int langId, std::u16string_view content) const
{
    WriteFile(LangFile(langId), EncodeLangFile(m_langKeys, content));
}

void TestInstallation::WriteSettingsJson(std::string_view utf8Json) const
{
    WriteFile(SettingsFile(), EncodeSettingsText(m_settingsKeys, utf8Json));
}

std::optional<std::string> TestInstallation::ReadSettingsJson() const
{
    // A missing or unreadable file gives nullopt; otherwise the text is deciphered with the same
    // keys WriteSettingsJson uses.
    const auto content = ReadFileContent(SettingsFile());
    if (!content)
        return std::nullopt;
    return DecodeSettingsText(m_settingsKeys, *content);
}

std::string TestInstallation::LogText() const
{
    std::string all;
    // Logs/ is read first, then the data folder. Within a folder, files come in directory_iterator
    // order. A missing folder, for example with logsFolder false, only sets `ec` and adds nothing;
    // an unreadable file adds an empty text.
    for (const auto& folder : {LogsFolder(), DataFolder()}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.path().extension() == ".log")
                all += ReadFileContent(entry.path()).value_or(std::string());
    }
    return all;
}

std::size_t TestInstallation::LogCount(std::string_view text) const
{
    const std::string log = LogText();
    std::size_t count = 0;
    // The next search starts at at + 1, so overlapping matches count: "aa" in "aaa" counts 2.
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

void TestInstallation::SetMachineValue(const std::string& key, std::optional<std::string> value)
{
    // A value cancels an earlier removal, and nullopt cancels an earlier override. Either way the
    // file is rewritten and the caches are reset, so the program sees the change.
    if (value) {
        m_extraValues[key] = *value;
        m_removedValues.erase(key);
    } else {
        m_extraValues.erase(key);
        m_removedValues.insert(key);
    }
    WriteMachineConfig();
    ResetProgramCaches();
}
