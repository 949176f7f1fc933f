#include "target/emu_zuvo10/headless/check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "config/display.h"
#include "config/hardware.h"
#include "config/ini.h"
#include "config/language.h"
#include "config/model.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "config/voice.h"
#include "music.h"
#include "screen/128x64x1/font.h"
#include "target/common/emu/joystick_map.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "target/emu_zuvo10/headless/printable.h"
#include "util.h"

namespace {

enum class Kind { Model, Template, Layout, Tx, Hardware, Voice, Language, Display, Sound, Joystick };

constexpr const char *VOICE_FILES[] = {"filesystem/zuvo10/media/voice.ini", "media/voice.ini"};
constexpr const char *HARDWARE_FILES[] = {"filesystem/zuvo10/hardware.ini", "hardware.ini"};

// The firmware prints to the console (file descriptor 1); while a file is
// read that goes to `capture`, and what a line printed is handed on to
// `report`, the real standard output, with the file and line in front.
struct Check {
    FILE *report;
    FILE *capture;
    off_t read_pos;
    const char *file;
    int rejected;
    bool reported;
    // The enable-pin traces of a good hardware file are the transmitter's
    // log, not a diagnostic: what an accepted line prints is dropped.
    bool quiet_accepted;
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
    case INI_LINE_TOO_LONG:
        static_assert(INI_LINE_SIZE == 200);
        return "line longer than 199 characters";
    default:
        return "line rejected";
    }
}

