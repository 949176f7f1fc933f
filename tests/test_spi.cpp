// The emulated RF-module bus: recorder, reply scripts and the rf-log.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "config/model.h"
#include "harness.h"
#include "protocol/interface.h"
#include "telemetry.h"
#include "target.h"
#include "target/common/emu/spi.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "target/emu_zuvo10/headless/script.h"

namespace {

// Fixture for the bus tests. The tests count transactions from zero and read times from a fresh
// clock, so they rely on Headless::SetUp() leaving the recorder, the reply scripts and the
// emulated time at their start.
class Spi : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
    }
    void TearDown() override
    {
        // The log goes before the base fixture, so that a test which stopped early at an ASSERT
        // does not hand its open log to the next one. This also runs after tests that opened no
        // log.
        RFLOG_Close();
        Headless::TearDown();
    }
};

using Bytes = std::vector<u8>;

// One transaction: `out` through PROTOSPI_xfer, then `three_wire` 3-wire
// reads; the chip's answers in order.
Bytes transfer(int module, const Bytes &out, int three_wire = 0)
{
    // The select and deselect frame the transaction. The 3-wire reads have to stay inside them, or
    // they would be recorded apart from the address byte they belong to.
    PROTOSPI_ChipSelect(module, 1);
    Bytes in;
    for (u8 b : out)
        in.push_back(PROTOSPI_xfer(b));
    // The result has out.size() + three_wire bytes: {0x50} with 2 reads gives three answers, the
    // first for the command byte.
    for (int i = 0; i < three_wire; i++)
        in.push_back(PROTOSPI_read3wire());
    PROTOSPI_ChipSelect(module, 0);
    return in;
}

Bytes sent(const SpiTransaction &t)
{
    // len counts the bytes kept, not those sent, so the copy stays within the array for a
    // transaction that was cut short. A 3-wire read appears here as 0x00.
    return Bytes(t.out, t.out + t.len);
}

Bytes answered(const SpiTransaction &t)
{
    return Bytes(t.in, t.in + t.len);
}

// Index 0 is the oldest transaction still kept. A bad index throws, which fails the one test
// instead of dereferencing null. The reference is not a copy, so read it before clearing the
// recorder or sending more.
const SpiTransaction &recorded(int i)
{
    const SpiTransaction *t = SPI_RecorderGet(i);
    if (!t)
        throw std::out_of_range("no such transaction");
    return *t;
}

