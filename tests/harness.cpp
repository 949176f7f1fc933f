/*
 * Puts the emulated transmitter into a known state around each test and supplies ways to run
 * things and read what they produced. Firmware runs in-process: run_firmware() installs a
 * per-millisecond driver, and the exit hook throws ProgramExit to get back out of FirmwareMain().
 * The real program and shell tools run as child processes instead, and their output comes back as
 * strings. The callback is file-level state, so one firmware run can be active at a time.
 */
#include "harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // mkdtemp replaces the X's in place, so this must be a writable array, not a pointer to a
    // literal.
    char tmpl[] = "/tmp/zuvo10-test-XXXXXX";
    const char *p = mkdtemp(tmpl);
    if (!p)
        throw std::runtime_error("mkdtemp failed");
    path_ = p;
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempDir::write(const std::string &name, const std::string &text) const
{
    fs::path p = fs::path(path_) / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

void TempDir::mkdir(const std::string &name) const
{
    fs::create_directories(fs::path(path_) / name);
}

namespace {

std::function<void()> each_ms_fn;

void call_each_ms()
{
    if (each_ms_fn)
        each_ms_fn();
}

// Must not return to the firmware, which takes its exit as final; the exception unwinds to
// run_firmware().
[[noreturn]] void throw_exit(int status)
{
    throw ProgramExit{status};
}

}  // namespace

void Headless::SetUp()
{
    // Remembered so that a test may change directory; TearDown() goes back to it.
    cwd_ = fs::current_path();
    HEADLESS_Install();
    HEADLESS_SetExit(throw_exit);
    EMU_Reset();
}

void Headless::TearDown()
{
    each_ms_fn = nullptr;
    HEADLESS_SetDriver(nullptr);
    // The objects and registrations belong to the test that made them;
    // the registrations' list may hold records of the test's stack.
    EMU_Reset();
    fs::current_path(cwd_);
}

int Headless::run_firmware(std::function<void()> each_ms)
{
    // Stored before the driver is installed, so that the first emulated millisecond already
    // reaches the callback.
    each_ms_fn = std::move(each_ms);
    HEADLESS_SetDriver(call_each_ms);
    try {
        FirmwareMain();
    } catch (const ProgramExit &e) {
        HEADLESS_SetDriver(nullptr);
        return e.status;
    }
}

void Headless::run_ms(u32 ms)
{
    HEADLESS_Advance(ms);
}

void Headless::press(unsigned button)
{
    EMU_SetButton(button, true);
}

void Headless::release(unsigned button)
{
    EMU_SetButton(button, false);
}

std::string capture_console(const std::function<void()> &fn)
{
    // Text buffered earlier is pushed out first, or it would turn up in the capture.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    try {
        fn();
    } catch (...) {
        // The capture has to be ended before the exception, such as ProgramExit, travels on: gtest
        // allows one stdout capture at a time, so the next one would abort.
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
        throw;
    }
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string without_voice_init(const std::string &console)
{
    EXPECT_TRUE(console.ends_with(VOICE_INIT_LINES)) << console;
    // EXPECT_TRUE records the failure but carries on, and a console shorter than the expected
    // lines would make the subtraction below wrap around.
    if (!console.ends_with(VOICE_INIT_LINES))
        return console;
    return console.substr(0, console.size() - std::strlen(VOICE_INIT_LINES));
}

std::string lcd_picture(unsigned x, unsigned y, unsigned w, unsigned h)
{
    std::string s;
    for (unsigned row = y; row < y + h; row++) {
        for (unsigned col = x; col < x + w; col++)
            s += EMU_LcdPixel(col, row) ? '#' : '.';
        s += '\n';
    }
    return s;
}

std::string rows(std::initializer_list<const char *> lines)
{
    std::string s;
    for (const char *l : lines)
        s += std::string(l) + "\n";
    return s;
}

std::string lcd_picture()
{
    return lcd_picture(0, 0, LCD_WIDTH, LCD_HEIGHT);
}

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

ProgramRun run_program(const std::vector<std::string> &args, const std::string &input)
{
    // Files rather than pipes carry the streams, so the child cannot block on a full pipe while
    // the parent sits in waitpid().
    TempDir io;
    std::string in = io.path() + "/in", out = io.path() + "/out", err = io.path() + "/err";
    io.write("in", input);
    pid_t pid = fork();
    if (pid == 0) {
        int fd_in = open(in.c_str(), O_RDONLY);
        int fd_out = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fd_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd_in, 0);
        dup2(fd_out, 1);
        dup2(fd_err, 2);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(ZUVO_BINARY));
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(ZUVO_BINARY, argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffers the child
        // inherited from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal reads as 128 plus its number, so SIGKILL (9) gives 137. Both files are
    // read before `io` is destroyed.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), slurp(out), slurp(err)};
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

ToolRun run_shell(const std::string &cmd)
{
    ToolRun r{-1, {}};
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    std::size_t n;
    // Read to the end before pclose(), which waits for the command. popen passes on standard
    // output alone, so a caller who wants the error output must redirect it in `cmd`.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    const int status = pclose(p);
    if (status != -1 && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    return r;
}
