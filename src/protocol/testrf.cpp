// RF test: keys one of the four transceivers with a 16-byte packet whose
// first byte counts, on a chosen channel, at a chosen power and rate, so
// that a chip and its antenna can be checked with a spectrum analyser.
#include <algorithm>

#include "config/model_record.h"
#include "config/tx.h"
#include "protocol/a7105_setup.h"
#include "protocol/cyrf_sopcodes.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/a7105.h"
#include "protocol/spi/cc2500.h"
#include "protocol/spi/cyrf6936.h"
#include "protocol/spi/nrf24l01.h"
#include "target.h"

namespace {

// TESTRF_Cmds passes INIT, BIND and SETOPTIONS to initialize, which stops the timer, resets the
// enabled chips, corrects the model's options and copies them into the shared state ts. It then
// sets up the chosen chip and starts the timer. testrf_cb sends one packet per call from ts alone,
// so a changed option takes effect only through another initialize. If the chosen chip is not
// enabled or the A7105 fails to calibrate, the timer stays stopped and nothing is sent.
constexpr int PACKET_SIZE = 16;
constexpr int CHANNELS = 12;
constexpr int DEFAULT_CHANNELS = 6;
constexpr u16 START_DELAY = 20000;  // us
constexpr u16 US_PER_MS = 1000;

enum { OPT_RADIO = 0, OPT_POWER = 1, OPT_CHANNEL = 2, OPT_RATE = 3 };
constexpr s16 POWER_MIN = TXPOWER_100uW;
constexpr s16 POWER_MAX = TXPOWER_150mW;
constexpr s16 CHANNEL_MIN = 1;
constexpr s16 CHANNEL_MAX = 85;
// The CYRF6936 and the NRF24L01 count 1 MHz from 2400: the band ends at 83.
constexpr s16 CHANNEL_MAX_2483 = 83;
constexpr s16 RATE_MIN = 5;  // ms
constexpr s16 RATE_MAX = 50;
static_assert(RATE_MAX * US_PER_MS <= 0xFFFF, "the callback's delay is a u16");

// The option value is used directly as a module index, so the radio names must keep the order of
// those indices. The numbers repeat the limits above as text and have to change with them.
constexpr const char *testrf_opts[] = {
    "Radio",      "CYRF6936", "A7105", "CC2500", "NRF24L01", nullptr,
    "Tx Power",   "0",        "7",     nullptr,
    "RF Channel", "1",        "85",    nullptr,
    "Rate(ms)",   "5",        "50",    nullptr,
    nullptr,
};

struct RegValue {
    u8 reg;
    u8 value;
};

// Written from first to last, and the order counts: register 0x0F appears twice and ends with the
// later value.
constexpr RegValue cyrf_regs[] = {
    {0x1D, 0x38}, {0x03, 0x08}, {0x06, 0x4A}, {0x0B, 0x00}, {0x10, 0xA4}, {0x11, 0x05}, {0x12, 0x0E},
    {0x1B, 0x55}, {0x1C, 0x05}, {0x32, 0x3C}, {0x35, 0x14}, {0x39, 0x01}, {0x1E, 0x10}, {0x1F, 0x00},
    {0x01, 0x10}, {0x0F, 0x10}, {0x27, 0x02}, {0x28, 0x02}, {0x0F, 0x28},
};

constexpr u8 A7105_VCO_SBCAL_I_SET = 0x08;

// The entry for 0x0A, the channel register, is only a start value; setup_cc2500 writes the chosen
// channel over it.
constexpr RegValue cc2500_regs[] = {
    {0x16, 0x07}, {0x17, 0x30}, {0x1E, 0x87}, {0x1F, 0x6B}, {0x20, 0xF8}, {0x2A, 0x7F}, {0x2B, 0x3F},
    {0x0B, 0x09}, {0x0C, 0x00}, {0x0D, 0x5D}, {0x0E, 0x93}, {0x0F, 0xB1}, {0x10, 0x2D}, {0x11, 0x20},
    {0x12, 0x73}, {0x13, 0x22}, {0x14, 0xF8}, {0x0A, 0xCD}, {0x15, 0x50}, {0x21, 0xB6}, {0x22, 0x10},
    {0x18, 0x18}, {0x19, 0x1D}, {0x1A, 0x1C}, {0x1B, 0xC7}, {0x1C, 0x00}, {0x1D, 0xB2}, {0x23, 0xEA},
    {0x24, 0x0A}, {0x25, 0x00}, {0x26, 0x11}, {0x29, 0x59}, {0x2C, 0x88}, {0x2D, 0x31}, {0x2E, 0x0B},
    {0x07, 0x05}, {0x08, 0x05}, {0x09, 0x43}, {0x06, 0xFF}, {0x04, 0x13}, {0x05, 0x18},
};
static_assert(std::size(cc2500_regs) == 41);
constexpr u8 CC2500_CHANNR = 0x0A;
constexpr u8 CC2500_SFTX = 0x3B;
constexpr u8 CC2500_SFRX = 0x3A;
constexpr u8 CC2500_SXOFF = 0x32;
constexpr u8 CC2500_SIDLE = 0x36;

constexpr RegValue nrf_regs[] = {
    {0x00, 0x0A}, {0x01, 0x3F}, {0x02, 0x3F}, {0x03, 0x03}, {0x04, 0x1A}, {0x07, 0x70},
    {0x0C, 0xC3}, {0x0D, 0xC4}, {0x0E, 0xC5}, {0x0F, 0xC6}, {0x11, 0x10}, {0x12, 0x10},
    {0x13, 0x10}, {0x14, 0x10}, {0x15, 0x10}, {0x16, 0x10}, {0x17, 0x00}, {0x1C, 0x3F},
};
static_assert(std::size(nrf_regs) == 18);
constexpr u8 NRF_DYNPD_ALL = 0x3F;
constexpr u8 NRF_FEATURE_ALL = 0x07;
constexpr u8 NRF_STATUS_CLEAR_TX = 0x30;
constexpr int NRF_BANK1_SET = 1;

struct TestRfState {
    // Only the first byte is changed here; the others stay zero from initialize.
    u8 packet[PACKET_SIZE];
    u8 radio;    // the chip's module index
    u8 power;    // TxPower
    u8 channel;  // within the chip's band
    u8 rate_ms;
};
TestRfState ts;

// Each option within its range: a model that used another protocol holds
// zeros or anything else here.
void normalise_options()
{
    // Corrects the model itself, not a copy, so the menu and the test see the same values. An
    // unknown radio falls back to the first one, while numbers move to the nearest limit: a rate
    // of 0 becomes 5 and a channel of 200 becomes 85.
    s16 *o = Model.proto_opts;
    if (o[OPT_RADIO] < CYRF6936 || o[OPT_RADIO] > NRF24L01)
        o[OPT_RADIO] = CYRF6936;
    o[OPT_POWER] = std::clamp(o[OPT_POWER], POWER_MIN, POWER_MAX);
    o[OPT_CHANNEL] = std::clamp(o[OPT_CHANNEL], CHANNEL_MIN, CHANNEL_MAX);
    o[OPT_RATE] = std::clamp(o[OPT_RATE], RATE_MIN, RATE_MAX);
}

void apply_power()
{
    switch (ts.radio) {
    case CYRF6936: CYRF_SetPower(ts.power); break;
    case A7105: A7105_SetPower(ts.power); break;
    case CC2500: CC2500_SetPower(ts.power); break;
    default: NRF24L01_SetPower(ts.power); break;
    }
}

void setup_cyrf6936()
{
    for (const RegValue &r : cyrf_regs)
        CYRF_WriteRegister(r.reg, r.value);
    CYRF_ConfigRFChannel(ts.channel);
    CYRF_ConfigCRCSeed(0);
    CYRF_ConfigSOPCode(CYRF_SOPCODES[0].data());
    CYRF_SetTxRxMode(TX_EN);
}

bool setup_a7105()
{
    A7105_WriteID(A7105_SETUP_ID);
    A7105_WriteTable(A7105_FLYSKY_REGS);
    A7105_Strobe(A7105_STANDBY);
    // Without a successful calibration the caller must not start the timer. The channel is not set
    // in this function because testrf_cb passes it with every packet.
    if (!A7105_Calibrate())
        return false;
    A7105_WriteReg(A7105_25_VCO_SBCAL_I, A7105_VCO_SBCAL_I_SET);
    A7105_SetTxRxMode(TX_EN);
    A7105_Strobe(A7105_STANDBY);
    return true;
}

void setup_cc2500()
{
    for (const RegValue &r : cc2500_regs)
        CC2500_WriteReg(r.reg, r.value);
    // Has to follow the table, which would otherwise put its own channel back.
    CC2500_WriteReg(CC2500_CHANNR, ts.channel);
    CC2500_SetTxRxMode(TX_EN);
    CC2500_SetPower(ts.power);
    // Both FIFOs are flushed and the idle strobe comes last, so the chip waits in idle for the
    // first packet.
    for (u8 strobe : {CC2500_SFTX, CC2500_SFRX, CC2500_SXOFF, CC2500_SIDLE})
        CC2500_Strobe(strobe);
}

void setup_nrf24l01()
{
    NRF24L01_Initialize();
    for (const RegValue &r : nrf_regs)
        NRF24L01_WriteReg(r.reg, r.value);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    // An NRF24L01 without the plus opens DYNPD and FEATURE only after ACTIVATE, so DYNPD, though
    // already in the table, is written again below.
    NRF24L01_Activate(NRF24L01_ACTIVATE_FEATURES);
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, NRF_DYNPD_ALL);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, NRF_FEATURE_ALL);
    NRF24L01_DetectBK2421(NRF_BANK1_SET, nullptr);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, ts.channel);
    NRF24L01_SetPower(ts.power);
    NRF24L01_SetTxRxMode(TX_EN);
}

