// SymaX: plain NRF24L01 packets, one every 4 ms, two on each channel. The
// standard format sends 10 bytes at 250 kbit/s on four channels taken from
// the address it announces when binding; the X5C format 16 bytes at
// 1 Mbit/s on a fixed address and fixed channel lists. Binding starts at
// every initialisation: a wake-up packet, then five bind packets.
//
// Standard data packet: 0 throttle (0...255), 1 elevator, 2 rudder,
// 3 aileron (sign and magnitude), 4 video/picture bits, 5-7 the sticks
// >> 2 with the flip and headless bits, 8 zero, 9 checksum.
// X5C data packet: 0 throttle, 1 rudder, 2 elevator ^ 0x80, 3 aileron,
// 4-6 trims, 7-8 AE A9, 9-13 zero, 14 flags, 15 sum.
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

// Commands arrive at SYMAX_Cmds; INIT and BIND both lead to initialize, which clears the shared
// state ss, sets up the chip and starts a timer. From then on symax_callback does the sending:
// each call does one step of the phase in ss.phase and returns the microseconds to the next call.
// symax_init fixes the format as ss.packet_size, and the later steps branch on that size, not on
// the model option. start_bind and start_data load the hop list and restart the counters, so each
// must run before send_packet uses them.
constexpr int MAX_PACKET = 16;
constexpr u8 PACKET_SIZE = 10;
constexpr u8 X5C_PACKET_SIZE = 16;
constexpr int MAX_CHANNELS = 9;
constexpr int DEFAULT_CHANNELS = 6;
constexpr u16 BIND_PACKETS = 4;  // after the first one
constexpr u32 BIND_ANNOUNCE_MS = 17;
constexpr u32 ADDR_SEED = 0x3C1E5A97;
constexpr u8 ADDR_LAST = 0xA2;
constexpr u8 WAKE_CHANNEL = 0x08;

// Delays (us).
constexpr u32 START_DELAY = 500;
constexpr u16 FIRST_PACKET_DELAY = 1;
constexpr u16 PACKET_PERIOD = 4000;

enum Phase : u8 {
    SYMAX_INIT1 = 0,
    SYMAX_BIND2 = 1,
    SYMAX_BIND3 = 2,
    SYMAX_DATA = 3,
};

enum { PROTOOPTS_X5C = 0 };
enum { X5C_OFF = 0, X5C_ON = 1 };
// The values follow the option's name in the order of the X5C_ constants: "Off" is stored as 0 and
// "On" as 1, so both must change together.
constexpr const char *symax_opts[] = {"SymaX5C", "Off", "On", nullptr, nullptr};

// Flags from channels 6...9.
constexpr u8 FLAG_FLIP = 0x01;
constexpr u8 FLAG_VIDEO = 0x02;
constexpr u8 FLAG_PICTURE = 0x04;
constexpr u8 FLAG_HEADLESS = 0x08;

constexpr u8 STATUS_CLEAR_IRQS = 0x70;

// These three lists are bases, to which set_channels adds bits of the address; the lists after
// them are used as they stand.
constexpr u8 start_chans_1[] = {0x0A, 0x1A, 0x2A, 0x3A};
constexpr u8 start_chans_2[] = {0x2A, 0x0A, 0x42, 0x22};
constexpr u8 start_chans_3[] = {0x1A, 0x3A, 0x12, 0x32};
constexpr u8 chans_1e[] = {0x21, 0x41, 0x18, 0x38};
constexpr u8 chans_1f[] = {0x21, 0x41, 0x19, 0x39};
constexpr u8 chans_bind[] = {0x4B, 0x30, 0x40, 0x20};
constexpr u8 chans_bind_x5c[] = {0x27, 0x1B, 0x39, 0x28, 0x24, 0x22, 0x2E, 0x36,
                                 0x19, 0x21, 0x29, 0x14, 0x1E, 0x12, 0x2D, 0x18};
constexpr u8 chans_data_x5c[] = {0x1D, 0x2F, 0x26, 0x3D, 0x15, 0x2B, 0x25, 0x24,
                                 0x27, 0x2C, 0x1C, 0x3E, 0x39, 0x2D, 0x22};
