#include "target/emu_zuvo10/headless/script.h"

#include <strings.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "buttons.h"
#include "config/language.h"
#include "inputs.h"
#include "mixer.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/common/emu/gui.h"
#include "target/common/emu/keys.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "target/emu_zuvo10/headless/lcd_file.h"

namespace {

constexpr u32 TAP_MS = 100;
constexpr std::size_t MAX_LINE = 512;
constexpr std::size_t MAX_POWER_ON = 64;
constexpr std::size_t MAX_QUEUE = 4;

enum class Act : u8 { Press, Release, KeyDown, KeyUp, Wait };

struct Action {
    Act act;
    int arg;
};

// A control setting. Those made before power-on are replayed when the window
// opens; stick settings made before the sticks get their start places are
// replayed after that.
struct Setting {
    enum Kind : u8 { Button, Stick, Switch } kind;
    int which;
    int value;
};

struct Script {
    FILE *in;
    std::string name;
    unsigned line;
    u32 wait_left;
    bool powered_on;
    bool sticks_placed;
    std::array<Action, MAX_QUEUE> queue;
    std::size_t queue_head, queue_len;
    std::array<Setting, MAX_POWER_ON> power_on;
    std::size_t power_on_len;
    std::array<Setting, MAX_POWER_ON> sticks;
    std::size_t sticks_len;
    std::string cwd;  // relative output paths are taken from here
};
Script sc;

[[noreturn]] void fail(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fail(const char *fmt, ...)
{
    std::fprintf(stderr, "%s:%u: ", sc.name.c_str(), sc.line);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    EMU_Face().stop_tick();
    EMU_Face().exit(2);
}

void out(const std::string &s)
{
    printstr(s.data(), static_cast<int>(s.size()));
}

// ---- Parsing -------------------------------------------------------------

bool parse_int(const char *s, long min, long max, long *value)
{
    if (!*s)
        return false;
    errno = 0;
    char *end;
    long v = std::strtol(s, &end, 10);
    if (*end || errno || v < min || v > max)
        return false;
    *value = v;
    return true;
}

long need_int(const char *s, long min, long max, const char *what)
{
    long v;
    if (!s || !parse_int(s, min, max, &v))
        fail("%s must be a number from %ld to %ld, not '%s'", what, min, max, s ? s : "");
    return v;
}

int need_button(const char *name)
{
    if (!name)
        fail("a button name is missing");
    // Buttons are named in English whatever the language.
    CONFIG_EnableLanguage(0);
    int found = 0;
    for (unsigned b = BUT_TRIM_LV_NEG; b < BUT_LAST && !found; b++) {
        if (strcasecmp(name, INPUT_ButtonName(b)) == 0)
            found = static_cast<int>(b);
    }
    CONFIG_EnableLanguage(1);
    if (!found)
        fail("unknown button '%s'", name);
    return found;
}

// The gui field of physical stick or knob 1...6.
int &stick_field(int physical)
{
    switch (physical) {
    case 1: return gui.aileron;
    case 2: return gui.elevator;
    case 3: return gui.throttle;
    case 4: return gui.rudder;
    case 5: return gui.aux4;
    default: return gui.aux5;
    }
}

// Logical inputs follow the stick mode; physical names do not.
int need_stick(const char *name)
{
    constexpr const char *logical[] = {"AIL", "ELE", "THR", "RUD", "AUX4", "AUX5"};
    if (!name)
        fail("an input name is missing");
    for (int i = 0; i < 6; i++) {
        if (strcasecmp(name, logical[i]) == 0)
            return -(i + 1);
    }
    for (int i = 0; i < NUM_STICKS; i++) {
        if (strcasecmp(name, tx_stick_names[i]) == 0)
            return i + 1;
    }
    fail("unknown input '%s' (AIL, ELE, THR, RUD, AUX4, AUX5, RIGHT_H, LEFT_V, RIGHT_V, LEFT_H)", name);
}

struct SwitchName {
    const char *name;
    int positions;
    int Gui::*counter;
};
constexpr SwitchName switches[] = {
    {"RUD_DR", 2, &Gui::rud_dr}, {"ELE_DR", 2, &Gui::ele_dr}, {"AIL_DR", 2, &Gui::ail_dr},
    {"GEAR", 2, &Gui::gear},     {"MIX", 3, &Gui::mix},       {"FMODE", 3, &Gui::fmod},
};

int need_switch(const char *name)
{
    if (!name)
        fail("a switch name is missing");
    for (std::size_t i = 0; i < std::size(switches); i++) {
        if (strcasecmp(name, switches[i].name) == 0)
            return static_cast<int>(i);
    }
    fail("unknown switch '%s' (RUD_DR, ELE_DR, AIL_DR, GEAR, MIX, FMODE)", name);
}

// ---- Effects -------------------------------------------------------------

void apply(const Setting &s)
{
    switch (s.kind) {
    case Setting::Button:
        gui.buttons |= BUTTON_Bit(static_cast<unsigned>(s.which));
        break;
    case Setting::Stick: {
        int physical = s.which > 0 ? s.which : static_cast<int>(MIXER_MapChannel(static_cast<unsigned>(-s.which)));
        // 11 positions, 20 % apart; other percentages go to the nearest.
        stick_field(physical) = (s.value + 110) / 20;
        break;
    }
    case Setting::Switch: {
        const SwitchName &sw = switches[s.which];
        gui.*sw.counter = s.value;
        if (sw.counter == &Gui::ail_dr)
            gui.dr = s.value;
        break;
    }
    }
    HEADLESS_InputEvent();
}

void replay_power_on()
{
    for (std::size_t i = 0; i < sc.power_on_len; i++)
        apply(sc.power_on[i]);
}

void replay_sticks()
{
    sc.sticks_placed = true;
    for (std::size_t i = 0; i < sc.sticks_len; i++)
        apply(sc.sticks[i]);
}

void record(std::array<Setting, MAX_POWER_ON> &list, std::size_t &len, const Setting &s)
{
    if (len == list.size())
        fail("too many settings before the transmitter is ready");
    list[len++] = s;
}

void set(const Setting &s)
{
    if (!sc.powered_on)
        record(sc.power_on, sc.power_on_len, s);
    if (s.kind == Setting::Stick && !sc.sticks_placed)
        record(sc.sticks, sc.sticks_len, s);
    apply(s);
}

void enqueue(Act act, int arg)
{
    sc.queue[(sc.queue_head + sc.queue_len++) % MAX_QUEUE] = {act, arg};
}

void run_action(const Action &a)
{
    switch (a.act) {
    case Act::Press: gui.buttons |= BUTTON_Bit(static_cast<unsigned>(a.arg)); break;
    case Act::Release: gui.buttons &= ~BUTTON_Bit(static_cast<unsigned>(a.arg)); break;
    case Act::KeyDown:
        EMU_KeyDown(a.arg, std::tolower(a.arg), std::isupper(a.arg) != 0);
        break;
    case Act::KeyUp: EMU_KeyUp(a.arg, std::tolower(a.arg)); break;
    case Act::Wait: sc.wait_left = static_cast<u32>(a.arg); return;
    }
    HEADLESS_InputEvent();
}

std::string format_values(int first, int count, s32 (*value)(int))
{
    std::string s;
    for (int i = first; i < first + count; i++) {
        if (i > first)
            s += ' ';
        s += std::to_string(value(i));
    }
    return s + '\n';
}

void print_lcd()
{
    std::string s;
    for (unsigned y = 0; y < LCD_HEIGHT; y++) {
        for (unsigned x = 0; x < LCD_WIDTH; x++)
            s += EMU_LcdPixel(x, y) ? '#' : '.';
        s += '\n';
    }
    out(s);
}

void print_what(const char *what)
{
    if (!what)
        fail("print what? (lcd, channels, inputs, raw)");
    if (!strcasecmp(what, "lcd"))
        print_lcd();
    else if (!strcasecmp(what, "channels"))
        out(format_values(0, NUM_OUT_CHANNELS, [](int i) -> s32 { return Channels[i]; }));
    else if (!strcasecmp(what, "inputs"))
        out(format_values(1, NUM_INPUTS, CHAN_ReadInput));
    else if (!strcasecmp(what, "raw"))
        out(format_values(0, NUM_SOURCES, [](int i) -> s32 { return raw[i]; }));
    else
        fail("cannot print '%s' (lcd, channels, inputs, raw)", what);
}

void write_lcd(const char *file)
{
    if (!file)
        fail("lcd needs a file name");
    std::string path = file[0] == '/' ? file : sc.cwd + "/" + file;
    if (!EMU_WriteLcdFile(path.c_str()))
        fail("cannot write '%s': %s", path.c_str(), std::strerror(errno));
}

// ---- Lines ---------------------------------------------------------------

struct Words {
    std::array<const char *, 4> w{};
    std::size_t n = 0;
};

Words split(char *line)
{
    Words words;
    char *save;
    for (char *tok = strtok_r(line, " \t", &save); tok; tok = strtok_r(nullptr, " \t", &save)) {
        if (words.n == words.w.size())
            fail("too many words");
        words.w[words.n++] = tok;
    }
    return words;
}

void expect_words(const Words &words, std::size_t n, const char *usage)
{
    if (words.n != n)
        fail("usage: %s", usage);
}

void run_line(char *line)
{
    if (char *hash = std::strchr(line, '#'))
        *hash = 0;
    Words words = split(line);
    if (!words.n)
        return;
    const char *cmd = words.w[0];
    const char *a1 = words.w[1];
    const char *a2 = words.w[2];
    if (!strcasecmp(cmd, "wait")) {
        expect_words(words, 2, "wait MS");
        sc.wait_left = static_cast<u32>(need_int(a1, 0, 1000000000, "MS"));
    } else if (!strcasecmp(cmd, "press")) {
        expect_words(words, 2, "press BUTTON");
        set({Setting::Button, need_button(a1), 1});
    } else if (!strcasecmp(cmd, "release")) {
        expect_words(words, 2, "release BUTTON");
        run_action({Act::Release, need_button(a1)});
    } else if (!strcasecmp(cmd, "tap") || !strcasecmp(cmd, "hold")) {
        bool tap = !strcasecmp(cmd, "tap");
        expect_words(words, tap ? 2 : 3, tap ? "tap BUTTON" : "hold BUTTON MS");
        int b = need_button(a1);
        long ms = tap ? TAP_MS : need_int(a2, 0, 1000000000, "MS");
        run_action({Act::Press, b});
        enqueue(Act::Wait, static_cast<int>(ms));
        enqueue(Act::Release, b);
        enqueue(Act::Wait, TAP_MS);
    } else if (!strcasecmp(cmd, "key")) {
        expect_words(words, 2, "key CHAR");
        if (std::strlen(a1) != 1 || !std::isgraph(static_cast<unsigned char>(a1[0])))
            fail("key needs one character, not '%s'", a1);
        run_action({Act::KeyDown, a1[0]});
        enqueue(Act::Wait, TAP_MS);
        enqueue(Act::KeyUp, a1[0]);
        enqueue(Act::Wait, TAP_MS);
    } else if (!strcasecmp(cmd, "input")) {
        expect_words(words, 3, "input NAME PERCENT");
        int stick = need_stick(a1);
        set({Setting::Stick, stick, static_cast<int>(need_int(a2, -100, 100, "PERCENT"))});
    } else if (!strcasecmp(cmd, "switch")) {
        expect_words(words, 3, "switch NAME POS");
        int sw = need_switch(a1);
        set({Setting::Switch, sw, static_cast<int>(need_int(a2, 0, switches[sw].positions - 1, "POS"))});
    } else if (!strcasecmp(cmd, "power")) {
        if (words.n != 2 || strcasecmp(a1, "off"))
            fail("usage: power off");
        gui.powerdown = 1;
        HEADLESS_InputEvent();
    } else if (!strcasecmp(cmd, "lcd")) {
        expect_words(words, 2, "lcd FILE");
        write_lcd(a1);
    } else if (!strcasecmp(cmd, "print")) {
        expect_words(words, 2, "print lcd|channels|inputs|raw");
        print_what(a1);
    } else {
        fail("unknown command '%s'", cmd);
    }
}

// Reads and runs one line; false at the end of the script.
bool next_line()
{
    char line[MAX_LINE];
    if (!std::fgets(line, sizeof(line), sc.in))
        return false;
    sc.line++;
    std::size_t len = std::strlen(line);
    if (len == sizeof(line) - 1 && line[len - 1] != '\n')
        fail("line too long");
    line[std::strcspn(line, "\r\n")] = 0;
    run_line(line);
    return true;
}

// Runs lines until one lets time pass. False at the end of the script.
bool run_until_wait()
{
    while (!sc.wait_left) {
        if (sc.queue_len) {
            Action a = sc.queue[sc.queue_head];
            sc.queue_head = (sc.queue_head + 1) % MAX_QUEUE;
            sc.queue_len--;
            run_action(a);
        } else if (!next_line()) {
            return false;
        }
    }
    return true;
}

void before_ms()
{
    sc.powered_on = true;
    if (!run_until_wait()) {
        std::fclose(sc.in);
        sc.in = nullptr;
        PWR_Shutdown();
    }
    sc.wait_left--;
}

}  // namespace

void SCRIPT_Start(FILE *in, const char *name)
{
    sc.in = in;
    sc.name = name;
    char buf[4096];
    sc.cwd = getcwd(buf, sizeof(buf)) ? buf : ".";
    HEADLESS_SetPowerOnState(replay_power_on, replay_sticks);
    run_until_wait();
    HEADLESS_SetDriver(before_ms);
}
