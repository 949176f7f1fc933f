// Hubsan: 16-byte packets on one A7105 channel, one every 10 ms, for three
// receiver families (H107, H301, H501). A two-way handshake binds; the data
// packets can set the model's video frequency, and its battery voltage
// comes back in the listening ticks between them.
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

constexpr int PACKET_SIZE = 16;
constexpr int CHANNELS = 11;
constexpr u32 SESSION_SEED = 0x2B9E41D6;
constexpr u32 txid = 0xCD756324;
constexpr u32 ID_H107 = 0x55201041;
constexpr u32 ID_AA = 0xAA201041;
// Base channels. The session id modulo 12 picks one, so the table length and that modulus must
// change together.
constexpr u8 allowed_ch[12] = {0x14, 0x1E, 0x28, 0x32, 0x3C, 0x46, 0x50, 0x5A, 0x64, 0x6E, 0x78, 0x82};
constexpr u8 H107_HOP = 0x23;  // every 5th H107 packet goes out this far above

// Delays in us.
constexpr unsigned FIRST_CALL = 10000;
constexpr u16 BIND_SEND = 3000;
constexpr u16 BIND_LISTEN = 4500;
constexpr u16 BIND_REPLY = 500;
constexpr u16 BIND_LAST_RETRY = 15000;
constexpr u16 BIND_DONE = 28000;
constexpr u16 DATA_SEND = 3000;
constexpr u16 DATA_LISTEN = 1000;
constexpr u8 DATA_TICKS = 8;  // one send and seven listening ticks: 10 ms
static_assert(DATA_SEND + (DATA_TICKS - 1) * DATA_LISTEN == 10000);

constexpr u8 STARTUP_PACKETS = 100;
constexpr u8 BIND_ID_FLIP = 20;     // BIND_1 visits before the bind id changes
constexpr u8 BIND_LAST_COUNT = 9;   // BIND_7 packets before the 0xAA path is bound
constexpr int BIND_TX_POLLS = 20;
constexpr int TELEM_POLLS = 10;
constexpr u32 H501_SPECIAL_1 = 10;
constexpr u32 H501_SPECIAL_2 = 20;

constexpr u8 MODE_BUSY = 0x01;  // MODE bit 0: transmitting or still receiving
constexpr u8 CODE_DATA = 0x0F;  // CODE_I (0x1F) on the data link

// Odd-numbered bind states send and even-numbered ones handle the reply, so adding one to the
// state moves the handshake along. The DATA states must stay above the BIND ones, because
// hubsan_cb tells the two phases apart with a less-than test against DATA_1.
enum State : u8 {
    BIND_1 = 0, BIND_2, BIND_3, BIND_4, BIND_5, BIND_6, BIND_7, BIND_8,
    DATA_1, DATA_2, DATA_3, DATA_4, DATA_5,
};
// Set on a sending bind state once its packet is in the chip, so that the next tick goes to
// bind_listen. BIND_3, for example, becomes 0x82 until bind_listen clears the bit.
constexpr u8 WAIT_WRITE = 0x80;

// Positions in Model.proto_opts. They follow the order of the groups in hubsan4_opts, so both must
// be reordered together.
enum : int { PROTOOPTS_FORMAT = 0, PROTOOPTS_VTX_FREQ, PROTOOPTS_TELEMETRY, PROTOOPTS_FREQTUNE };
enum : u8 { FORMAT_H107 = 0, FORMAT_H301 = 1, FORMAT_H501 = 2, FORMAT_COUNT };
enum : s16 { TELEM_ON = 0, TELEM_OFF = 1 };
constexpr s16 VTX_DEFAULT = 5885;
constexpr s16 VTX_MIN = 5645;
constexpr s16 VTX_MAX = 5945;
constexpr s16 FREQ_TUNE_LIMIT = 300;
// The ranges given here as text repeat VTX_MIN, VTX_MAX and FREQ_TUNE_LIMIT; a change to one needs
// the same change in the other.
constexpr const char *hubsan4_opts[] = {
    "Format", "H107", "H301", "H501", nullptr,
    "vTX MHz", "5645", "5945", "5", nullptr,
    "Telemetry", "On", "Off", nullptr,
    "Freq Tune", "-300", "300", "655361", nullptr,
    nullptr,
};

