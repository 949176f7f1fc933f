// The A7105 protocol modules on the emulated chip: the module's timer
// callback stepped by its own deadlines on the virtual clock, its packets
// read back out of the recorded SPI traffic, the chip's answers given by
// reply scripts.
#pragma once

#include <vector>

#include "protocol/interface.h"
#include "spi_harness.h"

class A7105Module : public SpiDriver {
protected:
    explicit A7105Module(int protocol, ProtoCmdFn cmds) : protocol_(protocol), cmds_(cmds) {}
    void SetUp() override;
    void TearDown() override;

    // `cmd` (PROTOCMD_INIT or PROTOCMD_BIND) to the module; the traffic of
    // the set-up is forgotten, the packet decoder follows the chip on.
    // Reset events are kept in `traffic` as empty transactions.
    void start(ProtoCmds cmd = PROTOCMD_INIT);
    // The recorder's A7105 transactions into `traffic` and the decoder.
    void collect();
    // Lets the clock run to the protocol timer's next deadline, so that the
    // callback runs once; returns the delay it asked for.
    u16 step();
    // Steps until `n` packets have gone out since start().
    void run_packets(std::size_t n);
    // Index of the first transaction from `from` on equal to `out`, or -1.
    int find(const Bytes &out, std::size_t from = 0) const;

    std::vector<RfPacket> air;
    std::vector<Bytes> traffic;
    std::vector<u16> delays;
    u64 started_us = 0;  // when start() ran

private:
    int protocol_;
    ProtoCmdFn cmds_;
};

// Transactions that load the FIFO, and single reads of it.
bool is_fifo_write(const Bytes &t);
bool is_fifo_read(const Bytes &t);

// A whole reply script of `bytes`; the chip is no stub from then on.
void queue_a7105(const Bytes &bytes);
