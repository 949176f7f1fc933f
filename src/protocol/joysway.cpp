// Joysway: 4 channels on the A7105, one 16-byte packet every 6 ms. Every
// 254th packet goes out under the id all receivers listen to, so that a
// receiver can learn the transmitter's own id; the packets in between
// alternate between a fixed channel and one stepping through 48...68.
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

constexpr int PACKET_SIZE = 16;
constexpr int MAX_CHANNELS = 4;
constexpr u16 PACKET_PERIOD = 6000;  // us
constexpr u32 SHARED_ID = A7105_SETUP_ID;
// The id generator's start; the transmitter's fixed id, if any, is mixed in.
constexpr u32 ID_SEED = 0x6B0F3D29;
constexpr u32 ID_MARK = 0xF8000000;

// The packet counter runs 0...253: the packet that would be number 254 is
// number 0 again. Number 0 goes out under the shared id on its own
// channel; from number 2 on the module's id is back. Odd numbers use a
// fixed channel; even ones (but 0) the stepping channel, which moves one up
// after each use and after 68 comes back to 48.
constexpr u8 COUNTER_WRAP = 254;
constexpr u8 OWN_ID_FROM = 2;
constexpr u8 SHARED_CHANNEL = 10;
constexpr u8 ODD_CHANNEL = 48;
constexpr u8 HOP_FIRST = 48;
constexpr u8 HOP_LAST = 68;

constexpr u8 chmap[MAX_CHANNELS] = {6, 7, 10, 11};
constexpr u8 FILLER = 100;  // the unused channel bytes, and a missing channel

constexpr u8 VCO_SBCAL_I_SET = 0x08;
constexpr u8 SKIP = A7105_SKIP;

// By register; SKIP leaves it as it is. Register 0 (MODE) is never written
// (A7105_WriteTable): its 0x00 would reset the chip mid-set-up and lose the
// id written before.
constexpr u8 joysway_regs[51] = {
    0x00, 0x62, SKIP, 0x0F, 0x00, SKIP, SKIP, 0x00, 0x00, 0x05, 0x00, 0x01, 0x00, 0xF5, 0x00, 0x15, 0x9E,
    0x4B, 0x00, 0x03, 0x56, 0x2B, 0x12, 0x4A, 0x02, 0x80, 0x80, 0x00, 0x0E, 0x91, 0x03, 0x0F, 0x16, 0x2A,
    0x00, SKIP, SKIP, SKIP, 0x3A, 0x06, 0x1F, 0x47, 0x80, 0x01, 0x05, 0x45, 0x18, 0x00, 0x01, 0x0F, 0x00,
};

enum { PROTOOPTS_FREQTUNE = 0 };
constexpr s16 FREQ_TUNE_MIN = -300;
constexpr s16 FREQ_TUNE_MAX = 300;
constexpr const char *joysway_opts[] = {"Freq Tune", "-300", "300", "655361", nullptr, nullptr};

struct JoyswayState {
    u8 packet[PACKET_SIZE];
    u32 id;
    u8 counter;
    u8 hop_channel;
    u8 num_channels;
    u8 tx_power;    // as last applied
    s16 freq_tune;  // as last applied
};
JoyswayState js;

s16 freq_tune()
{
    return std::clamp(Model.proto_opts[PROTOOPTS_FREQTUNE], FREQ_TUNE_MIN, FREQ_TUNE_MAX);
}

void apply_power()
{
    js.tx_power = static_cast<u8>(Model.tx_power);
    A7105_SetPower(js.tx_power);
}

void apply_freq_tune()
{
    js.freq_tune = freq_tune();
    A7105_AdjustLOBaseFreq(js.freq_tune);
}

u32 make_id()
{
    u32 state = ID_SEED;
    for (int i = 0; i < 4; i++) {
        if (Model.fixed_id)
            rand32_r(&state, static_cast<u8>(Model.fixed_id >> (8 * i)));
    }
    for (int i = 0; i < 4; i++)
        rand32_r(&state, 0);
    return (state >> 8) | ID_MARK;
}

bool chip_setup()
{
    A7105_WriteID(SHARED_ID);
    A7105_WriteTable(joysway_regs);
    A7105_Strobe(A7105_STANDBY);
    if (!A7105_Calibrate())
        return false;
    A7105_WriteReg(A7105_25_VCO_SBCAL_I, VCO_SBCAL_I_SET);
    A7105_SetTxRxMode(TX_EN);
    apply_power();
    apply_freq_tune();
    A7105_Strobe(A7105_STANDBY);
    A7105_WriteID(js.id);
    return true;
}

u8 channel_byte(int ch)
{
    if (ch >= js.num_channels)
        return FILLER;
    const s64 v = static_cast<s64>(Channels[ch]) * 102 / 10000 + 102;
    return static_cast<u8>(std::clamp<s64>(v, 0, 255));
}

void build_packet()
{
    u8 *p = js.packet;
    const bool first = js.counter == 0;
    p[0] = first ? 0xDD : 0xFF;
    for (int i = 0; i < 4; i++)
        p[1 + i] = static_cast<u8>(js.id >> (24 - 8 * i));
    p[5] = 0;
    p[8] = p[9] = p[12] = p[13] = FILLER;
    for (int i = 0; i < MAX_CHANNELS; i++)
        p[chmap[i]] = channel_byte(i);
    p[14] = first ? 0x30 : 0xAA;
    u8 sum = 0;
    for (int i = 0; i < PACKET_SIZE - 1; i++)
        sum = static_cast<u8>(sum + p[i]);
    p[15] = sum;
}

u8 next_channel()
{
    if (js.counter == 0) {
        A7105_WriteID(SHARED_ID);
        return SHARED_CHANNEL;
    }
    if (js.counter == OWN_ID_FROM)
        A7105_WriteID(js.id);
    if (js.counter & 1)
        return ODD_CHANNEL;
    const u8 ch = js.hop_channel;
    js.hop_channel = ch >= HOP_LAST ? HOP_FIRST : static_cast<u8>(ch + 1);
    return ch;
}

u16 joysway_cb()
{
    if (js.counter == COUNTER_WRAP)
        js.counter = 0;
    if (js.tx_power != static_cast<u8>(Model.tx_power))
        apply_power();
    if (js.freq_tune != freq_tune())
        apply_freq_tune();
    const u8 channel = next_channel();
    build_packet();
    A7105_WriteData(js.packet, PACKET_SIZE, channel);
    js.counter++;
    return PACKET_PERIOD;
}

void initialize()
{
    CLOCK_StopTimer();
    js = JoyswayState{};
    js.id = make_id();
    js.hop_channel = HOP_FIRST;
    js.num_channels = static_cast<u8>(PROTOCOL_ClampedNumChannels(MAX_CHANNELS));
    if (!A7105_SetupRetried("Joysway", chip_setup))
        return;
    CLOCK_StartTimer(PACKET_PERIOD, joysway_cb);
}

const char *const *options()
{
    s16 &tune = Model.proto_opts[PROTOOPTS_FREQTUNE];
    if (tune < FREQ_TUNE_MIN || tune > FREQ_TUNE_MAX)
        tune = 0;
    return joysway_opts;
}

}  // namespace

void JOYSWAY_ResetState()
{
    js = JoyswayState{};
}

const void *JOYSWAY_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        initialize();
        return PROTO_Value(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return PROTO_Value(A7105_Reset() ? 1 : -1);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(1);
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(MAX_CHANNELS);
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
