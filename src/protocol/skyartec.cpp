// Skyartec: 7 channels on the CC2500 on one channel fixed by the id, a
// 20-byte packet every 6 ms. Every start binds: one packet in six is a bind
// packet on the shared bind link until 10000 of them have gone.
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

constexpr int MAX_CHANNELS = 7;
constexpr int BIND_SIZE = 12;
constexpr int DATA_SIZE = 20;
constexpr u16 BIND_PACKETS = 10000;
constexpr u16 TICK_PERIOD = 3000;   // us
constexpr u32 START_DELAY = 10000;  // us
constexpr int CYCLE_TICKS = 12;
constexpr int POWER_TICK = 11;

// The bind link: sync word, address and channel all 0x7D.
constexpr u8 BIND_LINK = 0x7D;

// The id's starting value; its bytes also stand in for zero bytes of the id.
constexpr u32 ID_START = 0xB2C54A2F;
// The data link's channel is the id's top byte. CHANNR 250 is 2483.0 MHz
// with this set-up (2433.0 MHz and 200 kHz steps), the last channel inside
// the band, which ends at 2483.5 MHz.
constexpr u32 LAST_CHANNEL = 250;

// 100 % of travel is 640 either side of 640.
constexpr s32 CHANNEL_SPAN = 640;
constexpr s32 CHANNEL_MAX = 2 * CHANNEL_SPAN;

using RegValue = CC2500RegValue;
constexpr RegValue init_regs[] = {
    {CC2500_16_MCSM2, 0x07},    {CC2500_17_MCSM1, 0x30},    {CC2500_1E_WOREVT1, 0x87},
    {CC2500_1F_WOREVT0, 0x6B},  {CC2500_20_WORCTRL, 0xF8},  {CC2500_2A_PTEST, 0x7F},
    {CC2500_2B_AGCTEST, 0x3F},  {CC2500_0B_FSCTRL1, 0x09},  {CC2500_0C_FSCTRL0, 0x00},
    {CC2500_0D_FREQ2, 0x5D},    {CC2500_0E_FREQ1, 0x93},    {CC2500_0F_FREQ0, 0xB1},
    {CC2500_10_MDMCFG4, 0x2D},  {CC2500_11_MDMCFG3, 0x20},  {CC2500_12_MDMCFG2, 0x73},
    {CC2500_13_MDMCFG1, 0x22},  {CC2500_14_MDMCFG0, 0xF8},  {CC2500_0A_CHANNR, 0xCD},
    {CC2500_15_DEVIATN, 0x50},  {CC2500_21_FREND1, 0xB6},   {CC2500_22_FREND0, 0x10},
    {CC2500_18_MCSM0, 0x18},    {CC2500_19_FOCCFG, 0x1D},   {CC2500_1A_BSCFG, 0x1C},
    {CC2500_1B_AGCCTRL2, 0xC7}, {CC2500_1C_AGCCTRL1, 0x00}, {CC2500_1D_AGCCTRL0, 0xB2},
    {CC2500_23_FSCAL3, 0xEA},   {CC2500_24_FSCAL2, 0x0A},   {CC2500_25_FSCAL1, 0x00},
    {CC2500_26_FSCAL0, 0x11},   {CC2500_29_FSTEST, 0x59},   {CC2500_2C_TEST2, 0x88},
    {CC2500_2D_TEST1, 0x31},    {CC2500_2E_TEST0, 0x0B},    {CC2500_07_PKTCTRL1, 0x05},
    {CC2500_08_PKTCTRL0, 0x05}, {CC2500_09_ADDR, 0x43},     {CC2500_06_PKTLEN, 0xFF},
    {CC2500_04_SYNC1, 0x13},    {CC2500_05_SYNC0, 0x18},
};

struct SkyartecState {
    u8 packet[DATA_SIZE];
    u32 id;
    bool started;
    u16 bind_left;
    u8 tick;
};
SkyartecState sk;

u8 id_byte(int n)
{
    return static_cast<u8>(sk.id >> (8 * n));
}

// With a fixed id, from it alone; otherwise from the transmitter's serial
// number. A zero byte of the result takes a byte of the start value into
// the low byte, and the top byte (the channel) is kept inside the band.
u32 derive_id()
{
    u32 id = ID_START;
    if (const u32 f = Model.fixed_id) {
        id ^= f + (f << 16);
    } else {
        u32 state = CC2500MOD_IdState(ID_START, false);
        id ^= rand32_r(&state, 0);
    }
    for (int n = 3; n >= 0; n--) {
        if (!(id & 0xFFu << (8 * n)))
            id |= (ID_START >> (8 * n)) & 0xFF;
    }
    const u32 channel = (id >> 24) % (LAST_CHANNEL + 1);
    return (id & 0x00FFFFFF) | channel << 24;
}