// The messages quote the file's own text, which may hold anything.
void report_line(int line, const std::string &text)
{
    const std::string file = printable(chk.file, true);
    const std::string message = printable(text, true);
    if (line > 0)
        std::fprintf(chk.report, "%s:%d: %s\n", file.c_str(), line, message.c_str());
    else
        std::fprintf(chk.report, "%s: %s\n", file.c_str(), message.c_str());
    chk.reported = true;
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

void skip_output();

void on_line(int line, IniLineResult result)
{
    if (chk.quiet_accepted && result == INI_LINE_ACCEPTED) {
        skip_output();
        return;
    }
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

struct NamedKind {
    const char *name;
    Kind kind;
};
// Files the transmitter knows by their name, wherever they are kept.
constexpr NamedKind NAMED_FILES[] = {
    {"tx.ini", Kind::Tx},
    {"hardware.ini", Kind::Hardware},
    {"voice.ini", Kind::Voice},
    {"sound.ini", Kind::Sound},
    {"config.ini", Kind::Display},
    {"joystick.ini", Kind::Joystick},
};

// By the directory the file is in and its name, as the transmitter keeps
// them: a model directory decides before the name ("models/voice.ini" is a
// model).
Kind kind_of(const char *file)
{
    std::string path = file;
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string dir;
    if (slash != std::string::npos) {
        path.erase(slash);
        const std::size_t parent = path.rfind('/');
        dir = parent == std::string::npos ? path : path.substr(parent + 1);
    }
    if (same_text_nocase(dir.c_str(), "layout"))
        return Kind::Layout;
    if (same_text_nocase(dir.c_str(), "template"))
        return Kind::Template;
    if (same_text_nocase(dir.c_str(), "models"))
        return Kind::Model;
    if (same_text_nocase(dir.c_str(), "language") && starts_with_nocase(name.c_str(), "lang"))
        return Kind::Language;
    for (const NamedKind &n : NAMED_FILES) {
        if (same_text_nocase(name.c_str(), n.name))
            return n.kind;
    }
    return Kind::Model;
}

bool is_readable_file(const char *file)
{
    struct stat st;
    return stat(file, &st) == 0 && !S_ISDIR(st.st_mode) && access(file, R_OK) == 0;
}

// Every font the theme names must be there beside it, as "NAME.fon".
int read_theme(const char *file)
{
    FONT_Reset();
    CONFIG_SetDisplayDefaults();
    const int result = CONFIG_IniParse(file, display::ini_handler, &Display);
    std::string dir = file;
    const std::size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "" : dir.substr(0, slash + 1);
    for (const char *name : FontNames) {
        if (!*name)
            continue;
        const std::string font = dir + name + ".fon";
        if (!is_readable_file(font.c_str()))
            std::printf("Font file missing: %s\n", font.c_str());
    }
    FONT_Reset();
    return result;
}

// The slots in use of the data directory that holds `file` (its models/
// beside it), as the transmitter counts them.
int model_slots_beside(const char *file)
{
    std::string dir = file;
    const std::size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "" : dir.substr(0, slash + 1);
    int count = 0;
    char name[model_file::MODEL_PATH_SIZE];
    while (count < MAX_MODEL_SLOTS) {
        model_file::get_model_file(name, static_cast<u8>(count + 1));
        if (!is_readable_file((dir + name).c_str()))
            break;
        ++count;
    }
    return count;
}

// Loading compacts the mixer list after the file is read.
int read_model(const char *file)
{
    const int result = CONFIG_ReadModelFile(file, &Model);
    if (result >= 0)
        CONFIG_ReportDroppedMixers(&Model);
    return result;
}

int read_as_loading_would(const char *file, Kind kind)
{
    switch (kind) {
    case Kind::Tx:
        tx::set_model_slots(model_slots_beside(file));
        return CONFIG_IniParse(file, tx::ini_handler, &Transmitter);
    case Kind::Hardware:
        chk.quiet_accepted = true;
        return CONFIG_IniParse(file, hardware::ini_handler, &Transmitter);
    case Kind::Voice:
        CONFIG_VoiceReset();
        return CONFIG_IniParse(file, voice::ini_handler, nullptr);
    case Kind::Language: {
        // Not key lines: every message it prints is a fault of the file.
        const int result = CONFIG_ReadLangFile(file) ? 0 : -1;
        CONFIG_ResetLanguage();
        return result;
    }
    case Kind::Display:
        return read_theme(file);
    case Kind::Sound:
        return MUSIC_CheckFile(file);
    case Kind::Joystick: {
        JoystickMap map = JOYMAP_Defaults();
        return JOYMAP_Read(file, &map, nullptr);
    }
    case Kind::Layout:
        clear_model(1);
        return CONFIG_ReadLayoutFile(file, &Model);
    case Kind::Template:
        clear_model(1);
        clear_model(0);
        return read_model(file);
    case Kind::Model:
        break;
    }
    clear_model(1);
    return read_model(file);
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

// The record as the transmitter starts with it: its defaults and, unless
// the checked file is the hardware file itself, the radio modules of the
// data directory's hardware file (a model's protocol needs its module).
void load_transmitter(bool with_hardware)
{
    CONFIG_SetTxDefaults();
    if (!with_hardware)
        return;
    for (const char *path : HARDWARE_FILES) {
        if (is_readable_file(path)) {
            CONFIG_IniParse(path, hardware::ini_handler, &Transmitter);
            break;
        }
    }
}

// 0 when every line was accepted.
int check_file(const char *file)
{
    chk.file = file;
    chk.rejected = 0;
    chk.reported = false;
    chk.quiet_accepted = false;
    if (!is_readable_file(file)) {
        report_line(0, "cannot be read");
        return 1;
    }
    const Kind kind = kind_of(file);
    load_transmitter(kind != Kind::Hardware);
    skip_output();
    CONFIG_IniSetLineHook(on_line);
    const int result = read_as_loading_would(file, kind);
    CONFIG_IniSetLineHook(nullptr);
    pass_on_output(0);  // printed after the last line
    if (kind == Kind::Voice)
        load_voice_map();  // what the models after it are checked against
    if (result < 0) {
        report_line(0, "cannot be read");
        return 1;
    }
    return chk.rejected || chk.reported || result ? 1 : 0;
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
