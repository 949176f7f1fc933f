// S-FHSS: 8 channels on the CC2500, two 13-byte packets per 6.8 ms frame
// on one of 30 channels, stepping by a code drawn at every start. Each
// start calibrates the 30 channels once; a channel change then only writes
// the stored calibration back.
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

constexpr int MAX_CHANNELS = 8;
constexpr int PACKET_SIZE = 13;
constexpr int CHANNEL_INDEXES = 30;
constexpr int FHSS_CODES = 28;
constexpr u8 CHANNR_BASE = 16;
constexpr u8 CHANNR_STEP = 6;

constexpr u32 ID_START = 0x6D2B84E5;
constexpr int MAX_RUN = 6;  // at most seven equal bits in a row in the id

// Delays in us: the start, the calibration of one channel, and the frame.
constexpr u32 START_DELAY = 10000;
// Time given to one calibration before its result is read; the 30 channels take 60 ms.
constexpr u16 CAL_PERIOD = 2000;
constexpr u16 PACKET1_PERIOD = 1630;
constexpr u16 PACKET2_PERIOD = 2020;
constexpr u16 FRAME_REST = 3150;
static_assert(PACKET1_PERIOD + PACKET2_PERIOD + FRAME_REST == 6800);

// Values: 1520 centred, 410 per 100 %, inverted; failsafe values from 3072.
constexpr s32 CHANNEL_CENTRE = 1520;
constexpr s32 CHANNEL_SPAN = 410;
constexpr s32 CHANNEL_MIN = 905;
constexpr s32 CHANNEL_MAX = 2135;
constexpr s32 FAILSAFE_BASE = 3072;
constexpr s32 FAILSAFE_MAX = 3583;
// Sent in failsafe packets for a channel without a failsafe setting and for one beyond the model's
// channel count.
constexpr s32 FAILSAFE_NONE = 1024;
constexpr u16 FAILSAFE_LOW_GROUP = 0x800;

constexpr u16 COUNTER_MASK = 0x3FF;
constexpr u16 FAILSAFE_COUNTS = 0x3FC;  // counter 0x3FC...0x3FF: failsafe packets
constexpr u8 FLAG_SECOND = 0x01;
constexpr u8 FLAG_NORMAL = 0x02;
constexpr u8 FLAG_FAILSAFE = 0x04;
constexpr u8 FLAG_HIGH_GROUP = 0x08;

// The frequency word at no coarse correction (FREQ0 being the correction
// less 60).
constexpr u32 BASE_FREQUENCY = 0x5C4EC4;

enum Options {
    PROTO_OPTS_FREQFINE = 0,
    PROTO_OPTS_FREQCOARSE = 1,
};
constexpr s16 FREQ_MIN = -127;
constexpr s16 FREQ_MAX = 127;

constexpr const char *SFHSS_opts[] = {
    "Freq-Fine", "-127", "127", nullptr,
    "Freq-Coarse", "-127", "127", nullptr,
    nullptr,
};

// Registers 0x00...0x26.
constexpr u8 init_values[] = {
    0x2F, 0x2E, 0x2F, 0x07, 0xD3, 0x91, 0x0D, 0x04, 0x0C, 0x29, 0x10, 0x06, 0x00,
    0x5C, 0x4E, 0xC4, 0x7C, 0x43, 0x83, 0x23, 0x3B, 0x44, 0x07, 0x0C, 0x08, 0x1D,
    0x1C, 0x43, 0x40, 0x91, 0x57, 0x6B, 0xF8, 0xB6, 0x10, 0xEA, 0x0A, 0x11, 0x11,
};
// initialize() uses the index as the register address, so one value more or less would shift or
// skip registers.
static_assert(std::size(init_values) == CC2500_26_FSCAL0 + 1);

// PHASE_CAL repeats until all channels are measured, then the other three cycle once per frame.
// Only initialize() goes back to calibration.
enum Phase : u8 {
    PHASE_CAL = 0,
    PHASE_PACKET1,
    PHASE_PACKET2,
    PHASE_FRAME_END,
};

