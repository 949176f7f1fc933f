// The model menu in standard mixer mode: the fixed helicopter scheme's
// mixers edited in place as reverse, dual rates, curves per flight mode,
// throttle hold, gyro gain, swash mix, fail-safe and switches.
#pragma once

#include "common.h"
#include "config/model_record.h"
#include "gui/gui.h"
#include "pages/128x64x1/model_page.h"

// A function keeps at most one mixer per switch position (three) and the
// pitch channel's hold mixer.
inline constexpr int STD_MAX_MIXERS = 4;
// Rows of a channel list on screen at once.
inline constexpr int STD_VISIBLE_ROWS = MODELPAGE_VISIBLE_ROWS;
// The nine selectors of a curve page: L, 2, 3, 4, M, 6, 7, 8, H.
inline constexpr int STD_CURVE_POINTS = 9;

enum CurvesMode : u8 { CURVESMODE_PITCH = 0, CURVESMODE_THROTTLE = 1 };
enum PitThroMode : u8 {
    PITTHROMODE_NORMAL = 0,
    PITTHROMODE_IDLE1,
    PITTHROMODE_IDLE2,
    PITTHROMODE_HOLD,
};
enum GyroOutput : u8 { GYROOUTPUT_GEAR = 4, GYROOUTPUT_AUX2 = 6 };

// Reverse, Subtrim, Fail-safe and Travel adjust: a channel per row.
struct stdchan_obj {
    guiLabel_t heading[2];  // Travel adjust: "Down", "Up"
    guiLabel_t name[STD_VISIBLE_ROWS];
    guiTextSelect_t value[STD_VISIBLE_ROWS];
    guiTextSelect_t value2[STD_VISIBLE_ROWS];  // Travel adjust: Up
    guiScrollable_t scrollable;
};

struct stdcurve_obj {
    guiLabel_t msg;
    guiLabel_t mode_label;
    guiTextSelect_t mode;
    guiTextSelect_t hold;
    guiRect_t line;
    guiLabel_t label[STD_CURVE_POINTS];
    guiTextSelect_t point[STD_CURVE_POINTS];
    guiXYGraph_t graph;
};

// Rows of the D/R list on screen (two lines each).
inline constexpr int STD_DREXP_ROWS = 3;
struct stddrexp_obj {
    guiLabel_t msg;
    guiTextSelect_t type;
    guiRect_t line;
    guiLabel_t label[STD_DREXP_ROWS];
    guiTextSelect_t rate[STD_DREXP_ROWS];
    guiTextSelect_t expo[STD_DREXP_ROWS];
    guiScrollable_t scrollable;
    guiXYGraph_t graph;
};

// Throttle hold, Gyro sense, Swash and Switch assignment: labelled rows.
inline constexpr int STD_FUNC_ROWS = 6;
struct stdfunc_obj {
    guiLabel_t msg;
    guiLabel_t title;             // Swash: "SwashType"
    guiTextSelect_t title_value;  // Swash: the type
    guiLabel_t label[STD_FUNC_ROWS];
    guiTextSelect_t value[STD_FUNC_ROWS];
    guiScrollable_t scrollable;
};

// A channel list page: its title and the callbacks of its selector.
struct page_defs {
    const char *title;
    textValueCallback value;
    textSelectCallback tgl;
};

void PAGE_ReverseInit(int page);
void PAGE_SubtrimInit(int page);
void PAGE_FailSafeInit(int page);
void PAGE_TravelAdjInit(int page);
void PAGE_DrExpInit(int page);
void PAGE_DrExpCurvesEvent();
void PAGE_DrExpExit();
void PAGE_ThroCurvesInit(int page);
void PAGE_PitCurvesInit(int page);
void PAGE_CurvesEvent();
void PAGE_ThroHoldInit(int page);
void PAGE_GyroSenseInit(int page);
void PAGE_SwashInit(int page);
void PAGE_SwitchAssignInit(int page);

// A list of the model's channels, one selector each.
void STANDARD_Init(const struct page_defs *defs);
// Pointers to the first `count` mixers with a source whose destination is
// `channel`, in list order; the rest of `mixers` is cleared. Returns how
// many were found.
int STDMIX_GetMixers(struct Mixer **mixers, int channel, int count);
// "3-THR" when the protocol maps the channel, else "5-GEAR", "6-PIT",
// "7-AUX3"...; `data` is the channel.
const char *STDMIX_channelname_cb(guiObject_t *obj, const void *data);
// The name of a flight-mode position: "Normal", "Idle Up 1", "Idle Up 2",
// otherwise "Thr hold".
const char *STDMIX_ModeName(int mode);
// The mixer's curve at x, scaled and offset, within min...max.
s32 STDMIX_EvalMixerCb(s32 xval, struct Mixer *mixer, s32 max_value, s32 min_value);
// The nine point selectors of a curve, starting at y; `value` edits point
// (data) and `press` toggles whether it is set by hand.
void STANDARD_DrawCurvePoints(guiLabel_t *labels, guiTextSelect_t *points, u16 y, textSelectCallback press,
                              textValueCallback value);

// Forgets the remembered rows and the hand-set curve points (between tests).
void STDPAGES_Reset();
