// Bayang: 15-byte XN297 packets (scrambled, software CRC) at 1 Mbit/s over
// four channels, the callback every 450 us and a packet every second call,
// or every fifth with telemetry, whose receive ticks between the packets
// listen for the receiver's voltages and link counters. Binding at every
// start announces the address and the channels on the bind channel.
//
// Bind packet: 0 A4 (A3 with telemetry), 1-5 address, 6-9 the channels,
// 10-11 id or format bytes, 12-13 format bytes, 14 sum of 0-13.
// Data packet: 0 A5 (A6 for X16-AH, IRDRONE), 1 FA, 2-3 switches,
// 4-5 aileron, 6-7 elevator, 8-9 throttle, 10-11 rudder (10 bits each),
// 12-13 format bytes, 14 sum.
// Telemetry packet: 0 85, 3-4 and 5-6 the voltages (11 bits), 7 the
// receiver's lost-packet count / 2, bit 3 of 3 a low-signal flag, 14 sum.
#include <algorithm>
#include <array>

#include "config/model_record.h"
#include "mixer.h"
#include "music.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297.h"
#include "target.h"
#include "telemetry.h"
#include "util.h"

namespace {

constexpr int PACKET_SIZE = 15;
constexpr int CRC_SIZE = 2;
constexpr int MAX_CHANNELS = 12;
constexpr int HOP_CHANNELS = 4;
constexpr u16 BIND_TICKS = 10;
constexpr u32 BIND_ANNOUNCE_MS = 4;
constexpr u32 ID_SEED = 0x5F3A91C7;
constexpr int ADDR_LEN = 5;
constexpr u16 FRAMELOSS_TICKS = 1000;
constexpr s32 VOLT_PRESET = 888;
constexpr s32 FADES_LOW = 100;

// Delays (us).
constexpr u32 START_DELAY = 500;
constexpr u16 TICK = 450;

// Ticks per packet slot.
constexpr u8 BIND_SLOT_MASK = 3;
// Without telemetry a packet goes out every 2 ticks, or 900 us; with it every 5 ticks, or 2250 us.
constexpr u8 DATA_SLOT_MASK = 1;
constexpr u8 TELEM_SLOT = 5;

// The band ends at 2483.5 MHz: channel 83.
constexpr u8 TOP_CHANNEL = 83;

constexpr u8 BIND_CHANNEL = 0;
constexpr u8 BIND_CHANNEL_OTHER = 10;

constexpr u8 PKT_BIND = 0xA4;
constexpr u8 PKT_BIND_TELEM = 0xA3;
constexpr u8 PKT_DATA = 0xA5;
constexpr u8 PKT_DATA_OTHER = 0xA6;
constexpr u8 PKT_TELEMETRY = 0x85;

constexpr u8 STATUS_CLEAR_IRQS = 0x70;
constexpr u8 STATUS_CLEAR_ALL = 0xFF;
constexpr u8 STATUS_RX_DR = 1 << NRF24L01_07_RX_DR;
constexpr u8 CONFIG_XN297 = 0x0E;    // software CRC, powered up, transmitter
constexpr u8 CONFIG_LISTEN = 0x03;   // powered up, receiver

enum { PROTOOPTS_TELEMETRY = 0, PROTOOPTS_FORMAT = 1 };
enum { TELEM_OFF = 0, TELEM_ON = 1 };
enum { FORMAT_REGULAR = 0, FORMAT_X16_AH = 1, FORMAT_IRDRONE = 2 };
constexpr const char *bay_opts[] = {
    "Telemetry", "Off", "On", nullptr,
    "Format", "regular", "X16-AH", "IRDRONE", nullptr,
    nullptr,
};

enum Phase : u8 { BAY_START = 0, BAY_BIND = 1, BAY_DATA = 2 };

constexpr u8 bind_addr[ADDR_LEN] = {0, 0, 0, 0, 0};

struct BayangState {
    // Holds outgoing and received packets in turn, with two bytes more for the CRC.
    u8 packet[PACKET_SIZE + CRC_SIZE];
    u8 txid[3];
    u8 rx_tx_addr[ADDR_LEN];
    u8 rf_channels[HOP_CHANNELS];
    u8 rf_chan;
    u8 bind_chan;
    // Bind ticks that are left.
    u16 counter;
    u8 phase;
    u8 bay_count;
    u8 telemetry;
    u8 tx_power;
    u16 telemetry_count;
    u16 last_telemetry_count;
    u16 loopcount;
};
BayangState bs;

// An unknown stored value counts as regular, so the code that builds the packets meets only these
// three formats.
int format()
{
    const int f = Model.proto_opts[PROTOOPTS_FORMAT];
    return f == FORMAT_X16_AH || f == FORMAT_IRDRONE ? f : static_cast<int>(FORMAT_REGULAR);
}

bool telemetry_option() { return Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEM_ON; }

// Channel n (from 1) above zero; a channel the model does not send is off.
bool on(int n)
{
    return n <= PROTOCOL_ClampedNumChannels(MAX_CHANNELS) && Channels[n - 1] > 0;
}

// The range may run backwards: with 1023 and 0 a full positive channel gives 0. The division cuts
// off the fraction, so the centre is 512 backwards and 511 forwards. The clamp keeps the result
// within ten bits.
u16 scale_channel(int ch, s32 dest_min, s32 dest_max)
{
    const s32 v = std::clamp<s32>(s32{Channels[ch]}, -10000, 10000);
    return static_cast<u16>(dest_min + (v + 10000) * (dest_max - dest_min) / 20000);
}

// A 10-bit stick value in its two bytes.
void put_stick(u8 *p, u16 v)
{
    // The low two bits take bits 8 and 9 of the value, and the upper six repeat its bits 4 to 9:
    // 512 becomes 82 00 and 1023 becomes FF FF.
    p[0] = static_cast<u8>((v >> 8) + ((v >> 2) & 0xFC));
    p[1] = static_cast<u8>(v);
}

u8 sum(const u8 *p)
{
    // Adds bytes 0 to 13 modulo 256. Byte 14, the sum itself, is left out, so the same function
    // serves for sending and for checking.
    u8 s = 0;
    for (int i = 0; i < PACKET_SIZE - 1; i++)
        s = static_cast<u8>(s + p[i]);
    return s;
}

void put_format_tail()
{
    u8 *p = bs.packet;
    switch (format()) {
    case FORMAT_X16_AH:
        p[12] = 0x00;
        p[13] = 0x00;
        break;
    case FORMAT_IRDRONE:
        p[12] = 0xE0;
        p[13] = 0x2E;
        break;
    default:
        p[12] = bs.txid[2];
        p[13] = 0x0A;
        break;
    }
}

void build_bind_packet()
{
    u8 *p = bs.packet;
    p[0] = bs.telemetry ? PKT_BIND_TELEM : PKT_BIND;
    std::copy_n(bs.rx_tx_addr, ADDR_LEN, p + 1);
    std::copy_n(bs.rf_channels, HOP_CHANNELS, p + 6);
    switch (format()) {
    case FORMAT_X16_AH:
        p[10] = 0x00;
        p[11] = 0x00;
        break;
    case FORMAT_IRDRONE:
        p[10] = 0x30;
        p[11] = 0x01;
        break;
    default:
        p[10] = bs.txid[0];
        p[11] = bs.txid[1];
        break;
    }
    put_format_tail();
}

void build_data_packet()
{
    u8 *p = bs.packet;
    p[0] = format() == FORMAT_REGULAR ? PKT_DATA : PKT_DATA_OTHER;
    p[1] = 0xFA;
    // on() counts channels from 1, while scale_channel() below counts from 0.
    p[2] = static_cast<u8>((on(6) ? 0x08 : 0) | (on(9) ? 0x02 : 0) | (on(10) ? 0x01 : 0) | (on(8) ? 0x10 : 0) |
                           (on(7) ? 0x20 : 0));
    p[3] = static_cast<u8>((on(5) ? 0x80 : 0) | (on(11) ? 0x20 : 0) | (on(12) ? 0x04 : 0));
    put_stick(p + 4, scale_channel(0, 1023, 0));
    put_stick(p + 6, scale_channel(1, 0, 1023));
    const u16 throttle = scale_channel(2, 0, 1023);
    // The throttle has a constant 0x7C where the sticks repeat their upper bits: full throttle is
    // 7F FF and none is 7C 00.
    p[8] = static_cast<u8>((throttle >> 8) + 0x7C);
    p[9] = static_cast<u8>(throttle);
    put_stick(p + 10, scale_channel(3, 1023, 0));
    put_format_tail();
}

void send_packet(bool bind)
{
    if (bind)
        build_bind_packet();
    else
        build_data_packet();
    // Comes last, as it covers all the bytes that the two build functions write.
    bs.packet[PACKET_SIZE - 1] = sum(bs.packet);
    u8 channel = bs.bind_chan;
    // Bind packets stay on one channel and leave rf_chan alone, so the data packets start their
    // round at rf_channels[0].
    if (!bind) {
        channel = bs.rf_channels[bs.rf_chan];
        bs.rf_chan = (bs.rf_chan + 1) % HOP_CHANNELS;
    }
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, channel);
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR_IRQS);
    NRF24L01_FlushTx();
    XN297_WritePayload(bs.packet, PACKET_SIZE);
    NRF24L01_SetTxRxMode(TXRX_OFF);
    NRF24L01_SetTxRxMode(TX_EN);
    XN297_Configure(CONFIG_XN297);
    if (bs.telemetry)
        NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_LISTEN);
    // Takes up a power setting changed in the menu while the link runs.
    if (bs.tx_power != Model.tx_power) {
        bs.tx_power = static_cast<u8>(Model.tx_power);
        NRF24L01_SetPower(bs.tx_power);
    }
    tfp_printf("next chan 0x%02x, bind %d, data %02x", channel, bind ? 1 : 0, bs.packet[0]);
    for (int i = 1; i < PACKET_SIZE; i++)
        tfp_printf(" %02x", bs.packet[i]);
    tfp_printf("\n");
}

