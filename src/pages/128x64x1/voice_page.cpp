/*
 * Shows a two-line row for each voice event and lets the user pick and play its clip.
 * PAGE_VoiceconfigInit() works out the clip count and then creates a scrollable, whose row
 * callback builds the widgets of the visible rows. The widgets carry only the row index, and their
 * callbacks turn it into the model's cell with VOICEPAGE_Cell() each time they run. A chosen clip
 * is therefore written straight into Model, and the texts are read back from there.
 */
#include "pages/128x64x1/voice_page.h"

#include <algorithm>
#include <cstdint>

#include "audio.h"
#include "config/language.h"
#include "config/model_record.h"
#include "config/voice.h"
#include "inputs.h"
#include "music.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "target.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct voiceconfig_obj *const gui = &gui_objs.u.voiceconfig;
struct voiceconfig_page *const vp = &pagemem.u.voiceconfig_page;

// The remembered row.
u16 voice_selected;

// Clip n of the selector is stored as this plus n; 0 is none.
constexpr u16 CLIP_BASE = CUSTOM_ALARM_ID - 1;

// The text is built in tempstring, so it holds only until the next use of that buffer. The group
// limits are tested in rising order: row 15 is aux 1, the "up" side of INP_AUX4, and row 16 is the
// "down" side of the next input.
const char *row_name_cb(guiObject_t *, const void *data)
{
    const int row = PAGE_DataIndex(data);
    if (row < VOICE_SWITCH_ROWS)
        return INPUT_SourceNameReal(tempstring, static_cast<unsigned>(INP_RUD_DR0 + row));
    if (row < VOICE_FIRST_TIMER_ROW) {
        const int aux = row - VOICE_SWITCH_ROWS;
        // A buffer of its own, because tempstring is the target of the format below and cannot be
        // its source as well.
        char name[SOURCE_NAME_SIZE];
        INPUT_SourceNameReal(name, static_cast<unsigned>(INP_AUX4 + aux / 2));
        tfp_snprintf(tempstring, sizeof tempstring, "%s %s", name, aux % 2 ? _tr("up") : _tr("down"));
        return tempstring;
    }
    if (row < VOICE_FIRST_TELEM_ROW) {
        tfp_snprintf(tempstring, sizeof tempstring, _tr("Timer %d"), row - VOICE_FIRST_TIMER_ROW + 1);
        return tempstring;
    }
    if (row < VOICE_FIRST_CHANNEL_ROW) {
        tfp_snprintf(tempstring, sizeof tempstring, _tr("Telem %d"), row - VOICE_FIRST_TELEM_ROW + 1);
        return tempstring;
    }
    return INPUT_SourceNameReal(tempstring, FIRST_CHANNEL_SRC + static_cast<unsigned>(row - VOICE_FIRST_CHANNEL_ROW));
}

std::size_t slot_of(guiObject_t *clip_sel)
{
    return static_cast<std::size_t>(reinterpret_cast<guiTextSelect_t *>(clip_sel) - gui->clip);
}

// With dir 0 it only returns the text; otherwise it first moves the clip number within
// 0...vp->clips. A cell of CUSTOM_ALARM_ID shows as 1, and one step down from it stores 0.
const char *clip_cb(guiObject_t *obj, int dir, void *data)
{
    u16 *cell = VOICEPAGE_Cell(PAGE_DataIndex(data));
    if (!cell)
        return "";
    if (dir) {
        u8 changed = 0;
        const int n = *cell >= CUSTOM_ALARM_ID ? *cell - CLIP_BASE : 0;
        const int next = GUI_TextSelectHelper(n, 0, vp->clips, static_cast<s8>(dir), 1, 10, &changed);
        if (changed) {
            *cell = static_cast<u16>(next ? CLIP_BASE + next : 0);
            // The clip's label is a separate widget that does not learn of the change, so it is
            // redrawn from here.
            const std::size_t slot = slot_of(obj);
            if (slot < VOICE_PAGE_ROWS)
                _GUI_Redraw(&gui->label[slot].header);
        }
    }
    if (*cell < CUSTOM_ALARM_ID)
        return _tr("None");
    tfp_snprintf(tempstring, sizeof tempstring, "%d", *cell - CLIP_BASE);
    return tempstring;
}