constexpr int MAX_HOP = 17;
// use_channels copies into ss.chans without checking the length, so a list that is too long has to
// stop the build here.
static_assert(std::size(chans_bind_x5c) <= MAX_HOP && std::size(chans_data_x5c) <= MAX_HOP);

constexpr u8 bind_addr[5] = {0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
constexpr u8 x5c_addr[5] = {0x6D, 0x6A, 0x73, 0x73, 0x73};
constexpr u8 first_packet[15] = {0xF9, 0x96, 0x82, 0x1B, 0x20, 0x08, 0x08, 0xF2,
                                 0x7D, 0xEF, 0xFF, 0x00, 0x00, 0x00, 0x00};

struct SymaxState {
    u8 packet[MAX_PACKET];
    // Set in symax_init and also the mark of the format: X5C_PACKET_SIZE selects the X5C code, any
    // other size the standard one.
    u8 packet_size;
    // Bind packets still to send after the first; unused once data starts.
    u16 counter;
    u32 packet_counter;
    // The power last given to the chip, kept so that send_packet writes it again only after a
    // change in the model.
    u8 tx_power;
    u8 throttle, rudder, elevator, aileron;
    u8 flags;
    u8 rx_tx_addr[5];
    // Index into chans, always below num_rf_channels once a list is loaded.
    u8 current_chan;
    u8 chans[MAX_HOP];
    u8 num_rf_channels;
    u8 phase;
};
SymaxState ss;

bool x5c() { return Model.proto_opts[PROTOOPTS_X5C] == X5C_ON; }

// Sign and magnitude: bit 7 negative, bits 6-0 the size (0...127).
u8 convert_channel(int n)
{
    // The clamp keeps the magnitude within seven bits: 10000 gives 0x7F, 5000 gives 63 (0x3F) and
    // -5000 gives 0xBF. A tiny negative value such as -50 rounds to size 0 but keeps its sign bit,
    // 0x80.
    const s32 v = std::clamp<s32>(s32{Channels[n]}, -10000, 10000);
    const u8 magnitude = static_cast<u8>(std::abs(v * 127 / 10000));
    return static_cast<u8>((v < 0 ? 0x80 : 0) | magnitude);
}

// Channel n (from 1) above zero; a channel the model does not send is off.
bool on(int n)
{
    return n <= PROTOCOL_ClampedNumChannels(MAX_CHANNELS) && Channels[n - 1] > 0;
}

void read_controls()
{
    ss.aileron = convert_channel(0);
    ss.elevator = convert_channel(1);
    ss.rudder = convert_channel(3);
    const u8 t = convert_channel(2);
    // Turns sign and magnitude into one rising scale: full low 0xFF gives 0, 0x80 gives 127, 0x00
    // gives 128 and full high 0x7F gives 255.
    ss.throttle = (t & 0x80) ? static_cast<u8>(127 - (t & 0x7F)) : static_cast<u8>(128 + t);
    ss.flags = 0;
    if (on(6))
        ss.flags |= FLAG_FLIP;
    if (on(7))
        ss.flags |= FLAG_PICTURE;
    if (on(8))
        ss.flags |= FLAG_VIDEO;
    if (on(9))
        ss.flags |= FLAG_HEADLESS;
}

u8 checksum()
{
    const u8 *p = ss.packet;
    // The sum covers every byte before the last, which holds the result, so the rest of the packet
    // must be filled in first.
    const int last = ss.packet_size - 1;
    if (ss.packet_size == X5C_PACKET_SIZE) {
        u8 sum = 0;
        for (int i = 0; i < last; i++)
            sum = static_cast<u8>(sum + p[i]);
        return sum;
    }
    u8 x = p[0];
    for (int i = 1; i < last; i++)
        x ^= p[i];
    return static_cast<u8>(x + 0x55);
}

// A trim byte: `mirrored` gives (127 - m) for a positive stick.
u8 x5c_trim(u8 v, bool mirrored)
{
    const u8 m = v & 0x7F;
    const bool positive = !(v & 0x80);
    // The sum runs over 0...255 before the shift, so the result lies in 0x20...0x5F. Mirrored,
    // full positive 0x7F gives 0x20, centre 0x00 gives 0x3F and full negative 0xFF gives 0x5F; not
    // mirrored, the two ends swap.
    const int base = positive == mirrored ? 127 - m : m + 128;
    return static_cast<u8>((base >> 2) + 0x20);
}

void build_packet_x5c(bool bind)
{
    u8 *p = ss.packet;
    std::fill(p, p + X5C_PACKET_SIZE, 0);
    if (bind) {
        p[7] = 0xAE;
        p[8] = 0xA9;
        p[14] = 0xC0;
        // The same value checksum() would give: 0xAE + 0xA9 + 0xC0 = 0x217, of which the low byte
        // is 0x17.
        p[15] = 0x17;
        return;
    }
    read_controls();
    p[0] = ss.throttle;
    p[1] = ss.rudder;
    p[2] = ss.elevator ^ 0x80;
    p[3] = ss.aileron;
    p[4] = x5c_trim(ss.rudder, true);
    p[5] = x5c_trim(ss.elevator, false);
    p[6] = x5c_trim(ss.aileron, true);
    p[7] = 0xAE;
    p[8] = 0xA9;
    // The headless flag has no bit in this format, so channel 9 changes nothing here.
    p[14] = static_cast<u8>(0x04 | ((ss.flags & FLAG_FLIP) ? 0x01 : 0) | ((ss.flags & FLAG_PICTURE) ? 0x08 : 0) |
                            ((ss.flags & FLAG_VIDEO) ? 0x10 : 0));
    p[15] = checksum();
}

void build_packet(bool bind)
{
    u8 *p = ss.packet;
    if (bind) {
        // The address goes out last byte first. It is the one start_data later loads as the
        // transmit address, so both must come from the same ss.rx_tx_addr.
        for (int i = 0; i < 5; i++)
            p[i] = ss.rx_tx_addr[4 - i];
        p[5] = p[6] = p[7] = 0xAA;
        p[8] = 0x00;
    } else {
        read_controls();
        p[0] = ss.throttle;
        p[1] = ss.elevator;
        p[2] = ss.rudder;
        p[3] = ss.aileron;
        p[4] = static_cast<u8>(((ss.flags & FLAG_VIDEO) ? 0x80 : 0) | ((ss.flags & FLAG_PICTURE) ? 0x40 : 0));
        // The shift leaves six bits, with the stick's sign in bit 5 (0xFF becomes 0x3F), so bits 6
        // and 7 are free for the constant and, in the next two bytes, the flags.
        p[5] = static_cast<u8>((ss.elevator >> 2) | 0xC0);
        p[6] = static_cast<u8>((ss.rudder >> 2) | ((ss.flags & FLAG_FLIP) ? 0x40 : 0));
        p[7] = static_cast<u8>((ss.aileron >> 2) | ((ss.flags & FLAG_HEADLESS) ? 0x80 : 0));
        p[8] = 0x00;
    }
    p[9] = checksum();
}

void send_packet(bool bind)
{
    if (ss.packet_size == X5C_PACKET_SIZE)
        build_packet_x5c(bind);
    else
        build_packet(bind);
    // The STATUS interrupt flags are cleared by writing ones to them.
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR_IRQS);
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, 0x2E);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, ss.chans[ss.current_chan]);
    // Drops a packet that may still be waiting, so that the FIFO holds just the new one, meant for
    // the channel set above.
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(ss.packet, ss.packet_size);
    tfp_printf("pkt %d: chan 0x%02x, bind %d, data %02x", static_cast<int>(ss.packet_counter),
               ss.chans[ss.current_chan], bind ? 1 : 0, ss.packet[0]);
    for (int i = 1; i < ss.packet_size; i++)
        tfp_printf(" %02x", ss.packet[i]);
    tfp_printf("\n");
    ss.packet_counter++;
    // The counter has already moved on, so the hop follows the 2nd, 4th, 6th packet: the five bind
    // packets use list entries 0, 0, 1, 1, 2. The test for a loaded list also keeps the modulo
    // from dividing by zero.
    if (ss.packet_counter % 2 == 0 && ss.num_rf_channels)
        ss.current_chan = static_cast<u8>((ss.current_chan + 1) % ss.num_rf_channels);
    // Follows a change of the model's power while running; it takes effect from the next packet.
    if (ss.tx_power != Model.tx_power) {
        ss.tx_power = static_cast<u8>(Model.tx_power);
        NRF24L01_SetPower(ss.tx_power);
    }
}

