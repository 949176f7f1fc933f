// FrSky X: up to 16 channels on the CC2500, two alternating packets of 8,
// 47 hopping channels stepped by a transmitter-specific skip, failsafe values
// sent in a periodic cycle, and a reply after every packet carrying the
// receiver's link values and a sequenced stream of sensor frames, which can
// be echoed to the serial port.
#include <algorithm>
#include <array>

#include "audio.h"
#include "config/model_record.h"
#include "config/tx.h"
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

// The values 0 to 49 are bind packets, counted by the state itself, which then runs on into
// FRSKY_BIND_DONE and the data states by increments. The numbers must therefore stay consecutive.
// Fifty packets of 9 ms make binding last 450 ms.
enum FrskyState : u8 {
    FRSKY_BIND = 0,
    FRSKY_BIND_DONE = 50,
    FRSKY_DATA1 = 51,
    FRSKY_DATA2,
    FRSKY_DATA3,
    FRSKY_DATA4,
    FRSKY_DATA5,
};

// The callback's delays in units of 100 us, the unit the radio's timing is
// laid out in (one data cycle and one bind packet are 90 of them, 9 ms);
// DELAY_US turns them into the timer's microseconds where they are returned.
constexpr u16 BIND_PACKET_UNITS = 90;
constexpr u16 BIND_DONE_UNITS = 1;
constexpr u16 DATA_SEND_UNITS = 52;
constexpr u16 DATA_TO_RX_UNITS = 2;
constexpr u16 DATA_RX_UNITS = 31;
constexpr u16 DATA_READ_UNITS = 5;
static_assert(DATA_SEND_UNITS + DATA_TO_RX_UNITS + DATA_RX_UNITS + DATA_READ_UNITS == BIND_PACKET_UNITS);
constexpr u16 DELAY_US(u16 units) { return static_cast<u16>(units * 100); }
// The first callback after the start, in microseconds.
constexpr unsigned START_US = 100;
// chip_init waits this long for each of 48 channels, 43.2 ms in total, which is why the timer is
// started after it.
constexpr u32 CALIBRATION_US = 900;

constexpr int MAX_CHANNELS = 16;
constexpr int DEFAULT_CHANNELS = 8;
constexpr int HOP_CHANNELS = 47;
constexpr int BIND_CAL = 47;  // calData entry of channel 0, the bind channel
constexpr int PACKET_FCC = 30;
constexpr int PACKET_EU = 33;
constexpr int PACKET_MAX = PACKET_EU;
constexpr u8 BIND_ADDRESS = 0x03;
constexpr int FAILSAFE_INTERVAL = 64;  // data packets between failsafe cycles
// Bit 4 marks a running failsafe cycle; the low four bits step by 2 with each failsafe channel.
constexpr u8 FS_ACTIVE = 0x10;
// Ordinary sequence numbers are 0 to 3, so 8 can't be mistaken for one, and its low two bits are
// 0, the number expected first after a resync.
constexpr u8 SEQ_RESYNC = 8;

constexpr int REPLY_LEN = 17;  // 15 bytes and the chip's RSSI and LQI
constexpr u8 REPLY_TYPE = 0x0E;
// A reply has room for bytes 7 to 12 between the length at 6 and the checksum at 13.
constexpr int MAX_CHUNK = 6;
constexpr u8 TELEM_TYPE_SPORT = 0x10;
constexpr int SPORT_FRAME = 8;
constexpr int SPORT_OUT_LEN = SPORT_FRAME + 2;
constexpr u32 SPORT_BPS = 57600;
constexpr u8 SPORT_START = 0x7E;
constexpr u8 SPORT_ESCAPE = 0x7D;
constexpr u8 SPORT_XOR = 0x20;

// Start of the id generator: any constant, but a new one re-binds every receiver.
constexpr u32 ID_SEED = 0x5A3C9E71;
constexpr int CHANSKIP_TRIES = 64;

// Channel word: +-100 % is 1024 +- 751; bit 11 marks channels 9-16.
constexpr s64 WORD_SPAN = 751;
constexpr int WORD_CENTRE = 1024;
constexpr int WORD_MIN = 1;
constexpr int WORD_MAX = 2046;
constexpr int WORD_UPPER = 2048;
// An RSSI of 75 gives the word 1575; from 98 up the product passes WORD_MAX and is clamped.
constexpr int RSSI_WORD_SCALE = 21;

// These index both Model.proto_opts and the groups of frskyx_opts, so the order here and the order
// of the strings must change together.
enum {
    PROTO_OPTS_FAILSAFE = 0,
    PROTO_OPTS_AD2GAIN = 1,
    PROTO_OPTS_FREQFINE = 2,
    PROTO_OPTS_FORMAT = 3,
    PROTO_OPTS_RSSICHAN = 4,
    PROTO_OPTS_SPORTOUT = 5,
};
enum { FAILSAFE_HOLD = 0, FAILSAFE_NOPULSE = 1, FAILSAFE_RX = 2 };
enum { FORMAT_FCC = 0, FORMAT_EU = 1 };
constexpr s16 AD2GAIN_DEFAULT = 100;
constexpr s16 AD2GAIN_MAX = 2000;
constexpr s16 FREQFINE_MAX = 127;

constexpr const char *frskyx_opts[] = {
    "Failsafe",   "Hold",     "NoPulse", "RX",     nullptr,
    "AD2GAIN",    "0",        "2000",    "655361", nullptr,
    "Freq-Fine",  "-127",     "127",     nullptr,
    "Format",     "FCC",      "EU",      nullptr,
    "RSSIChan",   "None",     "LastChan", nullptr,
    "S.PORT Out", "Disabled", "Enabled", nullptr,
    nullptr,
};

// The first 47 entries are the hopping channels. The last three are never hopped to, but they fill
// the tenth group of five in the bind packets.
constexpr u8 hop_data[50] = {
    2,   212, 187, 162, 137, 112, 87,  62,  37,  12,  222, 197, 172, 147, 122, 97,  72,
    47,  22,  232, 207, 182, 157, 132, 107, 82,  57,  32,  7,   217, 192, 167, 142, 117,
    92,  67,  42,  17,  227, 202, 177, 152, 127, 102, 77,  52,  27,  0,   29,  3,
};

