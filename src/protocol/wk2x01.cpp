// WK2801, WK2601 and WK2401: three receiver generations on the CYRF6936.
// One 16-byte packet every 2800 us, four packets per channel over three
// quiet channels; each packet ends in an XOR and a sum of its first 14
// bytes. Binding sends bind packets for as long as the bind phase is
// announced; the WK2801 also sends failsafe beacons and, with a fixed id,
// binds on request only.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "config/model_record.h"
#include "mixer.h"
#include "protocol/cyrf_sopcodes.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/cyrf6936.h"
#include "target.h"

namespace {

constexpr int PACKET_SIZE = CYRF_BUFFER_SIZE;
constexpr int CHECKED_BYTES = 14;  // bytes 14 and 15 check bytes 0...13

// Each packet: a send step, then a settle step; 2800 us in all.
constexpr u16 SEND_DELAY = 1600;
constexpr u16 SETTLE_DELAY = 1200;
constexpr u16 PACKET_PERIOD = SEND_DELAY + SETTLE_DELAY;
static_assert(PACKET_PERIOD == 2800);

// The announced bind phase, filled with bind packets: 2980 of them.
constexpr u32 BIND_ANNOUNCE_MS = 8344;
constexpr u16 BIND_PACKETS = BIND_ANNOUNCE_MS * 1000 / PACKET_PERIOD;
static_assert(BIND_PACKETS == 2980);

constexpr u8 PKT_NUM_CYCLE = 12;  // pkt_num 0...11
constexpr u8 PACKETS_PER_HOP = 4;
constexpr int HOP_CHANNELS = 3;
constexpr u8 MIN_CHANNEL_SPACE = 4;
constexpr u8 SCAN_MIN = 4;
constexpr u8 SCAN_MAX = 80;
constexpr int TX_POLLS = 20;
constexpr u8 TX_IRQ_DONE = 0x02;
constexpr u8 TX_CFG_BASE = 0x28;  // data mode bits of TX_CFG, under the power level
constexpr int MFG_ID_LEN = 6;
// WK2801: packets counted 0...7 in the data phase; the last is a beacon.
constexpr u8 BEACON_CYCLE = 8;

// Channels each generation sends, and gives a new model.
constexpr int CHANNELS_2801 = 8;
constexpr int CHANNELS_2601 = 7;
constexpr int DEFAULT_CHANNELS_2601 = 6;
constexpr int CHANNELS_2401 = 4;

// The generation's init string: bytes for bind packets, the last one the
// start of the bind packet's check bytes.
using InitString = u8[5];
constexpr InitString init_2801 = {0xC5, 0x34, 0x60, 0x00, 0x25};
constexpr InitString init_2601 = {0xB9, 0x45, 0xB0, 0xF1, 0x3A};
constexpr InitString init_2401 = {0xA5, 0x23, 0xD0, 0xF0, 0x00};
// Start of the check bytes of data packets and of the WK2801 beacon.
constexpr u8 CHECK_2801 = 0x25;
constexpr u8 CHECK_2601 = 0x3A;
constexpr u8 CHECK_2401 = 0x00;
constexpr u8 CHECK_BEACON = 0x1C;

// Beacon byte 9.
constexpr u8 BEACON_NO_FIXED_ID = 0x99;
constexpr u8 BEACON_BINDING = 0xE4;
constexpr u8 BEACON_FIXED_ID = 0x1B;
// Channels (from 0) in the order the two beacon halves carry them.
constexpr u8 fail_map[8] = {2, 1, 0, 3, 4, 5, 6, 7};
constexpr u8 beacon_value_pos[4] = {1, 2, 3, 5};

// Bit 0 of the WK2401 id is always set.
constexpr u32 ID_2401_BIT = 0x01;

constexpr u8 sopcode_row = 8;

struct RegValue {
    u8 reg;
    u8 value;
};
// Chip set-up after TX_CFG, in the order written; then the SOP code and
// after_sop_regs.
constexpr RegValue init_regs[] = {
    {CYRF_06_RX_CFG, 0x4A},        {CYRF_0B_PWR_CTRL, 0x00},       {CYRF_0C_XTAL_CTRL, 0xC0},
    {CYRF_0D_IO_CFG, 0x04},        {CYRF_0F_XACT_CFG, 0x2C},       {CYRF_10_FRAMING_CFG, 0xEE},
    {CYRF_1B_TX_OFFSET_LSB, 0x55}, {CYRF_1C_TX_OFFSET_MSB, 0x05},  {CYRF_1D_MODE_OVERRIDE, 0x18},
    {CYRF_32_AUTO_CAL_TIME, 0x3C}, {CYRF_35_AUTOCAL_OFFSET, 0x14}, {CYRF_1E_RX_OVERRIDE, 0x90},
    {CYRF_1F_TX_OVERRIDE, 0x00},   {CYRF_01_TX_LENGTH, 0x10},      {CYRF_0F_XACT_CFG, 0x2C},
    {CYRF_28_CLK_EN, 0x02},        {CYRF_27_CLK_OFFSET, 0x02},
};
constexpr RegValue after_sop_regs[] = {
    {CYRF_0F_XACT_CFG, 0x28},
    {CYRF_1E_RX_OVERRIDE, 0x10},
    {CYRF_0E_GPIO_CTRL, 0x20},
    {CYRF_0F_XACT_CFG, 0x2C},
};

// WK2601 options.
enum { OPT_CHAN_MODE = 0, OPT_COL_INV = 1, OPT_COL_LIMIT = 2 };
enum { MODE_5PLUS1 = 0, MODE_HELI = 1, MODE_6PLUS1 = 2, MODE_COUNT = 3 };
enum { COL_NORMAL = 0, COL_INVERTED = 1 };
constexpr s16 COL_LIMIT_MIN = -100;
constexpr s16 COL_LIMIT_MAX = 100;
constexpr const char *wk2601_opts[] = {
    "Chan mode", "5+1",    "Heli",     "6+1", nullptr,
    "COL Inv",   "Normal", "Inverted", nullptr,
    "COL Limit", "-100",   "100",      nullptr,
    nullptr,
};

constexpr s32 FIELD_MAX = 1023;  // the 10-bit fields
constexpr s32 FIELD_CENTRE = 512;

struct WkState {
    u8 packet[PACKET_SIZE];
    u8 radio_ch[HOP_CHANNELS];
    u8 ch_idx;
    u8 pkt_num;
    u8 beacon_count;
    u8 beacon_half;    // 0: channels 3, 2, 1, 4; 1: channels 5...8
    u16 bind_counter;  // bind packets still to send
    u8 settle_next;    // the next callback is a settle step
    u8 fixed;          // the id comes from Model.fixed_id
    u8 fixed_bind;     // WK2801: the next beacon is marked for binding
    u8 num_channels;
    Protocols protocol;
    u32 id;
    u8 mfg[MFG_ID_LEN];
};
WkState ws;

bool is_2801() { return ws.protocol == PROTOCOL_WK2801; }
bool is_2601() { return ws.protocol == PROTOCOL_WK2601; }
bool is_2401() { return ws.protocol == PROTOCOL_WK2401; }

int max_channels(u32 protocol)
{
    switch (protocol) {
    case PROTOCOL_WK2601: return CHANNELS_2601;
    case PROTOCOL_WK2401: return CHANNELS_2401;
    default: return CHANNELS_2801;
    }
}

const u8 *init_string()
{
    return is_2601() ? init_2601 : is_2401() ? init_2401 : init_2801;
}

// Bytes 14 and 15: XOR and 8-bit sum of bytes 0...13, both from `start`.
void add_check(u8 start)
{
    u8 x = start, sum = start;
    for (int i = 0; i < CHECKED_BYTES; i++) {
        x ^= ws.packet[i];
        sum = static_cast<u8>(sum + ws.packet[i]);
    }
    ws.packet[14] = x;
    ws.packet[15] = sum;
}

// Bytes 10...12: the id's low and middle bytes, the packet number and the
// id's bits 19...16.
void put_id()
{
    u8 *p = ws.packet;
    p[10] = static_cast<u8>(ws.id);
    p[11] = static_cast<u8>(ws.id >> 8);
    p[12] = static_cast<u8>(ws.pkt_num | ((ws.id >> 16) & 0x0F) << 4);
}

// A channel the model does not have reads as centred.
s32 channel_value(int ch)
{
    return ch < ws.num_channels ? Channels[ch] : 0;
}

s32 get_channel(int ch, s32 scale, s32 center, s32 range)
{
    const s64 v = center + static_cast<s64>(scale) * channel_value(ch) / 10000;
    return static_cast<s32>(std::clamp<s64>(v, center - range, center + range));
}

s32 clamp_field(s32 v)
{
    return std::clamp<s32>(v, 0, FIELD_MAX);
}

void build_bind_packet()
{
    const u8 *init = init_string();
    u8 *p = ws.packet;
    p[0] = init[0];
    p[1] = init[1];
    p[2] = ws.radio_ch[0];
    p[3] = ws.radio_ch[1];
    p[4] = init[2];
    p[5] = ws.radio_ch[2];
    p[6] = 0xFF;
    p[7] = 0x00;
    p[8] = 0x00;
    p[9] = 0x32;
    put_id();
    if (is_2401())
        p[10] = static_cast<u8>((ws.id & 0x0E) | 0x10);
    p[13] = init[3];
    add_check(init[4]);
}

void build_data_2801()
{
    u8 *p = ws.packet;
    p[4] = 0;
    p[9] = 0;
    u8 signs = 0;
    for (int i = 0; i < CHANNELS_2801; i++) {
        const s32 v = get_channel(i, 400, 0, FIELD_MAX);
        const s32 m = std::abs(v);
        p[i < 4 ? i : i + 1] = static_cast<u8>(m);
        p[i < 4 ? 4 : 9] |= static_cast<u8>(((m >> 8) & 3) << (6 - 2 * (i % 4)));
        if (v < 0)
            signs |= static_cast<u8>(1 << i);
    }
    put_id();
    p[13] = signs;
    add_check(CHECK_2801);
}

void build_data_2401()
{
    constexpr u8 pos[CHANNELS_2401] = {0, 2, 5, 7};
    u8 *p = ws.packet;
    p[4] = 0;
    p[9] = 0;
    for (int i = 0; i < CHANNELS_2401; i++) {
        const s32 v = get_channel(i, 2048, 0, 2560);
        s32 d = std::abs(v) >> 2;
        s32 r = std::abs(v) & 3;
        if (d > 511) {
            r = 4 * d - 2048;
            d = 511;
        }
        // Beyond +100 % the fine part passes 1023: held there, not wrapped.
        const s32 e = clamp_field(v < 0 ? FIELD_CENTRE - d : FIELD_CENTRE + d);
        const s32 f = clamp_field(v < 0 ? FIELD_CENTRE - r : FIELD_CENTRE + r);
        p[pos[i]] = static_cast<u8>(e);
        p[pos[i] + 1] = static_cast<u8>(f);
        const u8 nibble = static_cast<u8>(((e >> 8) & 3) << 2 | ((f >> 8) & 3));
        p[i < 2 ? 4 : 9] |= static_cast<u8>(nibble << (i % 2 ? 0 : 4));
    }
    put_id();
    p[10] = static_cast<u8>((ws.id & 0x0E) | 0xE0);
    p[13] = 0xF0;
    add_check(CHECK_2401);
}

s16 option(int idx)
{
    return Model.proto_opts[idx];
}

// "COL Limit" -100...100 spread over the whole 10-bit field, 0...1023.
s32 col_limit_field()
{
    const s32 limit = std::clamp<s32>(option(OPT_COL_LIMIT), COL_LIMIT_MIN, COL_LIMIT_MAX);
    return (limit - COL_LIMIT_MIN) * FIELD_MAX / (COL_LIMIT_MAX - COL_LIMIT_MIN);
}

struct Extra {
    s32 x = FIELD_CENTRE;
    s32 y = FIELD_CENTRE;
    u8 byte7 = 0;
    u8 byte8 = 0;
};

void heli_mode(int frame, Extra &e)
{
    const s32 c6 = get_channel(5, 1024, 0, 1024);
    if (frame == 1) {
        e.x = std::abs(c6);
        e.y = col_limit_field();
    }
    e.byte7 = option(OPT_COL_INV) == COL_INVERTED ? 4 : 0;
    e.byte8 = c6 >= 0 ? 2 : 0;
}

void six_plus_one_mode(int frame, Extra &e)
{
    u8 *p = ws.packet;
    const s32 t = get_channel(2, 1000, 0, 1000);
    const s32 a = std::abs(t);
    s32 pitch, b;
    if (a > 779) {
        pitch = (293 * a - 228540) / 220 + 218;
        b = t > 0 ? 0 : FIELD_MAX;
    } else {
        pitch = 218;
        b = t > 0 ? FIELD_MAX - a * FIELD_MAX / 780 : a * FIELD_MAX / 780;
    }
    pitch = std::min<s32>(pitch, 511);
    // The throttle slot carries the pitch, unsigned.
    p[2] = static_cast<u8>(pitch);
    p[4] = static_cast<u8>((p[4] & ~0x0C) | ((pitch >> 8) & 1) << 2);
    const s32 c6 = get_channel(5, 1024, 0, 1024);
    const s32 m6 = std::abs(c6);
    if (frame == 1) {
        e.x = 0;
        e.y = pitch > 218 ? m6 - 16 * m6 * (pitch - 218) / 29300 : m6;
    } else if (frame == 2) {
        e.x = b;
        e.y = FIELD_CENTRE;
    }
    e.byte7 = static_cast<u8>((c6 < 0 ? 4 : 0) | (t <= 0 ? 0x20 : 0));
    e.byte8 = 0;
}

void build_data_2601()
{
    u8 *p = ws.packet;
    p[4] = 0;
    for (int i = 0; i < 4; i++) {
        const s32 v = get_channel(i, 400, 0, 511);
        const s32 m = std::abs(v);
        p[i] = static_cast<u8>(m);
        const u8 bits = static_cast<u8>((v < 0 ? 2 : 0) | ((m >> 8) & 1));
        p[4] |= static_cast<u8>(bits << (6 - 2 * i));
    }
    const int frame = ws.pkt_num % 3;
    Extra e;
    if (frame == 0) {
        e.x = get_channel(6, 512, 512, 512);
        e.y = 0;
    }
    switch (option(OPT_CHAN_MODE)) {
    case MODE_HELI:
        heli_mode(frame, e);
        break;
    case MODE_6PLUS1:
        six_plus_one_mode(frame, e);
        break;
    default:  // MODE_5PLUS1
        if (frame == 1)
            e.y = 0;
        break;
    }
    const s32 x = clamp_field(e.x);
    const s32 y = clamp_field(e.y);
    p[5] = static_cast<u8>(y);
    p[6] = static_cast<u8>(x);
    p[7] = e.byte7;
    p[8] = static_cast<u8>(e.byte8 | (channel_value(4) > 0 ? 1 : 0));
    p[9] = static_cast<u8>(frame + 4 + (((x >> 8) & 3) << 4) + (((y >> 8) & 3) << 6));
    put_id();
    p[13] = 0xFF;
    add_check(CHECK_2601);
}

// Failsafes of four channels; the halves alternate.
void build_beacon()
{
    u8 *p = ws.packet;
    std::fill(p, p + PACKET_SIZE, 0);
    const int first = ws.beacon_half ? 4 : 0;
    for (int k = 0; k < 4; k++) {
        const int ch = fail_map[first + k];
        const Limit &limit = Model.limits[ch];
        if (ch < ws.num_channels && (limit.flags & CH_FAILSAFE_EN)) {
            p[0] |= static_cast<u8>(1 << k);
            p[beacon_value_pos[k]] = static_cast<u8>(limit.failsafe - 128);
        }
    }
    p[4] = ws.beacon_half ? 0x40 : 0x00;
    for (int i = 0; i < HOP_CHANNELS; i++)
        p[6 + i] = ws.radio_ch[i];
    // A pending bind request goes first; it needs a fixed id anyway.
    const bool binding = ws.fixed_bind && PROTOCOL_Binding();
    p[9] = binding ? BEACON_BINDING : !ws.fixed ? BEACON_NO_FIXED_ID : BEACON_FIXED_ID;
    put_id();
    p[13] = 0;
    add_check(CHECK_BEACON);
    ws.beacon_half ^= 1;
    if (ws.fixed_bind) {
        ws.fixed_bind = 0;
        PROTOCOL_SetBindState(0);
    }
}

void build_data()
{
    if (is_2601())
        build_data_2601();
    else if (is_2401())
        build_data_2401();
    else
        build_data_2801();
}

void end_bind()
{
    ws.bind_counter = 0;
    PROTOCOL_SetBindState(0);
}

void build_packet()
{
    if (ws.bind_counter > 0) {
        // Moved sticks, or the dialog's OK: the pilot is done binding.
        if (PROTOCOL_SticksMoved(0) || !PROTOCOL_Binding()) {
            end_bind();
        } else {
            build_bind_packet();
            if (--ws.bind_counter == 0)
                PROTOCOL_SetBindState(0);
            return;
        }
    }
    if (is_2801() && ws.beacon_count == BEACON_CYCLE - 1)
        build_beacon();
    else
        build_data();
    if (is_2801())
        ws.beacon_count = static_cast<u8>((ws.beacon_count + 1) % BEACON_CYCLE);
}

u8 tx_cfg()
{
    return static_cast<u8>(TX_CFG_BASE | (static_cast<u8>(Model.tx_power) & 7));
}

void poll_tx_done()
{
    for (int i = 0; i < TX_POLLS; i++) {
        if (CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS) & TX_IRQ_DONE)
            break;
    }
}

