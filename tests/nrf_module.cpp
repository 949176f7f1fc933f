/*
 * Runs an NRF24L01 protocol module through its command function and its timer, and sorts what the
 * SPI recorder saw into data a test can compare. start() issues the command and sets its traffic
 * aside; each step() then advances the clock by one deadline and lets collect() drain the recorder
 * into traffic and, through the chip's decoder, into air. The decoder keeps its state from one
 * collection to the next, so a run begins with its reset in start(). The XN297 functions stand
 * apart: they compute whitening and CRC from the definitions, without calling the driver.
 */
#include "nrf_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "protocol/spi/nrf24l01.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

// on_air() is handed the packet alone, so collect() names the destination through this pointer. It
// is null outside collect(), and on_air() does not test for that.
std::vector<RfPacket> *sink_to = nullptr;

void on_air(const RfPacket &p)
{
    sink_to->push_back(p);
}

}  // namespace

void NrfModule::SetUp()
{
    SpiDriver::SetUp();
    set_up_module_bench(NRF24L01, {PORT_A, 1 << 15}, 12);
}

void NrfModule::TearDown()
{
    // cmds is null when the test never called start(). DEINIT has to come before the base
    // TearDown(), which counts unframed transactions from the recorder and so covers those of
    // DEINIT too.
    if (cmds)
        capture_console([&] { cmds(PROTOCMD_DEINIT); });
    SpiDriver::TearDown();
}

void NrfModule::packets_go_out()
{
    status_reads(0x2E);
}

void NrfModule::status_reads(u8 status)
{
    // The chip shifts STATUS out while it takes any command byte, and a read of register 7 returns
    // it once more as data. Setting only one of the two would show the driver two different
    // states.
    SPI_ReplyStatus(NRF24L01, status);
    SPI_ReplyRegister(NRF24L01, NRF24L01_07_STATUS, status);
}

void NrfModule::collect()
{
    sink_to = &air;
    for (int i = 0; i < SPI_RecorderCount(); i++) {
        const SpiTransaction *t = SPI_RecorderGet(i);
        if (t->module != NRF24L01)
            continue;
        // The decoder is given resets as well as byte transactions, while traffic keeps the byte
        // transactions alone, so an index into traffic does not count resets.
        rf_decoder_nrf24l01.transaction(*t, on_air);
        if (t->event == SPI_EVENT_BYTES)
            traffic.emplace_back(t->out, t->out + t->len);
    }
    sink_to = nullptr;
    // Without this the next collection would replay the same transactions and report their packets
    // twice.
    SPI_RecorderClear();
}

void NrfModule::start(ProtoCmdFn module, enum ProtoCmds cmd)
{
    cmds = module;
    rf_decoder_nrf24l01.reset();
    SPI_RecorderClear();
    console = capture_console([&] { cmds(cmd); });
    collect();
    setup_traffic = std::move(traffic);
    // A moved-from vector has no specified content, so it is emptied explicitly before the steps
    // append to it.
    traffic.clear();
    air.clear();
    delays.clear();
    packets_after_step.clear();
}

u32 NrfModule::step()
{
    u16 delay = 0;
    console += capture_console([&] {
        // The lambda runs after the module's callback, so the pushed count includes the packets of
        // this step. The counts are cumulative: steps sending 0, 1, 0 and 1 packets leave 0, 1, 1,
        // 2.
        delay = step_protocol([this] {
            collect();
            packets_after_step.push_back(air.size());
        });
    });
    delays.push_back(delay);
    return delay;
}

u32 NrfModule::until_next()
{
    u64 at = 0;
    EXPECT_TRUE(CLOCK_NextProtocolDeadline(&at)) << "protocol timer stopped";
    return static_cast<u32>(at - HEADLESS_NowUs());
}

void NrfModule::run_packets(std::size_t n)
{
    // n is a total, not an addition to what air already holds. The guard ends the loop for a
    // module that has stopped sending: for n = 2 it gives up after 200 steps, and the assertion
    // below fails.
    for (int guard = 0; air.size() < n && guard < 50 * static_cast<int>(n) + 100; guard++)
        step();
    ASSERT_EQ(air.size(), n);
}

std::vector<std::size_t> NrfModule::steps_between_packets() const
{
    // A packet shows as a change of the cumulative count. For counts 0, 1, 1, 2, 2, 2, 3 the
    // changes are at steps 1, 3 and 6, which gives the gaps 2 and 3. Two packets sent in one step
    // count as one change.
    std::vector<std::size_t> gaps;
    std::size_t last = 0, before = 0;
    bool first = true;
    for (std::size_t i = 0; i < packets_after_step.size(); i++) {
        if (packets_after_step[i] == before)
            continue;
        before = packets_after_step[i];
        if (!first)
            gaps.push_back(i - last);
        first = false;
        last = i;
    }
    return gaps;
}

int NrfModule::count(const Bytes &out) const
{
    int n = 0;
    for (const auto &t : traffic)
        n += t == out;
    return n;
}

int NrfModule::find(const Bytes &out, std::size_t from) const
{
    return find_transaction(traffic, out, from);
}