// Equal values don't clash, since the bits belong to different formats or to different packet
// bytes: the flags9 tables fill byte 9 and the flags13 tables byte 13.
enum : u8 {
    FLAG_VIDEO = 0x01,
    FLAG_LED = 0x04,
    FLAG_FLIP = 0x08,
    FLAG_HEADLESS = 0x08,
    FLAG_SNAPSHOT = 0x01,
    FLAG_FLIP_PLUS = 0x80,
    FLAG_H301_VIDEO = 0x01,
    FLAG_H301_STAB = 0x02,
    FLAG_H301_LED = 0x10,
    FLAG_H301_RTH = 0x40,
    FLAG_H501_VIDEO = 0x01,
    FLAG_H501_LED = 0x04,
    FLAG_H501_RTH = 0x20,
    FLAG_H501_HEADLESS1 = 0x40,
    FLAG_H501_GPS_HOLD = 0x80,
    FLAG_H501_SNAPSHOT = 0x01,
    FLAG_H501_HEADLESS2 = 0x02,
    FLAG_H501_ALT_HOLD = 0x08,
};

// A flag bit and the channel (counting from 1) that drives it.
struct Flag {
    u8 bit;
    u8 channel;
};
constexpr Flag h107_flags[] = {{FLAG_LED, 5}, {FLAG_FLIP, 6}, {FLAG_VIDEO, 8}};
constexpr Flag h301_flags[] = {{FLAG_H301_LED, 5}, {FLAG_H301_STAB, 6}, {FLAG_H301_VIDEO, 8}, {FLAG_H301_RTH, 10}};
constexpr Flag aa_flags9[] = {{FLAG_VIDEO, 8}, {FLAG_HEADLESS, 9}};
constexpr Flag aa_flags13[] = {{FLAG_FLIP_PLUS, 6}, {FLAG_SNAPSHOT, 7}};
constexpr Flag h501_flags9[] = {
    {FLAG_H501_LED, 5}, {FLAG_H501_VIDEO, 8}, {FLAG_H501_HEADLESS1, 9}, {FLAG_H501_RTH, 10}, {FLAG_H501_GPS_HOLD, 11}};
constexpr Flag h501_flags13[] = {{FLAG_H501_ALT_HOLD, 6}, {FLAG_H501_SNAPSHOT, 7}, {FLAG_H501_HEADLESS2, 9}};

constexpr u8 TELEM_BATTERY_A = 0xE1;
constexpr u8 TELEM_BATTERY_B = 0xE7;
constexpr int TELEM_VOLT_BYTE = 13;

struct RegValue {
    u8 reg;
    u8 value;
};
// CODE_I starts at 0x07 for the handshake; enter_data_link and a start without binding replace it
// with CODE_DATA.
constexpr RegValue init_regs[] = {
    {A7105_01_MODE_CONTROL, 0x63}, {A7105_03_FIFOI, 0x0F},     {A7105_0D_CLOCK, 0x05},
    {A7105_0E_DATA_RATE, 0x04},    {A7105_15_TX_II, 0x2B},     {A7105_18_RX, 0x62},
    {A7105_19_RX_GAIN_I, 0x80},    {A7105_1C_RX_GAIN_IV, 0x0A}, {A7105_1F_CODE_I, 0x07},
    {A7105_20_CODE_II, 0x17},      {A7105_29_RX_DEM_TEST_I, 0x47},
};

