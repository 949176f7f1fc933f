/*
 * Runs a text script against the emulated transmitter. SCRIPT_Start runs lines up to the first one
 * that waits, then installs before_ms as the headless driver; each virtual millisecond calls it,
 * and when the current wait is used up it runs queued actions first and further lines after them.
 * Settings made early are applied at once and also stored for the two power-on hooks to replay.
 * One global state holds the running script, so there can be one at a time.
 */
#include "target/emu_zuvo10/headless/script.h"

#include <strings.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "buttons.h"
#include "config/language.h"
#include "gui/gui.h"
#include "inputs.h"
#include "mixer.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"
#include "target.h"
#include "telemetry.h"
#include "timer.h"
#include "target/common/emu/face.h"
#include "target/common/emu/emulator.h"
#include "target/common/emu/keys.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "target/emu_zuvo10/headless/lcd_file.h"
#include "target/emu_zuvo10/headless/printable.h"

namespace {

constexpr u32 TAP_MS = 100;
constexpr std::size_t MAX_LINE = 512;
constexpr std::size_t MAX_POWER_ON = 64;
// A command queues at most three actions, and run_until_wait reads the next line only when the
// queue is empty.
constexpr std::size_t MAX_QUEUE = 4;

enum class Act : u8 { Press, Release, KeyDown, KeyUp, Wait };

struct Action {
    Act act;
    // A button number, a key character or a time in milliseconds, depending on act.
    int arg;
};

// A control setting. Those made before power-on are replayed when the window
// opens; stick settings made before the sticks get their start places are
// replayed after that.
struct Setting {
    enum Kind : u8 { Button, Stick, Switch } kind;
    // A button number, a control number from EMU_ControlByName or an index into `switches`,
    // depending on kind. The value is a percentage for a stick and a position for a switch; a
    // button does not use it.
    int which;
    int value;
};

struct Script {
    FILE *in;
    std::string name;
    unsigned line;
    // Milliseconds still to pass before the next action or line; the script goes on when this is
    // 0.
    u32 wait_left;
    bool powered_on;
    bool sticks_placed;
    // A ring: queue_head is the oldest action, and the indexes wrap at MAX_QUEUE.
    std::array<Action, MAX_QUEUE> queue;
    std::size_t queue_head, queue_len;
    std::array<Setting, MAX_POWER_ON> power_on;
    std::size_t power_on_len;
    std::array<Setting, MAX_POWER_ON> sticks;
    std::size_t sticks_len;
    std::string cwd;  // relative output paths are taken from here
};
Script sc;

// Bounds for a script that is not trusted (fuzzing): kept across runs.
struct Confinement {
    u32 end_ms;            // 0: no end but the script's own
    std::string lcd_file;  // "": lcd writes where it is told
};
Confinement confine;

// Ends the program with status 2, naming the script and the current line. Callers rely on it not
// returning and use the checked values straight after.
[[noreturn]] void fail_text(const std::string &message)
{
    std::fprintf(stderr, "%s:%u: %s\n", printable(sc.name, false).c_str(), sc.line,
                 printable(message, false).c_str());
    EMU_Face().stop_tick();
    EMU_Exit(2);
}

[[noreturn]] void fail(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fail(const char *fmt, ...)
{
    // Leaves room for a message that quotes a long line; vsnprintf cuts what does not fit.
    char message[2 * MAX_LINE];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    fail_text(message);
}

// What the script asks for is printed even while --quiet mutes start-up.
void out(const std::string &s)
{
    EMU_ConsoleWrite(s.data(), static_cast<int>(s.size()));
}

// ---- Parsing -------------------------------------------------------------

bool parse_int(const char *s, long min, long max, long *value)
{
    if (!*s)
        return false;
    // strtol reports overflow through errno and leaves an older value there on success, so it must
    // be cleared first. The *end test refuses trailing text such as "12x".
    errno = 0;
    char *end;
    long v = std::strtol(s, &end, 10);
    if (*end || errno || v < min || v > max)
        return false;
    *value = v;
    return true;
}

// A null pointer stands for a missing word and fails like a bad number.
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
    // 0 means not found. The language is switched back before fail can leave the function.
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

// Logical inputs follow the stick mode; physical names do not.
int need_stick(const char *name)
{
    if (!name)
        fail("an input name is missing");
    const int control = EMU_ControlByName(name);
    if (control < 0)
        fail("unknown input '%s' (%s)", name, EMU_CONTROL_NAMES);
    return control;
}

struct SwitchName {
    const char *name;
    EmuSwitch sw;
};
constexpr SwitchName switches[] = {
    {"RUD_DR", EMU_SW_RUD_DR}, {"ELE_DR", EMU_SW_ELE_DR}, {"AIL_DR", EMU_SW_AIL_DR},
    {"GEAR", EMU_SW_GEAR},     {"MIX", EMU_SW_MIX},       {"FMODE", EMU_SW_FMOD},
};

// Returns the index into `switches`, not the EmuSwitch value, so callers must look up the switch
// through the table.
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
        EMU_SetButton(static_cast<unsigned>(s.which), true);
        break;
    case Setting::Stick: {
        // Multiplied before dividing: 50 / 100 on its own would be 0 in integer arithmetic.
        EMU_SetStickValue(EMU_ControlStick(s.which), s.value * EMU_STICK_LIMIT / 100);
        break;
    }
    case Setting::Switch:
        EMU_SetSwitch(switches[s.which].sw, s.value);
        break;
    }
    // Ends the firmware's current sleep early, so that it can notice the change.
    HEADLESS_InputEvent();
}