struct RegValue {
    u8 reg;
    u8 fcc;
    u8 eu;
};
// The format option picks the column. The 0 for FSCTRL0 is a placeholder that chip_init overwrites
// with the fine tuning, and initialize_data later replaces MCSM0 and PKTCTRL1.
constexpr RegValue init_data[] = {
    {CC2500_02_IOCFG0, 0x06, 0x06},   {CC2500_00_IOCFG2, 0x06, 0x06},   {CC2500_17_MCSM1, 0x0C, 0x0E},
    {CC2500_18_MCSM0, 0x18, 0x18},    {CC2500_06_PKTLEN, 0x1E, 0x23},   {CC2500_07_PKTCTRL1, 0x04, 0x04},
    {CC2500_08_PKTCTRL0, 0x01, 0x01}, {CC2500_3E_PATABLE, 0xFF, 0xFF},  {CC2500_0B_FSCTRL1, 0x0A, 0x08},
    {CC2500_0C_FSCTRL0, 0x00, 0x00},  {CC2500_0D_FREQ2, 0x5C, 0x5C},    {CC2500_0E_FREQ1, 0x76, 0x80},
    {CC2500_0F_FREQ0, 0x27, 0x00},    {CC2500_10_MDMCFG4, 0x7B, 0x7B},  {CC2500_11_MDMCFG3, 0x61, 0xF8},
    {CC2500_12_MDMCFG2, 0x13, 0x03},  {CC2500_13_MDMCFG1, 0x23, 0x23},  {CC2500_14_MDMCFG0, 0x7A, 0x7A},
    {CC2500_15_DEVIATN, 0x51, 0x53},
};
constexpr CC2500RegValue init_data_shared[] = {
    {CC2500_19_FOCCFG, 0x16},   {CC2500_1A_BSCFG, 0x6C},   {CC2500_1B_AGCCTRL2, 0x43}, {CC2500_1C_AGCCTRL1, 0x40},
    {CC2500_1D_AGCCTRL0, 0x91}, {CC2500_21_FREND1, 0x56},  {CC2500_22_FREND0, 0x10},   {CC2500_23_FSCAL3, 0xA9},
    {CC2500_24_FSCAL2, 0x0A},   {CC2500_25_FSCAL1, 0x00},  {CC2500_26_FSCAL0, 0x11},   {CC2500_29_FSTEST, 0x59},
    {CC2500_2C_TEST2, 0x88},    {CC2500_2D_TEST1, 0x31},   {CC2500_2E_TEST0, 0x0B},    {CC2500_03_FIFOTHR, 0x07},
    {CC2500_09_ADDR, 0x00},
};

// The reflected CRC-CCITT table (polynomial 0x8408).
constexpr std::array<u16, 256> make_crc_table()
{
    std::array<u16, 256> t{};
    for (unsigned i = 0; i < 256; i++) {
        unsigned c = i;
        for (int b = 0; b < 8; b++)
            c = (c & 1) ? (c >> 1) ^ 0x8408 : c >> 1;
        t[i] = static_cast<u16>(c);
    }
    return t;
}
constexpr std::array<u16, 256> CRCTable = make_crc_table();
static_assert(CRCTable[1] == 0x1189 && CRCTable[2] == 0x2312 && CRCTable[3] == 0x329B);

// The register shifts left although the table is the reflected one, so a stock CRC-CCITT routine
// gives other results and can't replace this. It starts from 0 and serves sent packets and replies
// alike.
constexpr u16 crc(const u8 *data, int len)
{
    u16 c = 0;
    for (int i = 0; i < len; i++)
        c = static_cast<u16>((c << 8) ^ CRCTable[((c >> 8) ^ data[i]) & 0xFF]);
    return c;
}

// Check byte of a serial frame over its bytes 2-7.
constexpr u8 sport_check(const u8 *frame)
{
    unsigned c = 0;
    for (int i = 2; i < SPORT_FRAME; i++) {
        c += frame[i];
        // The carry is added back after each byte, which keeps the sum within 8 bits: 0xF0 plus
        // 0x20 is 0x110, folded to 0x11.
        c = (c + (c >> 8)) & 0xFF;
    }
    return static_cast<u8>(c ^ 0xFF);
}

// ---- Canned replies --------------------------------------------------------
// What the emulated receiver answers when no chip is there: a resync, then
// 18 chunks of a stream of sensor frames (start byte, 8 frame bytes, check
// byte, with 0x7E and 0x7D escaped): three cells, current, vario, two
// altitudes (2.50 m apart), temperature, RPM and a GPS position.
// Replies alternate between the receiver's RSSI and its A1 voltage.
struct CannedFrame {
    u16 id;
    u32 value;
};
// A cell value holds the index in bits 0-3, the cell count in bits 4-7, then two 12-bit voltages
// in 1/500 V, so 2050 is 4.10 V. The first altitude sets the ground, and the last one then shows
// as 250 cm.
constexpr CannedFrame canned_frames[] = {
    {0x0300, 2025u << 20 | 2050u << 8 | 3u << 4 | 0},  // cells 1, 2: 4.10 V, 4.05 V of 3
    {0x0300, 2000u << 8 | 3u << 4 | 2},                // cell 3: 4.00 V
    {0x0200, 125},                                     // 12.5 A
    {0x0110, 150},                                     // 1.50 m/s
    {0x0100, 10000},                                   // 100.00 m: the ground
    {0x0400, 45},                                      // 45 C
    {0x0500, 3200},                                    // RPM
    {0x0800, 28870380},                                // 48 07.038' N
    {0x0800, 0x80000000u | 6910000},                   // 11 31.000' E
    {0x0100, 10250},                                   // 102.50 m
};
constexpr int CANNED_REPLIES = 19;
constexpr int CANNED_CHUNKS = CANNED_REPLIES - 1;
constexpr u8 SPORT_PHYSICAL_ID = 0x1B;
using Reply = std::array<u8, REPLY_LEN>;

