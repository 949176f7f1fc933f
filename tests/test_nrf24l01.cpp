// The NRF24L01 driver, the BK2421 bank switch and the XN297 layer against
// their recorded SPI traffic, and the rf-log decoder of the chip.
//
// XN297 frames are checked the way an XN297 receiver would read them: the
// whitening undone, fields read bit by bit, the CRC recomputed from the
// chip's own definition (CCITT from 0xFFFF over the data before whitening,
// inverted, then whitened) rather than from the driver's xorout tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "protocol/spi/nrf24l01.h"
#include "spi_harness.h"
#include "target.h"

namespace {

// Each value is 7 more than the one before, modulo 256, so neighbouring bytes differ and a swapped
// or repeated byte shows up. seq(1, 4) is 1, 8, 15, 22. The first k bytes do not depend on n,
// which is why the truncation tests can compare a 40-byte source with seq(1, 32).
Bytes seq(u8 first, int n)
{
    Bytes b;
    for (int i = 0; i < n; i++)
        b.push_back(static_cast<u8>(first + 7 * i));
    return b;
}

// The 0xFF bytes clocked out while the chip answers. A read of n bytes is recorded as its command
// byte followed by n of these.
Bytes dummies(int n)
{
    return Bytes(static_cast<std::size_t>(n), 0xFF);
}

// The driver keeps state between calls (its copy of RF_SETUP, the scrambling flag, address length
// and CRC choice), so the fixture initializes it again before each test.
class Nrf : public SpiChip<NRF24L01> {
protected:
    void SetUp() override
    {
        SpiChip::SetUp();
        // Leaves RF_SETUP's copy at 0x0F and scrambling on. It sends nothing over SPI, so it can
        // be called in the middle of a test without adding to the recorded traffic.
        NRF24L01_Initialize();
    }
};

// ---- Registers, commands, status ---------------------------------------------------

TEST_F(Nrf, OperationsSendTheirCommandBytes)
{
    u8 rx[40];
    const Bytes addr = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5};
    // Eight bytes more than the 32-byte FIFO, so the 40-byte write below has to be cut, and the
    // cut has real data behind it.
    Bytes big = seq(1, 40);
    // Each case pairs a call with the complete list of transactions it may cause, one inner list
    // per transaction. A register write sends 0x20 | register, and the register number is cut to
    // five bits first: 0xE5 & 0x1F is 5, giving 0x25.
    const OpCase cases[] = {
        {"write register", [] { NRF24L01_WriteReg(NRF24L01_05_RF_CH, 0x28); }, {{0x25, 0x28}}},
        {"register number is masked", [] { NRF24L01_WriteReg(0xE5, 1); }, {{0x25, 1}}},
        {"read register", [] { NRF24L01_ReadReg(NRF24L01_17_FIFO_STATUS); }, {{0x17, 0xFF}}},
        {"write multi", [&] { NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, addr.data(), 5); },
         {cat({0x30}, addr)}},
        {"read multi", [&] { NRF24L01_ReadRegisterMulti(NRF24L01_0A_RX_ADDR_P0, rx, 5); }, {cat({0x0A}, dummies(5))}},
        {"payload", [&] { NRF24L01_WritePayload(big.data(), 6); }, {cat({0xA0}, seq(1, 6))}},
        {"payload beyond the FIFO is cut to 32", [&] { NRF24L01_WritePayload(big.data(), 40); },
         {cat({0xA0}, seq(1, 32))}},
        {"read payload", [&] { NRF24L01_ReadPayload(rx, 4); }, {cat({0x61}, dummies(4))}},
        {"read payload beyond the FIFO", [&] { NRF24L01_ReadPayload(rx, 40); }, {cat({0x61}, dummies(32))}},
        {"flush tx", [] { NRF24L01_FlushTx(); }, {{0xE1}}},
        {"flush rx", [] { NRF24L01_FlushRx(); }, {{0xE2}}},
        {"status", [] { NRF24L01_GetStatus(); }, {{0xFF}}},
        {"activate", [] { NRF24L01_Activate(0x73); }, {{0x50, 0x73}}},
        {"initialize writes nothing", [] { NRF24L01_Initialize(); }, {}},
    };
    expect_sent(cases);
}

TEST_F(Nrf, EveryCommandAnswersStatusAndReadsTheChipsBytes)
{
    // The chip shifts STATUS out while the command byte goes in, so whichever command is sent, the
    // driver can return it. 0x2E differs from the 0x0E used elsewhere as a plain status, so a
    // constant return value would not pass.
    SPI_ReplyStatus(NRF24L01, 0x2E);
    u8 b = 7;
    EXPECT_EQ(NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70), 0x2E);
    EXPECT_EQ(NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, &b, 1), 0x2E);
    EXPECT_EQ(NRF24L01_WritePayload(&b, 1), 0x2E);
    EXPECT_EQ(NRF24L01_ReadPayload(&b, 1), 0x2E);
    EXPECT_EQ(NRF24L01_FlushTx(), 0x2E);
    EXPECT_EQ(NRF24L01_FlushRx(), 0x2E);
    EXPECT_EQ(NRF24L01_GetStatus(), 0x2E);
    EXPECT_EQ(NRF24L01_Activate(0x73), 0x2E);
    EXPECT_EQ(NRF24L01_SetPower(3), 0x2E);
    EXPECT_EQ(NRF24L01_SetBitrate(NRF24L01_BR_1M), 0x2E);

    SPI_ReplyRegister(NRF24L01, NRF24L01_05_RF_CH, 0x33);
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_05_RF_CH), 0x33);
    // These bytes answer the data phase, while the return value still has to be the status. The
    // two must not be mixed up by a multi-byte read.
    queue({1, 2, 3});
    std::array<u8, 3> buf{};
    EXPECT_EQ(NRF24L01_ReadRegisterMulti(NRF24L01_0B_RX_ADDR_P1, buf.data(), 3), 0x2E);
    EXPECT_EQ(Bytes(buf.begin(), buf.end()), Bytes({1, 2, 3}));
}

