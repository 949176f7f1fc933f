// ZOZE: up to 12 channels on the CYRF6936, hopping over three quiet
// channels, four packets per channel, one 16-byte packet every 2400 us.
// Binding broadcasts the id; failsafe values ride in a beacon packet; with
// telemetry on, three of the four packets on a channel are followed by a
// receive window.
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
#include "telemetry.h"
#include "util.h"

namespace {

enum PktState : u8 {
    ZOZE_BIND = 0,
    ZOZE_BIND_SENDCH = 1,
    ZOZE_BOUND = 2,
    ZOZE_BOUND_1 = 3,
    ZOZE_BOUND_3 = 5,
    ZOZE_BOUND_9 = 11,
    ZOZE_BOUND_10 = 12,
};

enum TxState : u8 {
    TX_NEXT = 0,      // the next call transmits
    TX_SENDING = 1,   // a transmission is under way
    RX_WINDOW = 2,    // the receive window is open
};

constexpr int PACKET_SIZE = CYRF_BUFFER_SIZE;
constexpr int MAX_CHANNELS = 12;
constexpr int DEFAULT_CHANNELS = 8;
constexpr int CHANNELS_PER_PACKET = 4;
constexpr int PACKETS_PER_HOP = 4;
constexpr int HOP_CHANNELS = 3;
constexpr u8 MIN_CHANNEL_SPACE = 4;
constexpr u8 SCAN_MIN = 4;
constexpr u8 SCAN_MAX = 80;
constexpr s16 BIND_PACKETS = 4;
constexpr u32 BIND_ANNOUNCE_MS = 12000;
constexpr u32 MAX_DERIVED_ID = 1000000;
constexpr int MFG_ID_LEN = 6;

// Delays (us) of the two callbacks; each packet slot totals 2400.
constexpr u16 PACKET_PERIOD = 2400;
constexpr u16 PLAIN_HALF = 1200;
constexpr u16 TELEM_SEND = 900;
constexpr u16 TELEM_RX_WINDOW = 1300;
constexpr u16 TELEM_NO_WINDOW = 1500;
constexpr u16 TELEM_AFTER_RX = 200;
static_assert(2 * PLAIN_HALF == PACKET_PERIOD);
static_assert(TELEM_SEND + TELEM_NO_WINDOW == PACKET_PERIOD);
static_assert(TELEM_SEND + TELEM_RX_WINDOW + TELEM_AFTER_RX == PACKET_PERIOD);

// Bounded polls of the transmit status after a packet.
constexpr int PLAIN_TX_POLLS = 21;
constexpr int TELEM_TX_POLLS = 20;

constexpr u8 TX_IRQ_DONE = 0x02;
constexpr u8 TX_IRQ_ERROR = 0x20;
constexpr u8 TX_CTRL_GO = 0x80;

// Byte 0 of each packet kind (low nibble; the channel count is the high).
constexpr u8 PKT_BEACON_LOW = 0x07;
constexpr u8 PKT_BEACON_HIGH = 0x08;
constexpr u8 PKT_BIND = 0x0A;
constexpr u8 PKT_DATA = 0x0B;  // + the group of four channels
constexpr u8 SIGN_BASE = 0x0B;

// Byte 10 flags.
constexpr u8 FLAG_FIXED_ID = 0x80;
constexpr u8 FLAG_FIXED_BIND = 0xC0;

constexpr int PROTOOPTS_TELEMETRY = 0;
enum { TELEM_OPT_ON = 0, TELEM_OPT_OFF = 1 };
constexpr const char *zoze_opts[] = {"Telemetry", "On", "Off", nullptr, nullptr};

constexpr const auto &sopcodes = CYRF_SOPCODES;

struct RegValue {
    u8 reg;
    u8 value;
};
// Chip set-up, in the order written.
constexpr RegValue init_regs[] = {
    {CYRF_1D_MODE_OVERRIDE, 0x38},  {CYRF_03_TX_CFG, 0x0F},        {CYRF_06_RX_CFG, 0x4A},
    {CYRF_0B_PWR_CTRL, 0x00},       {CYRF_10_FRAMING_CFG, 0xA4},   {CYRF_11_DATA32_THOLD, 0x05},
    {CYRF_12_DATA64_THOLD, 0x0E},   {CYRF_1B_TX_OFFSET_LSB, 0x55}, {CYRF_1C_TX_OFFSET_MSB, 0x05},
    {CYRF_32_AUTO_CAL_TIME, 0x3C},  {CYRF_35_AUTOCAL_OFFSET, 0x14}, {CYRF_39_ANALOG_CTRL, 0x01},
    {CYRF_1E_RX_OVERRIDE, 0x10},    {CYRF_1F_TX_OVERRIDE, 0x00},   {CYRF_01_TX_LENGTH, 0x10},
    {CYRF_27_CLK_OFFSET, 0x02},     {CYRF_28_CLK_EN, 0x02},
};

struct ZozeState {
    u8 state;  // PktState
    u8 txState;
    u8 packet[PACKET_SIZE];
    u32 fixed_id;
    u8 use_fixed_id;
    s16 bind_counter;
    // Slots 3 and 4 repeat 0 and 1: the next two channels follow any slot.
    u8 radio_ch[HOP_CHANNELS + 2];
    u8 radio_ch_ptr;  // slot 0...2
    u8 pkt_num;
    u8 ch_idx;
    u8 num_channels;
    u8 cyrfmfg_id[MFG_ID_LEN];
    u8 failsafe_pkt;
};
ZozeState zs;

bool telemetry_on()
{
    return Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEM_OPT_ON;
}

void set_power()
{
    CYRF_SetPower(static_cast<u8>(Model.tx_power));
}

// ---- Chip set-up ------------------------------------------------------------

void cyrf_init()
{
    for (const RegValue &r : init_regs)
        CYRF_WriteRegister(r.reg, r.value);
}

void cyrf_set_bind_sop_code()
{
    CYRF_SetTxRxMode(TX_EN);
    CYRF_ConfigCRCSeed(0);
    CYRF_ConfigSOPCode(sopcodes[0].data());
}

void cyrf_set_bound_sop_code()
{
    const u8 *m = zs.cyrfmfg_id;
    CYRF_SetTxRxMode(TX_EN);
    u8 seed = static_cast<u8>(m[0] + (m[1] >> 6) + m[2]);
    if (!seed)
        seed = 1;
    CYRF_ConfigCRCSeed(static_cast<u16>(seed * 0x0101));
    u8 row = static_cast<u8>(m[0] * 4 + m[1] + m[2]);
    CYRF_ConfigSOPCode(sopcodes[row % sopcodes.size()].data());
    set_power();
}

bool binding_states()
{
    return zs.state == ZOZE_BIND || zs.state == ZOZE_BIND_SENDCH;
}

void tune()
{
    CYRF_ConfigRFChannel(zs.radio_ch[zs.radio_ch_ptr]);
}

// ---- Packets ----------------------------------------------------------------

u8 id_flags()
{
    if (!zs.use_fixed_id)
        return 0x00;
    return zs.bind_counter > 0 ? FLAG_FIXED_BIND : FLAG_FIXED_ID;
}

// Bytes 10-15, shared by every packet kind.
void put_suffix()
{
    u8 *p = zs.packet;
    p[10] = static_cast<u8>(id_flags() | (PACKETS_PER_HOP - 1 - zs.pkt_num));
    p[11] = zs.radio_ch[zs.radio_ch_ptr + 1];
    p[12] = zs.radio_ch[zs.radio_ch_ptr + 2];
    p[13] = static_cast<u8>(zs.fixed_id);
    p[14] = static_cast<u8>(zs.fixed_id >> 8);
    p[15] = static_cast<u8>(zs.fixed_id >> 16);
}

u8 type_byte(u8 low)
{
    return static_cast<u8>(zs.num_channels << 4 | low);
}

void build_bind_packet()
{
    u8 *p = zs.packet;
    p[0] = type_byte(PKT_BIND);
    p[1] = static_cast<u8>(zs.bind_counter);
    p[2] = static_cast<u8>(static_cast<u16>(zs.bind_counter) >> 8);
    for (int i = 0; i < 3; i++)
        p[3 + i] = zs.radio_ch[zs.radio_ch_ptr + i];
    for (int i = 0; i < 4; i++)
        p[6 + i] = zs.cyrfmfg_id[i];
    put_suffix();
    for (int i = 0; i < 3; i++)
        p[13 + i] ^= zs.cyrfmfg_id[i];
}

// 100 % of travel is 1600; the field is a 16-bit magnitude.
u16 channel_magnitude(s32 value)
{
    s64 scaled = std::llabs(static_cast<s64>(value) * 1600 / 10000);
    return static_cast<u16>(std::min<s64>(scaled, 0xFFFF));
}

void build_data_packet()
{
    u8 *p = zs.packet;
    p[0] = type_byte(static_cast<u8>(PKT_DATA + zs.ch_idx));
    u8 signs = SIGN_BASE;
    for (int i = 0; i < CHANNELS_PER_PACKET; i++) {
        s32 value = Channels[zs.ch_idx * CHANNELS_PER_PACKET + i];
        u16 v = channel_magnitude(value);
        p[1 + 2 * i] = static_cast<u8>(v);
        p[2 + 2 * i] = static_cast<u8>(v >> 8);
        if (value < 0)
            signs |= static_cast<u8>(0x80 >> i);
    }
    p[9] = signs;
    put_suffix();
    zs.ch_idx++;
    if (zs.ch_idx * CHANNELS_PER_PACKET >= zs.num_channels)
        zs.ch_idx = 0;
}

// Failsafe values of channels 1-8, or of 9-12 with `upper`.
void build_beacon_packet(bool upper)
{
    u8 *p = zs.packet;
    std::fill(p, p + PACKET_SIZE, 0);
    p[0] = type_byte(upper ? PKT_BEACON_HIGH : PKT_BEACON_LOW);
    const int first = upper ? 8 : 0;
    const int count = upper ? 4 : 8;
    const int sent = PROTOCOL_ClampedNumChannels(MAX_CHANNELS);
    u8 carried = 0;
    for (int i = 0; i < count; i++) {
        const int c = first + i;
        const Limit &limit = Model.limits[c];
        if (c < sent && (limit.flags & CH_FAILSAFE_EN)) {
            p[1 + i] = static_cast<u8>(limit.failsafe);
            carried |= static_cast<u8>(0x80 >> i);
        }
    }
    p[9] = carried;
    put_suffix();
}

// Bytes 1-15 against the chip's id; its own inverse.
void whiten()
{
    for (int j = 1; j < PACKET_SIZE; j++)
        zs.packet[j] ^= zs.cyrfmfg_id[(j - 1) % 4];
}

void end_fixed_id_bind()
{
    if (zs.bind_counter > 0 && --zs.bind_counter == 0)
        PROTOCOL_SetBindState(0);
}

void ZOZE_BuildPacket()
{
    switch (zs.state) {
    case ZOZE_BIND:
        zs.bind_counter--;
        build_bind_packet();
        zs.state = ZOZE_BIND_SENDCH;
        break;
    case ZOZE_BIND_SENDCH:
        zs.bind_counter--;
        build_data_packet();
        whiten();
        if (zs.bind_counter <= 0) {
            zs.state = ZOZE_BOUND;
            PROTOCOL_SetBindState(0);
        } else {
            zs.state = ZOZE_BIND;
        }
        break;
    case ZOZE_BOUND_10:
        build_beacon_packet(zs.num_channels > 8 && zs.failsafe_pkt);
        zs.failsafe_pkt = !zs.failsafe_pkt;
        whiten();
        zs.state = ZOZE_BOUND_1;
        break;
    default:  // ZOZE_BOUND ... ZOZE_BOUND_9
        build_data_packet();
        whiten();
        zs.state++;
        end_fixed_id_bind();
        break;
    }
    zs.pkt_num = static_cast<u8>((zs.pkt_num + 1) % PACKETS_PER_HOP);
}

void send_packet()
{
    ZOZE_BuildPacket();
    CYRF_WriteDataPacket(zs.packet);
}

// ---- Telemetry --------------------------------------------------------------

// ASCII digits, unchecked: each character minus '0'.
s64 digits(const u8 *p, int n)
{
    s64 v = 0;
    for (int i = 0; i < n; i++)
        v = v * 10 + (p[i] - '0');
    return v;
}

// Degrees, minutes and four digits of minute fraction, in 1/1000 arc-second.
s32 coordinate(const u8 *deg, int deg_digits, const u8 *min, const u8 *frac, bool negative)
{
    s64 v = digits(deg, deg_digits) * 3600000 + digits(min, 2) * 60000 + digits(frac, 4) * 6;
    return static_cast<s32>(negative ? -v : v);
}

// Up to 7 characters: an integer, and after a '.' up to three decimals,
// the value then counted in thousandths; a NUL ends it.
s32 decimal_text(const u8 *p)
{
    constexpr int MAX_CHARS = 7;
    s64 v = 0;
    int weight = 0;  // 0 while in the integer part
    for (int i = 0; i < MAX_CHARS && p[i]; i++) {
        if (!weight) {
            if (p[i] == '.') {
                v *= 1000;
                weight = 100;
            } else {
                v = v * 10 + (p[i] - '0');
            }
        } else {
            v += (p[i] - '0') * weight;
            weight /= 10;
            if (!weight)
                break;
        }
    }
    return static_cast<s32>(v);
}

void store(int id, s32 value, bool updated)
{
    Telemetry.value[id] = value;
    if (updated)
        TELEMETRY_SetUpdated(id);
}

void decode_volt_rpm(const u8 *p)
{
    store(TELEM_ZOZE_VOLT1, p[1], p[1]);
    store(TELEM_ZOZE_VOLT2, p[3], p[3]);
    store(TELEM_ZOZE_VOLT3, p[5], p[5]);
    store(TELEM_ZOZE_RPM1, p[7] * 120, p[7]);
    store(TELEM_ZOZE_RPM2, p[9] * 120, p[9]);
}

void decode_temps(const u8 *p)
{
    constexpr u8 NO_SENSOR = 0xFF;
    for (int i = 0; i < 4; i++)
        store(TELEM_ZOZE_TEMP1 + i, p[1 + i], p[1 + i] != NO_SENSOR);
}

u32 two_digits(const u8 *p)
{
    return static_cast<u32>(digits(p, 2));
}

u32 gps_time(const u8 *p)
{
    u32 hour = two_digits(p + 1), minute = two_digits(p + 3), second = two_digits(p + 5);
    u32 day = two_digits(p + 7), month = two_digits(p + 9), year = two_digits(p + 11);
    return (year & 0x3F) << 26 | (month & 0x0F) << 22 | (day & 0x1F) << 17 | (hour & 0x1F) << 12 |
           (minute & 0x3F) << 6 | (second & 0x3F);
}

// Position and speed fields are empty (NUL) until the receiver's GPS has a
// fix; an empty one leaves the last reading in place.
void decode_gps(const u8 *p)
{
    switch (p[0]) {
    case 0x32:
        if (p[1]) {
            Telemetry.gps.longitude = coordinate(p + 1, 3, p + 4, p + 7, p[11] == 'W');
            TELEMETRY_SetUpdated(TELEM_GPS_LONG);
        }
        break;
    case 0x33:
        if (p[1]) {
            Telemetry.gps.latitude = coordinate(p + 1, 2, p + 3, p + 6, p[10] == 'S');
            TELEMETRY_SetUpdated(TELEM_GPS_LAT);
        }
        break;
    case 0x34:
        Telemetry.gps.altitude = decimal_text(p + 1);
        TELEMETRY_SetUpdated(TELEM_GPS_ALT);
        break;
    case 0x35:
        if (p[7]) {
            Telemetry.gps.velocity = static_cast<u32>(decimal_text(p + 7));
            TELEMETRY_SetUpdated(TELEM_GPS_SPEED);
        }
        break;
    case 0x36:
        Telemetry.gps.time = gps_time(p);
        TELEMETRY_SetUpdated(TELEM_GPS_TIME);
        break;
    default:
        break;
    }
}

// `packet` holds a whitened reply; ours only when it has the telemetry type
// and our id.
void decode_telemetry()
{
    whiten();
    const u8 *p = zs.packet;
    const u32 id = static_cast<u32>(p[13]) | static_cast<u32>(p[14]) << 8 | static_cast<u32>(p[15]) << 16;
    if (p[0] >> 4 != 3 || id != (zs.fixed_id & 0xFFFFFF))
        return;
    if (p[0] == 0x30)
        decode_volt_rpm(p);
    else if (p[0] == 0x31)
        decode_temps(p);
    else
        decode_gps(p);
}

// No chip answers in the emulator: make up what a receiver would send, so
// that the telemetry pages have something to show.
void fabricate_reply()
{
    u8 *p = zs.packet;
    p[0] = static_cast<u8>(0x30 + rand32() % 7);
    for (int i = 1; i <= 12; i++)
        p[i] = static_cast<u8>(rand32());
    decode_telemetry();  // bytes 13...15 are still our id from the last packet
    for (auto &word : Telemetry.updated)
        word = 0xFF;
}

void receive_reply()
{
    if (!CYRF_PacketReceived())
        return;
    // A shorter reply would leave bytes of our own packet behind, id included.
    if (CYRF_ReadDataPacketCounted(zs.packet, PACKET_SIZE) == PACKET_SIZE)
        decode_telemetry();
}

// ---- Timer callbacks ------------------------------------------------------

// The first packet after the bind phase has gone: the bound link from now on.
void leave_bind_phase()
{
    if (zs.state != ZOZE_BOUND)
        return;
    zs.state = ZOZE_BOUND_3;
    cyrf_set_bound_sop_code();
}

void hop_if_due()
{
    if (zs.pkt_num != 0)
        return;
    set_power();
    zs.radio_ch_ptr = static_cast<u8>((zs.radio_ch_ptr + 1) % HOP_CHANNELS);
    tune();
}

// The chip stopped answering: set it up again on the link of the phase we
// are in, on the current channel.
void recover_chip()
{
    CYRF_Reset();
    cyrf_init();
    if (binding_states())
        cyrf_set_bind_sop_code();
    else
        cyrf_set_bound_sop_code();
    tune();
}

u16 zoze_cb()
{
    if (zs.txState == TX_NEXT) {
        zs.txState = TX_SENDING;
        send_packet();
        return PLAIN_HALF;
    }
    zs.txState = TX_NEXT;
    bool done = CYRF_PollTxDone(PLAIN_TX_POLLS) & TX_IRQ_DONE;
    // Even without the done bit: a missed one must not keep the bind link.
    leave_bind_phase();
    if (done)
        hop_if_due();
    return PLAIN_HALF;
}

u16 zoze_telem_cb()
{
    switch (zs.txState) {
    case TX_NEXT:
        send_packet();
        zs.txState = TX_SENDING;
        return TELEM_SEND;
    case TX_SENDING: {
        u8 status = CYRF_PollTxDone(TELEM_TX_POLLS);
        bool failed = (status & (TX_IRQ_ERROR | TX_IRQ_DONE)) == TX_IRQ_ERROR ||
                      (CYRF_ReadRegister(CYRF_02_TX_CTRL) & TX_CTRL_GO);
        if (failed) {
            recover_chip();
        } else {
            leave_bind_phase();
            if (zs.pkt_num != 0 && zs.bind_counter == 0) {
                CYRF_SetTxRxMode(RX_EN);
                CYRF_StartReceive();
                zs.txState = RX_WINDOW;
                return TELEM_RX_WINDOW;
            }
        }
        hop_if_due();
        zs.txState = TX_NEXT;
        return TELEM_NO_WINDOW;
    }
    default:  // RX_WINDOW
        receive_reply();
        if (PROTOSPI_ChipIsStub(CYRF6936))
            fabricate_reply();
        CYRF_SetTxRxMode(TX_EN);
        zs.txState = TX_NEXT;
        return TELEM_AFTER_RX;
    }
}

// ---- Commands -----------------------------------------------------------------

void choose_channels()
{
    CYRF_FindBestChannels(zs.radio_ch, HOP_CHANNELS, MIN_CHANNEL_SPACE, SCAN_MIN, SCAN_MAX);
    zs.radio_ch[3] = zs.radio_ch[0];
    zs.radio_ch[4] = zs.radio_ch[1];
}

u32 derived_id()
{
    const u8 *m = zs.cyrfmfg_id;
    const u8 *ch = zs.radio_ch;
    u32 id = static_cast<u32>(ch[0] ^ m[0] ^ m[3]) << 16 | static_cast<u32>(ch[1] ^ m[1] ^ m[4]) << 8 |
             static_cast<u32>(ch[2] ^ m[2] ^ m[5]);
    return id % MAX_DERIVED_ID;
}

}  // namespace