void expect_options(const char *const *opts, const std::vector<std::vector<std::string>> &expect)
{
    ASSERT_EQ(PROTOCOL_OptionCount(opts), static_cast<int>(expect.size()));
    for (std::size_t i = 0; i < expect.size(); i++) {
        ProtoOption o{};
        ASSERT_TRUE(PROTOCOL_GetOption(opts, static_cast<int>(i), &o));
        std::vector<std::string> got{o.name};
        for (int v = 0; v < o.count; v++)
            got.emplace_back(o.values[v]);
        EXPECT_EQ(got, expect[i]) << "option " << i;
    }
}

u8 sum_of(const Bytes &packet)
{
    u8 s = 0;
    // Written as i + 1 < size so that an empty packet does not wrap the unsigned size. The sum is
    // kept modulo 256: F0 20 followed by any last byte gives 0x10.
    for (std::size_t i = 0; i + 1 < packet.size(); i++)
        s = static_cast<u8>(s + packet[i]);
    return s;
}

Bytes reg_write(u8 reg, std::initializer_list<u8> data)
{
    Bytes b(data.size() + 1);
    // 0x20 is the write command of the NRF24L01 with the register number in its low five bits, so
    // register 7 becomes 0x27.
    b[0] = static_cast<u8>(0x20 | reg);
    std::copy(data.begin(), data.end(), b.begin() + 1);
    return b;
}

// ---- XN297 on the air ------------------------------------------------------------

namespace {

// The chip's whitening: x^7 + x^4 + 1 from all ones, most significant bit first.
std::array<u8, 35> whitening()
{
    std::array<u8, 35> w{};
    // The x^7 term is the bit leaving at the top, and 0x11 feeds it back as x^4 + 1. From 0x7F the
    // states run 0x6F, 0x4F, 0x0F and so on, and the first eight bits out are 11100011, 0xE3.
    unsigned lfsr = 0x7F;
    for (u8 &byte : w) {
        for (int bit = 0; bit < 8; bit++) {
            const unsigned out = (lfsr >> 6) & 1;
            byte = static_cast<u8>(byte << 1 | out);
            lfsr = ((lfsr << 1) & 0x7F) ^ (out ? 0x11 : 0);
        }
    }
    return w;
}

u8 reversed(u8 b)
{
    u8 r = 0;
    for (int i = 0; i < 8; i++)
        r = static_cast<u8>(r << 1 | ((b >> i) & 1));
    return r;
}

// The chip's CRC over the unwhitened bytes, fed bit by bit, then inverted
// and whitened with the two sequence bytes that follow them.
u16 chip_crc(const Bytes &data)
{
    u16 crc = 0xFFFF;
    for (u8 byte : data) {
        for (int i = 7; i >= 0; i--) {
            const unsigned top = ((crc >> 15) ^ (byte >> i)) & 1;
            crc = static_cast<u16>(crc << 1);
            if (top)
                crc ^= 0x1021;
        }
    }
    const auto w = whitening();
    // The CRC bytes follow the data on the air, so they take the next two whitening bytes: 13
    // bytes of data use w[13] and w[14]. The table's 35 bytes therefore allow at most 33 bytes of
    // address and payload together.
    return static_cast<u16>(crc ^ 0xFFFF ^ (w[data.size()] << 8 | w[data.size() + 1]));
}

}  // namespace

Bytes xn297_payload(const Bytes &frame, const Bytes &addr, bool scrambled, bool *crc_ok)
{
    const auto w = whitening();
    const std::size_t n = addr.size();
    // A shorter frame would put the end of data below before its beginning or leave address bytes
    // missing. crc_ok is left untouched on this path.
    if (frame.size() < n + 2) {
        ADD_FAILURE() << "frame too short";
        return {};
    }
    Bytes data(frame.begin(), frame.end() - 2);
    for (std::size_t k = 0; k < data.size(); k++)
        data[k] ^= scrambled ? w[k] : 0;
    for (std::size_t i = 0; i < n; i++)
        EXPECT_EQ(data[i], addr[n - 1 - i]) << "address byte " << i;
    Bytes payload;
    // Only the payload is bit-reversed; the address is compared as it stands after whitening is
    // undone.
    for (std::size_t i = n; i < data.size(); i++)
        payload.push_back(reversed(data[i]));
    u16 expect = chip_crc(data);
    // chip_crc() whitens in every case, and XOR with the same two bytes a second time cancels
    // that.
    if (!scrambled) {
        // The unscrambled chip whitens nothing, its CRC included.
        expect ^= static_cast<u16>(w[data.size()] << 8 | w[data.size() + 1]);
    }
    const u16 sent = static_cast<u16>(frame[frame.size() - 2] << 8 | frame.back());
    EXPECT_EQ(sent, expect) << "CRC";
    if (crc_ok)
        *crc_ok = sent == expect;
    return payload;
}

Bytes xn297_received(const Bytes &addr, const Bytes &payload)
{
    const auto w = whitening();
    Bytes data;
    for (std::size_t i = 0; i < addr.size(); i++)
        data.push_back(addr[addr.size() - 1 - i]);
    for (u8 b : payload)
        data.push_back(reversed(b));
    const u16 crc = chip_crc(data);
    Bytes air;
    // Whitening counts from the first address byte, so behind a 5-byte address the payload starts
    // at w[5]. The address enters the CRC but not the result, and the CRC appended below is
    // already whitened.
    for (std::size_t k = addr.size(); k < data.size(); k++)
        air.push_back(static_cast<u8>(data[k] ^ w[k]));
    air.push_back(static_cast<u8>(crc >> 8));
    air.push_back(static_cast<u8>(crc));
    return air;
}
