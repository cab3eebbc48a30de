// bench-libs: kestrum_bench_support kestrum_credentials kestrum_test_installation kestrum_test_localservice kestrum_test_provider
// The credential synchronisation of a user with 100 credentials against the local signing
// service, as the main window runs it: the first run (empty stores and no stored credential:
// list, 100 details queries, every chain installed) beside its floor, the same requests made
// with one reused bare cpprestsdk client plus the whole-file writes the stores need (write,
// fsync, rename, fsync of the folder; two for each certificate a store takes); and a second
// run with nothing changed beside its floor, the bare list request plus one reading of the two
// "My" stores (every file read, every certificate parsed). Alternating rounds; prints the
// medians and the ratios.
//   bench_credential_sync [rounds]   (default 7)
#include <cpprest/http_client.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/gallery/installation/TestInstallation.h"
#include "bench/support/ProgramRun.h"
#include "bench/support/RunReportingErrors.h"
#include "bench/support/SignedIn.h"
#include "core/ConfigData.h"
#include "core/TextConversion.h"
#include "credentials/CredentialSync.h"
#include "platform/X509Certificate.h"
#include "service/ClientDescription.h"
#include "service/ServiceCall.h"
#include "tests/support/localservice/LocalService.h"

namespace fs = std::filesystem;
using web::json::value;

namespace {

using Clock = std::chrono::steady_clock;
using kestrum::bench::Median;

// The service holds this many credentials. The first run must store exactly this many, and the
// scan expects twice as many certificates, 200, across the user and machine "My" stores.
constexpr int kCredentials = 100;
constexpr char kUser[] = "bench.user";
constexpr char kPassword[] = "Demo@2024pw";

// The local service's user record: a username sign-in without a second factor, with credentials
// "cred-bench-1000" to "cred-bench-1099". Each has its own passphrase and a common name with
// non-ASCII letters.
value BenchUser()
{
    value user = value::object();
    user["userType"] = value::string("USERNAME");
    user["user"] = value::string(kUser);
    user["password"] = value::string(kPassword);
    user["twoFactorMethod"] = value::string("NONE");
    value owner = value::object();
    owner["fullName"] = value::string("Nguyễn Văn Bench");
    owner["email"] = value::string("bench@example.com");
    owner["phone"] = value::string("+84900000000");
    user["ownerInfo"] = owner;
    value credentials = value::array();
    for (int i = 0; i < kCredentials; ++i) {
        value c = value::object();
        c["credentialID"] = value::string("cred-bench-" + std::to_string(1000 + i));
        c["version"] = value::number(1);
        c["authMode"] = value::string("EXPLICIT");
        c["SCAL"] = value::number(2);
        c["multisign"] = value::number(1);
        c["remainingSigningCounter"] = value::number(500);
        c["authorizationEmail"] = value::string("bench@example.com");
        c["authorizationPhone"] = value::string("+84900000000");
        c["passphrase"] = value::string("Pass@bench" + std::to_string(i));
        c["commonName"] = value::string("Nguyễn Văn Bench " + std::to_string(i));
        credentials[static_cast<std::size_t>(i)] = c;
    }
    user["credentials"] = credentials;
    return user;
}

// The smallest owner a synchronisation run needs. Settings live only in memory, with
// `SettingsCopy` and `StoreSettings` reading and replacing them. The list refresh does nothing.
// Ending the dialog throws, so a run that tries to close its owner stops the bench instead of
// being timed as a success.
class Owner : public CredentialSyncOwner {
public:
    ConfigData settings;
    ConfigData SettingsCopy() override { return settings; }
    void StoreSettings(const ConfigData& stored) override { settings = stored; }
    void FillCertList() override {}
    void EndDialog(int code) override
    {
        throw std::runtime_error("the run ended its owner with " + std::to_string(code));
    }
};

// Wall time of one call on the steady clock, in seconds.
double Seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One whole-file write as a store makes it, without the store.
void WriteWhole(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    // The bytes go to a ".tmp" sibling, are synced, and are renamed over the target, so the file
    // is replaced whole. The folder is synced after the rename so that the rename itself reaches
    // the disk.
    const std::string temporary = path.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0)
        throw std::runtime_error("floor write failed");
    ::close(fd);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        throw std::runtime_error("floor rename failed");
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folder);
    ::close(folder);
}

// The whole file as bytes. A file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

