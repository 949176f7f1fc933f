#include "datalog.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdio>

#include "config/language.h"
#include "config/model_record.h"
#include "inputs.h"
#include "mixer.h"
#include "target.h"
#include "timer.h"
#include "util.h"

namespace {

constexpr std::array<u32, DLOG_NUM_RATES> sample_rate = {1000, 5000, 10000, 30000, 60000};
// The first record after a change of the selection waits this long.
constexpr u32 CHANGE_DELAY_MS = 4000;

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

struct LogState {
    FILE *fh;           // null: no log in this run
    long dlog_pos;      // where the next record goes
    long dlog_size;     // the file's length, the capacity of the log
    u32 next_update;    // ms of the next record
    u16 data_size;      // value bytes of a data record
    u8 need_header_update;
    u8 full_said;       // the console was told that a record did not fit
    // The rate and selection `data_size` was taken from: a data record is
    // never written under a header that does not describe it, however the
    // model changed (a page, a model load, a channel remap).
    struct datalog logged;
};
LogState dlog;

constexpr int item_size(int idx)
{
    if (idx < DLOG_TIMERS || idx >= DLOG_LAST)
        return 0;
    if (idx < DLOG_INPUTS)
        return 2;
    if (idx < DLOG_GPSLOC)
        return 1;
    return idx == DLOG_GPSLOC ? 8 : 4;
}

constexpr int every_item_size()
{
    int size = 0;
    for (int i = 0; i < DLOG_LAST; i++)
        size += item_size(i);
    return size;
}
static_assert(every_item_size() == DLOG_MAX_DATA_SIZE);

// A header, then a data record: the most one update writes.
constexpr int MAX_WRITE = DLOG_HEADER_SIZE + 1 + DLOG_MAX_DATA_SIZE;

void put_le(u8 *&p, u32 v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        *p++ = static_cast<u8>(v >> (8 * i));
}

s64 get_le(const u8 *p, int bytes, bool is_signed)
{
    u32 v = 0;
    for (int i = 0; i < bytes; i++)
        v |= static_cast<u32>(p[i]) << (8 * i);
    if (!is_signed)
        return v;
    const int shift = 32 - 8 * bytes;
    return static_cast<s32>(v << shift) >> shift;
}

// Writes item idx's value as the log records it.
void put_item(u8 *&p, int idx)
{
    if (idx < DLOG_TELEMETRY) {
        // A permanent timer past nine hours stays at the largest value
        // rather than wrapping to a negative one.
        const s32 s = TIMER_GetValue(static_cast<u8>(idx - DLOG_TIMERS)) / 1000;
        put_le(p, static_cast<u32>(std::clamp<s32>(s, INT16_MIN, INT16_MAX)), 2);
    } else if (idx < DLOG_INPUTS) {
        put_le(p, static_cast<u32>(TELEMETRY_GetValue(idx - DLOG_TELEMETRY + 1)), 2);
    } else if (idx < DLOG_GPSLOC) {
        const s32 v = MIXER_GetSourceVal(idx - DLOG_INPUTS + 1, APPLY_SAFETY | APPLY_SCALAR) / 100;
        put_le(p, static_cast<u32>(std::clamp<s32>(v, INT8_MIN, INT8_MAX)), 1);
    } else if (idx == DLOG_GPSLOC) {
        put_le(p, static_cast<u32>(Telemetry.gps.latitude), 4);
        put_le(p, static_cast<u32>(Telemetry.gps.longitude), 4);
    } else if (idx == DLOG_GPSALT) {
        put_le(p, static_cast<u32>(Telemetry.gps.altitude), 4);
    } else if (idx == DLOG_GPSSPEED) {
        put_le(p, Telemetry.gps.velocity, 4);
    } else {
        put_le(p, Telemetry.gps.time, 4);
    }
}

u8 logged_rate()
{
    return dlog.logged.rate < DLOG_NUM_RATES ? dlog.logged.rate : 0;
}

bool selection_changed()
{
    return Model.datalog.rate != dlog.logged.rate ||
           !std::equal(std::begin(Model.datalog.source), std::end(Model.datalog.source),
                       std::begin(dlog.logged.source));
}

void close_log()
{
    if (dlog.fh)
        std::fclose(dlog.fh);
    dlog.fh = nullptr;
}

// The write position: after the last whole record. The walk stops at the
// free space, at the end of the file, and at anything the logger cannot
// have written, so a full or damaged file ends it too.
long find_end()
{
    long pos = 0;
    int data_length = 0;
    for (;;) {
        u8 rec[DLOG_HEADER_SIZE] = {};
        const long left = dlog.dlog_size - pos;
        const std::size_t want = static_cast<std::size_t>(std::min<long>(left, DLOG_HEADER_SIZE));
        if (std::fseek(dlog.fh, pos, SEEK_SET) != 0 || std::fread(rec, 1, want, dlog.fh) != want) {
            tfp_printf("%s: cannot read at byte %d: recording goes on from there\n", DLOG_FILE, static_cast<int>(pos));
            return pos;
        }
        const DlogRecord r = DATALOG_ReadRecord(rec, left, data_length);
        if (r.kind == DLOG_REC_END)
            return pos;
        if (r.kind == DLOG_REC_DAMAGED) {
            tfp_printf("%s: byte %d: %s: recording goes on from there\n", DLOG_FILE, static_cast<int>(pos), r.problem);
            return pos;
        }
        if (r.kind == DLOG_REC_HEADER)
            data_length = 1 + DATALOG_GetSize(rec + DLOG_HEADER_SOURCE);
        pos += r.length;
    }
}

}  // namespace

