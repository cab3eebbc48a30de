/*
 * Reads whole files into strings with raw POSIX calls, and UniqueFd closes the descriptor on every
 * return. Both readers size the buffer from fstat plus one byte, so a read returning 0 ends the
 * loop without a resize. They grow the buffer only when it is full and retry reads interrupted by
 * EINTR. ReadRegularFileBounded adds checks before reading and caps growth at maxBytes + 1.
 */
#include "platform/FileContent.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

std::optional<std::string> ReadFileContent(const std::filesystem::path& path)
{
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const int fd = file.Get();
    if (fd < 0)
        return std::nullopt;
    // Read straight into a string of the file's size (and one byte more, so that the end shows
    // without growing it); files whose size the system does not tell (/proc) grow as they come.
    struct stat st {};
    const std::size_t told = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    // The buffer is at least 4096 bytes. A 10000-byte file gets 10001, its second read returns 0,
    // and the string is cut to 10000.
    std::string content(told + 1 > 4096 ? told + 1 : 4096, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == content.size())
            content.resize(content.size() * 2);
        const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    content.resize(used);
    return content;
}

std::optional<std::string> ReadRegularFileBounded(const std::filesystem::path& path, std::size_t maxBytes,
                                                  std::string* why)
{
    const auto fail = [why](std::string reason) -> std::optional<std::string> {
        if (why)
            *why = std::move(reason);
        return std::nullopt;
    };
    const auto failed = [&fail](const char* step) {
        // This reads errno when it is called, so it must come right after the failing call.
        return fail(std::string(step) + ": " + std::generic_category().message(errno));
    };
    // O_NOFOLLOW makes open fail on a link, and O_NONBLOCK keeps a FIFO at the path from blocking
    // the open before fstat rejects it.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid())
        return failed("open");
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0)
        return failed("stat");
    if (!S_ISREG(st.st_mode))
        return fail("not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        return fail("larger than " + std::to_string(maxBytes) + " bytes");
    // One byte more than the bound shows a file that grew meanwhile.
    std::string content(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == content.size()) {
            if (used > maxBytes)
                return fail("larger than " + std::to_string(maxBytes) + " bytes");
            // Example with maxBytes 100 and a file stated at 50 bytes that grew to 200: the 51
            // bytes fill, the buffer grows to min(102, 101) = 101, that fills too, and since 101 >
            // 100 the read fails.
            content.resize(std::min(content.size() * 2, maxBytes + 1));
        }
        const ssize_t n = ::read(file.Get(), content.data() + used, content.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed("read");
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    if (used > maxBytes)
        return fail("larger than " + std::to_string(maxBytes) + " bytes");
    content.resize(used);
    return content;
}