// ---- Address and channels ------------------------------------------------------

// The address the generator gives for `fixed_id` (0: none).
void derive_addr(u32 fixed_id, u8 *addr)
{
    // The generator starts from the same seed at every call, so one id always gives one address.
    // That lets current_id work out the address again without reading ss.
    u32 state = ADDR_SEED;
    if (fixed_id) {
        for (int i = 0; i < 4; i++)
            rand32_r(&state, static_cast<u8>(fixed_id >> (8 * i)));
    }
    for (int i = 0; i < 4; i++)
        rand32_r(&state, 0);
    addr[4] = ADDR_LAST;
    // Each byte is taken from the state before it is stepped; changing that order would change
    // every address and lose the models already bound.
    for (u8 i = 0; i < 4; i++) {
        addr[i] = static_cast<u8>(state);
        rand32_r(&state, i);
    }
}

void use_channels(const u8 *list, int n)
{
    std::copy_n(list, n, ss.chans);
    ss.num_rf_channels = static_cast<u8>(n);
}

void set_channels(u8 address)
{
    // Only the low five bits of the first address byte choose the channels. For example, 0x25
    // gives a = 5 and the channels 0x0F, 0x1F, 0x2F, 0x3F.
    u8 a = address & 0x1F;
    u8 *c = ss.chans;
    ss.num_rf_channels = 4;
    if (a < 0x10) {
        // 6 shares the channels of 7: 0x11, 0x21, 0x31, 0x41.
        if (a == 6)
            a = 7;
        for (int i = 0; i < 4; i++)
            c[i] = static_cast<u8>(start_chans_1[i] + a);
    } else if (a < 0x18) {
        for (int i = 0; i < 4; i++)
            c[i] = static_cast<u8>(start_chans_2[i] + (a & 7));
        // For 0x16 the sums are 0x30, 0x10, 0x48, 0x28, and the first two move up by one to 0x31
        // and 0x11.
        if (a == 0x16) {
            c[0]++;
            c[1]++;
        }
    } else if (a < 0x1E) {
        for (int i = 0; i < 4; i++)
            c[i] = static_cast<u8>(start_chans_3[i] + (a & 7));
    } else {
        use_channels(a == 0x1E ? chans_1e : chans_1f, 4);
    }
}