void DATALOG_ResetState()
{
    close_log();
    dlog = LogState{};
}

void DATALOG_Init()
{
    close_log();
    dlog = LogState{};
    dlog.need_header_update = 1;
    FILE *fh = std::fopen(DLOG_FILE, "r+b");
    if (!fh)
        return;  // no log wanted
    std::setvbuf(fh, nullptr, _IONBF, 0);
    dlog.fh = fh;
    dlog.dlog_size = std::fseek(fh, 0, SEEK_END) == 0 ? std::max(std::ftell(fh), 0L) : 0;
    dlog.dlog_pos = find_end();
    std::fseek(fh, dlog.dlog_pos, SEEK_SET);
    tfp_printf("num data: %d data size: %d\n", DLOG_LAST, DATALOG_GetSize(nullptr));
    dlog.logged = Model.datalog;
    dlog.data_size = static_cast<u16>(DATALOG_GetSize(dlog.logged.source));
    dlog.next_update = CLOCK_getms();
}

void DATALOG_UpdateState()
{
    dlog.logged = Model.datalog;
    dlog.data_size = static_cast<u16>(DATALOG_GetSize(dlog.logged.source));
    dlog.next_update = CLOCK_getms() + CHANGE_DELAY_MS;
    dlog.need_header_update = 1;
}

