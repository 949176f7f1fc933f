// The emulated serial port: a ring of the frames sent, written by the tick
// and read by the main flow.
#include "target/common/emu/serial.h"

#include <algorithm>
#include <atomic>

#include "target.h"
#include "target/common/emu/face.h"
#include "target/common/emu/spi.h"

namespace {

constexpr u32 RING_SLOTS = SERIAL_FRAMES_KEPT + 1;
static_assert((RING_SLOTS & (RING_SLOTS - 1)) == 0);

struct Serial {
    u32 rate;
    SerialFrame ring[RING_SLOTS];
    std::atomic<u32> sent;
};
Serial serial;

}  // namespace

void UART_Initialize() {}

void UART_SetDataRate(u32 bps)
{
    serial.rate = bps;
}

// Nothing goes out of a port that is not set up.
u8 UART_Send(u8 *data, u16 len)
{
    if (!serial.rate || !data)
        return 0;
    const u32 seq = serial.sent.load(std::memory_order_relaxed);
    SerialFrame &f = serial.ring[seq % RING_SLOTS];
    f.time_us = CLOCK_RadioUs();
    f.spi_seq = SPI_RecorderSequence();
    f.len = static_cast<u8>(std::min<int>(len, SERIAL_FRAME_BYTES));
    f.cut = static_cast<u8>(std::min<int>(len - f.len, 0xFF));
    std::copy_n(data, f.len, f.bytes);
    serial.sent.store(seq + 1, std::memory_order_release);
    return 0;
}

void SERIAL_Reset()
{
    serial.rate = 0;
    serial.sent.store(0, std::memory_order_relaxed);
}

u32 SERIAL_DataRate()
{
    return serial.rate;
}

u32 SERIAL_Sequence()
{
    return serial.sent.load(std::memory_order_acquire);
}

bool SERIAL_Copy(u32 seq, SerialFrame *copy)
{
    u32 sent = serial.sent.load(std::memory_order_acquire);
    if (sent - seq - 1 >= SERIAL_FRAMES_KEPT)
        return false;
    *copy = serial.ring[seq % RING_SLOTS];
    sent = serial.sent.load(std::memory_order_acquire);
    return sent - seq - 1 < SERIAL_FRAMES_KEPT;
}
