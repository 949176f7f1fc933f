// libFuzzer target: any bytes as an image file and as a font file, drawn
// and measured as the widgets do. Crashes, sanitizer reports and hangs are
// findings.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "screen/128x64x1/font.h"
#include "screen/128x64x1/lcd_draw.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

constexpr const char IMAGE[] = "fuzz.bmp";
constexpr const char FONT[] = "media/fuzz.fon";

bool write_file(const char *path, const std::uint8_t *data, std::size_t size)
{
    FILE *fh = std::fopen(path, "wb");
    if (!fh)
        return false;
    const bool ok = std::fwrite(data, 1, size, fh) == size;
    return std::fclose(fh) == 0 && ok;
}

void draw_image()
{
    u16 w = 0;
    u16 h = 0;
    LCD_ImageDimensions(IMAGE, &w, &h);
    LCD_ImageIsTransparent(IMAGE);
    LCD_DrawImageFromFile(10, 10, IMAGE);
    LCD_DrawWindowedImageFromFile(0, 0, IMAGE, 8, 11, 8, 0);
    LCD_DrawWindowedImageFromFile(120, 60, IMAGE, static_cast<s16>(w), static_cast<s16>(h), 0, 0);
}

void use_font()
{
    FONT_Reset();
    const u8 font = FONT_GetFromString("fuzz");
    LCD_SetFont(font);
    u16 w = 0;
    u16 h = 0;
    const char text[] = "Aj\n\xC3\xA9\xC2\xB0~ \xFF";
    LCD_GetStringDimensions(reinterpret_cast<const u8 *>(text), &w, &h);
    LCD_GetCharDimensions(0x2603, &w, &h);
    LCD_PrintStringXY(2, 2, text);
    LCD_PrintStringXY(120, 60, text);
    LCD_SetFont(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    HEADLESS_Install();
    // A scratch directory of its own: the files are rewritten every run.
    char dir[] = "/tmp/fuzz_media.XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0 || mkdir("media", 0700) != 0)
        std::abort();
    // The readers' messages would drown the fuzzer's own output (stderr).
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0)
        dup2(null_fd, STDOUT_FILENO);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (write_file(IMAGE, data, size))
        draw_image();
    if (write_file(FONT, data, size))
        use_font();
    return 0;
}