void replay_power_on()
{
    for (std::size_t i = 0; i < sc.power_on_len; i++)
        apply(sc.power_on[i]);
}

void replay_sticks()
{
    // From here on stick settings are applied without being recorded.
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

// Before power-on a stick setting goes into both lists, because the window opening clears the
// controls and the start places then overwrite the sticks. Between the two hooks it goes into the
// stick list alone. In each case it is applied at once as well.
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
    // The new action goes behind the last one, wrapping round: with the head at 3 and one action
    // queued, it lands in slot (3 + 1) % 4 = 0.
    sc.queue[(sc.queue_head + sc.queue_len++) % MAX_QUEUE] = {act, arg};
}

void run_action(const Action &a)
{
    switch (a.act) {
    case Act::Press: EMU_SetButton(static_cast<unsigned>(a.arg), true); break;
    case Act::Release: EMU_SetButton(static_cast<unsigned>(a.arg), false); break;
    case Act::KeyDown:
        // The key is given as typed, in lower case, and with a flag for a capital: 'A' passes 'A',
        // 'a' and true.
        EMU_KeyDown(a.arg, std::tolower(a.arg), std::isupper(a.arg) != 0);
        break;
    case Act::KeyUp: EMU_KeyUp(a.arg, std::tolower(a.arg)); break;
    // Returns early because a wait changes no control and needs no input event.
    case Act::Wait: sc.wait_left = static_cast<u32>(a.arg); return;
    }
    HEADLESS_InputEvent();
}

// Prints `count` values on one line, parted by spaces. The first index is passed in because inputs
// count from 1 while channels and sources count from 0.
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

void write_lcd(const char *file, int scale)
{
    if (!file)
        fail("lcd needs a file name");
    // A confined file replaces the script's path whatever it says. Otherwise a relative path is
    // joined to the directory remembered at the start, so a later change of directory does not
    // move the output.
    std::string path = !confine.lcd_file.empty() ? confine.lcd_file : file[0] == '/' ? file : sc.cwd + "/" + file;
    if (!EMU_WriteLcdFile(path.c_str(), scale))
        fail("cannot write '%s': %s", path.c_str(), std::strerror(errno));
}

// ---- Telemetry and protocol -----------------------------------------------

// Telemetry names are matched and printed in English, whatever the language.
int need_telem_id(const char *name)
{
    char short_name[TELEM_STR_LEN];
    int found = 0;
    CONFIG_EnableLanguage(0);
    // Id 0 both starts and ends the walk, so it can also stand for not found. The first matching
    // name wins.
    for (int id = TELEMETRY_NextId(0); id && !found; id = TELEMETRY_NextId(id)) {
        if (!strcasecmp(name, TELEMETRY_ShortName(short_name, id)))
            found = id;
    }
    CONFIG_EnableLanguage(1);
    if (!found)
        fail("no telemetry value '%s' in the current family", name);
    return found;
}

