// One-way FrSky ("Frsky-V8"): 8 channels on the CC2500, four per packet,
// one 15-byte packet every 9006 us on a channel drawn from a seed sequence
// that the packet itself carries.
#include <algorithm>

#include "config/model_record.h"
#include "mixer.h"
#include "protocol/cc2500_shared.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/cc2500.h"
#include "target.h"
#include "util.h"

namespace {

// Sends eight channels one way through the CC2500. initialize clears fv, derives the id and the
// CRC start value from it, sets up the chip and starts the timer. frsky1way_cb then works through
// the bind packets, if there are any, and goes on to data packets. For each of those it steps the
// seed, tunes to the channel the seed gives and sends a packet holding the same seed, so the step
// has to come before both. Changed frequency options are picked up by tune on the way.
constexpr int MAX_CHANNELS = 8;
constexpr int PACKET_SIZE = 15;
// The length byte does not count itself. The CRC covers bytes 0 to 13, length byte included, and
// sits in byte 14.
constexpr u8 PACKET_LENGTH_BYTE = PACKET_SIZE - 1;
constexpr int CRC_BYTES = PACKET_SIZE - 1;
// 200 packets of 53460 us make a bind phase of about 10.7 s.
constexpr int BIND_PACKETS = 200;
constexpr u16 BIND_PERIOD = 53460;  // us
constexpr u16 DATA_PERIOD = 9006;   // us
constexpr u32 START_DELAY = 10000;  // us
constexpr u16 ID_MASK = 0x7FFF;

constexpr u8 ID_CRC_START = 0x6B;
constexpr u8 BIND_CRC_START = 0x93;

// The hop sequence: the seed steps through seed x 170 mod 30323.
constexpr u32 SEED_START = 1;
// The factor shares no divisor with the modulus, so a seed that starts above 0 never becomes 0.
// From 1 the sequence runs 170, 28900, 674.
constexpr u32 SEED_FACTOR = 170;
constexpr u32 SEED_MODULUS = 30323;

constexpr s32 CHANNEL_CENTRE = 2250;
constexpr s32 CHANNEL_SPAN = 600;
constexpr u16 CHANNEL_ABSENT = 0x08CA;  // 2250, for channels the model does not have
constexpr s32 CHANNEL_WORD_MAX = 0xFFFF;

// Group byte of the five packets of a cycle; the last also re-applies power.
constexpr u8 GROUP_LOW = 0x0F;
constexpr u8 GROUP_HIGH = 0xF0;
constexpr u8 GROUP_LOW_POWER = 0x00;
// Channels 1 to 4 go out in three packets of five and channels 5 to 8 in two. A full cycle takes 5
// x 9006 us, about 45 ms.
constexpr u8 cycle_groups[] = {GROUP_LOW, GROUP_HIGH, GROUP_LOW, GROUP_HIGH, GROUP_LOW_POWER};
constexpr int CYCLE_PACKETS = std::size(cycle_groups);

// The frequency word at no coarse correction: FREQ2..0 = 5C 58 9D (FREQ0
// being the correction less 99).
constexpr u32 BASE_FREQUENCY = 0x5C589D;

enum Options {
    PROTO_OPTS_FREQFINE = 0,
    PROTO_OPTS_FREQCOARSE = 1,
};
constexpr s16 FREQ_MIN = -127;
constexpr s16 FREQ_MAX = 127;

constexpr const char *frsky_opts[] = {
    "Freq-Fine", "-127", "127", nullptr,
    "Freq-Coarse", "-127", "127", nullptr,
    nullptr,
};

using RegValue = CC2500RegValue;
// Written in this order; between the two halves go FSCTRL0 (the fine
// correction) and the frequency word (the coarse one).
constexpr RegValue init_head[] = {
    {CC2500_17_MCSM1, 0x0C},    {CC2500_18_MCSM0, 0x18},    {CC2500_06_PKTLEN, 0xFF},
    {CC2500_07_PKTCTRL1, 0x04}, {CC2500_08_PKTCTRL0, 0x05}, {CC2500_3E_PATABLE, 0xFE},
    {CC2500_0B_FSCTRL1, 0x08},
};
constexpr RegValue init_tail[] = {
    {CC2500_10_MDMCFG4, 0xAA}, {CC2500_11_MDMCFG3, 0x10},  {CC2500_12_MDMCFG2, 0x93},
    {CC2500_13_MDMCFG1, 0x23}, {CC2500_14_MDMCFG0, 0x7A},  {CC2500_15_DEVIATN, 0x41},
    {CC2500_19_FOCCFG, 0x16},  {CC2500_1A_BSCFG, 0x6C},    {CC2500_1B_AGCCTRL2, 0x43},
    {CC2500_1C_AGCCTRL1, 0x40}, {CC2500_1D_AGCCTRL0, 0x91}, {CC2500_21_FREND1, 0x56},
    {CC2500_22_FREND0, 0x10},  {CC2500_23_FSCAL3, 0xA9},   {CC2500_24_FSCAL2, 0x0A},
    {CC2500_25_FSCAL1, 0x00},  {CC2500_26_FSCAL0, 0x11},   {CC2500_29_FSTEST, 0x59},
    {CC2500_2C_TEST2, 0x88},   {CC2500_2D_TEST1, 0x31},    {CC2500_2E_TEST0, 0x0B},
    {CC2500_03_FIFOTHR, 0x07}, {CC2500_09_ADDR, 0x00},
};

// Cleared as a whole at each start. fine and coarse are the corrections last written to the chip,
// which tune compares with the options.
struct Frsky1WayState {
    u8 packet[PACKET_SIZE];
    u16 id;  // 15 bits
    u8 crc;  // start value of the data packets' CRC, from the id
    bool started;
    u16 bind_left;
    u8 bind_step;
    u32 seed;
    u8 cycle_pos;
    s16 fine;
    s16 coarse;
};
Frsky1WayState fv;

s16 option(int idx)
{
    return CC2500MOD_OptionValue(idx, FREQ_MIN, FREQ_MAX, 0);
}

void normalise_options()
{
    CC2500MOD_NormaliseOption(PROTO_OPTS_FREQFINE, FREQ_MIN, FREQ_MAX, 0);
    CC2500MOD_NormaliseOption(PROTO_OPTS_FREQCOARSE, FREQ_MIN, FREQ_MAX, 0);
}

// Takes the bits from the lowest up and pushes each in from the right: 0x6B becomes 0xD6.
u8 reverse_bits(u8 b)
{
    u8 r = 0;
    for (int i = 0; i < 8; i++)
        r = static_cast<u8>(r << 1 | ((b >> i) & 1));
    return r;
}

// Least significant bit first, polynomial 0x83 shifted out to the right.
u8 crc8_le(u8 start, const u8 *data, int len)
{
    // Only the start value is mirrored. The result is used as it comes out, without turning it
    // back.
    u8 crc = reverse_bits(start);
    for (int i = 0; i < len; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 1) ? static_cast<u8>((crc >> 1) ^ 0x83) : static_cast<u8>(crc >> 1);
    }
    return crc;
}

