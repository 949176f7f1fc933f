#include "pages/128x64x1/main_layout.h"

#include <array>
#include <cstddef>

#include "config/language.h"
#include "inputs.h"
#include "timer.h"
#include "util.h"

namespace {

// Also the keys of the model file's layout section.
constexpr std::array<const char *, ELEM_LAST> elem_names = {
    "Small-box", "Big-box", "Toggle", "Bargraph", "V-trim", "H-trim", "Model", "Battery", "TxPower",
};

static_assert(BOX_SRC_FIRST_TELEMETRY - BOX_SRC_FIRST_TIMER == NUM_TIMERS);
static_assert(BOX_SRC_FIRST_CHANNEL - BOX_SRC_FIRST_TELEMETRY == TELEM_NUM_VALUES - 1);
static_assert(BOX_SRC_LAST - BOX_SRC_FIRST_CHANNEL + 1 == NUM_CHANNELS);
static_assert(BOX_SRC_FIRST_CHANNEL - BOX_SRC_CHANNEL_OFFSET == NUM_INPUTS + 1);
static_assert(BOX_SOURCE_NAME_SIZE >= TIMER_NAME_SIZE);
static_assert(BOX_SOURCE_NAME_SIZE >= SOURCE_NAME_SIZE);
static_assert(BOX_SOURCE_NAME_SIZE >= TELEM_STR_LEN);

// The packing round-trips through every field without touching the others.
constexpr bool packing_holds()
{
    struct elem e = {{0xff, 0xff, 0xff}, 0x5a, {1, 2, 3}};
    ELEM_SET_XY(e, 0x155, 0x0aa);
    ELEM_SET_TYPE(e, ELEM_HTRIM);
    return ELEM_X(e) == 0x155 && ELEM_Y(e) == 0x0aa && ELEM_TYPE(e) == ELEM_HTRIM && (e.blob[2] & 0xc0) == 0xc0 &&
           e.src == 0x5a;
}
static_assert(packing_holds());

}  // namespace

const char *GetElemName(int type)
{
    if (type < 0 || type >= ELEM_LAST)
        return "";
    return _tr(elem_names[static_cast<std::size_t>(type)]);
}

const char *GetBoxSource(char *str, int src, int real)
{
    if (src >= BOX_SRC_FIRST_TIMER && src < BOX_SRC_FIRST_TELEMETRY) {
        TIMER_Name(str, src - BOX_SRC_FIRST_TIMER);
    } else if (src >= BOX_SRC_FIRST_TELEMETRY && src < BOX_SRC_FIRST_CHANNEL) {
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
