#include "platform/ProviderProbe.h"

#include "platform/ProgramStartCheck.h"

#include <dlfcn.h>
#include <elf.h>

#include <array>
#include <cstring>
#include <fstream>
#include <optional>

namespace {

// The part of an ELF header that decides whether this process's loader can take the image.
struct ImageKind {
    unsigned char elfClass = 0;
    unsigned char byteOrder = 0;
    std::uint16_t machine = 0;
    std::uint16_t type = 0;
};

std::optional<ImageKind> ReadImageKind(const std::filesystem::path& path)
{
    std::array<unsigned char, sizeof(Elf64_Ehdr)> header{};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(header.data()), 20))
        return std::nullopt;
    if (std::memcmp(header.data(), ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    ImageKind kind;
    kind.elfClass = header[EI_CLASS];
    kind.byteOrder = header[EI_DATA];
    // e_type and e_machine follow the identification bytes in every ELF class; the file's own
    // byte order is compared below, so reading them in ours is only meaningful when it matches.
    std::memcpy(&kind.type, header.data() + EI_NIDENT, sizeof kind.type);
    std::memcpy(&kind.machine, header.data() + EI_NIDENT + 2, sizeof kind.machine);
    return kind;
}

// A library this process can load is a shared object of our own class, byte order and machine.
bool IsLoadableImage(const std::filesystem::path& path)
{
    const std::optional<ImageKind> self = ReadImageKind("/proc/self/exe");
    const auto kind = ReadImageKind(path);
    if (!kind || !self)
        return false;
    return kind->elfClass == self->elfClass && kind->byteOrder == self->byteOrder && kind->machine == self->machine
           && kind->type == ET_DYN;
}

}  // namespace

ProviderProbeResult ProbeProviderLibrary(const std::filesystem::path& library)
{
    using Outcome = ProviderProbeResult::Outcome;
    if (library.empty())
        return {Outcome::LoadFailed, NTE_KEYSET_NOT_DEF, {}};
    std::error_code error;
    if (!library.is_absolute() || !std::filesystem::is_regular_file(library, error))
        return {Outcome::LoadFailed, NTE_PROV_DLL_NOT_FOUND, {}};
    if (std::optional<std::string> refusal = ProgramStartRefusal(library))
        return {Outcome::LoadFailed, NTE_PROVIDER_DLL_FAIL, std::move(*refusal)};
    if (!IsLoadableImage(library))
        return {Outcome::LoadFailed, NTE_BAD_SIGNATURE, {}};

    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return {Outcome::LoadFailed, NTE_PROVIDER_DLL_FAIL, {}};
    if (::dlclose(handle) != 0)
        return {Outcome::ReleaseFailed, NTE_FAIL, {}};
    return {Outcome::Loaded, 0, {}};
}
