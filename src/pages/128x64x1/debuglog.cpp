// The ring of console lines and the page that lists them, newest first.
#include "pages/128x64x1/debuglog.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "config/display.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "screen/128x64x1/font.h"
#include "target.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct debuglog_obj *const gui = &gui_objs.u.debuglog;

struct DebugLog {
    std::array<char, DEBUGLOG_SIZE> logstr;  // lines, each ended by a 0
    u16 start;     // the oldest character kept: always a line start
    u16 len;       // characters kept
    u16 line_len;  // characters of the unfinished newest line
    u8 changed;    // written since the line starts were counted
    u8 unseen;     // written since the page last redrew its rows
    u8 num_lines;
    std::array<u16, DEBUGLOG_LINES> line_start;  // offsets from start, newest first
    u8 rows_built;  // row labels the page's list has made
};
DebugLog dlog;

char char_at(unsigned offset)
{
    return dlog.logstr[(dlog.start + offset) % DEBUGLOG_SIZE];
}

// Every line but the newest ends in a 0 and the newest is shorter than the
// ring, so a full ring always has a whole line to drop.
void drop_oldest_line()
{
    unsigned cut = 0;
    while (cut < dlog.len && char_at(cut) != '\0')
        cut++;
    cut = std::min<unsigned>(cut + 1, dlog.len);
    dlog.start = static_cast<u16>((dlog.start + cut) % DEBUGLOG_SIZE);
    dlog.len = static_cast<u16>(dlog.len - cut);
}

void store(char c)
{
    if (dlog.len == DEBUGLOG_SIZE)
        drop_oldest_line();
    dlog.logstr[(dlog.start + dlog.len) % DEBUGLOG_SIZE] = c;
    dlog.len++;
    dlog.changed = 1;
    dlog.unseen = 1;
}

void count_lines()
{
    std::array<u16, DEBUGLOG_LINES> starts{};  // a ring of the latest line starts
    unsigned seen = 0;
    for (unsigned off = 0; off < dlog.len; off++) {
        if (off == 0 || char_at(off - 1) == '\0')
            starts[seen++ % DEBUGLOG_LINES] = static_cast<u16>(off);
    }
    dlog.num_lines = static_cast<u8>(std::min<unsigned>(seen, DEBUGLOG_LINES));
    for (unsigned i = 0; i < dlog.num_lines; i++)
        dlog.line_start[i] = starts[(seen - 1 - i) % DEBUGLOG_LINES];
    dlog.changed = 0;
}

// Text is not clipped to its label: a long line is cut where it would
// reach the list's scroll bar.
void fit_to_width(char *text, unsigned width)
{
    const u8 old = LCD_SetFont(Display.font[TINY_FONT].font);
    unsigned used = 0;
    for (char *p = text; *p;) {
        u32 ch = 0;
        const char *decoded = utf8_to_u32(p, &ch);
        char *next = decoded ? const_cast<char *>(decoded) : p + 1;
        u16 w = 0, h = 0;
        LCD_GetCharDimensions(ch, &w, &h);
        used += w + 1u;  // as the string is measured: each character and a gap
        if (used > width) {
            *p = '\0';
            break;
        }
        p = next;
    }
    LCD_SetFont(old);
}

const char *line_text_cb(guiObject_t *obj, const void *data)
{
    const int row = PAGE_DataIndex(data);
    tempstring[0] = '\0';
    if (row >= DEBUGLOG_LineCount())
        return tempstring;
    tfp_snprintf(tempstring, sizeof tempstring, "%d:", row + 1);
    const std::size_t used = std::strlen(tempstring);
    DEBUGLOG_Line(row, tempstring + used, static_cast<int>(sizeof tempstring - used));
    fit_to_width(tempstring, obj->box.width - 1u);
    return tempstring;
}

int row_cb(int absrow, int relrow, int y, void *)
{
    if (relrow >= DEBUGLOG_VISIBLE_ROWS)
        return 0;
    dlog.rows_built = static_cast<u8>(relrow + 1);
    const u16 h = gui->scrollable.row_height;
    GUI_CreateLabelBox(&gui->line[relrow], 0, static_cast<u16>(y), LCD_WIDTH - 4, h, &Display.font[TINY_FONT],
                       line_text_cb, nullptr, PAGE_IndexData(absrow));
    return 0;
}

// The tiny font's height and a clear row.
u8 row_height()
{
    const u8 old = LCD_SetFont(Display.font[TINY_FONT].font);
    u16 w = 0, h = 0;
    LCD_GetStringDimensions(reinterpret_cast<const u8 *>("0"), &w, &h);
    LCD_SetFont(old);
    return static_cast<u8>(std::max<int>(h + 1, 2));
}

}  // namespace

void DEBUGLOG_Putc(char c)
{
    if (c == '\n') {
        store('\0');
        dlog.line_len = 0;
    } else if (c != '\0' && dlog.line_len < DEBUGLOG_SIZE - 1) {
        store(c);
        dlog.line_len++;
    }
}

void DEBUGLOG_AddStr(const char *str)
{
    for (; *str; str++)
        DEBUGLOG_Putc(*str);
    DEBUGLOG_Putc('\n');
}

int DEBUGLOG_LineCount()
{
    if (dlog.changed)
        count_lines();
    return dlog.num_lines;
}

const char *DEBUGLOG_Line(int i, char *buf, int len)
{
    if (len <= 0)
        return buf;
    buf[0] = '\0';
    if (i < 0 || i >= DEBUGLOG_LineCount())
        return buf;
    int n = 0;
    for (unsigned off = dlog.line_start[static_cast<unsigned>(i)]; off < dlog.len && n < len - 1; off++) {
        const char c = char_at(off);
        if (c == '\0')
            break;
        buf[n++] = c;
    }
    buf[n] = '\0';
    return buf;
}

void DEBUGLOG_Reset()
{
    dlog = DebugLog{};
}

void PAGE_DebuglogInit(int)
{
    PAGE_ShowHeader(PAGE_GetName(PAGEID_DEBUGLOG));
    const int top = Display.metrics.header_height;
    const u8 h = row_height();
    dlog.rows_built = 0;
    GUI_CreateScrollable(&gui->scrollable, 0, static_cast<u16>(top), LCD_WIDTH,
                         static_cast<u16>(std::min(LCD_HEIGHT - top, DEBUGLOG_VISIBLE_ROWS * h)), h, DEBUGLOG_LINES,
                         row_cb, nullptr, nullptr, nullptr);
}

void PAGE_DebuglogEvent()
{
    if (!dlog.unseen)
        return;
    dlog.unseen = 0;
    for (unsigned r = 0; r < dlog.rows_built; r++)
        _GUI_Redraw(&gui->line[r].header);
}
