// The host's entry point: reads the command line, installs a face and starts
// the firmware.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "target.h"
#include "target/common/emu/audio_log.h"
#include "target/common/emu/face.h"
#include "target/common/emu/spi.h"
#include "target/emu_zuvo10/headless/check.h"
#include "target/common/emu/wired.h"
#include "target/emu_zuvo10/headless/datalog_csv.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "target/emu_zuvo10/headless/script.h"
#include "target/emu_zuvo10/window/window.h"

namespace {

// Printed to stdout by --help and to stderr after a usage error. The scale range and default are
// written out here, not taken from the WINDOW_ constants, so a change to those or to an option in
// parse() has to be repeated in this text.
constexpr const char USAGE[] =
    "Usage: zuvo10 [-C DIR] [--rf-log FILE] [--audio-log FILE] [--usb-joystick] [--scale N]\n"
    "       zuvo10 [-C DIR] [--rf-log FILE] [--audio-log FILE] [--usb-joystick] --headless [--quiet]\n"
    "              [--script FILE]\n"
    "       zuvo10 [-C DIR] --check FILE...\n"
    "       zuvo10 [-C DIR] --datalog FILE\n"
    "The ZUVO 10 transmitter, emulated. Start it from the directory that\n"
    "contains filesystem/zuvo10.\n"
    "\n"
    "  -C DIR          change to DIR first, as if started there\n"
    "  --scale N       the window shows the LCD N times its size, 1...6\n"
    "                  (default 2)\n"
    "  --headless      run without window or sound, on a virtual clock, as\n"
    "                  fast as the machine allows\n"
    "  --quiet         with --headless: print none of the console lines of\n"
    "                  start-up, nothing until the script's first wait is over\n"
    "  --script FILE   with --headless: commands to run, one a line\n"
    "                  ('-' or no --script: standard input)\n"
    "  --rf-log FILE   write every packet handed to a transceiver to FILE,\n"
    "                  one line each: time in ms, chip, channel, power, bytes;\n"
    "                  and every PPM frame ('PPM', widths and sync in us) and\n"
    "                  USB joystick report ('USB', bytes)\n"
    "  --usb-joystick  with the USBHID protocol: appear to the desktop as a\n"
    "                  joystick (Linux uinput, /dev/uinput writable)\n"
    "  --audio-log FILE write every tone of the buzzer and every voice clip\n"
    "                  started to FILE, one line each: time in ms, then\n"
    "                  'tone', frequency (0: a rest), volume, length in ms, or\n"
    "                  'voice', clip number, label\n"
    "  --check FILE... read each file as the transmitter would and print each\n"
    "                  message as FILE:LINE: message; exit status 0 when\n"
    "                  every line was accepted and nothing printed, else 1.\n"
    "                  By name: tx.ini, hardware.ini, voice.ini, joystick.ini,\n"
    "                  language files (lang* in 'language'); by directory:\n"
    "                  templates ('template'), layouts ('layout'); any other\n"
    "                  a model\n"
    "  --datalog FILE  print the data log FILE (a datalog.bin) as CSV: per\n"
    "                  header record a line of column names (time_s and the\n"
    "                  logged items), then a row per record; exit status 1\n"
    "                  at a damaged record, after the rows before it\n"
    "  --help          this text\n"
    "  --version       the version\n";

// What parse() found on the command line. The strings point into argv and are not copied, which
// holds because argv lives as long as the process. A null pointer or a 0 means the option was not
// given.
struct Options {
    const char *dir = nullptr;
    bool headless = false;
    bool quiet = false;
    const char *script = nullptr;
    const char *rf_log = nullptr;
    bool usb_joystick = false;
    const char *audio_log = nullptr;
    // parse() refuses --check without a file, so 0 can stand for no --check at all.
    int check_count = 0;  // --check: the files are the rest of the line
    char **check_files = nullptr;
    const char *datalog = nullptr;
    int scale = 0;  // 0: the window's default
};

// Ends the program with status 2, so callers need no path for going on afterwards. `fmt` is used
// as a printf format with `arg` as its one argument: it must hold exactly one %s and no other
// conversion.
[[noreturn]] void usage_error(const char *fmt, const char *arg)
{
    std::fprintf(stderr, "zuvo10: ");
    std::fprintf(stderr, fmt, arg);
    std::fprintf(stderr, "\n%s", USAGE);
    std::exit(2);
}

// Moves the caller's `i` on to the value, so the loop in parse() does not read it again as an
// option. With "zuvo10 -C d", argc is 3 and i is 1: argv[2] is returned, i becomes 2 and the loop
// then ends. A value that itself begins with a dash is taken as it is.
const char *option_value(int argc, char **argv, int &i)
{
    if (i + 1 >= argc)
        usage_error("%s needs a value", argv[i]);
    return argv[++i];
}

// Reads the arguments from left to right, then refuses combinations that make no sense. A repeated
// option keeps its last value.
Options parse(int argc, char **argv)
{
    Options opt;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // Acts as soon as it is reached: a bad argument before it is still an error, while later
        // ones, and the combination checks below, are never looked at.
        if (!std::strcmp(a, "--help")) {
            std::fputs(USAGE, stdout);
            std::exit(0);
        } else if (!std::strcmp(a, "--version")) {
            std::printf("zuvo10 %s\n", ZUVO_VERSION);
            std::exit(0);
        } else if (!std::strcmp(a, "-C")) {
            opt.dir = option_value(argc, argv, i);
        } else if (!std::strcmp(a, "--headless")) {
            opt.headless = true;
        } else if (!std::strcmp(a, "--quiet")) {
            opt.quiet = true;
        } else if (!std::strcmp(a, "--script")) {
            opt.script = option_value(argc, argv, i);
        } else if (!std::strcmp(a, "--scale")) {
            const char *v = option_value(argc, argv, i);
            // The length test comes first and turns away "" and "10", so one digit is left to
            // compare and subtract: '3' - '0' gives 3.
            if (std::strlen(v) != 1 || v[0] < '0' + WINDOW_MIN_SCALE || v[0] > '0' + WINDOW_MAX_SCALE)
                usage_error("--scale needs a number of 1...6, not '%s'", v);
            opt.scale = v[0] - '0';
        } else if (!std::strcmp(a, "--rf-log")) {
            opt.rf_log = option_value(argc, argv, i);
        } else if (!std::strcmp(a, "--usb-joystick")) {
            opt.usb_joystick = true;
        } else if (!std::strcmp(a, "--datalog")) {
            opt.datalog = option_value(argc, argv, i);
        } else if (!std::strcmp(a, "--audio-log")) {
            opt.audio_log = option_value(argc, argv, i);
        } else if (!std::strcmp(a, "--check")) {
            if (i + 1 >= argc)
                usage_error("%s needs at least one FILE", a);
            // Everything after --check is a file name, even one that looks like an option, hence
            // the break. For "zuvo10 -C d --check a b", argc is 6 and i is 3: the files start at
            // argv[4] and the count is 6 - 3 - 1 = 2.
            opt.check_files = argv + i + 1;
            opt.check_count = argc - i - 1;
            break;
        } else {
            usage_error("unknown argument '%s'", a);
        }
    }
    // These checks wait until all arguments are read, so --script may come before --headless.
    if (opt.script && !opt.headless)
        usage_error("%s needs --headless", "--script");
    if (opt.quiet && !opt.headless)
        usage_error("%s needs --headless", "--quiet");
    if (opt.scale && (opt.headless || opt.check_count || opt.datalog))
        usage_error("%s is for the window only", "--scale");
    // --script and --quiet need no mention here or below: they were refused above unless
    // --headless is given, and --headless is refused here.
    if (opt.check_count && (opt.headless || opt.rf_log || opt.audio_log || opt.datalog || opt.usb_joystick))
        usage_error("%s runs alone (with -C DIR at most)", "--check");
    if (opt.datalog && (opt.headless || opt.rf_log || opt.audio_log || opt.usb_joystick))
        usage_error("%s runs alone (with -C DIR at most)", "--datalog");
    return opt;
}

