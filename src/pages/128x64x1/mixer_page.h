// The mixer pages' editing buffer, shared by the advanced pages (channel
// list, template, curve and limits editors) and the standard pages.
#pragma once

#include "buttons.h"
#include "common.h"
#include "config/model_record.h"
#include "gui/gui.h"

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
};

// Stores the edited channel's template and mixers and plays the saving sound.
void PAGE_SaveMixerSetup(struct mixer_page *page);