u16 wk_cb()
{
    if (!ws.settle_next) {
        build_packet();
        CYRF_WriteDataPacket(ws.packet);
        ws.settle_next = 1;
        return SEND_DELAY;
    }
    ws.settle_next = 0;
    poll_tx_done();
    ws.pkt_num = static_cast<u8>((ws.pkt_num + 1) % PKT_NUM_CYCLE);
    if (ws.pkt_num % PACKETS_PER_HOP == 0) {
        ws.ch_idx = static_cast<u8>((ws.ch_idx + 1) % HOP_CHANNELS);
        CYRF_ConfigRFChannel(ws.radio_ch[ws.ch_idx]);
        CYRF_WriteRegister(CYRF_03_TX_CFG, tx_cfg());
    }
    return SETTLE_DELAY;
}

void cyrf_init()
{
    CYRF_WriteRegister(CYRF_03_TX_CFG, tx_cfg());
    for (const RegValue &r : init_regs)
        CYRF_WriteRegister(r.reg, r.value);
    CYRF_ConfigSOPCode(CYRF_SOPCODES[sopcode_row].data());
    for (const RegValue &r : after_sop_regs)
        CYRF_WriteRegister(r.reg, r.value);
}

u32 id_of_fixed(u32 f)
{
    return ((f << 2) & 0xFFC00) | ((f >> 10) & 0x300) | (f & 0xFF);
}

