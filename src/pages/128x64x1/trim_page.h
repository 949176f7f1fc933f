// The trim list and the trim editor.
#pragma once

#include "common.h"
#include "config/model_record.h"
#include "gui/gui.h"

// The editor's rows: input, step, the two buttons, the switch.
inline constexpr int TRIM_EDIT_ROWS = 5;

struct trim_obj {
    guiLabel_t heading[3];
    guiButton_t src[NUM_TRIMS];
    guiTextSelect_t step[NUM_TRIMS];
    guiLabel_t pos[NUM_TRIMS];
    guiScrollable_t scrollable;
};

struct trim2_obj {
    guiLabel_t title;
    guiButton_t save;
    guiLabel_t label[TRIM_EDIT_ROWS];
    guiTextSelect_t value[TRIM_EDIT_ROWS];
    guiScrollable_t scrollable;
};

struct trim_page {
    u8 modifying_trim;  // the editor holds a copy that Save writes back
    u8 index;           // of the trim edited
    struct Trim trim;   // the copy
};

void PAGE_TrimInit(int page);
// `page`: the trim to edit, 0...NUM_TRIMS - 1.
void PAGE_TrimEditInit(int page);

// A trim step one selector step from `step`: the switch modes first, then
// 0.1...9.9 and 10...100 (see Trim.step); no wrap.
u8 TRIMPAGE_StepStep(u8 step, int dir);
// The button one selector step from `button` (0 none ... BUT_LAST - 1),
// over the buttons the transmitter does not mark as ignored; where every
// button further on is ignored, `button` itself.
u8 TRIMPAGE_StepButton(u8 button, int dir);

// Forgets the remembered row of the trim list (between tests).
void TRIMPAGE_Reset();
