// The channel list of the advanced mixer: names, templates and first
// sources of every channel, and the channel reorder.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "inputs.h"
#include "mixer.h"
#include "pages/128x64x1/mixer_page.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"
#include "target.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct mixer_obj *const gui = &gui_objs.u.mixer;
// The editing buffer is cleared on every PAGE_MixerInit, so whatever must outlive a rebuild of the
// list, such as list_selected and reorder_list, is kept outside it.
struct mixer_page *const mp = &pagemem.u.mixer_page;

// The remembered row of the channel list.
u16 list_selected;
// The reorder page edits it while the list is gone.
u8 reorder_list[REORDER_LIST_SIZE];

// Source 0 marks an empty mixer slot and the inputs come next, so channel 0 is source NUM_INPUTS +
// 1.
constexpr int FIRST_CHANNEL_SOURCE = NUM_INPUTS + 1;
// With its terminator, a name of this length exactly fills the ten bytes of mixer_page::virtname.
constexpr int VIRT_NAME_LEN = 9;

// A model file may ask for more outputs than there are.
int num_outputs()
{
    return std::min<int>(Model.num_channels, NUM_OUT_CHANNELS);
}

bool is_reversed(int ch)
{
    // The range test must come first: virtual channels have no entry in Model.limits.
    return ch >= 0 && ch < NUM_OUT_CHANNELS && (Model.limits[ch].flags & CH_REVERSE);
}

bool uses_cyclic()
{
    if (Model.type != MODELTYPE_HELI)
        return false;
    // Only outputs in use count; a cyclic template left on a channel beyond num_outputs() does not
    // turn the cyclic rows on.
    for (int ch = 0; ch < num_outputs(); ch++) {
        if (Model.templates[ch] >= MIXERTEMPLATE_CYC1 && Model.templates[ch] <= MIXERTEMPLATE_CYC3)
            return true;
    }
    return false;
}

bool is_cyclic_channel(int ch)
{
    // The first three virtual channels, 16 to 18 with 16 outputs, carry the cyclic roles, in the
    // order of cyclic_roles.
    return ch >= NUM_OUT_CHANNELS && ch < NUM_OUT_CHANNELS + 3 && uses_cyclic();
}

constexpr const char *cyclic_roles[3] = {"AIL", "ELE", "COL"};

// Tries the cyclic role first, then the protocol's channel map, then the plain source name. The
// text goes into str, cut to len, and str is returned so that callbacks can pass it straight on.
const char *channel_name(char *str, int len, int ch)
{
    if (is_cyclic_channel(ch)) {
        tfp_snprintf(str, len, "%s-%s", _tr("CYC"), _tr(cyclic_roles[ch - NUM_OUT_CHANNELS]));
        return str;
    }
    // An out-of-range protocol number, or a protocol without a map, gives null here and falls
    // through to the source name.
    const u8 *map = Model.protocol < PROTOCOL_COUNT ? ProtocolChannelMap[Model.protocol] : nullptr;
    char name[20];
    if (map && ch >= 0 && ch < PROTO_MAP_LEN) {
        // Channels are shown counting from 1: a reversed channel 2 starts with "!3-".
        tfp_snprintf(str, len, "%s%d-%s", is_reversed(ch) ? "!" : "", ch + 1,
                     INPUT_SourceNameAbbrevSwitch(name, map[ch]));
        return str;
    }
    const bool rev = ch < num_outputs() && is_reversed(ch);
    tfp_snprintf(str, len, "%s%s", rev ? "!" : "",
                 INPUT_SourceName(name, static_cast<unsigned>(ch + FIRST_CHANNEL_SOURCE)));
    return str;
}

int channel_of_row(int row)
{
    // Skips the unused outputs between the last output and the first virtual channel. With 6 of 16
    // outputs in use, row 5 is channel 5 and row 6 is 6 + 16 - 6 = channel 16.
    return row < num_outputs() ? row : row + NUM_OUT_CHANNELS - num_outputs();
}

// ---- Virtual channel names ------------------------------------------------------

void virtname_done_cb(guiObject_t *obj, void *)
{
    GUI_RemoveObj(obj);
    const int virt = mp->channel - NUM_OUT_CHANNELS;
    // The name must be stored before PAGE_MixerInit below, which clears mp. A result of zero or
    // less leaves the model's name as it was.
    if (mp->kb_result > 0 && virt >= 0 && virt < NUM_VIRT_CHANNELS)
        strlcpy(Model.virtname[virt], mp->virtname, sizeof Model.virtname[virt]);
    PAGE_SetModal(0);
    PAGE_MixerInit(0);
    // The list has just been rebuilt, so the row that was being edited is scrolled into view and
    // selected again.
    if (guiObject_t *row = GUI_ShowScrollableRowOffset(&gui->scrollable, list_selected))
        GUI_SetSelected(row);
}

