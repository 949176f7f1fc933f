// V202: 16-byte packets on the NRF24L01, plain (no auto-acknowledge), one
// every 4 ms, two packets per channel over a 16-channel hopping list taken
// from the id. Five bind packets on the same list carry the id; the JXD-506
// format adds a byte of its own switches.
//
// Packet: 0 throttle, 1-3 rudder, elevator, aileron (sign and magnitude),
// 4-6 neutral trims 0x40, 7-9 the id, 10 flags high byte, 11 JXD-506
// switches, 12-13 JXD-506 0x40 0x40, 14 flags low byte, 15 sum of 0-14.
#include <algorithm>
#include <array>

#include "config/model_record.h"
#include "mixer.h"
#include "music.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/nrf24l01.h"
#include "target.h"
#include "util.h"

namespace {

// Runs a radio link as a timer-driven state machine: set-up, an optional bind run, then data
// packets without end. The command handler calls initialize, which resets the shared state in vs,
// derives the id and hop list, and starts the timer; from then on v202_callback picks each step by
// vs.phase and returns the delay to the next. In the data phase a step checks that the last packet
// has left, reads the channels, updates the LED bit, then builds and sends the packet.
constexpr int PACKET_SIZE = 16;
constexpr int MAX_CHANNELS = 12;
constexpr int DEFAULT_CHANNELS = 6;
constexpr int HOP_CHANNELS = 16;
constexpr u8 CYCLE_MASK = 0x1F;  // two packets on each of the 16 channels
constexpr u16 BIND_PACKETS = 5;
// Without binding, the LED countdown starts here, so a centred LED channel first toggles after 250
// packets, about one second.
constexpr u16 NO_BIND_COUNTER = 250;
constexpr u32 BIND_ANNOUNCE_MS = 20;
constexpr u32 ID_SEED = 0xB2C54A2F;

// Delays (us).
constexpr u32 START_DELAY = 50000;
constexpr u16 SETUP_DELAY = 150;
constexpr u16 PACKET_PERIOD = 4000;
constexpr u16 RETRY_DELAY = 100;
// A chip without auto-acknowledge that never reports the packet sent is
// waited on for about one packet period, then sent to anyway.
constexpr u8 MAX_RETRIES = PACKET_PERIOD / RETRY_DELAY;

enum Phase : u8 {
    V202_INIT2 = 0,
    V202_INIT2_NO_BIND = 1,
    V202_BIND1 = 2,
    V202_BIND2 = 3,
    V202_DATA = 4,
};

enum PacketAck : u8 {
    PKT_PENDING = 0,
    PKT_ACKED = 1,
    PKT_TIMEOUT = 2,
};

// Indexes into Model.proto_opts. They must follow the order of the groups in v202_opts, and the
// value enums below the order of the choices in each group.
enum { PROTOOPTS_FORMAT = 0, PROTOOPTS_STARTBIND = 1, PROTOOPTS_BITRATE = 2 };
enum { FORMAT_V202 = 0, FORMAT_JXD506 = 1 };
enum { STARTBIND_NO = 0, STARTBIND_YES = 1 };
enum { BITRATE_1MBPS = 0, BITRATE_250KBPS = 1 };
constexpr const char *v202_opts[] = {
    "Format", "V202", "JXD-506", nullptr,
    "Re-bind", "No", "Yes", nullptr,
    "250kbps", "No", "Yes", nullptr,
    nullptr,
};

enum Flag : u16 {
    FLAG_CAMERA = 0x0001,
    FLAG_VIDEO = 0x0002,
    FLAG_FLIP = 0x0004,
    FLAG_UNK9 = 0x0008,
    FLAG_LED = 0x0010,
    FLAG_UNK10 = 0x0020,
    FLAG_BIND = 0x00C0,
    FLAG_HEADLESS = 0x0200,
    FLAG_MAG_CAL_X = 0x0800,
    FLAG_MAG_CAL_Y = 0x2000,
    FLAG_EMERGENCY = 0x8000,
};

// JXD-506 byte 11.
constexpr u8 FLAG_START_STOP = 0x40;
constexpr u8 FLAG_CAMERA_UP = 0x01;
constexpr u8 FLAG_CAMERA_DN = 0x02;
constexpr s32 CAMERA_THRESHOLD = 4999;
constexpr u8 JXD_FILLER = 0x40;
constexpr u8 NEUTRAL_TRIM = 0x40;

// LED channel: blink period in packets.
constexpr u16 LED_ALWAYS_ON = 513;
// Lies just under LED_BLINK_MIN, as LED_ALWAYS_ON lies just over LED_BLINK_MAX, so led_step can
// tell all three cases from the period alone.
constexpr u16 LED_ALWAYS_OFF = 63;
constexpr u16 LED_START = 512;
constexpr u16 LED_BLINK_MIN = 64;
constexpr u16 LED_BLINK_MAX = 512;

constexpr u8 STATUS_CLEAR_IRQS = 0x70;
constexpr u8 STATUS_DONE_BITS = 0x30;
constexpr u8 STATUS_TX_DS = 0x20;
constexpr u8 STATUS_MAX_RT = 0x10;

constexpr u8 freq_hopping[4][HOP_CHANNELS] = {
    {0x27, 0x1B, 0x39, 0x28, 0x24, 0x22, 0x2E, 0x36, 0x19, 0x21, 0x29, 0x14, 0x1E, 0x12, 0x2D, 0x18},
    {0x2E, 0x33, 0x25, 0x38, 0x19, 0x12, 0x18, 0x16, 0x2A, 0x1C, 0x1F, 0x37, 0x2F, 0x23, 0x34, 0x10},
    {0x11, 0x1A, 0x35, 0x24, 0x28, 0x18, 0x25, 0x2A, 0x32, 0x2C, 0x14, 0x27, 0x36, 0x34, 0x1C, 0x17},
    {0x22, 0x27, 0x17, 0x39, 0x34, 0x28, 0x2B, 0x1D, 0x18, 0x2A, 0x21, 0x38, 0x10, 0x26, 0x20, 0x1F},
};

constexpr u8 rx_addr_p0[5] = {0x66, 0x88, 0x68, 0x68, 0x68};
constexpr u8 rx_addr_p1[5] = {0x88, 0x66, 0x86, 0x86, 0x86};

struct V202State {
    u8 packet[PACKET_SIZE];
    u8 packet_sent;
    u8 tx_id[3];
    u8 rf_ch_num;
    u8 rf_channels[HOP_CHANNELS];
    // Counts down the bind packets still to send while binding, and the packets until the next LED
    // toggle in the data phase.
    u16 counter;
    u32 packet_counter;
    u8 tx_power;
    u16 led_blink_count;
    u8 throttle, rudder, elevator, aileron;
    u16 flags;
    u8 jxd_flags;  // byte 11
    u8 phase;
    u8 retries;  // checks of the packet in flight that found it pending
};
V202State vs;

bool jxd506() { return Model.proto_opts[PROTOOPTS_FORMAT] == FORMAT_JXD506; }

// Channel n (from 1) when the model sends it, else -10000: a channel
// beyond the model's count drives nothing.
s32 channel(int n)
{
    // The count is compared with n from 1, while Channels is indexed from 0, hence the n - 1
    // below.
    if (n > PROTOCOL_ClampedNumChannels(MAX_CHANNELS))
        return -10000;
    return std::clamp<s32>(s32{Channels[n - 1]}, -10000, 10000);
}

bool on(int n) { return channel(n) > 0; }

// Maps -10000...10000 to 0...255, with n counted from 0, unlike channel(). Adding 256 before the
// halving keeps the sum positive: -10000 gives 1 >> 1 = 0, 0 gives 128, and 10000 gives 511 >> 1 =
// 255.
u8 convert_channel(int n)
{
    const s32 v = std::clamp<s32>(s32{Channels[n]}, -10000, 10000);
    return static_cast<u8>(((v * 255 / 10000) + 256) >> 1);
}

// Sign and magnitude: 128...255 as is, below 128 mirrored to 127...0.
u8 stick(int n)
{
    // A centred stick gives 128, which is magnitude 0 with the top bit set. Full negative travel
    // converts to 0 and is sent as 127.
    const u8 v = convert_channel(n);
    return v >= 128 ? v : static_cast<u8>(127 - v);
}

u16 led_period(s32 value)
{
    if (value <= -10000)
        return LED_ALWAYS_ON;
    if (value >= 10000)
        return LED_ALWAYS_OFF;
    // Higher values blink faster: -9999 gives 511, 0 gives 288 and 9999 gives 65, so results here
    // stay inside the blinking range.
    return static_cast<u16>(288 - value * 448 / 20000);
}

void set_flag(u16 flag, bool set)
{
    vs.flags = static_cast<u16>(set ? vs.flags | flag : vs.flags & ~flag);
}

void read_controls()
{
    vs.throttle = convert_channel(2);
    vs.rudder = stick(3);
    vs.elevator = stick(1);
    vs.aileron = stick(0);

    // Each switch rewrites only its own bit. FLAG_LED must survive from packet to packet, because
    // led_step toggles it.
    set_flag(FLAG_FLIP, on(6));
    set_flag(FLAG_CAMERA, on(7));
    set_flag(FLAG_VIDEO, on(8));
    set_flag(FLAG_HEADLESS, on(9));
    const bool jxd = jxd506();
    // Channels 10 and 11 change meaning with the format. Writing all three bits each time leaves
    // none set from the other format if the option changes while running.
    set_flag(FLAG_MAG_CAL_X, !jxd && on(10));
    set_flag(FLAG_MAG_CAL_Y, !jxd && on(11));
    set_flag(FLAG_EMERGENCY, jxd && on(11));
    vs.jxd_flags = 0;
    if (jxd) {
        if (on(10))
            vs.jxd_flags |= FLAG_START_STOP;
        const s32 camera = channel(12);
        // channel() returns -10000 for an absent channel, which would read as camera down, so the
        // count is tested first.
        if (PROTOCOL_ClampedNumChannels(MAX_CHANNELS) >= 12) {
            if (camera > CAMERA_THRESHOLD)
                vs.jxd_flags |= FLAG_CAMERA_UP;
            else if (camera < -CAMERA_THRESHOLD)
                vs.jxd_flags |= FLAG_CAMERA_DN;
        }
    }

    const u16 period = led_period(channel(5));
    if (period != vs.led_blink_count) {
        vs.led_blink_count = period;
        // A shorter period takes effect at once: with 400 packets left, a new period of 100 cuts
        // the wait to 100. A longer one applies from the next reload.
        vs.counter = std::min(vs.counter, period);
    }
}

// Steady on, blinking every led_blink_count packets, or off.
void led_step()
{
    if (vs.led_blink_count > LED_BLINK_MAX) {
        set_flag(FLAG_LED, true);
    } else if (vs.led_blink_count >= LED_BLINK_MIN) {
        // The test keeps a zero counter from wrapping to 65535, which would hold the LED in one
        // state for minutes.
        if (vs.counter > 0)
            vs.counter--;
        if (vs.counter == 0) {
            vs.counter = vs.led_blink_count;
            // One toggle per period, so a full on and off cycle takes two: at 288 packets the LED
            // changes about every 1.15 s.
            vs.flags ^= FLAG_LED;
        }
    } else {
        set_flag(FLAG_LED, false);
    }
}

void build_packet(bool bind)
{
    u8 *p = vs.packet;
    if (bind) {
        // Replaces all flags, so byte 14 becomes 0xC0 and byte 10 becomes 0. end_bind has to clear
        // these bits again, since read_controls does not touch them.
        vs.flags = FLAG_BIND;
        std::fill(p, p + 7, 0);
    } else {
        p[0] = vs.throttle;
        p[1] = vs.rudder;
        p[2] = vs.elevator;
        p[3] = vs.aileron;
        p[4] = p[5] = p[6] = NEUTRAL_TRIM;
    }
    p[7] = vs.tx_id[0];
    p[8] = vs.tx_id[1];
    p[9] = vs.tx_id[2];
    p[10] = static_cast<u8>(vs.flags >> 8);
    const bool jxd = jxd506();
    p[11] = jxd ? vs.jxd_flags : 0;
    p[12] = p[13] = jxd ? JXD_FILLER : 0;
    p[14] = static_cast<u8>(vs.flags);
    // The sum wraps at 256 and must come after every other byte is set. A V202-format bind packet
    // with id bytes 1, 2, 3 sums to 0x06 + 0xC0 = 0xC6.
    u8 sum = 0;
    for (int i = 0; i < PACKET_SIZE - 1; i++)
        sum = static_cast<u8>(sum + p[i]);
    p[15] = sum;
}

void send_packet(bool bind)
{
    build_packet(bind);
    vs.packet_sent = 0;
    // The halved counter selects the hop entry: 0 and 1 use entry 0, 30 and 31 use entry 15, then
    // the mask returns it to 0.
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, vs.rf_channels[vs.rf_ch_num >> 1]);
    vs.rf_ch_num = (vs.rf_ch_num + 1) & CYCLE_MASK;
    // Drops a payload left over when must_wait gave up, so that the new one does not queue behind
    // it.
    NRF24L01_FlushTx();
    // A chip keeps TX_DS set until told: the next check must see this packet.
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR_IRQS);
    NRF24L01_WritePayload(vs.packet, PACKET_SIZE);
    vs.packet_counter++;
    vs.packet_sent = 1;
    vs.retries = 0;
    // A changed power setting is picked up only when the hop cycle wraps, once in 32 packets or
    // about every 128 ms.
    if (vs.rf_ch_num == 0 && vs.tx_power != Model.tx_power) {
        vs.tx_power = static_cast<u8>(Model.tx_power);
        NRF24L01_SetPower(vs.tx_power);
    }
}