TEST_F(Nrf, DynamicPayloadWidthAboveTheFifoDropsThePacket)
{
    // 32 is the largest width the FIFO can hold and must pass unchanged. From 33 up the width is
    // reported as 0 and the RX FIFO is flushed, so the caller never reads a length the chip cannot
    // have received.
    const struct {
        u8 width;
        u8 expect;
        bool flushed;
    } cases[] = {{0, 0, false}, {12, 12, false}, {32, 32, false}, {33, 0, true}, {0xFF, 0, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.width));
        // 0x60 is the command that reads the width of the top RX payload, not a register number,
        // yet the harness takes its answer the same way.
        SPI_ReplyRegister(NRF24L01, 0x60, c.width);
        SPI_RecorderClear();
        EXPECT_EQ(NRF24L01_GetDynamicPayloadSize(), c.expect);
        std::vector<Bytes> expect = {{0x60, 0xFF}};
        if (c.flushed)
            expect.push_back({0xE2});
        EXPECT_EQ(sent(), expect);
    }
}

// ---- Bit rate and power ------------------------------------------------------------

TEST_F(Nrf, BitrateAndPowerShareTheDriversCopyOfRfSetup)
{
    // All values start from the 0x0F that initializing leaves. The rate lives in bits 0x28 and the
    // power in bits 0x06: 250 kbit/s gives (0x0F & ~0x28) | 0x20 = 0x27, and power 0 after that
    // gives 0x27 & ~0x06 = 0x21. Each setter must change its own bits and keep the other's.
    const struct {
        const char *name;
        std::function<void()> op;
        Bytes writes;  // RF_SETUP values written, in order
    } cases[] = {
        {"1 Mbit/s clears both rate bits", [] { NRF24L01_SetBitrate(NRF24L01_BR_1M); }, {0x07}},
        {"2 Mbit/s", [] { NRF24L01_SetBitrate(NRF24L01_BR_2M); }, {0x0F}},
        {"250 kbit/s", [] { NRF24L01_SetBitrate(NRF24L01_BR_250K); }, {0x27}},
        {"reserved sets both", [] { NRF24L01_SetBitrate(NRF24L01_BR_RSVD); }, {0x2F}},
        {"250 kbit/s then 150 mW",
         [] {
             NRF24L01_SetBitrate(NRF24L01_BR_250K);
             NRF24L01_SetPower(7);
         },
         {0x27, 0x27}},
        {"power keeps the rate",
         [] {
             NRF24L01_SetBitrate(NRF24L01_BR_250K);
             NRF24L01_SetPower(0);
         },
         {0x27, 0x21}},
        {"rate keeps the power",
         [] {
             NRF24L01_SetPower(3);
             NRF24L01_SetBitrate(NRF24L01_BR_1M);
         },
         {0x0B, 0x03}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the copy of RF_SETUP would carry over from the previous case and the
        // expected values would depend on the order of the table.
        NRF24L01_Initialize();
        SPI_RecorderClear();
        c.op();
        std::vector<Bytes> expect;
        for (u8 v : c.writes)
            expect.push_back({0x26, v});
        EXPECT_EQ(sent(), expect);
        // The accessor must agree with the last value put on the bus, not just with the last
        // argument passed in.
        EXPECT_EQ(NRF24L01_RfSetup(), c.writes.back());
    }
    NRF24L01_Initialize();
    EXPECT_EQ(NRF24L01_RfSetup(), 0x0F);
}

TEST_F(Nrf, PowerTableCoversEveryLevelAndOutOfRangeIsTheLowest)
{
    // Eight power levels share four RF_PWR values, and anything above 7 falls back to the lowest
    // instead of the highest. Level 5 maps to 2, so RF_SETUP becomes 0x09 | (2 << 1) = 0x0D.
    const struct {
        int power;
        u8 rf_pwr;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {6, 3}, {7, 3}, {8, 0}, {9, 0}, {255, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.power);
        NRF24L01_Initialize();
        SPI_RecorderClear();
        NRF24L01_SetPower(static_cast<u8>(c.power));
        const u8 rf_setup = static_cast<u8>(0x09 | (c.rf_pwr << 1));  // 2 Mbit/s, LNA on
        EXPECT_EQ(sent(), std::vector<Bytes>({{0x26, rf_setup}}));
        EXPECT_EQ(NRF24L01_PowerBits(c.power), c.rf_pwr);
    }
    // Only the helper takes a signed level; SetPower gets a u8, so a negative value can be tested
    // here alone.
    EXPECT_EQ(NRF24L01_PowerBits(-1), 0);
}

// ---- Modes and reset -----------------------------------------------------------------

TEST_F(Nrf, TxRxModeClearsStatusAndSetsConfig)
{
    // Writing 0x70 to STATUS clears the three interrupt flags, which are reset by writing ones.
    // This happens before CONFIG powers the chip up. CONFIG is 0x0E for transmit, the same plus
    // the receive bit for 0x0F, and 0x08 with the power-up bit off. Switching off leaves STATUS
    // alone.
    const struct {
        TXRX_State mode;
        std::vector<Bytes> expect;
    } cases[] = {
        {TX_EN, {{0x27, 0x70}, {0x20, 0x0E}}},
        {RX_EN, {{0x27, 0x70}, {0x20, 0x0F}}},
        {TXRX_OFF, {{0x20, 0x08}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        SPI_RecorderClear();
        NRF24L01_SetTxRxMode(c.mode);
        EXPECT_EQ(sent(), c.expect);
    }
}

TEST_F(Nrf, ResetFlushesPowersDownAndReportsAChipThatDoesNotAnswer)
{
    // Reset writes 0x08 to CONFIG and reads it back to tell whether a chip is present. A bus stuck
    // high or low returns 0xFF or 0x00, neither of which is 0x08, so the result is 0.
    const struct {
        const char *name;
        int config;  // what CONFIG reads; -1: the chip model
        int result;
    } cases[] = {{"chip", -1, 1}, {"bus pulled high", 0xFF, 0}, {"bus pulled low", 0x00, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the CONFIG answer forced by the previous case, so that the case that wants the
        // chip model gets it.
        SPI_ReplyReset();
        if (c.config >= 0)
            SPI_ReplyRegister(NRF24L01, NRF24L01_00_CONFIG, static_cast<u8>(c.config));
        SPI_RecorderClear();
        EXPECT_EQ(NRF24L01_Reset(), c.result);
        // The traffic is the same in all three cases: a missing chip changes the result but does
        // not cut the sequence short.
        EXPECT_EQ(sent(), std::vector<Bytes>({{0xE1}, {0xE2}, {0xFF}, {0x07, 0xFF}, {0x20, 0x08}, {0x00, 0xFF}}));
    }
}

// ---- BK2421 detection and bank 1 -----------------------------------------------------

using Word = Bytes;

// A bank-1 set as the chip's table lays it out.
struct Bank1 {
    // toggle is a second value for register 4, written after the rest of the set and followed by
    // r4 again.
    Word r3, r4, toggle, r5;
    // Registers that get four zero bytes, in the order listed. Where the vector is empty, those
    // registers are not written at all.
    std::vector<int> zeroed;
    bool r14;
};

// Builds the exact write order expected for one set. There are ten fixed writes: six for registers
// 0 to 5, two for 12 and 13, and two for the register 4 toggle. Each zeroed register and register
// 14 adds one, so a set with six zeroed registers and register 14 makes 17.
std::vector<Bytes> bank1_writes(const Bank1 &s)
{
    // Puts the write command in front of the data: register 12 becomes 0x2C and register 14
    // becomes 0x2E.
    auto w = [](int reg, const Bytes &b) { return cat({static_cast<u8>(0x20 | reg)}, b); };
    std::vector<Bytes> r = {
        w(0, {0x40, 0x4B, 0x01, 0xE2}), w(1, {0xC0, 0x4B, 0x00, 0x00}), w(2, {0xD0, 0xFC, 0x8C, 0x02}),
        w(3, s.r3), w(4, s.r4), w(5, s.r5),
    };
    for (int reg : s.zeroed)
        r.push_back(w(reg, {0, 0, 0, 0}));
    r.push_back(w(12, {0x00, 0x12, 0x73, 0x00}));
    r.push_back(w(13, {0x46, 0xB4, 0x80, 0x00}));
    if (s.r14)
        r.push_back(w(14, {0x41, 0x10, 0x04, 0x82, 0x20, 0x08, 0x08, 0xF2, 0x7D, 0xEF, 0xFF}));
    // The order matters: the toggle value comes first and r4 last, so register 4 ends up with its
    // normal value.
    r.push_back(w(4, s.toggle));
    r.push_back(w(4, s.r4));
    return r;
}

const Word R3A = {0x99, 0x00, 0x39, 0x21}, R3B = {0xF9, 0x00, 0x39, 0x21}, R3C = {0x99, 0x00, 0x39, 0x41};
// In each pair the T4 value is the R4 value with bits 0x06 set in the first byte: 0xD9 becomes
// 0xDF here, 0xC1 becomes 0xC7 below.
const Word R4A = {0xD9, 0x96, 0x82, 0x1B}, T4A = {0xDF, 0x96, 0x82, 0x1B};
const Word R4B = {0xC1, 0x96, 0x9A, 0x1B}, T4B = {0xC7, 0x96, 0x9A, 0x1B};
const Word R4C = {0xD9, 0x96, 0x8A, 0xDB}, T4C = {0xDF, 0x96, 0x8A, 0xDB};
const Word R4D = {0xF9, 0x96, 0x82, 0x1B}, T4D = {0xFF, 0x96, 0x82, 0x1B};
const Word R5A = {0x24, 0x06, 0x7F, 0xA6}, R5B = {0x24, 0x06, 0x0F, 0xB6};
const std::vector<int> SIX_TO_ELEVEN = {6, 7, 8, 9, 10, 11};

TEST_F(Nrf, Bk2421GetsItsBankOneSetBetweenTwoBankSwitches)
{
    // Set numbers passed to the driver start at 1, so set n is at index n - 1.
    const Bank1 sets[8] = {
        {R3A, R4A, T4A, R5A, {}, false},           {R3B, R4B, T4B, R5A, SIX_TO_ELEVEN, true},
        {R3A, R4A, T4A, R5A, {8}, true},           {R3B, R4B, T4B, R5A, {}, true},
        {R3C, R4C, T4C, R5B, {}, false},           {R3B, R4B, T4B, R5A, SIX_TO_ELEVEN, false},
        {R3A, R4D, T4D, R5A, {}, true},            {R3A, R4D, T4D, R5A, SIX_TO_ELEVEN, true},
    };
    SPI_ReplyRegister(NRF24L01, NRF24L01_07_STATUS, 0x8E);  // bit 7: bank 1 is selected
    for (int set = 1; set <= 8; set++) {
        SCOPED_TRACE(set);
        SPI_RecorderClear();
        EXPECT_EQ(NRF24L01_DetectBK2421(set, nullptr), 1);
        // The bank switch command toggles between the banks, so it has to appear exactly twice
        // around the writes. The STATUS read after the first one is where the driver looks for bit
        // 7.
        std::vector<Bytes> expect = {{0x50, 0x53}, {0x07, 0xFF}};
        for (const auto &b : bank1_writes(sets[set - 1]))
            expect.push_back(b);
        expect.push_back({0x50, 0x53});
        EXPECT_EQ(sent(), expect);
    }
}

TEST_F(Nrf, Bk2421DetectionSaysWhatItFound)
{
    // Bit 7 of the status decides the verdict. The set number only chooses which bank-1 writes
    // follow, so an unknown set still reports a BK2421. A null prefix silences the console, while
    // an empty one prints the messages bare. The counts 10 and 17 are the lengths of bank1_writes
    // for sets 1 and 2.
    const struct {
        const char *name;
        u8 status;
        int set;
        const char *prefix;
        std::string console;
        int bank1_writes;
    } cases[] = {
        {"nRF24L01", 0x0E, 1, "", "Trying to switch banks\nnRF24L01 detected\n", 0},
        {"BK2421", 0x8E, 1, "", "Trying to switch banks\nBK2421 detected\n", 10},
        {"H377 prefix", 0x8E, 2, "=>H377 : ", "=>H377 : Trying to switch banks\n=>H377 : BK2421 detected\n", 17},
        {"H377 nRF24L01", 0x0E, 2, "=>H377 : ", "=>H377 : Trying to switch banks\n=>H377 : nRF24L01 detected\n", 0},
        {"silent", 0x8E, 1, nullptr, "", 10},
        {"unknown set writes no bank 1", 0x8E, 9, "", "Trying to switch banks\nBK2421 detected\n", 0},
        {"set 0", 0x8E, 0, "", "Trying to switch banks\nBK2421 detected\n", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SPI_ReplyRegister(NRF24L01, NRF24L01_07_STATUS, c.status);
        SPI_RecorderClear();
        int found = -1;
        EXPECT_EQ(capture_console([&] { found = NRF24L01_DetectBK2421(c.set, c.prefix); }), c.console);
        EXPECT_EQ(found, c.status >> 7);
        const auto traffic = sent();
        // Switch, STATUS read, the bank-1 writes, switch back.
        ASSERT_EQ(static_cast<int>(traffic.size()), 3 + c.bank1_writes);
        // Always back in bank 0.
        EXPECT_EQ(traffic.front(), Bytes({0x50, 0x53}));
        EXPECT_EQ(traffic.back(), Bytes({0x50, 0x53}));
    }
}

// ---- XN297: a receiver's view -----------------------------------------------------------

// The XN297's whitening sequence (x^7 + x^4 + 1 from all ones).
constexpr std::array<u8, 35> SCRAMBLE = {
    0xE3, 0xB1, 0x4B, 0xEA, 0x85, 0xBC, 0xE5, 0x66, 0x0D, 0xAE, 0x8C, 0x88, 0x12, 0x69, 0xEE, 0x1F, 0xC7, 0x62,
    0x97, 0xD5, 0x0B, 0x79, 0xCA, 0xCC, 0x1B, 0x5D, 0x19, 0x10, 0x24, 0xD3, 0xDC, 0x3F, 0x8E, 0xC5, 0x2F,
};

// XN297 payload bytes go out least significant bit first, the other way round from the nRF24L01,
// so each byte is mirrored: 0x13 becomes 0xC8. Applying it twice gives the byte back.
u8 reverse(u8 b)
{
    u8 r = 0;
    for (int i = 0; i < 8; i++)
        if (b & (1 << i))
            r |= static_cast<u8>(0x80 >> i);
    return r;
}

// Reads a byte string as bits, most significant first.
struct Bits {
    // A reference, not a copy: the byte string has to outlive the reader.
    const Bytes &bytes;
    std::size_t pos = 0;
    // Bit 0 is the top bit of byte 0 and bit 8 the top bit of byte 1. There is no range check, so
    // callers verify the frame size first.
    unsigned bit(std::size_t i) const { return (bytes[i / 8] >> (7 - i % 8)) & 1; }
    unsigned take(int n)
    {
        unsigned v = 0;
        while (n--)
            v = (v << 1) | bit(pos++);
        return v;
    }
};

// CRC-16 0x1021 fed one bit at a time, most significant first.
u16 crc_bits(u16 crc, const Bytes &bytes, std::size_t nbits)
{
    const Bits b{bytes};
    for (std::size_t i = 0; i < nbits; i++) {
        // The outgoing bit has to be combined with the data bit before the shift below discards
        // it. Counting in bits rather than bytes lets the enhanced frames end their CRC range in
        // the middle of a byte.
        const unsigned top = ((crc >> 15) & 1) ^ b.bit(i);
        crc = static_cast<u16>(crc << 1);
        if (top)
            crc ^= 0x1021;
    }
    return crc;
}

// The TX payload written by the last W_TX_PAYLOAD.
Bytes last_frame()
{
    const auto t = Nrf::sent();
    // Searches backwards because setting an address or configuring may have been recorded before
    // the payload. The command byte is stripped, and the result is empty when no payload was
    // written.
    for (auto it = t.rbegin(); it != t.rend(); ++it)
        if (!it->empty() && it->front() == 0xA0)
            return Bytes(it->begin() + 1, it->end());
    return {};
}

// Six different bytes, one more than the longest address, so a length of 6 can be passed and any
// mistake in byte order is visible. Frames carry the address last byte first.
const Bytes ADDR = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};

TEST_F(Nrf, Xn297AddressLengthIsClampedAndLoadsThePreamble)
{
    // The real address travels in the payload, while the chip's TX_ADDR holds fixed bytes sent
    // ahead of it. The chip sends that register's bytes last one first, so with 4 or 5 bytes the
    // 0x55 at index 0 comes directly before the payload. With 3 bytes there is no room for it, and
    // the frame itself has to begin with 0x55. SETUP_AW holds the width minus 2.
    const struct {
        int len;
        int effective;
        Bytes tx_addr;
    } cases[] = {
        {2, 3, {0x0F, 0x71, 0x0C, 0x00, 0x00}}, {3, 3, {0x0F, 0x71, 0x0C, 0x00, 0x00}},
        {4, 4, {0x55, 0x0F, 0x71, 0x0C, 0x00}}, {5, 5, {0x55, 0x0F, 0x71, 0x0C, 0x00}},
        {6, 5, {0x55, 0x0F, 0x71, 0x0C, 0x00}}, {-4, 3, {0x0F, 0x71, 0x0C, 0x00, 0x00}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.len);
        XN297_SetScrambledMode(0);
        XN297_Configure(0x02);  // no CRC: the frame is preamble, address, payload
        SPI_RecorderClear();
        XN297_SetTXAddr(ADDR.data(), c.len);
        EXPECT_EQ(sent(), std::vector<Bytes>({{0x23, static_cast<u8>(c.effective - 2)}, cat({0x30}, c.tx_addr)}));

        u8 msg = 0x01;
        XN297_WritePayload(&msg, 1);
        // For length 3 the expected frame is 55 C3 B2 A1 80: preamble, address backwards, then
        // message byte 0x01 with its bits mirrored.
        Bytes expect = c.effective == 3 ? Bytes{0x55} : Bytes{};
        for (int i = c.effective - 1; i >= 0; i--)
            expect.push_back(ADDR[static_cast<std::size_t>(i)]);
        expect.push_back(0x80);
        EXPECT_EQ(last_frame(), expect);
    }
}

TEST_F(Nrf, Xn297ReceiveAddressIsWhitenedForItsWidth)
{
    // Whatever width the transmit address has: SETUP_AW makes the chip
    // compare the receive address's own width.
    for (int scrambled = 0; scrambled <= 1; scrambled++) {
        // The transmit length varies independently, to show that it does not influence how the
        // receive address is whitened.
        for (int tx_len = 3; tx_len <= 5; tx_len++) {
            for (int len = 2; len <= 6; len++) {
                SCOPED_TRACE(testing::Message() << "scrambled " << scrambled << " tx " << tx_len << " len " << len);
                const int width = std::clamp(len, 3, 5);
                XN297_SetScrambledMode(static_cast<u8>(scrambled));
                XN297_SetTXAddr(ADDR.data(), tx_len);
                SPI_RecorderClear();
                XN297_SetRXAddr(ADDR.data(), len);
                // The register is always written with five bytes, zero beyond the width. Address
                // byte 0 is the last on the air, so it takes the last whitening byte. For width 3
                // scrambled, 0xA1 ^ 0x4B, 0xB2 ^ 0xB1 and 0xC3 ^ 0xE3 give EA 03 20 00 00.
                Bytes rx(5, 0);
                for (int i = 0; i < width; i++) {
                    const u8 white = scrambled ? SCRAMBLE[static_cast<std::size_t>(width - 1 - i)] : 0;
                    rx[static_cast<std::size_t>(i)] = static_cast<u8>(ADDR[static_cast<std::size_t>(i)] ^ white);
                }
                EXPECT_EQ(sent(), std::vector<Bytes>({{0x23, static_cast<u8>(width - 2)}, cat({0x2A}, rx)}));
            }
        }
    }
}

TEST_F(Nrf, Xn297ConfigureTurnsTheNrfCrcIntoTheSoftwareCrc)
{
    // The two CRC bits, 0x0C, are taken out of what reaches CONFIG, and the software CRC is
    // switched on instead; other bits pass through. So 0xFF becomes 0xF3 with a CRC, and 0x73,
    // which has neither bit, is written unchanged without one.
    const struct {
        u8 flags;
        u8 config;
        bool crc;
    } cases[] = {
        {0x0E, 0x02, true}, {0x0C, 0x00, true}, {0x02, 0x02, false}, {0x73, 0x73, false}, {0xFF, 0xF3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.flags));
        XN297_SetTXAddr(ADDR.data(), 5);
        SPI_RecorderClear();
        XN297_Configure(c.flags);
        EXPECT_EQ(sent(), std::vector<Bytes>({{0x20, c.config}}));
        u8 msg[4] = {1, 2, 3, 4};
        XN297_WritePayload(msg, 4);
        // A 5-byte address needs no 0x55 in the payload, so the frame is 5 + 4 bytes, plus 2 for
        // the CRC.
        EXPECT_EQ(last_frame().size(), 5u + 4u + (c.crc ? 2u : 0u));
    }
}

// Checks a frame of XN297_WritePayload as a receiver; reports the payload.
void expect_xn297_frame(const Bytes &frame, int addr_len, bool scrambled, bool crc, const Bytes &payload)
{
    // Index of the first whitened byte. The 0x55 in front of a 3-byte address is neither whitened
    // nor covered by the CRC.
    std::size_t pos = 0;
    if (addr_len == 3) {
        ASSERT_FALSE(frame.empty());
        EXPECT_EQ(frame[0], 0x55);
        pos = 1;
    }
    const std::size_t n = static_cast<std::size_t>(addr_len) + payload.size();
    // Fatal, because the slices and the CRC read below rely on this size. It ends only this
    // helper, not the calling test.
    ASSERT_EQ(frame.size(), pos + n + (crc ? 2 : 0));
    Bytes data(frame.begin() + static_cast<long>(pos), frame.begin() + static_cast<long>(pos + n));
    // The whitening sequence starts at the first address byte and runs on through the payload
    // without restarting.
    for (std::size_t k = 0; k < n; k++)
        data[k] ^= scrambled ? SCRAMBLE[k] : 0;
    for (int i = 0; i < addr_len; i++)
        EXPECT_EQ(data[static_cast<std::size_t>(i)], ADDR[static_cast<std::size_t>(addr_len - 1 - i)])
            << "address byte " << i;
    for (std::size_t i = 0; i < payload.size(); i++)
        EXPECT_EQ(reverse(data[static_cast<std::size_t>(addr_len) + i]), payload[i]) << "payload byte " << i;
    if (!crc)
        return;
    // The CRC covers address and payload with the whitening removed but the payload bits still
    // mirrored. It is then whitened with the next two sequence bytes: for a 5-byte address and 4
    // payload bytes, n is 9 and the mask is 0xAE8C.
    u16 expect = static_cast<u16>(crc_bits(0xFFFF, data, n * 8) ^ 0xFFFF);
    if (scrambled)
        expect ^= static_cast<u16>(SCRAMBLE[n] << 8 | SCRAMBLE[n + 1]);
    EXPECT_EQ(frame[pos + n] << 8 | frame[pos + n + 1], expect) << "CRC";
}

TEST_F(Nrf, Xn297FramesCarryAddressPayloadAndTheChipsCrc)
{
    const Bytes msg = seq(0x13, 40);
    // The values from 24 to 27 lie around the payload limits with a CRC, 25 for a 5-byte address
    // and 26 for the shorter ones. 40 is too long in every combination and -3 has to act like 0.
    const int lens[] = {0, 1, 2, 5, 9, 15, 16, 20, 24, 25, 26, 27, 40, -3};
    for (int scrambled = 0; scrambled <= 1; scrambled++) {
        for (int crc = 0; crc <= 1; crc++) {
            for (int addr_len = 3; addr_len <= 5; addr_len++) {
                for (int len : lens) {
                    SCOPED_TRACE(testing::Message() << "scrambled " << scrambled << " crc " << crc << " address "
                                                    << addr_len << " len " << len);
                    XN297_SetScrambledMode(static_cast<u8>(scrambled));
                    XN297_Configure(crc ? 0x0E : 0x02);
                    XN297_SetTXAddr(ADDR.data(), addr_len);
                    SPI_RecorderClear();
                    XN297_WritePayload(const_cast<u8 *>(msg.data()), len);
                    // What fits the 32-byte FIFO beside preamble, address and CRC.
                    const int room = 32 - (addr_len == 3) - addr_len - (crc ? 2 : 0);
                    const int sent_len = std::clamp(len, 0, room);
                    const Bytes payload(msg.begin(), msg.begin() + sent_len);
                    // Even a length of zero or less sends a frame, holding just the address and
                    // the optional CRC.
                    ASSERT_EQ(sent().size(), 1u);
                    expect_xn297_frame(last_frame(), addr_len, scrambled, crc, payload);
                }
            }
        }
    }
}

TEST_F(Nrf, Xn297InitializeTurnsScramblingBackOn)
{
    XN297_SetScrambledMode(0);
    XN297_Configure(0x0E);
    XN297_SetTXAddr(ADDR.data(), 4);
    // Comes after the setters on purpose: scrambling returns, but the 4-byte address and the CRC
    // setting must survive, as the frame check below requires.
    NRF24L01_Initialize();
    u8 msg[3] = {9, 8, 7};
    XN297_WritePayload(msg, 3);
    expect_xn297_frame(last_frame(), 4, true, true, {9, 8, 7});
}

TEST_F(Nrf, Xn297ReadPayloadUndoesBitOrderAndWhitening)
{
    const Bytes msg = seq(0x21, 40);
    // The read is limited by the 32-byte FIFO and, when scrambled, by the 35-byte sequence less
    // the address: 35 - 5 = 30, but 35 - 3 = 32. Unscrambled data has only the FIFO limit. A
    // negative length reads nothing, though the command is still sent.
    const struct {
        int addr_len;
        bool scrambled;
        int len;
        int read;  // bytes the driver may take: the FIFO and the whitening sequence
    } cases[] = {
        {5, true, 15, 15}, {3, true, 15, 15}, {4, false, 10, 10}, {5, true, 40, 30}, {3, true, 40, 32},
        {3, false, 40, 32}, {5, true, 0, 0}, {5, true, -2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "address " << c.addr_len << " len " << c.len);
        XN297_SetScrambledMode(c.scrambled);
        XN297_SetTXAddr(ADDR.data(), c.addr_len);
        SPI_ReplyReset();
        Bytes air;
        // Builds what the chip would deliver: bits mirrored first, then whitened from the sequence
        // position just behind the address. The first byte, 0x21 with a 5-byte address, becomes
        // 0x84 ^ 0xBC = 0x38.
        for (int i = 0; i < c.read; i++)
            air.push_back(static_cast<u8>(reverse(msg[static_cast<std::size_t>(i)]) ^
                                          (c.scrambled ? SCRAMBLE[static_cast<std::size_t>(c.addr_len + i)] : 0)));
        queue(air);
        SPI_RecorderClear();
        std::array<u8, 40> got;
        // A marker for untouched bytes: everything from the read length to the end of the buffer
        // must still hold it afterwards.
        got.fill(0xEE);
        XN297_ReadPayload(got.data(), c.len);
        EXPECT_EQ(sent(), std::vector<Bytes>({cat({0x61}, dummies(c.read))}));
        EXPECT_EQ(Bytes(got.begin(), got.begin() + c.read), Bytes(msg.begin(), msg.begin() + c.read));
        for (std::size_t i = static_cast<std::size_t>(c.read); i < got.size(); i++)
            ASSERT_EQ(got[i], 0xEE) << "byte " << i << " written past what was read";
    }
}

TEST_F(Nrf, Xn297ReadPayloadCheckedTakesAndChecksTheCrcBehindThePayload)
{
    const Bytes msg = seq(0x35, 15);
    // flip counts from the start of the payload, since the address never reaches the FIFO. With 15
    // payload bytes the CRC is at 15 and 16, so flipping 16 damages its second byte.
    const struct {
        const char *name;
        int addr_len;
        bool scrambled;
        int len;
        int flip;  // byte of the received frame changed, -1: none
        bool ok;
    } cases[] = {
        {"scrambled, 5-byte address", 5, true, 15, -1, true},
        {"plain, 4-byte address", 4, false, 10, -1, true},
        {"3-byte address", 3, true, 6, -1, true},
        {"a payload byte changed", 5, true, 15, 3, false},
        {"a CRC byte changed", 5, true, 15, 16, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        XN297_SetScrambledMode(c.scrambled);
        XN297_SetTXAddr(ADDR.data(), c.addr_len);
        XN297_SetRXAddr(ADDR.data(), c.addr_len);
        // The frame an XN297 sends to the address, as the NRF hears it
        // behind the address: payload and CRC.
        const std::size_t n = static_cast<std::size_t>(c.addr_len + c.len);
        // The CRC also covers the address, which the chip strips from what it delivers. It is
        // therefore computed over the whole frame here, although only the part behind the address
        // is queued.
        Bytes data;
        for (int i = c.addr_len - 1; i >= 0; i--)
            data.push_back(ADDR[static_cast<std::size_t>(i)]);
        for (int i = 0; i < c.len; i++)
            data.push_back(reverse(msg[static_cast<std::size_t>(i)]));
        u16 crc = static_cast<u16>(crc_bits(0xFFFF, data, n * 8) ^ 0xFFFF);
        Bytes air;
        for (std::size_t k = static_cast<std::size_t>(c.addr_len); k < n; k++)
            air.push_back(static_cast<u8>(data[k] ^ (c.scrambled ? SCRAMBLE[k] : 0)));
        if (c.scrambled)
            crc ^= static_cast<u16>(SCRAMBLE[n] << 8 | SCRAMBLE[n + 1]);
        air.push_back(static_cast<u8>(crc >> 8));
        air.push_back(static_cast<u8>(crc));
        if (c.flip >= 0)
            air[static_cast<std::size_t>(c.flip)] ^= 0x10;
        SPI_ReplyReset();
        queue(air);
        SPI_RecorderClear();
        std::array<u8, 32> got;
        got.fill(0xEE);
        EXPECT_EQ(XN297_ReadPayloadChecked(got.data(), c.len), c.ok);
        // The two bytes beyond the payload fetch the CRC, and the number of bytes read is the same
        // whether the check passes or fails.
        EXPECT_EQ(sent(), std::vector<Bytes>({cat({0x61}, dummies(c.len + 2))}));
        // The buffer contents are checked only for good frames; after a failed check only the
        // return value counts here.
        if (c.flip < 0) {
            EXPECT_EQ(Bytes(got.begin(), got.begin() + c.len), Bytes(msg.begin(), msg.begin() + c.len));
        }
        // The CRC is fetched along with the payload but must not end up in the caller's buffer,
        // which may be just len bytes long.
        EXPECT_EQ(got[static_cast<std::size_t>(c.len)], 0xEE) << "nothing written past the payload";
    }
}

// ---- XN297 enhanced frames --------------------------------------------------------------

struct Enhanced {
    // The header is 7 bits of length, 2 of packet id and 1 of no-ack. These 10 bits push the
    // payload and the CRC two bits off the byte boundaries.
    unsigned len_field, pid, noack;
    Bytes payload;
    u16 crc;
};

// Reads an enhanced frame: whitening undone over the whole bytes and the top
// two bits of the last one; the CRC, which the caller's xorout covers, as sent.
Enhanced read_enhanced(const Bytes &frame, int addr_len, bool scrambled, bool crc, int len, u16 xorout)
{
    Enhanced e{};
    std::size_t pos = addr_len == 3 ? 1 : 0;
    if (pos) {
        EXPECT_EQ(frame.at(0), 0x55);
    }
    // Whole bytes made up of the address, the first 8 header bits and the payload. The other 2
    // bits spill into one more byte, and the CRC starts at its third bit, leaving six unused bits
    // at the end of the frame.
    const std::size_t full = static_cast<std::size_t>(addr_len + 1 + len);
    EXPECT_EQ(frame.size(), pos + full + 1 + (crc ? 2 : 0));
    // A function that returns a value cannot use the fatal gtest assertions, so it leaves by hand
    // here, before anything is read out of range.
    if (frame.size() != pos + full + 1 + (crc ? 2 : 0))
        return e;
    const Bytes air(frame.begin() + static_cast<long>(pos), frame.end());
    Bytes data = air;
    for (std::size_t k = 0; k < full; k++)
        data[k] ^= scrambled ? SCRAMBLE[k] : 0;
    // Only the last two bits before the CRC are unwhitened in this byte. Its lower six bits
    // already belong to the CRC, which is compared as sent.
    data[full] ^= scrambled ? SCRAMBLE[full] & 0xC0 : 0;
    Bits b{data};
    for (int i = 0; i < addr_len; i++)
        EXPECT_EQ(b.take(8), ADDR[static_cast<std::size_t>(addr_len - 1 - i)]) << "address byte " << i;
    e.len_field = b.take(7);
    e.pid = b.take(2);
    e.noack = b.take(1);
    for (int i = 0; i < len; i++)
        e.payload.push_back(reverse(static_cast<u8>(b.take(8))));
    if (crc) {
        e.crc = static_cast<u16>(b.take(16));
        // From 0xB5D2 over the whitened bits up to the end of the payload.
        const std::size_t covered = static_cast<std::size_t>(addr_len) * 8 + 10 + static_cast<std::size_t>(len) * 8;
        EXPECT_EQ(e.crc, crc_bits(0xB5D2, air, covered) ^ xorout) << "CRC";
    }
    return e;
}

TEST_F(Nrf, Xn297EnhancedFramesCarryLengthPidNoackAndCrc)
{
    const Bytes msg = seq(0x35, 40);
    const u16 xorout = 0x3C7D;
    const int lens[] = {0, 1, 2, 6, 15, 23, 24, 26, 40};
    for (int scrambled = 0; scrambled <= 1; scrambled++) {
        for (int crc = 0; crc <= 1; crc++) {
            for (int addr_len = 3; addr_len <= 5; addr_len++) {
                for (int len : lens) {
                    SCOPED_TRACE(testing::Message() << "scrambled " << scrambled << " crc " << crc << " address "
                                                    << addr_len << " len " << len);
                    // Restarts the packet id, so that frame 0 of every combination is expected to
                    // carry 0.
                    XN297_ResetState();
                    XN297_SetScrambledMode(static_cast<u8>(scrambled));
                    XN297_Configure(crc ? 0x0E : 0x02);
                    XN297_SetTXAddr(ADDR.data(), addr_len);
                    // The 10 header bits cost two whole bytes. With a CRC this leaves 23 payload
                    // bytes for a 5-byte address and 24 for the shorter ones.
                    const int room = 32 - (addr_len == 3) - addr_len - 2 - (crc ? 2 : 0);
                    const int sent_len = std::min(len, room);
                    const Bytes payload(msg.begin(), msg.begin() + sent_len);
                    // Five frames, to see the 2-bit packet id count 0, 1, 2, 3 and wrap to 0.
                    for (unsigned frame = 0; frame < 5; frame++) {
                        const int noack = frame & 1;
                        SPI_RecorderClear();
                        XN297_WriteEnhancedPayload(const_cast<u8 *>(msg.data()), len, noack, xorout);
                        const Enhanced e =
                            read_enhanced(last_frame(), addr_len, scrambled, crc, sent_len, xorout);
                        // The length field must give the cut length, not the one asked for, or a
                        // receiver would expect bytes that were never sent.
                        EXPECT_EQ(e.len_field, static_cast<unsigned>(sent_len));
                        EXPECT_EQ(e.pid, frame % 4) << "frame " << frame;
                        EXPECT_EQ(e.noack, static_cast<unsigned>(noack));
                        EXPECT_EQ(e.payload, payload);
                    }
                }
            }
        }
    }
}

// The bytes an XN297 sends after its address for an enhanced frame, whitened
// from sequence byte addr_len on (the CRC bits left zero).
Bytes enhanced_air(int addr_len, bool scrambled, unsigned len_field, const Bytes &payload)
{
    // Holds one bit per element, which makes the two-bit shift of the payload simple; the bits are
    // packed into bytes at the end.
    Bytes bits;
    auto put = [&bits](unsigned v, int n) {
        while (n--)
            bits.push_back(static_cast<u8>((v >> n) & 1));
    };
    put(len_field, 7);
    put(2, 2);  // pid
    put(0, 1);  // no-ack
    for (u8 m : payload)
        put(reverse(m), 8);
    // The header and p payload bytes take 10 + 8p bits. Six zero bits fill that up to p + 2 whole
    // bytes, so the packing loop never runs past the end.
    while (bits.size() < (payload.size() + 2) * 8)
        bits.push_back(0);
    Bytes air;
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        u8 v = 0;
        for (std::size_t k = 0; k < 8; k++)
            v = static_cast<u8>((v << 1) | bits[i + k]);
        air.push_back(static_cast<u8>(v ^ (scrambled ? SCRAMBLE[static_cast<std::size_t>(addr_len) + i / 8] : 0)));
    }
    return air;
}

TEST_F(Nrf, Xn297EnhancedReadReturnsTheLengthFieldWithinTheBuffer)
{
    const Bytes msg = seq(0x47, 40);
    // Two header bytes come off both limits: the FIFO leaves 32 - 2 = 30 payload bytes, and the
    // whitening sequence leaves 35 - 5 - 2 = 28 for a 5-byte address. The result is the length
    // field, capped at the bytes read, so a field of 100 with 8 bytes read returns 8.
    const struct {
        const char *name;
        int addr_len;
        bool scrambled;
        int len;
        unsigned field;
        int read;    // payload bytes the driver may take
        u8 result;
    } cases[] = {
        {"as sent", 5, true, 10, 10, 10, 10},
        {"unscrambled", 4, false, 10, 10, 10, 10},
        {"3-byte address", 3, true, 12, 12, 12, 12},
        {"shorter frame", 5, true, 10, 6, 10, 6},
        {"field beyond the buffer", 5, true, 8, 100, 8, 8},
        {"buffer beyond the FIFO", 3, true, 40, 30, 30, 30},
        {"buffer beyond the whitening", 5, true, 40, 28, 28, 28},
        {"no payload", 5, true, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        XN297_SetScrambledMode(c.scrambled);
        XN297_SetTXAddr(ADDR.data(), c.addr_len);
        SPI_ReplyReset();
        const Bytes payload(msg.begin(), msg.begin() + c.read);
        queue(enhanced_air(c.addr_len, c.scrambled, c.field, payload));
        SPI_RecorderClear();
        std::array<u8, 40> got;
        got.fill(0xEE);
        EXPECT_EQ(XN297_ReadEnhancedPayload(got.data(), c.len), c.result);
        EXPECT_EQ(sent(), std::vector<Bytes>({cat({0x61}, dummies(c.read + 2))}));
        // All bytes read are stored, even when the length field is shorter: with a field of 6 the
        // result is 6, but ten bytes are written. The caller's buffer has to hold the length it
        // asked for.
        EXPECT_EQ(Bytes(got.begin(), got.begin() + c.read), payload);
        for (std::size_t i = static_cast<std::size_t>(c.read); i < got.size(); i++)
            ASSERT_EQ(got[i], 0xEE) << "byte " << i << " written past what was read";
    }
}

// ---- rf-log decoder --------------------------------------------------------------------

TEST_F(Nrf, DecoderFindsEachPayloadWithChannelAndPower)
{
    Bytes pkt = seq(3, 16);
    NRF24L01_SetPower(5);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, 40);
    // A BK2421's bank 1 has its own register 5 and 6: not the channel or power.
    SPI_ReplyRegister(NRF24L01, NRF24L01_07_STATUS, 0x80);
    // Set 2 writes registers 5 and 6 while bank 1 is selected. If the decoder took those for RF_CH
    // and RF_SETUP, the first packet would lose its channel 40 and power 2.
    NRF24L01_DetectBK2421(2, nullptr);
    run_ms(4);
    // Taken after the wait and just before the payload, so the decoder's microsecond time divided
    // by 1000 has to match it.
    const u32 first_time = CLOCK_getms();
    NRF24L01_WritePayload(pkt.data(), 16);
    run_ms(2);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, 0x85);  // bit 7 is not part of the channel
    NRF24L01_SetPower(7);
    XN297_Configure(0x0E);
    XN297_SetTXAddr(ADDR.data(), 5);
    XN297_WritePayload(pkt.data(), 4);

    auto packets = decode_recorded();
    // Fatal, because both packets are indexed below.
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].module, NRF24L01);
    EXPECT_EQ(packets[0].time_us / 1000, first_time);
    EXPECT_EQ(packets[0].channel, 40);
    // The decoder reports the RF_PWR bits, not the driver's level: level 5 is logged as 2 and
    // level 7 as 3.
    EXPECT_EQ(packets[0].power, 2);
    EXPECT_EQ(packet_bytes(packets[0]), pkt);
    EXPECT_EQ(packets[1].time_us / 1000, first_time + 2);
    EXPECT_EQ(packets[1].channel, 5);
    EXPECT_EQ(packets[1].power, 3);
    // For an XN297 frame the log holds the raw payload command: 5 address bytes, 4 data bytes and
    // 2 of CRC.
    EXPECT_EQ(packets[1].len, 5 + 4 + 2);
}

