// CFlie: a small quadcopter whose radio link is an NRF24L01 with
// auto-acknowledge, dynamic payloads and acknowledge payloads, on a fixed
// address; the copter answers every packet, and what it has to say rides
// back in the acknowledge. Every packet is one link-layer frame of its
// packet protocol: a header byte, port in bits 7-4, bits 3-2 set (as the
// copter maker's own client sends them; the copter ignores them), channel
// in bits 1-0, then up to 31 bytes of data, multi-byte values low byte
// first, floats IEEE 754 single precision.
//
// Set-point (port 3, channel 0), 15 bytes, "CRTP Mode" RPYT:
//   0      0x3C
//   1-4    roll, degrees (float), aileron: +-30 at +-100 %
//   5-8    pitch, degrees (float), elevator, same scale and sign
//   9-12   yaw rate, degrees/s (float), rudder: +-200 at +-100 %
//   13-14  thrust, u16, throttle: 0 at -100 %, 65535 at +100 %
// Channel 5 has no place in this packet.
//
// Generic set-point (port 7, channel 0), type 3 (emulated CPPM), "CRTP
// Mode" CPPM, 11 + 2 x aux bytes:
//   0      0x7C
//   1      3
//   2      number of aux channels (low 4 bits): channels 5...num_channels
//   3-10   roll, pitch, yaw, thrust as pulse widths in us (u16 each):
//          aileron, elevator, rudder, throttle, 1000...2000
//   11-    the aux channels, the same way
//
// Search: a null packet (port 15, channel 3: the single byte 0xFF) on each
// channel 0...99 at each rate until one is acknowledged: the links a fixed
// id can name, so that the one found can be kept as the model's.
//
// Log (port 5), "Telemetry" CRTPLOG: the copter's log table is walked for
// the variable "pm" "vbat" (battery volts), a log block holding it is
// made and started, and its data packets fill the battery voltage.
//   channel 0, table: request {3} -> {3, count (u16), ...}; request
//              {2, id (u16)} -> {2, id (u16), type, group NUL name NUL}
//   channel 1, control: reset {5} -> {5, ...}; create {6, block,
//              type << 4 | type, id (u16)} -> {6, block, error}; start {3,
//              block, period in 10 ms} -> {3, block, error}
//   channel 2, data: {block, time (3 bytes), value}
// "Telemetry" ACKPKT takes no values: what the copter's radio puts into
// its otherwise empty acknowledges is not stated here with confidence.
#include <algorithm>
#include <bit>
#include <cstring>

#include "config/model_record.h"
#include "music.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/nrf_family.h"
#include "protocol/spi/nrf24l01.h"
#include "target.h"
#include "telemetry.h"

