/*
 * Maps icon indexes to places in four bitmap strips and runs the page that picks an icon for each
 * position of a toggle's switch. The strips are measured once, and the lookup, the total and the
 * grid all build on those counts. On the page, up and down choose the switch position, left and
 * right move the highlight, and pressing an icon writes it straight into the model. The icons
 * found on entry are copied first, so that the revert button can put them back.
 */
#include "pages/128x64x1/toggle_select.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "config/model_record.h"
#include "inputs.h"
#include "pages/128x64x1/main_layout.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "screen/128x64x1/lcd_draw.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct toggleselect_obj *const gui = &gui_objs.u.toggleselect;
struct toggle_select_page *const tp = &pagemem.u.toggle_select_page;

constexpr std::array<const char *, TGLICO_STRIPS> strip_files = {
    "media/toggle0.bmp", "media/toggle1.bmp", "media/toggle2.bmp", "media/toggle3.bmp"};
// Index 130 is 2 << 6 | 2: strip 2, icon 2. Six bits allow 64 icons per strip.
constexpr unsigned STRIP_SHIFT = 6;
constexpr unsigned ICON_MASK = 0x3f;
constexpr unsigned MAX_PER_STRIP = ICON_MASK + 1;

constexpr u16 POS_X = 0;
constexpr u16 POS_ICON_X = 10;
constexpr u16 POS_LABEL_W = 9;
constexpr u16 SEPARATOR_X = 20;
constexpr u16 GRID_X = 22;
constexpr u16 GRID_W = 106;
constexpr u16 ICON_PITCH = 12;
constexpr u8 GRID_ROW_HEIGHT = 12;
constexpr u16 REVERT_X = 78;
constexpr u16 REVERT_W = 50;

// Icons per strip, measured on first use and kept for the run.
struct Strips {
    bool measured;
    std::array<u8, TGLICO_STRIPS> count;
};
Strips strips;

const std::array<u8, TGLICO_STRIPS> &counts()
{
    if (!strips.measured) {
        // Set whether or not the files can be read, so a missing strip stays empty until
        // TGLICO_Reset() and is not looked up on each call.
        strips.measured = true;
        for (std::size_t s = 0; s < strip_files.size(); s++) {
            u16 w = 0, h = 0;
            // A missing strip holds no icons.
            const unsigned n = LCD_ImageDimensions(strip_files[s], &w, &h) ? w / TGLICO_WIDTH : 0;
            // Icons past the 64th could not be addressed by six bits. A strip 100 pixels wide
            // holds 100 / 8 = 12 icons; the remaining 4 pixels are ignored.
            strips.count[s] = static_cast<u8>(std::min(n, MAX_PER_STRIP));
        }
    }
    return strips.count;
}

// The index of icon k when all strips are counted in order; -1 past the end.
int icon_at(int k)
{
    // k runs without gaps, while the result carries the strip in its top bits. With 10 icons in
    // strip 0 and 5 in strip 1, k = 12 leaves 2 after the first strip and gives 1 << 6 | 2 = 66.
    for (unsigned s = 0; s < TGLICO_STRIPS; s++) {
        const int n = counts()[s];
        if (k < n)
            return static_cast<int>(s << STRIP_SHIFT) | k;
        k -= n;
    }
    return -1;
}

int toggle_source()
{
    if (tp->tglidx < 0 || tp->tglidx >= NUM_ELEMS)
        return 0;
    const unsigned src = SRC_NUM(Model.pagecfg2.elem[tp->tglidx].src);
    return src <= LAST_SRC ? static_cast<int>(src) : 0;
}

// Points into the model itself, so a write counts at once. tglidx must be in range;
// PAGE_ToggleEditInit() returns before using this when it is not.
u8 *icons()
{
    return Model.pagecfg2.elem[tp->tglidx].extra;
}

void show_position_icon(int pos)
{
    const struct ImageMap map = TGLICO_GetImage(icons()[pos]);
    GUI_ChangeImage(&gui->pos_img[pos], map.file, map.x_off, map.y_off);
}

void show_selected_position()
{
    for (int i = 0; i < tp->positions; i++) {
        // A copy is altered, so the shared tiny font keeps its own style. Going over all positions
        // also takes the inversion off the one selected before.
        struct LabelDesc desc = Display.font[TINY_FONT];
        desc.style = i == tp->selected ? LABEL_INVERTED : LABEL_NO_BOX;
        desc.align = ALIGN_CENTER;
        GUI_SetLabelDesc(&gui->pos_lbl[i], &desc);
    }
}