struct CannedStream {
    // Twice the room the replies have, so a stream that grows too long is reported by the
    // static_assert below. Ten frames take 100 bytes before escaping and the replies carry 108,
    // which leaves eight escapes.
    std::array<u8, 2 * CANNED_CHUNKS * MAX_CHUNK> bytes{};
    int len = 0;
    constexpr void put(u8 b)
    {
        if (b == SPORT_START || b == SPORT_ESCAPE) {
            bytes[len++] = SPORT_ESCAPE;
            b ^= SPORT_XOR;
        }
        bytes[len++] = b;
    }
};
constexpr CannedStream make_canned_stream()
{
    CannedStream s;
    for (const CannedFrame &f : canned_frames) {
        const u8 frame[SPORT_FRAME] = {SPORT_PHYSICAL_ID,
                                       TELEM_TYPE_SPORT,
                                       static_cast<u8>(f.id),
                                       static_cast<u8>(f.id >> 8),
                                       static_cast<u8>(f.value),
                                       static_cast<u8>(f.value >> 8),
                                       static_cast<u8>(f.value >> 16),
                                       static_cast<u8>(f.value >> 24)};
        // Written directly and not through put, which would escape it and leave the decoder
        // without a frame start.
        s.bytes[s.len++] = SPORT_START;
        for (u8 b : frame)
            s.put(b);
        s.put(sport_check(frame));
    }
    return s;
}
constexpr CannedStream canned_stream = make_canned_stream();
static_assert(canned_stream.len <= CANNED_CHUNKS * MAX_CHUNK, "the stream fits the replies");

constexpr std::array<Reply, CANNED_REPLIES> make_canned_replies()
{
    std::array<Reply, CANNED_REPLIES> r{};
    for (int i = 0; i < CANNED_REPLIES; i++) {
        Reply &p = r[i];
        p[0] = REPLY_TYPE;
        p[3] = 0x02;
        p[4] = (i & 1) ? 52 : (0x80 | 75);  // A1 5.20 V, or RSSI 75
        if (i == 0) {
            p[5] = SEQ_RESYNC;
        } else {
            const int at = (i - 1) * MAX_CHUNK;
            // Once the stream is used up this is zero or negative. Such a reply goes out with
            // length 0 but still takes its sequence number, so the count has no gap.
            const int n = std::min(MAX_CHUNK, canned_stream.len - at);
            p[5] = static_cast<u8>((i - 1) & 3);
            p[6] = static_cast<u8>(std::max(n, 0));
            for (int k = 0; k < n; k++)
                p[7 + k] = canned_stream.bytes[at + k];
        }
        // Covers bytes 3 to 12 and leaves out the id at 1 and 2, so receive_reply can fill in the
        // id without computing the checksum again.
        const u16 c = crc(&p[3], 10);
        p[13] = static_cast<u8>(c >> 8);
        p[14] = static_cast<u8>(c);
        p[15] = 40;         // -50 dBm
        p[16] = 0x80 | 45;  // CRC good, LQI 45
    }
    return r;
}
constexpr std::array<Reply, CANNED_REPLIES> telem_test = make_canned_replies();

// ---- Module state ------------------------------------------------------------

enum SportStates : u8 {
    STATE_DATA_IDLE = 0,
    STATE_DATA_START = 1,
    STATE_DATA_IN_FRAME = 2,
    STATE_DATA_XOR = 3,
};

// Owned by the timer callback once the timer runs; initialize stops the timer before clearing it.
// The zero state is not enough to run on: the sequence fields, id, hop step and packet size are
// set afterwards.
struct FrskyxState {
    u8 state;  // FrskyState
    u8 packet[PACKET_MAX];
    u8 packet_size;
    u16 fixed_id;
    // One entry per index of hop_data, plus BIND_CAL for the bind channel: the three FSCAL
    // registers that calibrate reads back and set_start restores.
    u8 calData[HOP_CHANNELS + 1][3];
    // An index into hop_data, not the radio's channel number.
    u8 channr;
    u8 chanskip;
    u8 ctr;
    u8 counter_rst;
    s8 fine;
    // 0 or 8, the first channel of the packet to be built; build_data_packet flips it at its end.
    u8 chan_offset;
    u8 FS_flag;
    u16 failsafe_count;
    u8 failsafe_chan;
    u8 num_channels;  // Model.num_channels within 1...16
    // The low two bits are the next sequence number wanted. Bit 2 is added after a reply out of
    // order, and the value is SEQ_RESYNC after a resync. It goes back to the receiver in each data
    // packet.
    u8 seq_rx_expected;
    u8 seq_tx_send;
    // Sequence number of the chunk held in telem_save_data, or -1 for none, which equals no real
    // number.
    s8 telem_save_seq;
    u8 telem_save_data[MAX_CHUNK + 1];  // length, then the bytes
    u8 dataState;                       // SportStates
    u8 sport[SPORT_FRAME];
    u8 sport_count;
    u8 canned_next;
    bool port_taken;  // the serial port is ours until DEINIT
    bool started;
    // The date comes first and is kept until the time of day follows.
    u32 date_year;
    u32 date_day_month;
    Reply reply;
};
FrskyxState fx;

s16 option(int i)
{
    return Model.proto_opts[i];
}

// A value the page could not have set (a hand-edited file, another
// protocol's options) is replaced, and said; an AD2GAIN of 0 means 100.
void replace_option(int i, s16 value)
{
    // The message comes before the store because it prints the old value.
    ProtoOption opt;
    if (PROTOCOL_GetOption(frskyx_opts, i, &opt))
        tfp_printf("FrskyX: option '%s' out of range: %d, using %d\n", opt.name, Model.proto_opts[i], value);
    Model.proto_opts[i] = value;
}