namespace {

constexpr int RPYT_CHANNELS = 5;
constexpr int CPPM_CHANNELS = 12;
constexpr int STICK_CHANNELS = 4;
constexpr int MAX_AUX = CPPM_CHANNELS - STICK_CHANNELS;

// Delays (us).
constexpr u32 START_DELAY = 50000;
constexpr u16 PACKET_PERIOD = 10000;
constexpr u16 ACK_WAIT = 500;
// Polls for the result of one packet: at most the period.
constexpr int MAX_ACK_POLLS = PACKET_PERIOD / ACK_WAIT - 1;
// The search tries the next channel after this many polls: longer than a
// null packet's four tries at 250 kbps take.
constexpr int SEARCH_POLLS = 8;

constexpr u8 ADDRESS[5] = {0xE7, 0xE7, 0xE7, 0xE7, 0xE7};
constexpr u8 ADDRESS_WIDTH_5 = 0x03;
constexpr u8 RETRIES = 0x13;  // 500 us between 3 retries: room for an acknowledge payload
constexpr u8 ENABLE_PIPE0 = 0x01;
constexpr u8 FEATURES = (1 << NRF24L01_1D_EN_DPL) | (1 << NRF24L01_1D_EN_ACK_PAY);
constexpr u8 CONFIG_POWER_DOWN = 0x00;
constexpr u8 STATUS_CLEAR_IRQS = 0x70;
constexpr int BK2421_SET = 2;

// Channel and rate: the id is rate x 100 + channel, so the channel stays
// within the chip's 0...125.
constexpr u32 ID_CHANNELS = 100;
constexpr u8 MAX_CHANNEL = ID_CHANNELS - 1;
static_assert(MAX_CHANNEL <= 125);
constexpr u8 RATE_COUNT = 3;
constexpr u8 rates[RATE_COUNT] = {NRF24L01_BR_250K, NRF24L01_BR_1M, NRF24L01_BR_2M};

constexpr u8 PORT_SETPOINT = 3;
constexpr u8 PORT_LOG = 5;
constexpr u8 PORT_GENERIC = 7;
constexpr u8 LOG_TABLE = 0, LOG_CONTROL = 1, LOG_DATA = 2;
constexpr u8 LINK_BITS = 0x0C;
constexpr u8 NULL_PACKET = 0xFF;
constexpr u8 GENERIC_CPPM = 3;
constexpr u8 TABLE_ITEM = 2, TABLE_INFO = 3;
constexpr u8 CONTROL_START = 3, CONTROL_RESET = 5, CONTROL_CREATE = 6;
constexpr u8 BLOCK_ID = 1;
constexpr u8 BLOCK_PERIOD = 10;  // x 10 ms
constexpr u8 ERROR_NONE = 0, ERROR_EXISTS = 17;
constexpr u8 LOG_FLOAT = 7;

constexpr s32 RP_MILLIDEG = 30000;   // at +-100 %
constexpr s32 YAW_MILLIDEG = 200000;
constexpr s32 PULSE_MIN = 1000, PULSE_MAX = 2000;
constexpr s32 CENTIVOLT_MAX = 10000;

enum CflieOptions { PROTOOPTS_TELEMETRY = 0, PROTOOPTS_CRTP_MODE = 1 };
enum { TELEM_OFF = 0, TELEM_ACKPKT = 1, TELEM_CRTPLOG = 2, TELEM_OPT_COUNT = 3 };
enum { MODE_RPYT = 0, MODE_CPPM = 1, MODE_COUNT = 2 };
constexpr const char *cflie_opts[] = {
    "Telemetry", "Off", "ACKPKT", "CRTPLOG", nullptr,
    "CRTP Mode", "RPYT", "CPPM", nullptr,
    nullptr,
};

enum Phase : u8 {
    CFLIE_SEARCH = 0,
    CFLIE_DATA = 1,
};

enum TxState : u8 {
    TX_NEXT = 0,  // the next call sends
    TX_SENT = 1,  // waiting for the acknowledge
};

// The log set-up, one request at a time until its answer comes.
enum LogStep : u8 {
    LOG_IDLE = 0,
    LOG_ASK_INFO,
    LOG_ASK_ITEM,
    LOG_RESET,
    LOG_CREATE,
    LOG_START,
    LOG_RUNNING,
    LOG_GIVEN_UP,  // the table has no battery voltage
};

constexpr int PACKET_SIZE = NRF24L01_MAX_PAYLOAD;

struct CflieState {
    u8 phase;  // Phase
    u8 tx_state;
    u8 channel;
    u8 rate;  // index into `rates`
    u8 id_channel;  // the link the fixed id names
    u8 id_rate;
    u8 tx_power;
    u8 polls;
    u8 packet[PACKET_SIZE];
    u8 ack[PACKET_SIZE];
    u8 log_step;
    u8 log_turn;  // set-up requests go out every other period
    u16 log_count;
    u16 log_item;
    u16 vbat_id;
    u8 vbat_type;
};
CflieState cs;

u8 header(u8 port, u8 channel)
{
    return static_cast<u8>(port << 4 | LINK_BITS | channel);
}

u8 port_of(u8 h) { return h >> 4; }
u8 channel_of(u8 h) { return h & 0x03; }

void put16(u8 *p, u32 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}

u16 get16(const u8 *p)
{
    return static_cast<u16>(p[0] | p[1] << 8);
}

void put_float(u8 *p, s32 thousandths)
{
    // Only the wire format is floating point: the values are computed as
    // integers and converted once.
    const u32 bits = std::bit_cast<u32>(static_cast<float>(thousandths) / 1000.0f);
    put16(p, bits);
    put16(p + 2, bits >> 16);
}

bool telemetry_log()
{
    return Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEM_CRTPLOG;
}

bool cppm_mode()
{
    return Model.proto_opts[PROTOOPTS_CRTP_MODE] == MODE_CPPM;
}

// Roll, pitch and yaw follow the sticks' signs; only the scale is ours.
u8 build_setpoint()
{
    u8 *p = cs.packet;
    p[0] = header(PORT_SETPOINT, 0);
    put_float(p + 1, NRFFAM_ScaleChannel(0, -RP_MILLIDEG, RP_MILLIDEG));
    put_float(p + 5, NRFFAM_ScaleChannel(1, -RP_MILLIDEG, RP_MILLIDEG));
    put_float(p + 9, NRFFAM_ScaleChannel(3, -YAW_MILLIDEG, YAW_MILLIDEG));
    put16(p + 13, static_cast<u32>(NRFFAM_ScaleChannel(2, 0, 0xFFFF)));
    return 15;
}

u8 build_cppm()
{
    constexpr int order[STICK_CHANNELS] = {0, 1, 3, 2};  // roll, pitch, yaw, thrust
    u8 *p = cs.packet;
    const int aux = std::clamp(PROTOCOL_ClampedNumChannels(CPPM_CHANNELS) - STICK_CHANNELS, 0, MAX_AUX);
    p[0] = header(PORT_GENERIC, 0);
    p[1] = GENERIC_CPPM;
    p[2] = static_cast<u8>(aux);
    for (int i = 0; i < STICK_CHANNELS; i++)
        put16(p + 3 + 2 * i, static_cast<u32>(NRFFAM_ScaleChannel(order[i], PULSE_MIN, PULSE_MAX)));
    for (int i = 0; i < aux; i++)
        put16(p + 11 + 2 * i, static_cast<u32>(NRFFAM_ScaleChannel(STICK_CHANNELS + i, PULSE_MIN, PULSE_MAX)));
    return static_cast<u8>(11 + 2 * aux);
}

u8 build_flight()
{
    return cppm_mode() ? build_cppm() : build_setpoint();
}

// The pending log request, or 0 when there is none.
u8 build_log_request()
{
    u8 *p = cs.packet;
    switch (cs.log_step) {
    case LOG_ASK_INFO:
        p[0] = header(PORT_LOG, LOG_TABLE);
        p[1] = TABLE_INFO;
        return 2;
    case LOG_ASK_ITEM:
        p[0] = header(PORT_LOG, LOG_TABLE);
        p[1] = TABLE_ITEM;
        put16(p + 2, cs.log_item);
        return 4;
    case LOG_RESET:
        p[0] = header(PORT_LOG, LOG_CONTROL);
        p[1] = CONTROL_RESET;
        return 2;
    case LOG_CREATE:
        p[0] = header(PORT_LOG, LOG_CONTROL);
        p[1] = CONTROL_CREATE;
        p[2] = BLOCK_ID;
        p[3] = static_cast<u8>(cs.vbat_type << 4 | cs.vbat_type);
        put16(p + 4, cs.vbat_id);
        return 6;
    case LOG_START:
        p[0] = header(PORT_LOG, LOG_CONTROL);
        p[1] = CONTROL_START;
        p[2] = BLOCK_ID;
        p[3] = BLOCK_PERIOD;
        return 4;
    default:
        return 0;
    }
}

// ---- What the copter answers -------------------------------------------------

// The NUL-terminated text at `at` within `len` bytes, or null.
const char *text_at(const u8 *p, int len, int at)
{
    if (at >= len || !std::memchr(p + at, 0, static_cast<std::size_t>(len - at)))
        return nullptr;
    return reinterpret_cast<const char *>(p + at);
}

void next_item()
{
    cs.log_item++;
    if (cs.log_item >= cs.log_count)
        cs.log_step = LOG_GIVEN_UP;
}

void table_answer(const u8 *p, int len)
{
    if (cs.log_step == LOG_ASK_INFO && len >= 4 && p[1] == TABLE_INFO) {
        cs.log_count = get16(p + 2);
        cs.log_item = 0;
        cs.log_step = cs.log_count ? LOG_ASK_ITEM : LOG_GIVEN_UP;
        return;
    }
    if (cs.log_step != LOG_ASK_ITEM || len < 6 || p[1] != TABLE_ITEM || get16(p + 2) != cs.log_item)
        return;
    const char *group = text_at(p, len, 5);
    const char *name = group ? text_at(p, len, 5 + static_cast<int>(std::strlen(group)) + 1) : nullptr;
    if (name && !std::strcmp(group, "pm") && !std::strcmp(name, "vbat") && (p[4] & 0x0F) == LOG_FLOAT) {
        cs.vbat_id = cs.log_item;
        cs.vbat_type = LOG_FLOAT;
        cs.log_step = LOG_RESET;
        return;
    }
    next_item();
}

void control_answer(const u8 *p, int len)
{
    if (len < 2)
        return;
    if (cs.log_step == LOG_RESET && p[1] == CONTROL_RESET) {
        cs.log_step = LOG_CREATE;
        return;
    }
    if (len < 4 || p[2] != BLOCK_ID)
        return;
    const bool ok = p[3] == ERROR_NONE || p[3] == ERROR_EXISTS;
    if (cs.log_step == LOG_CREATE && p[1] == CONTROL_CREATE && ok)
        cs.log_step = LOG_START;
    else if (cs.log_step == LOG_START && p[1] == CONTROL_START && p[3] == ERROR_NONE)
        cs.log_step = LOG_RUNNING;
}

void data_answer(const u8 *p, int len)
{
    if (cs.log_step != LOG_RUNNING || len < 9 || p[1] != BLOCK_ID)
        return;
    const u32 bits = get16(p + 5) | static_cast<u32>(get16(p + 7)) << 16;
    const float volts = std::bit_cast<float>(bits);
    // NaN fails both comparisons.
    if (!(volts >= 0.0f && volts * 100.0f < static_cast<float>(CENTIVOLT_MAX)))
        return;
    TELEMETRY_SetValue(TELEM_DSM_FLOG_VOLT1, static_cast<s32>(volts * 100.0f));
}

void read_answer()
{
    const int len = NRFFAM_ReadPayload(cs.ack, PACKET_SIZE);
    if (len < 1 || !telemetry_log() || port_of(cs.ack[0]) != PORT_LOG)
        return;
    switch (channel_of(cs.ack[0])) {
    case LOG_TABLE: table_answer(cs.ack, len); break;
    case LOG_CONTROL: control_answer(cs.ack, len); break;
    case LOG_DATA: data_answer(cs.ack, len); break;
    default: break;
    }
}

// ---- Radio --------------------------------------------------------------------

void tune()
{
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, cs.channel);
    NRF24L01_SetBitrate(rates[cs.rate]);
}

