#include "target/emu_zuvo10/headless/check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "config/ini.h"
#include "config/model.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "config/voice.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

enum class Kind { Model, Template, Layout };

constexpr const char *VOICE_FILES[] = {"filesystem/zuvo10/media/voice.ini", "media/voice.ini"};

// The firmware prints to the console (file descriptor 1); while a file is
// read that goes to `capture`, and what a line printed is handed on to
// `report`, the real standard output, with the file and line in front.
struct Check {
    FILE *report;
    FILE *capture;
    off_t read_pos;
    const char *file;
    int rejected;
};
Check chk;

const char *reason(IniLineResult result)
{
    switch (result) {
    case INI_LINE_NO_BRACKET:
        return "no closing ']'";
    case INI_LINE_NO_SEPARATOR:
        return "no '=' or ':'";
    case INI_LINE_NUL:
        return "NUL byte in the line";
    default:
        return "line rejected";
    }
}

void report_line(int line, const std::string &text)
{
    if (line > 0)
        std::fprintf(chk.report, "%s:%d: %s\n", chk.file, line, text.c_str());
    else
        std::fprintf(chk.report, "%s: %s\n", chk.file, text.c_str());
}

// Hands on what the firmware printed since the last call, one report line
// for each console line. Returns whether there was anything.
bool pass_on_output(int line)
{
    std::fflush(stdout);
    std::string text;
    char buf[512];
    for (;;) {
        const ssize_t n = pread(fileno(chk.capture), buf, sizeof buf, chk.read_pos);
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
        chk.read_pos += n;
    }
    bool said = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start) {
            report_line(line, text.substr(start, end - start));
            said = true;
        }
        start = end + 1;
    }
    return said;
}

void on_line(int line, IniLineResult result)
{
    const bool said = pass_on_output(line);
    if (result == INI_LINE_ACCEPTED)
        return;
    ++chk.rejected;
    if (!said)
        report_line(line, reason(result));
}

void skip_output()
{
    std::fflush(stdout);
    struct stat st;
    if (fstat(fileno(chk.capture), &st) == 0)
        chk.read_pos = st.st_size;
}

bool same_nocase(const std::string &a, const char *b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i])
            return false;
    }
    return true;
}

// By the directory the file is in, as the transmitter keeps them.
Kind kind_of(const char *file)
{
    std::string path = file;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return Kind::Model;
    path.erase(slash);
    const std::size_t parent = path.rfind('/');
    const std::string dir = parent == std::string::npos ? path : path.substr(parent + 1);
    if (same_nocase(dir, "layout"))
        return Kind::Layout;
    if (same_nocase(dir, "template"))
        return Kind::Template;
    return Kind::Model;
}

int read_as_loading_would(const char *file, Kind kind)
{
    clear_model(1);
    if (kind == Kind::Layout)
        return CONFIG_ReadLayoutFile(file, &Model);
    if (kind == Kind::Template)
        clear_model(0);
    return CONFIG_ReadModelFile(file, &Model);
}

bool is_readable_file(const char *file)
{
    struct stat st;
    return stat(file, &st) == 0 && !S_ISDIR(st.st_mode) && access(file, R_OK) == 0;
}

// 0 when every line was accepted.
int check_file(const char *file)
{
    chk.file = file;
    chk.rejected = 0;
    if (!is_readable_file(file)) {
        report_line(0, "cannot be read");
        return 1;
    }
    skip_output();
    CONFIG_IniSetLineHook(on_line);
    const int result = read_as_loading_would(file, kind_of(file));
    CONFIG_IniSetLineHook(nullptr);
    pass_on_output(0);  // printed after the last line
    if (result < 0) {
        report_line(0, "cannot be read");
        return 1;
    }
    return chk.rejected || result ? 1 : 0;
}

// The clips that [voice] keys may name; what reading the map prints is the
// transmitter's business, not the checked file's.
void load_voice_map()
{
    CONFIG_VoiceReset();
    for (const char *path : VOICE_FILES) {
        if (is_readable_file(path)) {
            CONFIG_IniParse(path, voice::ini_handler, nullptr);
            break;
        }
    }
}

}  // namespace

int CHECK_Files(int count, const char *const *files)
{
    std::fflush(stdout);
    const int out = dup(STDOUT_FILENO);
    chk.report = out >= 0 ? fdopen(out, "w") : nullptr;
    chk.capture = std::tmpfile();
    if (!chk.report || !chk.capture || dup2(fileno(chk.capture), STDOUT_FILENO) < 0) {
        std::fprintf(stderr, "zuvo10: cannot capture the console for --check\n");
        return 2;
    }
    HEADLESS_Install();
    CONFIG_SetTxDefaults();
    load_voice_map();
    int status = 0;
    for (int i = 0; i < count; ++i) {
        if (check_file(files[i]))
            status = 1;
        std::fflush(chk.report);
    }
    std::fflush(stdout);
    dup2(out, STDOUT_FILENO);
    std::fclose(chk.report);
    std::fclose(chk.capture);
    return status;
}
