// libFuzzer target: any bytes as a configuration file, read by the INI
// reader into a handler that checks what the reader promises, then by the
// model, layout, voice, settings, hardware and theme readers as loading
// does. Crashes, sanitizer
// reports and broken promises are findings.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/display.h"
#include "config/hardware.h"
#include "config/ini.h"
#include "config/model.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "config/voice.h"
#include "protocol/interface.h"
#include "screen/128x64x1/font.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

[[noreturn]] void broken(const char *what)
{
    std::fprintf(stderr, "fuzz_ini: %s\n", what);
    std::abort();
}

bool is_space(char c)
{
    return c && std::strchr(" \t\n\v\f\r", c);
}

// What every handler may rely on: the strings fit the reader's buffers,
// carry no NUL inside a line, and are trimmed.
int check_promises(void *, const char *section, const char *name, const char *value)
{
    if (std::strlen(section) >= static_cast<std::size_t>(INI_SECTION_SIZE))
        broken("section name longer than its buffer");
    const std::size_t name_len = std::strlen(name);
    const std::size_t value_len = std::strlen(value);
    if (name_len + value_len >= static_cast<std::size_t>(INI_LINE_SIZE))
        broken("key line longer than a line");
    if ((name_len && (is_space(name[0]) || is_space(name[name_len - 1]))) ||
        (value_len && (is_space(value[0]) || is_space(value[value_len - 1]))))
        broken("name or value not trimmed");
    if (CONFIG_IniLine() < 1)
        broken("no current line inside a handler");
    return value_len % 2 ? 1 : 0;  // exercise both answers
}

void parse(const std::uint8_t *data, std::size_t size, IniHandler handler, void *user)
{
    // The bytes are only read; fmemopen takes a non-const buffer.
    FILE *fh = fmemopen(const_cast<std::uint8_t *>(data), size, "r");
    if (!fh)
        return;
    const int result = ini_parse_file(fh, handler, user);
    std::fclose(fh);
    if (result < 0)
        broken("a readable stream reported as missing");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    HEADLESS_Install();
    // The readers' messages would drown the fuzzer's own output (stderr).
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0)
        dup2(null_fd, STDOUT_FILENO);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)  // fmemopen refuses an empty buffer
        return 0;
    parse(data, size, check_promises, nullptr);

    PROTOCOL_Reset();
    clear_model(1);
    parse(data, size, model_file::ini_handler, &Model);
    clear_model(1);
    parse(data, size, model_file::layout_ini_handler, &Model);

    CONFIG_VoiceReset();
    parse(data, size, voice::ini_handler, nullptr);

    CONFIG_SetTxDefaults();
    parse(data, size, tx::ini_handler, &Transmitter);
    parse(data, size, hardware::ini_handler, &Transmitter);

    FONT_Reset();
    CONFIG_SetDisplayDefaults();
    parse(data, size, display::ini_handler, &Display);
    return 0;
}