void normalise_options()
{
    const s16 *o = Model.proto_opts;
    if (o[PROTO_OPTS_FAILSAFE] < FAILSAFE_HOLD || o[PROTO_OPTS_FAILSAFE] > FAILSAFE_RX)
        replace_option(PROTO_OPTS_FAILSAFE, FAILSAFE_HOLD);
    // Zero is replaced without a message. A negative gain returns to the default, while one that
    // is too large is cut to the maximum.
    if (o[PROTO_OPTS_AD2GAIN] == 0)
        Model.proto_opts[PROTO_OPTS_AD2GAIN] = AD2GAIN_DEFAULT;
    else if (o[PROTO_OPTS_AD2GAIN] < 0)
        replace_option(PROTO_OPTS_AD2GAIN, AD2GAIN_DEFAULT);
    else if (o[PROTO_OPTS_AD2GAIN] > AD2GAIN_MAX)
        replace_option(PROTO_OPTS_AD2GAIN, AD2GAIN_MAX);
    if (o[PROTO_OPTS_FREQFINE] < -FREQFINE_MAX || o[PROTO_OPTS_FREQFINE] > FREQFINE_MAX)
        replace_option(PROTO_OPTS_FREQFINE, std::clamp<s16>(o[PROTO_OPTS_FREQFINE], -FREQFINE_MAX, FREQFINE_MAX));
    for (int i : {PROTO_OPTS_FORMAT, PROTO_OPTS_RSSICHAN, PROTO_OPTS_SPORTOUT}) {
        if (o[i] < 0 || o[i] > 1)
            replace_option(i, 0);
    }
}

s8 freq_fine()
{
    // Clamped here as well because the callback reads the option before every data packet, when it
    // may have changed since normalise_options last ran.
    return static_cast<s8>(std::clamp<s16>(option(PROTO_OPTS_FREQFINE), -FREQFINE_MAX, FREQFINE_MAX));
}

// ---- Identity ------------------------------------------------------------------

u32 get_tx_id()
{
    u32 state = CC2500MOD_IdState(ID_SEED, true);
    return rand32_r(&state, 0);
}

void choose_chanskip()
{
    u32 state = get_tx_id();
    fx.chanskip = 0;
    // A skip of 0 would stay on one channel for good. Since 47 is prime, any skip from 1 to 46
    // visits all 47 channels before repeating.
    for (int i = 0; i < CHANSKIP_TRIES && !fx.chanskip; i++)
        fx.chanskip = static_cast<u8>((rand32_r(&state, 0) & 0xFEFEFEFE) % HOP_CHANNELS);
    if (!fx.chanskip)
        fx.chanskip = 1;  // a generator stuck on multiples of 47
    // The skip is split for the packet as 4 * counter_rst + ctr: 38 becomes ctr 2 and counter_rst
    // 9.
    fx.ctr = fx.chanskip % 4;
    fx.counter_rst = static_cast<u8>((fx.chanskip - fx.ctr) / 4);
}

// ---- Serial port -----------------------------------------------------------------

// The port is the voice player's (or PPM's): taken for this run only.
void take_port()
{
    // With PPM input in use the port is left alone. port_taken is set last and tells echo_frame
    // and give_port_back whether there is anything to do.
    if (option(PROTO_OPTS_SPORTOUT) != 1 || PPMIN_MODE(Model.num_ppmin) != PPM_IN_OFF)
        return;
    AUDIO_LendPort(true);
    UART_SetDataRate(SPORT_BPS);
    fx.port_taken = true;
}

void give_port_back()
{
    if (!fx.port_taken)
        return;
    // Undoes take_port in reverse order: the data rate is reset while the port is still ours, then
    // the port is handed back.
    UART_SetDataRate(0);
    fx.port_taken = false;
    AUDIO_LendPort(false);
}

// ---- Chip ------------------------------------------------------------------------

void set_power()
{
    CC2500_SetPower(Model.tx_power);
}

// Must follow chip_init, whose tables hold other values for these registers. MCSM0 without
// automatic calibration makes the chip use the values set_start restores, and PKTCTRL1 turns on
// the address check, so ADDR decides which packets are received.
void initialize_data(bool bind)
{
    CC2500_WriteReg(CC2500_0C_FSCTRL0, static_cast<u8>(fx.fine));
    CC2500_WriteReg(CC2500_18_MCSM0, 0x08);
    CC2500_WriteReg(CC2500_09_ADDR, bind ? BIND_ADDRESS : static_cast<u8>(fx.fixed_id));
    CC2500_WriteReg(CC2500_07_PKTCTRL1, 0x05);
}

void set_start(int c)
{
    // The synthesiser settings are changed in idle, before the radio is started on the new
    // channel. Restoring stored calibration avoids the 900 us wait on every hop.
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_23_FSCAL3, fx.calData[c][0]);
    CC2500_WriteReg(CC2500_24_FSCAL2, fx.calData[c][1]);
    CC2500_WriteReg(CC2500_25_FSCAL1, fx.calData[c][2]);
    CC2500_WriteReg(CC2500_0A_CHANNR, c == BIND_CAL ? 0 : hop_data[c]);
}

void calibrate(int entry, u8 channel)
{
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_0A_CHANNR, channel);
    CC2500_Strobe(CC2500_SCAL);
    _usleep(CALIBRATION_US);
    fx.calData[entry][0] = CC2500_ReadReg(CC2500_23_FSCAL3);
    fx.calData[entry][1] = CC2500_ReadReg(CC2500_24_FSCAL2);
    fx.calData[entry][2] = CC2500_ReadReg(CC2500_25_FSCAL1);
}

void chip_init()
{
    CC2500_Reset();
    const bool eu = option(PROTO_OPTS_FORMAT) == FORMAT_EU;
    for (const RegValue &r : init_data)
        CC2500_WriteReg(r.reg, eu ? r.eu : r.fcc);
    CC2500MOD_WriteRegs(init_data_shared);
    // Comes after the table, which wrote 0 here, and before the calibration, so that the channels
    // are calibrated with the fine tuning in place. fx.fine must be set by then.
    CC2500_WriteReg(CC2500_0C_FSCTRL0, static_cast<u8>(fx.fine));
    CC2500_Strobe(CC2500_SIDLE);
    for (int c = 0; c < HOP_CHANNELS; c++)
        calibrate(c, hop_data[c]);
    calibrate(BIND_CAL, 0);
}