void DATALOG_Update()
{
    if (!dlog.fh)
        return;
    if (selection_changed())
        DATALOG_UpdateState();
    if (!MIXER_SourceAsBoolean(Model.datalog.enable))
        return;
    const u32 now = CLOCK_getms();
    if (now < dlog.next_update)
        return;
    // Room for the whole of what is due, or nothing is written.
    const int length = (dlog.need_header_update ? DLOG_HEADER_SIZE : 0) + 1 + dlog.data_size;
    if (dlog.dlog_size - dlog.dlog_pos < length) {
        // Once: there is no other sign that nothing is being recorded.
        if (!dlog.full_said)
            tfp_printf("%s: full at byte %d: nothing more is recorded\n", DLOG_FILE, static_cast<int>(dlog.dlog_pos));
        dlog.full_said = 1;
        return;
    }
    u8 buf[MAX_WRITE];
    u8 *p = buf;
    if (dlog.need_header_update) {
        *p++ = DLOG_HEADER_MARK;
        *p++ = DLOG_HEADER_VERSION;
        *p++ = logged_rate();
        p = std::copy(std::begin(dlog.logged.source), std::end(dlog.logged.source), p);
    }
    *p++ = DLOG_DATA_MARK;
    for (int i = 0; i < DLOG_LAST; i++) {
        if (DATALOG_IS_LOGGED(dlog.logged, static_cast<unsigned>(i)))
            put_item(p, i);
    }
    const std::size_t n = static_cast<std::size_t>(p - buf);
    if (std::fseek(dlog.fh, dlog.dlog_pos, SEEK_SET) != 0 || std::fwrite(buf, 1, n, dlog.fh) != n) {
        // What was half written would be read as a record: the log ends
        // before it, and nothing more is written in this run.
        tfp_printf("%s: cannot write at byte %d: logging stopped\n", DLOG_FILE, static_cast<int>(dlog.dlog_pos));
        close_log();
        return;
    }
    dlog.dlog_pos += static_cast<long>(n);
    dlog.need_header_update = 0;
    dlog.next_update = now + sample_rate[logged_rate()];
}

void DATALOG_Reset()
{
    if (!dlog.fh)
        return;
    fempty(dlog.fh);
    dlog.dlog_pos = 0;
    dlog.full_said = 0;
    DATALOG_UpdateState();
}

int DATALOG_Remaining()
{
    if (!dlog.fh)
        return 0;
    return static_cast<int>(std::clamp<long>(dlog.dlog_size - dlog.dlog_pos, 0, INT_MAX));
}

int DATALOG_ItemSize(int idx)
{
    return item_size(idx);
}

int DATALOG_GetSize(const u8 *src)
{
    int size = 0;
    for (int i = 0; i < DLOG_LAST; i++) {
        if (!src || DATALOG_BIT(src, static_cast<unsigned>(i)))
            size += item_size(i);
    }
    return size;
}

u32 DATALOG_SamplePeriod(int idx)
{
    if (idx < 0 || idx >= DLOG_NUM_RATES)
        return 0;
    return sample_rate[static_cast<std::size_t>(idx)];
}

DlogRecord DATALOG_ReadRecord(const u8 *rec, long left, int data_length)
{
    const auto damaged = [](const char *problem) { return DlogRecord{DLOG_REC_DAMAGED, 0, problem}; };
    if (left <= 0 || rec[0] == 0)
        return {DLOG_REC_END, 0, nullptr};
    if (rec[0] == DLOG_DATA_MARK) {
        if (data_length == 0)
            return damaged("data record before any header");
        if (left < data_length)
            return damaged("data record cut short by the end of the file");
        return {DLOG_REC_DATA, data_length, nullptr};
    }
    if (rec[0] != DLOG_HEADER_MARK)
        return damaged("not a record");
    if (left < DLOG_HEADER_SIZE)
        return damaged("header cut short by the end of the file");
    if (rec[1] != DLOG_HEADER_VERSION)
        return damaged("header of an unknown version");
    if (rec[DLOG_HEADER_RATE] >= DLOG_NUM_RATES)
        return damaged("header with an unknown rate");
    return {DLOG_REC_HEADER, DLOG_HEADER_SIZE, nullptr};
}

int DATALOG_DecodeItem(int idx, const u8 *bytes, s64 values[2])
{
    if (idx == DLOG_GPSLOC) {
        values[0] = get_le(bytes, 4, true);
        values[1] = get_le(bytes + 4, 4, true);
        return 2;
    }
    const int size = item_size(idx);
    if (size == 0)
        return 0;
    values[0] = get_le(bytes, size, idx != DLOG_GPSSPEED && idx != DLOG_GPSTIME);
    return 1;
}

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