const char *pos_text_cb(guiObject_t *, const void *data)
{
    tfp_snprintf(tempstring, sizeof tempstring, "%d:", PAGE_DataIndex(data));
    return tempstring;
}

void icon_press_cb(guiObject_t *, s8 press_type, const void *data)
{
    if (press_type != PRESS_RELEASE)
        return;
    // The grid stored the strip-and-icon index in data, not the running number, so it goes into
    // the model as it is.
    icons()[tp->selected] = static_cast<u8>(PAGE_DataIndex(data));
    show_position_icon(tp->selected);
}

void revert_cb(guiObject_t *, const void *)
{
    std::memcpy(icons(), tp->tglicons, sizeof tp->tglicons);
    for (int i = 0; i < tp->positions; i++)
        show_position_icon(i);
}

const char *revert_text_cb(guiObject_t *, const void *)
{
    return _tr("Revert");
}

int grid_row_cb(int absrow, int relrow, int y, void *)
{
    if (relrow >= TGLICO_VISIBLE_ROWS)
        return 0;
    int made = 0;
    for (int col = 0; col < TGLICO_PER_ROW; col++) {
        const int idx = icon_at(absrow * TGLICO_PER_ROW + col);
        // Icons fill the grid without gaps, so the first missing one ends the row; the last row
        // may be shorter.
        if (idx < 0)
            break;
        const struct ImageMap map = TGLICO_GetImage(static_cast<u8>(idx));
        // Two columns clear of the separator, one row below the row's top:
        // room for the frame of a selected icon.
        GUI_CreateImageOffset(&gui->icon[relrow][col], static_cast<u16>(GRID_X + 2 + col * ICON_PITCH),
                              static_cast<u16>(y + 1), TGLICO_WIDTH, TGLICO_HEIGHT, map.x_off, map.y_off, map.file,
                              icon_press_cb, PAGE_IndexData(idx));
        made++;
    }
    return made;
}

guiObject_t *grid_obj_cb(int relrow, int col, void *)
{
    if (relrow < 0 || relrow >= TGLICO_VISIBLE_ROWS || col < 0 || col >= TGLICO_PER_ROW)
        return nullptr;
    return &gui->icon[relrow][col].header;
}

void move_highlight(bool forward)
{
    guiObject_t *sel = GUI_GetSelected();
    guiObject_t *next = forward ? GUI_GetNextSelectable(sel) : GUI_GetPrevSelectable(sel);
    if (next && next != sel)
        GUI_SetSelected(next);
}

unsigned toggle_action_cb(u32 buttons, unsigned flags, void *data)
{
    if (buttons & BUTTON_Bit(BUT_EXIT))
        return default_button_action_cb(buttons, flags, data);
    if (buttons & BUTTON_Bit(BUT_ENTER))
        return 0;
    const bool up = buttons & BUTTON_Bit(BUT_UP), down = buttons & BUTTON_Bit(BUT_DOWN);
    if (up || down) {
        if (flags & BUTTON_RELEASE) {
            const int n = tp->positions;
            // Adding n - 1 steps back without going below zero: with 3 positions, up from 0 gives
            // (0 + 2) % 3 = 2. The page sets positions to at least 2 before it installs this
            // callback, so n is not zero here.
            tp->selected = static_cast<u8>((tp->selected + (down ? 1 : n - 1)) % n);
            show_selected_position();
        }
        return 1;
    }
    const bool left = buttons & BUTTON_Bit(BUT_LEFT), right = buttons & BUTTON_Bit(BUT_RIGHT);
    if ((left || right) && (flags & (BUTTON_RELEASE | BUTTON_LONGPRESS)))
        move_highlight(right);
    return 1;
}

}  // namespace

struct ImageMap TGLICO_GetImage(u8 idx)
{
    // A u8 shifted right by 6 is 0 to 3, so strip stays inside the tables whatever index the model
    // holds.
    unsigned strip = idx >> STRIP_SHIFT, icon = idx & ICON_MASK;
    if (icon >= counts()[strip])
        strip = icon = 0;
    return {strip_files[strip], TGLICO_WIDTH, TGLICO_HEIGHT, static_cast<u16>(icon * TGLICO_WIDTH), 0};
}

