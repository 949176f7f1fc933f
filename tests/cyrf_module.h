// Shared by the tests of the CYRF6936 protocol modules: the module's timer
// callback stepped by its own deadlines on the virtual clock, its recorded
// traffic, and the packets the rf-log decoder finds in that traffic.
#pragma once

#include <vector>

#include "spi_harness.h"

struct Transaction {
    u64 time_us;
    u8 event;
    Bytes out;
};

// What a module stored for telemetry id `id`: the GPS ids from the gps
// record, the others from the value table.
s64 stored_telemetry(int id);
// A telemetry value a test expects, and whether it is marked updated.
struct Expect {
    int id;
    s64 value;
    bool updated;
};

// The CYRF6936 fitted, the tick running, the channels at 0 and no safety
// condition; the chip answers as its model until a test scripts it.
class CyrfModule : public SpiDriver {
protected:
    void SetUp() override;

    // The recorder's transactions into `traffic` and the decoder, which
    // keeps following the chip.
    void collect();
    // Lets the clock run to the protocol timer's next deadline, so that its
    // callback runs once; returns the delay the callback asked for.
    u16 step();
    // Steps until `n` packets have been handed to the chip (since `air` was
    // last cleared).
    void run_packets(std::size_t n);
    // Lets the clock run freely for `ms`, the traffic collected as it comes.
    void run_ms(u32 ms);
    // Transactions equal to `out`.
    int count(const Bytes &out) const;
    // Index of the first transaction from `from` on equal to `out`, or -1.
    int find(const Bytes &out, std::size_t from = 0) const;
    // The chip reports every transmission done at once.
    void tx_done();

    std::vector<Transaction> traffic;
    std::vector<RfPacket> &air;  // what the decoder found
    std::vector<u16> delays;     // asked for by the callbacks step() ran
    u64 started_at = 0;

public:
    CyrfModule();
};