// ---- Telemetry --------------------------------------------------------------

void store(int id, s32 value)
{
    TELEMETRY_SetValue(id, value);
}

void check_rx()
{
    if (!(NRF24L01_ReadReg(NRF24L01_07_STATUS) & STATUS_RX_DR))
        return;
    // The packet is received into the transmit buffer. That does no harm, since every byte is
    // built anew before the next send.
    u8 *p = bs.packet;
    const bool crc_ok = XN297_ReadPayloadChecked(p, PACKET_SIZE);
    // Done before the packet is judged, so that a bad one is cleared away as well and does not
    // hold up the next.
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR_ALL);
    NRF24L01_FlushRx();
    if (!crc_ok || p[0] != PKT_TELEMETRY || p[PACKET_SIZE - 1] != sum(p))
        return;
    // The low three bits of the first byte go above the second: 03 78 gives 888. Bit 3 is masked
    // off here and read as the signal flag below.
    store(TELEM_DSM_FLOG_VOLT1, (p[3] & 7) << 8 | p[4]);
    store(TELEM_DSM_FLOG_VOLT2, (p[5] & 7) << 8 | p[6]);
    store(TELEM_DSM_FLOG_HOLDS, p[7] * 2);
    store(TELEM_DSM_FLOG_FADESL, (p[3] & 0x08) ? FADES_LOW : 0);
    bs.telemetry_count++;
}

