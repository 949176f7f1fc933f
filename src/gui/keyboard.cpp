// The on-screen keyboard: three layouts of four rows, a highlighted key moved
// by the navigation buttons, and the text line at the top.
#include "gui/keyboard.h"

#include <array>
#include <cstring>
#include <string_view>

#include "music.h"
#include "screen/128x64x1/font.h"
#include "screen/128x64x1/lcd_draw.h"

namespace {

// Key codes below 32; every printable character stands for itself.
constexpr u8 KEY_SPECIAL = 1;  // to the special characters
// Mode keys share one cell at the left of the bottom row, one in each text layout.
constexpr u8 KEY_LETTERS = 2;  // back to the letters
constexpr u8 KEY_DONE = 6;
constexpr u8 KEY_DEL = 8;
constexpr u8 KEY_CAPS = 9;
// Also the border between the two kinds of key: codes below it are function keys, with colours of
// their own and no part in centring a row.
constexpr u8 KEY_SPACE = 32;

constexpr const char mix_str[] = ".?12";
constexpr const char char_str[] = "ABC";
constexpr const char done_str[] = "DONE";
constexpr const char del_str[] = "DEL";
constexpr const char caps_str[] = "CAP";
constexpr const char space_str[] = " ";

constexpr int ROWS = 4;
using Layout = std::array<std::string_view, ROWS>;

// The escapes are the key codes above, and the position in a string is the key's column. A hex
// escape takes in every hex digit that follows it, so a code can stand before Z but not directly
// before a digit or a letter from A to F.
constexpr Layout alpha = {"QWERTYUIOP", "ASDFGHJKL", "\x09ZXCVBNM\x08", "\x01 \x06"};
constexpr Layout numpad = {"123", "456", "789\x08", "0\x06"};
constexpr Layout mixed = {"1234567890", "-/:#()$&@\"", ".,?!'\x08", "\x02 \x06"};
// Indexed by KeyboardType, so the order must match the values of that enum.
constexpr std::array<const Layout *, 3> array = {&alpha, &numpad, &mixed};

constexpr int SCREEN_WIDTH = 128;
constexpr int KEY_HEIGHT = 12;
constexpr int KEY_WIDTH = 11;
constexpr int FIRST_ROW_Y = 14;
constexpr u16 KEY_RADIUS = 1;
constexpr u16 DARK = 1;
constexpr u16 LIGHT = 0;
constexpr u16 TEXT_COLOR = 0xFFFF;

constexpr u32 BIT_LEFT = BUTTON_Bit(BUT_LEFT);
constexpr u32 BIT_RIGHT = BUTTON_Bit(BUT_RIGHT);
constexpr u32 BIT_UP = BUTTON_Bit(BUT_UP);
constexpr u32 BIT_DOWN = BUTTON_Bit(BUT_DOWN);
constexpr u32 BIT_ENTER = BUTTON_Bit(BUT_ENTER);
constexpr u32 BIT_EXIT = BUTTON_Bit(BUT_EXIT);

// What keyboard_cmd does on its walk over the keys: draw them all, look for the touched one, or
// repaint just the highlighted one as pressed or released.
enum DrawCmds : u8 {
    KB_DRAW = 0,
    KB_COMPARE_AND_PRESS = 1,
    KB_PRESS = 2,
    KB_RELEASE = 3,
};

guiKeyboard_t *keyboard_of(guiObject_t *obj)
{
    return reinterpret_cast<guiKeyboard_t *>(obj);
}

// A type outside the table falls back to the letters, so the index stays in range.
const Layout &layout_of(const guiKeyboard_t &kb)
{
    return *array[kb.type < array.size() ? kb.type : KEYBOARD_ALPHA];
}

bool is_mode_key(u8 c)
{
    return c == KEY_SPECIAL || c == KEY_LETTERS;
}

bool is_letter(u8 c)
{
    return c >= 'A' && c <= 'Z';
}

// The layouts hold capitals only. Without the caps flag 'Q' becomes 'q', both on the key and in
// the text, while `lastchar` keeps the unfolded code so that it still matches the layout.
u8 fold_case(const guiKeyboard_t &kb, u8 c)
{
    return is_letter(c) && !(kb.flags & KB_FLAG_CAPS) ? static_cast<u8>(c - 'A' + 'a') : c;
}

u8 key_at(std::string_view row, std::size_t i)
{
    return static_cast<u8>(row[i]);
}

// The cell of key i of `row` (row number r), before the 1-pixel gap.
guiBox key_cell(std::string_view row, int r, std::size_t i)
{
    const auto y = static_cast<u16>(FIRST_ROW_Y + KEY_HEIGHT * r);
    // Function keys and space have fixed cells. Those of a text layout's bottom row join without
    // overlap: 0 to 29, 29 to 98 and 98 to 127.
    switch (key_at(row, i)) {
    case KEY_CAPS: return {0, y, 23, KEY_HEIGHT};
    case KEY_DEL: return {104, y, 23, KEY_HEIGHT};
    case KEY_SPECIAL:
    case KEY_LETTERS: return {0, y, 29, KEY_HEIGHT};
    case KEY_SPACE: return {29, y, 69, KEY_HEIGHT};
    case KEY_DONE: return {98, y, 29, KEY_HEIGHT};
    default: break;
    }
    // Only the printable keys of the row are centred; function keys at its ends are skipped in
    // both the count and the offset.
    int first = -1;
    int last = -1;
    for (std::size_t k = 0; k < row.size(); k++) {
        if (key_at(row, k) >= KEY_SPACE) {
            if (first < 0)
                first = static_cast<int>(k);
            last = static_cast<int>(k);
        }
    }
    // "QWERTYUIOP" has 10 keys, 110 pixels, so it starts at (128 - 110) / 2 = 9 and W lies at 20.
    // In the third row Z is key 1 but also `first`, so it starts at (128 - 77) / 2 = 25.
    const int x = (static_cast<int>(i) - first) * KEY_WIDTH + (SCREEN_WIDTH - (last - first + 1) * KEY_WIDTH) / 2;
    return {static_cast<u16>(x), y, KEY_WIDTH, KEY_HEIGHT};
}

// `one` needs room for two bytes. For a printable key the result points into it, so it is valid
// only as long as that buffer.
const char *key_label(u8 c, char *one)
{
    switch (c) {
    case KEY_SPECIAL: return mix_str;
    case KEY_LETTERS: return char_str;
    case KEY_DONE: return done_str;
    case KEY_DEL: return del_str;
    case KEY_CAPS: return caps_str;
    case KEY_SPACE: return space_str;
    default: break;
    }
    if (c < KEY_SPACE)
        return "";
    one[0] = static_cast<char>(c);
    one[1] = '\0';
    return one;
}

u8 keyboard_font()
{
    return GUI_LabelFont(Display.keyboard.font);
}

// `c` is the key's code after case folding.
void kb_draw_key(const guiBox &cell, u8 c, bool pressed)
{
    const disp_keyboard &theme = Display.keyboard;
    u16 fg = theme.fg_key1;
    u16 bg = theme.bg_key1;
    if (c == KEY_DONE) {
        fg = theme.fg_key3;
        bg = theme.bg_key3;
    } else if (c < KEY_SPACE) {
        fg = theme.fg_key2;
        bg = theme.bg_key2;
    }
    // An 11 by 12 cell gives a key of 10 by 11; the spare column and row separate it from its
    // neighbours.
    const auto w = static_cast<u16>(cell.width - 1);
    const auto h = static_cast<u16>(cell.height - 1);
    if (pressed) {
        LCD_FillRoundRect(cell.x, cell.y, w, h, KEY_RADIUS, DARK);
    } else {
        // The light fill wipes the dark one of a key that was pressed before; the outline alone
        // would leave it.
        LCD_FillRoundRect(cell.x, cell.y, w, h, KEY_RADIUS, LIGHT);
        LCD_DrawRoundRect(cell.x, cell.y, w, h, KEY_RADIUS, DARK);
    }
    char one[2];
    const char *label = key_label(c, one);
    LCD_SetFont(keyboard_font());
    LCD_SetFontColor(pressed ? bg : fg);
    u16 tw = 0, th = 0;
    LCD_GetStringDimensions(reinterpret_cast<const u8 *>(label), &tw, &th);
    LCD_PrintStringXY(static_cast<unsigned>(cell.x + (w - tw) / 2), static_cast<unsigned>(cell.y + (h - th) / 2),
                      label);
}

// The right and bottom edges are excluded, so a point on the border of two adjoining cells belongs
// to just one of them.
bool contains(const guiBox &cell, const struct touch &p)
{
    return p.x >= cell.x && p.x < cell.x + cell.width && p.y >= cell.y && p.y < cell.y + cell.height;
}

// Returns the touched key's code for KB_COMPARE_AND_PRESS, or 0 when the point hits no key. The
// caller stores that result; the highlight in `kb` is changed here only while drawing.
u8 keyboard_cmd(DrawCmds cmd, guiKeyboard_t &kb, const struct touch *coords)
{
    const u8 highlighted = kb.lastchar;
    const Layout &layout = layout_of(kb);
    u8 found = 0;
    for (int r = 0; r < ROWS; r++) {
        const std::string_view row = layout[static_cast<std::size_t>(r)];
        for (std::size_t i = 0; i < row.size(); i++) {
            const u8 c = key_at(row, i);
            const guiBox cell = key_cell(row, r, i);
            switch (cmd) {
            case KB_DRAW:
                // After a layout switch the new layout's mode key is highlighted.
                if (is_mode_key(c) && is_mode_key(kb.lastchar))
                    kb.lastchar = c;
                kb_draw_key(cell, fold_case(kb, c), c == kb.lastchar);
                break;
            case KB_PRESS:
            case KB_RELEASE:
                if (c == highlighted) {
                    kb_draw_key(cell, fold_case(kb, c), cmd == KB_PRESS);
                    return c;
                }
                break;
            case KB_COMPARE_AND_PRESS:
                // This test comes first, so touching the key that is highlighted already leaves it
                // pressed instead of releasing it.
                if (coords && !found && contains(cell, *coords)) {
                    found = c;
                    kb_draw_key(cell, fold_case(kb, c), true);
                } else if (c == highlighted && highlighted) {
                    kb_draw_key(cell, fold_case(kb, c), false);
                }
                break;
            }
        }
    }
    return found;
}

void draw_text_line(const guiKeyboard_t &kb)
{
    LCD_FillRoundRect(1, 1, 126, 11, KEY_RADIUS, LIGHT);
    LCD_DrawRoundRect(1, 1, 126, 11, KEY_RADIUS, TEXT_COLOR);
    LCD_SetFont(keyboard_font());
    u16 w = 0, h = 0;
    // The height comes from a capital letter and not from the text, so the line stays in place
    // whatever is typed. A height of 7 gives y = (11 - 7) / 2 + 1 = 3.
    LCD_GetCharDimensions('A', &w, &h);
    LCD_SetFontColor(TEXT_COLOR);
    LCD_PrintStringXY(3, static_cast<unsigned>((11 - h) / 2 + 1), kb.text ? kb.text : "");
}

// The longest start of `text` of at most `size` bytes that ends on a
// character boundary.
void cut_text(char *text, s32 size)
{
    // A negative size would become a huge unsigned one below; here it empties the text.
    if (size < 0)
        size = 0;
    const std::size_t len = std::strlen(text);
    std::size_t cut = static_cast<std::size_t>(size);
    if (len <= cut)
        return;
    // Step back over continuation bytes to the start of the character cut in two.
    while (cut > 0 && (static_cast<u8>(text[cut]) & 0xC0) == 0x80)
        cut--;
    // With size 5 and a two-byte character at bytes 4 and 5, byte 5 is a continuation byte, so the
    // cut moves to 4 and the whole character goes.
    text[cut] = '\0';
}

// Digits come out last first and are then copied in reverse. The do loop runs once even for 0,
// which gives "0". `value` must not be negative, and `text` needs room for the digits and the
// terminator.
void write_number(char *text, s64 value)
{
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    int pos = 0;
    while (n)
        text[pos++] = digits[--n];
    text[pos] = '\0';
}

// atoi of the digits the numeric pad wrote.
s64 number_of(const char *text)
{
    // Reading stops once the value exceeds INT32_MAX, so a long run of digits cannot overflow.
    // Such a value is above any `max_size`, and the caller then refuses the next digit.
    s64 value = 0;
    for (; *text >= '0' && *text <= '9' && value <= INT32_MAX; ++text)
        value = value * 10 + (*text - '0');
    return value;
}

void kb_update_string(guiKeyboard_t &kb, u8 ch)
{
    char *text = kb.text;
    if (!text)
        return;
    const std::size_t len = std::strlen(text);
    if (ch == KEY_DEL) {
        if (len) {
            text[len - 1] = '\0';
            draw_text_line(kb);
        }
        return;
    }
    if (kb.type == KEYBOARD_NUM) {
        if (ch < '0' || ch > '9')
            return;
        // The number is rebuilt rather than a character appended: "0" and then 7 gives "7", not
        // "07". With a limit of 100, "12" and then 5 makes 125, which is refused and leaves "12".
        const s64 value = number_of(text) * 10 + (ch - '0');
        if (value > kb.max_size)
            return;
        write_number(text, value);
        draw_text_line(kb);
        return;
    }
    // The sign is tested before the cast, which would turn a negative limit into a huge one.
    // Stopping at `max_size` characters leaves the last byte of the buffer for the terminator.
    if (kb.max_size < 0 || len >= static_cast<std::size_t>(kb.max_size)) {
        MUSIC_Play(MUSIC_MAXLEN);
        return;
    }
    text[len] = static_cast<char>(fold_case(kb, ch));
    text[len + 1] = '\0';
    draw_text_line(kb);
}

// Without a callback nothing happens and the buttons stay registered. On DONE a result at or below
// `result_floor` becomes 1, while a larger one is left as it is.
void finish(guiKeyboard_t &kb, s32 result_floor, bool cancel)
{
    if (!kb.CallBack)
        return;
    if (kb.cb_data) {
        s32 &result = *static_cast<s32 *>(kb.cb_data);
        if (cancel)
            result = 0;
        else if (result <= result_floor)
            result = 1;
    }
    // The buttons go first and the callback last, because the caller may remove the keyboard in
    // it; `kb` must not be used after that call.
    BUTTON_UnregisterCallback(&kb.action);
    kb.CallBack(&kb.header, kb.cb_data);
}

// Changes only the type. `lastchar` may still hold the old layout's mode key, and the following
// redraw swaps it for the new one.
void switch_layout(guiKeyboard_t &kb)
{
    kb.type = kb.type == KEYBOARD_ALPHA ? KEYBOARD_SPECIAL : KEYBOARD_ALPHA;
    _GUI_Redraw(&kb.header);
}

void navigate_item(guiKeyboard_t &kb, int leftRight, int upDown)
{
    MUSIC_Play(MUSIC_KEY_PRESSING);
    const Layout &layout = layout_of(kb);
    // The first button after touch use starts from the top left key and then makes its move, so
    // RIGHT on the letters lands on W.
    if (!(kb.flags & KB_FLAG_BUTTONS)) {
        kb.lastchar = key_at(layout[0], 0);
        kb.last_row = 0;
        kb.last_col = 0;
        kb.flags |= KB_FLAG_BUTTONS;
    }
    int j = 0;
    if (leftRight) {
        const std::string_view row = layout[kb.last_row];
        const int size = static_cast<int>(row.size());
        // The column is looked up by key code, since `last_col` can belong to another row. A code
        // that is not in the row counts as past its end, so RIGHT goes to the first key and LEFT
        // to the last.
        const std::size_t at = row.find(static_cast<char>(kb.lastchar));
        j = (at == std::string_view::npos ? size : static_cast<int>(at)) + leftRight;
        if (j < 0)
            j = size - 1;
        else if (j >= size)
            j = 0;
        // On the bottom row of the text layouts the column used above stays
        // for the next vertical move.
        if (kb.last_row < ROWS - 1 || kb.type == KEYBOARD_NUM)
            kb.last_col = static_cast<u8>(j);
    } else {
        // Adding ROWS keeps the sum from going negative: up from row 0 is (0 - 1 + 4) % 4 = 3.
        kb.last_row = static_cast<u8>((kb.last_row + upDown + ROWS) % ROWS);
        const int last = static_cast<int>(layout[kb.last_row].size()) - 1;
        // A shorter row limits the column without changing `last_col`. Down from P, column 9,
        // lands on L, column 8, and up again returns to P.
        j = kb.last_col < last ? kb.last_col : last;
    }
    // Must run before `lastchar` changes, because the key to release is found by that code.
    keyboard_cmd(KB_RELEASE, kb, nullptr);
    kb.lastchar = key_at(layout[kb.last_row], static_cast<std::size_t>(j));
    keyboard_cmd(KB_PRESS, kb, nullptr);
}

unsigned press_cb(u32 button, unsigned flags, void *data)
{
    guiKeyboard_t &kb = *static_cast<guiKeyboard_t *>(data);
    if (!(flags & (BUTTON_PRESS | BUTTON_LONGPRESS)))
        return 1;
    // Tested ahead of the plain ENTER case, which would delete just one character. Other long
    // presses are handled like short ones.
    if ((flags & BUTTON_LONGPRESS) && (button & BIT_ENTER) && kb.lastchar == KEY_DEL) {
        if (kb.text)
            kb.text[0] = '\0';
        draw_text_line(kb);
        return 1;
    }
    if (button & BIT_EXIT) {
        finish(kb, 0, true);
    } else if (button & BIT_RIGHT) {
        navigate_item(kb, 1, 0);
    } else if (button & BIT_LEFT) {
        navigate_item(kb, -1, 0);
    } else if (button & BIT_UP) {
        navigate_item(kb, 0, -1);
    } else if (button & BIT_DOWN) {
        navigate_item(kb, 0, 1);
    } else if (button & BIT_ENTER) {
        switch (kb.lastchar) {
        case 0: break;  // nothing highlighted after touch use
        case KEY_CAPS:
            kb.flags ^= KB_FLAG_CAPS;
            // Caps changes the label of every letter, so all keys are drawn again.
            keyboard_cmd(KB_DRAW, kb, nullptr);
            break;
        case KEY_SPECIAL:
        case KEY_LETTERS: switch_layout(kb); break;
        case KEY_DONE: finish(kb, 0, false); break;
        default: kb_update_string(kb, kb.lastchar); break;
        }
    }
    return 1;
}

}  // namespace

