// J6Pro: 8 channels on the CYRF6936, one 16-byte packet sent on four
// channels 3550 us apart in every frame of 24.55 ms. Binding is a
// handshake: the bind packet, a receive window for the receiver's answer,
// six acknowledgements, then data.
#include <algorithm>
#include <array>
#include <cstring>

#include "config/model_record.h"
#include "mixer.h"
#include "protocol/cyrf_sopcodes.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/cyrf6936.h"
#include "target.h"

namespace {

// Sends the packets from a timer-driven state machine: each callback does one step and returns the
// microseconds until the next. A plain start goes straight to the data states, while binding
// starts at J6_BIND and gets there after the acknowledgements, or as soon as the framework stops
// reporting a bind. Both paths pass through enter_data(), which relies on the id that setup_chip()
// left in js. The callback subtracts J6_CHAN_1 to get the place in the frame, so the bind states
// must stay below it and the four channel states consecutive.
enum J6State : u8 {
    J6_BIND = 0,       // send the bind packet
    J6_BIND_LISTEN,    // open the receive window
    J6_BIND_CHECK,     // look at what came
    J6_BIND_ACK,       // one of the six acknowledgements
    J6_CHAN_1,         // a frame: the packet on each of the four channels
    J6_CHAN_2,
    J6_CHAN_3,
    J6_CHAN_4,
};

constexpr int PACKET_SIZE = CYRF_BUFFER_SIZE;
constexpr int MAX_CHANNELS = 8;  // the receiver takes 12 slots; 9...12 stay unused
constexpr int DEFAULT_CHANNELS = 6;
constexpr int PACKET_SLOTS = 12;
constexpr int MFG_ID_LEN = 6;
constexpr int HOP_SLOTS = 4;  // three channels, the first again
constexpr int HOP_CHANNELS = 3;
constexpr u8 MIN_CHANNEL_SPACE = 5;
constexpr u8 SCAN_MIN = 8;
constexpr u8 SCAN_MAX = 77;

constexpr u8 BIND_CHANNEL = 0x52;
constexpr u8 LISTEN_CHANNEL = 0x53;
constexpr u8 ACK_CHANNEL = 0x54;
constexpr u8 BIND_PACKET_LEN = 9;
constexpr u8 REPLY_LEN = 15;
constexpr u8 REPLY_TYPE = 3;
constexpr u8 ACK_TYPE = 5;
constexpr int ACK_PACKETS = 6;
constexpr u8 BIND_POWER = TXPOWER_150mW;
constexpr u8 RX_IRQ_REPLY = 0x1A;  // receive done, buffer full, SOP found
constexpr u8 RX_GO = 0x80;
constexpr int TX_POLLS = 20;
constexpr u8 TX_IRQ_DONE = 0x02;
constexpr u32 BIND_NO_END = 0xFFFFFFFF;

// Delays (us).
constexpr u16 START_DELAY = 2400;
constexpr u16 BIND_TO_LISTEN = 3000;
constexpr u16 LISTEN_WINDOW = 30000;
constexpr u16 BIND_RETRY = 500;
constexpr u16 FIRST_ACK = 2000;
constexpr u16 ACK_SPACING = 4600;
constexpr u16 CHANNEL_SPACING = 3550;
// Three spacings and this gap make the frame: 3 * 3550 + 13900 = 24550 us.
constexpr u16 FRAME_GAP = 13900;

constexpr u8 data_code[16] = {0x02, 0xF9, 0x93, 0x97, 0x02, 0xFA, 0x5C, 0xE3,
                              0x01, 0x2B, 0xF1, 0xDB, 0x01, 0x32, 0xBE, 0x6F};
constexpr u32 PREAMBLE = 0x333302;

constexpr std::array<CyrfSopCode, 19> make_sopcodes()
{
    std::array<CyrfSopCode, 19> t{};
    for (unsigned i = 0; i < CYRF_SOPCODES.size(); i++)
        t[i] = CYRF_SOPCODES[i];
    // Set after the copy so that row 10 holds this code; rows 11...18 are rows 0...7 with their
    // halves swapped.
    t[10] = {0x82, 0xC7, 0x90, 0x36, 0x21, 0x03, 0xFF, 0x17};
    for (unsigned i = 0; i < 8; i++)
        t[11 + i] = CYRF_SwapSopHalves(CYRF_SOPCODES[i]);
    return t;
}
constexpr std::array<CyrfSopCode, 19> sopcodes = make_sopcodes();
constexpr CyrfSopCode bind_sop_code = CYRF_SwapSopHalves(CYRF_SOPCODES[8]);
static_assert(bind_sop_code[0] == 0x62 && bind_sop_code[7] == 0x49);

struct RegValue {
    u8 reg;
    u8 value;
};
constexpr RegValue init_regs[] = {
    {CYRF_28_CLK_EN, 0x02},        {CYRF_32_AUTO_CAL_TIME, 0x3C}, {CYRF_35_AUTOCAL_OFFSET, 0x14},
    {CYRF_1C_TX_OFFSET_MSB, 0x05}, {CYRF_1B_TX_OFFSET_LSB, 0x55}, {CYRF_06_RX_CFG, 0x4A},
    {CYRF_03_TX_CFG, 0x2F},        {CYRF_12_DATA64_THOLD, 0x0E},  {CYRF_10_FRAMING_CFG, 0xEE},
    {CYRF_1F_TX_OVERRIDE, 0x00},   {CYRF_1E_RX_OVERRIDE, 0x00},
};

struct J6ProState {
    u8 state;  // J6State
    u8 packet[PACKET_SIZE];
    u8 radio_ch[HOP_SLOTS];
    u8 mfg[MFG_ID_LEN];
    u8 acks_sent;
    u8 num_channels;
};
J6ProState js;

void cyrf_init()
{
    for (const RegValue &r : init_regs)
        CYRF_WriteRegister(r.reg, r.value);
    CYRF_ConfigDataCode(data_code, sizeof(data_code));
    CYRF_WritePreamble(PREAMBLE);
    CYRF_GetMfgData(js.mfg);
    // Mixes the fixed id into the first four bytes, lowest byte first; a fixed id of 0 leaves the
    // chip's own id unchanged.
    for (int i = 0; i < 4; i++)
        js.mfg[i] ^= static_cast<u8>(Model.fixed_id >> (8 * i));
}

void choose_channels()
{
    CYRF_FindBestChannels(js.radio_ch, HOP_CHANNELS, MIN_CHANNEL_SPACE, SCAN_MIN, SCAN_MAX);
    js.radio_ch[3] = js.radio_ch[0];
}

// The sums wrap at 8 bits. With m[1] = 0xF0, m[5] = 0x20 and m[4] = 0x01 the low byte is 0x10F cut
// to 0x0F.
u16 crc_seed()
{
    const u8 *m = js.mfg;
    const u8 high = static_cast<u8>(m[2] + m[3] + m[5] - m[4]);
    const u8 low = static_cast<u8>(m[1] + m[5] - m[4]);
    return static_cast<u16>(high << 8 | low);
}

unsigned sop_row()
{
    const u8 *m = js.mfg;
    // The sum is cut to a byte before the modulo, which changes the row: a sum of 260 becomes 4
    // and gives row 4, not 260 % 19 = 13.
    return static_cast<u8>(m[0] + m[1] + m[2] + m[3] - m[5]) % sopcodes.size();
}

// The link the receiver listens on once bound; the channels were chosen
// at initialisation (the scan takes too long for the tick).
void enter_data()
{
    CYRF_SetTxRxMode(TX_EN);
    CYRF_ConfigSOPCode(sopcodes[sop_row()].data());
    CYRF_ConfigCRCSeed(crc_seed());
    js.state = J6_CHAN_1;
}

// The bind state is cleared first, then the bind code and the zero CRC seed are replaced by those
// derived from the id.
void leave_binding()
{
    PROTOCOL_SetBindState(0);
    enter_data();
}

void build_data_packet()
{
    u8 *p = js.packet;
    p[0] = 0xAA;
    u32 high = 0;
    for (int i = 0; i < PACKET_SLOTS; i++) {
        if (i >= MAX_CHANNELS) {
            // An unused slot reads as 0x0FF: low byte 0xFF, and its two bits in `high` stay 0.
            p[1 + i] = 0xFF;
            continue;
        }
        // A channel the model does not have is sent centred.
        const s64 value = i < js.num_channels ? Channels[i] : 0;
        // Full throw is 10000: -10000 gives field 0, 0 gives 512, and 10000 gives 1024, which is
        // cut to 1023 to fit 10 bits. The 64-bit value keeps the product from overflowing.
        const s64 v = value * 512 / 10000;
        const u32 field = static_cast<u32>(v < -512 ? 0 : std::min<s64>(v + 512, 1023));
        p[1 + i] = static_cast<u8>(field);
        // The top two bits of slot i go to bits 2i and 2i+1, so twelve slots fill the 24 bits of
        // bytes 13...15. A centred channel 0 (512) puts 0 in p[1] and adds 2 here.
        high |= ((field >> 8) & 3) << (2 * i);
    }
    p[13] = static_cast<u8>(high);
    p[14] = static_cast<u8>(high >> 8);
    p[15] = static_cast<u8>(high >> 16);
}

void send_bind_packet()
{
    u8 *p = js.packet;
    p[0] = 0x01;
    p[1] = 0x01;
    p[2] = 0x56;
    std::memcpy(p + 3, js.mfg, MFG_ID_LEN);
    CYRF_SetTxRxMode(TX_EN);
    CYRF_ConfigRFChannel(BIND_CHANNEL);
    CYRF_WriteDataPacketLen(p, BIND_PACKET_LEN);
}

// Needs all three status bits, both lengths equal to 15, the reply type and our own id in bytes
// 3...8. The reply overwrites js.packet, which is where the acknowledgement is taken from.
bool reply_accepted()
{
    if ((CYRF_ReadRegister(CYRF_07_RX_IRQ_STATUS) & RX_IRQ_REPLY) != RX_IRQ_REPLY)
        return false;
    if (CYRF_ReadRegister(CYRF_09_RX_COUNT) != REPLY_LEN || CYRF_ReadRegister(CYRF_0A_RX_LENGTH) != REPLY_LEN)
        return false;
    CYRF_ReadDataPacketLen(js.packet, REPLY_LEN);
    return js.packet[0] == REPLY_TYPE && std::memcmp(js.packet + 3, js.mfg, MFG_ID_LEN) == 0;
}

// Gives up after 20 reads, so a chip that never reports the end of sending cannot hold up the
// callback; the listen step goes on either way.
void poll_tx_done()
{
    for (int i = 0; i < TX_POLLS; i++) {
        if (CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS) & TX_IRQ_DONE)
            break;
    }
}

