// Test helpers: the headless face with readable user actions, a scratch
// directory, and running the firmware's start-up in-process.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "common.h"

// Thrown where the program would end.
struct ProgramExit {
    int status;
};

// A directory of its own under /tmp, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // Writes `text` to `name` (relative to the directory), making parents.
    void write(const std::string &name, const std::string &text) const;
    void mkdir(const std::string &name) const;

private:
    std::string path_;
};

// Every test starts from a switched-off transmitter on the headless face:
// clock at 0, defaults in the records, no registrations.
class Headless : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the firmware from power-on, with `each_ms` asked before every
    // emulated millisecond, until the program ends; returns the status.
    int run_firmware(std::function<void()> each_ms);
    // Lets `ms` pass with only the clock and the tick.
    void run_ms(u32 ms);
    void press(unsigned button);
    void release(unsigned button);

private:
    std::string cwd_;
};

// What loading a model ends with on the console, with no PPM in use: the
// voice player's port and volume set up.
inline constexpr const char VOICE_INIT_LINES[] = "Voice: Initializing UART for extended-audio\n"
                                                 "Voice: Setting up UART for extended-audio\n"
                                                 "Voice: Setting external audio volume to 10\n";
// `console` without its VOICE_INIT_LINES at the end; a failure when they are
// not there.
std::string without_voice_init(const std::string &console);

// Output written to standard output (the console) while `fn` runs.
std::string capture_console(const std::function<void()> &fn);

// The LCD as 64 lines of 128 '#' and '.', each ending in '\n'.
std::string lcd_picture();
// The part of the LCD inside (x, y, w, h) in the same form.
std::string lcd_picture(unsigned x, unsigned y, unsigned w, unsigned h);
// A picture written as one string per row: the rows joined, each ending in '\n'.
std::string rows(std::initializer_list<const char *> lines);

// The whole of a file ("" when it cannot be read).
std::string read_file(const std::string &path);

// A shell command's exit status (-1 when it did not exit normally) and
// standard output.
struct ToolRun {
    int status;
    std::string output;
};
ToolRun run_shell(const std::string &cmd);

// Runs the zuvo10 program with `args`, `input` on standard input.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};
ProgramRun run_program(const std::vector<std::string> &args, const std::string &input);