void set_link(u8 sync1, u8 sync0, u8 addr, u8 channel)
{
    CC2500_WriteReg(CC2500_04_SYNC1, sync1);
    CC2500_WriteReg(CC2500_05_SYNC0, sync0);
    CC2500_WriteReg(CC2500_09_ADDR, addr);
    CC2500_WriteReg(CC2500_0A_CHANNR, channel);
}

u8 xor_of(const u8 *p, int from, int to)
{
    u8 x = 0;
    for (int i = from; i <= to; i++)
        x ^= p[i];
    return x;
}

void send_bind_packet()
{
    u8 *p = sk.packet;
    set_link(BIND_LINK, BIND_LINK, BIND_LINK, BIND_LINK);
    p[0] = BIND_SIZE - 1;
    p[1] = BIND_LINK;
    p[2] = 0x01;
    p[3] = 0x01;
    for (int i = 0; i < 4; i++)
        p[4 + i] = id_byte(3 - i);
    p[8] = 0;
    p[9] = 0;
    p[10] = id_byte(2);
    p[11] = xor_of(p, 3, 10);
    CC2500_WriteData(p, BIND_SIZE);
}

// Channels the model does not have are sent centred.
u16 channel_value(int ch, int sent)
{
    if (ch >= sent)
        return CHANNEL_SPAN;
    const s64 v = static_cast<s64>(Channels[ch]) * CHANNEL_SPAN / 10000;
    if (v < -CHANNEL_SPAN)
        return 0;
    return static_cast<u16>(std::min<s64>(v + CHANNEL_SPAN, CHANNEL_MAX));
}

void send_data_packet()
{
    u8 *p = sk.packet;
    set_link(id_byte(0), id_byte(1), id_byte(2), id_byte(3));
    p[0] = DATA_SIZE - 1;
    p[1] = id_byte(2);
    p[2] = 0x01;
    const int sent = PROTOCOL_ClampedNumChannels(MAX_CHANNELS);
    for (int i = 0; i < MAX_CHANNELS; i++) {
        const u16 v = channel_value(i, sent);
        p[3 + 2 * i] = static_cast<u8>(v >> 8);
        p[4 + 2 * i] = static_cast<u8>(v);
    }
    p[17] = xor_of(p, 3, 16);
    p[18] = xor_of(p, 3, 14);
    u8 sum = 0;
    for (int i = 3; i <= 13; i += 2)
        sum = static_cast<u8>(sum + p[i]);
    p[19] = sum;
    CC2500_WriteData(p, DATA_SIZE);
}

u16 skyartec_cb()
{
    if (sk.tick % 2 == 0) {
        if (sk.tick == 0 && sk.bind_left) {
            send_bind_packet();
            if (--sk.bind_left == 0)
                tfp_printf("Done binding\n");
        } else {
            send_data_packet();
        }
    } else {
        CC2500_Strobe(CC2500_SIDLE);
        if (sk.tick == POWER_TICK)
            CC2500_SetPower(Model.tx_power);
    }
    sk.tick = static_cast<u8>((sk.tick + 1) % CYCLE_TICKS);
    return TICK_PERIOD;
}

void initialize()
{
    CLOCK_StopTimer();
    sk = SkyartecState{};
    sk.id = derive_id();
    sk.started = true;
    sk.bind_left = BIND_PACKETS;
    CC2500_Reset();
    CC2500MOD_WriteRegs(init_regs);
    CC2500_SetTxRxMode(TX_EN);
    CC2500_SetPower(Model.tx_power);
    CC2500_Strobe(CC2500_SFTX);
    CC2500_Strobe(CC2500_SFRX);
    CC2500_Strobe(CC2500_SXOFF);
    CC2500_Strobe(CC2500_SIDLE);
    CLOCK_StartTimer(START_DELAY, skyartec_cb);
}

}  // namespace

void SKYARTEC_ResetState()
{
    sk = SkyartecState{};
}

const void *SKYARTEC_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        initialize();
        return PROTO_Value(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return PROTO_Value(CC2500_Reset() ? 1 : -1);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(1);  // every start sends the bind packets
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(MAX_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_Value(sk.started ? sk.id : derive_id());
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_Value(0);
    }
}
