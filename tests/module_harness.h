// A protocol module on its emulated chip: its timer callback stepped
// deadline by deadline on the virtual clock, its SPI traffic kept as byte
// vectors and the packets it handed to the chip read back by the chip's
// rf-log decoder.
#pragma once

#include <string>
#include <vector>

#include "protocol/interface.h"
#include "spi_harness.h"

class ModuleRun : public SpiDriver {
protected:
    struct Transaction {
        u8 event;
        Bytes out;
    };

    void SetUp() override;
    void TearDown() override;
    // `module`: the chip whose traffic is followed; `cmds`: the module.
    void use(int module, ProtoCmdFn cmds);

    // The command on the module, then its traffic so far collected.
    long command(ProtoCmds cmd);
    // Starts the module (PROTOCMD_INIT or PROTOCMD_BIND) and forgets the
    // traffic of its initialisation; `setup` keeps it instead, `console`
    // what it printed.
    void start(ProtoCmds cmd = PROTOCMD_INIT);
    // The recorder's transactions of the chip into `traffic` and `air`.
    void collect();
    // Runs the protocol timer's next callback; returns the delay it asked
    // for (0 when the timer is stopped).
    u32 step();
    // Steps until `n` packets have been handed to the chip since the last
    // clear; false when the module stops sending first.
    bool run_packets(std::size_t n);
    void clear()
    {
        traffic.clear();
        air.clear();
        delays.clear();
    }

    // Transactions equal to `out`, and the index of the first from `from` on.
    int count(const Bytes &out) const;
    int find(const Bytes &out, std::size_t from = 0) const;

    int module_ = 0;
    ProtoCmdFn cmds_ = nullptr;
    std::vector<Transaction> traffic;  // setup: of the initialisation
    std::vector<RfPacket> air;
    std::vector<u32> delays;  // each step's
    std::vector<Transaction> setup;
    std::string console;
};

// A one-register write of the CYRF6936 (address | 0x80) or of the A7105.
Bytes cyrf_write(u8 reg, std::initializer_list<u8> data);
Bytes a7105_write(u8 reg, std::initializer_list<u8> data);