// Cleared as a whole at each start, then advanced by the timer callback. `fine`, `coarse` and
// `power` mirror what the chip was last given, so that reapply_settings writes only on a change.
struct SfhssState {
    u8 packet[PACKET_SIZE];
    u8 tx_id[2];
    bool started;
    u8 phase;
    u8 cal_index;  // the channel being calibrated
    bool cal_started;
    // FSCAL3, FSCAL2 and FSCAL1 of each channel, in the order the burst read and write use.
    u8 rf_cal[CHANNEL_INDEXES][3];
    u8 rf_chan;
    u8 fhss_code;
    // Goes up once per frame, on the second packet, and wraps after 1023. Its lowest bit picks the
    // channel group.
    u16 counter;
    s16 fine;
    s16 coarse;
    u8 power;
};
SfhssState sf;

s16 option(int idx)
{
    return CC2500MOD_OptionValue(idx, FREQ_MIN, FREQ_MAX, 0);
}

void normalise_options()
{
    CC2500MOD_NormaliseOption(PROTO_OPTS_FREQFINE, FREQ_MIN, FREQ_MAX, 0);
    CC2500MOD_NormaliseOption(PROTO_OPTS_FREQCOARSE, FREQ_MIN, FREQ_MAX, 0);
}

// 16 bits of the generator, with every run of equal bits cut at seven.
u16 derive_id()
{
    u32 state = CC2500MOD_IdState(ID_START, true);
    const u32 r = rand32_r(&state, 0) & 0xFFFF;
    // Starting with the opposite of the first bit makes that bit open a new run. This extra
    // seventeenth bit is shifted out by the cast to 16 bits.
    u32 bits = ~r & 1;
    u32 prev = bits;
    int run = 0;
    for (int i = 0; i < 16; i++) {
        u32 b = (r >> i) & 1;
        if (b != prev) {
            run = 0;
        } else if (++run > MAX_RUN) {
            // The eighth equal bit is inverted and starts a new run. Sixteen zero bits thus become
            // seven zeros, a one, seven zeros and a one: 0x0101.
            b ^= 1;
            run = 0;
        }
        bits = bits << 1 | b;
        prev = b;
    }
    return static_cast<u16>(bits);
}

// ---- Chip ---------------------------------------------------------------------

u8 channr(int index)
{
    // Index 0 gives 16 and index 29 gives 190, so the result fits the register.
    return static_cast<u8>(index * CHANNR_STEP + CHANNR_BASE);
}

void start_calibration(int index)
{
    // The chip calibrates from idle, and for the channel then set, so both come before the SCAL
    // strobe.
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_0A_CHANNR, channr(index));
    CC2500_Strobe(CC2500_SCAL);
}

// The synthesiser needs 6 us after the calibration values; the packet's
// bytes clocked into the FIFO before STX take longer than that.
void tune_chan_fast()
{
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_0A_CHANNR, channr(sf.rf_chan));
    CC2500_WriteRegisterMulti(CC2500_23_FSCAL3, sf.rf_cal[sf.rf_chan], 3);
}

// Steps by the code plus 2, modulo 31, passing over 30 because only 0...29 exist. With code 0,
// channel 28 reaches 30, takes another step to 32 and lands on 1; channel 29 reaches 31 and lands
// on 0.
void next_channel()
{
    int n = sf.rf_chan + sf.fhss_code + 2;
    if (n >= CHANNEL_INDEXES) {
        if (n == CHANNEL_INDEXES)
            n += sf.fhss_code + 2;
        n -= CHANNEL_INDEXES + 1;
    }
    sf.rf_chan = static_cast<u8>(n);
}

void apply_frequency()
{
    sf.fine = option(PROTO_OPTS_FREQFINE);
    sf.coarse = option(PROTO_OPTS_FREQCOARSE);
    CC2500_WriteReg(CC2500_0C_FSCTRL0, static_cast<u8>(sf.fine));
    CC2500MOD_SetFrequency(BASE_FREQUENCY, sf.coarse);
}

