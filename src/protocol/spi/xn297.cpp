// XN297 on-air format on the NRF24L01.
//
// The XN297 sends its preamble, the address (last byte first), the payload
// with every byte's bits reversed against the NRF24L01's order, and a
// CRC-16. The NRF24L01 is given the preamble as its own address (TX_ADDR
// 55 0F 71 0C 00); everything behind it is built here.
//
// The XN297's own CRC is CCITT (0x1021) from 0xFFFF over address and
// payload, inverted at the end; in scrambled mode it is taken over the data
// before whitening and then whitened with the rest of the sequence. Whitening
// is the x^7 + x^4 + 1 sequence from all ones. We compute the CRC over the
// bytes as sent, from 0xB5D2, and fold the difference into one constant per
// frame length: that is what the two xorout tables hold.
#include "protocol/spi/xn297.h"

#include <algorithm>
#include <array>

#include "protocol/spi/nrf24l01.h"

namespace {

constexpr u16 CRC_POLY = 0x1021;
constexpr u16 CRC_INIT = 0xB5D2;
constexpr u16 CHIP_CRC_INIT = 0xFFFF;
constexpr u16 CHIP_CRC_XOROUT = 0xFFFF;
constexpr u8 PREAMBLE_TAIL = 0x55;

constexpr int SCRAMBLE_LEN = 35;
constexpr int XOROUT_LEN = 28;  // address length - 3 + payload length

constexpr u16 crc16_update(u16 crc, u8 a, u8 bits)
{
    crc = static_cast<u16>(crc ^ (a << 8));
    while (bits--)
        crc = static_cast<u16>(crc & 0x8000 ? (crc << 1) ^ CRC_POLY : crc << 1);
    return crc;
}

constexpr u8 bit_reverse(u8 b_in)
{
    u8 b_out = 0;
    for (int i = 0; i < 8; i++) {
        b_out = static_cast<u8>((b_out << 1) | (b_in & 1));
        b_in >>= 1;
    }
    return b_out;
}

// The chip's whitening sequence, most significant bit first.
constexpr std::array<u8, SCRAMBLE_LEN> make_scramble()
{
    std::array<u8, SCRAMBLE_LEN> out{};
    u8 lfsr = 0x7F;
    for (u8 &byte : out) {
        for (int bit = 0; bit < 8; bit++) {
            const u8 o = (lfsr >> 6) & 1;
            byte = static_cast<u8>((byte << 1) | o);
            lfsr = static_cast<u8>((lfsr << 1) & 0x7F);
            if (o)
                lfsr ^= 0x11;
        }
    }
    return out;
}

constexpr std::array<u8, SCRAMBLE_LEN> xn297_scramble = make_scramble();
static_assert(xn297_scramble[0] == 0xE3 && xn297_scramble[34] == 0x2F);

// The difference between the chip's CRC and ours over n bytes does not
// depend on the bytes: the two start values run through n zero bytes.
constexpr u16 init_difference(int n)
{
    u16 ours = CRC_INIT, chip = CHIP_CRC_INIT;
    for (int i = 0; i < n; i++) {
        ours = crc16_update(ours, 0, 8);
        chip = crc16_update(chip, 0, 8);
    }
    return static_cast<u16>(ours ^ chip ^ CHIP_CRC_XOROUT);
}

constexpr std::array<u16, XOROUT_LEN> make_xorout()
{
    std::array<u16, XOROUT_LEN> out{};
    for (int i = 0; i < XOROUT_LEN; i++)
        out[static_cast<unsigned>(i)] = init_difference(i + 3);
    return out;
}

// Scrambled, our CRC also covers the whitening of the n bytes, and the chip
// whitens its CRC with the two sequence bytes that follow them.
constexpr std::array<u16, XOROUT_LEN> make_xorout_scrambled()
{
    std::array<u16, XOROUT_LEN> out{};
    for (int i = 0; i < XOROUT_LEN; i++) {
        const int n = i + 3;
        u16 whitening = 0;
        for (int k = 0; k < n; k++)
            whitening = crc16_update(whitening, xn297_scramble[static_cast<unsigned>(k)], 8);
        const u16 crc_whitening = static_cast<u16>(xn297_scramble[static_cast<unsigned>(n)] << 8 |
                                                   xn297_scramble[static_cast<unsigned>(n + 1)]);
        out[static_cast<unsigned>(i)] = static_cast<u16>(init_difference(n) ^ whitening ^ crc_whitening);
    }
    return out;
}

constexpr std::array<u16, XOROUT_LEN> xn297_crc_xorout = make_xorout();
constexpr std::array<u16, XOROUT_LEN> xn297_crc_xorout_scrambled = make_xorout_scrambled();
static_assert(SCRAMBLE_LEN >= XOROUT_LEN + 3 + 2, "the CRC's whitening must stay in the sequence");

constexpr int MAX_PACKET = NRF24L01_MAX_PAYLOAD;

// TX_ADDR: the XN297 preamble as the NRF's address; a 3-byte address width
// keeps only 0C 71 0F of it.
constexpr std::array<u8, 5> preamble = {0x55, 0x0F, 0x71, 0x0C, 0x00};
constexpr std::array<u8, 5> preamble_short = {0x0F, 0x71, 0x0C, 0x00, 0x00};

struct Xn297State {
    int addr_len = XN297_MAX_ADDR_LEN;
    std::array<u8, XN297_MAX_ADDR_LEN> tx_addr{};
    std::array<u8, XN297_MAX_ADDR_LEN> rx_addr{};
    u8 scramble_enabled = 1;
    u8 crc = 0;
    u8 pid = 0;  // 2-bit packet id of enhanced frames
};

Xn297State xn;

int clamp_addr_len(int len) { return std::clamp(len, XN297_MIN_ADDR_LEN, XN297_MAX_ADDR_LEN); }

u8 scramble_at(int i) { return xn297_scramble[static_cast<unsigned>(i)]; }

// A frame under construction: the optional preamble byte, then the bytes
// the CRC covers.
struct Frame {
    std::array<u8, MAX_PACKET> bytes{};
    int len = 0;
    int crc_start = 0;