std::string slurp(const std::string &path)
{
    // A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
    // comparison.
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// ---- Recorder ------------------------------------------------------------------

TEST_F(Spi, TransactionsAreTheBytesBetweenSelectAndDeselect)
{
    PROTOSPI_xfer(0x11);  // stray: no chip selected
    transfer(CYRF6936, {0x90, 0x12});
    transfer(A7105, {0x50}, 2);
    // The stray byte counts as a transaction of its own, ahead of the two framed ones.
    ASSERT_EQ(SPI_RecorderCount(), 3);

    EXPECT_EQ(recorded(0).module, SPI_NO_MODULE);
    EXPECT_EQ(sent(recorded(0)), Bytes{0x11});

    const SpiTransaction &cyrf = recorded(1);
    EXPECT_EQ(cyrf.module, CYRF6936);
    EXPECT_EQ(cyrf.event, SPI_EVENT_BYTES);
    EXPECT_EQ(sent(cyrf), (Bytes{0x90, 0x12}));
    EXPECT_EQ(answered(cyrf), (Bytes{0x00, 0x00}));  // the chip drives nothing on a write
    EXPECT_FALSE(cyrf.read3wire[0] || cyrf.read3wire[1]);

    const SpiTransaction &a7105 = recorded(2);
    EXPECT_EQ(a7105.module, A7105);
    // One byte was sent and two were read over 3-wire, so three are recorded, with 0x00 in the
    // sent column for the reads.
    EXPECT_EQ(sent(a7105), (Bytes{0x50, 0x00, 0x00}));
    EXPECT_EQ(answered(a7105), (Bytes{0x50, 0x9E, 0x9E}));  // PLL_II after reset
    EXPECT_FALSE(a7105.read3wire[0]);
    // The flag is kept per byte, which lets one transaction mix sent bytes with 3-wire reads.
    EXPECT_TRUE(a7105.read3wire[1] && a7105.read3wire[2]);
}

TEST_F(Spi, SelectLinesEndAndContinueTransactionsAsAChipWould)
{
    PROTOSPI_ChipSelect(CC2500, 1);
    PROTOSPI_xfer(0x01);
    PROTOSPI_ChipSelect(CC2500, 1);  // still selected: the same transaction
    PROTOSPI_xfer(0x02);
    PROTOSPI_ChipSelect(NRF24L01, 0);  // not selected: changes nothing
    PROTOSPI_xfer(0x03);
    // The deselect of the other chip left CC2500 selected, so 0x03 still belongs to the first
    // transaction.
    EXPECT_EQ(SPI_SelectedModule(), CC2500);
    PROTOSPI_ChipSelect(NRF24L01, 1);  // a second chip ends the first one's
    PROTOSPI_xfer(0x04);
    PROTOSPI_ChipSelect(NRF24L01, 0);
    EXPECT_EQ(SPI_SelectedModule(), SPI_NO_MODULE);
    PROTOSPI_ChipSelect(7, 1);  // no such module
    PROTOSPI_ChipSelect(-1, 1);
    EXPECT_EQ(SPI_SelectedModule(), SPI_NO_MODULE);

    // The selects of modules 7 and -1 leave no entry behind.
    ASSERT_EQ(SPI_RecorderCount(), 2);
    EXPECT_EQ(recorded(0).module, CC2500);
    EXPECT_EQ(sent(recorded(0)), (Bytes{0x01, 0x02, 0x03}));
    EXPECT_EQ(recorded(1).module, NRF24L01);
    EXPECT_EQ(sent(recorded(1)), Bytes{0x04});
}

TEST_F(Spi, TheFrameworksChipSelectsReachTheBus)
{
    // The select line is active low: LO selects the chip and HI ends its transaction.
    PROTO_CS_LO(CYRF6936);
    EXPECT_EQ(SPI_SelectedModule(), CYRF6936);
    PROTOSPI_xfer(0x25);
    PROTO_CS_HI(CYRF6936);
    EXPECT_EQ(SPI_SelectedModule(), SPI_NO_MODULE);
    ASSERT_EQ(SPI_RecorderCount(), 1);
    EXPECT_EQ(recorded(0).module, CYRF6936);
    EXPECT_EQ(sent(recorded(0)), Bytes{0x25});
}

TEST_F(Spi, TransactionsCarryTheEmulatedTimeTheyBegan)
{
    run_ms(40);
    PROTOSPI_ChipSelect(CC2500, 1);
    PROTOSPI_xfer(0x35);
    run_ms(3);  // bytes later in the same transaction keep its start time
    PROTOSPI_xfer(0x36);
    PROTOSPI_ChipSelect(CC2500, 0);
    run_ms(5);
    transfer(CYRF6936, {0x00});
    ASSERT_EQ(SPI_RecorderCount(), 2);
    // The first transaction keeps 40 ms although its second byte went out at 43. The next one
    // begins at 40 + 3 + 5 = 48.
    EXPECT_EQ(recorded(0).time_us / 1000, 40u);
    EXPECT_EQ(recorded(1).time_us / 1000, 48u);
}

// Sends one transaction per call and asks to be called again 700 us later, so the spacing of the
// recorded times can be checked.
u16 callback_in_tick()
{
    transfer(CYRF6936, {0x82, 0x80});
    return 700;
}

TEST_F(Spi, TrafficFromTheTickIsTaggedWithItsDeadline)
{
    CLOCK_Init();
    run_ms(100);
    CLOCK_StartTimer(1050, callback_in_tick);
    // Three deadlines fit into these 3 ms: 100000 + 1050 = 101050, then 101750 and 102450. The
    // next, 103150, lies past the end at 103000.
    run_ms(3);
    ASSERT_EQ(SPI_RecorderCount(), 3);
    // The microseconds the callback ran for, between the milliseconds.
    EXPECT_EQ(recorded(0).time_us, 101050u);
    EXPECT_EQ(recorded(1).time_us, 101750u);
    EXPECT_EQ(recorded(2).time_us, 102450u);
    // The callback re-arms itself with each return value, so it has to be stopped explicitly.
    CLOCK_StopTimer();
}

TEST_F(Spi, AFullRingKeepsTheNewestAndCountsTheRest)
{
    constexpr int EXTRA = 3;
    // Each transaction carries its own number, high byte first, so the checks below can tell which
    // ones survived even when the number does not fit in one byte.
    for (int i = 0; i < SPI_RECORDER_SIZE + EXTRA; i++)
        transfer(CC2500, {static_cast<u8>(i >> 8), static_cast<u8>(i)});
    ASSERT_EQ(SPI_RecorderCount(), SPI_RECORDER_SIZE);
    EXPECT_EQ(SPI_RecorderLost(), static_cast<u32>(EXTRA));
    // Numbers 0 to 2 were overwritten, so index 0 now holds number 3. Indexes follow age, not the
    // position in the ring.
    EXPECT_EQ(sent(recorded(0)), (Bytes{0, EXTRA}));
    int last = SPI_RECORDER_SIZE - 1 + EXTRA;
    EXPECT_EQ(sent(recorded(SPI_RECORDER_SIZE - 1)), (Bytes{static_cast<u8>(last >> 8), static_cast<u8>(last)}));
    // An index equal to the count is already out of range, and a negative one is refused the same
    // way.
    EXPECT_EQ(SPI_RecorderGet(SPI_RECORDER_SIZE), nullptr);
    EXPECT_EQ(SPI_RecorderGet(-1), nullptr);

    SPI_RecorderClear();
    EXPECT_EQ(SPI_RecorderCount(), 0);
    EXPECT_EQ(SPI_RecorderLost(), 0u);
    EXPECT_EQ(SPI_RecorderGet(0), nullptr);
}

TEST_F(Spi, ALongTransactionKeepsItsFirstBytesAndCountsTheRest)
{
    constexpr int LONG = SPI_TRANSACTION_BYTES + 20;
    Bytes queued(LONG);
    // Counting from 1 makes the first queued byte differ from the 0x00 that is sent. The values
    // wrap at 256, which does no harm because the whole sequence is compared.
    for (int i = 0; i < LONG; i++)
        queued[static_cast<std::size_t>(i)] = static_cast<u8>(i + 1);
    SPI_ReplyQueue(CC2500, queued.data(), LONG);
    // One command byte and LONG dummy bytes, so that the transfer takes exactly what was queued.
    Bytes read(LONG + 1, 0x00);
    read[0] = 0xFF;  // burst read of the RX FIFO
    Bytes in = transfer(CC2500, read);
    // The bus answers every byte, kept or not.
    EXPECT_EQ(Bytes(in.begin() + 1, in.end()), queued);
    ASSERT_EQ(SPI_RecorderCount(), 1);
    EXPECT_EQ(recorded(0).len, SPI_TRANSACTION_BYTES);
    // LONG is the limit plus 20, and the command byte makes it 21 bytes over. len and lost
    // together give the true length.
    EXPECT_EQ(recorded(0).lost, LONG + 1 - SPI_TRANSACTION_BYTES);
}

TEST_F(Spi, ADisabledRecorderKeepsNothingButTheBusStillAnswers)
{
    SPI_RecorderEnable(false);
    SPI_ReplyRegister(CYRF6936, 0x10, 0xA5);
    EXPECT_EQ(transfer(CYRF6936, {0x10, 0x00}), (Bytes{0x00, 0xA5}));
    EXPECT_EQ(SPI_RecorderCount(), 0);
    SPI_RecorderEnable(true);
    transfer(CYRF6936, {0x10, 0x00});
    // Just the transfer made after enabling is there; the earlier one is not added afterwards.
    EXPECT_EQ(SPI_RecorderCount(), 1);
}

TEST_F(Spi, ClearingWhileAChipIsSelectedKeepsItsFurtherBytes)
{
    PROTOSPI_ChipSelect(A7105, 1);
    PROTOSPI_xfer(0x05);
    // The clear drops 0x05 but not the selection. The next byte therefore opens a new entry that
    // still names A7105.
    SPI_RecorderClear();
    PROTOSPI_xfer(0x06);
    PROTOSPI_ChipSelect(A7105, 0);
    ASSERT_EQ(SPI_RecorderCount(), 1);
    EXPECT_EQ(recorded(0).module, A7105);
    EXPECT_EQ(sent(recorded(0)), Bytes{0x06});
}

TEST_F(Spi, ChipResetsSucceedAndAreRecorded)
{
    // Pairs a reset function with the module its recorded event must name.
    struct Reset {
        int (*fn)();
        int module;
    };
    constexpr Reset resets[] = {{CYRF_Reset, CYRF6936}, {A7105_Reset, A7105}, {CC2500_Reset, CC2500}};
    for (const Reset &r : resets)
        EXPECT_EQ(r.fn(), 1);
    // One entry per reset, in call order and without bytes: a reset is an event of its own and not
    // register traffic.
    ASSERT_EQ(SPI_RecorderCount(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(recorded(i).module, resets[i].module);
        EXPECT_EQ(recorded(i).event, SPI_EVENT_RESET);
        EXPECT_EQ(recorded(i).len, 0);
    }
}

// ---- Reply scripts ---------------------------------------------------------------

// Registers and status bytes that a misframed read would return instead of
// the chip model's answer.
void install_script()
{
    SPI_ReplyRegister(CYRF6936, 0x10, 0xA5);  // FRAMING_CFG
    // The neighbour of 0x10 gets a different value, so that an auto-increment read can be told
    // from a repeated one.
    SPI_ReplyRegister(CYRF6936, 0x11, 0x11);
    SPI_ReplyRegister(A7105, 0x10, 0x9E);     // PLL_II
    SPI_ReplyRegister(CC2500, 0x0E, 0xC4);    // FREQ1
    SPI_ReplyRegister(CC2500, 0x0F, 0x5D);
    SPI_ReplyRegister(CC2500, 0x3B, 0x05);    // RXBYTES
    SPI_ReplyRegister(NRF24L01, 0x00, 0x5A);
    SPI_ReplyRegister(NRF24L01, 0x07, 0x40);  // STATUS
    SPI_ReplyRegister(NRF24L01, 0x60, 0x09);  // R_RX_PL_WID
    // Differs from the 0x40 scripted for register 0x07, so an answer that mixes up the status byte
    // and the register contents is noticed.
    SPI_ReplyStatus(NRF24L01, 0x0E);
    SPI_ReplyRegister(MULTIMOD, 0x10, 0x77);  // ignored: the switch has no script
}

// One exchange: `out` and then `three_wire` reads must give exactly `in`, whose length is the sum
// of both. `what` names the row when it fails.
struct ReplyCase {
    const char *what;
    int module;
    Bytes out;
    int three_wire;
    Bytes in;
};

// The command bytes combine an address with flag bits. CYRF 0x10 becomes 0x50 with the increment
// bit 0x40 and 0x90 with the write bit 0x80. CC2500 0x0E becomes 0x8E for a read and 0xCE for a
// burst read. CC2500 0x3B with both bits is 0xFB, which reads a status register and repeats it
// instead of moving on. NRF 0x07 with 0x20 is the write 0x27.
const ReplyCase reply_cases[] = {
    {"CYRF read: address, then dummy bytes", CYRF6936, {0x10, 0x00, 0x00}, 0, {0x00, 0xA5, 0xA5}},
    {"CYRF auto-increment read", CYRF6936, {0x50, 0x00, 0x00}, 0, {0x00, 0xA5, 0x11}},
    {"CYRF write", CYRF6936, {0x90, 0x22}, 0, {0x00, 0x00}},
    {"CYRF unscripted register: the model's reset value", CYRF6936, {0x12, 0x00}, 0, {0x00, 0x0A}},
    {"A7105 read: address | 0x40, then 3-wire", A7105, {0x50}, 1, {0x50, 0x9E}},
    {"A7105 write", A7105, {0x10, 0x33}, 0, {0x10, 0x33}},
    {"A7105 strobe 0xD0 has bit 6 but reads nothing", A7105, {0xD0}, 1, {0xD0, 0x00}},
    // CC2500 status bytes: idle, no RX bytes (reads) or 15+ free TX bytes (writes).
    {"CC2500 single read", CC2500, {0x8E, 0x00}, 0, {0x00, 0xC4}},
    {"CC2500 burst read increments", CC2500, {0xCE, 0x00, 0x00}, 0, {0x00, 0xC4, 0x5D}},
    {"CC2500 status register with the burst bit", CC2500, {0xFB, 0x00, 0x00}, 0, {0x00, 0x05, 0x05}},
    {"CC2500 0xBB is the SFTX strobe", CC2500, {0xBB, 0x00}, 0, {0x00, 0x00}},
    {"CC2500 write", CC2500, {0x0E, 0x12}, 0, {0x0F, 0x0F}},
    {"NRF R_REGISTER: status, then the register", NRF24L01, {0x07, 0xFF}, 0, {0x0E, 0x40}},
    {"NRF W_REGISTER returns the status", NRF24L01, {0x27, 0x70}, 0, {0x0E, 0x00}},
    {"NRF R_RX_PL_WID", NRF24L01, {0x60, 0xFF}, 0, {0x0E, 0x09}},
    {"NRF W_TX_PAYLOAD reads nothing", NRF24L01, {0xA0, 0x01}, 0, {0x0E, 0x00}},
    {"the multi-module switch is loop-back", MULTIMOD, {0x10, 0x00}, 0, {0x10, 0x00}},
};

TEST_F(Spi, ReplyScriptsFollowEachChipsReadFraming)
{
    install_script();
    // The rows run in order on one bus with no reset in between. EXPECT lets the rest run after a
    // failing row.
    for (const ReplyCase &c : reply_cases)
        EXPECT_EQ(transfer(c.module, c.out, c.three_wire), c.in) << c.what;
}

TEST_F(Spi, WithoutAScriptTheChipModelsAnswer)
{
    install_script();
    // Drops the registers and the status byte together: the NRF24L01 STATUS read below gives 0x0E
    // again, not the scripted 0x40.
    SPI_ReplyReset();
    EXPECT_EQ(transfer(CYRF6936, {0x10, 0x00}), (Bytes{0x00, 0xA5}));
    EXPECT_EQ(transfer(CC2500, {0xF0, 0x00}), (Bytes{0x00, 0x80}));  // PARTNUM
    EXPECT_EQ(transfer(NRF24L01, {0x07, 0xFF}), (Bytes{0x0E, 0x0E}));
    EXPECT_EQ(transfer(MULTIMOD, {0x10, 0x00}), (Bytes{0x10, 0x00}));  // the switch: loop-back
    EXPECT_EQ(PROTOSPI_xfer(0x10), 0x10);  // no chip selected
}

TEST_F(Spi, AQueueAnswersTheNextReadsWhateverTheRegister)
{
    install_script();
    const u8 fifo[] = {1, 2, 3};
    ASSERT_EQ(SPI_ReplyQueue(CC2500, fifo, 3), 3);
    // Writes and command bytes leave the queue alone; so do other chips.
    EXPECT_EQ(transfer(CC2500, {0x7F, 0x09, 0x09}), (Bytes{0x0F, 0x0F, 0x0F}));
    EXPECT_EQ(transfer(CYRF6936, {0x10, 0x00}), (Bytes{0x00, 0xA5}));
    EXPECT_EQ(SPI_ReplyQueued(CC2500), 3);
    // Before the register script; after the queue is empty, the script again.
    EXPECT_EQ(transfer(CC2500, {0x8E, 0x00}), (Bytes{0x00, 1}));
    // The burst takes the remaining 2 and 3. The third dummy byte finds the queue empty and gets
    // 0x00, since no script covers the FIFO.
    EXPECT_EQ(transfer(CC2500, {0xFF, 0x00, 0x00, 0x00}), (Bytes{0x00, 2, 3, 0x00}));
    EXPECT_EQ(transfer(CC2500, {0x8E, 0x00}), (Bytes{0x00, 0xC4}));
    EXPECT_EQ(SPI_ReplyQueued(CC2500), 0);
}

TEST_F(Spi, QueuesTakeWhatFitsAndBadArgumentsNothing)
{
    Bytes many(SPI_REPLY_QUEUE + 5, 0x42);
    EXPECT_EQ(SPI_ReplyQueue(A7105, many.data(), 5), 5);
    // With 5 bytes already queued, the rest is accepted in part: the return value is what fitted,
    // not what was offered. Once the queue is full, the next call returns 0.
    EXPECT_EQ(SPI_ReplyQueue(A7105, many.data(), static_cast<int>(many.size())), SPI_REPLY_QUEUE - 5);
    EXPECT_EQ(SPI_ReplyQueued(A7105), SPI_REPLY_QUEUE);
    EXPECT_EQ(SPI_ReplyQueue(A7105, many.data(), 1), 0);

    EXPECT_EQ(SPI_ReplyQueue(CC2500, nullptr, 3), 0);
    EXPECT_EQ(SPI_ReplyQueue(CC2500, many.data(), -1), 0);
    EXPECT_EQ(SPI_ReplyQueue(-1, many.data(), 1), 0);
    EXPECT_EQ(SPI_ReplyQueue(SPI_MODULES, many.data(), 1), 0);
    // These two calls return nothing to check. They are here to show that module numbers outside
    // the range are ignored and do not crash.
    SPI_ReplyRegister(-1, 0, 0);
    SPI_ReplyStatus(99, 0);
    EXPECT_EQ(SPI_ReplyQueued(-1), 0);
    EXPECT_EQ(transfer(CC2500, {0x8E, 0x00}), (Bytes{0x00, 0xC4}));  // the model's FREQ1
}

// ---- rf-log ----------------------------------------------------------------------

// What a CYRF6936 driver sends for one 4-byte packet on channel 23.
void cyrf_packet(const Bytes &payload)
{
    // 0x80 is the write bit, so this sets register 0. The log line later shows the value as ch=23.
    transfer(CYRF6936, {0x80, 23});          // CHANNEL
    // The low three bits of 0x2D are 5, which the log prints as pwr=0x05.
    transfer(CYRF6936, {0x83, 0x2D});        // TX_CFG, PA bits 5
    transfer(CYRF6936, {0x81, static_cast<u8>(payload.size())});  // TX_LENGTH
    transfer(CYRF6936, {0x82, 0x40});        // TX_CTRL: clear the buffer
    Bytes buffer = {0xA0};                   // TX_BUFFER
    buffer.insert(buffer.end(), payload.begin(), payload.end());
    transfer(CYRF6936, buffer);
    // This is the write that makes the log line. The one to the same register with 0x40 above
    // makes none. A packet is six transactions in all.
    transfer(CYRF6936, {0x82, 0x80});        // TX_CTRL: go
}

TEST_F(Spi, TheRfLogHasALinePerPacket)
{
    TempDir dir;
    std::string path = dir.path() + "/rf.log";
    transfer(CYRF6936, {0x82, 0x80});  // before the log: not in it
    ASSERT_TRUE(RFLOG_Open(path.c_str()));
    EXPECT_TRUE(RFLOG_IsOpen());
    run_ms(1520);
    cyrf_packet({0x0A, 0x1B, 0x2C, 0xFF});
    transfer(CYRF6936, {0x00, 0x00});  // a read: no packet
    // The file is read while the log is still open, so the lines must have been written out by
    // now.
    RFLOG_Drain();
    EXPECT_EQ(slurp(path), "1520.000 CYRF6936 ch=23 pwr=0x05 0a 1b 2c ff\n");
    run_ms(3);
    cyrf_packet({0x01});
    RFLOG_Close();  // drains first
    EXPECT_FALSE(RFLOG_IsOpen());
    EXPECT_EQ(slurp(path),
              "1520.000 CYRF6936 ch=23 pwr=0x05 0a 1b 2c ff\n"
              "1523.000 CYRF6936 ch=23 pwr=0x05 01\n");
}

TEST_F(Spi, TheRfLogSaysWhatItFellBehindOn)
{
    TempDir dir;
    std::string path = dir.path() + "/rf.log";
    ASSERT_TRUE(RFLOG_Open(path.c_str()));
    // Fills the ring exactly, with nothing lost yet. The strobes are no packets and add no lines
    // themselves.
    for (int i = 0; i < SPI_RECORDER_SIZE; i++)
        transfer(CC2500, {0x36});
    run_ms(7);
    cyrf_packet({0x42});  // 6 transactions: the first 6 strobes are overwritten
    RFLOG_Drain();
    // The loss is reported before the packet that followed it, so a reader sees where the gap is.
    EXPECT_EQ(slurp(path),
              "0.000 lost 6 transactions\n"
              "7.000 CYRF6936 ch=23 pwr=0x05 42\n");
}

TEST_F(Spi, TheRfLogIsNotDisturbedByTestsClearingTheRecorder)
{
    TempDir dir;
    std::string path = dir.path() + "/rf.log";
    ASSERT_TRUE(RFLOG_Open(path.c_str()));
    cyrf_packet({0x42});
    // The packet has not been drained yet, so the log must not depend on the entries that this
    // clear takes from the tests' view.
    SPI_RecorderClear();
    RFLOG_Drain();
    EXPECT_EQ(slurp(path), "0.000 CYRF6936 ch=23 pwr=0x05 42\n");
}

TEST_F(Spi, AnRfLogThatCannotBeWrittenIsRefused)
{
    // The parent directory does not exist, so the file cannot be created.
    EXPECT_FALSE(RFLOG_Open("/nonexistent-dir/rf.log"));
    EXPECT_FALSE(RFLOG_IsOpen());
    RFLOG_Drain();  // harmless without a log
}

TEST_F(Spi, TheCommandLineOpensTheRfLog)
{
    TempDir dir;
    std::string path = dir.path() + "/rf.log";
    ProgramRun run = run_program({"-C", dir.path(), "--rf-log", path, "--headless"}, "wait 10\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // Checks that the file was created, not what is in it.
    EXPECT_TRUE(std::ifstream(path).good());

    ProgramRun bad = run_program({"--rf-log", "/nonexistent-dir/rf.log", "--headless"}, "");
    // A log that cannot be written ends the program with status 2 and a message that names the
    // path, instead of running on without a log.
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("cannot write rf-log '/nonexistent-dir/rf.log'"), std::string::npos) << bad.err;
}

// ---- Script commands -------------------------------------------------------------

class ScriptCommands : public Spi {
protected:
    void SetUp() override
    {
        Spi::SetUp();
        // The clock comes up before any test starts a protocol, since the protocol's callbacks run
        // from its timer.
        CLOCK_Init();
        run_ms(100);
        MCU_InitModules();
        // Selects the protocol without starting it; the tests that need it running call
        // PROTOCOL_Init() themselves.
        Model.protocol = PROTOCOL_ZOZE;
    }
    void TearDown() override
    {
        // Stops the protocol while the bus and the log are still there. It also runs after tests
        // that never started one or have stopped it already.
        PROTOCOL_DeInit();
        Spi::TearDown();
    }
};

// ZOZE binds at every start unless the model has a fixed id: the model
// page then offers Re-Init, else Bind. Either way binding starts again.
TEST_F(ScriptCommands, BindIsTheModelPagesBindButton)
{
    // 0 stands for no fixed id, the Bind case; 0x1234 is the Re-Init case.
    for (u32 fixed_id : {0u, 0x1234u}) {
        SCOPED_TRACE(fixed_id);
        Model.fixed_id = fixed_id;
        PROTOCOL_Init(0);
        run_ms(30000);  // past any bind phase
        // Without this check, a bind phase left over from the start would make the check after the
        // command pass by itself.
        ASSERT_EQ(PROTOCOL_Binding(), 0u);
        SCRIPT_RunLine("bind");
        EXPECT_NE(PROTOCOL_Binding(), 0u);
        // Lets the second round start the protocol anew with the other id.
        PROTOCOL_DeInit();
    }
}

// "MS.USS CYRF6936 ch=N pwr=0xPP" and at least one " xx".
bool is_cyrf_packet_line(const std::string &l)
{
    unsigned ms, ch, pwr;
    // Three digits and the terminator. The scan also accepts fewer digits, so the length is
    // checked separately.
    char us[4];
    // %n is not counted in the result of sscanf. It gives the position just after the power value,
    // where the packet bytes begin, and stays 0 if the scan stops earlier.
    int n = 0;
    if (std::sscanf(l.c_str(), "%u.%3[0-9] CYRF6936 ch=%u pwr=0x%2x%n", &ms, us, &ch, &pwr, &n) != 4 || !n ||
        std::strlen(us) != 3)
        return false;
    std::string bytes = l.substr(static_cast<std::size_t>(n));
    // Each byte takes three characters, so " 0a 1b" is 6 long and passes. An empty rest means a
    // packet without bytes and is refused.
    if (bytes.empty() || bytes.size() % 3)
        return false;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The casts are needed because isxdigit is undefined for negative values, which a plain
        // char may hold.
        if (bytes[i] != ' ' || !std::isxdigit(static_cast<unsigned char>(bytes[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(bytes[i + 2])))
            return false;
    }
    return true;
}

// The main flow's sleeps drain the log while the tick sends.
TEST_F(ScriptCommands, ARunningProtocolFillsTheRfLogAsTheMainFlowSleeps)
{
    TempDir dir;
    std::string path = dir.path() + "/rf.log";
    ASSERT_TRUE(RFLOG_Open(path.c_str()));
    // With a fixed id ZOZE does not bind at the start.
    Model.fixed_id = 0x1234;
    PROTOCOL_Init(0);
    // RFLOG_Drain() is not called here on purpose: whatever reaches the file came through
    // PWR_Sleep().
    while (HEADLESS_Now() < 20000)
        PWR_Sleep();
    std::string log = slurp(path);  // not closed: what the sleeps wrote
    int lines = 0;
    u32 last = 0;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l); lines++) {
        EXPECT_TRUE(is_cyrf_packet_line(l)) << l;
        // stoul stops at the point, so "1520.000 ..." gives 1520 and the order is checked in whole
        // milliseconds.
        u32 at = static_cast<u32>(std::stoul(l));
        EXPECT_GE(at, last) << l;
        last = at;
    }
    EXPECT_GT(lines, 1);
    // A last line from the second half of the 20 seconds shows that the log kept being filled, not
    // just written once near the start.
    EXPECT_GT(last, 10000u);
}

TEST_F(ScriptCommands, TelemStoresAValueAsAReceiverWould)
{
    // The type selects the family in which the command looks up names, so it has to be set first.
    TELEMETRY_SetType(TELEM_FRSKY);
    SCRIPT_RunLine("telem volt2 1250");
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_FRSKY_VOLT2), 1250);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_VOLT2));
    // Storing one value must not mark its neighbour as updated.
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_FRSKY_VOLT1));

    TELEMETRY_SetType(TELEM_DSM);
    // The value is the last word, and everything between the command and it is the name.
    SCRIPT_RunLine("telem g max X 150");  // a name with spaces
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_DSM_GFORCE_XMAX), 150);
    std::string listing = capture_console([] { SCRIPT_RunLine("print telem"); });
    // The stored 150 is in hundredths and prints as 1.50g.
    EXPECT_NE(listing.find("g max X: 1.50g\n"), std::string::npos) << listing;
}

TEST_F(ScriptCommands, TelemNeedsANameOfTheCurrentFamily)
{
    TELEMETRY_SetType(TELEM_FRSKY);
    EXPECT_THROW(SCRIPT_RunLine("telem RPM1 100"), ProgramExit);  // a ZOZE name
    // No value follows the name, and that ends the script as well.
    EXPECT_THROW(SCRIPT_RunLine("telem RPM"), ProgramExit);
}

}  // namespace
