// DSM2 and DSMX on the CYRF6936: up to 12 channels in one 22 ms frame (two
// 11 ms halves above 7 channels), each packet sent twice on two consecutive
// hopping channels with complementary CRC seeds. DSM2 hops over two quiet
// channels found by a scan, DSMX over 23 generated from the identity.
// Binding sends the failsafe values until the sticks move; with telemetry
// on, a receive window follows the second packet of each half.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>

#include "config/model_record.h"
#include "mixer.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/cyrf6936.h"
#include "target.h"
#include "telemetry.h"
#include "util.h"

namespace {

enum DsmState : u16 {
    DSM2_BIND = 0,
    DSM2_CHANSEL = 2,
    DSM2_CH1_WRITE_A = 3,
    DSM2_CH1_CHECK_A = 4,
    DSM2_CH2_WRITE_A = 5,
    DSM2_CH2_CHECK_A = 6,
    DSM2_CH2_READ_A = 7,
    DSM2_CH1_WRITE_B = 8,
    DSM2_CH1_CHECK_B = 9,
    DSM2_CH2_WRITE_B = 10,
    DSM2_CH2_CHECK_B = 11,
    DSM2_CH2_READ_B = 12,
};

// The transmitter's identity: CRC seed, code columns, the id bytes of every
// packet and the DSMX channel list all derive from it, so a receiver bound
// once stays bound. The chip's own manufacturing id is not used. Its first
// three bytes put the SOP code in column 0 and the data code in column 7,
// where "OrangeRx" receivers want their own second half on row 3.
constexpr std::array<u8, 6> cyrfmfg_id = {0x5A, 0x1C, 0xE0, 0x47, 0x93, 0x2D};

constexpr int PACKET_SIZE = CYRF_BUFFER_SIZE;
constexpr int MIN_CHANNELS = 6;
constexpr int MAX_CHANNELS = 12;
constexpr int DEFAULT_CHANNELS = 7;
// Up to this many channels a frame is one half.
constexpr int ONE_HALF_CHANNELS = 7;
// "HighSpeed" uses its own map only up to this many.
constexpr int HIGHSPEED_MAX_CHANNELS = 10;
constexpr int SLOTS = 7;
constexpr u8 NO_SLOT = 0xFF;
constexpr u16 EMPTY_WORD = 0xFFFF;
constexpr u16 HALF_B_MARK = 0x8000;

constexpr u8 BIND_CHANNEL = 13;
constexpr u32 BIND_ANNOUNCE_MS = 2000;
constexpr u16 BIND_SUM_BASE = 0x170;
constexpr u32 PREAMBLE = 0x333304;

// DSM2 scan: 10 candidates at least 5 apart in 4...74.
constexpr u8 SCAN_CANDIDATES = 10;
constexpr u8 SCAN_SPACE = 5;
constexpr u8 SCAN_MIN = 3;
constexpr u8 SCAN_MAX = 75;
constexpr int DSM2_HOPS = 2;
constexpr int DSM2_MAX_DRAWS = 1000;

// DSMX list: 23 channels of 3...75 in three bands.
constexpr int DSMX_HOPS = DSM2_DSMX_CHANNELS;
constexpr u8 DSMX_FIRST = 3;
constexpr u8 DSMX_SPAN = 73;
constexpr u8 BAND_LOW_END = 27;
constexpr u8 BAND_MID_END = 51;
// Channels the list takes from 3...27, 28...51 and 52...75.
constexpr std::array<u8, 3> BAND_MAX = {8, 7, 8};
static_assert(BAND_MAX[0] + BAND_MAX[1] + BAND_MAX[2] == DSMX_HOPS);
// The generator finds the list within a few hundred draws (at most 265 for
// 20000 ids tried); past this many the rest is filled in channel order by
// the same rules.
constexpr int DSMX_MAX_DRAWS = 100000;

// Delays of the timer callback, us.
constexpr u16 START_DELAY = 10000;
constexpr u16 BIND_SEND = 8500;
constexpr u16 BIND_CHECK = 1500;
constexpr u16 CHANSEL_DELAY = 10000;
constexpr u16 WRITE_DELAY = 1550;
constexpr u16 CH1_CHECK_DELAY = 2460;
constexpr u16 ONE_HALF_REST = 16440;
constexpr u16 TWO_HALVES_REST = 5440;
constexpr u16 RX_WINDOW = 4840;
constexpr u16 SECOND_RX_WINDOW = 11000;
constexpr u16 AFTER_RX = 600;
constexpr u32 FRAME_US = 22000;
constexpr u32 HALF_US = 11000;
static_assert(2 * WRITE_DELAY + CH1_CHECK_DELAY + ONE_HALF_REST == FRAME_US);
static_assert(2 * WRITE_DELAY + CH1_CHECK_DELAY + TWO_HALVES_REST == HALF_US);
static_assert(2 * WRITE_DELAY + CH1_CHECK_DELAY + RX_WINDOW + SECOND_RX_WINDOW + AFTER_RX == FRAME_US);
static_assert(2 * WRITE_DELAY + CH1_CHECK_DELAY + RX_WINDOW + AFTER_RX == HALF_US);

// Bounded polls of the chip.
constexpr int CH1_TX_POLLS = 20;
constexpr int CH2_TX_POLLS = 21;
constexpr int FORCE_END_POLLS = 21;

constexpr u8 TX_IRQ_DONE = 0x02;
constexpr u8 TX_IRQ_ERROR = 0x20;
constexpr u8 TX_CTRL_GO = 0x80;
constexpr u8 RX_GO = 0x80;
constexpr u8 XACT_FORCE_END = 0x20;
constexpr u8 TX_CFG_DATA_MODE = 0x28;
constexpr u8 TX_CFG_PA = 0x07;

enum {
    PROTOOPTS_TELEMETRY = 0,
    PROTOOPTS_ORANGERX = 1,
    PROTOOPTS_HIGHSPEED = 2,
    PROTOOPTS_FLOGFILTER = 3,
    LAST_PROTO_OPT,
};
constexpr const char *dsm_opts[] = {
    "Telemetry", "Off", "On", nullptr,
    "OrangeRx", "No", "Yes", nullptr,
    "HighSpeed", "Off", "On", nullptr,
    "F.Log filter", "Off", "On", nullptr,
    nullptr,
};

// ---- Tables -----------------------------------------------------------------

// For each slot of a half, the DSM channel it carries (0 throttle, 1 aileron,
// 2 elevator, 3 rudder, 4 gear, 5... aux), which is also its index into
// Channels.
using SlotMap = std::array<u8, SLOTS>;
constexpr SlotMap ch_map7 = {1, 5, 2, 3, 0, 4, 6};
constexpr SlotMap ch_map12[2] = {{1, 5, 2, 4, 6, 10, NO_SLOT}, {0, 7, 3, 8, 9, 11, NO_SLOT}};
constexpr SlotMap ch_map14[2] = {{1, 5, 2, 3, 4, 6, 8}, {1, 5, 2, 3, 0, 7, 9}};

using Code = std::array<u8, 8>;
constexpr int PN_ROWS = 5;
constexpr int PN_COLS = 9;
// Rows by RF channel, columns by identity. Rows 1 to 4 each end with the
// next row's first code (row 4 with row 0's); row 0 does not: its column 8
// is a code of its own, the bind data code.
constexpr Code pncodes[PN_ROWS][PN_COLS] = {
    {
        {0x03, 0xBC, 0x6E, 0x8A, 0xEF, 0xBD, 0xFE, 0xF8},
        {0x88, 0x17, 0x13, 0x3B, 0x2D, 0xBF, 0x06, 0xD6},
        {0xF1, 0x94, 0x30, 0x21, 0xA1, 0x1C, 0x88, 0xA9},
        {0xD0, 0xD2, 0x8E, 0xBC, 0x82, 0x2F, 0xE3, 0xB4},
        {0x8C, 0xFA, 0x47, 0x9B, 0x83, 0xA5, 0x66, 0xD0},
        {0x07, 0xBD, 0x9F, 0x26, 0xC8, 0x31, 0x0F, 0xB8},
        {0xEF, 0x03, 0x95, 0x89, 0xB4, 0x71, 0x61, 0x9D},
        {0x40, 0xBA, 0x97, 0xD5, 0x86, 0x4F, 0xCC, 0xD1},
        {0xD7, 0xA1, 0x54, 0xB1, 0x5E, 0x89, 0xAE, 0x86},
    },
    {
        {0x83, 0xF7, 0xA8, 0x2D, 0x7A, 0x44, 0x64, 0xD3},
        {0x3F, 0x2C, 0x4E, 0xAA, 0x71, 0x48, 0x7A, 0xC9},
        {0x17, 0xFF, 0x9E, 0x21, 0x36, 0x90, 0xC7, 0x82},
        {0xBC, 0x5D, 0x9A, 0x5B, 0xEE, 0x7F, 0x42, 0xEB},
        {0x24, 0xF5, 0xDD, 0xF8, 0x7A, 0x77, 0x74, 0xE7},
        {0x3D, 0x70, 0x7C, 0x94, 0xDC, 0x84, 0xAD, 0x95},
        {0x1E, 0x6A, 0xF0, 0x37, 0x52, 0x7B, 0x11, 0xD4},
        {0x62, 0xF5, 0x2B, 0xAA, 0xFC, 0x33, 0xBF, 0xAF},
        {0x40, 0x56, 0x32, 0xD9, 0x0F, 0xD9, 0x5D, 0x97},
    },
    {
        {0x40, 0x56, 0x32, 0xD9, 0x0F, 0xD9, 0x5D, 0x97},
        {0x8E, 0x4A, 0xD0, 0xA9, 0xA7, 0xFF, 0x20, 0xCA},
        {0x4C, 0x97, 0x9D, 0xBF, 0xB8, 0x3D, 0xB5, 0xBE},
        {0x0C, 0x5D, 0x24, 0x30, 0x9F, 0xCA, 0x6D, 0xBD},
        {0x50, 0x14, 0x33, 0xDE, 0xF1, 0x78, 0x95, 0xAD},
        {0x0C, 0x3C, 0xFA, 0xF9, 0xF0, 0xF2, 0x10, 0xC9},
        {0xF4, 0xDA, 0x06, 0xDB, 0xBF, 0x4E, 0x6F, 0xB3},
        {0x9E, 0x08, 0xD1, 0xAE, 0x59, 0x5E, 0xE8, 0xF0},
        {0xC0, 0x90, 0x8F, 0xBB, 0x7C, 0x8E, 0x2B, 0x8E},
    },
    {
        {0xC0, 0x90, 0x8F, 0xBB, 0x7C, 0x8E, 0x2B, 0x8E},
        {0x80, 0x69, 0x26, 0x80, 0x08, 0xF8, 0x49, 0xE7},
        {0x7D, 0x2D, 0x49, 0x54, 0xD0, 0x80, 0x40, 0xC1},
        {0xB6, 0xF2, 0xE6, 0x1B, 0x80, 0x5A, 0x36, 0xB4},
        {0x42, 0xAE, 0x9C, 0x1C, 0xDA, 0x67, 0x05, 0xF6},
        {0x9B, 0x75, 0xF7, 0xE0, 0x14, 0x8D, 0xB5, 0x80},
        {0xBF, 0x54, 0x98, 0xB9, 0xB7, 0x30, 0x5A, 0x88},
        {0x35, 0xD1, 0xFC, 0x97, 0x23, 0xD4, 0xC9, 0x88},
        {0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40, 0x93},
    },
    {
        {0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40, 0x93},
        {0xDC, 0x68, 0x08, 0x99, 0x97, 0xAE, 0xAF, 0x8C},
        {0xC3, 0x0E, 0x01, 0x16, 0x0E, 0x32, 0x06, 0xBA},
        {0xE0, 0x83, 0x01, 0xFA, 0xAB, 0x3E, 0x8F, 0xAC},
        {0x5C, 0xD5, 0x9C, 0xB8, 0x46, 0x9C, 0x7D, 0x84},
        {0xF1, 0xC6, 0xFE, 0x5C, 0x9D, 0xA5, 0x4F, 0xB7},
        {0x58, 0xB5, 0xB3, 0xDD, 0x0E, 0x28, 0xF1, 0xB0},
        {0x5F, 0x30, 0x3B, 0x56, 0x96, 0x45, 0xF4, 0xA1},
        {0x03, 0xBC, 0x6E, 0x8A, 0xEF, 0xBD, 0xFE, 0xF8},
    },
};
constexpr Code bind_data_code = pncodes[0][PN_COLS - 1];
// The second data code half "OrangeRx" receivers use on row 3, column 7.
constexpr Code orangerx_half = {0x88, 0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40};
constexpr int ORANGERX_ROW = 3;
constexpr int ORANGERX_COL = 7;

struct RegValue {
    u8 reg;
    u8 value;
};
// Register sets, in the order written.
constexpr RegValue init_vals[] = {
    {CYRF_03_TX_CFG, 0x3F},        {CYRF_06_RX_CFG, 0x4A},         {CYRF_12_DATA64_THOLD, 0x0A},
    {CYRF_1B_TX_OFFSET_LSB, 0x55}, {CYRF_1C_TX_OFFSET_MSB, 0x05},  {CYRF_32_AUTO_CAL_TIME, 0x3C},
    {CYRF_35_AUTOCAL_OFFSET, 0x14}, {CYRF_01_TX_LENGTH, 0x10},     {CYRF_28_CLK_EN, 0x02},
};
constexpr RegValue bind_vals[] = {
    {CYRF_03_TX_CFG, 0x3F}, {CYRF_10_FRAMING_CFG, 0x4A}, {CYRF_1E_RX_OVERRIDE, 0x14},
    {CYRF_1F_TX_OVERRIDE, 0x04}, {CYRF_14_EOP_CTRL, 0x02},
};
constexpr RegValue transfer_vals[] = {
    {CYRF_03_TX_CFG, 0x2F}, {CYRF_10_FRAMING_CFG, 0xEA}, {CYRF_1E_RX_OVERRIDE, 0x00},
    {CYRF_1F_TX_OVERRIDE, 0x00},
};

// ---- State --------------------------------------------------------------------

constexpr int TELEM_WORDS = 8;  // index 0 unused: words w1...w7

struct DsmModule {
    u16 state;  // DsmState
    u8 dsmx;    // else DSM2
    u8 packet[PACKET_SIZE];
    u8 channels[DSMX_HOPS];
    u8 chidx;
    u16 crc;
    u8 crcidx;
    u8 sop_col;
    u8 data_col;
    u8 num_channels;
    u8 binding;
    u8 model;
    u16 pktTelem[TELEM_WORDS];
    u8 altitude;     // high altitude byte of the last GPS-status packet
    u32 made_up;     // receive windows answered without a chip
    // The options as at the start: a change takes effect at the next one.
    std::array<u8, LAST_PROTO_OPT> opts;
};
DsmModule ds;

bool is_dsmx()
{
    return ds.dsmx;
}

bool option_on(int opt)
{
    return ds.opts[static_cast<std::size_t>(opt)];
}

bool two_halves()
{
    return ds.num_channels > ONE_HALF_CHANNELS;
}

void write_regs(std::span<const RegValue> regs)
{
    for (const RegValue &r : regs)
        CYRF_WriteRegister(r.reg, r.value);
}

void startup_regs()
{
    write_regs(init_vals);
    CYRF_WritePreamble(PREAMBLE);
}

// ---- Hopping ------------------------------------------------------------------

std::size_t dsmx_band(u8 ch)
{
    if (ch <= BAND_LOW_END)
        return 0;
    return ch <= BAND_MID_END ? 1 : 2;
}

// The DSMX list being drawn: a candidate joins when its parity is the
// opposite of the id's lowest bit, it is not in yet and its band has room.
struct DsmxList {
    u8 *channels;
    int count;
    std::array<u8, 3> in_band;
    u32 id;

