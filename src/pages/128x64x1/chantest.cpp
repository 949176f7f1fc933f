// The channel monitor: a bar and a value for every output and virtual
// channel in use ("Mixer output"), or for every input ("Stick input");
// LEFT and RIGHT change the view.
#include <algorithm>
#include <array>
#include <cstdint>

#include "config/display.h"
#include "config/language.h"
#include "config/model_record.h"
#include "config/tx.h"
#include "inputs.h"
#include "mixer.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "target.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct chantest_obj *const gui = &gui_objs.u.chantest;
struct chantest_page *const mp = &pagemem.u.chantest_page;

// The list row each view was left on.
std::array<u16, 2> remembered;

// Pixels. A cell is a name of 40 with a value of 18 beside it, above a bar of 59. An output row of
// 13 is the name's 8, the bar's 4 and one clear line.
constexpr int RIGHT_X = 64;
constexpr int NAME_WIDTH = 40;
constexpr int VALUE_WIDTH = 18;
constexpr int BAR_WIDTH = 59;
constexpr int BAR_HEIGHT = 4;
constexpr int OUTPUT_NAME_HEIGHT = 8;
constexpr int OUTPUT_ROW_HEIGHT = 13;
constexpr s16 BAR_RANGE = 125;  // percent
constexpr u16 ARROW_X = 118;

// In percent: output channels as the protocol gets them, the rest as the
// mixer pass left them.
s16 value_of(int entry)
{
    // Sources from FIRST_CHANNEL_SRC up to FIRST_VIRT_SRC index Channels from 0, hence the
    // subtraction; the others index raw directly. 12345 gives 123 percent and -99 gives 0, as the
    // division truncates toward zero. The clamp precedes the cast, so a huge value stops at the
    // s16 limit instead of wrapping.
    const unsigned src = mp->source[entry];
    const s32 v = src >= FIRST_CHANNEL_SRC && src < FIRST_VIRT_SRC ? Channels[src - FIRST_CHANNEL_SRC] : raw[src];
    return static_cast<s16>(std::clamp<s32>(v / 100, INT16_MIN, INT16_MAX));
}

// Entries past CHANTEST_MAX_ENTRIES are silently dropped, so source cannot overflow. A source
// number must fit a byte.
void add_entry(unsigned src)
{
    if (mp->num_entries < CHANTEST_MAX_ENTRIES)
        mp->source[mp->num_entries++] = static_cast<u8>(src);
}

// Builds the list for the view in mp->type, so type has to be set first. The order of adding is
// the order on screen.
void collect_entries()
{
    mp->num_entries = 0;
    if (mp->type == CHANTEST_OUTPUTS) {
        for (int ch = 0; ch < NUM_CHANNELS; ch++)
            if (Model.templates[ch] != MIXERTEMPLATE_NONE)
                add_entry(FIRST_CHANNEL_SRC + static_cast<unsigned>(ch));
        return;
    }
    if (PPMIN_MODE(Model.num_ppmin) == PPM_IN_SOURCE) {
        const unsigned n = std::min<unsigned>(PPMIN_COUNT(Model.num_ppmin), MAX_PPM_IN_CHANNELS);
        for (unsigned i = 0; i < n; i++)
            add_entry(FIRST_PPM_SRC + i);
    }
    // Input numbers start at 1, and bit n of ignore_src hides input n: a mask of 8 hides input 3.
    for (unsigned input = 1; input <= NUM_INPUTS; input++)
        if (!(Transmitter.ignore_src & (1u << input)))
            add_entry(input);
}

const char *name_cb(guiObject_t *, const void *data)
{
    return INPUT_SourceName(tempstring, mp->source[PAGE_DataIndex(data)]);
}

// Prints the stored value, not a fresh one, so that number and bar agree and PAGE_ChantestEvent
// compares with what the screen was last given.
const char *value_cb(guiObject_t *, const void *data)
{
    tfp_snprintf(tempstring, sizeof tempstring, "%d", mp->shown[PAGE_DataIndex(data)]);
    return tempstring;
}

s32 bar_cb(void *data)
{
    return mp->shown[PAGE_DataIndex(data)];
}

const char *arrow_cb(guiObject_t *, const void *)
{
    return mp->type == CHANTEST_OUTPUTS ? "->" : "<-";
}

int name_height()
{
    return mp->type == CHANTEST_OUTPUTS ? OUTPUT_NAME_HEIGHT : Display.metrics.line_height;
}

int row_height()
{
    return mp->type == CHANTEST_OUTPUTS ? OUTPUT_ROW_HEIGHT : Display.metrics.line_height + 5;
}

