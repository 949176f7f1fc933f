// The telemetry pages: the monitor, a fixed grid of values per telemetry
// family, and the configuration of the model's six telemetry alarms.
#pragma once

#include "common.h"
#include "config/display.h"
#include "gui/gui.h"
#include "telemetry.h"

// One entry of a monitor layout. `row_type`: the list row in bits 0-3,
// the kind (TELEM_KIND_...) in bits 4-7; `source`: a telemetry id, a
// heading number or a plain number, by kind. A table ends with all zeros.
struct telem_layout {
    u8 row_type;
    u8 x;
    u8 width;
    u8 source;
};

// A monitor page: its title row, its list, the list's rows and their
// height in lines.
struct telem_layout2 {
    const struct telem_layout *header;
    const struct telem_layout *layout;
    u8 num_items;
    u8 row_height;
};

enum TelemLayoutKind : u8 {
    TELEM_KIND_NUMBER = 0x1,
    TELEM_KIND_HEADING = 0x2,
    TELEM_KIND_NAME = 0x3,
    TELEM_KIND_NAME_LINE2 = 0x4,
    TELEM_KIND_VALUE = 0x8,
    TELEM_KIND_VALUE_LINE1 = 0x9,
    TELEM_KIND_VALUE_LINE3 = 0xA,
};
// The heading `source` that shows the arrow to the other page.
inline constexpr u8 TELEM_HEADING_ARROW = 255;

// The most entries any title row or list layout has.
inline constexpr int TELEM_MAX_HEADER = 4;
inline constexpr int TELEM_MAX_LAYOUT = 32;
// The "Telemetry\nis turned off" message, translated.
inline constexpr int TELEM_MSG_SIZE = 64;

struct telemtest1_obj {
    guiLabel_t msg;
    guiLabel_t header[TELEM_MAX_HEADER];
    guiLabel_t item[TELEM_MAX_LAYOUT];  // by entry of the page's list layout
    guiScrollable_t scrollable;
};

struct telemcfg_obj {
    guiLabel_t msg;
    guiLabel_t idx[NUM_TELEM_ALARMS];
    guiTextSelect_t name[NUM_TELEM_ALARMS];
    guiTextSelect_t gtlt[NUM_TELEM_ALARMS];
    guiTextSelect_t value[NUM_TELEM_ALARMS];
    guiScrollable_t scrollable;
};

// The monitor's `current_page` while telemetry is not available.
inline constexpr u8 TELEM_PAGE_UNAVAILABLE = 2;

struct telemtest_page {
    void (*return_page)(int page);  // not used
    int return_val;                 // not used
    struct Telemetry telem;         // the store as the last update saw it
    struct LabelDesc font;          // the value font
    u8 current_page;                // 0, 1, or TELEM_PAGE_UNAVAILABLE
    u32 updates;
    char msg[TELEM_MSG_SIZE];
};

struct telemconfig_page {
    char msg[TELEM_MSG_SIZE];
};

void PAGE_TelemtestInit(int page);
void PAGE_TelemtestEvent();
void PAGE_TelemtestModal();
void PAGE_TelemconfigInit(int page);
void PAGE_TelemconfigEvent();

// A sounding alarm leaves the page shown for the one before it, unless the
// user is already watching or setting telemetry.
void PAGE_ShowTelemetryAlarm();

// The next alarm limit of telemetry value id from `value` stepping `dir`
// (+-1 a press, +-2 held), within the value's range. The steps grow with
// the distance from zero, on either side of it alike.
s32 TELEMPAGE_StepLimit(int id, s32 value, int dir);

// Forgets the remembered row of the alarm list (between tests).
void TELEMPAGE_Reset();