TEST_F(Nrf, DecoderFollowsOnlyWritesOfBankZero)
{
    // Each case lists raw transactions, the payloads that must come out, and the channel and power
    // they carry. RF_PWR is bits 2 and 1 of register 6, so 0x0D gives 2. Writes between two bank
    // switches are ignored, and the second switch brings the decoder back to bank 0. A command
    // with its data missing must not be read past its end.
    const DecoderCase cases[] = {
        {"reads change nothing", {raw({0x25, 9}), raw({0x05, 50}), raw({0x06, 0x06}), raw({0xA0, 1})}, {{1}}, 9, 0},
        {"power is RF_PWR", {raw({0x26, 0x0D}), raw({0xA0, 1})}, {{1}}, 0, 2},
        {"no-ack payloads are sent too", {raw({0xB0, 4, 5})}, {{4, 5}}, 0, 0},
        {"ack payloads and reuse are not", {raw({0xA8, 4}), raw({0xE3}), raw({0x61, 0xFF})}, {}, 0, 0},
        {"an empty payload", {raw({0xA0})}, {}, 0, 0},
        {"the FIFO holds 32 bytes", {raw(cat({0xA0}, seq(0, 40)))}, {seq(0, 32)}, 0, 0},
        {"bank 1 registers are not followed",
         {raw({0x25, 9}), raw({0x50, 0x53}), raw({0x25, 0x24, 0x06}), raw({0x26, 0xFF}), raw({0x50, 0x53}),
          raw({0xA0, 1})},
         {{1}}, 9, 0},
        {"the feature code is not a bank switch", {raw({0x50, 0x73}), raw({0x25, 12}), raw({0xA0, 1})}, {{1}}, 12, 0},
        {"an empty transaction", {raw({}), raw({0x25})}, {}, 0, 0},
    };
    expect_decoded(cases);
}

}  // namespace
