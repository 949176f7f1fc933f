// FlySky: one-way, 8 channel slots in a 21-byte packet on 16 hopping
// channels of the A7105, one packet every 1510 us (3984 us for CX20).
// Binding sends bind packets on channel 1 for the announced time. The
// WLToys extensions pack switch channels into flag bits.
#include <algorithm>

#include "config/model_record.h"
#include "mixer.h"
#include "protocol/a7105_setup.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/a7105.h"
#include "target.h"
#include "util.h"

namespace {

// Sends stick and switch values to a FlySky receiver through the A7105. A start goes through
// initialize, which picks the extension, sets up the chip, settles the id, derives the hop table
// from it and starts the timer. From then on flysky_cb builds and sends one packet per call and
// returns the delay to the next. They share fs, which is cleared at each start, so the extension
// has to be known before setup_chip runs and the id before build_hop_table. FLYSKY_Cmds is the
// entry from outside.
constexpr int PACKET_SIZE = 21;
constexpr int SLOTS = 8;
constexpr int MAX_CHANNELS = 12;
constexpr int DEFAULT_CHANNELS = 8;
constexpr int HOPS = 16;
constexpr u8 BIND_CHANNEL = 1;
constexpr u8 PKT_BIND = 0xAA;
constexpr u8 PKT_DATA = 0x55;

// Delays in us.
constexpr u16 PERIOD = 1510;
constexpr u16 PERIOD_CX20 = 3984;
constexpr unsigned FIRST_CALL = 2400;
// Bind packets sent: the bind phase lasts 2500 packet periods.
constexpr u16 BIND_PACKETS = 2500;

constexpr u32 MAX_ID = 999999;
constexpr u32 ID_SEED = 0x8A3C51F7;
constexpr int SERIAL_LEN = 12;

// 100 % of travel is 497 around the centre 1497.
constexpr s32 SCALE = 497;
constexpr s32 CENTRE = 1497;
constexpr s32 CX20_MIRROR = 3000;

enum : int { PROTOOPTS_WLTOYS = 0, PROTOOPTS_FREQTUNE = 1 };
// The values are positions in the "WLToys ext." choices of flysky_opts, so the two lists must keep
// the same order.
enum : u8 { WLTOYS_EXT_OFF = 0, WLTOYS_EXT_V9X9, WLTOYS_EXT_V6X6, WLTOYS_EXT_V912, WLTOYS_EXT_CX20, WLTOYS_EXT_COUNT };
constexpr s16 FREQ_TUNE_LIMIT = 300;
constexpr const char *flysky_opts[] = {
    "WLToys ext.", "Off", "V9x9", "V6x6", "V912", "CX20", nullptr,
    "Freq Tune", "-300", "300", "655361", nullptr,
    nullptr,
};

enum : u8 {
    FLAG_V9X9_VIDEO = 0x40,
    FLAG_V9X9_CAMERA = 0x80,
    FLAG_V9X9_UNK = 0x10,
    FLAG_V9X9_LED = 0x20,
};
enum : u8 {
    FLAG_V6X6_HLESS1 = 0x80,
    FLAG_V6X6_VIDEO = 0x01,
    FLAG_V6X6_YCAL = 0x02,
    FLAG_V6X6_XCAL = 0x04,
    FLAG_V6X6_RTH = 0x08,
    FLAG_V6X6_CAMERA = 0x10,
    FLAG_V6X6_HLESS2 = 0x20,
    FLAG_V6X6_LED = 0x40,
    FLAG_V6X6_FLIP = 0x80,
};
enum : u8 {
    FLAG_V912_TOPBTN = 0x40,
    FLAG_V912_BTMBTN = 0x80,
};

constexpr u8 V912_X17_SEQ[10] = {0x14, 0x31, 0x40, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49};
constexpr u8 V6X6_TAIL[6] = {0x10, 0x10, 0xAA, 0xAA, 0x60, 0x02};

// Hop table rows, two channel nibbles a byte.
constexpr u8 tx_channels[8][4] = {
    {0x12, 0x34, 0x56, 0x78}, {0x18, 0x27, 0x36, 0x45}, {0x41, 0x82, 0x36, 0x57}, {0x84, 0x13, 0x65, 0x72},
    {0x87, 0x64, 0x15, 0x32}, {0x76, 0x84, 0x13, 0x52}, {0x71, 0x62, 0x84, 0x35}, {0x71, 0x86, 0x43, 0x52},
};

constexpr const auto &A7105_regs = A7105_FLYSKY_REGS;
constexpr u8 VCO_BANK_I = 0x08;

// Cleared as a whole by initialize. tx_power and freq_offset hold what was last written to the
// chip, so that flysky_cb can notice a change in the model.
struct FlyskyState {
    u32 id;
    u8 packet[PACKET_SIZE];
    u16 counter;  // bind packets left
    u16 packet_period;
    u8 hopping_frequency[HOPS];
    u8 hopping_frequency_no;
    u8 tx_power;
    s16 freq_offset;
    u8 seq_counter;
    u8 ext;  // the WLToys extension the chip was set up for
};
FlyskyState fs;

// A stored value outside 0 to 4, such as one left by another protocol, counts as Off.
u8 wltoys_option()
{
    const s16 v = Model.proto_opts[PROTOOPTS_WLTOYS];
    return v >= 0 && v < WLTOYS_EXT_COUNT ? static_cast<u8>(v) : u8{WLTOYS_EXT_OFF};
}

s16 freq_tune_option()
{
    return std::clamp<s16>(Model.proto_opts[PROTOOPTS_FREQTUNE], -FREQ_TUNE_LIMIT, FREQ_TUNE_LIMIT);
}

void apply_power()
{
    fs.tx_power = static_cast<u8>(Model.tx_power);
    A7105_SetPower(fs.tx_power);
}

void apply_freq_tune()
{
    fs.freq_offset = freq_tune_option();
    A7105_AdjustLOBaseFreq(fs.freq_offset);
}

// Reads fs.ext, since CX20 replaces three registers in a local copy of the shared table. Returns
// false when calibration fails.
bool setup_chip()
{
    A7105_WriteID(A7105_SETUP_ID);
    u8 regs[sizeof A7105_regs];
    std::copy(std::begin(A7105_regs), std::end(A7105_regs), regs);
    if (fs.ext == WLTOYS_EXT_CX20) {
        regs[A7105_0E_DATA_RATE] = 0x01;
        regs[A7105_1F_CODE_I] = 0x1F;
        regs[A7105_20_CODE_II] = 0x1E;
    }
    A7105_WriteTable(regs);
    A7105_Strobe(A7105_STANDBY);
    if (!A7105_Calibrate())
        return false;
    A7105_WriteReg(A7105_25_VCO_SBCAL_I, VCO_BANK_I);
    A7105_SetTxRxMode(TX_EN);
    A7105_SetPower(Model.tx_power);
    A7105_Strobe(A7105_STANDBY);
    return true;
}

// The transmitter's serial number through the generator: the same id at
// every start, whatever the model's settings.
u32 derived_id()
{
    u8 serial[SERIAL_LEN];
    MCU_SerialNumber(serial, SERIAL_LEN);
    u32 state = ID_SEED;
    for (u8 b : serial)
        rand32_r(&state, b);
    // Four more rounds without input spread the last serial bytes through the state.
    for (int i = 0; i < 4; i++)
        rand32_r(&state, 0);
    return state % MAX_ID;
}

// CX20 moves the two outermost table channels, 10 and 160, to the middle of the band. The
// replacement for 160 depends on the offset: 55 for 0 to 3, 45 for 4 to 8, 41 for 9.
u8 cx20_channel(u8 t, u8 offset)
{
    if (t == 10)
        return 65;
    if (t != 160)
        return t;
    return offset <= 3 ? 55 : offset <= 8 ? 45 : 41;
}

// The low byte of the id decides everything: bit 0 the direction, bits 1 to 3 the row, bits 4 to 7
// an offset taken off each channel. initialize keeps that offset at 9 or less, so the lowest
// entry, 10, cannot drop below 1 and wrap.
void build_hop_table()
{
    const u8 offset = static_cast<u8>((fs.id >> 4) & 0x0F);
    const auto &row = tx_channels[(fs.id >> 1) & 7];
    for (int i = 0; i < HOPS; i++) {
        const u8 pair = row[i / 4];
        // Each nibble serves two hops in a row, 80 channels apart: 0x12 gives 10, 90, 20, 100
        // before the offset.
        const u8 nibble = (i & 2) ? pair & 0x0F : pair >> 4;
        u8 t = static_cast<u8>(nibble * 10 + ((i & 1) ? 80 : 0));
        if (fs.ext == WLTOYS_EXT_CX20)
            t = cx20_channel(t, offset);
        // An odd id fills the table from the end, so the same row is hopped backwards.
        fs.hopping_frequency[(fs.id & 1) ? HOPS - 1 - i : i] = static_cast<u8>(t - offset);
    }
}

// Channel k (counting from 1) drives a flag when the model has it.
bool on(int k)
{
    return k <= Model.num_channels && Channels[k - 1] > 0;
}

// Full travel of 10000 gives 1994 and -10000 gives 1000. For CX20 the second channel is mirrored,
// so 1994 becomes 3000 - 1994 = 1006.
u16 slot_value(int i)
{
    s32 v = static_cast<s32>(static_cast<s64>(Channels[i]) * SCALE / 10000) + CENTRE;
    if (fs.ext == WLTOYS_EXT_CX20 && i == 1)
        v = CX20_MIRROR - v;
    return static_cast<u16>(std::clamp<s32>(v, 0, 0xFFFF));
}

// Bytes 10 and 12 are the high bytes of slots 3 and 4. A value up to 4095 leaves their upper four
// bits clear, and the flags go there.
void add_v9x9_flags(u8 *p)
{
    if (on(5))
        p[12] |= FLAG_V9X9_LED;
    if (on(6))
        p[10] |= FLAG_V9X9_VIDEO;
    if (on(7))
        p[10] |= FLAG_V9X9_CAMERA;
    if (on(8))
        p[12] |= FLAG_V9X9_UNK;
}

// Slots 5 to 8 are given up here: bytes 13 and 14 become flags and bytes 15 to 20 a fixed tail.
// Channels 5 to 12 therefore act as switches only.
void add_v6x6_flags(u8 *p)
{
    p[13] = 0x03;
    p[14] = 0x00;
    if (on(5))
        p[14] |= FLAG_V6X6_LED;
    if (on(6))
        p[14] |= FLAG_V6X6_FLIP;
    if (on(7))
        p[14] |= FLAG_V6X6_CAMERA;
    if (on(8))
        p[14] |= FLAG_V6X6_VIDEO;
    // Channel 9 sets a bit in each of the two flag bytes. 0x80 in byte 13 is distinct from the
    // flip flag, which is 0x80 in byte 14.
    if (on(9)) {
        p[13] |= FLAG_V6X6_HLESS1;
        p[14] |= FLAG_V6X6_HLESS2;
    }
    if (on(10))
        p[14] |= FLAG_V6X6_RTH;
    if (on(11))
        p[14] |= FLAG_V6X6_XCAL;
    if (on(12))
        p[14] |= FLAG_V6X6_YCAL;
    std::copy(std::begin(V6X6_TAIL), std::end(V6X6_TAIL), p + 15);
}

// Replaces slots 5 to 8. The counter runs 0 to 9 and selects byte 17, while byte 18 is 0x02 in one
// packet of ten. It steps before use, so the first packet after a start uses entry 1.
void add_v912_flags(u8 *p)
{
    fs.seq_counter = static_cast<u8>(fs.seq_counter >= 9 ? 0 : fs.seq_counter + 1);
    p[12] |= 0x20;
    p[13] = 0x00;
    p[14] = 0x00;
    if (on(5))
        p[14] |= FLAG_V912_BTMBTN;
    if (on(6))
        p[14] |= FLAG_V912_TOPBTN;
    p[15] = 0x27;
    p[16] = 0x03;
    p[17] = V912_X17_SEQ[fs.seq_counter];
    p[18] = fs.seq_counter == 0 ? 0x02 : 0x00;
    p[19] = 0x00;
    p[20] = 0x00;
}

// Id and slots go low byte first: 1994 is 0x07CA, sent as CA 07. Slots beyond the model's channels
// are 0. The extension comes last because it writes over slot bytes already filled in.
void build_packet(bool bind)
{
    u8 *p = fs.packet;
    p[0] = bind ? PKT_BIND : PKT_DATA;
    for (int i = 0; i < 4; i++)
        p[1 + i] = static_cast<u8>(fs.id >> (8 * i));
    const int channels = PROTOCOL_ClampedNumChannels(MAX_CHANNELS);
    for (int i = 0; i < SLOTS; i++) {
        const u16 v = i < channels ? slot_value(i) : 0;
        p[5 + 2 * i] = static_cast<u8>(v);
        p[6 + 2 * i] = static_cast<u8>(v >> 8);
    }
    switch (fs.ext) {
    case WLTOYS_EXT_V9X9:
        add_v9x9_flags(p);
        break;
    case WLTOYS_EXT_V6X6:
        add_v6x6_flags(p);
        break;
    case WLTOYS_EXT_V912:
        add_v912_flags(p);
        break;
    case WLTOYS_EXT_CX20:
        p[19] = 0x00;
        // The upper nibble tells which hop table entry this packet uses. Only the low four bits of
        // the counter survive the cast: 18 gives 0x2A, for entry 2.
        p[20] = static_cast<u8>(fs.hopping_frequency_no << 4 | 0x0A);
        break;
    default:
        break;
    }
}

u16 flysky_cb()
{
    // OK in the binding dialog ends the bind phase here too.
    if (fs.counter && !PROTOCOL_Binding())
        fs.counter = 0;
    if (fs.counter) {
        build_packet(true);
        A7105_WriteData(fs.packet, PACKET_SIZE, BIND_CHANNEL);
        if (--fs.counter == 0)
            PROTOCOL_SetBindState(0);
    } else {
        build_packet(false);
        A7105_WriteData(fs.packet, PACKET_SIZE, fs.hopping_frequency[fs.hopping_frequency_no & 0x0F]);
        // Power and tuning are compared only in the data phase, so a change made while binding
        // reaches the chip with the first data packet.
        if (fs.tx_power != Model.tx_power)
            apply_power();
        if (fs.freq_offset != freq_tune_option())
            apply_freq_tune();
    }
    // Also counts during binding. The wrap from 255 to 0 does not disturb the hop order, as 256 is
    // a multiple of 16.
    fs.hopping_frequency_no++;
    return fs.packet_period;
}

// The timer is stopped first so that flysky_cb cannot run on half-built state. If the chip setup
// fails the timer stays off and nothing is sent.
void initialize(bool bind)
{
    CLOCK_StopTimer();
    fs = FlyskyState{};
    fs.ext = wltoys_option();
    fs.packet_period = fs.ext == WLTOYS_EXT_CX20 ? PERIOD_CX20 : PERIOD;
    if (!A7105_SetupRetried("Flysky", setup_chip))
        return;
    fs.id = Model.fixed_id ? Model.fixed_id : derived_id();
    // Keeps the upper nibble of the low byte at 9 or less, for the hop offset. A fixed id of 165
    // (0xA5) becomes 53 (0x35), and PROTOCMD_CURRENT_ID reports the changed value.
    if ((fs.id & 0xF0) > 0x90)
        fs.id -= 0x70;
    build_hop_table();
    apply_power();
    apply_freq_tune();
    // Without a fixed id every start binds, which is what PROTOCMD_CHECK_AUTOBIND announces.
    if (bind || !Model.fixed_id) {
        fs.counter = BIND_PACKETS;
        // In milliseconds: 2500 x 1510 / 1000 = 3775, or 9960 for CX20.
        PROTOCOL_SetBindState(static_cast<u32>(BIND_PACKETS) * fs.packet_period / 1000);
    }
    CLOCK_StartTimer(FIRST_CALL, flysky_cb);
}

// Writes the corrected values back to the model before the table is handed out.
const char *const *options()
{
    s16 *opts = Model.proto_opts;
    opts[PROTOOPTS_WLTOYS] = wltoys_option();
    opts[PROTOOPTS_FREQTUNE] = freq_tune_option();
    return flysky_opts;
}

}  // namespace

void FLYSKY_ResetState()
{
    fs = FlyskyState{};
}

const void *FLYSKY_Cmds(enum ProtoCmds cmd)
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
        return PROTO_Value(A7105_Reset() ? 1 : -1);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(Model.fixed_id ? 0 : 1);
    case PROTOCMD_NUMCHAN:
        // More than the eight slots: channels 9 to 12 are read only as V6x6 switches.
        return PROTO_Value(MAX_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(DEFAULT_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_Value(fs.id);
    case PROTOCMD_GETOPTIONS:
        return options();
    // A new frequency tune needs no restart, because flysky_cb picks it up.
    case PROTOCMD_SETOPTIONS:
        // Another extension needs other registers and another period.
        if (wltoys_option() != fs.ext)
            PROTOCOL_Init(0);
        return PROTO_Value(0);
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(PROTO_TELEM_UNSUPPORTED);
    default:
        break;
    }
    return PROTO_Value(0);
}
