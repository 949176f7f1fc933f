/*
 * Connects the SPI recorder, the chips' packet decoders and the virtual clock for driver and
 * module tests. Traffic is either taken from the recorder or built by hand, then compared as byte
 * vectors or fed through a decoder whose packets gather in one shared list. Since recorder and
 * decoders keep state, the functions that compare cases clear or reset them before each one.
 * Module tests first call set_up_module_bench() and then move from deadline to deadline with
 * step_protocol().
 */
#include "spi_harness.h"

#include <cstring>
#include <stdexcept>

#include "config/model.h"
#include "config/tx.h"
#include "mixer.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

// Shared by decode_recorded() and expect_decoded(), which both empty it before they feed a
// decoder; the first returns a copy.
std::vector<RfPacket> decoded;

void collect(const RfPacket &p)
{
    decoded.push_back(p);
}

const RfDecoder &decoder_of(int module)
{
    const RfDecoder *d = RF_DecoderFor(module);
    // The callers use the reference without a test, and a gtest ASSERT cannot be used in a
    // function that returns a value, so a missing decoder ends the test by exception.
    if (!d)
        throw std::invalid_argument("no decoder for the module");
    return *d;
}

}  // namespace

std::vector<Bytes> sent_by(int module)
{
    std::vector<Bytes> r;
    for (int i = 0; i < SPI_RecorderCount(); i++) {
        const SpiTransaction *t = SPI_RecorderGet(i);
        if (t->event == SPI_EVENT_BYTES && t->module == module)
            r.emplace_back(t->out, t->out + t->len);
    }
    return r;
}

int unframed_transactions()
{
    int n = 0;
    for (int i = 0; i < SPI_RecorderCount(); i++)
        n += SPI_RecorderGet(i)->module == SPI_NO_MODULE;
    return n;
}

Bytes cat(Bytes head, const Bytes &tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

void queue_replies(int module, const Bytes &bytes)
{
    // The return value is the number of bytes accepted, so a smaller one means that the queue was
    // full.
    ASSERT_EQ(SPI_ReplyQueue(module, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
}

void expect_sent(int module, std::span<const OpCase> cases)
{
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SPI_RecorderClear();
        c.op();
        EXPECT_EQ(sent_by(module), c.expect);
    }
}

u16 step_protocol(const std::function<void()> &collect)
{
    // The deadline is read first because the callback replaces it. With a deadline at 50000 us and
    // the next one at 51700 us the result is 1700. collect runs in between, when the callback's
    // traffic is complete.
    u64 at = 0;
    EXPECT_TRUE(CLOCK_NextProtocolDeadline(&at)) << "protocol timer stopped";
    HEADLESS_AdvanceToUs(at);
    collect();
    u64 next = 0;
    EXPECT_TRUE(CLOCK_NextProtocolDeadline(&next));
    return static_cast<u16>(next - at);
}

void SpiDriver::TearDown()
{
    // Covers the transactions since the recorder was last cleared.
    EXPECT_EQ(unframed_transactions(), 0);
    Headless::TearDown();
}

SpiTransaction raw_transaction(int module, const Bytes &out)
{
    SpiTransaction t{};
    t.module = static_cast<s8>(module);
    t.event = SPI_EVENT_BYTES;
    // The zeroed len serves as the write index, so out has to fit the buffer inside
    // SpiTransaction.
    for (u8 b : out)
        t.out[t.len++] = b;
    return t;
}

SpiTransaction chip_reset_event(int module)
{
    SpiTransaction t{};
    t.module = static_cast<s8>(module);
    t.event = SPI_EVENT_RESET;
    return t;
}

Bytes packet_bytes(const RfPacket &p)
{
    return Bytes(p.bytes, p.bytes + p.len);
}

std::vector<RfPacket> decode_recorded(int module)
{
    const RfDecoder &decoder = decoder_of(module);
    decoded.clear();
    // The replay starts from a chip without history: a channel or power set before the recorder's
    // oldest transaction is not known to it.
    decoder.reset();
    for (int i = 0; i < SPI_RecorderCount(); i++) {
        const SpiTransaction *t = SPI_RecorderGet(i);
        if (t->module == module)
            decoder.transaction(*t, collect);
    }
    return decoded;
}

void expect_decoded(int module, std::span<const DecoderCase> cases)
{
    const RfDecoder &decoder = decoder_of(module);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decoded.clear();
        decoder.reset();
        for (const auto &t : c.traffic)
            decoder.transaction(t, collect);
        std::vector<Bytes> got;
        for (const auto &p : decoded)
            got.push_back(packet_bytes(p));
        EXPECT_EQ(got, c.packets);
        // A case that expects no packets has none to take channel and power from, so its two
        // values are not compared.
        if (!decoded.empty()) {
            EXPECT_EQ(decoded.back().channel, c.channel);
            EXPECT_EQ(decoded.back().power, c.power);
        }
    }
}

int find_transaction(const std::vector<Bytes> &traffic, const Bytes &out, std::size_t from)
{
    for (std::size_t i = from; i < traffic.size(); i++) {
        if (traffic[i] == out)
            return static_cast<int>(i);
    }
    return -1;
}

// Call it before a test makes its own settings: it overwrites the options, safety rules and
// channels of the model.
void set_up_module_bench(int module, const struct mcu_pin &pin, u8 num_channels)
{
    Transmitter.module_enable[module] = pin;
    Transmitter.txid = 0;
    Model.num_channels = num_channels;
    Model.tx_power = TXPOWER_10mW;
    Model.fixed_id = 0;
    for (auto &o : Model.proto_opts)
        o = 0;
    std::memset(Model.safety, 0, sizeof(Model.safety));
    for (auto &c : Channels)
        c = 0;
    CLOCK_Init();
    HEADLESS_Advance(100);  // the tick's first run comes 100 ms after start
}