void chip_setup()
{
    NRF24L01_Initialize();
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, 1 << NRF24L01_00_EN_CRC | 1 << NRF24L01_00_CRCO);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, ENABLE_PIPE0);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, ENABLE_PIPE0);
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, ADDRESS_WIDTH_5);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, RETRIES);
    tune();
    NRF24L01_SetPower(cs.tx_power);
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR_IRQS);
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, ADDRESS, sizeof ADDRESS);
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, ADDRESS, sizeof ADDRESS);
    NRF24L01_Activate(NRF24L01_ACTIVATE_FEATURES);
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, ENABLE_PIPE0);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, FEATURES);
    NRF24L01_DetectBK2421(BK2421_SET, "");
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_SetTxRxMode(TX_EN);
}

// Channel and rate from the fixed id; rates past the last are the last.
void link_from_id()
{
    const u32 id = Model.fixed_id;
    cs.id_channel = static_cast<u8>(id % ID_CHANNELS);
    const u32 rate = id / ID_CHANNELS;
    if (rate >= RATE_COUNT) {
        tfp_printf("CFlie: fixed id %u names no data rate (hundreds 0-2); using 2 Mbps\n",
                   static_cast<unsigned>(id));
        cs.id_rate = RATE_COUNT - 1;
    } else {
        cs.id_rate = static_cast<u8>(rate);
    }
    cs.channel = cs.id_channel;
    cs.rate = cs.id_rate;
}

