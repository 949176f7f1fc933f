// Text from files and scripts reaches the terminal only as printable text:
// a control character as \xNN and a backslash doubled, so that neither can
// act on the terminal nor pass for the other.
#pragma once

#include <cstdio>
#include <string>

// Bytes above 126 are escaped too, unless `keep_8bit` (texts such as
// translations are UTF-8).
inline std::string printable(const std::string &text, bool keep_8bit)
{
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7f || (c > 0x7f && !keep_8bit)) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}