void count_frames()
{
    // The window closes on call 1001, after about 0.45 s of sending and listening ticks.
    if (++bs.loopcount <= FRAMELOSS_TICKS)
        return;
    bs.loopcount = 0;
    // The value is the number of telemetry packets received in the window. It is stored directly,
    // and marked as updated only when it is lower than in the window before.
    Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS] = bs.telemetry_count;
    if (bs.telemetry_count < bs.last_telemetry_count)
        TELEMETRY_SetUpdated(TELEM_DSM_FLOG_FRAMELOSS);
    bs.last_telemetry_count = bs.telemetry_count;
    bs.telemetry_count = 0;
}

// ---- Ids and chip set-up ----------------------------------------------------------

// The generator's state after four more steps.
u32 steps(u32 state)
{
    for (int i = 0; i < 4; i++)
        rand32_r(&state, 0);
    return state;
}

// Mixes in the fixed id, low byte first. An id of 0 skips the loop and gives the same word every
// time, which is also the word current_id() reports then.
u32 first_id_word(u32 fixed_id)
{
    u32 state = ID_SEED;
    if (fixed_id) {
        for (int i = 0; i < 4; i++)
            rand32_r(&state, static_cast<u8>(fixed_id >> (8 * i)));
    }
    return steps(state);
}

// The last channel would lie above the band for most ids: those above it
// take the free place between the second and third instead.
u8 top_channel(u8 c)
{
    // With c = 18 the sum is 82 and stays in the band. With c = 32 it would be 96, so the channel
    // becomes 48, halfway between 32 and 64.
    const u8 top = static_cast<u8>(c + 0x40);
    return top <= TOP_CHANNEL ? top : static_cast<u8>(c + 0x10);
}

void initialize_txid()
{
    // Three words in a row supply the ids: the first gives txid and the first address byte, the
    // second the other four address bytes, the third the channels. They depend on the fixed id
    // alone, so a model keeps its address and channels from one start to the next.
    u32 state = first_id_word(Model.fixed_id);
    bs.txid[0] = static_cast<u8>(state >> 8);
    bs.txid[1] = static_cast<u8>(state >> 16);
    bs.txid[2] = static_cast<u8>(state >> 24);
    bs.rx_tx_addr[0] = static_cast<u8>(state);
    state = steps(state);
    for (int i = 0; i < 4; i++)
        bs.rx_tx_addr[1 + i] = static_cast<u8>(state >> (8 * i));
    state = steps(state);
    // Five random bits give 16...47, which puts the third channel at 48...79 and leaves both
    // within the band.
    const u8 c = static_cast<u8>((state & 0x1F) + 0x10);
    bs.rf_channels[0] = 0;
    bs.rf_channels[1] = c;
    bs.rf_channels[2] = static_cast<u8>(c + 0x20);
    bs.rf_channels[3] = top_channel(c);
}