// ---- Packets ---------------------------------------------------------------------

void put_checksum()
{
    const int n = fx.packet_size;
    // Covers everything from byte 3 up to the checksum. With 30 bytes that is 25 bytes, 3 to 27,
    // and the result goes into 28 and 29, high byte first.
    const u16 c = crc(&fx.packet[3], n - 5);
    fx.packet[n - 2] = static_cast<u8>(c >> 8);
    fx.packet[n - 1] = static_cast<u8>(c);
}

void build_bind_packet()
{
    u8 *p = fx.packet;
    std::fill(p, p + PACKET_MAX, 0);
    p[0] = static_cast<u8>(fx.packet_size - 1);
    p[1] = 0x03;
    p[2] = 0x01;
    p[3] = static_cast<u8>(fx.fixed_id);
    p[4] = static_cast<u8>(fx.fixed_id >> 8);
    // The state number selects five entries of hop_data: state 23 gives index 15 and entries 15 to
    // 19. Fifty states send each of the ten groups five times.
    const int i = (fx.state % 10) * 5;
    p[5] = static_cast<u8>(i);
    for (int k = 0; k < 5; k++)
        p[6 + k] = hop_data[i + k];
    p[11] = 0x02;
    p[12] = 0x10;
    put_checksum();
}

u16 clamp_word(s64 v, int chan)
{
    // The ends 0 and 2047 are kept free because scaleForPXX uses them as the no-pulse and hold
    // marks. Channels 9-16 get 2049 to 4094 for the same reason.
    const s64 w = std::clamp<s64>(v, WORD_MIN, WORD_MAX);
    return static_cast<u16>(chan > 7 ? w + WORD_UPPER : w);
}

u16 scaleForPXX(int chan, bool failsafe)
{
    if (chan >= fx.num_channels) {
        // A missing upper channel repeats the one eight below it, without bit 11. With 8 channels
        // both alternating packets thus carry channels 1-8, and they are refreshed twice as often.
        if (chan > 7 && !failsafe)
            return scaleForPXX(chan - 8, false);
        return chan > 7 ? WORD_CENTRE + WORD_UPPER : WORD_CENTRE;
    }
    s64 v;
    if (failsafe) {
        const Limit &limit = Model.limits[chan];
        // A channel without a failsafe value of its own sends a mark: all ones for hold or zero
        // for no pulse, with bit 11 added for the upper channels.
        if (!(limit.flags & CH_FAILSAFE_EN)) {
            const bool hold = option(PROTO_OPTS_FAILSAFE) == FAILSAFE_HOLD;
            if (chan > 7)
                return hold ? 0xFFF : 0x800;
            return hold ? 0x7FF : 0x000;
        }
        v = s64{limit.failsafe} * 100;
    } else {
        if (option(PROTO_OPTS_RSSICHAN) == 1 && chan == fx.num_channels - 1)
            return clamp_word(s64{Telemetry.value[TELEM_FRSKY_RSSI]} * RSSI_WORD_SCALE, chan);
        v = Channels[chan];
    }
    // 10000 is 100 %: it gives 1775, 5000 gives 1399 and -10000 gives 273. The product is taken in
    // 64 bits, and values beyond the range are clamped.
    return clamp_word(v * WORD_SPAN / 10000 + WORD_CENTRE, chan);
}

void schedule_failsafe()
{
    const bool rx = option(PROTO_OPTS_FAILSAFE) == FAILSAFE_RX;
    // A cycle starts on a packet with offset 0, then covers one channel per packet up to the last
    // one, and the packet after that clears the flag. Switching to RX stops new cycles, but one
    // under way runs to its end.
    if (!fx.FS_flag && fx.failsafe_count > FAILSAFE_INTERVAL && !fx.chan_offset && !rx) {
        fx.FS_flag = FS_ACTIVE;
        fx.failsafe_chan = 0;
    } else if ((fx.FS_flag & FS_ACTIVE) && fx.failsafe_chan < fx.num_channels - 1) {
        // The low bits follow the channel modulo 8: channel 0 gives 0x10, channel 1 gives 0x12,
        // channel 7 gives 0x1E and channel 8 is back at 0x10.
        fx.FS_flag = static_cast<u8>(((fx.FS_flag + 2) & 0x0F) | FS_ACTIVE);
        fx.failsafe_chan++;
    } else if (fx.FS_flag & FS_ACTIVE) {
        fx.FS_flag = 0;
        fx.failsafe_count = 0;
    }
    fx.failsafe_count++;
}

