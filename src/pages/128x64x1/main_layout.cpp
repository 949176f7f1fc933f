/*
 * Names, measures and counts the elements of the main page, reading them straight from
 * Model.pagecfg2 so that results follow every edit. The elements form a list without gaps, and
 * MAINPAGE_ElemCount finds its end, on which the searches and index checks rely. Elements are also
 * numbered within groups, where both box sizes are one group and both trim directions another.
 * elem_abs_to_rel and elem_rel_to_abs convert between the two numberings.
 */
#include "pages/128x64x1/main_layout.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "config/language.h"
#include "screen/128x64x1/lcd_draw.h"
#include "inputs.h"
#include "target.h"
#include "timer.h"
#include "util.h"

namespace {

// Also the keys of the model file's layout section.
constexpr std::array<const char *, ELEM_LAST> elem_names = {
    "Small-box", "Big-box", "Toggle", "Bargraph", "V-trim", "H-trim", "Model", "Battery", "TxPower",
};

static_assert(BOX_SRC_FIRST_TELEMETRY - BOX_SRC_FIRST_TIMER == NUM_TIMERS);
// One less than TELEM_NUM_VALUES, because telemetry values are numbered from 1.
static_assert(BOX_SRC_FIRST_CHANNEL - BOX_SRC_FIRST_TELEMETRY == TELEM_NUM_VALUES - 1);
static_assert(BOX_SRC_LAST - BOX_SRC_FIRST_CHANNEL + 1 == NUM_CHANNELS);
// Taking the offset off the first channel's box source must give the source right after the
// inputs.
static_assert(BOX_SRC_FIRST_CHANNEL - BOX_SRC_CHANNEL_OFFSET == NUM_INPUTS + 1);
// A buffer of BOX_SOURCE_NAME_SIZE must hold whichever name GetBoxSource writes.
static_assert(BOX_SOURCE_NAME_SIZE >= TIMER_NAME_SIZE);
static_assert(BOX_SOURCE_NAME_SIZE >= SOURCE_NAME_SIZE);
static_assert(BOX_SOURCE_NAME_SIZE >= TELEM_STR_LEN);

// The packing round-trips through every field without touching the others.
constexpr bool packing_holds()
{
    // Starts with all bits set, so a setter that fails to clear old bits is caught, as is one that
    // touches the top two bits of the last byte.
    struct elem e = {{0xff, 0xff, 0xff}, 0x5a, {1, 2, 3}};
    ELEM_SET_XY(e, 0x155, 0x0aa);
    ELEM_SET_TYPE(e, ELEM_HTRIM);
    return ELEM_X(e) == 0x155 && ELEM_Y(e) == 0x0aa && ELEM_TYPE(e) == ELEM_HTRIM && (e.blob[2] & 0xc0) == 0xc0 &&
           e.src == 0x5a;
}
static_assert(packing_holds());

// By element kind.
constexpr std::array<u16, ELEM_LAST> elem_width = {48, 48, 8, 4, 4, 49, 52, 26, 26};
constexpr std::array<u16, ELEM_LAST> elem_height = {10, 14, 11, 24, 49, 4, 36, 6, 6};

bool in_list(int idx)
{
    return idx >= 0 && idx < MAINPAGE_ElemCount();
}

unsigned type_at(int idx)
{
    return ELEM_TYPE(Model.pagecfg2.elem[idx]);
}

// The rest of a screen dimension past `at`, never below 0.
u16 room_from(unsigned at, unsigned screen)
{
    // For example 28 for an element at 100 on a screen of 128; the test keeps the unsigned
    // difference from wrapping.
    return static_cast<u16>(at < screen ? screen - at : 0);
}

}  // namespace

const char *GetElemName(int type)
{
    if (type < 0 || type >= ELEM_LAST)
        return "";
    return _tr(elem_names[static_cast<std::size_t>(type)]);
}