void virtname_press_cb(guiObject_t *, const void *data)
{
    const int ch = PAGE_DataIndex(data);
    const int virt = ch - NUM_OUT_CHANNELS;
    if (virt < 0 || virt >= NUM_VIRT_CHANNELS)
        return;
    // The position is saved while the list still exists; only then is the scrollable detached and
    // its widgets removed to make room for the keyboard.
    PAGE_SaveCurrentPos();
    PAGE_SetScrollable(nullptr, nullptr);
    PAGE_SetModal(1);
    PAGE_RemoveAllObjects();
    // The keyboard's callback gets no channel, so virtname_done_cb reads it back from here.
    mp->channel = static_cast<u8>(ch);
    // An unnamed channel starts from a default counted from 1: channel 16 of 16 outputs offers
    // "Virt1".
    if (Model.virtname[virt][0])
        strlcpy(mp->virtname, Model.virtname[virt], sizeof mp->virtname);
    else
        tfp_snprintf(mp->virtname, sizeof mp->virtname, "Virt%d", virt + 1);
    mp->kb_result = 0;
    GUI_CreateKeyboard(&gui->keyboard, KEYBOARD_ALPHA, mp->virtname, VIRT_NAME_LEN, virtname_done_cb,
                       &mp->kb_result);
}

// ---- The list -------------------------------------------------------------------

void limits_press_cb(guiObject_t *, const void *data)
{
    PAGE_PushByID(PAGEID_EDITLIMIT, static_cast<s8>(PAGE_DataIndex(data)));
}

void template_press_cb(guiObject_t *, const void *data)
{
    MIXPAGE_EditChannel(PAGE_DataIndex(data));
}

const char *template_cb(guiObject_t *, const void *data)
{
    return MIXER_TemplateName(MIXER_GetTemplate(PAGE_DataIndex(data)));
}

const char *first_source_cb(guiObject_t *, const void *data)
{
    const int ch = PAGE_DataIndex(data);
    for (const Mixer &m : Model.mixers) {
        // The first used slot in table order decides, and later mixers of the channel are not
        // looked at. A fixed curve shows as blank, not as a source name.
        if (m.src && m.dest == ch) {
            if (CURVE_TYPE(&m.curve) == CURVE_FIXED)
                return "";
            return INPUT_SourceName(tempstring, m.src);
        }
    }
    return "";
}

int row_cb(int absrow, int relrow, int y, void *)
{
    if (relrow < 0 || relrow >= MIXER_VISIBLE_ROWS)
        return 0;
    // The widget arrays hold just the visible rows and are indexed by relrow, while absrow picks
    // the channel.
    const auto r = static_cast<std::size_t>(relrow);
    const int ch = channel_of_row(absrow);
    const u16 top = static_cast<u16>(y);
    const u16 h = Display.metrics.line_height;
    // The widgets carry the channel number, not the row, so the callbacks need no channel_of_row.
    const void *data = PAGE_IndexData(ch);
    // A cyclic channel's name comes from its role, so it is a plain label with nothing to press.
    if (is_cyclic_channel(ch))
        GUI_CreateLabelBox(&gui->cycname[r], 0, top, 35, h, &Display.font[BUTTON_FONT], MIXPAGE_ChanNameProtoCB,
                           nullptr, data);
    else
        GUI_CreateButtonPlateText(&gui->name[r], 0, top, 35, h, &Display.font[BUTTON_FONT], MIXPAGE_ChanNameProtoCB,
                                  ch < NUM_OUT_CHANNELS ? limits_press_cb : virtname_press_cb, data);
    GUI_CreateButtonPlateText(&gui->tmpl[r], 36, top, 46, h, &Display.font[BUTTON_FONT], template_cb,
                              template_press_cb, data);
    GUI_CreateLabelBox(&gui->src[r], 85, top, 45, h, &Display.font[TEXTSEL_FONT], first_source_cb, nullptr, data);
    // The number of selectable widgets in the row; it must agree with what obj_cb hands out.
    return is_cyclic_channel(ch) ? 1 : 2;
}

guiObject_t *obj_cb(int relrow, int col, void *)
{
    if (relrow < 0 || relrow >= MIXER_VISIBLE_ROWS)
        return nullptr;
    const auto r = static_cast<std::size_t>(relrow);
    const int ch = channel_of_row(GUI_ScrollableCurrentRow(&gui->scrollable) + relrow);
    if (is_cyclic_channel(ch))
        return &gui->tmpl[r].header;
    // Column 0 is the name button and any other column the template button. Cyclic rows have
    // returned above, since their name cannot be selected.
    return col ? &gui->tmpl[r].header : &gui->name[r].header;
}

// ---- The channel reorder --------------------------------------------------------

const char *reorder_text_cb(u8 entry)
{
    // Reorder entries count from 1, so entry 1 is channel 0.
    return channel_name(tempstring, sizeof tempstring, entry - 1);
}