struct HubsanState {
    // One buffer for both directions: a received packet overwrites the last one sent, and every
    // send builds its packet afresh.
    u8 packet[PACKET_SIZE];
    u8 channel;
    // Last video frequency sent. It is 0 after a reset, which no result of vtx_option equals, so
    // the first data packet always carries the frequency.
    s16 vtx_freq;
    u32 sessionid;
    u8 state;
    u8 packet_count;  // stops at 255: past the start-up phase for good
    u8 bind_count;
    // Bind id in use, ID_H107 or ID_AA. It keeps its value on the data link and helps choose the
    // packet layout there, even when the chip itself has been given another id.
    u32 id_data;
    s16 freq_offset;
    u8 handshake_counter;
    u32 h501_packet;
    // Tick within the 10 ms data cycle: 0 sends, 1 to 7 listen.
    u8 txState;
    u8 rfMode;  // A7105_TX or A7105_RX
    u16 delay;
};
HubsanState hs;

u8 format()
{
    // An out-of-range option value falls back to H107, so callers get one of the three known
    // formats.
    const s16 v = Model.proto_opts[PROTOOPTS_FORMAT];
    return v >= 0 && v < FORMAT_COUNT ? static_cast<u8>(v) : u8{FORMAT_H107};
}

s16 vtx_option()
{
    // Zero counts as unset and gives the default; other values are pulled into range, so 5000
    // becomes 5645 and 6000 becomes 5945.
    const s16 v = Model.proto_opts[PROTOOPTS_VTX_FREQ];
    return v == 0 ? VTX_DEFAULT : std::clamp(v, VTX_MIN, VTX_MAX);
}

s16 freq_tune_option()
{
    return std::clamp<s16>(Model.proto_opts[PROTOOPTS_FREQTUNE], -FREQ_TUNE_LIMIT, FREQ_TUNE_LIMIT);
}

bool telemetry_on()
{
    return Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEM_ON;
}

// True once binding has switched to the 0xAA id, and for H501 under either id. H501 never switches
// ids, so its format has to be tested separately.
bool aa_path()
{
    return hs.id_data == ID_AA || format() == FORMAT_H501;
}

void count_packet()
{
    if (hs.packet_count < 0xFF)
        hs.packet_count++;
}

// ---- Chip set-up --------------------------------------------------------------

bool hubsan_init()
{
    A7105_WriteID(ID_H107);
    for (const RegValue &r : init_regs)
        A7105_WriteReg(r.reg, r.value);
    A7105_Strobe(A7105_STANDBY);
    A7105_WriteReg(A7105_02_CALC, 0x01);
    CLOCK_ResetWatchdog();
    if (!A7105_WaitCalibration())
        return false;
    const u8 if_calib = A7105_ReadReg(A7105_22_IF_CALIB_I);
    A7105_ReadReg(A7105_24_VCO_CURCAL);
    if (if_calib & A7105_MASK_FBCF)
        return false;
    A7105_WriteReg(A7105_0F_PLL_I, 0x00);
    A7105_WriteReg(A7105_02_CALC, 0x02);
    if (!A7105_WaitCalibration() || (A7105_ReadReg(A7105_25_VCO_SBCAL_I) & A7105_MASK_VBCF))
        return false;
    A7105_WriteReg(A7105_0F_PLL_I, 0xA0);
    A7105_WriteReg(A7105_02_CALC, 0x02);
    if (!A7105_WaitCalibration())
        return false;
    A7105_ReadReg(A7105_25_VCO_SBCAL_I);
    A7105_SetTxRxMode(TX_EN);
    A7105_SetPower(Model.tx_power);
    // Kept so that hubsan_cb can see a later change of the tuning option and adjust the chip while
    // running.
    hs.freq_offset = freq_tune_option();
    A7105_AdjustLOBaseFreq(hs.freq_offset);
    A7105_Strobe(A7105_STANDBY);
    return true;
}

// ---- Packets ----------------------------------------------------------------