// ---- Chip set-up --------------------------------------------------------------

void symax_init()
{
    NRF24L01_Initialize();
    NRF24L01_SetTxRxMode(TX_EN);
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, 0x0C);
    // No automatic acknowledgement on any pipe: packets are sent without waiting for an answer.
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x3F);
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, 0x03);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0xFF);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, WAKE_CHANNEL);
    if (x5c()) {
        NRF24L01_SetBitrate(NRF24L01_BR_1M);
        ss.packet_size = X5C_PACKET_SIZE;
    } else {
        NRF24L01_SetBitrate(NRF24L01_BR_250K);
        ss.packet_size = PACKET_SIZE;
    }
    NRF24L01_SetPower(static_cast<u8>(Model.tx_power));
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR_IRQS);
    NRF24L01_WriteReg(NRF24L01_08_OBSERVE_TX, 0x00);
    NRF24L01_WriteReg(NRF24L01_09_CD, 0x00);
    for (u8 i = 0; i < 4; i++)
        NRF24L01_WriteReg(static_cast<u8>(NRF24L01_0C_RX_ADDR_P2 + i), static_cast<u8>(0xC3 + i));
    for (u8 i = 0; i < 6; i++)
        NRF24L01_WriteReg(static_cast<u8>(NRF24L01_11_RX_PW_P0 + i), PACKET_SIZE);
    NRF24L01_WriteReg(NRF24L01_17_FIFO_STATUS, 0x00);
    // The X5C keeps this address for good; the standard format uses it for binding only, until
    // start_data replaces it.
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, x5c() ? x5c_addr : bind_addr, 5);
    NRF24L01_DetectBK2421(8, "");
    NRF24L01_FlushTx();
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x0E);
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, 0x0C);
    // PWR_UP, bit 1 of CONFIG, is clear in the write before and set in this one, so the chip
    // powers up with its registers already loaded.
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, 0x0E);
}