void print_telem()
{
    char name[TELEM_STR_LEN];
    char value[TELEM_STR_LEN];
    std::string s;
    // The text is built while English is on and written after the language is restored.
    CONFIG_EnableLanguage(0);
    for (int id = TELEMETRY_NextId(0); id; id = TELEMETRY_NextId(id)) {
        s += TELEMETRY_ShortName(name, id);
        s += ": ";
        s += TELEMETRY_GetValueStr(value, id);
        s += '\n';
    }
    CONFIG_EnableLanguage(1);
    out(s);
}

// ---- Timers ----------------------------------------------------------------

void print_timers()
{
    char text[TIMER_STRING_SIZE];
    std::string s;
    for (u8 i = 0; i < NUM_TIMERS; i++) {
        s += TIMER_SetString(text, TIMER_GetValue(i));
        s += '\n';
    }
    out(s);
}

void describe(guiObject_t *obj, const char *indent, std::string &s)
{
    char line[MAX_LINE];
    GUI_DescribeObject(obj, line, sizeof line);
    s += indent;
    s += line;
    s += '\n';
}

// The objects on screen in list order, a list's row widgets indented under it.
void print_screen()
{
    std::string s;
    for (guiObject_t *obj = objHEAD; obj; obj = obj->next) {
        if (GUI_IsHidden(obj))
            continue;
        describe(obj, "", s);
        if (obj->Type != Scrollable)
            continue;
        for (guiObject_t *row = reinterpret_cast<guiScrollable_t *>(obj)->head; row; row = row->next)
            if (!GUI_IsHidden(row))
                describe(row, "  ", s);
    }
    out(s);
}

// The page shown: its id and title ("8 Model setup"); a page reached only
// from inside another has no title.
void print_page()
{
    const int id = PAGE_GetID();
    const char *title = id == PAGEID_MAIN ? _tr("Main page") : PAGE_GetName(id);
    std::string s = std::to_string(id);
    if (*title)
        s = s + ' ' + title;
    out(s + '\n');
}

void print_what(const char *what)
{
    constexpr const char *CHOICES = "lcd, screen, page, channels, inputs, raw, telem, timers";
    if (!strcasecmp(what, "lcd"))
        print_lcd();
    else if (!strcasecmp(what, "screen"))
        print_screen();
    else if (!strcasecmp(what, "page"))
        print_page();
    else if (!strcasecmp(what, "channels"))
        out(format_values(0, NUM_OUT_CHANNELS, [](int i) -> s32 { return EMU_Channel(i); }));
    else if (!strcasecmp(what, "inputs"))
        out(format_values(1, NUM_INPUTS, CHAN_ReadInput));
    else if (!strcasecmp(what, "raw"))
        out(format_values(0, NUM_SOURCES, [](int i) -> s32 { return EMU_Source(i); }));
    else if (!strcasecmp(what, "telem"))
        print_telem();
    else if (!strcasecmp(what, "timers"))
        print_timers();
    else
        fail("cannot print '%s' (%s)", what, CHOICES);
}

// ---- Lines ---------------------------------------------------------------

// A command and its words; some telemetry names have spaces ("g max X").
struct Words {
    std::array<const char *, 8> w{};
    std::size_t n = 0;
};

// Cuts the line in place and returns pointers into it, so the line must outlive the result. Words
// that are not there stay null.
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

void cmd_wait(const Words &w)
{
    // A wait of 0 does not stop run_until_wait, so the next line runs in the same millisecond.
    sc.wait_left = static_cast<u32>(need_int(w.w[1], 0, 1000000000, "MS"));
}

void cmd_press(const Words &w)
{
    set({Setting::Button, need_button(w.w[1]), 1});
}

void cmd_release(const Words &w)
{
    run_action({Act::Release, need_button(w.w[1])});
}

// Presses now and queues the rest: the hold time, the release, and a pause that parts it from the
// next command. A tap is down for 100 ms and the next line runs 200 ms after the press; a hold of
// 0 presses and releases within one millisecond.
void press_for(int button, long ms)
{
    run_action({Act::Press, button});
    enqueue(Act::Wait, static_cast<int>(ms));
    enqueue(Act::Release, button);
    enqueue(Act::Wait, TAP_MS);
}