void build_data_packet()
{
    schedule_failsafe();
    u8 *p = fx.packet;
    std::fill(p, p + PACKET_MAX, 0);
    p[0] = static_cast<u8>(fx.packet_size - 1);
    p[1] = static_cast<u8>(fx.fixed_id);
    p[2] = static_cast<u8>(fx.fixed_id >> 8);
    p[3] = 0x02;
    // channr is at most 46 and fits the low six bits, leaving the top two for ctr. It is the hop
    // this packet is sent on, since the callback steps it after building.
    p[4] = static_cast<u8>((fx.ctr << 6) + fx.channr);
    p[5] = fx.counter_rst;
    p[6] = 0x10;
    const bool fs = fx.FS_flag & FS_ACTIVE;
    p[7] = fs ? fx.FS_flag : 0;
    // The failsafe word takes the slot with the same low three bits in whichever packet is being
    // built. Failsafe channel 1 goes into slot 1 of the packet with offset 8, in place of that
    // slot's normal value for this one packet.
    const int fs_slot_chan = (fx.failsafe_chan & 7) | fx.chan_offset;
    u16 words[8];
    for (int slot = 0; slot < 8; slot++) {
        const int chan = fx.chan_offset + slot;
        words[slot] = fs && chan == fs_slot_chan ? scaleForPXX(fx.failsafe_chan, true) : scaleForPXX(chan, false);
    }
    // Two 12-bit words share three bytes, low bits first: 0x400 and 0x6EF become 00, F4, 6E. The
    // four pairs fill bytes 9 to 20.
    for (int pair = 0; pair < 4; pair++) {
        const u16 a = words[2 * pair];
        const u16 b = words[2 * pair + 1];
        const int k = 9 + 3 * pair;
        p[k] = static_cast<u8>(a);
        p[k + 1] = static_cast<u8>(((a >> 8) & 0x0F) | (b << 4));
        p[k + 2] = static_cast<u8>(b >> 4);
    }
    // The high nibble tells the receiver which chunk is wanted, the low nibble is our own number.
    // After a start the low nibble stays at SEQ_RESYNC until the receiver answers with a resync.
    p[21] = static_cast<u8>((fx.seq_rx_expected << 4) | fx.seq_tx_send);
    put_checksum();
    // Flipped after the words are built, so that schedule_failsafe and the slots above see the
    // same offset.
    fx.chan_offset ^= 8;
}

void send_packet()
{
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteData(fx.packet, fx.packet_size);
}

// ---- Telemetry -------------------------------------------------------------------

void reset_stream()
{
    fx.dataState = STATE_DATA_IDLE;
    fx.sport_count = 0;
}

// Everything learned from the stream so far is forgotten: the link starts
// over, and so does what the sensors have told.
void resync()
{
    fx.seq_rx_expected = SEQ_RESYNC;
    fx.seq_tx_send = 0;
    fx.telem_save_seq = -1;
    reset_stream();
    FRSKY_ResetSensors();
}

void echo_frame(const u8 *frame)
{
    if (!fx.port_taken)
        return;
    u8 out[SPORT_OUT_LEN];
    out[0] = SPORT_START;
    std::copy(frame, frame + SPORT_FRAME, out + 1);
    // Computed afresh, because the decoder stops after eight bytes and doesn't keep the check byte
    // it received.
    out[SPORT_OUT_LEN - 1] = sport_check(frame);
    UART_Send(out, SPORT_OUT_LEN);
}

// Minutes x 10000 in the low 30 bits, bit 30 negative, bit 31 longitude.
void sport_coordinate(u32 v)
{
    const s64 m = v & 0x3FFFFFFF;
    // Whole minutes and the remainder are scaled separately, to the same unit as the hub's:
    // 28870380 is 2887 * 60000 + 380 * 6 = 173222280.
    const s64 value = m / 10000 * 60000 + m % 10000 * 6;
    FRSKY_SetGpsCoordinate(v & 0x80000000u, (v & 0x40000000u) ? -value : value);
}

void sport_datetime(u32 v)
{
    // A low byte other than 0 marks a date, with year, month and day above it; 0 marks a time.
    // 0x0C1E2D00 is 12:30:45 and is stored with the date received before it.
    if (v & 0xFF) {
        fx.date_year = v >> 24;
        fx.date_day_month = (v >> 8) & 0xFFFF;
        return;
    }
    const u32 hour_min = v >> 16;
    FRSKY_SetGpsTime(fx.date_year, fx.date_day_month >> 8, fx.date_day_month, hour_min >> 8, hour_min,
                     (v >> 8) & 0xFF);
}

void decode_sport(const u8 *f)
{
    // Done before the type is checked, so frames this decoder ignores still reach the serial port.
    echo_frame(f);
    if (f[1] != TELEM_TYPE_SPORT)
        return;
    const u16 id = static_cast<u16>(f[2] | f[3] << 8);
    const u32 raw = static_cast<u32>(f[4]) | static_cast<u32>(f[5]) << 8 | static_cast<u32>(f[6]) << 16 |
                    static_cast<u32>(f[7]) << 24;
    if (id < 0x100) {
        FRSKY_HubValue(static_cast<u8>(id), static_cast<u16>(raw));
        return;
    }
    const s32 v = static_cast<s32>(raw);
    switch (id) {
    case 0xF102: TELEMETRY_SetValue(TELEM_FRSKY_VOLT3, f[4] * 132 / 100); return;
    // With a gain of 100 this equals the scaling of the other two voltages. The largest product,
    // 255 * 132 * 2000, is 67320000 and fits an int.
    case 0xF103: TELEMETRY_SetValue(TELEM_FRSKY_VOLT2, f[4] * 132 * option(PROTO_OPTS_AD2GAIN) / 10000); return;
    case 0xF104: TELEMETRY_SetValue(TELEM_FRSKY_VOLTA, f[4] * 132 / 100); return;
    default: break;
    }
    // The low four bits are dropped, so each case accepts sixteen neighbouring ids.
    switch (id & 0xFFF0) {
    case 0x0100: FRSKY_SetAltitude(v); break;
    case 0x0110: TELEMETRY_SetValue(TELEM_FRSKY_VARIO, v); break;
    case 0x0200: FRSKY_SetCurrent(v); break;
    case 0x0210: TELEMETRY_SetValue(TELEM_FRSKY_VOLTA, v); break;
    case 0x0300: {
        const int n = (v >> 4) & 0xF;
        const int c = v & 0xF;
        FRSKY_SetCell(c, static_cast<s32>(((raw & 0xFFF00) >> 8) / 5));
        // With an odd number of cells the last frame has no second voltage. For cell index 2 of 3
        // this test fails, and no fourth cell is marked as received, which would pull the minimum
        // down.
        if (c + 1 < n)
            FRSKY_SetCell(c + 1, static_cast<s32>((raw >> 20) / 5));
        FRSKY_SetMinCell(n);
        break;
    }
    case 0x0400: TELEMETRY_SetValue(TELEM_FRSKY_TEMP1, v); break;
    case 0x0410: TELEMETRY_SetValue(TELEM_FRSKY_TEMP2, v); break;
    case 0x0500: TELEMETRY_SetValue(TELEM_FRSKY_RPM, v); break;
    case 0x0600: TELEMETRY_SetValue(TELEM_FRSKY_FUEL, v); break;
    case 0x0800: sport_coordinate(raw); break;
    case 0x0820: TELEMETRY_SetValue(TELEM_GPS_ALT, FRSKY_Saturate(s64{v} * 10)); break;
    // Thousandths of a knot to mm/s: 10000 becomes 5144, the same result as the hub's 10 and 0.
    case 0x0830: TELEMETRY_SetValue(TELEM_GPS_SPEED, FRSKY_Saturate(s64{v} * 5556 / 10800)); break;
    case 0x0850: sport_datetime(raw); break;
    default: break;  // 0x0840 (course) and the rest: not shown
    }
}

