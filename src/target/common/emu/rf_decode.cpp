/*
 * Bounds what the chip decoders collect and turns it into packets, passed to the sink
 * synchronously.
 */
#include "target/common/emu/rf_decode.h"

#include <algorithm>
#include <cstring>

void RF_FifoPush(RfFifo &fifo, int capacity, u8 value)
{
    // The smaller limit protects the array even if a chip's FIFO is larger than RF_PACKET_MAX.
    if (fifo.count < std::min(capacity, RF_PACKET_MAX))
        fifo.bytes[fifo.count++] = value;
}

void RF_Emit(int module, u64 time_us, u8 channel, u8 power, std::span<const u8> bytes, RfPacketSink sink)
{
    if (bytes.empty())
        return;  // nothing handed to the air
    RfPacket p{};
    p.time_us = time_us;
    p.module = static_cast<s8>(module);
    p.channel = channel;
    p.power = power;
    p.len = static_cast<u8>(std::min<std::size_t>(bytes.size(), RF_PACKET_MAX));
    std::memcpy(p.bytes, bytes.data(), p.len);
    sink(p);
}