// Most significant bit first, polynomial 0x07.
u8 crc8(u8 start, const u8 *data, int len)
{
    u8 crc = start;
    for (int i = 0; i < len; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 0x80) ? static_cast<u8>((crc << 1) ^ 0x07) : static_cast<u8>(crc << 1);
    }
    return crc;
}

// Repeatable as long as the state from CC2500MOD_IdState is the same, which lets
// PROTOCMD_CURRENT_ID call it before a start.
u16 derive_id()
{
    u32 state = CC2500MOD_IdState(CC2500MOD_FRSKY_ID_START, true);
    return static_cast<u16>(rand32_r(&state, 0) & ID_MASK);
}

// ---- Chip ---------------------------------------------------------------------

void apply_frequency()
{
    // Recording the values here is what stops tune from writing them again before the next packet.
    fv.fine = option(PROTO_OPTS_FREQFINE);
    fv.coarse = option(PROTO_OPTS_FREQCOARSE);
    // The cast keeps the two's complement form the register takes: -1 is written as 0xFF.
    CC2500_WriteReg(CC2500_0C_FSCTRL0, static_cast<u8>(fv.fine));
    CC2500MOD_SetFrequency(BASE_FREQUENCY, fv.coarse);
}

// The reset drops earlier register contents, so the whole set is written again, corrections
// included. The chip is left idle, and tune selects the channel later.
void chip_setup()
{
    CC2500_Reset();
    CC2500MOD_WriteRegs(init_head);
    apply_frequency();
    CC2500MOD_WriteRegs(init_tail);
    CC2500_SetTxRxMode(TX_EN);
    CC2500_SetPower(Model.tx_power);
    CC2500_Strobe(CC2500_SIDLE);
}

// SIDLE, the corrections when the options moved, the channel.
void tune(u8 channel)
{
    // The CC2500 expects frequency and channel changes in its idle state, so this strobe comes
    // before both.
    CC2500_Strobe(CC2500_SIDLE);
    if (option(PROTO_OPTS_FREQFINE) != fv.fine || option(PROTO_OPTS_FREQCOARSE) != fv.coarse)
        apply_frequency();
    CC2500_WriteReg(CC2500_0A_CHANNR, channel);
}

// ---- Packets --------------------------------------------------------------------

void build_bind_packet()
{
    u8 *p = fv.packet;
    std::fill(p, p + PACKET_SIZE, 0);
    p[0] = PACKET_LENGTH_BYTE;
    p[1] = 0x03;
    p[2] = 0x01;
    p[3] = static_cast<u8>(fv.id);
    p[4] = static_cast<u8>(fv.id >> 8);
    // Ten different packets each carry five entries of a 50-channel list, with k as the index of
    // the first. Step 1 gives k = 5 and channels 31, 36, 41, 46, 51. Step 9 ends at 251, and 200
    // packets run through the list 20 times.
    const int k = fv.bind_step % 10 * 5;
    p[5] = static_cast<u8>(k);
    for (int i = 0; i < 5; i++)
        p[6 + i] = static_cast<u8>(5 * k + 6 + 5 * i);  // the hop channels the receiver learns
    // Bind packets use a fixed CRC start, since a receiver that is still to be bound does not know
    // the id.
    p[14] = crc8(BIND_CRC_START, p, CRC_BYTES);
}