    void push(u8 b) { bytes[static_cast<unsigned>(len++)] = b; }
};

// With a 3-byte address the NRF's own address is one byte short of the
// preamble; the frame carries it instead.
int preamble_bytes() { return xn.addr_len <= 3 ? 1 : 0; }

void start_frame(Frame &f)
{
    if (preamble_bytes())
        f.push(PREAMBLE_TAIL);
    f.crc_start = f.len;
    for (int i = 0; i < xn.addr_len; i++) {
        u8 b = xn.tx_addr[static_cast<unsigned>(xn.addr_len - 1 - i)];
        if (xn.scramble_enabled)
            b ^= scramble_at(i);
        f.push(b);
    }
}

u16 frame_crc(const Frame &f)
{
    u16 crc = CRC_INIT;
    for (int i = f.crc_start; i < f.len; i++)
        crc = crc16_update(crc, f.bytes[static_cast<unsigned>(i)], 8);
    return crc;
}

u8 send(Frame &f) { return NRF24L01_WritePayload(f.bytes.data(), static_cast<u8>(f.len)); }

// Longest payload that fits the FIFO after preamble, address, `extra`
// framing bytes and the CRC.
int max_payload(int extra)
{
    return MAX_PACKET - preamble_bytes() - xn.addr_len - extra - (xn.crc ? 2 : 0);
}

}  // namespace

void XN297_ResetState()
{
    xn = Xn297State{};
}

void XN297_SetTXAddr(const u8 *addr, int len)
{
    len = clamp_addr_len(len);
    xn.addr_len = len;
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, static_cast<u8>(len - 2));
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, len == 3 ? preamble_short.data() : preamble.data(), 5);
    std::copy_n(addr, len, xn.tx_addr.begin());
}

void XN297_SetRXAddr(const u8 *addr, int len)
{
    len = clamp_addr_len(len);
    std::copy_n(addr, len, xn.rx_addr.begin());
    std::array<u8, 5> buf{};
    // The receiver's address is whitened for its own width: SETUP_AW
    // below makes the chip compare exactly len bytes.
    for (int i = 0; i < len; i++) {
        buf[static_cast<unsigned>(i)] = xn.rx_addr[static_cast<unsigned>(i)];
        if (xn.scramble_enabled)
            buf[static_cast<unsigned>(i)] ^= scramble_at(len - 1 - i);
    }
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, static_cast<u8>(len - 2));
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, buf.data(), 5);
}

void XN297_Configure(u8 flags)
{
    xn.crc = (flags >> NRF24L01_00_EN_CRC) & 1;
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, flags & 0xF3);
}

void XN297_SetScrambledMode(const u8 mode)
{
    xn.scramble_enabled = mode;
}

u8 XN297_WritePayload(u8 *msg, int len)
{
    Frame f;
    start_frame(f);
    len = std::clamp(len, 0, max_payload(0));
    for (int i = 0; i < len; i++) {
        u8 b = bit_reverse(msg[i]);
        if (xn.scramble_enabled)
            b ^= scramble_at(xn.addr_len + i);
        f.push(b);
    }
    if (xn.crc) {
        const unsigned index = static_cast<unsigned>(xn.addr_len - 3 + len);
        const u16 crc = frame_crc(f) ^ (xn.scramble_enabled ? xn297_crc_xorout_scrambled[index]
                                                             : xn297_crc_xorout[index]);
        f.push(static_cast<u8>(crc >> 8));
        f.push(static_cast<u8>(crc));
    }
    return send(f);
}

