// Shared by the tests of the NRF24L01 protocol modules: a module started on
// the emulated chip, its timer callback stepped by its own deadlines on the
// virtual clock, its packets read back out of the recorded SPI traffic, and
// an XN297 receiver's view of a frame that owes nothing to the driver.
#pragma once

#include <string>
#include <vector>

#include "protocol/interface.h"
#include "spi_harness.h"

class NrfModule : public SpiDriver {
protected:
    void SetUp() override;
    void TearDown() override;

    // `cmd` (INIT or BIND) of the module; what was sent before is forgotten,
    // the packet decoder follows the chip from here.
    void start(ProtoCmdFn module, enum ProtoCmds cmd = PROTOCMD_INIT);
    // Lets the clock run to the protocol timer's next deadline, so that its
    // callback runs once; returns the delay (us) the callback asked for.
    u32 step();
    // Time (us) from now to the protocol timer's next deadline.
    static u32 until_next();
    // Steps until `n` packets have been handed to the chip since start().
    void run_packets(std::size_t n);
    // How many steps each packet after the first came after the one before.
    std::vector<std::size_t> steps_between_packets() const;
    // The transactions sent since start() (or the last clear) that equal `out`.
    int count(const Bytes &out) const;
    // Index of the first transaction from `from` on equal to `out`, or -1.
    int find(const Bytes &out, std::size_t from = 0) const;
    // The chip reports every packet sent (TX_DS), to command bytes and to
    // STATUS reads alike.
    static void packets_go_out();
    Bytes packet(std::size_t i) const { return packet_bytes(air.at(i)); }
    static void status_reads(u8 status);

    ProtoCmdFn cmds = nullptr;
    std::vector<Bytes> setup_traffic;  // sent by the command of start()
    std::vector<Bytes> traffic;   // bytes sent, per transaction, after it
    std::vector<RfPacket> air;    // packets handed to the chip
    std::vector<u32> delays;      // asked by each callback, in order
    std::vector<std::size_t> packets_after_step;  // air.size() after each step
    std::string console;          // printed since start()

private:
    void collect();
};

// The 8-bit sum of every byte of a packet but its last, which carries it.
u8 sum_of(const Bytes &packet);
// A module's option list is `expect`: per option its name, then its values.
void expect_options(const char *const *opts, const std::vector<std::vector<std::string>> &expect);
// An NRF24L01 register write as it goes on the bus.
Bytes reg_write(u8 reg, std::initializer_list<u8> data);

// ---- XN297 on the air ------------------------------------------------------------
// A frame of XN297_WritePayload read as an XN297 receiver reads it: the
// whitening undone over address and payload, the address checked (sent last
// byte first), the bit order of each payload byte reversed, and the CRC
// recomputed bit by bit from the chip's definition (CCITT from 0xFFFF over
// the unwhitened bytes, inverted, then whitened). Returns the payload;
// `crc_ok` false (and a test failure) when the CRC is wrong.
Bytes xn297_payload(const Bytes &frame, const Bytes &addr, bool scrambled, bool *crc_ok = nullptr);
// The frame an XN297 sends for `payload` to `addr` (5 bytes, scrambled,
// with CRC), as the NRF24L01 receives it behind its address: payload and CRC.
Bytes xn297_received(const Bytes &addr, const Bytes &payload);