// Reduces the status register to one of three results; if both done bits are set, the packet
// counts as sent.
u8 packet_ack()
{
    switch (NRF24L01_ReadReg(NRF24L01_07_STATUS) & STATUS_DONE_BITS) {
    case STATUS_TX_DS:
    case STATUS_DONE_BITS:
        return PKT_ACKED;
    case STATUS_MAX_RT:
        return PKT_TIMEOUT;
    default:
        return PKT_PENDING;
    }
}

// The packet in flight has not gone yet: wait for it, within bounds.
bool must_wait()
{
    // The first packet after set-up has no predecessor, so nothing is read. A PKT_TIMEOUT result
    // waits just like a pending one, until 40 retries of 100 us have passed; send_packet then
    // resets the count.
    if (!vs.packet_sent || packet_ack() == PKT_ACKED || vs.retries >= MAX_RETRIES)
        return false;
    vs.retries++;
    tfp_printf("Packet not sent yet\n");
    return true;
}

// ---- Chip set-up --------------------------------------------------------------

void v202_init()
{
    NRF24L01_Initialize();
    // Bit 1 of this register powers the chip up. It is clear here and set by the 0x0E in
    // v202_init2, which runs after the 50 ms start delay.
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, 0x0C);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x3F);
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, 0x03);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0xFF);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, 0x08);
    NRF24L01_SetBitrate(Model.proto_opts[PROTOOPTS_BITRATE] == BITRATE_250KBPS ? NRF24L01_BR_250K
                                                                                : NRF24L01_BR_1M);
    NRF24L01_SetPower(static_cast<u8>(Model.tx_power));
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR_IRQS);
    // Pipes 2 to 5 get the one-byte addresses 0xC3 to 0xC6.
    for (u8 i = 0; i < 4; i++)
        NRF24L01_WriteReg(static_cast<u8>(NRF24L01_0C_RX_ADDR_P2 + i), static_cast<u8>(0xC3 + i));
    for (u8 i = 0; i < 6; i++)
        NRF24L01_WriteReg(static_cast<u8>(NRF24L01_11_RX_PW_P0 + i), PACKET_SIZE);
    NRF24L01_WriteReg(NRF24L01_17_FIFO_STATUS, 0x00);
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, rx_addr_p0, 5);
    NRF24L01_WriteRegisterMulti(NRF24L01_0B_RX_ADDR_P1, rx_addr_p1, 5);
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, rx_addr_p0, 5);
    NRF24L01_DetectBK2421(2, "");
}