bool enabled(int module)
{
    // Port 0 marks a module that is not enabled.
    return Transmitter.module_enable[module].port != 0;
}

void reset_enabled_chips()
{
    // All enabled chips are reset, not just the chosen one, so a radio used before the option
    // changed does not stay as the last test left it.
    if (enabled(CYRF6936))
        CYRF_Reset();
    if (enabled(NRF24L01))
        NRF24L01_Reset();
    if (enabled(A7105))
        A7105_Reset();
    if (enabled(CC2500))
        CC2500_Reset();
}

u16 testrf_cb()
{
    // Starts from 0, so the first packet carries 1; after 255 the byte wraps to 0.
    ts.packet[0]++;
    // The first packet and every 256th.
    if (ts.packet[0] == 1)
        apply_power();
    switch (ts.radio) {
    case CYRF6936:
        CYRF_WriteDataPacketLen(ts.packet, PACKET_SIZE);
        break;
    case A7105:
        A7105_WriteData(ts.packet, PACKET_SIZE, ts.channel);
        break;
    case CC2500:
        CC2500_WriteData(ts.packet, PACKET_SIZE);
        break;
    default:
        NRF24L01_WriteReg(NRF24L01_07_STATUS, NRF_STATUS_CLEAR_TX);
        // Removes a packet that was not sent, so the FIFO cannot fill up with old ones.
        NRF24L01_FlushTx();
        NRF24L01_WritePayload(ts.packet, PACKET_SIZE);
        break;
    }
    // Milliseconds to microseconds: the longest rate, 50, gives 50000, which still fits the u16.
    return static_cast<u16>(ts.rate_ms * US_PER_MS);
}