void end_search(bool found)
{
    cs.phase = CFLIE_DATA;
    cs.tx_state = TX_NEXT;
    if (!found) {
        // The user closed the dialog: back to where the fixed id points.
        cs.channel = cs.id_channel;
        cs.rate = cs.id_rate;
        tune();
        return;
    }
    PROTOCOL_SetBindState(0);
    MUSIC_Play(MUSIC_DONE_BINDING);
}

void next_search_channel()
{
    if (++cs.channel > MAX_CHANNEL) {
        cs.channel = 0;
        cs.rate = static_cast<u8>((cs.rate + 1) % RATE_COUNT);
    }
    tune();
}

u16 search_step()
{
    if (!NRFFAM_StillBinding()) {
        end_search(false);
        return PACKET_PERIOD;
    }
    if (cs.tx_state == TX_NEXT) {
        NRFFAM_FollowPower(&cs.tx_power);
        cs.packet[0] = NULL_PACKET;
        NRFFAM_SendPayload(cs.packet, 1);
        cs.tx_state = TX_SENT;
        cs.polls = 0;
        return ACK_WAIT;
    }
    const NrfTxResult r = NRFFAM_TxResult();
    if (r == NRF_TX_SENT) {
        NRF24L01_FlushRx();
        end_search(true);
        return PACKET_PERIOD;
    }
    if (r == NRF_TX_PENDING) {
        if (++cs.polls < SEARCH_POLLS)
            return ACK_WAIT;
        NRF24L01_FlushTx();
    }
    next_search_channel();
    cs.tx_state = TX_NEXT;
    return ACK_WAIT;
}