void v202_init2()
{
    NRF24L01_FlushTx();
    // Lets the first must_wait pass without reading the status, while the zeroed hop counter
    // starts the cycle at entry 0.
    vs.packet_sent = 0;
    vs.rf_ch_num = 0;
    NRF24L01_SetTxRxMode(TX_EN);
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, 0x0E);
}

// The id the generator gives for `fixed_id` (0: none).
u32 derive_id(u32 fixed_id)
{
    u32 state = ID_SEED;
    // A fixed id is mixed in one byte at a time, lowest first. With 0 this is skipped and the
    // result comes from ID_SEED alone.
    if (fixed_id) {
        for (int i = 0; i < 4; i++)
            rand32_r(&state, static_cast<u8>(fixed_id >> (8 * i)));
    }
    for (int i = 0; i < 4; i++)
        rand32_r(&state, 0);
    return state;
}

// Only the low 24 bits count. For 0x123456 the byte sum is 0x9C: its low two bits pick row 0, and
// (0x9C & 0x1E) >> 2 adds 7 to each entry, so the first channel is 0x27 + 7 = 0x2E.
void set_tx_id(u32 id)
{
    vs.tx_id[0] = static_cast<u8>(id >> 16);
    vs.tx_id[1] = static_cast<u8>(id >> 8);
    vs.tx_id[2] = static_cast<u8>(id);
    const u8 sum = static_cast<u8>(vs.tx_id[0] + vs.tx_id[1] + vs.tx_id[2]);
    const u8 *row = freq_hopping[sum & 3];
    const u8 increment = static_cast<u8>((sum & 0x1E) >> 2);
    for (int i = 0; i < HOP_CHANNELS; i++) {
        const u8 c = static_cast<u8>(row[i] + increment);
        // Moves off channels that are multiples of 16: 0x39 + 7 = 0x40 becomes 0x3D.
        vs.rf_channels[i] = (c & 0x0F) ? c : static_cast<u8>(c - 3);
    }
}