void update_crc()
{
    u8 sum = 0;
    for (int i = 0; i < PACKET_SIZE - 1; i++)
        sum = static_cast<u8>(sum + hs.packet[i]);
    hs.packet[PACKET_SIZE - 1] = static_cast<u8>(-sum);
}

// A packet of all zeros passes too, so callers also test the first byte.
bool hubsan_check_integrity()
{
    u8 sum = 0;
    for (u8 b : hs.packet)
        sum = static_cast<u8>(sum + b);
    return sum == 0;
}

void put_be32(int at, u32 v)
{
    for (int i = 0; i < 4; i++)
        hs.packet[at + i] = static_cast<u8>(v >> (24 - 8 * i));
}

// Scales a channel to a byte with 128 as centre: -10000 gives 0, 5000 gives 192, and 10000 gives
// 256, which is clamped to 255. The product is formed in 64 bits so that a large channel value
// can't overflow it.
u8 get_channel(int ch)
{
    constexpr s32 scale = 128, center = 128, range = 128;
    const s32 v = center + static_cast<s32>(static_cast<s64>(Channels[ch]) * scale / 10000);
    return static_cast<u8>(std::clamp(v, center - range, center + range - 1));
}

template <std::size_t N>
u8 flags_of(const Flag (&table)[N])
{
    u8 bits = 0;
    for (const Flag &f : table) {
        // A channel beyond the model's channel count leaves its flag off, and so does a value of
        // exactly 0.
        if (f.channel <= Model.num_channels && Channels[f.channel - 1] > 0)
            bits |= f.bit;
    }
    return bits;
}

void hubsan_build_bind_packet(u8 bind_state)
{
    // Each new handshake passes through the earlier states, so the BIND_7 count starts again from
    // 0.
    if (hs.state <= BIND_6)
        hs.handshake_counter = 0;
    std::fill(std::begin(hs.packet), std::end(hs.packet), 0);
    hs.packet[0] = bind_state;
    hs.packet[1] = hs.channel;
    put_be32(2, hs.sessionid);
    // The magic bytes fill 6 to 10 and txid fills 11 to 14, which leaves byte 15 for the checksum.
    if (hs.id_data == ID_H107 && format() != FORMAT_H501) {
        constexpr u8 magic[5] = {0x08, 0xE4, 0xEA, 0x9E, 0x50};
        std::copy(std::begin(magic), std::end(magic), hs.packet + 6);
        put_be32(11, txid);
    } else if (aa_path()) {
        if (hs.state > BIND_2) {
            hs.packet[7] = 0x62;
            hs.packet[8] = 0x16;
        }
        // The counter replaces the top byte of the session id. The first BIND_7 packet carries 0
        // and the tenth carries 9, the value bind_listen waits for on the 0xAA path.
        if (hs.state == BIND_7)
            hs.packet[2] = hs.handshake_counter++;
    }
    update_crc();
}