void cmd_tap(const Words &w)
{
    press_for(need_button(w.w[1]), TAP_MS);
}

void cmd_hold(const Words &w)
{
    int b = need_button(w.w[1]);
    press_for(b, need_int(w.w[2], 0, 1000000000, "MS"));
}

void cmd_key(const Words &w)
{
    const char *k = w.w[1];
    // The cast matters because isgraph is undefined for negative values, which a plain char above
    // 127 may be.
    if (std::strlen(k) != 1 || !std::isgraph(static_cast<unsigned char>(k[0])))
        fail("key needs one character, not '%s'", k);
    run_action({Act::KeyDown, k[0]});
    enqueue(Act::Wait, TAP_MS);
    enqueue(Act::KeyUp, k[0]);
    enqueue(Act::Wait, TAP_MS);
}

void cmd_input(const Words &w)
{
    int stick = need_stick(w.w[1]);
    set({Setting::Stick, stick, static_cast<int>(need_int(w.w[2], -100, 100, "PERCENT"))});
}

void cmd_switch(const Words &w)
{
    // The switch must be known first, as its number of positions sets the upper bound: three
    // positions allow 0 to 2.
    int sw = need_switch(w.w[1]);
    set({Setting::Switch, sw, static_cast<int>(need_int(w.w[2], 0, EMU_SwitchPositions(switches[sw].sw) - 1, "POS"))});
}

void cmd_power(const Words &w)
{
    if (strcasecmp(w.w[1], "off"))
        fail("usage: power off");
    EMU_SetPowerSwitch(false);
    HEADLESS_InputEvent();
}

void cmd_lcd(const Words &w)
{
    const int scale = w.n > 2 ? static_cast<int>(need_int(w.w[2], 1, LCD_FILE_MAX_SCALE, "SCALE")) : 1;
    write_lcd(w.w[1], scale);
}

void cmd_print(const Words &w)
{
    print_what(w.w[1]);
}

// The model page's button: "Re-Init" for a protocol that binds on every
// start, else "Bind".
void cmd_bind(const Words &)
{
    if (PROTOCOL_AutoBindEnabled())
        PROTOCOL_Init(0);
    else
        PROTOCOL_Bind();
}

// As a receiver's report: the value in the family's stored units, marked
// updated. The name is every word but the last.
void cmd_telem(const Words &w)
{
    std::string name = w.w[1];
    // For "telem g max X 5" there are five words: the loop joins words 2 and 3 to "g", giving "g
    // max X", and the last word, 5, is the value.
    for (std::size_t i = 2; i + 1 < w.n; i++)
        name = name + ' ' + w.w[i];
    int id = need_telem_id(name.c_str());
    EMU_InjectTelemetry(id, static_cast<s32>(need_int(w.w[w.n - 1], INT32_MIN, INT32_MAX, "VALUE")));
}

// The supply voltage from now on, in mV.
void cmd_battery(const Words &w)
{
    EMU_SetVoltage(static_cast<unsigned>(need_int(w.w[1], 0, 65535, "MV")));
}

struct Command {
    const char *name;
    // run_line checks both limits before the call, so a handler may use the words up to its
    // minimum without testing for null.
    std::size_t min_words;  // with the command itself
    std::size_t max_words;
    const char *usage;
    void (*run)(const Words &w);
};
constexpr Command commands[] = {
    {"wait", 2, 2, "wait MS", cmd_wait},
    {"press", 2, 2, "press BUTTON", cmd_press},
    {"release", 2, 2, "release BUTTON", cmd_release},
    {"tap", 2, 2, "tap BUTTON", cmd_tap},
    {"hold", 3, 3, "hold BUTTON MS", cmd_hold},
    {"key", 2, 2, "key CHAR", cmd_key},
    {"input", 3, 3, "input NAME PERCENT", cmd_input},
    {"switch", 3, 3, "switch NAME POS", cmd_switch},
    {"power", 2, 2, "power off", cmd_power},
    {"lcd", 2, 3, "lcd FILE [SCALE]", cmd_lcd},
    {"print", 2, 2, "print lcd|screen|page|channels|inputs|raw|telem|timers", cmd_print},
    {"bind", 1, 1, "bind", cmd_bind},
    {"telem", 3, 8, "telem NAME VALUE", cmd_telem},
    {"battery", 2, 2, "battery MV", cmd_battery},
};