void start_bind()
{
    NRF24L01_FlushTx();
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, WAKE_CHANNEL);
    std::copy(std::begin(first_packet), std::end(first_packet), ss.packet);
    // The wake-up packet is 15 bytes in both formats, whatever ss.packet_size says, and must fit
    // ss.packet. It is not counted, since packet_counter is cleared below.
    NRF24L01_WritePayload(ss.packet, sizeof first_packet);
    if (ss.packet_size == X5C_PACKET_SIZE) {
        use_channels(chans_bind_x5c, std::size(chans_bind_x5c));
    } else {
        // The address has to be ready before the first bind packet, which carries it.
        derive_addr(Model.fixed_id, ss.rx_tx_addr);
        use_channels(chans_bind, std::size(chans_bind));
    }
    ss.current_chan = 0;
    ss.packet_counter = 0;
}

void start_data()
{
    if (ss.packet_size == X5C_PACKET_SIZE) {
        use_channels(chans_data_x5c, std::size(chans_data_x5c));
    } else {
        // The channels follow from the first address byte, so a receiver that has learned the
        // address from the bind packets can work them out too.
        set_channels(ss.rx_tx_addr[0]);
        NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, ss.rx_tx_addr, 5);
    }
    ss.current_chan = 0;
    ss.packet_counter = 0;
}

u16 symax_callback()
{
    switch (ss.phase) {
    case SYMAX_INIT1:
        start_bind();
        ss.phase = SYMAX_BIND2;
        return FIRST_PACKET_DELAY;
    case SYMAX_BIND2:
        // With the packet sent in this step, BIND_PACKETS = 4 makes five in all.
        ss.counter = BIND_PACKETS;
        ss.phase = SYMAX_BIND3;
        send_packet(true);
        return PACKET_PERIOD;
    case SYMAX_BIND3:
        // One packet per call; the call after the last one moves to data.
        if (ss.counter > 0) {
            send_packet(true);
            ss.counter--;
            return PACKET_PERIOD;
        }
        // This call sends nothing, so the first data packet follows the last bind packet by two
        // periods, 8 ms.
        start_data();
        ss.phase = SYMAX_DATA;
        PROTOCOL_SetBindState(0);
        MUSIC_Play(MUSIC_DONE_BINDING);
        return PACKET_PERIOD;
    default:  // SYMAX_DATA
        send_packet(false);
        return PACKET_PERIOD;
    }
}

void initialize()
{
    CLOCK_StopTimer();
    // The timer is stopped first because the callback works on this same state.
    ss = SymaxState{};
    ss.tx_power = static_cast<u8>(Model.tx_power);
    symax_init();
    ss.phase = SYMAX_INIT1;
    PROTOCOL_SetBindState(BIND_ANNOUNCE_MS);
    // Started last: the first callback already writes to the chip and reads ss.packet_size.
    CLOCK_StartTimer(START_DELAY, symax_callback);
}

// The X5C has no id of its own; the standard format's is its address.
u32 current_id()
{
    if (Model.fixed_id)
        return Model.fixed_id;
    if (x5c())
        return 0;
    u8 addr[5];
    derive_addr(0, addr);
    // The first address byte is the lowest byte of the id. The fifth is left out, as it is always
    // ADDR_LAST.
    return static_cast<u32>(addr[0]) | static_cast<u32>(addr[1]) << 8 | static_cast<u32>(addr[2]) << 16 |
           static_cast<u32>(addr[3]) << 24;
}

}  // namespace

void SYMAX_ResetState()
{
    // Clears the variables only; the timer and the chip stay as they are.
    ss = SymaxState{};
}

const void *SYMAX_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        initialize();
        return PROTO_Value(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        // The timer stops before the reset, or a callback could write to the chip again
        // afterwards.
        CLOCK_StopTimer();
        return PROTO_Value(NRF24L01_Reset() ? 1 : -1);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(1);
    case PROTOCMD_NUMCHAN:
        return PROTO_Value(MAX_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(DEFAULT_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_Value(current_id());
    case PROTOCMD_GETOPTIONS:
        return symax_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_Value(0);
    }
}