guiObject_t *GUI_CreateKeyboard(guiKeyboard_t *keyboard, enum KeyboardType type, char *text, s32 max_size,
                                keyboardCallback CallBack, void *cb_data)
{
    guiObject_t *obj = &keyboard->header;
    // A record created again must leave the button list before it is
    // cleared, or the handlers behind it are cut off.
    BUTTON_UnregisterCallback(&keyboard->action);
    *keyboard = guiKeyboard{};
    obj->Type = Keyboard;
    obj->flags |= OBJ_MODAL;
    connect_object(obj);
    keyboard->type = type < array.size() ? type : KEYBOARD_ALPHA;
    keyboard->text = text;
    keyboard->flags = KB_FLAG_BUTTONS;
    keyboard->max_size = max_size;
    // For the numeric pad `max_size` is a largest value and not a length, so it must not be used
    // to cut the text.
    if (text && keyboard->type != KEYBOARD_NUM)
        cut_text(text, max_size);
    keyboard->last_row = 0;
    keyboard->last_col = 0;
    keyboard->lastchar = key_at(layout_of(*keyboard)[0], 0);
    // The handler gets the record's address, so the record must stay in place until it is
    // unregistered.
    BUTTON_RegisterCallback(&keyboard->action, BUTTON_NAV_MASK,
                            BUTTON_PRESS | BUTTON_LONGPRESS | BUTTON_PRIORITY, press_cb, keyboard);
    keyboard->CallBack = CallBack;
    keyboard->cb_data = cb_data;
    return obj;
}

