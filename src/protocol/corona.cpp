// Corona: 8 channels on the CC2500 in three formats (V1, V2, FDV3), one
// 17-byte packet on each of three hopping channels, one channel in each
// third of the band; FDV3 adds an id packet on a fourth channel.
#include <algorithm>
#include <array>

#include "config/model_record.h"
#include "mixer.h"
#include "protocol/cc2500_shared.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/cc2500.h"
#include "target.h"
#include "util.h"

namespace {

constexpr int MAX_CHANNELS = 8;
constexpr int PACKET_BUFFER = 18;
constexpr int HOPS = 3;
constexpr u32 ID_START = 0x3C91D7A4;
constexpr u32 START_DELAY = 10;  // us

enum Format : u8 { FORMAT_V1 = 0, FORMAT_V2 = 1, FORMAT_FDV3 = 2 };

enum Options {
    PROTO_OPTS_FORMAT = 0,
    PROTO_OPTS_FREQFINE = 1,
};
constexpr s16 FREQ_MIN = -127;
constexpr s16 FREQ_MAX = 127;

constexpr const char *corona_opts[] = {
    "Format", "V1", "V2", "FDV3", nullptr,
    "Freq-Fine", "-127", "127", nullptr,
    nullptr,
};

// Per format: bind packets and the bind phase announced (ms), the delays
// (us) after a bind packet and after each data packet.
struct FormatTiming {
    u16 bind_packets;
    u32 bind_ms;
    u16 bind_period;  // V1: after an id packet; its channel packets take bind_period_alt
    u16 bind_period_alt;
    std::array<u16, HOPS> data_period;
};
constexpr FormatTiming timings[] = {
    {1400, 5000, 3689, 3438, {3491, 3491, 11020}},
    {187, 5000, 26791, 26791, {2748, 2845, 11968}},
    {2000, 10000, 5000, 5000, {4000, 4000, 6000}},
};

constexpr int V2_ANNOUNCEMENTS = 400;
constexpr u16 ANNOUNCE_PERIOD = 5147;  // us
constexpr u16 FDV3_ID_PERIOD = 8000;   // us, after the id packet
constexpr u8 BIND_CHANNEL = 0;          // binding and announcements

constexpr s32 CHANNEL_CENTRE = 1500;
constexpr s32 CHANNEL_SPAN = 500;
constexpr s32 CHANNEL_WORD_MAX = 0xFFF;

// Registers 0x00...0x2E.
constexpr u8 CORONA_init_values[] = {
    0x29, 0x2E, 0x06, 0x07, 0xD3, 0x91, 0xFF, 0x04, 0x05, 0x00, 0xD1, 0x06, 0x00, 0x5C, 0x4E, 0xC4,
    0x5B, 0xF8, 0x03, 0x23, 0xF8, 0x47, 0x07, 0x30, 0x18, 0x16, 0x6C, 0x43, 0x40, 0x91, 0x87, 0x6B,
    0xF8, 0x56, 0x10, 0xA9, 0x0A, 0x00, 0x11, 0x41, 0x00, 0x59, 0x7F, 0x3F, 0x81, 0x35, 0x0B,
};
static_assert(std::size(CORONA_init_values) == CC2500_2E_TEST0 + 1);

using RegValue = CC2500RegValue;
constexpr RegValue v2_regs[] = {
    {CC2500_0A_CHANNR, 0xB8}, {CC2500_0E_FREQ1, 0x80},    {CC2500_0F_FREQ0, 0x00},
    {CC2500_15_DEVIATN, 0x50}, {CC2500_17_MCSM1, 0x00},   {CC2500_1B_AGCCTRL2, 0x67},
    {CC2500_1C_AGCCTRL1, 0xFB}, {CC2500_1D_AGCCTRL0, 0xDC},
};
constexpr RegValue fdv3_regs[] = {{CC2500_15_DEVIATN, 0x50}};

enum Phase : u8 { PHASE_BIND = 0, PHASE_ANNOUNCE, PHASE_DATA, PHASE_FDV3_ID };

struct CoronaState {
    u8 packet[PACKET_BUFFER];
    u8 id[4];  // rx_tx_addr, as sent
    u8 hopping_frequency[4];
    bool started;
    u8 format;
    u8 phase;
    u16 left;  // bind packets or announcements still to send
    u8 hop;    // next data channel, 0...2
    s16 fine;
};
CoronaState co;

u8 format_option()
{
    return static_cast<u8>(CC2500MOD_OptionValue(PROTO_OPTS_FORMAT, FORMAT_V1, FORMAT_FDV3, FORMAT_V1));
}

s16 fine_option()
{
    return CC2500MOD_OptionValue(PROTO_OPTS_FREQFINE, FREQ_MIN, FREQ_MAX, 0);
}

void normalise_options()
{
    CC2500MOD_NormaliseOption(PROTO_OPTS_FORMAT, FORMAT_V1, FORMAT_FDV3, FORMAT_V1);
    CC2500MOD_NormaliseOption(PROTO_OPTS_FREQFINE, FREQ_MIN, FREQ_MAX, 0);
}

const FormatTiming &timing()
{
    return timings[co.format];
}

// The id bytes from the generator, the hopping channels from them, then
// the format's marks in the id.
void derive_id(u8 format, u8 *id, u8 *hops)
{
    u32 state = CC2500MOD_IdState(ID_START, false);
    for (int i = 0; i < 4; i++)
        rand32_r(&state, 0);
    for (int i = 0; i < 4; i++) {
        id[i] = static_cast<u8>(state);
        rand32_r(&state, static_cast<u8>(i));
    }
    for (int i = 0; i < 4; i++)
        hops[(id[3] & 3) ^ i] = static_cast<u8>(id[3 - i] % 39 + 40 * i + 2);
    if (format == FORMAT_FDV3) {
        id[1] = 0xFA;
        id[3] = hops[3];
        return;
    }
    if (id[3] & 1) {
        id[0] |= 1;
        id[2] &= 0xFE;
    } else {
        id[0] &= 0xFE;
        id[2] |= 1;
    }
    id[1] = 0xFE;
}

u32 id_word(const u8 *id)
{
    return static_cast<u32>(id[0]) | static_cast<u32>(id[1]) << 8 | static_cast<u32>(id[2]) << 16 |
           static_cast<u32>(id[3]) << 24;
}

// ---- Chip ---------------------------------------------------------------------

void apply_fine()
{
    co.fine = fine_option();
    CC2500_WriteReg(CC2500_0C_FSCTRL0, static_cast<u8>(co.fine));
}

void rf_init()
{
    CC2500_Strobe(CC2500_SIDLE);
    for (std::size_t reg = 0; reg < std::size(CORONA_init_values); reg++)
        CC2500_WriteReg(static_cast<u8>(reg), CORONA_init_values[reg]);
    // MCSM0 recalibrates on every start of a transmission; this first
    // calibration is only read back.
    CC2500_Strobe(CC2500_SCAL);
    CC2500_ReadReg(CC2500_25_FSCAL1);
    if (co.format == FORMAT_V2)
        CC2500MOD_WriteRegs(v2_regs);
    else if (co.format == FORMAT_FDV3)
        CC2500MOD_WriteRegs(fdv3_regs);
    apply_fine();
    CC2500_SetTxRxMode(TX_EN);
    CC2500_SetPower(TXPOWER_100uW);
}

// In variable-length mode the chip sends the length byte and the bytes it
// counts: each packet is written as exactly that.
void send(u8 channel)
{
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_0A_CHANNR, channel);
    CC2500_WriteData(co.packet, static_cast<u8>(co.packet[0] + 1));
}

