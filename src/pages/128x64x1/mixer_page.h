// The mixer pages' editing buffer, shared by the advanced pages (channel
// list, template, curve and limits editors) and the standard pages.
#pragma once

#include "buttons.h"
#include "common.h"
#include "config/model_record.h"
#include "gui/gui.h"
#include "gui/keyboard.h"

// The curve editor's working copy.
struct curve_edit {
    buttonAction_t action;
    struct Curve curve;     // the copy being edited
    struct Curve *curveptr; // the curve it is written back to
    s8 pointnum;            // the selected point; -1: both expo halves at once
    u8 reverse;             // the mixer's source is inverted: mirror the graph
};

struct mixer_page {
    buttonAction_t action;
    guiObject_t *firstObj;  // the first widget below the title row
    struct Mixer mixer[10];
    struct Mixer *mixer_ptr[4];
    struct Mixer *cur_mixer;
    struct Limit *limit;
    u8 max_scroll;
    u8 entries_per_page;
    u8 channel;             // 0...15 outputs, 16...25 virtual channels
    u8 num_mixers;          // how many of `mixer` a save stores
    u8 num_complex_mixers;  // the Complex count, kept across template changes
    u8 link_curves;         // bit 0: Mid-Rate follows High-Rate; bit 1: Low-Rate
    s32 raw[NUM_SOURCES];
    u8 list[NUM_CHANNELS];
    enum TemplateType cur_template;
    struct curve_edit edit;
    // The standard mixer pages.
    u8 curve_mode;
    u8 pit_mode;
    u8 pit_hold_state;
    u8 drexp_type;
    u8 current_pit_mode;
    u8 gyro_output;
    u8 output[3];
    s8 swashmix[3];
    u8 switch_idx[6];
    // The channel list's virtual channel name being typed.
    char virtname[10];
    s32 kb_result;
};

// Rows of widgets the channel list and the editors show at once.
inline constexpr int MIXER_VISIBLE_ROWS = 7;
inline constexpr int MIXTEMPL_VISIBLE_ROWS = 3;
inline constexpr int LIMIT_ROWS = 10;
inline constexpr int LIMIT_VISIBLE_ROWS = 6;

struct mixer_obj {
    guiScrollable_t scrollable;
    guiButton_t name[MIXER_VISIBLE_ROWS];
    guiLabel_t cycname[MIXER_VISIBLE_ROWS];
    guiButton_t tmpl[MIXER_VISIBLE_ROWS];
    guiLabel_t src[MIXER_VISIBLE_ROWS];
    guiKeyboard_t keyboard;
};

struct mixtempl_obj {
    guiLabel_t chan;
    guiTextSelect_t tmpl;
    guiButton_t save;
    guiScrollable_t scrollable;
    guiLabel_t label[MIXTEMPL_VISIBLE_ROWS];
    guiButton_t button[MIXTEMPL_VISIBLE_ROWS];
    guiRect_t underline[MIXTEMPL_VISIBLE_ROWS];
    guiTextSelect_t value[MIXTEMPL_VISIBLE_ROWS];
    guiXYGraph_t graph;
    guiBarGraph_t bar;
};

struct editcurve_obj {
    guiTextSelect_t type;
    guiButton_t save;
    guiRect_t line;
    guiLabel_t label[3];
    guiTextSelect_t value[3];
    guiXYGraph_t graph;
};

struct editlimit_obj {
    guiLabel_t title;
    guiButton_t revert;
    guiScrollable_t scrollable;
    guiLabel_t label[LIMIT_VISIBLE_ROWS];
    guiTextSelect_t value[LIMIT_VISIBLE_ROWS];
};

void PAGE_MixerInit(int page);
// The editor of the channel the buffer holds (opened from the channel list).
void PAGE_MixTemplateInit(int page);
void PAGE_MixTemplateEvent();
// Rebuilds the template editor: everything with `show_header`, else the body.
void MIXPAGE_ChangeTemplate(int show_header);
void MIXPAGE_RedrawGraphs();
// The curve editor of the buffer's edit.curveptr.
void PAGE_EditCurvesInit(int page);
// `ch`: an output channel, 0...15.
void PAGE_EditLimitsInit(int ch);

// The input-source name of channel `ch` (0...25).
const char *MIXPAGE_ChannelNameCB(guiObject_t *obj, const void *data);
// The channel's name on the mixer pages: cyclic role, protocol role, or
// source name, with "!" when reversed.
const char *MIXPAGE_ChanNameProtoCB(guiObject_t *obj, const void *data);
// -100...100, step 1, long step 5.
const char *PAGEMIXER_SetNumberCB(guiObject_t *obj, int dir, void *data);

// The template and curve editors' long ENTER: `prepare` (may be null), then
// the save, and the release that follows swallowed. Whether it took the event.
bool MIXPAGE_SaveOnLongEnter(u32 buttons, unsigned flags, void (*prepare)());
// Loads channel `ch` into the buffer and pushes the template editor.
void MIXPAGE_EditChannel(int ch);
// Forgets the remembered rows (between tests).
void MIXPAGE_Reset();
void MIXTEMPL_Reset();
void LIMITPAGE_Reset();

// Stores the edited channel's template and mixers and plays the saving sound.
void PAGE_SaveMixerSetup(struct mixer_page *page);
