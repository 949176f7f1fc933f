// The transmitter configuration page, the stick calibration and the
// language list: their widgets and working state.
#pragma once

#include "common.h"
#include "config/tx.h"
#include "gui/gui.h"
#include "target.h"  // struct touch

// Rows of the configuration list built at once; a theme whose rows are so
// small that more would fit shows no more than these.
inline constexpr int TX_VISIBLE_ROWS = 6;
inline constexpr int LANG_VISIBLE_ROWS = 7;

struct tx_obj {
    guiLabel_t head[TX_VISIBLE_ROWS];   // section headings
    guiLabel_t title[TX_VISIBLE_ROWS];  // the row's label
    union {
        guiTextSelect_t ts;
        guiButton_t but;
    } value[TX_VISIBLE_ROWS];
    guiScrollable_t scrollable;
};

struct calibrate_obj {
    guiLabel_t msg;
};

struct lang_obj {
    guiLabel_t label[LANG_VISIBLE_ROWS];
    guiScrollable_t scrollable;
};

// The sub-function the configuration page opened.
enum CalibEnable : u8 {
    CALIB_NONE = 0,
    CALIB_TOUCH = 1,
    CALIB_STICK = 2,
    CALIB_STICK_TEST = 3,
    SET_CLOCK = 4,
};

enum calibrate_state : u8 {
    CALI_CENTER = 0,
    CALI_MAXMIN = 1,
    CALI_SUCCESS = 2,
    CALI_SUCCESSEXIT = 3,
    CALI_EXIT = 4,
};

struct tx_configure_page {
    u8 enable;    // CalibEnable
    u8 state;     // calibrate_state
    u8 selected;  // input (from 1) whose range was refused, 0 none
    struct touch coords[2];  // touch calibration: not on this display
    struct StickCalibration calibration[NUM_TX_CALIBRATIONS];  // taken when calibration starts
};

void PAGE_TxConfigureInit(int page);
void PAGE_CalibInit(int page);
void PAGE_LanguageInit(int page);
// Forgets the rows the configuration page and the language list remember.
void TXPAGE_Reset();