void GUI_DrawKeyboard(struct guiHeader *obj)
{
    guiKeyboard_t &kb = *keyboard_of(obj);
    LCD_Clear(Display.keyboard.fill_color);
    keyboard_cmd(KB_DRAW, kb, nullptr);
    draw_text_line(kb);
}

// Going down only highlights a key; the key takes effect on release. A long press acts on DEL
// alone and clears the whole text, after which the release finds nothing left to delete.
u8 GUI_TouchKeyboard(struct guiHeader *obj, struct touch *coords, s8 press_type)
{
    guiKeyboard_t &kb = *keyboard_of(obj);
    if (press_type == PRESS_LONG) {
        if (kb.lastchar == KEY_DEL && kb.text) {
            kb.text[0] = '\0';
            draw_text_line(kb);
        }
        return 1;
    }
    if (press_type == PRESS_DOWN) {
        // While a touched key is held, further down events do not move the highlight. After button
        // use the first touch takes over, whatever was highlighted.
        if (coords && (!kb.lastchar || (kb.flags & KB_FLAG_BUTTONS))) {
            // A touch beside the keys gives 0, which also makes the release that follows do
            // nothing.
            kb.lastchar = keyboard_cmd(KB_COMPARE_AND_PRESS, kb, coords);
            kb.flags &= static_cast<u8>(~KB_FLAG_BUTTONS);
        }
        return 1;
    }
    // A release; the one without a point from the modal handler does
    // nothing while the buttons navigate.
    if ((kb.flags & KB_FLAG_BUTTONS) || !kb.lastchar)
        return 1;
    const u8 c = kb.lastchar;
    switch (c) {
    case KEY_CAPS:
        // Cleared before the redraw, so that no key is drawn as pressed.
        kb.lastchar = 0;
        kb.flags ^= KB_FLAG_CAPS;
        keyboard_cmd(KB_DRAW, kb, nullptr);
        break;
    case KEY_SPECIAL:
    case KEY_LETTERS:
        kb.lastchar = 0;
        switch_layout(kb);
        break;
    case KEY_DONE:
        kb.lastchar = 0;
        if (kb.CallBack)
            kb.CallBack(obj, kb.cb_data);
        break;
    default:
        // The release is drawn while `lastchar` still names the key; the text is then updated from
        // the copy in `c`.
        keyboard_cmd(KB_RELEASE, kb, nullptr);
        kb.lastchar = 0;
        kb_update_string(kb, c);
        break;
    }
    return 1;
}

// Without this a later button event would call press_cb with a record that is no longer in use.
void GUI_RemoveKeyboard(struct guiHeader *obj)
{
    BUTTON_UnregisterCallback(&keyboard_of(obj)->action);
}

const char *GUI_KeyboardText(guiObject_t *obj)
{
    const char *text = keyboard_of(obj)->text;
    return text ? text : "";
}