int TGLICO_Count()
{
    int total = 0;
    for (u8 n : counts())
        total += n;
    return total;
}

int get_next_icon(int idx)
{
    unsigned strip = 0, icon = 0;
    if (idx >= 0) {
        strip = static_cast<unsigned>(idx) >> STRIP_SHIFT;
        // One past idx may be beyond the strip's end; the loop then goes on at icon 0 of the next
        // strip that has any. With 10 icons in strip 0, index 9 gives 64 if strip 1 is not empty.
        icon = (static_cast<unsigned>(idx) & ICON_MASK) + 1;
    }
    for (; strip < TGLICO_STRIPS; strip++, icon = 0) {
        if (icon < counts()[strip])
            return static_cast<int>(strip << STRIP_SHIFT | icon);
    }
    return -1;
}

void TGLICO_Select(guiObject_t *, const void *idx)
{
    const auto i = PAGE_DataIndex(idx);
    if (i < 0 || i >= NUM_ELEMS || !Model.pagecfg2.elem[i].src || SRC_NUM(Model.pagecfg2.elem[i].src) > LAST_SRC)
        return;
    PAGE_PushByID(PAGEID_TGLEDIT, static_cast<s8>(i));
}

void PAGE_ToggleEditInit(int page)
{
    *tp = toggle_select_page{};
    tp->tglidx = page;
    const int src = toggle_source();
    if (page < 0 || page >= NUM_ELEMS || !src) {
        // Only a toggle with a source has positions to give icons to.
        PAGE_ShowHeader("");
        return;
    }
    std::memcpy(tp->tglicons, icons(), sizeof tp->tglicons);
    // The upper limit bounds the loops over the position labels and images.
    tp->positions = static_cast<u8>(std::clamp(INPUT_NumSwitchPos(static_cast<unsigned>(src)), 2, TGLICO_MAX_POS));
    PAGE_SetActionCB(toggle_action_cb);
    INPUT_SourceNameAbbrevSwitch(tp->title, static_cast<unsigned>(src));
    const u16 top = Display.metrics.header_height;
    PAGE_ShowHeaderWithSize(tp->title, REVERT_X, top);
    GUI_CreateButtonPlateText(&gui->revert, REVERT_X, 0, REVERT_W, top, &Display.font[BUTTON_FONT], revert_text_cb,
                              revert_cb, nullptr);
    struct LabelDesc line = Display.font[DEFAULT_FONT];
    line.fill_color = line.outline_color = 0xffff;
    GUI_CreateRect(&gui->separator, SEPARATOR_X, top, 1, static_cast<u16>(LCD_HEIGHT - top), &line);
    for (int i = 0; i < tp->positions; i++) {
        // Same offset and pitch as the grid's icons, so each position lines up with a grid row.
        const auto y = static_cast<u16>(top + 1 + i * GRID_ROW_HEIGHT);
        GUI_CreateLabelBox(&gui->pos_lbl[i], POS_X, y, POS_LABEL_W, TGLICO_HEIGHT, &Display.font[TINY_FONT],
                           pos_text_cb, nullptr, PAGE_IndexData(i));
        const struct ImageMap map = TGLICO_GetImage(icons()[i]);
        GUI_CreateImageOffset(&gui->pos_img[i], POS_ICON_X, y, TGLICO_WIDTH, TGLICO_HEIGHT, map.x_off, map.y_off,
                              map.file, nullptr, nullptr);
    }
    show_selected_position();
    // Rounds up so that a partly filled row counts: at 8 icons a row, 17 icons take (17 + 7) / 8 =
    // 3 rows.
    const int rows = (TGLICO_Count() + TGLICO_PER_ROW - 1) / TGLICO_PER_ROW;
    const auto height = static_cast<u16>(std::min(LCD_HEIGHT - top, TGLICO_VISIBLE_ROWS * GRID_ROW_HEIGHT));
    GUI_CreateScrollable(&gui->scrollable, GRID_X, top, GRID_W, height, GRID_ROW_HEIGHT,
                         static_cast<u8>(std::min(rows, 255)), grid_row_cb, grid_obj_cb, nullptr, nullptr);
    if (guiObject_t *first = GUI_GetScrollableObj(&gui->scrollable, 0, 0))
        GUI_SetSelected(first);
}

void TGLICO_Reset()
{
    strips = Strips{};
}