void play_cb(guiObject_t *, void *data)
{
    const u16 *cell = VOICEPAGE_Cell(PAGE_DataIndex(data));
    if (cell && *cell)
        MUSIC_Play(*cell);
}

const char *clip_label_cb(guiObject_t *, const void *data)
{
    // The cell indexes voice_map directly, so a number past the map's limit has to give an empty
    // label.
    const u16 *cell = VOICEPAGE_Cell(PAGE_DataIndex(data));
    if (!cell || *cell < CUSTOM_ALARM_ID || *cell >= MAX_VOICEMAP_ENTRIES)
        return "";
    return voice_map[*cell].label;
}

int row_cb(int absrow, int relrow, int y, void *)
{
    if (relrow < 0 || relrow >= VOICE_PAGE_ROWS || absrow < 0 || absrow >= VOICE_ROWS)
        return 0;
    const auto r = static_cast<std::size_t>(relrow);
    const u16 top = static_cast<u16>(y);
    const u16 h = Display.metrics.line_height;
    void *data = PAGE_IndexData(absrow);
    GUI_CreateLabelBox(&gui->name[r], 0, top, 55, h, &Display.font[LABEL_FONT], row_name_cb, nullptr, data);
    GUI_CreateTextSelectPlate(&gui->clip[r], 55, top, 65, h, &Display.font[TEXTSEL_FONT], play_cb, clip_cb, data);
    GUI_CreateLabelBox(&gui->label[r], 0, static_cast<u16>(top + Display.metrics.line_space), 120, h,
                       &Display.font[TINY_FONT], clip_label_cb, nullptr, data);
    return 1;
}

guiObject_t *getobj_cb(int relrow, int, void *)
{
    if (relrow < 0 || relrow >= VOICE_PAGE_ROWS)
        return nullptr;
    return &gui->clip[static_cast<std::size_t>(relrow)].header;
}

}  // namespace

// Each test relies on the ones before it, and the row is then counted from the start of its group:
// row 20 is timer[2] and row 30 is mixer[2]. The pointer leads into Model, so writing through it
// changes the model.
u16 *VOICEPAGE_Cell(int row)
{
    struct Voice &v = Model.voice;
    if (row < 0 || row >= VOICE_ROWS)
        return nullptr;
    if (row < VOICE_SWITCH_ROWS)
        return &v.switches[row].music;
    if (row < VOICE_FIRST_TIMER_ROW)
        return &v.aux[row - VOICE_SWITCH_ROWS].music;
    if (row < VOICE_FIRST_TELEM_ROW)
        return &v.timer[row - VOICE_FIRST_TIMER_ROW].music;
    if (row < VOICE_FIRST_CHANNEL_ROW)
        return &v.telemetry[row - VOICE_FIRST_TELEM_ROW].music;
    return &v.mixer[row - VOICE_FIRST_CHANNEL_ROW].music;
}

void PAGE_VoiceconfigInit(int)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    if (!AUDIO_VoiceAvailable()) {
        GUI_CreateLabelBox(&gui->msg, 20, 10, 0, 0, &Display.font[DEFAULT_FONT], nullptr, nullptr,
                           _tr("External voice\ncurrently not\navailable"));
        return;
    }
    // Needed before the scrollable exists, since clip_cb() takes it as its upper limit. A map
    // without user clips gives 0, which leaves only "None".
    vp->clips = static_cast<u16>(std::max(0, voice_map_entries - CUSTOM_ALARM_ID));
    PAGE_ShowHeader(PAGE_GetName(PAGEID_VOICECFG));
    const u16 top = Display.metrics.header_height;
    const int row_height = std::max(2 * Display.metrics.line_space, 1);
    const int height = std::min(LCD_HEIGHT - top, VOICE_PAGE_ROWS * row_height);
    GUI_CreateScrollable(&gui->scrollable, 0, top, LCD_WIDTH, static_cast<u16>(height), static_cast<u8>(row_height),
                         VOICE_ROWS, row_cb, getobj_cb, nullptr, nullptr);
    PAGE_SetScrollable(&gui->scrollable, &voice_selected);
}

void VOICEPAGE_Reset()
{
    voice_selected = 0;
}