u8 XN297_ReadPayload(u8 *msg, int len)
{
    // The whitening sequence covers the address and what follows it.
    len = std::clamp(len, 0, std::min(MAX_PACKET, SCRAMBLE_LEN - xn.addr_len));
    const u8 status = NRF24L01_ReadPayload(msg, static_cast<u8>(len));
    for (int i = 0; i < len; i++) {
        msg[i] = bit_reverse(msg[i]);
        if (xn.scramble_enabled)
            msg[i] ^= bit_reverse(scramble_at(xn.addr_len + i));
    }
    return status;
}

bool XN297_ReadPayloadChecked(u8 *msg, int len)
{
    const int n = xn.addr_len;
    len = std::clamp(len, 0, std::min({MAX_PACKET - 2, SCRAMBLE_LEN - n, XOROUT_LEN + 3 - n - 1}));
    std::array<u8, MAX_PACKET> raw{};
    NRF24L01_ReadPayload(raw.data(), static_cast<u8>(len + 2));
    Frame f;
    for (int i = 0; i < n; i++) {
        u8 b = xn.rx_addr[static_cast<unsigned>(n - 1 - i)];
        if (xn.scramble_enabled)
            b ^= scramble_at(i);
        f.push(b);
    }
    for (int i = 0; i < len; i++) {
        const u8 b = raw[static_cast<unsigned>(i)];
        f.push(b);
        msg[i] = bit_reverse(b);
        if (xn.scramble_enabled)
            msg[i] ^= bit_reverse(scramble_at(n + i));
    }
    const unsigned index = static_cast<unsigned>(n - 3 + len);
    const u16 crc = frame_crc(f) ^ (xn.scramble_enabled ? xn297_crc_xorout_scrambled[index] : xn297_crc_xorout[index]);
    const unsigned at = static_cast<unsigned>(len);
    return (raw[at] << 8 | raw[at + 1]) == crc;
}

u8 XN297_WriteEnhancedPayload(u8 *msg, int len, int noack, u16 crc_xorout)
{
    Frame f;
    start_frame(f);
    // The packet control field (length, pid, no-ack) takes 9 bits, so the
    // payload runs two bits behind the byte grid.
    len = std::clamp(len, 0, max_payload(2));
    int s = xn.addr_len;
    auto whiten = [&](u8 b) { return xn.scramble_enabled ? static_cast<u8>(b ^ scramble_at(s++)) : b; };
    f.push(whiten(static_cast<u8>((len << 1) | (xn.pid >> 1))));
    u8 carry = static_cast<u8>(((xn.pid & 1) << 1) | (noack ? 1 : 0));
    for (int i = 0; i < len; i++) {
        const u8 r = bit_reverse(msg[i]);
        f.push(whiten(static_cast<u8>((carry << 6) | (r >> 2))));
        carry = r & 3;
    }
    u8 last = static_cast<u8>(carry << 6);
    if (xn.scramble_enabled)
        last ^= scramble_at(s) & 0xC0;
    if (xn.crc) {
        u16 crc = crc16_update(frame_crc(f), last, 2) ^ crc_xorout;
        f.push(static_cast<u8>(last | (crc >> 10)));
        f.push(static_cast<u8>(((crc >> 8) << 6) | ((crc & 0xFF) >> 2)));
        f.push(static_cast<u8>(crc << 6));
    } else {
        f.push(last);
    }
    const u8 status = send(f);
    xn.pid = (xn.pid + 1) & 3;
    return status;
}

u8 XN297_ReadEnhancedPayload(u8 *msg, int len)
{
    std::array<u8, MAX_PACKET> buf{};
    // len + 2 bytes come in; the whitening of payload byte i reaches
    // sequence byte addr_len + i + 2.
    len = std::clamp(len, 0, std::min(MAX_PACKET - 2, SCRAMBLE_LEN - 2 - xn.addr_len));
    NRF24L01_ReadPayload(buf.data(), static_cast<u8>(len + 2));
    u8 field = buf[0];
    if (xn.scramble_enabled)
        field ^= scramble_at(xn.addr_len);
    for (int i = 0; i < len; i++) {
        const unsigned k = static_cast<unsigned>(i);
        msg[i] = bit_reverse(static_cast<u8>((buf[k + 1] << 2) | (buf[k + 2] >> 6)));
        if (xn.scramble_enabled)
            msg[i] ^= bit_reverse(static_cast<u8>((scramble_at(xn.addr_len + i + 1) << 2) |
                                                  (scramble_at(xn.addr_len + i + 2) >> 6)));
    }
    return static_cast<u8>(std::min<int>(field >> 1, len));
}