// A slot is a place on screen and picks the widgets; an entry is a place in source. With two
// columns, absrow 3 and relrow 1 put entries 6 and 7 into slots 2 and 3.
int row_cb(int absrow, int relrow, int y, void *)
{
    if (relrow >= CHANTEST_VISIBLE_ROWS)
        return 0;
    // Row 0 starts a new layout: emptying the slots keeps a short last row from leaving an old
    // entry in a place no longer filled.
    if (relrow == 0)
        std::fill(std::begin(mp->slot_entry), std::end(mp->slot_entry), -1);
    const u16 h = static_cast<u16>(name_height());
    const struct LabelDesc &name_font = Display.font[mp->type == CHANTEST_OUTPUTS ? TINY_FONT : DEFAULT_FONT];
    struct LabelDesc value_font = Display.font[TINY_FONT];
    value_font.align = ALIGN_RIGHT;
    for (int col = 0; col < CHANTEST_COLUMNS; col++) {
        const int entry = absrow * CHANTEST_COLUMNS + col;
        if (entry >= mp->num_entries)
            break;
        const int slot = relrow * CHANTEST_COLUMNS + col;
        const u16 x = col ? RIGHT_X : 1;
        const u16 top = static_cast<u16>(y);
        const void *data = PAGE_IndexData(entry);
        mp->slot_entry[slot] = static_cast<s8>(entry);
        mp->shown[entry] = value_of(entry);
        GUI_CreateLabelBox(&gui->name[slot], x, top, NAME_WIDTH, h, &name_font, name_cb, nullptr, data);
        GUI_CreateLabelBox(&gui->value[slot], static_cast<u16>(x + NAME_WIDTH), top, VALUE_WIDTH, h, &value_font,
                           value_cb, nullptr, data);
        GUI_CreateBarGraph(&gui->bar[slot], x, static_cast<u16>(top + h), BAR_WIDTH, BAR_HEIGHT, -BAR_RANGE,
                           BAR_RANGE, BAR_HORIZONTAL, bar_cb, const_cast<void *>(data));
    }
    return 0;
}

unsigned chantest_button_cb(u32 buttons, unsigned flags, void *data)
{
    const bool left = buttons & BUTTON_Bit(BUT_LEFT);
    const bool right = buttons & BUTTON_Bit(BUT_RIGHT);
    if (!left && !right)
        return default_button_action_cb(buttons, flags, data);
    // The press is taken as well, but the view changes at release, and not if it is already shown.
    // With both keys down RIGHT wins.
    const ChantestView view = right ? CHANTEST_INPUTS : CHANTEST_OUTPUTS;
    if ((flags & BUTTON_RELEASE) && view != mp->type)
        PAGE_ChangeByID(PAGEID_CHANMON, static_cast<s8>(view));
    return 1;
}

}  // namespace

void PAGE_ChantestInit(int page)
{
    mp->type = page == CHANTEST_INPUTS ? CHANTEST_INPUTS : CHANTEST_OUTPUTS;
    collect_entries();
    // With no entries row_cb fills no slot, and PAGE_ChantestEvent must then find -1 in all of
    // them.
    std::fill(std::begin(mp->slot_entry), std::end(mp->slot_entry), -1);
    PAGE_SetActionCB(chantest_button_cb);
    PAGE_ShowHeader(mp->type == CHANTEST_OUTPUTS ? _tr("Mixer output") : _tr("Stick input"));
    const u16 header = Display.metrics.header_height;
    GUI_CreateLabelBox(&gui->arrow, ARROW_X, 0, LCD_WIDTH - ARROW_X, header, &Display.font[TITLE_FONT], arrow_cb,
                       nullptr, nullptr);
    const int row_h = row_height();
    // Rounded up: 7 entries in two columns make (7 + 1) / 2 = 4 rows, the last half full.
    const int rows = (mp->num_entries + CHANTEST_COLUMNS - 1) / CHANTEST_COLUMNS;
    GUI_CreateScrollable(&gui->scrollable, 0, header, LCD_WIDTH,
                         static_cast<u16>(std::min(LCD_HEIGHT - header, CHANTEST_VISIBLE_ROWS * row_h)),
                         static_cast<u8>(row_h), static_cast<u8>(rows), row_cb, nullptr, nullptr, nullptr);
    PAGE_SetScrollable(&gui->scrollable, &remembered[mp->type]);
}

// Looks at the cells on screen only, and redraws a number and its bar when the whole percent has
// changed.
void PAGE_ChantestEvent()
{
    for (int slot = 0; slot < CHANTEST_SLOTS; slot++) {
        const int entry = mp->slot_entry[slot];
        if (entry < 0)
            continue;
        const s16 v = value_of(entry);
        if (v == mp->shown[entry])
            continue;
        mp->shown[entry] = v;
        _GUI_Redraw(&gui->value[slot].header);
        _GUI_Redraw(&gui->bar[slot].header);
    }
}

void CHANTEST_Reset()
{
    remembered = {};
}