// Builds the next data packet from the sticks, the switches and the video option. Bytes common to
// all formats come first, then one of three layouts: H107 bound with its own id, H301, or the 0xAA
// and H501 layout. The checksum comes last.
void hubsan_build_packet()
{
    u8 *p = hs.packet;
    std::fill(p, p + PACKET_SIZE, 0);
    const s16 vtx = vtx_option();
    // The frequency goes out when it changes and once more when the start-up count reaches 100.
    // That second packet is counted as well, moving the count to 101, or it would be repeated for
    // ever.
    const bool video = vtx != hs.vtx_freq || hs.packet_count == STARTUP_PACKETS;
    if (video) {
        hs.vtx_freq = vtx;
        p[0] = 0x40;
        // High byte first: 5885 is 0x16FD, so these bytes are 0x16 and 0xFD. The low byte takes
        // the place that Channels[2] has in an ordinary packet.
        p[1] = static_cast<u8>(vtx >> 8);
        p[2] = static_cast<u8>(vtx);
        p[3] = 0x82;
        count_packet();
        // The increment further down makes this packet number 1, so an H501 video packet is never
        // replaced by one of the special packets.
        hs.h501_packet = 0;
    } else {
        p[0] = 0x20;
        p[2] = get_channel(2);
    }
    p[4] = static_cast<u8>(~get_channel(3));
    p[6] = static_cast<u8>(~get_channel(1));
    p[8] = get_channel(0);
    const u8 fmt = format();
    if (hs.id_data == ID_H107 && fmt == FORMAT_H107) {
        // A video packet sent during start-up is counted here a second time, so the first packet
        // takes the count from 0 to 2. The count still can't step over 100, because this branch
        // needs it to be below that.
        if (hs.packet_count < STARTUP_PACKETS) {
            p[9] = 0x0E;
            count_packet();
        } else {
            p[9] = static_cast<u8>(0x02 | flags_of(h107_flags));
        }
        p[10] = 0x64;
        put_be32(11, txid);
    } else if (fmt == FORMAT_H301) {
        if (hs.packet_count < STARTUP_PACKETS) {
            p[9] = 0x02;
            count_packet();
        } else {
            p[9] = flags_of(h301_flags);
        }
        p[10] = 0x18;
        p[12] = 0x5C;
        p[14] = 0xF6;
    } else if (aa_path()) {
        const bool h501 = fmt == FORMAT_H501;
        // The video packet keeps its frequency and marker bytes.
        if (!video) {
            const u8 fill = h501 ? 0x00 : 0x64;
            p[3] = p[5] = p[7] = fill;
        }
        if (h501) {
            p[9] = static_cast<u8>(0x02 | flags_of(h501_flags9));
            p[13] = flags_of(h501_flags13);
        } else {
            p[9] = static_cast<u8>(0x06 | flags_of(aa_flags9));
            p[10] = 0x19;
            p[12] = 0x5C;
            p[13] = flags_of(aa_flags13);
            p[14] = 0x49;
        }
        // Start-up packets hold the four stick bytes at 0x80 and drop the switch flags. Video
        // packets are left alone, since byte 2 holds part of their frequency.
        if (hs.packet_count < STARTUP_PACKETS && !video) {
            p[2] = p[4] = p[6] = p[8] = 0x80;
            p[9] = 0x06;
            p[13] = 0x00;
            count_packet();
        }
        if (h501) {
            // Packets 10 and 20 of each run of 20 are replaced whole by an otherwise empty 0xE8 or
            // 0xE9 packet, so they carry no stick values. After the 20th the count starts again.
            hs.h501_packet++;
            if (hs.h501_packet == H501_SPECIAL_1 || hs.h501_packet == H501_SPECIAL_2) {
                std::fill(p, p + PACKET_SIZE, 0);
                p[0] = hs.h501_packet == H501_SPECIAL_1 ? 0xE8 : 0xE9;
            }
            if (hs.h501_packet >= H501_SPECIAL_2)
                hs.h501_packet = 0;
        }
    }
    update_crc();
}

// ---- Telemetry --------------------------------------------------------------

void hubsan_update_telemetry()
{
    const u8 kind = hs.packet[0];
    // Only the two battery reports are used. Anything else, or a bad checksum, leaves the last
    // reading and its update mark untouched.
    if ((kind != TELEM_BATTERY_A && kind != TELEM_BATTERY_B) || !hubsan_check_integrity())
        return;
    Telemetry.value[TELEM_ZOZE_VOLT1] = hs.packet[TELEM_VOLT_BYTE];
    TELEMETRY_SetUpdated(TELEM_ZOZE_VOLT1);
}

