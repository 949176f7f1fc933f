/*
 * Saves the emulated screen as a PNG or PBM picture. The picture goes to a temporary file beside
 * the target, is flushed to disk, and is renamed over the target once every step has succeeded; on
 * failure the temporary file is removed and errno is kept for the caller.
 */
#include "target/emu_zuvo10/headless/lcd_file.h"

#include <png.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "target/common/emu/emulator.h"

namespace {

constexpr int PBM_ROW_BYTES = LCD_WIDTH / 8;

bool is_pbm(const char *path)
{
    const std::size_t n = std::strlen(path);
    return n >= 4 && strcasecmp(path + n - 4, ".pbm") == 0;
}

bool write_pbm(FILE *fp)
{
    if (std::fprintf(fp, "P4\n%d %d\n", LCD_WIDTH, LCD_HEIGHT) < 0)
        return false;
    for (int y = 0; y < LCD_HEIGHT; y++) {
        std::array<unsigned char, PBM_ROW_BYTES> row{};
        // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
        for (int x = 0; x < LCD_WIDTH; x++)
            if (EMU_LcdPixel(x, y))
                row[x / 8] |= 0x80 >> (x % 8);
        if (std::fwrite(row.data(), 1, row.size(), fp) != row.size())
            return false;
    }
    return true;
}

// libpng reports errors by longjmp, so nothing here owns a destructor.
bool write_png(FILE *fp, int scale)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // An error in any libpng call below comes back here with a nonzero value, so both structs are
    // freed in one place.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, static_cast<png_uint_32>(LCD_WIDTH * scale), static_cast<png_uint_32>(LCD_HEIGHT * scale), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Sized for the largest scale, so the caller must have checked the range first.
    png_byte row[LCD_WIDTH * LCD_FILE_MAX_SCALE];
    for (int y = 0; y < LCD_HEIGHT; y++) {
        // Repeats each pixel across: at scale 3, output columns 6 to 8 show LCD column 2. Writing
        // the row `scale` times below does the same downwards.
        for (int x = 0; x < LCD_WIDTH * scale; x++)
            row[x] = EMU_LcdPixel(x / scale, y) ? LCD_PIXEL_SET : LCD_PIXEL_CLEAR;
        for (int i = 0; i < scale; i++)
            png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Fills the stream, then makes sure it reached the disk.
bool write_stream(FILE *fp, bool pbm, int scale)
{
    // Cleared so that a failure which sets no errno can be told apart and reported as EIO.
    errno = 0;
    const bool ok = pbm ? write_pbm(fp) : write_png(fp, scale);
    if (!ok || std::fflush(fp) != 0 || fsync(fileno(fp)) != 0) {
        if (errno == 0)
            errno = EIO;
        return false;
    }
    return true;
}

}  // namespace

int EMU_WriteLcdFile(const char *path, int scale)
{
    if (!path || !*path || scale < 1 || scale > LCD_FILE_MAX_SCALE) {
        errno = EINVAL;
        return 0;
    }
    // Being in the target's directory keeps the rename within one file system, where it replaces
    // the target in one step.
    std::string tmp = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0)
        return 0;
    FILE *fp = fdopen(fd, "wb");
    if (!fp) {
        // close and unlink may change errno, so the cause is saved first.
        const int err = errno;
        close(fd);
        unlink(tmp.c_str());
        errno = err;
        return 0;
    }
    // mkstemp makes the file private; a picture is for anyone to read.
    fchmod(fd, 0644);
    bool ok = write_stream(fp, is_pbm(path), scale);
    int err = errno;
    // Closing can still report a write error; it counts only if nothing failed earlier, so the
    // first cause is kept.
    if (std::fclose(fp) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && std::rename(tmp.c_str(), path) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        errno = err;
        return 0;
    }
    return 1;
}