// Called only after a frame's second packet, so a new frequency or power never falls between the
// two packets of a frame.
void reapply_settings()
{
    if (option(PROTO_OPTS_FREQFINE) != sf.fine || option(PROTO_OPTS_FREQCOARSE) != sf.coarse)
        apply_frequency();
    if (Model.tx_power != sf.power) {
        sf.power = static_cast<u8>(Model.tx_power);
        CC2500_SetPower(Model.tx_power);
    }
}

// ---- Packets --------------------------------------------------------------------

s32 channel_value(int ch, int sent)
{
    // Channels past the model's count go out centred. An output of 10000 gives 1520 - 410 = 1110,
    // and 15000 reaches the lower limit of 905.
    if (ch >= sent)
        return CHANNEL_CENTRE;
    const s64 v = CHANNEL_CENTRE - static_cast<s64>(Channels[ch]) * CHANNEL_SPAN / 10000;
    return static_cast<s32>(std::clamp<s64>(v, CHANNEL_MIN, CHANNEL_MAX));
}

s32 failsafe_value(int ch, int sent)
{
    const Limit &limit = Model.limits[ch];
    if (ch >= sent || !(limit.flags & CH_FAILSAFE_EN))
        return FAILSAFE_NONE;
    // Inverted like the live values: a stored 100 gives 3072 - 409 = 2663. A stored -125 would
    // give 3584 and is capped at 3583.
    return std::min(FAILSAFE_BASE - limit.failsafe * 4096 / 1000, FAILSAFE_MAX);
}

// Fills sf.packet with four channels. From counter 0 the frames carry low then high group, then
// high then low, so over two frames each group goes out once in each packet position.
void build_packet(bool second)
{
    u8 flags = second ? FLAG_SECOND : 0;
    // `flags` is still just 0 or 1 here, so adding it advances the counter for the second packet
    // only.
    sf.counter = static_cast<u16>((sf.counter + flags) & COUNTER_MASK);
    // At the top of the count, failsafe goes out only when the counter's parity matches the
    // packet. 0x3FC is first reached by a second packet, which carries live values without
    // FLAG_NORMAL; the next frame then sends failsafe for the low group at 0x3FC and the high
    // group at 0x3FD.
    const bool failsafe_range = sf.counter >= FAILSAFE_COUNTS;
    if (!failsafe_range)
        flags |= FLAG_NORMAL;
    else if ((sf.counter & 1) == (flags & 1))
        flags |= FLAG_FAILSAFE;
    const bool high = sf.counter & 1;
    if (high)
        flags |= FLAG_HIGH_GROUP;

    const int first = high ? 4 : 0;
    const int sent = PROTOCOL_ClampedNumChannels(MAX_CHANNELS);
    u32 c[4];
    for (int i = 0; i < 4; i++) {
        const s32 v = (flags & FLAG_FAILSAFE) ? failsafe_value(first + i, sent) : channel_value(first + i, sent);
        c[i] = static_cast<u32>(v) & 0xFFF;
    }
    // Affects channel 3 only. An unset failsafe of 1024 becomes 3072; a value such as 3072 has
    // this bit already.
    if ((flags & FLAG_FAILSAFE) && !high)
        c[2] |= FAILSAFE_LOW_GROUP;

    u8 *p = sf.packet;
    p[0] = 0x81;
    p[1] = sf.tx_id[0];
    p[2] = sf.tx_id[1];
    p[3] = 0;
    p[4] = 0;
    // From here on the fields are packed without gaps, highest bit first: 5 bits of channel index,
    // four 12-bit values and 5 bits of hopping code. The flags take the low 4 bits of the last
    // byte.
    p[5] = static_cast<u8>(sf.rf_chan << 3 | c[0] >> 9);
    p[6] = static_cast<u8>(c[0] >> 1);
    p[7] = static_cast<u8>(c[0] << 7 | c[1] >> 5);
    p[8] = static_cast<u8>(c[1] << 3 | c[2] >> 9);
    p[9] = static_cast<u8>(c[2] >> 1);
    p[10] = static_cast<u8>(c[2] << 7 | c[3] >> 5);
    p[11] = static_cast<u8>(c[3] << 3 | (sf.fhss_code >> 2 & 0x07));
    p[12] = static_cast<u8>((sf.fhss_code & 0x03) << 6 | flags);
}

