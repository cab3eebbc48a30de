#include "platform/ProviderProbe.h"
#include "tests/support/files/TempFolder.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ProviderProbeTest : public ::testing::Test {
protected:
    fs::path Write(const char* name, const std::vector<char>& bytes)
    {
        const fs::path path = m_folder / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // The loadable test library with its ELF machine field changed: a library for another machine.
    fs::path ForeignMachineLibrary()
    {
        std::ifstream in(KESTRUM_TEST_PROVIDER_LOADS, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::uint16_t machine = EM_S390;
        std::memcpy(bytes.data() + EI_NIDENT + 2, &machine, sizeof machine);
        return Write("foreign.so", bytes);
    }

    // The loadable test library, copied into a folder of its own with `mode`.
    fs::path LibraryInFolder(const char* name, mode_t mode)
    {
        const fs::path folder = m_folder / name;
        fs::create_directory(folder);
        fs::copy_file(KESTRUM_TEST_PROVIDER_LOADS, folder / "provider.so");
        ::chmod((folder / "provider.so").c_str(), 0755);
        ::chmod(folder.c_str(), mode);
        return folder / "provider.so";
    }

    TempFolder m_temp;
    const fs::path& m_folder = m_temp.path();
};

TEST_F(ProviderProbeTest, MapsEachRegistrationToTheProvidersErrorWord)
{
    using Outcome = ProviderProbeResult::Outcome;
    const std::string text = "not a library\n";
    struct Case {
        const char* name;
        fs::path library;
        Outcome outcome;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"loads", KESTRUM_TEST_PROVIDER_LOADS, Outcome::Loaded, 0},
        {"not registered", {}, Outcome::LoadFailed, NTE_KEYSET_NOT_DEF},
        {"missing file", m_folder / "missing.so", Outcome::LoadFailed, NTE_PROV_DLL_NOT_FOUND},
        {"relative path", fs::path(KESTRUM_TEST_PROVIDER_LOADS).filename(), Outcome::LoadFailed,
         NTE_PROV_DLL_NOT_FOUND},
        {"folder", m_folder, Outcome::LoadFailed, NTE_PROV_DLL_NOT_FOUND},
        {"not a library", Write("text.so", {text.begin(), text.end()}), Outcome::LoadFailed, NTE_BAD_SIGNATURE},
        {"other machine", ForeignMachineLibrary(), Outcome::LoadFailed, NTE_BAD_SIGNATURE},
        {"fails to load", KESTRUM_TEST_PROVIDER_UNRESOLVED, Outcome::LoadFailed, NTE_PROVIDER_DLL_FAIL},
        {"in a folder of ours", LibraryInFolder("ours", 0755), Outcome::Loaded, 0},
        {"in a folder others can write", LibraryInFolder("open", 0777), Outcome::LoadFailed, NTE_PROVIDER_DLL_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProviderProbeResult result = ProbeProviderLibrary(c.library);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.error, c.error);
    }
}

// A library that another user could replace is not loaded, and the probe says why.
TEST_F(ProviderProbeTest, ALibraryInAFolderThatAnotherUserCanChangeIsNotLoaded)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user (nobody)";
    const fs::path library = LibraryInFolder("theirs", 0777);
    ASSERT_EQ(::chown(library.parent_path().c_str(), 65534, 65534), 0);
    const ProviderProbeResult result = ProbeProviderLibrary(library);
    EXPECT_EQ(result.outcome, ProviderProbeResult::Outcome::LoadFailed);
    EXPECT_EQ(result.error, NTE_PROVIDER_DLL_FAIL);
    EXPECT_EQ(result.refusal, library.parent_path().string() + ": owned by user 65534");
}

}  // namespace
