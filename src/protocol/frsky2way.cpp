// Two-way FrSky ("Frsky"): 8 channels on the CC2500, hopping over a table
// of 47 channels, three packets and one receive window per 36 ms cycle.
// The receiver's replies carry its voltages, RSSI and link quality and a
// sequenced byte stream from a sensor hub.
#include <algorithm>

#include "config/model_record.h"
#include "mixer.h"
#include "protocol/cc2500_shared.h"
#include "protocol/frsky_common.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/cc2500.h"
#include "target.h"
#include "telemetry.h"
#include "util.h"

namespace {

constexpr int MAX_CHANNELS = 8;
constexpr int PACKET_SIZE = 18;
constexpr u8 PACKET_LENGTH_BYTE = PACKET_SIZE - 1;
constexpr int BIND_PACKETS = 10;
constexpr int HOP_CHANNELS = 47;
constexpr int HOP_COUNTER_STEPS = 188;
constexpr u8 BIND_ADDR = 0x03;
constexpr u8 FSCAL3_BEFORE_TX = 0x89;

// The delays, in microseconds. This module family counts them in units of
// 100 us (9000 here is its "90"): one bind packet, or one 36 ms cycle of
// three packets, the switch to receive and the receive window.
constexpr u16 BIND_PERIOD = 9000;
constexpr u16 TX1_PERIOD = 9000;
constexpr u16 TX2_PERIOD = 9000;
constexpr u16 TX3_PERIOD = 7500;
constexpr u16 TO_RX_PERIOD = 1300;
constexpr u16 RX_PERIOD = 9200;
constexpr u32 START_DELAY = 10000;

// Receive buffer. A receiver's reply is at most 39 bytes (length byte up
// to 36); RXBYTES reporting more means noise, and the FIFO is flushed.
constexpr int RX_BUFFER = 40;
constexpr int RX_MAX_LEN = RX_BUFFER - 1;
constexpr u8 RXBYTES_COUNT = 0x7F;

// Channel words: 100 % of travel is 600 either side of 2250.
constexpr s32 CHANNEL_CENTRE = 2250;
constexpr s32 CHANNEL_SPAN = 600;
constexpr s32 CHANNEL_WORD_MAX = 0xFFF;

// The frequency word at no coarse correction: FREQ2..0 = 5C 76 27.
constexpr u32 BASE_FREQUENCY = 0x5C7627;

enum Options {
    PROTO_OPTS_TELEM = 0,
    PROTO_OPTS_FREQFINE = 1,
    PROTO_OPTS_FREQCOARSE = 2,
    PROTO_OPTS_AD2GAIN = 3,
};
enum { TELEM_OPT_ON = 0, TELEM_OPT_OFF = 1 };
constexpr s16 FREQ_MIN = -127;
constexpr s16 FREQ_MAX = 127;
constexpr s16 AD2GAIN_MIN = 1;
constexpr s16 AD2GAIN_MAX = 255;
constexpr s16 AD2GAIN_DEFAULT = 100;

constexpr const char *frsky_opts[] = {
    "Telemetry", "On", "Off", nullptr,
    "Freq-Fine", "-127", "127", nullptr,
    "Freq-Coarse", "-127", "127", nullptr,
    "AD2GAIN", "1", "255", nullptr,
    nullptr,
};

using RegValue = CC2500RegValue;
// Written in this order; between the two halves go FSCTRL0 (the fine
// correction) and the frequency word (the coarse one).
constexpr RegValue init_head[] = {
    {CC2500_17_MCSM1, 0x0C}, {CC2500_18_MCSM0, 0x18},    {CC2500_06_PKTLEN, 0x19},
    {CC2500_07_PKTCTRL1, 0x04}, {CC2500_08_PKTCTRL0, 0x05}, {CC2500_3E_PATABLE, 0xFF},
    {CC2500_0B_FSCTRL1, 0x08},
};
constexpr RegValue init_tail[] = {
    {CC2500_10_MDMCFG4, 0xAA}, {CC2500_11_MDMCFG3, 0x39},   {CC2500_12_MDMCFG2, 0x11},
    {CC2500_13_MDMCFG1, 0x23}, {CC2500_14_MDMCFG0, 0x7A},   {CC2500_15_DEVIATN, 0x42},
    {CC2500_19_FOCCFG, 0x16},  {CC2500_1A_BSCFG, 0x6C},
};
constexpr u8 AGCCTRL2_BIND = 0x43;
constexpr u8 AGCCTRL2_DATA = 0x03;
constexpr RegValue init_end[] = {
    {CC2500_1C_AGCCTRL1, 0x40}, {CC2500_1D_AGCCTRL0, 0x91}, {CC2500_21_FREND1, 0x56},
    {CC2500_22_FREND0, 0x10},   {CC2500_23_FSCAL3, 0xA9},   {CC2500_24_FSCAL2, 0x0A},
    {CC2500_25_FSCAL1, 0x00},   {CC2500_26_FSCAL0, 0x11},   {CC2500_29_FSTEST, 0x59},
    {CC2500_2C_TEST2, 0x88},    {CC2500_2D_TEST1, 0x31},    {CC2500_2E_TEST0, 0x0B},
    {CC2500_03_FIFOTHR, 0x07},  {CC2500_09_ADDR, 0x00},
};

// The hub's bytes arrive a few at a time inside the replies, numbered by a
// 5-bit sequence.
constexpr int HUB_SEQ_MASK = 0x1F;

struct Frsky2WayState {
    u8 packet[PACKET_SIZE];
    u8 rx[RX_BUFFER];
    u32 id;  // the generator's result; packets carry its low 16 bits
    bool started;
    u8 bind_left;
    u8 bind_step;
    u8 step;     // position in the data cycle
    u8 counter;  // hop counter, 0...187
    u8 telem_seq;
    s16 fine;    // corrections last written to the chip
    s16 coarse;
    u16 canned_at;  // next record of the made-up replies
};
Frsky2WayState fs;

s16 option(int idx)
{
    switch (idx) {
    case PROTO_OPTS_TELEM:
        return CC2500MOD_OptionValue(idx, TELEM_OPT_ON, TELEM_OPT_OFF, TELEM_OPT_ON);
    case PROTO_OPTS_AD2GAIN:
        return CC2500MOD_OptionValue(idx, AD2GAIN_MIN, AD2GAIN_MAX, AD2GAIN_DEFAULT);
    default:
        return CC2500MOD_OptionValue(idx, FREQ_MIN, FREQ_MAX, 0);
    }
}

bool telemetry_on()
{
    return option(PROTO_OPTS_TELEM) == TELEM_OPT_ON;
}

void normalise_options()
{
    CC2500MOD_NormaliseOption(PROTO_OPTS_TELEM, TELEM_OPT_ON, TELEM_OPT_OFF, TELEM_OPT_ON);
    CC2500MOD_NormaliseOption(PROTO_OPTS_FREQFINE, FREQ_MIN, FREQ_MAX, 0);
    CC2500MOD_NormaliseOption(PROTO_OPTS_FREQCOARSE, FREQ_MIN, FREQ_MAX, 0);
    CC2500MOD_NormaliseOption(PROTO_OPTS_AD2GAIN, AD2GAIN_MIN, AD2GAIN_MAX, AD2GAIN_DEFAULT);
}

u8 id_low() { return static_cast<u8>(fs.id); }
u8 id_high() { return static_cast<u8>(fs.id >> 8); }

u32 derive_id()
{
    u32 state = CC2500MOD_IdState(CC2500MOD_FRSKY_ID_START, true);
    return rand32_r(&state, 0);
}

// ---- Telemetry ------------------------------------------------------------------

// A reply of `len` bytes: length byte n (= len - 3), id, the receiver's two
// voltages and its RSSI, then from byte 6 the hub byte count, the hub
// sequence number and the hub bytes; last the chip's RSSI and LQI bytes.
void parse_reply(const u8 *p, int len)
{
    if (len < 6 || len > RX_BUFFER || p[0] + 3 != len || p[0] <= 4 || !(p[len - 1] & 0x80))
        return;
    if (p[1] != id_low() || p[2] != id_high())
        return;
    TELEMETRY_SetValue(TELEM_FRSKY_VOLT1, p[3] * 52 / 10);
    TELEMETRY_SetValue(TELEM_FRSKY_VOLT2, p[4] * option(PROTO_OPTS_AD2GAIN) * 132 / 1000);
    TELEMETRY_SetValue(TELEM_FRSKY_RSSI, p[5]);
    TELEMETRY_SetValue(TELEM_FRSKY_LQI, p[len - 1] & 0x7F);
    TELEMETRY_SetValue(TELEM_FRSKY_LRSSI, static_cast<s8>(p[len - 2]) / 2 - 70);
    if (p[0] <= 6)
        return;
    const int count = p[6];
    if (!count || count > p[0] - 7)
        return;
    fs.telem_seq = static_cast<u8>((fs.telem_seq + 1) & HUB_SEQ_MASK);
    if (p[7] != fs.telem_seq) {
        FRSKY_HubRestart();
        fs.telem_seq = p[7] & HUB_SEQ_MASK;
    }
    for (int i = 0; i < count; i++)
        FRSKY_HubByte(p[8 + i]);
}

// ---- Made-up receiver ---------------------------------------------------------
// The emulator has no receiver: these replies stand in for one with a hub
// carrying every kind of sensor, so the telemetry pages show live values.
// Records: length byte n, then n + 2 bytes (id, which is replaced by ours,
// voltages, RSSI, hub count, sequence number, replaced by the next one
// expected, hub bytes, the chip's RSSI and LQI bytes).
constexpr u8 canned_replies[] = {
    // temperatures 25 and 31 C, 3000 rpm, fuel 75 %
    24, 0, 0, 120, 90, 100, 17, 0,
    0x5E, 0x02, 25, 0, 0x5E, 0x05, 31, 0, 0x5E, 0x03, 0xB8, 0x0B, 0x5E, 0x04, 75, 0, 0x5E,
    0xC8, 0xA5,
    // cells 1-3: 4.10, 4.06, 4.02 V
    20, 0, 0, 121, 90, 101, 13, 0,
    0x5E, 0x06, 0x08, 0x02, 0x5E, 0x06, 0x17, 0xEE, 0x5E, 0x06, 0x27, 0xDA, 0x5E,
    0xC6, 0xA6,
    // barometric altitude 123.45 m, vario 1.50 m/s
    20, 0, 0, 119, 91, 99, 13, 0,
    0x5E, 0x10, 123, 0, 0x5E, 0x21, 45, 0, 0x5E, 0x30, 150, 0, 0x5E,
    0xC4, 0xA4,
    // latitude 51 deg 30.1234' N
    20, 0, 0, 120, 90, 100, 13, 0,
    0x5E, 0x13, 0x0A, 0x14, 0x5E, 0x1B, 0xD2, 0x04, 0x5E, 0x23, 'N', 0, 0x5E,
    0xC8, 0xA5,
    // longitude 0 deg 7.5000' W
    20, 0, 0, 120, 89, 100, 13, 0,
    0x5E, 0x12, 7, 0, 0x5E, 0x1A, 0x88, 0x13, 0x5E, 0x22, 'W', 0, 0x5E,
    0xC8, 0xA5,
    // GPS altitude 85.20 m, speed 12.50 knots
    24, 0, 0, 118, 90, 98, 17, 0,
    0x5E, 0x01, 85, 0, 0x5E, 0x09, 20, 0, 0x5E, 0x11, 12, 0, 0x5E, 0x19, 50, 0, 0x5E,
    0xC2, 0xA3,
    // current 12.5 A, FAS voltage 12.6 V, battery 11.1 V
    24, 0, 0, 120, 90, 100, 17, 0,
    0x5E, 0x28, 125, 0, 0x5E, 0x3A, 6, 0, 0x5E, 0x3B, 6, 0, 0x5E, 0x39, 111, 0, 0x5E,
    0xC8, 0xA5,
    0,
};

// Each record fits the receive buffer and the table, and its hub bytes
// fill it.
constexpr bool canned_records_fit()
{
    std::size_t at = 0;
    while (at < sizeof canned_replies && canned_replies[at]) {
        const std::size_t len = canned_replies[at] + 3u;
        if (len > RX_BUFFER || at + len > sizeof canned_replies - 1 || canned_replies[at + 6] + 7 != canned_replies[at])
            return false;
        at += len;
    }
    return at == sizeof canned_replies - 1;
}
static_assert(canned_records_fit());

void canned_reply()
{
    if (!canned_replies[fs.canned_at])
        fs.canned_at = 0;
    const int len = canned_replies[fs.canned_at] + 3;
    std::copy_n(canned_replies + fs.canned_at, len, fs.rx);
    fs.canned_at = static_cast<u16>(fs.canned_at + len);
    fs.rx[1] = id_low();
    fs.rx[2] = id_high();
    fs.rx[7] = static_cast<u8>((fs.telem_seq + 1) & HUB_SEQ_MASK);
    parse_reply(fs.rx, len);
}

// Whatever the receive window caught; a FIFO that overflowed, or holds more
// than a reply can be, is flushed unread.
void take_reply()
{
    if (!telemetry_on())
        return;
    const u8 rxbytes = CC2500_ReadReg(CC2500_3B_RXBYTES);
    const int len = rxbytes & RXBYTES_COUNT;
    if ((rxbytes & CC2500_RXBYTES_OVERFLOW) || len > RX_MAX_LEN) {
        CC2500_Strobe(CC2500_SIDLE);
        CC2500_Strobe(CC2500_SFRX);
    } else if (len > 0) {
        CC2500_ReadData(fs.rx, len);
        parse_reply(fs.rx, len);
    }
    if (PROTOSPI_ChipIsStub(CC2500))
        canned_reply();
}

// ---- Chip ---------------------------------------------------------------------

void apply_frequency()
{
    fs.fine = option(PROTO_OPTS_FREQFINE);
    fs.coarse = option(PROTO_OPTS_FREQCOARSE);
    CC2500_WriteReg(CC2500_0C_FSCTRL0, static_cast<u8>(fs.fine));
    CC2500MOD_SetFrequency(BASE_FREQUENCY, fs.coarse);
}

void chip_setup(bool bind)
{
    CC2500_Reset();
    CC2500MOD_WriteRegs(init_head);
    apply_frequency();
    CC2500MOD_WriteRegs(init_tail);
    CC2500_WriteReg(CC2500_1B_AGCCTRL2, bind ? AGCCTRL2_BIND : AGCCTRL2_DATA);
    CC2500MOD_WriteRegs(init_end);
    CC2500_SetTxRxMode(TX_EN);
    CC2500_SetPower(Model.tx_power);
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_09_ADDR, bind ? BIND_ADDR : id_low());
    CC2500_WriteReg(CC2500_07_PKTCTRL1, 0x04);
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_0A_CHANNR, 0);
    CC2500_WriteReg(CC2500_23_FSCAL3, FSCAL3_BEFORE_TX);
    CC2500_Strobe(CC2500_SFRX);
}