void store_sport(u8 b)
{
    if (fx.sport_count < SPORT_FRAME)
        fx.sport[fx.sport_count++] = b;
}

void sport_byte(u8 b)
{
    // The state outlives the call because a sensor frame can be spread over several replies. A
    // start byte inside a frame discards what was collected and begins again, so after lost bytes
    // decoding resumes at the next frame.
    switch (fx.dataState) {
    case STATE_DATA_IDLE:
        if (b == SPORT_START) {
            fx.sport_count = 0;
            fx.dataState = STATE_DATA_START;
        }
        break;
    case STATE_DATA_START:
        if (b == SPORT_START) {
            fx.sport_count = 0;
        } else {
            store_sport(b);
        }
        fx.dataState = STATE_DATA_IN_FRAME;
        break;
    case STATE_DATA_IN_FRAME:
        if (b == SPORT_ESCAPE)
            fx.dataState = STATE_DATA_XOR;
        else if (b == SPORT_START)
            fx.sport_count = 0;
        else
            store_sport(b);
        break;
    default:  // STATE_DATA_XOR
        store_sport(b ^ SPORT_XOR);
        fx.dataState = STATE_DATA_IN_FRAME;
        break;
    }
    // The eighth byte completes the frame. Going back to idle makes the check byte that follows
    // fall through, up to the next start byte.
    if (fx.sport_count == SPORT_FRAME) {
        decode_sport(fx.sport);
        reset_stream();
    }
}

void feed_stream(const u8 *bytes, int n)
{
    for (int i = 0; i < std::min(n, MAX_CHUNK); i++)
        sport_byte(bytes[i]);
}

void sequence(const u8 *p)
{
    const u8 ctl = p[5];
    // A resync in either nibble restarts the stream and leaves this reply's chunk unread.
    if ((ctl & 0x0F) == SEQ_RESYNC || (ctl >> 4) == SEQ_RESYNC) {
        resync();
        return;
    }
    const u8 seq = ctl & 3;
    const int len = p[6];
    // The low two bits are compared, because bit 2 may be set after a gap. Adding 1 and taking the
    // remainder of 4 clears that bit again.
    if (seq == (fx.seq_rx_expected & 3)) {
        fx.seq_rx_expected = (fx.seq_rx_expected + 1) % 4;
        if (len <= MAX_CHUNK)
            feed_stream(p + 7, len);
        // The chunk saved earlier is now next in line. If 1 was wanted and 2 came first, 2 was
        // saved; when 1 arrives it is fed, then 2 from the save, and 3 is wanted next.
        if (fx.telem_save_seq == fx.seq_rx_expected) {
            fx.seq_rx_expected = (fx.seq_rx_expected + 1) % 4;
            feed_stream(fx.telem_save_data + 1, fx.telem_save_data[0]);
        }
        fx.telem_save_seq = -1;
        return;
    }
    // Something else came than was wanted. Bit 2 is set for the next packet, and the chunk is kept
    // if it is the very next one after the missing one; anything else is dropped and must be sent
    // again.
    fx.seq_rx_expected = static_cast<u8>((fx.seq_rx_expected & 3) | 4);
    if (seq == ((fx.seq_rx_expected + 1) & 3) && len <= MAX_CHUNK) {
        fx.telem_save_data[0] = static_cast<u8>(len);
        std::copy(p + 7, p + 7 + len, fx.telem_save_data + 1);
        fx.telem_save_seq = static_cast<s8>(seq);
    }
}

void frsky_check_telemetry(const u8 *p)
{
    if (p[0] != REPLY_TYPE || p[1] != static_cast<u8>(fx.fixed_id) || p[2] != static_cast<u8>(fx.fixed_id >> 8))
        return;
    if (crc(p + 3, 10) != static_cast<u16>(p[13] << 8 | p[14]))
        return;
    // Bit 7 tells which of two values the byte carries: 0xCB is an RSSI of 75, while 52 is 5.20 V,
    // stored as 520.
    if (p[4] & 0x80)
        TELEMETRY_SetValue(TELEM_FRSKY_RSSI, p[4] & 0x7F);
    else
        TELEMETRY_SetValue(TELEM_FRSKY_VOLT1, p[4] * 10);
    TELEMETRY_SetValue(TELEM_FRSKY_LQI, p[16] & 0x7F);
    // The chip gives its RSSI as a signed number of half dB: 40 is -50 dBm, and 0xEC, which is
    // -20, is -80 dBm.
    TELEMETRY_SetValue(TELEM_FRSKY_LRSSI, static_cast<s8>(p[15]) / 2 - 70);
    sequence(p);
}