// `str` must have room for BOX_SOURCE_NAME_SIZE characters and is also the return value.
const char *GetBoxSource(char *str, int src, int real)
{
    if (src >= BOX_SRC_FIRST_TIMER && src < BOX_SRC_FIRST_TELEMETRY) {
        TIMER_Name(str, src - BOX_SRC_FIRST_TIMER);
    } else if (src >= BOX_SRC_FIRST_TELEMETRY && src < BOX_SRC_FIRST_CHANNEL) {
        // Timers are named from 0 but telemetry values from 1, hence the added 1.
        TELEMETRY_Name(str, src - BOX_SRC_FIRST_TELEMETRY + 1);
    } else if (src >= BOX_SRC_FIRST_CHANNEL && src <= BOX_SRC_LAST) {
        const auto source = static_cast<unsigned>(src - BOX_SRC_CHANNEL_OFFSET);
        if (real)
            INPUT_SourceNameReal(str, source);
        else
            INPUT_SourceName(str, source);
    } else {
        // 0, the config page's delete marker and anything a damaged file
        // left: no source.
        strlcpy(str, _tr("None"), BOX_SOURCE_NAME_SIZE);
    }
    return str;
}

const char *GetBoxSourceReal(char *str, int src)
{
    return GetBoxSource(str, src, 1);
}

// An unknown kind gets size 0 by 0.
void GetElementSize(unsigned type, u16 *w, u16 *h)
{
    *w = *h = 0;
    if (type >= ELEM_LAST)
        return;
    *w = elem_width[type];
    *h = elem_height[type];
    if (type != ELEM_MODELICO || !Model.icon[0])
        return;
    // An icon that cannot be read keeps the fixed size.
    u16 iw = 0, ih = 0;
    if (LCD_ImageDimensions(Model.icon, &iw, &ih)) {
        *w = iw;
        *h = ih;
    }
}

bool GetWidgetLoc(int idx, u16 *x, u16 *y, u16 *w, u16 *h)
{
    // On failure the outputs are left unset, so the caller must check the result first.
    if (!in_list(idx))
        return false;
    const struct elem &e = Model.pagecfg2.elem[idx];
    *x = static_cast<u16>(ELEM_X(e));
    *y = static_cast<u16>(ELEM_Y(e));
    GetElementSize(ELEM_TYPE(e), w, h);
    // An icon's size may come from its image file, so it is cut to the part that fits between its
    // position and the screen edge.
    if (ELEM_TYPE(e) == ELEM_MODELICO) {
        *w = std::min(*w, room_from(*x, LCD_WIDTH));
        *h = std::min(*h, room_from(*y, LCD_HEIGHT));
    }
    return true;
}

int MAINPAGE_ElemCount()
{
    int n = 0;
    // The bound is tested first, so a full list is not read past its end. An entry of unknown kind
    // ends the list too.
    while (n < NUM_ELEMS && ELEM_USED(Model.pagecfg2.elem[n]) && ELEM_TYPE(Model.pagecfg2.elem[n]) < ELEM_LAST)
        n++;
    return n;
}

unsigned elem_group(unsigned type)
{
    if (type == ELEM_BIGBOX)
        return ELEM_SMALLBOX;
    if (type == ELEM_HTRIM)
        return ELEM_VTRIM;
    return type;
}

// The search includes idx itself, so a caller goes on with the last hit plus 1.
int MAINPAGE_FindNextElem(unsigned type, int idx)
{
    const int count = MAINPAGE_ElemCount();
    for (int i = std::max(idx, 0); i < count; i++) {
        if (elem_group(type_at(i)) == elem_group(type))
            return i;
    }
    return -1;
}

int elem_abs_to_rel(int idx)
{
    if (!in_list(idx))
        return -1;
    const unsigned group = elem_group(type_at(idx));
    int n = 0;
    // Counts the members of the group in front of idx, so the first one gets 0.
    for (int i = 0; i < idx; i++) {
        if (elem_group(type_at(i)) == group)
            n++;
    }
    return n;
}

int elem_rel_to_abs(unsigned type, int n)
{
    if (n < 0)
        return -1;
    for (int i = MAINPAGE_FindNextElem(type, 0); i >= 0; i = MAINPAGE_FindNextElem(type, i + 1)) {
        // With group members at 0 and 3, n = 1 passes the first and returns 3.
        if (n-- == 0)
            return i;
    }
    return -1;
}

int elem_get_count(unsigned type)
{
    int n = 0;
    for (int i = MAINPAGE_FindNextElem(type, 0); i >= 0; i = MAINPAGE_FindNextElem(type, i + 1))
        n++;
    return n;
}