// Leaves the chip on the bind address; end_bind() later moves it to the address that the bind
// packets announce.
void bay_init()
{
    bs.bind_chan = format() == FORMAT_REGULAR ? BIND_CHANNEL : BIND_CHANNEL_OTHER;
    NRF24L01_Initialize();
    NRF24L01_SetTxRxMode(TX_EN);
    XN297_SetTXAddr(bind_addr, ADDR_LEN);
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    // Automatic acknowledgement is off, and so are the retransmissions further down: each packet
    // is sent once.
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    // The receiver's packets come with their CRC, which is checked here.
    NRF24L01_WriteReg(NRF24L01_11_RX_PW_P0, PACKET_SIZE + CRC_SIZE);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0x00);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    NRF24L01_SetPower(static_cast<u8>(Model.tx_power));
    NRF24L01_Activate(NRF24L01_ACTIVATE_FEATURES);
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x00);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x01);
    NRF24L01_DetectBK2421(1, "");
    NRF24L01_SetTxRxMode(TX_EN);
    // The CRC setting is the XN297 layer's, left by whichever module ran last.
    XN297_Configure(CONFIG_XN297);
}

void end_bind()
{
    // The telemetry comes back on the same address, so both directions are set before the data
    // phase begins.
    XN297_SetTXAddr(bs.rx_tx_addr, ADDR_LEN);
    XN297_SetRXAddr(bs.rx_tx_addr, ADDR_LEN);
    bs.phase = BAY_DATA;
    PROTOCOL_SetBindState(0);
    MUSIC_Play(MUSIC_DONE_BINDING);
}

// Each call is one tick of 450 us, whether it sends, listens or only counts. The slot counter
// decides which of these it is.
u16 bay_callback()
{
    switch (bs.phase) {
    case BAY_START:
        bs.phase = BAY_BIND;
        break;
    case BAY_BIND:
        // One tick per call: a bind packet every fourth.
        if (bs.counter == 0) {
            // The ten ticks sent bind packets at counter 10, 6 and 2. They leave bay_count at 2,
            // so two more ticks pass before the first data packet, or three with telemetry.
            end_bind();
            break;
        }
        if (bs.bay_count == 0)
            send_packet(true);
        bs.bay_count = (bs.bay_count + 1) & BIND_SLOT_MASK;
        bs.counter--;
        break;
    default:  // BAY_DATA
        if (!bs.telemetry) {
            if (bs.bay_count == 0)
                send_packet(false);
            bs.bay_count = (bs.bay_count + 1) & DATA_SLOT_MASK;
            break;
        }
        // Counted on every tick, so the length of the window does not depend on what is received.
        count_frames();
        if (bs.bay_count == 0)
            send_packet(false);
        else
            check_rx();
        bs.bay_count = static_cast<u8>((bs.bay_count + 1) % TELEM_SLOT);
        break;
    }
    return TICK;
}

void initialize()
{
    // The callback uses the state that is cleared next, so the timer has to stop first.
    CLOCK_StopTimer();
    bs = BayangState{};
    bs.tx_power = static_cast<u8>(Model.tx_power);
    bs.counter = BIND_TICKS;
    // Copied once, so a change of the option reaches the packets only with the next start.
    bs.telemetry = telemetry_option() ? 1 : 0;
    if (bs.telemetry) {
        // Both voltages read 888 until the first telemetry packet replaces them.
        store(TELEM_DSM_FLOG_VOLT1, VOLT_PRESET);
        store(TELEM_DSM_FLOG_VOLT2, VOLT_PRESET);
    }
    initialize_txid();
    bay_init();
    bs.phase = BAY_START;
    PROTOCOL_SetBindState(BIND_ANNOUNCE_MS);
    CLOCK_StartTimer(START_DELAY, bay_callback);
}

u32 current_id()
{
    return Model.fixed_id ? Model.fixed_id : first_id_word(0);
}

}  // namespace

void Bayang_ResetState()
{
    bs = BayangState{};
}

const void *Bayang_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    // Both commands do the same, because every start binds; PROTOCMD_CHECK_AUTOBIND reports this
    // with 1.
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        initialize();
        return PROTO_Value(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return PROTO_Value(NRF24L01_Reset() ? 1 : -1);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(1);
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(MAX_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_Value(current_id());
    case PROTOCMD_GETOPTIONS:
        return bay_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(telemetry_option() ? PROTO_TELEM_ON : PROTO_TELEM_OFF);
    case PROTOCMD_TELEMETRYTYPE:
        return PROTO_Value(TELEM_DSM);
    default:
        return PROTO_Value(0);
    }
}