void end_bind()
{
    vs.phase = V202_DATA;
    // The bind countdown has just reached 0, so the counter is reloaded for its LED use before the
    // first data packet.
    vs.counter = vs.led_blink_count;
    vs.flags = 0;
    PROTOCOL_SetBindState(0);
    MUSIC_Play(MUSIC_DONE_BINDING);
}

void print_first_packet()
{
    tfp_printf("Raw channels: %d, %d, %d, %d, %d, %d, %d, %d\n", Channels[0], Channels[1], Channels[2],
               Channels[3], Channels[4], Channels[5], Channels[6], Channels[7]);
    tfp_printf("Aileron %d, elevator %d, throttle %d, rudder %d, led_blink_count %d\n", vs.aileron,
               vs.elevator, vs.throttle, vs.rudder, vs.led_blink_count);
}

u16 v202_callback()
{
    switch (vs.phase) {
    case V202_INIT2:
        v202_init2();
        vs.phase = V202_BIND2;
        return SETUP_DELAY;
    case V202_INIT2_NO_BIND:
        v202_init2();
        vs.phase = V202_DATA;
        return SETUP_DELAY;
    case V202_BIND2:
        if (must_wait())
            return RETRY_DELAY;
        send_packet(true);
        // Counts after sending, so exactly five bind packets go out. The last may still be in
        // flight when the phase changes; the first data step waits for it.
        if (--vs.counter == 0)
            end_bind();
        return PACKET_PERIOD;
    case V202_DATA:
        if (must_wait())
            return RETRY_DELAY;
        read_controls();
        led_step();
        send_packet(false);
        if (vs.packet_counter == 1)
            print_first_packet();
        return PACKET_PERIOD;
    default:
        return PACKET_PERIOD;
    }
}