// Each old channel exactly once, or mixers would be lost or doubled.
bool is_permutation(const u8 *list)
{
    // NUM_CHANNELS entries that are all in range and all different leave no channel out, so no
    // separate check for missing ones is needed.
    bool seen[NUM_CHANNELS] = {};
    for (int i = 0; i < NUM_CHANNELS; i++) {
        const int old = list[i] - 1;
        if (old < 0 || old >= NUM_CHANNELS || seen[old])
            return false;
        seen[old] = true;
    }
    return true;
}

// Entry ch of the list names the old channel that moves to position ch: a list starting 2, 1 swaps
// the first two channels. The new tables are built in locals and copied at the end, because
// writing in place would overwrite old channels still to be read. A null list changes nothing.
void reorder_return_cb(u8 *list)
{
    if (!list)
        return;
    if (!is_permutation(list)) {
        tfp_printf("Mixer: channel order refused: each channel must appear once\n");
        return;
    }
    // Zeroed so that slots left over after the copy have source 0 and count as empty.
    Mixer mixers[NUM_MIXERS] = {};
    Limit limits[NUM_OUT_CHANNELS];
    u8 templates[NUM_CHANNELS];
    int n = 0;
    for (int ch = 0; ch < NUM_CHANNELS; ch++) {
        const int old = list[ch] - 1;
        for (const Mixer &m : Model.mixers) {
            // Mixers end up grouped by new channel, and those of one channel keep their relative
            // order.
            if (m.src && m.dest == old && n < NUM_MIXERS) {
                mixers[n] = m;
                mixers[n++].dest = static_cast<u8>(ch);
            }
        }
        if (ch < NUM_OUT_CHANNELS) {
            // Virtual channels have no limits to bring along, so one moved to an output position
            // starts with the defaults.
            if (old < NUM_OUT_CHANNELS)
                limits[ch] = Model.limits[old];
            else
                MIXER_SetDefaultLimit(&limits[ch]);
        }
        templates[ch] = Model.templates[old];
    }
    std::memcpy(Model.mixers, mixers, sizeof Model.mixers);
    std::memcpy(Model.limits, limits, sizeof Model.limits);
    std::memcpy(Model.templates, templates, sizeof Model.templates);
    MIXER_SetMixers(nullptr, 0);
}

unsigned list_action_cb(u32 buttons, unsigned flags, void *data)
{
    // Returning 1 reports the long press as handled; every other event goes on to the default
    // handler.
    if ((flags & BUTTON_LONGPRESS) && (buttons & BUTTON_Bit(BUT_RIGHT))) {
        PAGE_ShowReorderList(reorder_list, NUM_CHANNELS, 0, 0,
                             reorder_text_cb, reorder_return_cb);
        return 1;
    }
    return default_button_action_cb(buttons, flags, data);
}

}  // namespace

const char *MIXPAGE_ChannelNameCB(guiObject_t *, const void *data)
{
    // Unlike MIXPAGE_ChanNameProtoCB, this shows neither role nor reversal mark. The text may lie
    // in the shared tempstring, so use it before the next callback writes there.
    return INPUT_SourceName(tempstring, static_cast<unsigned>(PAGE_DataIndex(data) + FIRST_CHANNEL_SOURCE));
}

const char *MIXPAGE_ChanNameProtoCB(guiObject_t *, const void *data)
{
    return channel_name(tempstring, sizeof tempstring, PAGE_DataIndex(data));
}

const char *PAGEMIXER_SetNumberCB(guiObject_t *, int dir, void *data)
{
    s8 *value = static_cast<s8 *>(data);
    *value = static_cast<s8>(GUI_TextSelectHelper(*value, -100, 100, static_cast<s8>(dir), 1, 5, nullptr));
    tfp_snprintf(tempstring, sizeof tempstring, "%d", *value);
    return tempstring;
}

void PAGE_MixerInit(int)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    *mp = mixer_page{};
    PAGE_SetActionCB(list_action_cb);
    PAGE_ShowHeader(_tr("Mixer    Reorder:Hold R+"));
    const u16 top = Display.metrics.header_height;
    // The row count has to match channel_of_row: 6 outputs and 10 virtual channels give 16 rows,
    // the last being channel 25.
    GUI_CreateScrollable(&gui->scrollable, 0, top, LCD_WIDTH, static_cast<u16>(LCD_HEIGHT - top),
                         Display.metrics.line_space, static_cast<u8>(num_outputs() + NUM_VIRT_CHANNELS), row_cb,
                         obj_cb, nullptr, nullptr);
    PAGE_SetScrollable(&gui->scrollable, &list_selected);
}

void MIXPAGE_Reset()
{
    list_selected = 0;
    std::memset(reorder_list, 0, sizeof reorder_list);
}