namespace {

int Run(int argc, char** argv)
{
    // The only argument is the round count, read with `atoi`.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    TestInstallation installation;
    // Points the installation's provider setting at the test provider library, so the run installs
    // through it.
    installation.SetMachineValue("ProviderLibrary", std::string(KESTRUM_TEST_PROVIDER_LOADS));
    kestrum::test::LocalService service;
    value data = service.Data();
    // Replaces the service's users with the single bench user, so the list returns exactly its 100
    // credentials.
    data["users"] = value::array({BenchUser()});
    service.LoadData(data);

    // Signs in once. Every round starts from these settings: a valid access token and no stored
    // credential.
    const ConfigData settings = kestrum::bench::SignedIn(service, Utf8ToWide(kUser), Utf8ToWide(kPassword));
    const fs::path userStores = installation.DataFolder() / "CertificateStores";
    const fs::path machineStores = installation.MachineStoreFolder();

    // The requests of a first run, with one reused bare client.
    web::http::client::http_client bare(service.ServiceUrl());
    // The bare client sends the same bearer token and user agent as the program, so the service
    // treats both kinds of request alike.
    const std::string authorization = "Bearer " + WideToUtf8(settings.restAPI.accessToken);
    const std::string userAgent = WideToUtf8(BuildUserAgent());
    // Throws on any status other than 200, or on a non-zero "error" field. `at` also throws if the
    // reply has no "error" field at all.
    const auto post = [&](const std::string& path, const value& body) {
        web::http::http_request request(web::http::methods::POST);
        request.headers().set_content_type("application/json");
        request.headers().add("Authorization", authorization);
        request.headers().add("User-Agent", userAgent);
        request.set_request_uri(path);
        request.set_body(body.serialize(), "application/json");
        const auto reply = bare.request(request).get();
        value json = reply.extract_json().get();
        if (reply.status_code() != 200 || json.at("error").as_integer() != 0)
            throw std::runtime_error("bare request failed: " + path);
        return json;
    };
    // The request bodies come from the program's own builders, so the bare requests carry exactly
    // what the synchronisation sends.
    RestClientContext context = MakeRestClientContext(settings);
    const value listBody = context.BuildCredentialListBody();
    const auto bareList = [&] { return post("credentials/list", listBody); };

    // What the stores of a first run write: every file of a finished first run, written again.
    std::vector<std::pair<fs::path, std::vector<std::uint8_t>>> storeFiles;
    const fs::path floorFolder = installation.Root() / "floor";

    // Per-round samples: the first run, its bare requests and its store writes; then the unchanged
    // run, its bare list and its store scan.
    std::vector<double> first, firstRequests, firstWrites, again, againList, againScan;
    for (int round = 0; round < rounds; ++round) {
        // Clearing both store roots and recreating the machine folder makes every round a true
        // first run. Saving the fresh settings puts a file with no stored credential on disk.
        fs::remove_all(userStores);
        fs::remove_all(machineStores);
        fs::create_directories(machineStores);
        Owner owner;
        owner.settings = settings;
        if (!owner.settings.Save())
            throw std::runtime_error("cannot save the settings");
        // The run is checked afterwards; a count other than 100 stops the bench.
        first.push_back(Seconds([&] { CredentialSyncThread(owner, SyncOwnerKind::MainWindow); }));
        if (owner.settings.certStorage.size() != static_cast<std::size_t>(kCredentials))
            throw std::runtime_error("the first run stored " + std::to_string(owner.settings.certStorage.size()));

        firstRequests.push_back(Seconds([&] {
            const value list = bareList();
            for (const auto& cert : list.at("certs").as_array()) {
                // Each info request needs its own credential ID, so the shared context is copied
                // and changed per certificate in the list.
                RestClientContext info = context;
                info.credentialID = Utf8ToWide(cert.at("credentialID").as_string());
                post("credentials/info", info.BuildCredentialInfoBody());
            }
        }));
        // Captured once, from the first round's finished stores. Hidden files are skipped, and
        // paths are kept relative to the installation root, so every round rewrites the same set
        // under the floor folder.
        if (storeFiles.empty()) {
            for (const auto& root : {userStores, machineStores})
                for (const auto& item : fs::recursive_directory_iterator(root))
                    if (item.is_regular_file() && item.path().filename().string().front() != '.')
                        storeFiles.emplace_back(fs::relative(item.path(), installation.Root()), ReadAll(item.path()));
        }
        // Clearing the folder and creating the subfolders happen outside the timing, so only the
        // writes are measured.
        fs::remove_all(floorFolder);
        for (const auto& [relative, bytes] : storeFiles)
            fs::create_directories((floorFolder / relative).parent_path());
        firstWrites.push_back(Seconds([&] {
            for (const auto& [relative, bytes] : storeFiles)
                WriteWhole(floorFolder / relative, bytes);
        }));

        // Runs over the stores and settings the first run left, with nothing changed.
        again.push_back(Seconds([&] { CredentialSyncThread(owner, SyncOwnerKind::MainWindow); }));
        againList.push_back(Seconds([&] { bareList(); }));
        // Every file in both "My" folders is read, but only ".der" files are parsed. The count
        // must be 2 × 100 = 200.
        againScan.push_back(Seconds([&] {
            std::size_t parsed = 0;
            for (const auto& root : {userStores, machineStores})
                for (const auto& item : fs::directory_iterator(root / "My")) {
                    const auto bytes = ReadAll(item.path());
                    if (item.path().extension() == ".der")
                        parsed += ParseCertificateDer(bytes) != nullptr;
                }
            if (parsed != std::size_t{2} * kCredentials)
                throw std::runtime_error("the stores hold " + std::to_string(parsed) + " certificates");
        }));
    }

    // Each floor is the sum of its two medians. A first run of 450 ms against 200 ms of requests
    // plus 100 ms of writes prints a ratio of 1.50.
    const double requests = Median(firstRequests), writes = Median(firstWrites);
    const double list = Median(againList), scan = Median(againScan);
    std::printf("synchronisation of %d credentials, median of %d alternating rounds (%zu store files written)\n",
                kCredentials, rounds, storeFiles.size());
    std::printf("first run: %.1f ms, floor (bare requests %.1f ms + store writes %.1f ms) %.1f ms, ratio %.2f\n",
                Median(first) * 1e3, requests * 1e3, writes * 1e3, (requests + writes) * 1e3,
                Median(first) / (requests + writes));
    std::printf("run with nothing changed: %.1f ms, floor (bare list %.1f ms + one store scan %.1f ms) %.1f ms, "
                "ratio %.2f\n",
                Median(again) * 1e3, list * 1e3, scan * 1e3, (list + scan) * 1e3, Median(again) / (list + scan));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // `Run` is passed to the helper rather than called directly, so that the helper reports its
    // errors.
    return kestrum::bench::RunReportingErrors(Run, argc, argv);
}