// Gives standard input for no path or "-", otherwise the opened file. Never returns null: a file
// that cannot be opened ends the program with status 2.
FILE *open_script(const char *path)
{
    if (!path || !std::strcmp(path, "-"))
        return stdin;
    FILE *f = std::fopen(path, "r");
    if (!f) {
        std::fprintf(stderr, "zuvo10: cannot open script '%s': %s\n", path, std::strerror(errno));
        std::exit(2);
    }
    return f;
}

}  // namespace

int main(int argc, char **argv)
{
    Options opt = parse(argc, argv);
    // Comes before any file is opened, so relative names of logs, scripts, checked files and data
    // logs all count from DIR.
    if (opt.dir && chdir(opt.dir) != 0) {
        std::fprintf(stderr, "zuvo10: cannot change to '%s': %s\n", opt.dir, std::strerror(errno));
        return 2;
    }
    // The two file tools return their own exit status, before any log is opened or a face is
    // installed.
    if (opt.check_count)
        return CHECK_Files(opt.check_count, opt.check_files);
    if (opt.datalog)
        return DLOGCSV_Print(opt.datalog);
    // The logs are opened ahead of the script, whose power-on lines already run inside
    // SCRIPT_Start. A log that cannot be opened stops the program here.
    if (opt.rf_log && !RFLOG_Open(opt.rf_log)) {
        std::fprintf(stderr, "zuvo10: cannot write rf-log '%s': %s\n", opt.rf_log, std::strerror(errno));
        return 2;
    }
    if (opt.audio_log && !AUDIOLOG_Open(opt.audio_log)) {
        std::fprintf(stderr, "zuvo10: cannot write audio-log '%s': %s\n", opt.audio_log, std::strerror(errno));
        return 2;
    }
    // Without uinput it says so and the run goes on.
    if (opt.usb_joystick)
        USBJOY_Open("/dev/uinput");
    if (opt.headless) {
        HEADLESS_Install();
        FILE *script = open_script(opt.script);
        // Must precede SCRIPT_Start, or the power-on lines would run before the muting is set.
        EMU_MuteConsole(opt.quiet);  // the script ends it
        // The second argument only names the script in error messages: "-" stands for standard
        // input.
        SCRIPT_Start(script, opt.script && std::strcmp(opt.script, "-") ? opt.script : "-");
    } else {
        WINDOW_Install(opt.scale ? opt.scale : WINDOW_DEFAULT_SCALE);
    }
    // Comes last, when the face and the logs are in place.
    FirmwareMain();
}