void reapply_frequency_if_changed()
{
    if (option(PROTO_OPTS_FREQFINE) != fs.fine || option(PROTO_OPTS_FREQCOARSE) != fs.coarse) {
        CC2500_Strobe(CC2500_SIDLE);
        apply_frequency();
    }
}

// ---- Packets --------------------------------------------------------------------

// Hop channel i: 30 apart modulo 235, three of them nudged; 0 past the
// table (the bind packets' last entries).
u8 hop_channel(int i)
{
    constexpr int LAST_ENTRY = 47;
    if (i < 0 || i > LAST_ENTRY)
        return 0;
    int ch = i * 30 % 235;
    if (i == 3 || i == 23 || i == 47)
        ch++;
    return static_cast<u8>(ch);
}

void build_bind_packet()
{
    u8 *p = fs.packet;
    std::fill(p, p + PACKET_SIZE, 0);
    p[0] = PACKET_LENGTH_BYTE;
    p[1] = 0x03;
    p[2] = 0x01;
    p[3] = id_low();
    p[4] = id_high();
    const int k = fs.bind_step % 10 * 5;
    p[5] = static_cast<u8>(k);
    for (int i = 0; i < 5; i++)
        p[6 + i] = hop_channel(k + i);
    p[17] = 0x01;
}