u16 bind_step()
{
    switch (js.state) {
    case J6_BIND:
        send_bind_packet();
        js.state = J6_BIND_LISTEN;
        return BIND_TO_LISTEN;
    case J6_BIND_LISTEN:
        poll_tx_done();
        CYRF_ConfigRFChannel(LISTEN_CHANNEL);
        CYRF_SetTxRxMode(RX_EN);
        CYRF_WriteRegister(CYRF_05_RX_CTRL, RX_GO);
        js.state = J6_BIND_CHECK;
        return LISTEN_WINDOW;
    case J6_BIND_CHECK:
        if (!reply_accepted()) {
            // Without a valid reply the round starts over, 3000 + 30000 + 500 = 33500 us after the
            // last bind packet; send_bind_packet() fills its nine bytes again.
            js.state = J6_BIND;
            return BIND_RETRY;
        }
        // The acknowledgement is the receiver's own reply with only the type byte changed, so
        // js.packet must stay untouched until the sixth one is sent.
        js.packet[0] = ACK_TYPE;
        js.acks_sent = 0;
        CYRF_SetTxRxMode(TX_EN);
        CYRF_ConfigRFChannel(ACK_CHANNEL);
        js.state = J6_BIND_ACK;
        return FIRST_ACK;
    default:  // J6_BIND_ACK
        CYRF_WriteDataPacketLen(js.packet, REPLY_LEN);
        // The sixth acknowledgement ends the bind phase.
        if (++js.acks_sent == ACK_PACKETS)
            leave_binding();
        // Also the wait after the sixth one: the first data packet follows 4600 us later.
        return ACK_SPACING;
    }
}