// The packet carries the channel index it is sent on, so sf.rf_chan must not change between tuning
// and building.
void send_packet(bool second)
{
    tune_chan_fast();
    build_packet(second);
    CC2500_WriteData(sf.packet, PACKET_SIZE);
}

u16 sfhss_cb()
{
    switch (sf.phase) {
    case PHASE_CAL:
        if (sf.cal_started) {
            // Collects the calibration started by the previous callback; on the very first one
            // there is nothing to read yet.
            CC2500_ReadRegisterMulti(CC2500_23_FSCAL3, sf.rf_cal[sf.cal_index], 3);
            sf.cal_index++;
        }
        if (sf.cal_index < CHANNEL_INDEXES) {
            start_calibration(sf.cal_index);
            sf.cal_started = true;
            return CAL_PERIOD;
        }
        // All 30 results are stored, so the first packet leaves within this same callback.
        sf.rf_chan = 0;
        [[fallthrough]];
    case PHASE_PACKET1:
        send_packet(false);
        sf.phase = PHASE_PACKET2;
        return PACKET1_PERIOD;
    case PHASE_PACKET2:
        send_packet(true);
        // Hops only after the second packet: both packets of a frame share one channel.
        next_channel();
        sf.phase = PHASE_FRAME_END;
        return PACKET2_PERIOD;
    default:  // PHASE_FRAME_END
        reapply_settings();
        sf.phase = PHASE_PACKET1;
        return FRAME_REST;
    }
}

void initialize()
{
    CLOCK_StopTimer();
    // Also restarts the calibration index and the counter, so every start measures the channels
    // anew.
    sf = SfhssState{};
    normalise_options();
    const u16 id = derive_id();
    sf.tx_id[0] = static_cast<u8>(id >> 8);
    sf.tx_id[1] = static_cast<u8>(id);
    sf.started = true;
    // Gives 0...27, a hop of 2...29 channels. The code travels in every packet, in bytes 11 and
    // 12.
    sf.fhss_code = static_cast<u8>(rand32() % FHSS_CODES);
    CC2500_Reset();
    CC2500_Strobe(CC2500_SIDLE);
    for (std::size_t reg = 0; reg < std::size(init_values); reg++)
        CC2500_WriteReg(static_cast<u8>(reg), init_values[reg]);
    // The corrections apply from the calibration on.
    if (option(PROTO_OPTS_FREQFINE) || option(PROTO_OPTS_FREQCOARSE))
        apply_frequency();
    CC2500_SetTxRxMode(TX_EN);
    sf.power = static_cast<u8>(Model.tx_power);
    CC2500_SetPower(Model.tx_power);
    sf.phase = PHASE_CAL;
    CLOCK_StartTimer(START_DELAY, sfhss_cb);
}

// Before the first start the id is derived on the spot, so it can be shown without touching the
// chip or the state.
u16 current_id()
{
    return sf.started ? static_cast<u16>(sf.tx_id[0] << 8 | sf.tx_id[1]) : derive_id();
}

}  // namespace

void SFHSS_ResetState()
{
    sf = SfhssState{};
}

const void *SFHSS_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        initialize();
        return PROTO_Value(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        // For PROTOCMD_RESET this is the presence test's answer, 1 or -1. Ending the protocol
        // takes the same path and so resets the chip as well.
        return PROTO_Value(CC2500_Reset() ? 1 : -1);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(1);
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(MAX_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_Value(current_id());
    case PROTOCMD_GETOPTIONS:
        // Corrects the stored options before the list is handed out, so that an editor starts from
        // values in range.
        normalise_options();
        return SFHSS_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_Value(0);
    }
}
