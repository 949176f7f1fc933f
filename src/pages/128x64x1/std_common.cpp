// What the standard pages share: the mixers of a function, channel and mode
// names, the channel list and the nine points of a curve.
#include <algorithm>
#include <array>
#include <cstdint>

#include "config/display.h"
#include "curves.h"
#include "config/language.h"
#include "inputs.h"
#include "pages/128x64x1/model_pages_common.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/std_pages.h"
#include "pages/128x64x1/std_pages_local.h"
#include "protocol/interface.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

// Builds the scrolling channel list of the standard pages and holds the helpers the other standard
// pages call for mixers, names and curve values. STANDARD_Init keeps the page's page_defs in
// cur_defs, and list_row_cb takes the press and value callbacks from there, so it has to run
// before a row is built. A row hands its channel index on as object data, which the name callback
// turns back into a number. Generated names are written into the shared tempstring, so a name
// lasts until the next text is formatted there.
struct stdchan_obj *const gui = &gui_objs.u.stdchan;

const struct page_defs *cur_defs;
// The remembered row of each channel list; the last for any other page.
enum ListPage : u8 { LIST_REVERSE, LIST_SUBTRIM, LIST_FAILSAFE, LIST_TRAVEL, LIST_OTHER, LIST_PAGES };
// Indexed by ListPage. The scrollable is given the address of an entry, so the array has to
// outlive the page's own objects.
std::array<u16, LIST_PAGES> list_selected;

ListPage list_of(int page_id)
{
    switch (page_id) {
    case PAGEID_REVERSE: return LIST_REVERSE;
    case PAGEID_SUBTRIM: return LIST_SUBTRIM;
    case PAGEID_FAILSAFE: return LIST_FAILSAFE;
    case PAGEID_TRAVELADJ: return LIST_TRAVEL;
    default: return LIST_OTHER;
    }
}

int list_row_cb(int absrow, int relrow, int y, void *)
{
    // absrow picks the model channel and relrow the on-screen object slot; both are checked
    // because relrow indexes gui->name and gui->value.
    if (absrow < 0 || absrow >= Model.num_channels || relrow < 0 || relrow >= STD_VISIBLE_ROWS)
        return 0;
    const auto r = static_cast<std::size_t>(relrow);
    const u16 top = static_cast<u16>(y);
    const u16 h = Display.metrics.line_height;
    void *data = PAGE_IndexData(absrow);
    GUI_CreateLabelBox(&gui->name[r], 0, top, 63, h, &Display.font[LABEL_FONT], STDMIX_channelname_cb, nullptr,
                       data);
    GUI_CreateTextSelectPlate(&gui->value[r], 63, top, 60, h, &Display.font[TEXTSEL_FONT], cur_defs->tgl,
                              cur_defs->value, data);
    return 1;
}

guiObject_t *list_obj_cb(int relrow, int, void *)
{
    if (relrow < 0 || relrow >= STD_VISIBLE_ROWS)
        return nullptr;
    return &gui->value[static_cast<std::size_t>(relrow)].header;
}

}  // namespace

namespace std_pages {

bool is_output(int ch)
{
    return ch >= 0 && ch < NUM_OUT_CHANNELS;
}

void show_invalid_model(guiLabel_t *msg)
{
    GUI_CreateLabelBox(msg, 0, 10, 0, 0, &Display.font[DEFAULT_FONT], nullptr, nullptr, _tr("Invalid model ini!"));
}

void title_line(guiRect_t *rect)
{
    struct LabelDesc line = Display.font[DEFAULT_FONT];
    line.fill_color = line.outline_color = 0xffff;
    GUI_CreateRect(rect, 0, Display.metrics.header_height, LCD_WIDTH, 1, &line);
}

void remember_list(guiScrollable_t *list)
{
    PAGE_SetScrollable(list, &list_selected[list_of(PAGE_GetID())]);
}

}  // namespace std_pages

// Collects pointers into Model.mixers in model order, not copies: an edit through them changes the
// model, and they must be fetched again once the mixers are rearranged.
int STDMIX_GetMixers(struct Mixer **mixers, int channel, int count)
{
    if (!mixers || count <= 0)
        return 0;
    int n = 0;
    for (Mixer &m : Model.mixers) {
        if (n >= count)
            break;
        if (m.src && m.dest == channel)
            mixers[n++] = &m;
    }
    // Empty slots become null, so callers can test a slot instead of the count: one match with a
    // count of 3 leaves slots 1 and 2 null.
    std::fill(mixers + n, mixers + count, nullptr);
    return n;
}

const char *STDMIX_channelname_cb(guiObject_t *, const void *data)
{
    const int ch = PAGE_DataIndex(data);
    const u8 *map = Model.protocol < PROTOCOL_COUNT ? ProtocolChannelMap[Model.protocol] : nullptr;
    char name[SOURCE_NAME_SIZE];
    // Without a map of its own the protocol takes the default order.
    if (ch >= 0 && ch < (map ? PROTO_MAP_LEN : 4)) {
        const u8 *order = map ? map : PROTOCOL_DefaultMap;
        tfp_snprintf(tempstring, sizeof tempstring, "%d-%s", ch + 1,
                     INPUT_SourceNameAbbrevSwitch(name, order[ch]));
    } else if (ch == 4) {
        tfp_snprintf(tempstring, sizeof tempstring, "%d-%s", ch + 1, _tr("GEAR"));
    } else if (ch == 5) {
        tfp_snprintf(tempstring, sizeof tempstring, "%d-%s", ch + 1, _tr("PIT"));
    } else {
        // The AUX number runs two behind the channel number: index 6 arriving here reads "7-AUX2".
        tfp_snprintf(tempstring, sizeof tempstring, "%d-%s%d", ch + 1, _tr("AUX"), ch - 4);
    }
    return tempstring;
}

const char *STDMIX_ModeName(int mode)
{
    switch (mode) {
    case PITTHROMODE_NORMAL: return _tr("Normal");
    case PITTHROMODE_IDLE1: return _tr("Idle Up 1");
    case PITTHROMODE_IDLE2: return _tr("Idle Up 2");
    default: return _tr("Thr hold");
    }
}

s32 STDMIX_EvalMixerCb(s32 xval, struct Mixer *mixer, s32 max_value, s32 min_value)
{
    if (!mixer)
        return 0;
    // Inversion comes before the curve, so a lopsided curve is mirrored left to right rather than
    // turned upside down.
    if (SRC_IS_INVERTED(mixer->src))
        xval = -xval;
    // The scalar is a percentage and the offset is in units of 100: a curve output of 10000 with
    // scalar 50 and offset 10 gives 5000 + 1000 = 6000.
    const s32 y = CURVE_Evaluate(xval, &mixer->curve) * mixer->scalar / 100 + mixer->offset * 100;
    return std::clamp(y, min_value, max_value);
}

void STANDARD_Init(const struct page_defs *defs)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // list_row_cb dereferences cur_defs without a check, so it is set before the list is created.
    cur_defs = defs;
    PAGE_ShowHeader(_tr(defs->title));
    model_pages::create_list(&gui->scrollable, LCD_WIDTH, Model.num_channels, list_row_cb, list_obj_cb);
    std_pages::remember_list(&gui->scrollable);
}

void STDPAGES_Reset()
{
    // With cur_defs cleared, no channel row may be built until STANDARD_Init has run again.
    cur_defs = nullptr;
    list_selected = {};
    std_pages::reset_curves();
    std_pages::reset_functions();
}