u32 derived_id()
{
    const u8 *m = ws.mfg;
    const u8 *c = ws.radio_ch;
    return static_cast<u32>(c[0] ^ m[0] ^ m[3]) << 16 | static_cast<u32>(c[1] ^ m[1] ^ m[4]) << 8 |
           static_cast<u32>(c[2] ^ m[2] ^ m[5]);
}

void set_id(u32 id)
{
    ws.id = is_2401() ? id | ID_2401_BIT : id;
}

void initialize()
{
    CLOCK_StopTimer();
    ws = WkState{};
    ws.protocol = Model.protocol;
    ws.num_channels = static_cast<u8>(PROTOCOL_ClampedNumChannels(max_channels(ws.protocol)));
    CYRF_Reset();
    cyrf_init();
    CYRF_GetMfgData(ws.mfg);
    CYRF_SetTxRxMode(TX_EN);
    CYRF_FindBestChannels(ws.radio_ch, HOP_CHANNELS, MIN_CHANNEL_SPACE, SCAN_MIN, SCAN_MAX);
    tfp_printf("Radio Channels:");
    for (u8 ch : ws.radio_ch)
        tfp_printf(" %02x", ch);
    tfp_printf("\n");
    ws.fixed = Model.fixed_id != 0;
    set_id(ws.fixed ? id_of_fixed(Model.fixed_id) : derived_id());
    CYRF_ConfigRFChannel(ws.radio_ch[0]);
    if (!(is_2801() && ws.fixed)) {
        ws.bind_counter = BIND_PACKETS;
        PROTOCOL_SetBindState(BIND_ANNOUNCE_MS);
    }
    CLOCK_StartTimer(PACKET_PERIOD, wk_cb);
}

