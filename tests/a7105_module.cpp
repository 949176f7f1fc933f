/*
 * Drives one protocol module and turns its recorded SPI traffic into packets that tests can count.
 * After start(), each step() runs the callback and collect() moves the recorder's transactions
 * into `traffic` and, through the decoder, into `air`. The decoder's plain callback reaches the
 * fixture through `sink`, which SetUp must set first.
 */
#include "a7105_module.h"

#include "config/model.h"
#include "protocol/spi/a7105.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

std::vector<RfPacket> *sink;

void on_air(const RfPacket &p)
{
    sink->push_back(p);
}

}  // namespace

void A7105Module::SetUp()
{
    SpiDriver::SetUp();
    set_up_module_bench(A7105, {PORT_B, 1 << 12}, 8);
    Model.protocol = static_cast<Protocols>(protocol_);
    sink = &air;
}

void A7105Module::TearDown()
{
    cmds_(PROTOCMD_DEINIT);
    SpiDriver::TearDown();
}

void A7105Module::start(ProtoCmds cmd)
{
    // Recorder and decoder start empty, so the decoder sees the whole set-up before its records
    // are dropped.
    SPI_RecorderClear();
    rf_decoder_a7105.reset();
    cmds_(cmd);
    collect();
    traffic.clear();
    air.clear();
    delays.clear();
    started_us = HEADLESS_NowUs();
}

void A7105Module::collect()
{
    for (int i = 0; i < SPI_RecorderCount(); i++) {
        const SpiTransaction *t = SPI_RecorderGet(i);
        if (t->module != A7105)
            continue;
        rf_decoder_a7105.transaction(*t, on_air);
        traffic.emplace_back(t->out, t->out + t->len);
    }
    // Emptied so that the next call does not take the same transactions twice.
    SPI_RecorderClear();
}

u16 A7105Module::step()
{
    delays.push_back(step_protocol([this] { collect(); }));
    return delays.back();
}

void A7105Module::run_packets(std::size_t n)
{
    // The guard ends the loop for a silent module: 3 packets get at most 80 steps.
    for (std::size_t guard = 0; air.size() < n && guard < 20 * n + 20; guard++)
        step();
    ASSERT_EQ(air.size(), n);
}

int A7105Module::find(const Bytes &out, std::size_t from) const
{
    return find_transaction(traffic, out, from);
}

bool is_fifo_write(const Bytes &t)
{
    return t.size() > 2 && t[0] == A7105_RST_WRPTR && t[1] == A7105_05_FIFO_DATA;
}

bool is_fifo_read(const Bytes &t)
{
    return t.size() == 2 && t[0] == (A7105_READ | A7105_05_FIFO_DATA);
}

void queue_a7105(const Bytes &bytes)
{
    queue_replies(A7105, bytes);
}
