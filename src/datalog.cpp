#include "datalog.h"

#include <array>
#include <cstddef>

#include "config/language.h"
#include "config/model_record.h"
#include "inputs.h"
#include "timer.h"
#include "util.h"

namespace {

constexpr std::array<const char *, DLOG_NUM_RATES> rate_names = {
    "1 sec", "5 sec", "10 sec", "30 sec", "60 sec",
};

// Names of the items DLOG_GPSLOC...DLOG_GPSTIME.
constexpr std::array<const char *, DLOG_LAST - DLOG_GPSLOC> gps_names = {
    "GPS Coords", "GPS Alt.", "GPS Speed", "GPS Time",
};

static_assert(DLOG_TELEMETRY - DLOG_TIMERS == NUM_TIMERS);
static_assert(DLOG_INPUTS - DLOG_TELEMETRY == TELEM_NUM_VALUES - 1);
static_assert(DLOG_GPSLOC - DLOG_INPUTS == NUM_SOURCES - 1);
static_assert(DLOG_CHANNELS - DLOG_INPUTS == NUM_INPUTS);
static_assert(DLOG_PPM - DLOG_CHANNELS == NUM_CHANNELS);
static_assert(DATALOG_SOURCE_SIZE >= TIMER_NAME_SIZE);
static_assert(DATALOG_SOURCE_SIZE >= SOURCE_NAME_SIZE);
static_assert(DATALOG_SOURCE_SIZE >= TELEM_STR_LEN);

}  // namespace

const char *DATALOG_Source(char *str, int idx)
{
    if (idx < DLOG_TIMERS || idx >= DLOG_LAST) {
        str[0] = 0;
    } else if (idx < DLOG_TELEMETRY) {
        TIMER_Name(str, idx - DLOG_TIMERS);
    } else if (idx < DLOG_INPUTS) {
        TELEMETRY_Name(str, idx - DLOG_TELEMETRY + 1);
    } else if (idx < DLOG_GPSLOC) {
        // The model file stores these names, so a virtual channel's rename
        // must not stand in for its number (it could repeat another name).
        INPUT_SourceNameReal(str, static_cast<unsigned>(idx - DLOG_INPUTS + 1));
    } else {
        strlcpy(str, _tr(gps_names[static_cast<std::size_t>(idx - DLOG_GPSLOC)]), DATALOG_SOURCE_SIZE);
    }
    return str;
}

const char *DATALOG_RateString(int idx)
{
    if (idx < 0 || idx >= DLOG_NUM_RATES)
        return "";
    return _tr(rate_names[static_cast<std::size_t>(idx)]);
}

void DATALOG_ApplyMask(int idx, int set)
{
    if (idx < 0 || idx >= DLOG_LAST)
        return;
    DATALOG_SET_LOGGED(Model.datalog, static_cast<unsigned>(idx), set != 0);
}