    void offer(u8 ch)
    {
        if (!((id ^ ch) & 1))
            return;
        if (std::find(channels, channels + count, ch) != channels + count)
            return;
        const std::size_t band = dsmx_band(ch);
        if (in_band[band] >= BAND_MAX[band])
            return;
        in_band[band]++;
        channels[count++] = ch;
    }
};

void choose_dsm2_channels()
{
    u8 candidates[SCAN_CANDIDATES];
    CYRF_FindBestChannels(candidates, SCAN_CANDIDATES, SCAN_SPACE, SCAN_MIN, SCAN_MAX);
    ds.channels[0] = candidates[rand32() % SCAN_CANDIDATES];
    // Bounded: a generator stuck on one residue must not hang the start.
    for (int draw = 0; draw < DSM2_MAX_DRAWS; draw++) {
        ds.channels[1] = candidates[rand32() % SCAN_CANDIDATES];
        if (ds.channels[1] != ds.channels[0])
            return;
    }
    ds.channels[1] = candidates[ds.channels[0] == candidates[0] ? 1 : 0];
}

u8 pn_row(u8 channel)
{
    return static_cast<u8>(is_dsmx() ? (channel - 2) % PN_ROWS : channel % PN_ROWS);
}

// Tunes to the current list channel with the codes and seed of its row.
void set_sop_data_crc()
{
    const u8 channel = ds.channels[ds.chidx];
    const int row = pn_row(channel);
    CYRF_ConfigRFChannel(channel);
    CYRF_ConfigCRCSeed(ds.crcidx ? static_cast<u16>(~ds.crc) : ds.crc);
    CYRF_ConfigSOPCode(pncodes[row][ds.sop_col].data());
    std::array<u8, 16> data{};
    const Code &second = option_on(PROTOOPTS_ORANGERX) && row == ORANGERX_ROW && ds.data_col == ORANGERX_COL
                             ? orangerx_half
                             : pncodes[row][ds.data_col + 1];
    std::copy(pncodes[row][ds.data_col].begin(), pncodes[row][ds.data_col].end(), data.begin());
    std::copy(second.begin(), second.end(), data.begin() + 8);
    CYRF_ConfigDataCode(data.data(), static_cast<u8>(data.size()));
    ds.chidx = static_cast<u8>((ds.chidx + 1) % (is_dsmx() ? DSMX_HOPS : DSM2_HOPS));
    ds.crcidx = !ds.crcidx;
}

// ---- Packets -------------------------------------------------------------------

u8 inverted(u8 b)
{
    return static_cast<u8>(~b);
}

void put_word(u8 *p, u16 w)
{
    p[0] = static_cast<u8>(w >> 8);
    p[1] = static_cast<u8>(w);
}

void build_bind_packet()
{
    u8 *p = ds.packet;
    put_word(p, ds.crc);
    p[2] = inverted(cyrfmfg_id[2]);
    p[3] = static_cast<u8>(inverted(cyrfmfg_id[3]) + ds.model);
    std::copy(p, p + 4, p + 4);
    u16 sum = BIND_SUM_BASE;
    for (int i = 0; i < 8; i++)
        sum = static_cast<u16>(sum + p[i]);
    put_word(p + 8, sum);
    p[10] = 0x01;
    p[11] = ds.num_channels;
    if (is_dsmx())
        p[12] = !two_halves() && !option_on(PROTOOPTS_TELEMETRY) ? 0xA2 : 0xB2;
    else
        p[12] = two_halves() ? 0x02 : 0x01;
    p[13] = 0x00;
    for (int i = 8; i < 14; i++)
        sum = static_cast<u16>(sum + p[i]);
    put_word(p + 14, sum);
}

const SlotMap &slot_map(bool half_b)
{
    if (!two_halves())
        return ch_map7;
    const int h = half_b ? 1 : 0;
    if (option_on(PROTOOPTS_HIGHSPEED) && ds.num_channels <= HIGHSPEED_MAX_CHANNELS)
        return ch_map14[h];
    return ch_map12[h];
}

u16 channel_word(u8 ch, int bits)
{
    const s64 full = s64{1} << bits;
    const s64 half_span = full * 100 / 150 / 2;
    const Limit &limit = Model.limits[ch];
    s64 value;
    if (ds.binding && (limit.flags & CH_FAILSAFE_EN))
        value = limit.failsafe * half_span / 100 + full / 2;
    else
        value = s64{Channels[ch]} * half_span / 10000 + full / 2;
    value = std::clamp<s64>(value, 0, full - 1);
    return static_cast<u16>(value | s64{ch} << bits);
}

void end_binding_if_sticks_moved()
{
    if (ds.binding && PROTOCOL_SticksMoved(0)) {
        PROTOCOL_SetBindState(0);
        ds.binding = 0;
    }
}

void build_data_packet(bool half_b)
{
    end_binding_if_sticks_moved();
    u8 *p = ds.packet;
    if (is_dsmx()) {
        p[0] = cyrfmfg_id[2];
        p[1] = static_cast<u8>(cyrfmfg_id[3] + ds.model);
    } else {
        p[0] = inverted(cyrfmfg_id[2]);
        p[1] = static_cast<u8>(inverted(cyrfmfg_id[3]) + ds.model);
    }
    const int bits = is_dsmx() ? 11 : 10;
    const SlotMap &map = slot_map(half_b);
    for (int i = 0; i < SLOTS; i++) {
        const u8 ch = map[static_cast<std::size_t>(i)];
        u16 word = EMPTY_WORD;
        if (ch != NO_SLOT && !(two_halves() && ch >= ds.num_channels)) {
            word = channel_word(ch, bits);
            if (half_b && i == 0)
                word |= HALF_B_MARK;
        }
        put_word(p + 2 + 2 * i, word);
    }
}

// ---- Telemetry ---------------------------------------------------------------

constexpr u8 TYPE_AMPS = 0x03;
constexpr u8 TYPE_PBOX = 0x0A;
constexpr u8 TYPE_AIRSPEED = 0x11;
constexpr u8 TYPE_ALTITUDE = 0x12;
constexpr u8 TYPE_GFORCE = 0x14;
constexpr u8 TYPE_JETCAT = 0x15;
constexpr u8 TYPE_GPS_POSITION = 0x16;
constexpr u8 TYPE_GPS_STATUS = 0x17;
constexpr u8 TYPE_RXPCAP = 0x18;
constexpr u8 TYPE_ESC = 0x20;
constexpr u8 TYPE_FPCAP = 0x34;
constexpr u8 TYPE_VARIO = 0x40;
constexpr u8 TYPE_FLOG_RPM = 0x7E;
constexpr u8 TYPE_FLOG = 0x7F;
constexpr u8 TYPE_FLOG_RPM_ALT = 0xFE;
constexpr u8 TYPE_FLOG_ALT = 0xFF;

constexpr u16 NO_WORD = 0xFFFF;
constexpr u16 FLOG_MAX_HOLDS = 15;
constexpr u16 FLOG_MAX_JUMP = 510;
constexpr u16 RPM_MIN_PERIOD = 200;
constexpr u32 RPM_PER_PERIOD = 60000000;
constexpr u16 NO_TEMPERATURE = 0x7FFF;
constexpr s32 LONGITUDE_100_DEG = 360000000;
constexpr s32 PER_DEGREE = 3600000;
constexpr s32 PER_MINUTE_10000TH = 6;

// Packet types whose words go one by one to a list of ids.
struct PlainType {
    u8 type;
    u8 count;
    std::array<u8, SLOTS> ids;
};
constexpr PlainType plain_types[] = {
    {TYPE_AMPS, 1, {TELEM_DSM_AMPS1}},
    {TYPE_AIRSPEED, 1, {TELEM_DSM_AIRSPEED}},
    {TYPE_ALTITUDE, 2, {TELEM_DSM_ALTITUDE, TELEM_DSM_ALTITUDE_MAX}},
    {TYPE_GFORCE, 7,
     {TELEM_DSM_GFORCE_X, TELEM_DSM_GFORCE_Y, TELEM_DSM_GFORCE_Z, TELEM_DSM_GFORCE_XMAX, TELEM_DSM_GFORCE_YMAX,
      TELEM_DSM_GFORCE_ZMAX, TELEM_DSM_GFORCE_ZMIN}},
    {TYPE_RXPCAP, 3, {TELEM_DSM_RXPCAP_AMPS, TELEM_DSM_RXPCAP_CAPACITY, TELEM_DSM_RXPCAP_VOLT}},
    {TYPE_FPCAP, 3, {TELEM_DSM_FPCAP_AMPS, TELEM_DSM_FPCAP_CAPACITY, TELEM_DSM_FPCAP_TEMP}},
    {TYPE_VARIO, 7,
     {TELEM_DSM_VARIO_ALTITUDE, TELEM_DSM_VARIO_CLIMBRATE1, TELEM_DSM_VARIO_CLIMBRATE2, TELEM_DSM_VARIO_CLIMBRATE3,
      TELEM_DSM_VARIO_CLIMBRATE4, TELEM_DSM_VARIO_CLIMBRATE5, TELEM_DSM_VARIO_CLIMBRATE6}},
    {TYPE_FLOG, 7,
     {TELEM_DSM_FLOG_FADESA, TELEM_DSM_FLOG_FADESB, TELEM_DSM_FLOG_FADESL, TELEM_DSM_FLOG_FADESR,
      TELEM_DSM_FLOG_FRAMELOSS, TELEM_DSM_FLOG_HOLDS, TELEM_DSM_FLOG_VOLT1}},
    {TYPE_FLOG_ALT, 7,
     {TELEM_DSM_FLOG_FADESA, TELEM_DSM_FLOG_FADESB, TELEM_DSM_FLOG_FADESL, TELEM_DSM_FLOG_FADESR,
      TELEM_DSM_FLOG_FRAMELOSS, TELEM_DSM_FLOG_HOLDS, TELEM_DSM_FLOG_VOLT1}},
};
// Every id a packet can name must fit the store; the words are 1...7.
constexpr bool plain_types_fit()
{
    for (const PlainType &t : plain_types) {
        if (t.count > SLOTS || t.count >= TELEM_WORDS)
            return false;
        for (int i = 0; i < t.count; i++) {
            if (t.ids[static_cast<std::size_t>(i)] == 0 || t.ids[static_cast<std::size_t>(i)] >= TELEM_NUM_VALUES)
                return false;
        }
    }
    return true;
}
static_assert(plain_types_fit());

bool low_byte_first(u8 type)
{
    return (type >= TYPE_JETCAT && type <= TYPE_RXPCAP) || type == TYPE_FPCAP;
}

// Word n (1...7) of the last packet; 0 outside.
u16 word(int n)
{
    return n >= 1 && n < TELEM_WORDS ? ds.pktTelem[n] : 0;
}

// A stored id outside the family's table is not written.
void store(int id, s32 value, bool updated = true)
{
    if (id <= 0 || id >= TELEM_NUM_VALUES)
        return;
    Telemetry.value[id] = value;
    if (updated)
        TELEMETRY_SetUpdated(id);
}

s32 stored(int id)
{
    return id > 0 && id < TELEM_NUM_VALUES ? Telemetry.value[id] : 0;
}

// One decimal digit per nibble; nibbles above 9 count as they are.
s64 bcd(u32 x)
{
    s64 v = 0;
    s64 weight = 1;
    for (int i = 0; i < 8; i++) {
        v += (x & 0x0F) * weight;
        x >>= 4;
        weight *= 10;
    }
    return v;
}

// Degrees (b3) and minutes times 10000 (b2 b1 b0) in 1/1000 arc-second.
s64 coordinate(const u8 *b)
{
    return bcd(b[3]) * PER_DEGREE +
           bcd(static_cast<u32>(b[2]) << 16 | static_cast<u32>(b[1]) << 8 | b[0]) * PER_MINUTE_10000TH;
}

bool is_flight_log(u8 type)
{
    return type == TYPE_FLOG || type == TYPE_FLOG_ALT;
}

// Implausible jumps of the flight log are corruption, unless the hold count
// rose (then everything may have jumped).
bool flight_log_plausible()
{
    const u16 holds = word(6);
    if (holds > FLOG_MAX_HOLDS)
        return false;
    if (holds > stored(TELEM_DSM_FLOG_HOLDS))
        return true;
    for (int i = 0; i < 4; i++) {
        const u16 fades = word(1 + i);
        if (fades != NO_WORD && fades > stored(TELEM_DSM_FLOG_FADESA + i) + FLOG_MAX_JUMP)
            return false;
    }
    return word(5) <= stored(TELEM_DSM_FLOG_FRAMELOSS) + FLOG_MAX_JUMP;
}

bool decode_plain(u8 type)
{
    for (const PlainType &t : plain_types) {
        if (t.type != type)
            continue;
        if (is_flight_log(type) && option_on(PROTOOPTS_FLOGFILTER) && !flight_log_plausible())
            return true;
        for (int i = 0; i < t.count; i++) {
            const u16 w = word(1 + i);
            store(t.ids[static_cast<std::size_t>(i)], w, w != NO_WORD);
        }
        return true;
    }
    return false;
}

void decode_pbox(const u8 *p)
{
    store(TELEM_DSM_PBOX_VOLT1, word(1));
    store(TELEM_DSM_PBOX_VOLT2, word(2));
    store(TELEM_DSM_PBOX_CAPACITY1, word(3));
    store(TELEM_DSM_PBOX_CAPACITY2, word(4));
    store(TELEM_DSM_PBOX_ALARMV1, p[15] & 0x01);
    store(TELEM_DSM_PBOX_ALARMV2, p[15] & 0x02);
    store(TELEM_DSM_PBOX_ALARMC1, p[15] & 0x04);
    store(TELEM_DSM_PBOX_ALARMC2, p[15] & 0x08);
}

void decode_jetcat(const u8 *p)
{
    store(TELEM_DSM_JETCAT_STATUS, p[2]);
    store(TELEM_DSM_JETCAT_THROTTLE, static_cast<s32>(bcd(p[3])));
    store(TELEM_DSM_JETCAT_PACKVOLT, static_cast<s32>(bcd(word(2))));
    store(TELEM_DSM_JETCAT_PUMPVOLT, static_cast<s32>(bcd(word(3))));
    store(TELEM_DSM_JETCAT_RPM, static_cast<s32>(bcd(word(4) & 0x0FFF)));
    store(TELEM_DSM_JETCAT_TEMPEGT, static_cast<s32>(bcd(word(6))));
    store(TELEM_DSM_JETCAT_OFFCOND, p[15]);
}

void decode_gps_position(const u8 *p)
{
    const u8 flags = p[15];
    s64 alt = bcd(static_cast<u32>(ds.altitude) << 24 | static_cast<u32>(word(1)) << 8);
    Telemetry.gps.altitude = static_cast<s32>(flags & 0x80 ? -alt : alt);
    const s64 lat = coordinate(p + 4);
    Telemetry.gps.latitude = static_cast<s32>(flags & 0x01 ? lat : -lat);
    s64 lon = coordinate(p + 8) + (flags & 0x04 ? LONGITUDE_100_DEG : 0);
    Telemetry.gps.longitude = static_cast<s32>(flags & 0x02 ? lon : -lon);
    Telemetry.gps.heading = static_cast<u16>(bcd(word(6)));
    TELEMETRY_SetUpdated(TELEM_GPS_ALT);
    TELEMETRY_SetUpdated(TELEM_GPS_LAT);
    TELEMETRY_SetUpdated(TELEM_GPS_LONG);
    TELEMETRY_SetUpdated(TELEM_GPS_HEADING);
}

void decode_gps_status(const u8 *p)
{
    Telemetry.gps.velocity = static_cast<u32>(bcd(word(1)) * 5556 / 4 / 27);
    const u32 hour = static_cast<u32>(bcd(p[7])), minute = static_cast<u32>(bcd(p[6]));
    const u32 second = static_cast<u32>(bcd(p[5]));
    Telemetry.gps.time = (hour & 0x1F) << 12 | (minute & 0x3F) << 6 | (second & 0x3F);
    Telemetry.gps.satcount = static_cast<u8>(bcd(p[8]));
    ds.altitude = p[9];
    TELEMETRY_SetUpdated(TELEM_GPS_SPEED);
    TELEMETRY_SetUpdated(TELEM_GPS_TIME);
    TELEMETRY_SetUpdated(TELEM_GPS_SATCOUNT);
}

void decode_esc(const u8 *p)
{
    store(TELEM_DSM_ESC_RPM, word(1) * 10);
    store(TELEM_DSM_ESC_VOLT1, word(2));
    store(TELEM_DSM_ESC_TEMP1, word(3));
    store(TELEM_DSM_ESC_AMPS1, word(4));
    store(TELEM_DSM_ESC_TEMP2, word(5));
    store(TELEM_DSM_ESC_AMPS2, p[12]);
    store(TELEM_DSM_ESC_VOLT2, p[13] * 5);
    store(TELEM_DSM_ESC_THROTTLE, p[14] * 5);
    store(TELEM_DSM_ESC_OUTPUT, p[15] * 5);
}

void decode_flog_rpm()
{
    const u16 period = word(1);
    store(TELEM_DSM_FLOG_RPM1, period == NO_WORD || period < RPM_MIN_PERIOD ? 0 : static_cast<s32>(RPM_PER_PERIOD / period));
    store(TELEM_DSM_FLOG_VOLT2, word(2));
    const u16 fahrenheit = word(3);
    store(TELEM_DSM_FLOG_TEMP1, fahrenheit == NO_TEMPERATURE ? 0 : (fahrenheit * 5 - 160) / 9);
}

// `packet` holds a received telemetry packet of 16 bytes.
void parse_telemetry_packet()
{
    const u8 *p = ds.packet;
    const u8 type = p[0];
    const bool low_first = low_byte_first(type);
    for (int n = 1; n < TELEM_WORDS; n++) {
        const u8 a = p[2 * n], b = p[2 * n + 1];
        ds.pktTelem[n] = low_first ? static_cast<u16>(b << 8 | a) : static_cast<u16>(a << 8 | b);
    }
    if (decode_plain(type))
        return;
    switch (type) {
    case TYPE_PBOX: decode_pbox(p); break;
    case TYPE_JETCAT: decode_jetcat(p); break;
    case TYPE_GPS_POSITION: decode_gps_position(p); break;
    case TYPE_GPS_STATUS: decode_gps_status(p); break;
    case TYPE_ESC: decode_esc(p); break;
    case TYPE_FLOG_RPM:
    case TYPE_FLOG_RPM_ALT: decode_flog_rpm(); break;
    default: break;
    }
}

// ---- The emulated receiver -------------------------------------------------------

constexpr int GPS_EVERY = 16;  // windows between two GPS pairs

u8 to_bcd(u32 v)
{
    return static_cast<u8>((v / 10 % 10) << 4 | v % 10);
}

void put_le(u8 *p, u16 w)
{
    p[0] = static_cast<u8>(w);
    p[1] = static_cast<u8>(w >> 8);
}

// A few counts of jitter, so the values look alive.
u16 jitter(u32 range)
{
    return static_cast<u16>(rand32() % range);
}

// What a receiver with a flight log, a voltage sensor and now and then a GPS
// would answer; it goes through the decoder like a received packet.
void fabricate_reply()
{
    u8 *p = ds.packet;
    std::fill(p, p + PACKET_SIZE, 0);
    const u32 n = ds.made_up++;
    const u32 frames = n / 2;
    if (n % GPS_EVERY == GPS_EVERY - 2) {
        // Status: 12.3 knots, 14:25:<s> UTC, 9 satellites, altitude high byte 0.
        p[0] = TYPE_GPS_STATUS;
        put_le(p + 2, static_cast<u16>(0x0120 + to_bcd(jitter(10))));
        p[5] = to_bcd(frames / 45 % 60);
        p[6] = 0x25;
        p[7] = 0x14;
        p[8] = 0x09;
        p[9] = 0x00;
    } else if (n % GPS_EVERY == GPS_EVERY - 1) {
        // Position: 47 deg 22.51' N, 8 deg 32.401' E, 408.5 m, heading 123.4.
        p[0] = TYPE_GPS_POSITION;
        put_le(p + 2, 0x4085);
        p[4] = to_bcd(jitter(100));
        p[5] = 0x51;
        p[6] = 0x22;
        p[7] = 0x47;
        p[8] = 0x10;
        p[9] = 0x40;
        p[10] = 0x32;
        p[11] = 0x08;
        put_le(p + 12, 0x1234);
        p[15] = 0x03;  // north, east
    } else if (n % 2 == 0) {
        // Flight log: a fade now and then on each antenna, a lost frame
        // more rarely, the receiver at about 5 V.
        p[0] = TYPE_FLOG;
        constexpr u32 frames_per_fade[4] = {300, 400, 500, 700};
        for (int i = 0; i < 4; i++)
            put_word(p + 2 + 2 * i, static_cast<u16>(frames / frames_per_fade[i]));
        put_word(p + 10, static_cast<u16>(frames / 2000));
        put_word(p + 12, 0);
        put_word(p + 14, static_cast<u16>(496 + jitter(8)));
    } else {
        // Battery 11.1 V, 3000 rpm, 86 F.
        p[0] = TYPE_FLOG_RPM;
        put_word(p + 2, static_cast<u16>(20000 - jitter(40)));
        put_word(p + 4, static_cast<u16>(1108 + jitter(5)));
        put_word(p + 6, 86);
    }
    parse_telemetry_packet();
}

void receive_telemetry()
{
    if (CYRF_PacketReceived()) {
        // RX_COUNT is the chip's word: never more than the buffer. A short
        // packet would leave bytes of our own data packet behind.
        if (CYRF_ReadDataPacketCounted(ds.packet, PACKET_SIZE) == PACKET_SIZE)
            parse_telemetry_packet();
    }
    if (PROTOSPI_ChipIsStub(CYRF6936))
        fabricate_reply();
}

// ---- Timer callback ----------------------------------------------------------------

void recover_chip()
{
    CYRF_Reset();
    startup_regs();
    write_regs(transfer_vals);
    CYRF_SetTxRxMode(TX_EN);
}

bool half_b_state()
{
    return ds.state >= DSM2_CH1_WRITE_B;
}

u16 check_first(u16 next)
{
    const u8 status = CYRF_PollTxDone(CH1_TX_POLLS);
    if (option_on(PROTOOPTS_TELEMETRY)) {
        const bool failed = (status & (TX_IRQ_ERROR | TX_IRQ_DONE)) == TX_IRQ_ERROR ||
                            (CYRF_ReadRegister(CYRF_02_TX_CTRL) & TX_CTRL_GO);
        if (failed)
            recover_chip();
    }
    set_sop_data_crc();
    ds.state = next;
    return CH1_CHECK_DELAY;
}

u16 check_second()
{
    CYRF_PollTxDone(CH2_TX_POLLS);
    const bool half_a = !half_b_state();
    if (half_a)
        CYRF_WriteRegister(CYRF_03_TX_CFG, static_cast<u8>((Model.tx_power & TX_CFG_PA) | TX_CFG_DATA_MODE));
    if (option_on(PROTOOPTS_TELEMETRY)) {
        ds.state++;
        CYRF_SetTxRxMode(RX_EN);
        CYRF_WriteRegister(CYRF_05_RX_CTRL, RX_GO);
        return RX_WINDOW;
    }
    set_sop_data_crc();
    if (half_a && !two_halves()) {
        ds.state = DSM2_CH1_WRITE_A;
        return ONE_HALF_REST;
    }
    ds.state = half_a ? DSM2_CH1_WRITE_B : DSM2_CH1_WRITE_A;
    return TWO_HALVES_REST;
}

u16 read_window()
{
    receive_telemetry();
    if (ds.state == DSM2_CH2_READ_A && !two_halves()) {
        // A second window on the same channel in place of half B.
        ds.state = DSM2_CH2_READ_B;
        CYRF_WriteRegister(CYRF_0F_XACT_CFG, static_cast<u8>(CYRF_ReadRegister(CYRF_0F_XACT_CFG) | XACT_FORCE_END));
        for (int i = 0; i < FORCE_END_POLLS; i++) {
            if (!(CYRF_ReadRegister(CYRF_0F_XACT_CFG) & XACT_FORCE_END))
                break;
        }
        CYRF_WriteRegister(CYRF_05_RX_CTRL, RX_GO);
        return SECOND_RX_WINDOW;
    }
    ds.state = ds.state == DSM2_CH2_READ_A ? DSM2_CH1_WRITE_B : DSM2_CH1_WRITE_A;
    CYRF_SetTxRxMode(TX_EN);
    set_sop_data_crc();
    return AFTER_RX;
}

u16 dsm2_cb()
{
    switch (ds.state) {
    case DSM2_BIND:
    case DSM2_BIND + 1:
        ds.state++;
        if (ds.state & 1) {
            CYRF_WriteDataPacket(ds.packet);
            return BIND_SEND;
        }
        CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS);
        return BIND_CHECK;
    case DSM2_CHANSEL:
        write_regs(transfer_vals);
        CYRF_SetTxRxMode(TX_EN);
        ds.chidx = 0;
        ds.crcidx = 0;
        ds.state = DSM2_CH1_WRITE_A;
        set_sop_data_crc();
        return CHANSEL_DELAY;
    case DSM2_CH1_WRITE_A:
    case DSM2_CH1_WRITE_B:
        build_data_packet(half_b_state());
        [[fallthrough]];
    case DSM2_CH2_WRITE_A:
    case DSM2_CH2_WRITE_B:
        CYRF_WriteDataPacket(ds.packet);
        ds.state++;
        return WRITE_DELAY;
    case DSM2_CH1_CHECK_A:
    case DSM2_CH1_CHECK_B:
        return check_first(static_cast<u16>(ds.state + 1));
    case DSM2_CH2_CHECK_A:
    case DSM2_CH2_CHECK_B:
        return check_second();
    case DSM2_CH2_READ_A:
    case DSM2_CH2_READ_B:
        return read_window();
    default:
        // Not a state of ours: start the frame cycle again.
        ds.state = DSM2_CHANSEL;
        return CHANSEL_DELAY;
    }
}