// Changes the text it is given. A '#' starts a comment anywhere, even inside a word, and a line
// left empty does nothing.
void run_line(char *line)
{
    if (char *hash = std::strchr(line, '#'))
        *hash = 0;
    Words words = split(line);
    if (!words.n)
        return;
    for (const Command &c : commands) {
        if (strcasecmp(words.w[0], c.name))
            continue;
        if (words.n < c.min_words || words.n > c.max_words)
            fail("usage: %s", c.usage);
        c.run(words);
        return;
    }
    fail("unknown command '%s'", words.w[0]);
}

// Reads and runs one line; false at the end of the script. A NUL would
// end the text early and hide the rest of the line, so it makes the line
// bad; only a carriage return at the very end is a line end.
bool next_line()
{
    char line[MAX_LINE];
    std::size_t len = 0;
    bool nul = false;
    int c = std::fgetc(sc.in);
    if (c == EOF)
        return false;
    // Counted before the line is read, so that messages about it carry its own number.
    sc.line++;
    for (; c != EOF && c != '\n'; c = std::fgetc(sc.in)) {
        // One byte is kept for the terminator, so a line holds at most 511 characters.
        if (len == sizeof(line) - 1)
            fail("line too long");
        nul = nul || c == '\0';
        line[len++] = static_cast<char>(c);
    }
    // Passed as a string with its length, since a printf format would stop at the NUL; printable
    // then shows it as \x00.
    if (nul)
        fail_text("NUL byte in the line: '" + std::string(line, len) + "'");
    if (len && line[len - 1] == '\r')
        len--;
    line[len] = 0;
    run_line(line);
    return true;
}

// Runs lines until one lets time pass. False at the end of the script.
bool run_until_wait()
{
    while (!sc.wait_left) {
        // Queued actions go before new lines, so the release of a tap comes before the command
        // that follows it.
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

void close_input()
{
    if (sc.in)
        std::fclose(sc.in);
    sc.in = nullptr;
}

void before_ms()
{
    // The first call marks power-on; settings made later are no longer stored for the window hook.
    sc.powered_on = true;
    if (!sc.wait_left)
        EMU_MuteConsole(false);  // --quiet: the first wait is over
    if ((confine.end_ms && HEADLESS_Now() >= confine.end_ms) || !run_until_wait()) {
        close_input();
        PWR_Shutdown();
    }
    // run_until_wait returns true only with at least 1 ms left, and this call uses up one: after
    // "wait 1" the next line runs at the next call.
    sc.wait_left--;
}

}  // namespace

// Takes over the stream: it is closed at the end of the script, by SCRIPT_End or by the next
// start. The previous stream must be closed before the state is reset, or its handle would be
// lost.
void SCRIPT_Start(FILE *in, const char *name)
{
    close_input();
    sc = Script{};
    sc.in = in;
    sc.name = name;
    char buf[4096];
    sc.cwd = getcwd(buf, sizeof(buf)) ? buf : ".";
    HEADLESS_SetPowerOnState(replay_power_on, replay_sticks);
    // Lines before the first wait run here, before power-on. The result can be ignored: if the
    // script has already ended, the first before_ms call meets the end again and shuts down.
    run_until_wait();
    HEADLESS_SetDriver(before_ms);
}

void SCRIPT_RunLine(const char *line)
{
    // Parsing writes into the text, so it works on a copy, cut to 511 characters if longer. A wait
    // or queued action left by the line is worked off by later driver calls.
    char copy[MAX_LINE];
    std::snprintf(copy, sizeof(copy), "%s", line);
    run_line(copy);
}

void SCRIPT_End()
{
    close_input();
    // Without this the next virtual millisecond would go on reading from the closed stream.
    HEADLESS_SetDriver(nullptr);
}

// Stays in force for later scripts until called again; 0 lifts the time limit, and a null or empty
// name lifts the fixed output file.
void SCRIPT_Confine(u32 end_ms, const char *lcd_file)
{
    confine.end_ms = end_ms;
    confine.lcd_file = lcd_file ? lcd_file : "";
}