// No model answers in the emulator: a battery report as one would send it,
// so the telemetry pages show a live voltage.
void fabricate_reply()
{
    constexpr u8 VOLTS_LOW = 37;  // tenths of a volt
    std::fill(std::begin(hs.packet), std::end(hs.packet), 0);
    hs.packet[0] = TELEM_BATTERY_A;
    // Gives 37 to 41, that is 3.7 to 4.1 V. The report then goes through the same check and
    // decoding as a received one.
    hs.packet[TELEM_VOLT_BYTE] = static_cast<u8>(VOLTS_LOW + rand32() % 5);
    update_crc();
    hubsan_update_telemetry();
}

// ---- Timer callback ---------------------------------------------------------

bool mode_busy()
{
    return A7105_ReadReg(A7105_00_MODE) & MODE_BUSY;
}

// Bit 0 of MODE cleared within `polls` reads.
bool wait_not_busy(int polls)
{
    for (int i = 0; i < polls; i++) {
        if (!mode_busy())
            return true;
    }
    return false;
}

// Shared end of both binding paths. It leaves the chip id alone, so the caller must already have
// the right one set; clearing txState makes the next tick a send.
void enter_data_link()
{
    A7105_WriteReg(A7105_1F_CODE_I, CODE_DATA);
    hs.state = DATA_1;
    hs.txState = 0;
    PROTOCOL_SetBindState(0);
}

// A reply to the bind packet just sent: the sum holds and its first byte
// is the next step of the handshake.
bool bind_reply_ok(u8 sent)
{
    // A packet starting with 1 is answered by 2, 3 by 4 and 9 by 10.
    return hubsan_check_integrity() && hs.packet[0] == static_cast<u8>(sent + 1);
}

u8 bind_state_byte(u8 state)
{
    switch (state) {
    case BIND_3: return 3;
    case BIND_7: return 9;
    default: return 1;  // BIND_1, BIND_5
    }
}

// Sends the packet for the current bind state. With no replies a BIND_1 round takes 3000 + 4500 +
// 4500 us, or 12 ms, so the id changes about every 240 ms.
u16 bind_send()
{
    if (hs.state == BIND_1 && ++hs.bind_count == BIND_ID_FLIP) {
        // H501 stays on ID_H107; the other formats alternate between the two ids until a model
        // answers.
        if (format() != FORMAT_H501) {
            hs.id_data = hs.id_data == ID_H107 ? ID_AA : ID_H107;
            A7105_WriteID(hs.id_data);
        }
        hs.bind_count = 0;
    }
    hubsan_build_bind_packet(bind_state_byte(hs.state));
    A7105_Strobe(A7105_STANDBY);
    A7105_WriteData(hs.packet, PACKET_SIZE, hs.channel);
    hs.state |= WAIT_WRITE;
    return BIND_SEND;
}

u16 bind_listen()
{
    hs.state &= ~WAIT_WRITE;
    // The result is ignored: the chip is turned to receiving even if the packet still seems to be
    // going out after the last poll.
    wait_not_busy(BIND_TX_POLLS);
    A7105_SetTxRxMode(RX_EN);
    A7105_Strobe(A7105_RX);
    // The buffer still holds the packet just sent, so byte 2 is the handshake counter. On the 0xAA
    // path binding ends on that count, whether or not the BIND_7 packets were answered.
    if (hs.id_data == ID_AA && hs.state == BIND_7 && hs.packet[2] == BIND_LAST_COUNT)
        enter_data_link();
    else
        hs.state++;
    return BIND_LISTEN;
}

u16 bind_reply()
{
    // Done before the checks so that every way out leaves the chip ready for the next send.
    A7105_SetTxRxMode(TX_EN);
    const u8 sent = bind_state_byte(static_cast<u8>(hs.state - 1));
    // Still receiving means that no packet has arrived. The handshake then starts over from
    // BIND_1, as it does after a bad reply.
    if (mode_busy()) {
        hs.state = BIND_1;
        return BIND_LISTEN;
    }
    A7105_ReadData(hs.packet, PACKET_SIZE);
    if (!bind_reply_ok(sent)) {
        hs.state = BIND_1;
        return BIND_LISTEN;
    }
    hs.state++;
    // The reply to BIND_3 carries a new id in bytes 2 to 5, high byte first, and the rest of the
    // handshake uses it. The casts keep the top byte from being shifted into the sign bit of an
    // int.
    if (hs.state == BIND_5)
        A7105_WriteID(static_cast<u32>(hs.packet[2]) << 24 | static_cast<u32>(hs.packet[3]) << 16 |
                      static_cast<u32>(hs.packet[4]) << 8 | hs.packet[5]);
    return BIND_REPLY;
}

