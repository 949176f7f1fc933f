// The emulated serial port (UART_SetDataRate, UART_Send of target.h): there
// is no line; what the firmware sends is kept, frame by frame, for the
// tests and the rf-log. Sending runs in the tick: no allocation, no stdio.
#pragma once

#include "target/common/platform_only.h"

#include "common.h"

// Bytes kept of one UART_Send; the rest are counted in `cut`.
inline constexpr int SERIAL_FRAME_BYTES = 16;
// Frames kept; older ones are overwritten. One slot less than a power of
// two, as in the SPI recorder.
inline constexpr int SERIAL_FRAMES_KEPT = 255;

struct SerialFrame {
    u64 time_us;  // the radio time (CLOCK_RadioUs) when it was sent
    u32 spi_seq;  // SPI_RecorderSequence() then: the bus traffic before it
    u8 len;
    u8 cut;
    u8 bytes[SERIAL_FRAME_BYTES];
};

// Port closed (rate 0), nothing sent.
void SERIAL_Reset();
// The rate last set; 0 while the port is closed.
u32 SERIAL_DataRate();
// Frames are numbered 0, 1, … from the reset; the sequence is the number
// of the next one.
u32 SERIAL_Sequence();
// Copies frame `seq`; false when it was not sent yet or was overwritten.
bool SERIAL_Copy(u32 seq, SerialFrame *copy);