// ---- Commands -----------------------------------------------------------------------

void initialize(bool bind)
{
    CLOCK_StopTimer();
    CYRF_Reset();
    startup_regs();
    ds.dsmx = Model.protocol == PROTOCOL_DSMX;
    for (int i = 0; i < LAST_PROTO_OPT; i++)
        ds.opts[static_cast<std::size_t>(i)] = Model.proto_opts[i] == 1;
    if (is_dsmx())
        DSM2_DsmxChannels(cyrfmfg_id.data(), ds.channels);
    else
        choose_dsm2_channels();
    ds.crc = static_cast<u16>(~((cyrfmfg_id[0] << 8) + cyrfmfg_id[1]));
    ds.crcidx = 0;
    ds.sop_col = static_cast<u8>((cyrfmfg_id[0] + cyrfmfg_id[1] + cyrfmfg_id[2] + 2) & 7);
    ds.data_col = static_cast<u8>(7 - ds.sop_col);
    ds.model = 0;
    ds.num_channels = static_cast<u8>(std::clamp<int>(Model.num_channels, MIN_CHANNELS, MAX_CHANNELS));
    if (bind) {
        ds.state = DSM2_BIND;
        PROTOCOL_SetBindState(BIND_ANNOUNCE_MS);
        write_regs(bind_vals);
        CYRF_ConfigRFChannel(BIND_CHANNEL);
        std::array<u8, 16> code{};
        std::copy(bind_data_code.begin(), bind_data_code.end(), code.begin());
        std::copy(bind_data_code.begin(), bind_data_code.end(), code.begin() + 8);
        CYRF_ConfigDataCode(code.data(), static_cast<u8>(code.size()));
        build_bind_packet();
        ds.binding = 1;
    } else {
        ds.state = DSM2_CHANSEL;
        ds.binding = 0;
    }
    CYRF_SetTxRxMode(TX_EN);
    CLOCK_StartTimer(START_DELAY, dsm2_cb);
}