u16 bind_last_reply()
{
    A7105_SetTxRxMode(TX_EN);
    // Set before the checks, so a missing or wrong reply repeats only the last step and not the
    // whole handshake.
    hs.state = BIND_7;
    if (mode_busy())
        return BIND_LAST_RETRY;
    A7105_ReadData(hs.packet, PACKET_SIZE);
    if (!bind_reply_ok(bind_state_byte(BIND_7)))
        return BIND_LAST_RETRY;
    // Ends binding for models on ID_H107, H501 included. The 0xAA path ends in bind_listen
    // instead.
    if (hs.packet[1] == BIND_LAST_COUNT && hs.id_data == ID_H107) {
        enter_data_link();
        return BIND_DONE;
    }
    return BIND_LAST_RETRY;
}

void data_send()
{
    hs.rfMode = A7105_TX;
    // DATA_1 comes round every fifth packet, so a changed power setting reaches the chip within
    // about 50 ms.
    if (hs.state == DATA_1)
        A7105_SetPower(Model.tx_power);
    hubsan_build_packet();
    A7105_Strobe(A7105_STANDBY);
    // With base channel 0x14, for example, four packets go out on 0x14 and the fifth on 0x37.
    const bool hop = hs.state == DATA_5 && hs.id_data == ID_H107 && format() == FORMAT_H107;
    A7105_WriteData(hs.packet, PACKET_SIZE, static_cast<u8>(hop ? hs.channel + H107_HOP : hs.channel));
    hs.state = hs.state == DATA_5 ? u8{DATA_1} : static_cast<u8>(hs.state + 1);
    hs.delay = DATA_SEND;
}

void data_listen()
{
    // Set before any return, so the 10 ms cycle keeps its length with telemetry off.
    hs.delay = DATA_LISTEN;
    if (!telemetry_on())
        return;
    // The switch to receiving happens once per cycle, at the first listening tick that finds the
    // transmission finished. If it is still running, a later tick tries again.
    if (hs.rfMode == A7105_TX && wait_not_busy(TELEM_POLLS)) {
        A7105_SetTxRxMode(RX_EN);
        A7105_Strobe(A7105_RX);
        hs.rfMode = A7105_RX;
    }
    if (hs.rfMode != A7105_RX)
        return;
    if (PROTOSPI_ChipIsStub(A7105)) {
        // One made-up report per cycle, at the first listening tick.
        if (hs.txState == 1)
            fabricate_reply();
        return;
    }
    if (wait_not_busy(TELEM_POLLS)) {
        A7105_ReadData(hs.packet, PACKET_SIZE);
        hubsan_update_telemetry();
        // Restarts reception, so another reply can be picked up before the next send.
        A7105_Strobe(A7105_RX);
    }
}

u16 data_cycle()
{
    if (hs.txState == 0)
        data_send();
    else
        data_listen();
    // The eighth tick turns the chip back to transmitting, ready for the send that opens the next
    // cycle.
    if (++hs.txState == DATA_TICKS) {
        A7105_SetTxRxMode(TX_EN);
        hs.txState = 0;
    }
    return hs.delay;
}