// Channels the model does not have are sent centred.
s32 channel_word(int ch, int sent)
{
    if (ch >= sent)
        return CHANNEL_CENTRE;
    const s64 v = static_cast<s64>(Channels[ch]) * CHANNEL_SPAN / 10000 + CHANNEL_CENTRE;
    return static_cast<s32>(std::clamp<s64>(v, 0, CHANNEL_WORD_MAX));
}

void build_data_packet()
{
    u8 *p = fs.packet;
    const int sent = PROTOCOL_ClampedNumChannels(MAX_CHANNELS);
    s32 v[MAX_CHANNELS];
    for (int i = 0; i < MAX_CHANNELS; i++)
        v[i] = channel_word(i, sent);
    auto nibbles = [&](int a, int b) { return static_cast<u8>(((v[a] >> 8) & 0x0F) | ((v[b] >> 8) & 0x0F) << 4); };
    p[0] = PACKET_LENGTH_BYTE;
    p[1] = id_low();
    p[2] = id_high();
    p[3] = fs.counter;
    p[4] = fs.telem_seq;
    p[5] = 0x01;
    for (int i = 0; i < 4; i++) {
        p[6 + i] = static_cast<u8>(v[i]);
        p[12 + i] = static_cast<u8>(v[4 + i]);
    }
    p[10] = nibbles(0, 1);
    p[11] = nibbles(2, 3);
    p[16] = nibbles(4, 5);
    p[17] = nibbles(6, 7);
}