// ---- Packets --------------------------------------------------------------------

void put_id(u8 *at)
{
    std::copy_n(co.id, 4, at);
}

// V1 alternates the id and the hopping channels; V2 and FDV3 send the id.
u16 send_bind_packet()
{
    u8 *p = co.packet;
    u16 delay = timing().bind_period;
    if (co.format == FORMAT_V1 && co.left % 2 == 0) {
        p[0] = 3;
        std::copy_n(co.hopping_frequency, 3, p + 1);
        delay = timing().bind_period_alt;
    } else {
        p[0] = 4;
        put_id(p + 1);
    }
    send(BIND_CHANNEL);
    return delay;
}

void send_announcement()
{
    u8 *p = co.packet;
    p[0] = 7;
    std::copy_n(co.hopping_frequency, 3, p + 1);
    put_id(p + 4);
    send(BIND_CHANNEL);
}

void send_fdv3_id_packet()
{
    u8 *p = co.packet;
    p[0] = 8;
    put_id(p + 1);
    std::copy_n(co.hopping_frequency, 3, p + 5);
    p[8] = 0;
    send(co.id[3]);
}

// Channels the model does not have are sent centred.
s32 channel_word(int ch, int sent)
{
    if (ch >= sent)
        return CHANNEL_CENTRE;
    const s64 v = static_cast<s64>(Channels[ch]) * CHANNEL_SPAN / 10000 + CHANNEL_CENTRE;
    return static_cast<s32>(std::clamp<s64>(v, 0, CHANNEL_WORD_MAX));
}