void initialize(bool bind)
{
    // The timer stops before vs is cleared and starts only at the end, so the callback cannot run
    // on half-built state.
    CLOCK_StopTimer();
    vs = V202State{};
    vs.tx_power = static_cast<u8>(Model.tx_power);
    vs.led_blink_count = LED_START;
    v202_init();
    vs.phase = bind ? V202_INIT2 : V202_INIT2_NO_BIND;
    if (bind) {
        vs.counter = BIND_PACKETS;
        PROTOCOL_SetBindState(BIND_ANNOUNCE_MS);
    } else {
        vs.counter = NO_BIND_COUNTER;
    }
    set_tx_id(derive_id(Model.fixed_id));
    CLOCK_StartTimer(START_DELAY, v202_callback);
}

bool rebind() { return Model.proto_opts[PROTOOPTS_STARTBIND] == STARTBIND_YES; }

u32 current_id()
{
    // A fixed id is reported as entered, not as the derived value sent on air. The generated one
    // is cut to the 24 bits that set_tx_id uses.
    return Model.fixed_id ? Model.fixed_id : derive_id(0) & 0xFFFFFF;
}

}  // namespace

void V202_ResetState()
{
    vs = V202State{};
}

const void *V202_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        // Binds at start only if the Re-bind option is Yes, which is also what
        // PROTOCMD_CHECK_AUTOBIND reports; PROTOCMD_BIND binds regardless of the option.
        initialize(rebind());
        return PROTO_Value(0);
    case PROTOCMD_BIND:
        initialize(true);
        return PROTO_Value(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        // Stops the callback first, so it cannot talk to the chip during the reset.
        CLOCK_StopTimer();
        return PROTO_Value(NRF24L01_Reset() ? 1 : -1);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(rebind() ? 1 : 0);
    case PROTOCMD_NUMCHAN:
        return PROTO_Value(MAX_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(DEFAULT_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_Value(current_id());
    case PROTOCMD_GETOPTIONS:
        return v202_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_Value(0);
    }
}