void tune(u8 channel)
{
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_0A_CHANNR, channel);
    CC2500_WriteReg(CC2500_23_FSCAL3, FSCAL3_BEFORE_TX);
}

void advance_counter()
{
    fs.counter = static_cast<u8>((fs.counter + 1) % HOP_COUNTER_STEPS);
}

u8 current_channel()
{
    return hop_channel(fs.counter % HOP_CHANNELS);
}

void send_bind_packet()
{
    tune(0);
    CC2500_SetPower(Model.tx_power);
    CC2500_Strobe(CC2500_SFRX);
    build_bind_packet();
    CC2500_WriteData(fs.packet, PACKET_SIZE);
    fs.bind_step++;
}

void send_data_packet()
{
    tune(current_channel());
    CC2500_Strobe(CC2500_SFRX);
    build_data_packet();
    CC2500_WriteData(fs.packet, PACKET_SIZE);
    advance_counter();
}

enum CycleStep : u8 { STEP_TX1 = 0, STEP_TX2, STEP_TX3, STEP_TO_RX, STEP_RX };

u16 frsky2way_cb()
{
    if (fs.bind_left) {
        send_bind_packet();
        if (--fs.bind_left == 0) {
            PROTOCOL_SetBindState(0);
            chip_setup(false);
            fs.step = STEP_TX1;
        }
        return BIND_PERIOD;
    }
    switch (fs.step) {
    case STEP_TX1:
        take_reply();
        CC2500_SetTxRxMode(TX_EN);
        CC2500_SetPower(Model.tx_power);
        reapply_frequency_if_changed();
        send_data_packet();
        fs.step = STEP_TX2;
        return TX1_PERIOD;
    case STEP_TX2:
        send_data_packet();
        fs.step = STEP_TX3;
        return TX2_PERIOD;
    case STEP_TX3:
        send_data_packet();
        fs.step = STEP_TO_RX;
        return TX3_PERIOD;
    case STEP_TO_RX:
        tune(current_channel());
        CC2500_SetTxRxMode(RX_EN);
        advance_counter();
        fs.step = STEP_RX;
        return TO_RX_PERIOD;
    default:  // STEP_RX
        CC2500_Strobe(CC2500_SRX);
        fs.step = STEP_TX1;
        return RX_PERIOD;
    }
}

void initialize(bool bind)
{
    CLOCK_StopTimer();
    fs = Frsky2WayState{};
    normalise_options();
    fs.id = derive_id();
    fs.started = true;
    FRSKY_ResetSensors();
    chip_setup(bind);
    if (bind) {
        fs.bind_left = BIND_PACKETS;
        PROTOCOL_SetBindState(0xFFFFFFFF);
    }
    CLOCK_StartTimer(START_DELAY, frsky2way_cb);
}

}  // namespace

void FRSKY2WAY_ResetState()
{
    fs = Frsky2WayState{};
    FRSKY_ResetSensors();
}

const void *FRSKY2WAY_Cmds(enum ProtoCmds cmd)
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
        return PROTO_Value((fs.started ? fs.id : derive_id()) & 0xFFFF);
    case PROTOCMD_GETOPTIONS:
        normalise_options();
        return frsky_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(telemetry_on() ? PROTO_TELEM_ON : PROTO_TELEM_OFF);
    case PROTOCMD_TELEMETRYTYPE:
        return PROTO_Value(TELEM_FRSKY);
    default:
        return PROTO_Value(0);
    }
}