const char *const *options()
{
    for (int i = 0; i < LAST_PROTO_OPT; i++) {
        s16 &opt = Model.proto_opts[i];
        if (opt != 0 && opt != 1)
            opt = 0;
    }
    return dsm_opts;
}

}  // namespace

void DSM2_DsmxChannels(const u8 *id_bytes, u8 *channels)
{
    const u32 id = ~(static_cast<u32>(id_bytes[0]) << 24 | static_cast<u32>(id_bytes[1]) << 16 |
                     static_cast<u32>(id_bytes[2]) << 8 | id_bytes[3]);
    DsmxList list{channels, 0, {0, 0, 0}, id};
    u32 seed = id;
    for (int draw = 0; draw < DSMX_MAX_DRAWS && list.count < DSMX_HOPS; draw++) {
        seed = seed * 0x0019660D + 0x3C6EF35F;
        list.offer(static_cast<u8>((seed >> 8) % DSMX_SPAN + DSMX_FIRST));
    }
    for (u8 ch = DSMX_FIRST; ch < DSMX_FIRST + DSMX_SPAN && list.count < DSMX_HOPS; ch++)
        list.offer(ch);
}

void DSM2_ResetState()
{
    ds = DsmModule{};
}

const void *DSM2_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        initialize(false);
        return PROTO_Value(0);
    case PROTOCMD_BIND:
        initialize(true);
        return PROTO_Value(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return PROTO_Value(CYRF_Reset() ? 1 : -1);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(0);
    case PROTOCMD_NUMCHAN:
        return PROTO_Value(MAX_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(DEFAULT_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_Value(Model.fixed_id);
    case PROTOCMD_GETOPTIONS:
        return options();
    case PROTOCMD_SETOPTIONS:
        return PROTO_Value(0);
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(Model.proto_opts[PROTOOPTS_TELEMETRY] == 1 ? PROTO_TELEM_ON : PROTO_TELEM_OFF);
    case PROTOCMD_TELEMETRYTYPE:
        return PROTO_Value(TELEM_DSM);
    }
    return PROTO_Value(0);
}