// A reply is exactly REPLY_LEN bytes without an overflow; anything else in
// the FIFO is thrown away.
void receive_reply()
{
    const u8 rxbytes = CC2500_ReadReg(CC2500_3B_RXBYTES);
    if (PROTOSPI_ChipIsStub(CC2500)) {
        // The canned replies are shared constants, so the id is put into the copy; otherwise
        // frsky_check_telemetry would reject it. The real checking and decoding path then runs on
        // it.
        fx.reply = telem_test[fx.canned_next];
        fx.canned_next = static_cast<u8>((fx.canned_next + 1) % CANNED_REPLIES);
        fx.reply[1] = static_cast<u8>(fx.fixed_id);
        fx.reply[2] = static_cast<u8>(fx.fixed_id >> 8);
        frsky_check_telemetry(fx.reply.data());
        return;
    }
    // The chip reports an overflow in the top bit of this register, so an overflowed FIFO can't
    // equal REPLY_LEN and is flushed instead.
    if (rxbytes == REPLY_LEN) {
        CC2500_ReadData(fx.reply.data(), REPLY_LEN);
        frsky_check_telemetry(fx.reply.data());
    } else if (rxbytes) {
        CC2500_Strobe(CC2500_SFRX);
    }
}

// ---- Timer callback --------------------------------------------------------------

u16 frskyx_cb()
{
    switch (fx.state) {
    case FRSKY_BIND_DONE:
        PROTOCOL_SetBindState(0);
        initialize_data(false);
        // Hopping starts at index 0 after binding, as it does after a normal start.
        fx.channr = 0;
        fx.state++;
        return DELAY_US(BIND_DONE_UNITS);
    case FRSKY_DATA1: {
        const s8 fine = freq_fine();
        if (fine != fx.fine) {
            fx.fine = fine;
            CC2500_WriteReg(CC2500_0C_FSCTRL0, static_cast<u8>(fine));
        }
        CC2500_SetTxRxMode(TX_EN);
        // The channel is set before the packet is loaded, and old bytes in the receive FIFO are
        // flushed so that they can't be counted with the coming reply.
        set_start(fx.channr);
        set_power();
        CC2500_Strobe(CC2500_SFRX);
        build_data_packet();
        send_packet();
        // Stepped after sending, so the reply is awaited on the channel the packet used. From 40
        // with a skip of 38 the next hop is 31.
        fx.channr = static_cast<u8>((fx.channr + fx.chanskip) % HOP_CHANNELS);
        fx.state++;
        return DELAY_US(DATA_SEND_UNITS);
    }
    case FRSKY_DATA2:
        CC2500_SetTxRxMode(RX_EN);
        CC2500_Strobe(CC2500_SIDLE);
        fx.state++;
        return DELAY_US(DATA_TO_RX_UNITS);
    case FRSKY_DATA3:
        CC2500_Strobe(CC2500_SRX);
        fx.state++;
        return DELAY_US(DATA_RX_UNITS);
    case FRSKY_DATA4:
        receive_reply();
        // SEQ_RESYNC is held until a reply has reset it; from then on the number runs 0 to 3, one
        // step per data cycle, whether or not a reply came.
        if (fx.seq_tx_send != SEQ_RESYNC)
            fx.seq_tx_send = (fx.seq_tx_send + 1) % 4;
        fx.state = FRSKY_DATA1;
        return DELAY_US(DATA_READ_UNITS);
    default:
        if (fx.state < FRSKY_BIND_DONE) {
            set_start(BIND_CAL);
            set_power();
            CC2500_Strobe(CC2500_SFRX);
            build_bind_packet();
            send_packet();
            fx.state++;
            return DELAY_US(BIND_PACKET_UNITS);
        }
        fx.state = FRSKY_DATA1;  // not a state of ours: start the data cycle over
        return DELAY_US(DATA_READ_UNITS);
    }
}

void initialize(bool bind)
{
    // The callback works on fx, so it is stopped first. The port goes back before fx is cleared,
    // because port_taken is the sole record that it was borrowed.
    CLOCK_StopTimer();
    give_port_back();
    fx = FrskyxState{};
    FRSKY_ResetSensors();
    // Comes before the options are read for the packet size, the fine tuning, the port and the
    // chip's registers.
    normalise_options();
    fx.fine = freq_fine();
    fx.packet_size = option(PROTO_OPTS_FORMAT) == FORMAT_EU ? PACKET_EU : PACKET_FCC;
    fx.fixed_id = static_cast<u16>(get_tx_id());
    fx.num_channels = static_cast<u8>(PROTOCOL_ClampedNumChannels(MAX_CHANNELS));
    fx.seq_tx_send = SEQ_RESYNC;
    fx.telem_save_seq = -1;
    // Above any cell until one is received; not a reading, so not marked.
    Telemetry.value[TELEM_FRSKY_MIN_CELL] = TELEMETRY_GetMaxValue(TELEM_FRSKY_MIN_CELL);
    take_port();
    choose_chanskip();
    chip_init();
    CC2500_SetTxRxMode(TX_EN);
    if (bind) {
        PROTOCOL_SetBindState(0xFFFFFFFF);
        fx.state = FRSKY_BIND;
    } else {
        fx.state = FRSKY_DATA1;
    }
    initialize_data(bind);
    fx.started = true;
    // Last, because the callback needs the id, the hop step, the calibration and the state set
    // above.
    CLOCK_StartTimer(START_US, frskyx_cb);
}

}  // namespace

void FRSKYX_ResetState()
{
    fx = FrskyxState{};
    FRSKY_ResetSensors();
}

const void *FRSKYX_Cmds(enum ProtoCmds cmd)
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
        // The timer is stopped before the port and the chip are released, so no callback can use
        // them afterwards. The result tells whether the reset found the chip: 1 or -1.
        CLOCK_StopTimer();
        give_port_back();
        fx.started = false;
        return PROTO_Value(CC2500_Reset() ? 1 : -1);
    case PROTOCMD_NUMCHAN:
        return PROTO_Value(MAX_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(DEFAULT_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        // While running, the id in use on the air is reported. Before a start it is derived afresh
        // and cut to 16 bits in the same way as in initialize.
        return PROTO_Value(fx.started ? fx.fixed_id : static_cast<u16>(get_tx_id()));
    case PROTOCMD_GETOPTIONS:
        // Options left over from elsewhere are put in range before the page gets the list to show
        // them.
        normalise_options();
        return frskyx_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(PROTO_TELEM_ON);
    default:
        return PROTO_Value(0);  // TELEM_FRSKY; no automatic binding
    }
}