// Full travel of 10000 gives 2850 and -10000 gives 1650. A channel at or past the model's count
// gets the same word as a centred stick.
u16 channel_word(int ch, int sent)
{
    if (ch >= sent)
        return CHANNEL_ABSENT;
    const s64 v = static_cast<s64>(Channels[ch]) * CHANNEL_SPAN / 10000 + CHANNEL_CENTRE;
    return static_cast<u16>(std::clamp<s64>(v, 0, CHANNEL_WORD_MAX));
}

// Expects fv.seed to be stepped already, as bytes 3 and 4 must match the channel just tuned.
void build_data_packet(u8 group)
{
    u8 *p = fv.packet;
    p[0] = PACKET_LENGTH_BYTE;
    p[1] = static_cast<u8>(fv.id);
    p[2] = static_cast<u8>(fv.id >> 8);
    p[3] = static_cast<u8>(fv.seed);
    p[4] = static_cast<u8>(fv.seed >> 8);
    p[5] = group;
    // Both GROUP_LOW and GROUP_LOW_POWER carry channels 1 to 4; the receiver sees them as 0x0F and
    // 0x00 in byte 5.
    const int first = group == GROUP_HIGH ? 4 : 0;
    const int sent = PROTOCOL_ClampedNumChannels(MAX_CHANNELS);
    for (int i = 0; i < 4; i++) {
        const u16 v = channel_word(first + i, sent);
        p[6 + 2 * i] = static_cast<u8>(v);
        p[7 + 2 * i] = static_cast<u8>(v >> 8);
    }
    // With a start value taken from the id, the CRC matches only for a receiver that knows this
    // id.
    p[14] = crc8(fv.crc, p, CRC_BYTES);
}

// The same list as in the bind packets, index x 5 + 6, from 6 to 251. Seed 170 gives index 20 and
// channel 106; seed 28900 has low byte 228, index 28 and channel 146.
u8 seed_channel()
{
    return static_cast<u8>((fv.seed & 0xFF) % 50 * 5 + 6);
}

// Returns the delay to the next call. Bind packets all go out on channel 0, and after the last one
// a full bind period passes before the first data packet.
u16 frsky1way_cb()
{
    if (fv.bind_left) {
        tune(0);
        build_bind_packet();
        CC2500_WriteData(fv.packet, PACKET_SIZE);
        fv.bind_step++;
        if (--fv.bind_left == 0)
            PROTOCOL_SetBindState(0);
        return BIND_PERIOD;
    }
    // 30323 x 170 needs more than 16 bits; u32 holds it.
    fv.seed = fv.seed * SEED_FACTOR % SEED_MODULUS;
    tune(seed_channel());
    const u8 group = cycle_groups[fv.cycle_pos];
    // A new power setting thus reaches the chip within five data packets.
    if (group == GROUP_LOW_POWER)
        CC2500_SetPower(Model.tx_power);
    build_data_packet(group);
    CC2500_WriteData(fv.packet, PACKET_SIZE);
    fv.cycle_pos = static_cast<u8>((fv.cycle_pos + 1) % CYCLE_PACKETS);
    return DATA_PERIOD;
}

void initialize(bool bind)
{
    CLOCK_StopTimer();
    fv = Frsky1WayState{};
    normalise_options();
    fv.id = derive_id();
    // High byte first, the reverse of the order in the packets. Swapping them would change the CRC
    // start and with it each data packet's CRC.
    const u8 id_bytes[2] = {static_cast<u8>(fv.id >> 8), static_cast<u8>(fv.id)};
    fv.crc = crc8_le(ID_CRC_START, id_bytes, 2);
    fv.started = true;
    // Must not stay at the 0 left by clearing fv: 0 x 170 is 0 again, and the hopping would stand
    // still on channel 6.
    fv.seed = SEED_START;
    tfp_printf("%04x - %02x\n", fv.id, fv.crc);
    chip_setup();
    if (bind) {
        fv.bind_left = BIND_PACKETS;
        // The bind phase is counted in packets here, and frsky1way_cb reports its end after the
        // last one.
        PROTOCOL_SetBindState(0xFFFFFFFF);
    }
    CLOCK_StartTimer(START_DELAY, frsky1way_cb);
}

}  // namespace

void FRSKY1WAY_ResetState()
{
    fv = Frsky1WayState{};
}

const void *FRSKY1WAY_Cmds(enum ProtoCmds cmd)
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
        // Stopped before the reset, so that the callback does not use a chip that has lost its
        // setup.
        CLOCK_StopTimer();
        return PROTO_Value(CC2500_Reset() ? 1 : -1);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(0);
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(MAX_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        // Before the first start fv.id is still 0, so the id is worked out on the spot.
        return PROTO_Value(fv.started ? fv.id : derive_id());
    case PROTOCMD_GETOPTIONS:
        // Puts values from -127 to 127 into the model before the table is shown. A later change
        // needs no restart, as tune checks before each packet.
        normalise_options();
        return frsky_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_Value(0);
    }
}
