// The main page's layout: element kinds, the packing of a layout element
// and the names of element kinds and box sources.
#pragma once

#include "common.h"
#include "config/model_record.h"  // struct elem
#include "telemetry.h"     // TELEM_STR_LEN

enum ElemType : u8 {
    ELEM_SMALLBOX = 0,
    ELEM_BIGBOX,
    ELEM_TOGGLE,
    ELEM_BAR,
    ELEM_VTRIM,
    ELEM_HTRIM,
    ELEM_MODELICO,
    ELEM_BATTERY,
    ELEM_TXPOWER,
    ELEM_LAST,  // 9; a stored kind at or above this ends the list
};

// An element's `blob` and `src` read as one little-endian 32-bit word:
// bits 0-8 x, 9-17 y, 18-21 kind, 22-23 kept as they are, 24-31 src.
inline constexpr int ELEM_MAX_COORD = 511;

constexpr unsigned ELEM_X(const struct elem &e)
{
    return e.blob[0] | ((e.blob[1] & 0x01u) << 8);
}
constexpr unsigned ELEM_Y(const struct elem &e)
{
    return (e.blob[1] >> 1) | ((e.blob[2] & 0x03u) << 7);
}
constexpr unsigned ELEM_TYPE(const struct elem &e)
{
    return (e.blob[2] >> 2) & 0x0fu;
}
// A slot is in use unless both its x and y are 0; the list ends at the
// first slot that is not.
constexpr bool ELEM_USED(const struct elem &e)
{
    return ELEM_X(e) != 0 || ELEM_Y(e) != 0;
}

// Coordinates outside 0...ELEM_MAX_COORD are clamped into it.
constexpr void ELEM_SET_X(struct elem &e, int x)
{
    const unsigned v = x < 0 ? 0u : x > ELEM_MAX_COORD ? unsigned{ELEM_MAX_COORD} : unsigned(x);
    e.blob[0] = static_cast<u8>(v & 0xffu);
    e.blob[1] = static_cast<u8>((e.blob[1] & 0xfeu) | (v >> 8));
}
constexpr void ELEM_SET_Y(struct elem &e, int y)
{
    const unsigned v = y < 0 ? 0u : y > ELEM_MAX_COORD ? unsigned{ELEM_MAX_COORD} : unsigned(y);
    e.blob[1] = static_cast<u8>((e.blob[1] & 0x01u) | ((v & 0x7fu) << 1));
    e.blob[2] = static_cast<u8>((e.blob[2] & 0xfcu) | (v >> 7));
}
constexpr void ELEM_SET_XY(struct elem &e, int x, int y)
{
    ELEM_SET_X(e, x);
    ELEM_SET_Y(e, y);
}
// Only the low four bits of `type` are kept.
constexpr void ELEM_SET_TYPE(struct elem &e, unsigned type)
{
    e.blob[2] = static_cast<u8>((e.blob[2] & 0xc3u) | ((type & 0x0fu) << 2));
}

// Box sources (`src` of a small or big box).
inline constexpr int BOX_SRC_FIRST_TIMER = 1;       // timers 1...4
inline constexpr int BOX_SRC_FIRST_TELEMETRY = 5;   // telemetry ids 1...58
inline constexpr int BOX_SRC_FIRST_CHANNEL = 63;    // channels 1...26
inline constexpr int BOX_SRC_LAST = 88;
// Added to a channel's source number (21...46) to give its box source.
inline constexpr int BOX_SRC_CHANNEL_OFFSET = 42;

// GetBoxSource writes at most this many bytes into `str`, terminator
// included: the longest of a timer, telemetry or source name.
inline constexpr int BOX_SOURCE_NAME_SIZE = TELEM_STR_LEN;

// "Small-box", "Big-box", "Toggle", "Bargraph", "V-trim", "H-trim", "Model",
// "Battery", "TxPower" (translated) for kinds 0...8; "" for any other kind.
const char *GetElemName(int type);
// Name of box source src: "None" for 0, the timer name for 1...4, the
// telemetry name for 5...62, the name of source src - 42 for 63...88
// (`real`: the source's own name, not the model's rename); any other value
// names no source and gives "None". Returns `str`.
const char *GetBoxSource(char *str, int src, int real);
const char *GetBoxSourceReal(char *str, int src);

// ---- Elements of the current model's layout ----------------------------------

// The fixed size of an element kind (0 x 0 for a kind past ELEM_TXPOWER);
// the model icon takes the size of the model's icon image when the model
// names one that can be measured.
void GetElementSize(unsigned type, u16 *w, u16 *h);
// Position and size of element `idx` of the current model: false for an
// unused slot, a kind past the last, or an index past the list. The model
// icon is cut so that it ends at the screen's edge (a width or height of 0
// when it starts past it).
bool GetWidgetLoc(int idx, u16 *x, u16 *y, u16 *w, u16 *h);
// The number of elements in use: the list ends at the first slot at (0, 0)
// or of a kind past the last.
int MAINPAGE_ElemCount();
// The group of an element kind: both box sizes are one group, both trim
// directions another; every other kind is its own.
unsigned elem_group(unsigned type);
// Index of the first element at or after idx in the group of `type`; -1
// past the end of the list.
int MAINPAGE_FindNextElem(unsigned type, int idx);
// The number (0 for the first) of element idx within its group; -1 for an
// index outside the list.
int elem_abs_to_rel(int idx);
// Index of element number n (0 for the first) of the group of `type`; -1
// when the group has no such element.
int elem_rel_to_abs(unsigned type, int n);
// How many elements the group of `type` holds.
int elem_get_count(unsigned type);
