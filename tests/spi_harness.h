// Shared by the tests of the chip drivers: their recorded SPI traffic as
// byte vectors, hand-made transactions, and the packets their rf-log
// decoders find.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "harness.h"
#include "target.h"
#include "target/common/emu/spi.h"

using Bytes = std::vector<u8>;

// The bytes sent in each transaction of `module`, oldest first.
std::vector<Bytes> sent_by(int module);
// Transactions clocked while no chip was selected: a framing fault.
int unframed_transactions();
Bytes cat(Bytes head, const Bytes &tail);
// Queues the chip's next read bytes; all of them must fit.
void queue_replies(int module, const Bytes &bytes);

// Index of the first of `traffic` from `from` on equal to `out`, or -1.
int find_transaction(const std::vector<Bytes> &traffic, const Bytes &out, std::size_t from = 0);

// A protocol module's test bench: the chip of `module` fitted at `pin`, the
// model's radio settings at their start (no fixed id, options 0, no safety
// rules, 10 mW, `num_channels`), every channel at 0, and the clock past the
// tick's first run.
void set_up_module_bench(int module, const struct mcu_pin &pin, u8 num_channels);

// One driver call and the transactions it must send.
struct OpCase {
    const char *name;
    std::function<void()> op;
    std::vector<Bytes> expect;
};
// Each case's op from a cleared recorder, against what `module` was sent.
void expect_sent(int module, std::span<const OpCase> cases);

// A chip's tests start on a clean bus (the reset); none may clock a byte
// outside a chip select.
class SpiDriver : public Headless {
protected:
    void TearDown() override;
};

// ---- rf-log decoders ---------------------------------------------------------------
SpiTransaction raw_transaction(int module, const Bytes &out);
SpiTransaction chip_reset_event(int module);
Bytes packet_bytes(const RfPacket &p);
// The recorded traffic of `module` through its decoder, reset first.
std::vector<RfPacket> decode_recorded(int module);

struct DecoderCase {
    const char *name;
    std::vector<SpiTransaction> traffic;
    std::vector<Bytes> packets;
    // Of the last packet.
    u8 channel;
    u8 power;
};
// Each case's traffic through the decoder of `module`, reset before each.
void expect_decoded(int module, std::span<const DecoderCase> cases);

// ---- Protocol modules --------------------------------------------------------------
// Lets the clock run to the protocol timer's next deadline, so that the
// module's callback runs once, then `collect` takes its traffic; returns
// the delay the callback asked for.
u16 step_protocol(const std::function<void()> &collect);

// The fixture of one chip's driver tests: the helpers above for its module.
template <int Module>
class SpiChip : public SpiDriver {
public:
    static std::vector<Bytes> sent() { return sent_by(Module); }
    static void queue(const Bytes &bytes) { queue_replies(Module, bytes); }
    static void expect_sent(std::span<const OpCase> cases) { ::expect_sent(Module, cases); }
    static std::vector<RfPacket> decode_recorded() { return ::decode_recorded(Module); }
    static void expect_decoded(std::span<const DecoderCase> cases) { ::expect_decoded(Module, cases); }
    static SpiTransaction raw(const Bytes &out) { return raw_transaction(Module, out); }
    static SpiTransaction chip_reset() { return chip_reset_event(Module); }
};