u16 j6pro_cb()
{
    // When binding has ended from outside, enter_data() sets J6_CHAN_1 and the call falls through
    // to send the first data packet at once.
    if (js.state < J6_CHAN_1) {
        // The dialog's OK: the receiver is left unbound, data from now on.
        if (!PROTOCOL_Binding())
            enter_data();
        else
            return bind_step();
    }
    const u8 slot = static_cast<u8>(js.state - J6_CHAN_1);
    // Power and channels are taken once per frame, so all four hops carry the same packet. This
    // also replaces the bind power on the first data frame.
    if (slot == 0) {
        CYRF_SetPower(static_cast<u8>(Model.tx_power));
        build_data_packet();
    }
    CYRF_ConfigRFChannel(js.radio_ch[slot]);
    CYRF_WriteDataPacket(js.packet);
    if (slot + 1 < HOP_SLOTS) {
        js.state++;
        return CHANNEL_SPACING;
    }
    js.state = J6_CHAN_1;
    return FRAME_GAP;
}

void setup_chip()
{
    // The timer stops before js is cleared, so that no callback works on half-set state. The
    // channel count and the id are filled in after the clearing, which would wipe them.
    CLOCK_StopTimer();
    js = J6ProState{};
    js.num_channels = static_cast<u8>(PROTOCOL_ClampedNumChannels(MAX_CHANNELS));
    CYRF_Reset();
    cyrf_init();
    choose_channels();
}

