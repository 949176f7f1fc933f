// The model pages: model setup with its keyboards, the swash page, the
// protocol options, the PPM input page and the list that loads models,
// templates, icons and layouts: their widgets and working state.
#pragma once

#include "common.h"
#include "gui/gui.h"
#include "gui/keyboard.h"
#include "pages/128x64x1/pages.h"  // loadSaveType

// Widgets for this many rows of a list at once (5 fit the screen).
inline constexpr int MODELPAGE_VISIBLE_ROWS = 7;
// The fixed id as text: six characters and the terminator.
inline constexpr int FIXED_ID_TEXT_SIZE = 7;
inline constexpr s32 FIXED_ID_MAX = 999999;
inline constexpr s32 FIXED_ID_MIN = -99999;
// The name keyboard edits at most this many characters.
inline constexpr int MODEL_NAME_EDIT_LEN = 20;

// One row of a list page: a label and the widgets right of it. Row 6 of
// the setup page uses the selector and the button both.
struct modelpage_row {
    guiLabel_t label;
    guiTextSelect_t select;
    guiButton_t button;
};

struct modelpage_obj {
    guiScrollable_t scrollable;
    struct modelpage_row row[MODELPAGE_VISIBLE_ROWS];
    guiObject_t *col[MODELPAGE_VISIBLE_ROWS][2];  // selectable widgets by window row
    guiKeyboard_t keyboard;
};

// The swash, protocol options and PPM input pages.
struct modelcfg_obj {
    guiScrollable_t scrollable;
    struct modelpage_row row[MODELPAGE_VISIBLE_ROWS];
};

struct modelload_obj {
    guiScrollable_t scrollable;
    guiLabel_t label[MODELPAGE_VISIBLE_ROWS];
    guiImage_t image;
};

struct model_page {
    char iconstr[24];  // the icon being previewed
    char fixed_id[FIXED_ID_TEXT_SIZE];
    u8 file_state;  // setup: the File action; layout list: how many layout files
    u8 last_mixermode;
    u8 last_txpower;  // kept while a protocol without power amplifier is chosen
    u8 total_items;
    u8 menu_type;  // loadSaveType
    u8 modeltype;  // ModelType when the list opened
    char name[MODEL_NAME_EDIT_LEN + 1];  // the name keyboard's copy
    s32 kb_result;  // 1 after DONE, 0 after EXIT
};

void PAGE_ModelInit(int page);
void PAGE_ModelEvent();
void PAGE_ModelConfigInit(int page);
void PAGE_ModelProtoInit(int page);
void PAGE_TrainConfigInit(int page);
void PAGE_LoadSaveInit(int page);

// `text` into `out` (`size` bytes), shortened with two dots until it is at
// most `width` pixels wide in font `font`, keeping at least one character
// before the dots. Returns `out`.
const char *MODELPAGE_FitText(char *out, unsigned size, const char *text, unsigned width, u8 font);
// The fixed id as the setup page shows it: "None" for 0, "%d" within
// FIXED_ID_MIN...FIXED_ID_MAX, "??????" beyond what the text holds.
const char *MODELPAGE_FixedIdText(char (&out)[FIXED_ID_TEXT_SIZE], u32 fixed_id);
// Forgets the remembered rows of the model pages.
void MODELPAGE_Reset();