void send_data_packet()
{
    u8 *p = co.packet;
    const int sent = PROTOCOL_ClampedNumChannels(MAX_CHANNELS);
    s32 v[MAX_CHANNELS];
    for (int i = 0; i < MAX_CHANNELS; i++) {
        v[i] = channel_word(i, sent);
        p[1 + i] = static_cast<u8>(v[i]);
    }
    p[0] = 16;
    for (int k = 0; k < 4; k++)
        p[9 + k] = static_cast<u8>(((v[2 * k] >> 8) & 0x0F) | ((v[2 * k + 1] >> 8) & 0x0F) << 4);
    put_id(p + 13);
    send(co.hopping_frequency[co.hop]);
}

void start_data()
{
    co.phase = PHASE_DATA;
    co.hop = 0;
}

u16 corona_cb()
{
    switch (co.phase) {
    case PHASE_BIND: {
        const u16 delay = send_bind_packet();
        if (--co.left == 0) {
            PROTOCOL_SetBindState(0);
            start_data();
        }
        return delay;
    }
    case PHASE_ANNOUNCE:
        send_announcement();
        if (--co.left == 0)
            start_data();
        return ANNOUNCE_PERIOD;
    case PHASE_FDV3_ID:
        send_fdv3_id_packet();
        co.phase = PHASE_DATA;
        return FDV3_ID_PERIOD;
    default: {  // PHASE_DATA
        if (co.hop == 0) {
            if (fine_option() != co.fine)
                apply_fine();
            CC2500_SetPower(Model.tx_power);
        }
        send_data_packet();
        const u16 delay = timing().data_period[co.hop];
        if (++co.hop == HOPS) {
            co.hop = 0;
            if (co.format == FORMAT_FDV3)
                co.phase = PHASE_FDV3_ID;
        }
        return delay;
    }
    }
}

void initialize(bool bind)
{
    CLOCK_StopTimer();
    co = CoronaState{};
    normalise_options();
    co.format = format_option();
    derive_id(co.format, co.id, co.hopping_frequency);
    co.started = true;
    rf_init();
    if (bind) {
        co.phase = PHASE_BIND;
        co.left = timing().bind_packets;
        PROTOCOL_SetBindState(timing().bind_ms);
    } else if (co.format == FORMAT_V2) {
        co.phase = PHASE_ANNOUNCE;
        co.left = V2_ANNOUNCEMENTS;
    } else {
        start_data();
    }
    CLOCK_StartTimer(START_DELAY, corona_cb);
}

u32 current_id()
{
    if (co.started)
        return id_word(co.id);
    u8 id[4];
    u8 hops[4];
    derive_id(format_option(), id, hops);
    return id_word(id);
}

}  // namespace

void Corona_ResetState()
{
    co = CoronaState{};
}

const void *Corona_Cmds(enum ProtoCmds cmd)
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
        return PROTO_Value(CC2500_Reset() ? 1 : -1);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(0);
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(MAX_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_Value(current_id());
    case PROTOCMD_GETOPTIONS:
        normalise_options();
        return corona_opts;
    case PROTOCMD_SETOPTIONS:
        // Another format is another chip set-up and another id.
        if (co.started && format_option() != co.format)
            PROTOCOL_Init(0);
        return PROTO_Value(0);
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_Value(0);
    }
}