// The packets go on; the callback reads these between packets.
void fixed_id_bind()
{
    set_id(id_of_fixed(Model.fixed_id));
    ws.fixed = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    ws.fixed_bind = 1;
    PROTOCOL_SetBindState(BIND_ANNOUNCE_MS);
}

const char *const *options()
{
    if (Model.protocol != PROTOCOL_WK2601)
        return nullptr;
    s16 *opts = Model.proto_opts;
    if (opts[OPT_CHAN_MODE] < 0 || opts[OPT_CHAN_MODE] >= MODE_COUNT)
        opts[OPT_CHAN_MODE] = MODE_5PLUS1;
    if (opts[OPT_COL_INV] != COL_NORMAL && opts[OPT_COL_INV] != COL_INVERTED)
        opts[OPT_COL_INV] = COL_NORMAL;
    opts[OPT_COL_LIMIT] = std::clamp(opts[OPT_COL_LIMIT], COL_LIMIT_MIN, COL_LIMIT_MAX);
    return wk2601_opts;
}

}  // namespace

void WK2x01_ResetState()
{
    ws = WkState{};
}

const void *WK2x01_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        initialize();
        return PROTO_Value(0);
    case PROTOCMD_DEINIT:
        CLOCK_StopTimer();
        return PROTO_Value(CYRF_Reset() ? 1 : -1);
    case PROTOCMD_BIND:
        if (Model.protocol == PROTOCOL_WK2801 && Model.fixed_id)
            fixed_id_bind();
        return PROTO_Value(0);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(Model.protocol == PROTOCOL_WK2801 && Model.fixed_id ? 0 : 1);
    case PROTOCMD_NUMCHAN:
        return PROTO_Value(max_channels(Model.protocol));
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(Model.protocol == PROTOCOL_WK2601 ? DEFAULT_CHANNELS_2601
                                                             : max_channels(Model.protocol));
    case PROTOCMD_CURRENT_ID:
        return PROTO_Value(Model.fixed_id);
    case PROTOCMD_GETOPTIONS:
        return options();
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_Value(0);
    }
}