void ZOZE_ResetState()
{
    zs = ZozeState{};
}

namespace {

void initialize()
{
    CLOCK_StopTimer();
    zs = ZozeState{};
    CYRF_Reset();
    cyrf_init();
    CYRF_GetMfgData(zs.cyrfmfg_id);
    cyrf_set_bind_sop_code();
    choose_channels();
    tune();
    const int channels = PROTOCOL_ClampedNumChannels(MAX_CHANNELS);
    zs.num_channels = static_cast<u8>((channels + CHANNELS_PER_PACKET - 1) / CHANNELS_PER_PACKET *
                                      CHANNELS_PER_PACKET);
    if (Model.fixed_id) {
        zs.fixed_id = Model.fixed_id;
        zs.use_fixed_id = 1;
        zs.state = ZOZE_BOUND_1;
        zs.bind_counter = 0;
        cyrf_set_bound_sop_code();
    } else {
        zs.fixed_id = derived_id();
        zs.bind_counter = BIND_PACKETS;
        zs.state = ZOZE_BIND;
        PROTOCOL_SetBindState(BIND_ANNOUNCE_MS);
    }
    CLOCK_StartTimer(PACKET_PERIOD, telemetry_on() ? zoze_telem_cb : zoze_cb);
}

// The packet sequence goes on; the callback reads these between packets.
void fixed_id_bind()
{
    zs.fixed_id = Model.fixed_id;
    zs.bind_counter = BIND_PACKETS;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    zs.use_fixed_id = 1;
    PROTOCOL_SetBindState(BIND_ANNOUNCE_MS);
}

const char *const *options()
{
    s16 &opt = Model.proto_opts[PROTOOPTS_TELEMETRY];
    if (opt != TELEM_OPT_ON && opt != TELEM_OPT_OFF)
        opt = TELEM_OPT_ON;
    return zoze_opts;
}

}  // namespace

const void *ZOZE_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        initialize();
        return PROTO_Value(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return PROTO_Value(CYRF_Reset() ? 1 : -1);
    case PROTOCMD_BIND:
        // Without a fixed id, binding is what initialisation does.
        if (Model.fixed_id)
            fixed_id_bind();
        else
            initialize();
        return PROTO_Value(0);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(Model.fixed_id ? 0 : 1);
    case PROTOCMD_NUMCHAN:
        return PROTO_Value(MAX_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(DEFAULT_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_Value(zs.fixed_id);
    case PROTOCMD_GETOPTIONS:
        return options();
    case PROTOCMD_SETOPTIONS:
        PROTOCOL_Init(0);
        return PROTO_Value(0);
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(telemetry_on() ? PROTO_TELEM_ON : PROTO_TELEM_OFF);
    case PROTOCMD_TELEMETRYTYPE:
        return PROTO_Value(TELEM_ZOZE);
    }
    return PROTO_Value(0);
}
