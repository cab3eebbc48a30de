// kestrum-localservice: the local stand-in of the remote signing service and its identity
// provider. Prints its base address on the first line of standard output, then serves until
// SIGINT or SIGTERM. With --forget-trust, it serves nothing: it takes the test roots of state
// folders, and what was issued under them, out of the user's certificate stores. Usage in README.md.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <openssl/provider.h>
#include <openssl/sha.h>

#include "core/DataFolder.h"
#include "localservice/Base64Text.h"
#include "localservice/LocalServer.h"
#include "localservice/StateFolder.h"
#include "localservice/TrustRemoval.h"
#include "platform/CommandUsage.h"

namespace {

using namespace localservice;

struct Arguments {
    ServerOptions server;
    std::string dataFile;
    std::string relyingPartyFile;
    std::string tlsRootFile;
    std::string stateFolder;
};

const CommandUsage
    kUsage("kestrum-localservice",
           "Usage: kestrum-localservice [--port N] [--https] [--data FILE] [--relying-party FILE]\n"
           "                            [--tls-root-out FILE] [--state FOLDER]\n"
           "       kestrum-localservice --forget-trust STATE_FOLDER...\n"
           "\n"
           "A local stand-in of the remote signing service and its sign-on provider, on 127.0.0.1. Prints its\n"
           "base address on the first line of standard output, then serves until SIGINT or SIGTERM.\n"
           "With --forget-trust it serves nothing: it takes the test root of each state folder, with what was\n"
           "issued under it, out of the user's certificate stores.\n"
           "\n"
           "  --port N               the port (0, the default: a free one)\n"
           "  --https                HTTPS, with a server certificate of the service's own test root\n"
           "  --data FILE            users, credentials and settings to load (default: none)\n"
           "  --relying-party FILE   the relying party: read from FILE, or made and written there\n"
           "  --tls-root-out FILE    writes the test root certificate (PEM) there\n"
           "  --state FOLDER         what the service keeps from one run to the next\n"
           "  -h, --help             this text\n");

// Reads the command line into `args`; the exit status when the program ends here (its usage
// asked for, or a wrong use).
std::optional<int> ParseArguments(int argc, char** argv, Arguments& args)
{
    std::string port;
    const std::pair<std::string_view, std::string*> withValue[] = {{"--port", &port},
                                                                   {"--data", &args.dataFile},
                                                                   {"--relying-party", &args.relyingPartyFile},
                                                                   {"--tls-root-out", &args.tlsRootFile},
                                                                   {"--state", &args.stateFolder}};
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (CommandUsage::AsksForHelp(a))
            return kUsage.Help();
        if (a == "--https") {
            args.server.https = true;
            continue;
        }
        const auto* option = std::find_if(std::begin(withValue), std::end(withValue),
                                          [a](const auto& known) { return known.first == a; });
        if (option == std::end(withValue))
            return kUsage.Unrecognized(a);
        if (i + 1 >= argc)
            return kUsage.Refuse("option '" + std::string(a) + "' requires an argument");
        *option->second = argv[++i];
        if (option->second == &port) {
            char* end = nullptr;
            const long number = std::strtol(port.c_str(), &end, 10);
            if (port.empty() || *end != '\0' || number < 0 || number > 65535)
                return kUsage.Refuse("invalid port '" + port + "'");
            args.server.port = static_cast<int>(number);
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the whole text; the file gets the given mode when it is created.
bool WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && done == text.size();
}

// The relying party named by the file, or a new one written to it (so that an installation made
// for one run keeps working with the next).
std::optional<RelyingParty> RelyingPartyFor(const std::string& file, const TestPki& pki)
{
    if (!file.empty()) {
        if (auto text = ReadFileBounded(file, std::size_t{1024} * 1024)) {
            auto credentials = RelyingPartyCredentials::FromJson(web::json::value::parse(*text));
            if (!credentials)
                return std::nullopt;
            return RelyingParty::FromCredentials(std::move(*credentials));
        }
    }
    RelyingParty rp = RelyingParty::Generate(pki);
    // It holds the bundle and its password: readable by its owner only.
    if (!file.empty() && !WriteFile(file, rp.Credentials().ToJson().serialize(), 0600)) {
        std::cerr << "kestrum-localservice: cannot write " << file << "\n";
        return std::nullopt;
    }
    return rp;
}

// Names the data a saved state came from: a changed data file starts the data anew.
std::string DataOrigin(const std::string& dataText)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(dataText.data()), dataText.size(), digest);
    return HexUpper(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// The certificates a saved state holds, by credential identifier (DER).
std::map<std::string, std::string> SavedCertificates(const web::json::value& state)
{
    std::map<std::string, std::string> certificates;
    if (!state.has_object_field("certificates"))
        return certificates;
    for (const auto& [id, text] : state.at("certificates").as_object()) {
        if (!text.is_string())
            continue;
        if (auto der = Base64Decode(text.as_string()))
            certificates[id] = std::move(*der);
    }
    return certificates;
}

// Takes the test root of each state folder, with the intermediates and certificates issued under
// it, out of the certificate stores of the user's data folder, where the program put them.
int ForgetTrust(const std::vector<std::string>& stateFolders)
{
    if (stateFolders.empty())
        return kUsage.Refuse("option '--forget-trust' requires at least one state folder");
    try {
        // Every folder is read before anything is removed: a folder named wrongly removes nothing.
        std::vector<std::shared_ptr<const TestPki>> pkis;
        std::vector<X509*> roots;
        for (const std::string& folder : stateFolders) {
            pkis.push_back(StateFolder::SavedPki(folder));
            if (!pkis.back()) {
                std::cerr << "kestrum-localservice: " << folder
                          << " holds no test root (test-pki.pem): nothing removed\n";
                return 1;
            }
            roots.push_back(pkis.back()->Root());
        }
        const std::filesystem::path stores = FindDataFolder() / "CertificateStores";
        std::error_code error;
        if (!std::filesystem::is_directory(stores, error)) {
            std::cout << "No certificate stores in " << stores.parent_path().string() << ": nothing to remove\n";
            return 0;
        }
        const TrustRemoval removal = RemoveTrust(roots, stores);
        for (const StoredCertificate& certificate : removal.removed)
            std::cout << "removed " << certificate.store << "/" << certificate.thumbprint << "  " << certificate.subject
                      << "\n";
        std::cout << removal.removed.size() << (removal.removed.size() == 1 ? " certificate" : " certificates")
                  << " removed from " << stores.string() << "\n";
        for (const StoredCertificate& certificate : removal.namesakesLeft)
            std::cout << "left " << certificate.store << "/" << certificate.thumbprint << "  " << certificate.subject
                      << ": the same name, but not the root of a state folder named\n";
        if (!removal.failure.empty()) {
            std::cerr << "kestrum-localservice: " << removal.failure << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "kestrum-localservice: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "--forget-trust")
        return ForgetTrust(std::vector<std::string>(argv + 2, argv + argc));
    Arguments args;
    if (const auto status = ParseArguments(argc, argv, args))
        return *status;
    // Block the stop signals before any thread starts, so that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // Bundles made by older tools need the legacy provider.
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");

    try {
        std::string dataText;
        if (!args.dataFile.empty()) {
            const auto text = ReadFile(args.dataFile);
            if (!text) {
                std::cerr << "kestrum-localservice: cannot read " << args.dataFile << "\n";
                return 1;
            }
            dataText = *text;
        }
        std::optional<StateFolder> state;
        std::optional<web::json::value> saved;
        if (!args.stateFolder.empty()) {
            state.emplace(args.stateFolder);
            saved = state->LoadState();
        }
        const std::string origin = DataOrigin(dataText);
        DataSet data;
        if (saved && saved->has_string_field("origin") && saved->at("origin").as_string() == origin
            && saved->has_object_field("data")) {
            data = ParseDataSet(saved->at("data"));
        } else if (!dataText.empty()) {
            data = ParseDataSet(web::json::value::parse(dataText));
        }
        // Keys ahead for the relying party and the TLS server; the credentials' keys are made in
        // the background once the service listens.
        const std::size_t keysAhead = 1 + (args.server.https ? 1 : 0);
        const std::shared_ptr<const TestPki> pki =
            state ? state->LoadOrCreatePki(keysAhead) : std::make_shared<const TestPki>(keysAhead);
        const std::string relyingPartyFile =
            args.relyingPartyFile.empty() && state ? state->RelyingPartyFile().string() : args.relyingPartyFile;
        auto relyingParty = RelyingPartyFor(relyingPartyFile, *pki);
        if (!relyingParty) {
            std::cerr << "kestrum-localservice: unusable relying party file " << relyingPartyFile << "\n";
            return 1;
        }
        if (saved) {
            args.server.savedCertificates = SavedCertificates(*saved);
            if (saved->has_array_field("tokens"))
                args.server.savedTokens = saved->at("tokens");
        }
        if (state) {
            args.server.saveState = [&state](const std::string& text) { state->SaveState(text); };
            args.server.stateOrigin = origin;
        }
        if (!args.tlsRootFile.empty() && !WriteFile(args.tlsRootFile, CertificatePem(pki->Root()))) {
            std::cerr << "kestrum-localservice: cannot write " << args.tlsRootFile << "\n";
            return 1;
        }
        LocalServer server(pki, *relyingParty, std::move(data), args.server);
        std::cout << server.BaseUrl() << std::endl;

        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception& e) {
        std::cerr << "kestrum-localservice: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
