#pragma once
// Helpers of the tool tests: run the built tessel-cli, local folders and
// file comparison that streams, so files of several GiB compare in little memory.
#include "support/FileBytes.h"
#include "support/ProcessRunner.h"
#include "support/PyFtpdServer.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace cli_tests
{

namespace fs = std::filesystem;

inline testing_support::ProcessResult Cli(std::vector<std::string> args)
{
    args.insert(args.begin(), TESSEL_CLI);
    return testing_support::ProcessRunner::Run(args, "", {{"TZ", "UTC0"}});
}

using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Bytes that differ from one position to the next, so a shifted, repeated or
// dropped block shows.
inline std::string Pattern(size_t size, unsigned seed = 1)
{
    std::string content(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& c : content)
    {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return content;
}

// The offset of the first byte that differs (or where the shorter file ends),
// -1 when the files are equal. Reads both in chunks.
inline std::int64_t FirstDifference(const fs::path& a, const fs::path& b)
{
    const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
    std::int64_t result = 0;
    if (fa >= 0 && fb >= 0)
    {
        constexpr size_t chunk = 4 << 20;
        std::vector<char> ba(chunk), bb(chunk);
        std::int64_t offset = 0;
        for (result = -2; result == -2;)
        {
            const ssize_t na = ::pread(fa, ba.data(), chunk, offset);
            const ssize_t nb = ::pread(fb, bb.data(), chunk, offset);
            if (na < 0 || nb < 0)
                result = offset;
            else if (na == 0 && nb == 0)
                result = -1;
            else
            {
                const ssize_t n = std::min(na, nb);
                if (std::memcmp(ba.data(), bb.data(), static_cast<size_t>(n)) != 0)
                    for (ssize_t i = 0; i < n && result == -2; ++i)
                        if (ba[static_cast<size_t>(i)] != bb[static_cast<size_t>(i)])
                            result = offset + i;
                if (result == -2 && na != nb)
                    result = offset + n;
                offset += n;
            }
        }
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return result;
}

inline std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// ftp://user:password@127.0.0.1:port, the base of every URL of a test.
inline std::string BaseUrl(const testing_support::PyFtpdServer& server)
{
    return "ftp://" + server.User() + ":" + server.Password() + "@127.0.0.1:" + std::to_string(server.Port());
}

} // namespace cli_tests