void initialize()
{
    setup_chip();
    enter_data();
    CLOCK_StartTimer(START_DELAY, j6pro_cb);
}

// Sets the bind code and seed after setup_chip(), which resets the chip. The bind state is given
// no time limit of its own; leave_binding() ends it.
void bind()
{
    setup_chip();
    CYRF_SetPower(BIND_POWER);
    CYRF_ConfigSOPCode(bind_sop_code.data());
    CYRF_ConfigCRCSeed(0);
    js.state = J6_BIND;
    PROTOCOL_SetBindState(BIND_NO_END);
    CLOCK_StartTimer(START_DELAY, j6pro_cb);
}

}  // namespace

// Clears only the variables; neither the timer nor the chip is touched.
void J6PRO_ResetState()
{
    js = J6ProState{};
}

const void *J6PRO_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        initialize();
        return PROTO_Value(0);
    case PROTOCMD_BIND:
        bind();
        return PROTO_Value(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        // Stopped before the chip is reset, so no callback writes to it afterwards. The result is
        // 1 when the reset succeeds and -1 when it fails.
        CLOCK_StopTimer();
        return PROTO_Value(CYRF_Reset() ? 1 : -1);
    case PROTOCMD_NUMCHAN:
        return PROTO_Value(MAX_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(DEFAULT_CHANNELS);
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(PROTO_TELEM_UNSUPPORTED);
    default:
        // This also answers the autobind query, so the module does not ask to bind on load, and
        // the options query, where 0 is a null list.
        return PROTO_Value(0);
    }
}
