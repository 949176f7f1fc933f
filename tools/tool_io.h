// What the asset generators share: one error message kept for main() to
// print, and writing the output so that a failed run leaves no half file.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace tool {

inline std::string error_text;

inline bool fail(const std::string &message)
{
    error_text = message;
    return false;
}

// "-" is standard output; anything else is written beside the target and
// renamed over it.
inline bool write_output(const std::string &path, const std::string &bytes)
{
    if (path == "-") {
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        return std::cout.good() || fail("cannot write to standard output");
    }
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            const std::string why = std::strerror(errno);
            std::remove(tmp.c_str());
            return fail(tmp + ": cannot write: " + why);
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        std::remove(tmp.c_str());
        return fail(path + ": cannot replace: " + why);
    }
    return true;
}

}  // namespace tool