u16 data_step()
{
    if (cs.tx_state == TX_NEXT) {
        NRFFAM_FollowPower(&cs.tx_power);
        u8 len = 0;
        if (telemetry_log() && cs.log_turn)
            len = build_log_request();
        cs.log_turn = !cs.log_turn;
        if (!len)
            len = build_flight();
        NRFFAM_SendPayload(cs.packet, len);
        cs.tx_state = TX_SENT;
        cs.polls = 1;
        return ACK_WAIT;
    }
    const NrfTxResult r = NRFFAM_TxResult();
    if (r == NRF_TX_PENDING && cs.polls < MAX_ACK_POLLS) {
        cs.polls++;
        return ACK_WAIT;
    }
    if (r == NRF_TX_SENT)
        read_answer();
    else if (r == NRF_TX_PENDING)
        NRF24L01_FlushTx();  // never finished: the next one replaces it
    cs.tx_state = TX_NEXT;
    return static_cast<u16>(PACKET_PERIOD - cs.polls * ACK_WAIT);
}

u16 cflie_callback()
{
    return cs.phase == CFLIE_SEARCH ? search_step() : data_step();
}

void initialize()
{
    CLOCK_StopTimer();
    cs = CflieState{};
    NRFFAM_ListOption(PROTOOPTS_TELEMETRY, TELEM_OPT_COUNT, TELEM_OFF);
    NRFFAM_ListOption(PROTOOPTS_CRTP_MODE, MODE_COUNT, MODE_RPYT);
    cs.tx_power = static_cast<u8>(Model.tx_power);
    cs.log_step = telemetry_log() ? LOG_ASK_INFO : LOG_IDLE;
    link_from_id();
    chip_setup();
    if (Model.fixed_id == 0) {
        cs.phase = CFLIE_SEARCH;
        PROTOCOL_SetBindState(0xFFFFFFFF);
    } else {
        cs.phase = CFLIE_DATA;
    }
    CLOCK_StartTimer(START_DELAY, cflie_callback);
}

const char *const *options()
{
    NRFFAM_ListOption(PROTOOPTS_TELEMETRY, TELEM_OPT_COUNT, TELEM_OFF);
    NRFFAM_ListOption(PROTOOPTS_CRTP_MODE, MODE_COUNT, MODE_RPYT);
    return cflie_opts;
}

}  // namespace

void CFlie_ResetState()
{
    cs = CflieState{};
}

const void *CFlie_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        initialize();
        return PROTO_Value(0);
    case PROTOCMD_DEINIT:
        CLOCK_StopTimer();
        NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_POWER_DOWN);
        return PROTO_Value(0);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(Model.fixed_id == 0 ? 1 : 0);
    case PROTOCMD_NUMCHAN:
        return PROTO_Value(cppm_mode() ? CPPM_CHANNELS : RPYT_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(RPYT_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        // The link in use: found by the search, or from the fixed id.
        return PROTO_Value(static_cast<long>(cs.rate * ID_CHANNELS + cs.channel));
    case PROTOCMD_GETOPTIONS:
        return options();
    case PROTOCMD_SETOPTIONS:
        PROTOCOL_Init(0);
        return PROTO_Value(0);
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEM_OFF ? PROTO_TELEM_OFF : PROTO_TELEM_ON);
    case PROTOCMD_TELEMETRYTYPE:
        return PROTO_Value(TELEM_DSM);
    case PROTOCMD_RESET:
        break;  // no reset: takes no part in the presence test
    }
    return PROTO_Value(0);
}