// Runs one step of the handshake or of the data cycle and returns the delay in us to the next one.
u16 hubsan_cb()
{
    if (hs.freq_offset != freq_tune_option()) {
        hs.freq_offset = freq_tune_option();
        A7105_AdjustLOBaseFreq(hs.freq_offset);
    }
    // OK in the binding dialog: on to the data link of this session.
    if ((hs.state & ~WAIT_WRITE) < DATA_1 && !PROTOCOL_Binding()) {
        A7105_SetTxRxMode(TX_EN);
        A7105_WriteID(hs.sessionid);
        enter_data_link();
        return DATA_SEND;
    }
    switch (hs.state) {
    case BIND_1:
    case BIND_3:
    case BIND_5:
    case BIND_7:
        return bind_send();
    case BIND_1 | WAIT_WRITE:
    case BIND_3 | WAIT_WRITE:
    case BIND_5 | WAIT_WRITE:
    case BIND_7 | WAIT_WRITE:
        return bind_listen();
    case BIND_2:
    case BIND_4:
    case BIND_6:
        return bind_reply();
    case BIND_8:
        return bind_last_reply();
    case DATA_1:
    case DATA_2:
    case DATA_3:
    case DATA_4:
    case DATA_5:
        return data_cycle();
    default:
        return 0;
    }
}

void initialize(bool bind)
{
    // Stopped before the state is cleared, so the callback can't run on a half-prepared state. The
    // timer starts again only if the chip set-up succeeds.
    CLOCK_StopTimer();
    // Must come before the set-up, which stores freq_offset in the state.
    hs = HubsanState{};
    if (!A7105_SetupRetried("Hubsan4", hubsan_init))
        return;
    // The fixed id is mixed in low byte first, followed by four rounds with zero. Nothing else
    // goes in, so the same fixed id gives the same session id and channel at each start, and a
    // bound model can be reached without binding again.
    u32 state = SESSION_SEED;
    if (Model.fixed_id) {
        for (int i = 0; i < 4; i++)
            rand32_r(&state, static_cast<u8>(Model.fixed_id >> (8 * i)));
    }
    for (int i = 0; i < 4; i++)
        rand32_r(&state, 0);
    hs.sessionid = state;
    hs.channel = allowed_ch[hs.sessionid % 12];
    hs.id_data = ID_H107;
    // H301 and H501 go straight to the data link with the session id unless binding was asked for.
    // H107 binds at every start, which is what PROTOCMD_CHECK_AUTOBIND reports.
    if (!bind && format() != FORMAT_H107) {
        hs.state = DATA_1;
        A7105_WriteID(hs.sessionid);
        A7105_WriteReg(A7105_1F_CODE_I, CODE_DATA);
        PROTOCOL_SetBindState(0);
    } else {
        PROTOCOL_SetBindState(0xFFFFFFFF);
        hs.state = BIND_1;
    }
    Model.proto_opts[PROTOOPTS_VTX_FREQ] = vtx_option();
    CLOCK_StartTimer(FIRST_CALL, hubsan_cb);
}

const char *const *options()
{
    // Stores the corrected value first, so the options page shows a frequency within range instead
    // of an unset 0.
    Model.proto_opts[PROTOOPTS_VTX_FREQ] = vtx_option();
    return hubsan4_opts;
}

}  // namespace

// Clears the protocol state only; the timer and the chip are left as they are.
void HUBSAN_ResetState()
{
    hs = HubsanState{};
}

const void *HUBSAN_Cmds(enum ProtoCmds cmd)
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
        // The timer stops first so that the callback can't use the chip during or after its reset.
        CLOCK_StopTimer();
        return PROTO_Value(A7105_Reset() ? 1 : -1);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(format() == FORMAT_H107 ? 1 : 0);
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(CHANNELS);
    case PROTOCMD_GETOPTIONS:
        return options();
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(telemetry_on() ? PROTO_TELEM_ON : PROTO_TELEM_OFF);
    case PROTOCMD_TELEMETRYTYPE:
        return PROTO_Value(TELEM_ZOZE);
    default:
        break;
    }
    return PROTO_Value(0);
}
