// AFHDS-2A: two-way, 14 channels in a 38-byte packet on 16 of 168 A7105
// channels, one packet every 3850 us with a receive slot after each. A bind
// handshake learns the receiver's id; settings and failsafe packets come
// round periodically; the receiver's sensors come back as telemetry.
#include <algorithm>

#include "config/model_record.h"
#include "mixer.h"
#include "protocol/a7105_setup.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/a7105.h"
#include "target.h"
#include "telemetry.h"
#include "util.h"

namespace {

constexpr int PACKET_SIZE = 38;
constexpr int REPLY_SIZE = 37;
constexpr int MAX_CHANNELS = 14;
constexpr int DEFAULT_CHANNELS = 8;
constexpr int HOPS = 16;
constexpr int ID_LEN = 4;
constexpr int SERIAL_LEN = 12;
constexpr u32 ID_SEED = 0x5D2F81C3;

// Delays in us: a data cycle is a send and a receive slot.
constexpr u16 SEND_SLOT = 1700;
constexpr u16 RECEIVE_SLOT = 2150;
constexpr u16 CYCLE = SEND_SLOT + RECEIVE_SLOT;
static_assert(CYCLE == 3850);
constexpr unsigned FIRST_CALL = 50000;

constexpr u8 BIND_CHANNEL_ODD = 13;
constexpr u8 BIND_CHANNEL_EVEN = 140;
constexpr u8 BIND4_PACKETS = 4;
// Counted in data packets: 1313 cycles of 3850 us are about 5.1 s, and the 1569 below about 6.0 s.
constexpr s32 SETTINGS_EVERY = 1313;
constexpr s32 FAILSAFE_EVERY = 1569;
// Both periods divide it: the count wraps without moving either.
constexpr s32 COUNT_WRAP = SETTINGS_EVERY * FAILSAFE_EVERY;

enum PacketType : u8 { PACKET_STICKS = 0, PACKET_SETTINGS = 1, PACKET_FAILSAFE = 2 };
enum State : u8 { BIND1 = 0, BIND2 = 1, BIND3 = 2, BIND4 = 3, DATA1 = 4 };
// Or'ed into `state` after a send; it makes the next call open the receive slot instead of sending
// again.
constexpr u8 RECEIVE_PENDING = 0x80;

// MODE (0x00) after a reception.
constexpr u8 MODE_BIND_REPLY = 0x1B;
constexpr u8 MODE_ERRORS = 0x60;  // CRC and FEC failure flags
constexpr u8 MODE_TRER = 0x01;    // still receiving

constexpr u8 PKT_STICKS = 0x58;
constexpr u8 PKT_FAILSAFE = 0x56;
constexpr u8 PKT_SETTINGS = 0xAA;
constexpr u8 PKT_BIND1 = 0xBB;
constexpr u8 PKT_BIND = 0xBC;
constexpr u8 REPLY_TELEMETRY = 0xAA;
constexpr u8 REPLY_WANTS_SETTINGS = 0xFC;

// Channel values in us.
constexpr s32 CH_CENTRE = 1500;
constexpr s32 CH_HALF_SPAN = 500;  // per 100 %
// One more than 625, the distance of CH_MIN and CH_MAX from the centre. A channel value of 12520
// is the first to be cut.
constexpr s32 CH_LIMIT = 626;
constexpr u16 CH_MIN = 875;
constexpr u16 CH_MAX = 2125;
constexpr u16 CH_NO_FAILSAFE = 0xFFFF;
constexpr s32 FAILSAFE_SCALE = 5;

// Indices into Model.proto_opts, in the order of the groups in afhds2a_opts; the two have to
// change together.
enum : int {
    PROTOOPTS_OUTPUTS = 0,
    PROTOOPTS_SERVO_HZ,
    PROTOOPTS_LQI_OUT,
    PROTOOPTS_FREQTUNE,
    PROTOOPTS_RXID,
    PROTOOPTS_RXID2,
};
// In the order of the "Outputs" choices, as the option stores the position of the choice.
enum : u8 { PWM_IBUS = 0, PPM_IBUS, PWM_SBUS, PPM_SBUS, OUTPUTS_COUNT };
constexpr s16 SERVO_HZ_MIN = 50;
constexpr s16 SERVO_HZ_MAX = 400;
constexpr s16 LQI_CHANNELS = 8;  // "Ch5" ... "Ch12"
constexpr int LQI_FIRST_SLOT = 4;  // "Ch5", counting from 0
constexpr s16 FREQ_TUNE_LIMIT = 300;
constexpr const char *afhds2a_opts[] = {
    "Outputs", "PWM/IBUS", "PPM/IBUS", "PWM/SBUS", "PPM/SBUS", nullptr,
    "Servo Hz", "50", "400", "5", nullptr,
    "LQI output", "None", "Ch5", "Ch6", "Ch7", "Ch8", "Ch9", "Ch10", "Ch11", "Ch12", nullptr,
    "Freq Tune", "-300", "300", "655361", nullptr,
    "RX ID", "-32768", "32767", "655361", nullptr,
    "RX ID2", "-32768", "32767", "655361", nullptr,
    nullptr,
};

// Sensor types of the telemetry records.
enum : u8 {
    SENSOR_VOLTAGE = 0x00,
    SENSOR_TEMPERATURE = 0x01,
    SENSOR_RPM = 0x02,
    SENSOR_CELL_VOLTAGE = 0x03,
    SENSOR_RX_SNR = 0xFA,
    SENSOR_RX_NOISE = 0xFB,
    SENSOR_RX_RSSI = 0xFC,
    SENSOR_RX_ERR_RATE = 0xFE,
};
constexpr int SENSOR_RECORDS = 7;
constexpr int SENSOR_FIRST = 9;
constexpr int SENSOR_SIZE = 4;
constexpr int MAX_CELLS = 6;
constexpr s32 TEMP_OFFSET = 400;

// Indexed by register number, 0 to 0x31. Entries equal to A7105_SKIP are not written.
constexpr u8 AFHDS2A_regs[50] = {
    0xFF, 0x62, 0x00, 0x25, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x3C, 0x05, 0x00, 0x50, 0x9E,
    0x4B, 0x00, 0x02, 0x16, 0x2B, 0x12, 0x4F, 0x62, 0x80, 0xFF, 0xFF, 0x2A, 0x32, 0xC3, 0x1F, 0x1E, 0xFF,
    0x00, 0xFF, 0x00, 0x00, 0x3B, 0x00, 0x17, 0x47, 0x80, 0x03, 0x01, 0x45, 0x18, 0x00, 0x01, 0x0F,
};
constexpr u8 VCO_BANK_I = 0x0A;

// Everything the running link remembers. It is cleared as a whole on every start, so that neither
// an old receiver id nor a pending receive slot is carried over.
struct Afhds2aState {
    u8 packet[PACKET_SIZE];
    u8 reply[REPLY_SIZE];
    u8 txid[ID_LEN];
    u8 rxid[ID_LEN];
    u8 hopping_frequency[HOPS];
    u8 packet_type;
    s32 packet_count;
    // Counts the packets sent in BIND4, not the replies.
    u8 bind_reply;
    u8 state;
    u8 channel;
    // Power and tuning as last given to the chip; the callback compares them with the model to
    // notice a change.
    u8 tx_power;
    s16 freq_offset;
    bool settings_wanted;  // the last reply asked for the settings packet
};
Afhds2aState as;

s16 freq_tune_option()
{
    return std::clamp<s16>(Model.proto_opts[PROTOOPTS_FREQTUNE], -FREQ_TUNE_LIMIT, FREQ_TUNE_LIMIT);
}

// A value out of range falls back to 50 and not to the nearer limit: 0 gives 50, and so does 500.
s16 servo_hz()
{
    const s16 hz = Model.proto_opts[PROTOOPTS_SERVO_HZ];
    return hz < SERVO_HZ_MIN || hz > SERVO_HZ_MAX ? SERVO_HZ_MIN : hz;
}

u8 outputs()
{
    const s16 v = Model.proto_opts[PROTOOPTS_OUTPUTS];
    return v >= 0 && v < OUTPUTS_COUNT ? static_cast<u8>(v) : u8{PWM_IBUS};
}

void apply_freq_tune()
{
    as.freq_offset = freq_tune_option();
    A7105_AdjustLOBaseFreq(as.freq_offset);
}

void apply_power()
{
    as.tx_power = static_cast<u8>(Model.tx_power);
    A7105_SetPower(as.tx_power);
}

// Run by A7105_SetupRetried() after each reset. The table has to be written before the
// calibration, and the VCO bank, power and tuning follow only once that has succeeded; a failure
// returns early and leads to another reset.
bool setup_chip()
{
    A7105_WriteID(A7105_SETUP_ID);
    A7105_WriteTable(AFHDS2A_regs);
    A7105_Strobe(A7105_STANDBY);
    A7105_SetTxRxMode(TX_EN);
    if (!A7105_Calibrate())
        return false;
    A7105_WriteReg(A7105_25_VCO_SBCAL_I, VCO_BANK_I);
    A7105_SetTxRxMode(TX_EN);
    apply_power();
    apply_freq_tune();
    A7105_Strobe(A7105_STANDBY);
    A7105_SetTxRxMode(TX_EN);
    return true;
}

// ---- Ids and hopping --------------------------------------------------------

void calc_fh_channels(u32 seed)
{
    // Draws 16 different channels, with at most 5 in each band. Four bands of 5 have room for 20,
    // so full bands alone cannot keep the loop from finding its 16. The same seed gives the same
    // list in the same order.
    constexpr u8 BAND_TOP[4] = {42, 85, 128, 168};
    constexpr int PER_BAND = 5;
    int in_band[4] = {};
    u32 r = seed;
    int k = 0;
    while (k < HOPS) {
        r = r * 1664525 + 1013904223;
        // The remainder is 0...167, and the added 1 makes it 1...168, so channel 0 is not drawn.
        const u8 candidate = static_cast<u8>((r >> (k % 32)) % 168 + 1);
        // Only channels of the other parity than the seed are kept: an even seed gives odd
        // channels.
        if ((candidate & 1) == (seed & 1))
            continue;
        if (std::find(as.hopping_frequency, as.hopping_frequency + k, candidate) != as.hopping_frequency + k)
            continue;
        // The first band top not below the candidate gives the band: 42 is still in band 0, 43 is
        // in band 1.
        const int band = static_cast<int>(std::find_if(std::begin(BAND_TOP), std::end(BAND_TOP),
                                                       [&](u8 top) { return candidate <= top; }) -
                                          std::begin(BAND_TOP));
        if (in_band[band] >= PER_BAND)
            continue;
        in_band[band]++;
        as.hopping_frequency[k++] = candidate;
    }
}

// Derives the transmitter id and the hop channels from the chip's serial number and, when it is
// not 0, the model's fixed id. The same inputs give the same result on every start, so a bound
// receiver still finds its transmitter. Adding, dropping or reordering generator steps would
// change both.
void initialize_tx_id()
{
    u32 state = ID_SEED;
    u8 serial[SERIAL_LEN];
    MCU_SerialNumber(serial, SERIAL_LEN);
    tfp_printf("Manufacturer id: ");
    for (u8 b : serial) {
        tfp_printf("%02X", b);
        rand32_r(&state, b);
    }
    tfp_printf("\r\n");
    if (Model.fixed_id) {
        for (int i = 0; i < 4; i++)
            rand32_r(&state, static_cast<u8>(Model.fixed_id >> (8 * i)));
    }
    for (int i = 0; i < 4; i++)
        rand32_r(&state, 0);
    // Each id byte is the low byte of the state, which moves on before the next one is taken.
    for (int i = 0; i < ID_LEN; i++) {
        as.txid[i] = static_cast<u8>(state);
        rand32_r(&state, static_cast<u8>(i));
    }
    // Four more steps separate the seed of the hop channels from the id bytes.
    for (int i = 0; i < 4; i++)
        rand32_r(&state, 0);
    calc_fh_channels(state);
}

void rxid_from_options()
{
    const u16 hi = static_cast<u16>(Model.proto_opts[PROTOOPTS_RXID]);
    const u16 lo = static_cast<u16>(Model.proto_opts[PROTOOPTS_RXID2]);
    as.rxid[0] = static_cast<u8>(hi >> 8);
    as.rxid[1] = static_cast<u8>(hi);
    as.rxid[2] = static_cast<u8>(lo >> 8);
    as.rxid[3] = static_cast<u8>(lo);
}

// The id is kept as two signed 16-bit options, high byte first: 12 34 AB CD becomes 4660 and
// -21555. The u16 casts in rxid_from_options() undo the sign.
void rxid_to_options()
{
    Model.proto_opts[PROTOOPTS_RXID] = static_cast<s16>(as.rxid[0] << 8 | as.rxid[1]);
    Model.proto_opts[PROTOOPTS_RXID2] = static_cast<s16>(as.rxid[2] << 8 | as.rxid[3]);
}

// ---- Packets ----------------------------------------------------------------

void put_u16(int at, u16 v)
{
    // Low byte first: 1500 (0x05DC) is stored as DC 05.
    as.packet[at] = static_cast<u8>(v);
    as.packet[at + 1] = static_cast<u8>(v >> 8);
}

// A channel value of 10000 is 100 % and gives 1500 + 500 = 2000 us. The product is taken in 64
// bits so that a large value cannot overflow before the limits are applied.
u16 stick_value(int ch)
{
    const s32 v = static_cast<s32>(static_cast<s64>(Channels[ch]) * CH_HALF_SPAN / 10000);
    if (v <= -CH_LIMIT)
        return CH_MIN;
    if (v >= CH_LIMIT)
        return CH_MAX;
    return static_cast<u16>(CH_CENTRE + v);
}

// The receiver's link quality, 0...100, as a servo pulse of 1000...2000 us.
u16 lqi_value()
{
    const s32 lqi = std::clamp<s32>(Telemetry.value[TELEM_FRSKY_LQI], 0, 100);
    return static_cast<u16>(lqi * 10 + 1000);
}

void build_sticks()
{
    // All 14 slots are filled, and those beyond the model's channels stay at the centre. The slots
    // start at byte 9, so the last one takes bytes 35 and 36.
    const int channels = PROTOCOL_ClampedNumChannels(MAX_CHANNELS);
    as.packet[0] = PKT_STICKS;
    for (int ch = 0; ch < MAX_CHANNELS; ch++)
        put_u16(9 + 2 * ch, ch < channels ? stick_value(ch) : static_cast<u16>(CH_CENTRE));
    // A stored value outside "Ch5" ... "Ch12" sends no LQI.
    const s16 lqi_out = Model.proto_opts[PROTOOPTS_LQI_OUT];
    // Overwrites the channel value already in that slot: option 1 ("Ch5") is slot 4, bytes 17 and
    // 18. It must therefore come after the loop.
    if (lqi_out >= 1 && lqi_out <= LQI_CHANNELS)
        put_u16(9 + 2 * (LQI_FIRST_SLOT + lqi_out - 1), lqi_value());
}

void build_failsafe()
{
    const int channels = PROTOCOL_ClampedNumChannels(MAX_CHANNELS);
    as.packet[0] = PKT_FAILSAFE;
    for (int ch = 0; ch < MAX_CHANNELS; ch++) {
        const Limit &limit = Model.limits[ch];
        // A channel without failsafe sends 0xFFFF, which lies outside the pulse range. With one, a
        // setting of -100 gives 1000 us and 100 gives 2000 us.
        const bool kept = ch < channels && (limit.flags & CH_FAILSAFE_EN);
        put_u16(9 + 2 * ch, kept ? static_cast<u16>(limit.failsafe * FAILSAFE_SCALE + CH_CENTRE) : CH_NO_FAILSAFE);
    }
}

void build_settings()
{
    u8 *p = as.packet;
    const u8 out = outputs();
    p[0] = PKT_SETTINGS;
    p[9] = 0xFD;
    p[10] = 0xFF;
    put_u16(11, static_cast<u16>(servo_hz()));
    p[13] = out == PPM_IBUS || out == PPM_SBUS ? 0x01 : 0x00;
    p[14] = 0x00;
    // Covers bytes 15 to 36, so the writes to 18...21 have to come after it. Byte 37 keeps the 0
    // from build_packet().
    std::fill(p + 15, p + 37, 0xFF);
    p[18] = 0x05;
    p[19] = 0xDC;
    p[20] = 0x05;
    p[21] = out == PWM_SBUS || out == PPM_SBUS ? 0xDD : 0xDE;
}

// Fills in the packet of the current bind state. The receiver id in bytes 5...8 is blanked with
// 0xFF until BIND4, which puts the learned id back and blanks the hop list instead. Byte 9 is 1 in
// BIND1 and then 0, 1 and 2 in BIND2, BIND3 and BIND4.
void build_bind()
{
    u8 *p = as.packet;
    const u8 state = as.state & ~RECEIVE_PENDING;
    std::fill(p + 5, p + 9, 0xFF);
    p[10] = 0x00;
    std::copy(std::begin(as.hopping_frequency), std::end(as.hopping_frequency), p + 11);
    std::fill(p + 27, p + 37, 0xFF);
    if (state == BIND1) {
        p[0] = PKT_BIND1;
        p[9] = 0x01;
        return;
    }
    p[0] = PKT_BIND;
    p[9] = static_cast<u8>(std::min<int>(state - 1, 2));
    p[27] = 0x01;
    p[28] = 0x80;
    if (state == BIND4) {
        std::copy(std::begin(as.rxid), std::end(as.rxid), p + 5);
        std::fill(p + 11, p + 27, 0xFF);
    }
}

// Clearing the packet first keeps bytes of the previous type out of this one. The ids go in before
// the rest because build_bind() replaces the receiver id again.
void build_packet(bool bind)
{
    std::fill(std::begin(as.packet), std::end(as.packet), 0);
    std::copy(std::begin(as.txid), std::end(as.txid), as.packet + 1);
    std::copy(std::begin(as.rxid), std::end(as.rxid), as.packet + 5);
    if (bind) {
        build_bind();
        return;
    }
    switch (as.packet_type) {
    case PACKET_SETTINGS:
        build_settings();
        break;
    case PACKET_FAILSAFE:
        build_failsafe();
        break;
    default:
        build_sticks();
        break;
    }
}

void send(u8 channel)
{
    A7105_Strobe(A7105_STANDBY);
    A7105_SetTxRxMode(TX_EN);
    A7105_WriteData(as.packet, PACKET_SIZE, channel);
}

void open_receive_slot()
{
    A7105_SetTxRxMode(RX_EN);
    A7105_Strobe(A7105_RX);
}

// ---- Replies ----------------------------------------------------------------

bool from_our_tx(const u8 *r)
{
    return std::equal(r + 1, r + 1 + ID_LEN, as.txid);
}

bool from_our_rx(const u8 *r)
{
    return std::equal(r + 5, r + 5 + ID_LEN, as.rxid);
}

// Reads seven records of type, sensor number and a value with its low byte first. The last one
// starts at byte 33 and ends at byte 36, the end of the reply.
void decode_telemetry(const u8 *r)
{
    int voltages = 0;  // records with a sensor number other than 0
    int cells = 0;
    s32 all_cells = 0;
    for (int i = 0; i < SENSOR_RECORDS; i++) {
        const u8 *rec = r + SENSOR_FIRST + SENSOR_SIZE * i;
        const u16 value = static_cast<u16>(rec[2] | rec[3] << 8);
        switch (rec[0]) {
        case SENSOR_VOLTAGE:
            // Sensor 0 is the receiver's own supply; the others fill the
            // next two values in the order they come.
            if (rec[1] == 0)
                TELEMETRY_SetValue(TELEM_FRSKY_VOLT1, value);
            else if (voltages < 2)
                TELEMETRY_SetValue(TELEM_FRSKY_VOLT2 + voltages++, value);
            break;
        case SENSOR_TEMPERATURE:
            // The value counts tenths of a degree from -40: 650 gives (650 - 400) / 10 = 25.
            TELEMETRY_SetValue(TELEM_FRSKY_TEMP1, (value - TEMP_OFFSET) / 10);
            break;
        case SENSOR_RPM:
            TELEMETRY_SetValue(TELEM_FRSKY_RPM, value);
            break;
        case SENSOR_CELL_VOLTAGE:
            // Cells are numbered in the order they come. A seventh is neither stored nor added, so
            // the total matches the cells shown.
            if (cells < MAX_CELLS) {
                TELEMETRY_SetValue(TELEM_FRSKY_CELL1 + cells++, value);
                all_cells += value;
            }
            break;
        case SENSOR_RX_RSSI:
            TELEMETRY_SetValue(TELEM_FRSKY_RSSI, value & 0xFF);
            break;
        case SENSOR_RX_ERR_RATE:
            // The record holds an error rate, and the quality is what remains of 100: a rate of 4
            // gives 96.
            TELEMETRY_SetValue(TELEM_FRSKY_LQI, std::clamp(100 - (value & 0xFF), 0, 100));
            break;
        default:  // noise, SNR and types we do not know
            break;
        }
    }
    // A reply without cell records leaves the earlier total alone instead of setting it to 0.
    if (cells)
        TELEMETRY_SetValue(TELEM_FRSKY_ALL_CELL, all_cells);
}

// No receiver answers in the emulator: a reply as one would send it, so the
// telemetry pages show live values.
void fabricate_reply()
{
    u8 *r = as.reply;
    // Five records are written below; the other two keep 0xFF as their type, which the decoder
    // skips.
    std::fill(r, r + REPLY_SIZE, 0xFF);
    r[0] = REPLY_TELEMETRY;
    std::copy(std::begin(as.txid), std::end(as.txid), r + 1);
    std::copy(std::begin(as.rxid), std::end(as.rxid), r + 5);
    const u32 noise = rand32();
    const u16 volts = static_cast<u16>(480 + noise % 40);   // 4.80...5.19 V
    const u16 temp = static_cast<u16>(650 + (noise >> 8) % 30);  // 25...27 C
    const u16 rpm = static_cast<u16>(1200 + (noise >> 16) % 100);
    const u8 recs[5][4] = {
        {SENSOR_VOLTAGE, 0, static_cast<u8>(volts), static_cast<u8>(volts >> 8)},
        {SENSOR_TEMPERATURE, 1, static_cast<u8>(temp), static_cast<u8>(temp >> 8)},
        {SENSOR_RPM, 2, static_cast<u8>(rpm), static_cast<u8>(rpm >> 8)},
        {SENSOR_RX_RSSI, 0, static_cast<u8>(60 + (noise >> 24) % 20), 0},
        {SENSOR_RX_ERR_RATE, 0, static_cast<u8>((noise >> 28) % 5), 0},
    };
    for (int i = 0; i < 5; i++)
        std::copy(recs[i], recs[i] + SENSOR_SIZE, r + SENSOR_FIRST + SENSOR_SIZE * i);
}

// What the receive slot that just ended brought, read before our next
// packet goes into the same FIFO.
void read_bind_reply()
{
    if (A7105_ReadReg(A7105_00_MODE) != MODE_BIND_REPLY)
        return;
    A7105_ReadData(as.reply, REPLY_SIZE);
    const u8 *r = as.reply;
    if (r[0] != PKT_BIND || !from_our_tx(r))
        return;
    // The id goes into the model's options at once, where a later start without binding finds it.
    // Only a reply with 1 in byte 9 also moves the handshake on to BIND4.
    std::copy(r + 5, r + 5 + ID_LEN, as.rxid);
    rxid_to_options();
    if (r[9] == 0x01)
        as.state = BIND4;
}

void read_data_reply()
{
    if (PROTOSPI_ChipIsStub(A7105)) {
        fabricate_reply();
    } else {
        // Only a reception that ended without errors.
        if (A7105_ReadReg(A7105_00_MODE) & (MODE_ERRORS | MODE_TRER))
            return;
        A7105_Strobe(A7105_RST_RDPTR);
        if (A7105_ReadReg(A7105_05_FIFO_DATA) != REPLY_TELEMETRY)
            return;
        A7105_ReadData(as.reply, REPLY_SIZE);
    }
    const u8 *r = as.reply;
    // Both ids have to match, so the replies of another transmitter and receiver pair are dropped.
    if (r[0] != REPLY_TELEMETRY || !from_our_tx(r) || !from_our_rx(r))
        return;
    // Byte 9 is also where the first sensor record begins, so a reply that asks for the settings
    // is not decoded as telemetry.
    if (r[9] == REPLY_WANTS_SETTINGS)
        as.settings_wanted = true;
    else
        decode_telemetry(r);
}

// ---- Timer callback ---------------------------------------------------------

u8 bind_channel()
{
    // The first packet, count 0, goes out on 140 and the next on 13. With three states taking
    // turns on two channels, six packets bring each state to both channels.
    return (as.packet_count & 1) ? BIND_CHANNEL_ODD : BIND_CHANNEL_EVEN;
}

void enter_data()
{
    as.packet_count = 0;
    as.channel = 0;
    as.state = DATA1;
}

// A reply can switch the state to BIND4, but the packet of this call is still built for the state
// it began in. The new state is taken up only after the send, so that BIND4 gets its full number
// of packets.
u16 bind_step()
{
    const u8 before = as.state;
    read_bind_reply();
    const u8 learned = as.state;
    as.state = before;
    build_packet(true);
    send(bind_channel());
    as.packet_count++;
    if (before == BIND4) {
        if (++as.bind_reply >= BIND4_PACKETS) {
            enter_data();
            // Has to follow enter_data(), which sets the channel to 0.
            as.channel = 1;
            PROTOCOL_SetBindState(0);
        }
    } else {
        as.state = learned;
    }
    // Also reached after enter_data(), so the last bind packet is followed by a receive slot like
    // the others.
    as.state |= RECEIVE_PENDING;
    return SEND_SLOT;
}

void next_packet_type()
{
    // Count 0 is tested before it moves on, so the second data packet carries the settings. They
    // win where both periods meet, and a request from the receiver displaces even a failsafe
    // packet. The request is used up by one packet; the receiver has to repeat it to get another.
    if (as.packet_count % SETTINGS_EVERY == 0)
        as.packet_type = PACKET_SETTINGS;
    else if (as.packet_count % FAILSAFE_EVERY == 0)
        as.packet_type = PACKET_FAILSAFE;
    else
        as.packet_type = PACKET_STICKS;
    if (as.settings_wanted)
        as.packet_type = PACKET_SETTINGS;
    as.settings_wanted = false;
}

// Sends the type that the previous call chose and then chooses the next. A settings request read
// here is therefore answered one packet later, about 3.9 ms on.
u16 data_step()
{
    read_data_reply();
    build_packet(false);
    send(as.hopping_frequency[as.channel]);
    as.channel = static_cast<u8>((as.channel + 1) % HOPS);
    next_packet_type();
    if (as.tx_power != Model.tx_power)
        apply_power();
    as.packet_count = (as.packet_count + 1) % COUNT_WRAP;
    as.state |= RECEIVE_PENDING;
    return SEND_SLOT;
}

// Calls come in pairs: one handles the last reply, sends and returns SEND_SLOT, the next opens the
// receive slot and returns RECEIVE_SLOT. The result is the delay in us until the following call.
u16 afhds2a_cb()
{
    // Lets a tuning changed in the menu take effect while the link runs, in binding as well.
    if (as.freq_offset != freq_tune_option())
        apply_freq_tune();
    const bool pending = as.state & RECEIVE_PENDING;
    const u8 state = as.state & ~RECEIVE_PENDING;
    // OK in the binding dialog: on to data with the receiver id we have.
    if (state < DATA1 && !PROTOCOL_Binding()) {
        rxid_from_options();
        // Overwrites the whole state byte, so a receive slot still pending from the bind packet is
        // dropped.
        enter_data();
        return CYCLE;
    }
    if (pending) {
        as.state = state;
        // BIND1, BIND2 and BIND3 follow one another in a circle until a reply breaks it. BIND4
        // stays until bind_step() has counted its packets, and DATA1 stays for good.
        if (state < BIND4)
            as.state = static_cast<u8>(state == BIND3 ? BIND1 : state + 1);
        open_receive_slot();
        return RECEIVE_SLOT;
    }
    switch (state) {
    case BIND1:
    case BIND2:
    case BIND3:
    case BIND4:
        return bind_step();
    case DATA1:
        return data_step();
    default:
        return CYCLE;
    }
}

void initialize(bool bind)
{
    // The callback works on the same state and chip, so it has to be stopped before either is
    // reset.
    CLOCK_StopTimer();
    as = Afhds2aState{};
    // When every try has failed the timer is not started, and the callback does not run.
    if (!A7105_SetupRetried("AFHDS-2A", setup_chip))
        return;
    initialize_tx_id();
    as.packet_type = PACKET_STICKS;
    if (bind) {
        as.state = BIND1;
        PROTOCOL_SetBindState(0xFFFFFFFF);
    } else {
        as.state = DATA1;
        rxid_from_options();
    }
    as.channel = 0;
    CLOCK_StartTimer(FIRST_CALL, afhds2a_cb);
}

const char *const *options()
{
    // Writes the corrected rate back to the model, so that the menu does not begin with a value
    // outside its range, such as 0.
    Model.proto_opts[PROTOOPTS_SERVO_HZ] = servo_hz();
    return afhds2a_opts;
}

}  // namespace

void AFHDS2A_ResetState()
{
    as = Afhds2aState{};
}

const void *AFHDS2A_Cmds(enum ProtoCmds cmd)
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
    case PROTOCMD_NUMCHAN:
        return PROTO_Value(MAX_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(DEFAULT_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_Value(Model.fixed_id);
    case PROTOCMD_GETOPTIONS:
        return options();
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(PROTO_TELEM_ON);
    case PROTOCMD_TELEMETRYTYPE:
        return PROTO_Value(TELEM_FRSKY);
    default:
        break;
    }
    return PROTO_Value(0);
}