void initialize()
{
    CLOCK_StopTimer();
    ts = TestRfState{};
    reset_enabled_chips();
    normalise_options();
    const s16 *o = Model.proto_opts;
    ts.radio = static_cast<u8>(o[OPT_RADIO]);
    // Leaves with the timer stopped, before any setup function touches a chip that is not there.
    if (!enabled(ts.radio))
        return;
    ts.power = static_cast<u8>(o[OPT_POWER]);
    const bool mhz_steps = ts.radio == CYRF6936 || ts.radio == NRF24L01;
    // An option of 85 becomes 83 on the CYRF6936 and the NRF24L01 and stays 85 on the other two.
    // Only ts is limited; the model keeps 85 for a later change of radio.
    ts.channel = static_cast<u8>(std::min(o[OPT_CHANNEL], mhz_steps ? CHANNEL_MAX_2483 : CHANNEL_MAX));
    ts.rate_ms = static_cast<u8>(o[OPT_RATE]);
    tfp_printf("TestRF: Proto: %d\n", ts.radio);
    switch (ts.radio) {
    case CYRF6936:
        setup_cyrf6936();
        break;
    case A7105:
        if (!setup_a7105()) {
            tfp_printf("TestRF: A7105 calibration failed, no test\n");
            return;
        }
        break;
    case CC2500:
        setup_cc2500();
        break;
    default:
        setup_nrf24l01();
        break;
    }
    // Reached only when the setup is complete, since the callback writes to the chip from its
    // first call.
    CLOCK_StartTimer(START_DELAY, testrf_cb);
}

}  // namespace

void TESTRF_ResetState()
{
    // Clears the variables only and does not stop a running timer.
    ts = TestRfState{};
}

const void *TESTRF_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
    // New options restart the whole test, including the packet counter.
    case PROTOCMD_SETOPTIONS:
        initialize();
        return PROTO_Value(0);
    case PROTOCMD_DEINIT:
        // Stopped before the chips are reset, so that no callback can key one again.
        CLOCK_StopTimer();
        reset_enabled_chips();
        return PROTO_Value(0);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(1);
    case PROTOCMD_NUMCHAN:
        return PROTO_Value(CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(DEFAULT_CHANNELS);
    case PROTOCMD_GETOPTIONS:
        // Corrected before the menu shows them, as the model may still hold another protocol's
        // values.
        normalise_options();
        return testrf_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_Value(0);
    }
}
