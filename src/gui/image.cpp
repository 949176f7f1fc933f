// Images: a window of a BMP file, optionally pressable.
#include <cstring>

#include "gui/gui.h"
#include "screen/128x64x1/lcd_draw.h"
#include "util.h"

namespace {

// Shows a rectangular window of an image file and passes presses on it to a callback. Creation
// fills the record and keeps the file's path together with a checksum of the path text; drawing
// goes back to the file by that path. Both ways of changing the picture run through one
// compare-and-store step, so setting the same picture again causes no redraw. One of them keeps
// the box as it is, the other refits it to the new file.
constexpr u16 DARK = 0xFFFF;

guiImage_t *image_of(guiObject_t *obj)
{
    return reinterpret_cast<guiImage_t *>(obj);
}

const char *path_or_empty(const char *file)
{
    return file ? file : "";
}

// The checksum covers the characters of the path, not the contents of the file, so a file
// rewritten under the same name still counts as the same picture. `file` must not be null.
u32 path_crc(const char *file)
{
    return Crc(file, static_cast<u32>(std::strlen(file)));
}

void set_transparency(guiObject_t *obj, const char *file)
{
    if (LCD_ImageIsTransparent(file))
        obj->flags |= OBJ_TRANSPARENT;
    else
        obj->flags &= ~OBJ_TRANSPARENT;
}

// The box grown by one pixel on every side, cut at the screen's top and left
// edges so that unsigned coordinates do not wrap.
struct Margin {
    u16 x, y, w, h;
    bool left, top;  // whether the outer column / row is on the screen
};

// A box at x 5 with width 10 gives x 4 and width 12; at x 0 there is no column to the left, so it
// gives x 0 and width 11. The right and bottom edges are not cut here.
Margin margin_of(const guiBox &box)
{
    const bool left = box.x > 0, top = box.y > 0;
    return {static_cast<u16>(left ? box.x - 1 : 0), static_cast<u16>(top ? box.y - 1 : 0),
            static_cast<u16>(box.width + (left ? 2 : 1)), static_cast<u16>(box.height + (top ? 2 : 1)), left, top};
}

void draw_frame(const Margin &m)
{
    if (m.top)
        LCD_DrawFastHLine(m.x, m.y, m.w, DARK);
    LCD_DrawFastHLine(m.x, static_cast<u16>(m.y + m.h - 1), m.w, DARK);
    if (m.left)
        LCD_DrawFastVLine(m.x, m.y, m.h, DARK);
    LCD_DrawFastVLine(static_cast<u16>(m.x + m.w - 1), m.y, m.h, DARK);
}

// The address alone is not enough: a caller may write another name into the same buffer, and then
// only the checksum differs.
bool unchanged(const guiImage_t &image, const char *file, u32 crc, u16 x_off, u16 y_off)
{
    return image.file == file && image.crc == crc && image.x_off == x_off && image.y_off == y_off;
}

// Stores the new picture; false when it is the one shown already.
bool adopt(guiImage_t &image, const char *file, u16 x_off, u16 y_off)
{
    file = path_or_empty(file);
    const u32 crc = path_crc(file);
    if (unchanged(image, file, crc, x_off, y_off))
        return false;
    image.file = file;
    image.crc = crc;
    image.x_off = x_off;
    image.y_off = y_off;
    set_transparency(&image.header, file);
    return true;
}

}  // namespace

guiObject_t *GUI_CreateImageOffset(guiImage_t *image, u16 x, u16 y, u16 width, u16 height, u16 x_off,
                                   u16 y_off, const char *file, pressCb_t CallBack, const void *cb_data)
{
    guiObject_t *obj = &image->header;
    *image = guiImage{};
    file = path_or_empty(file);
    image->file = file;
    image->x_off = x_off;
    image->y_off = y_off;
    image->callback = CallBack;
    image->cb_data = cb_data;
    image->crc = path_crc(file);
    obj->box = {x, y, width, height};
    obj->Type = Image;
    set_transparency(obj, file);
    if (CallBack)
        obj->flags |= OBJ_SELECTABLE;
    connect_object(obj);
    return obj;
}

void GUI_DrawImage(guiObject_t *obj)
{
    const guiImage_t &image = *image_of(obj);
    const guiBox &box = obj->box;
    const Margin m = margin_of(box);
    // The cleared area includes the margin, so the frame of an earlier selected state disappears
    // when the image is drawn unselected.
    GUI_DrawBackground(m.x, m.y, m.w, m.h);
    LCD_DrawWindowedImageFromFile(box.x, box.y, image.file, static_cast<s16>(box.width),
                                  static_cast<s16>(box.height), image.x_off, image.y_off);
    if (obj == objSELECTED)
        draw_frame(m);
}

u8 GUI_TouchImage(guiObject_t *obj, struct touch *coords, s8 press_type)
{
    (void)coords;
    const guiImage_t &image = *image_of(obj);
    if (image.callback)
        image.callback(obj, press_type, image.cb_data);
    return 1;
}

void GUI_ChangeImage(guiImage_t *image, const char *file, u16 x_off, u16 y_off)
{
    if (adopt(*image, file, x_off, y_off))
        _GUI_Redraw(&image->header);
}

void GUI_ReplaceImage(guiImage_t *image, const char *file, u16 x_off, u16 y_off)
{
    if (!adopt(*image, file, x_off, y_off))
        return;
    guiBox &box = image->header.box;
    u16 w = 0, h = 0;
    // The window starts at the offsets, so it is what lies beyond them; a
    // file that cannot be measured keeps the old box.
    if (LCD_ImageDimensions(image->file, &w, &h)) {
        // A file 40 pixels wide shown from offset 32 leaves 8; an offset at or past the edge
        // leaves 0 instead of wrapping.
        w = static_cast<u16>(w > x_off ? w - x_off : 0);
        h = static_cast<u16>(h > y_off ? h - y_off : 0);
        // The strips that a smaller picture no longer covers are cleared while `box` still has the
        // old size. From height 20 to 12, that is 8 rows starting at y + 12.
        if (h < box.height)
            GUI_DrawBackground(box.x, static_cast<u16>(box.y + h), box.width, static_cast<u16>(box.height - h));
        if (w < box.width)
            GUI_DrawBackground(static_cast<u16>(box.x + w), box.y, static_cast<u16>(box.width - w), box.height);
        box.width = w;
        box.height = h;
    }
    _GUI_Redraw(&image->header);
}
