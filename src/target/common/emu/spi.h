// The emulated bus of the RF modules. Each transceiver answers as its chip
// model (chips.h) does, unless a test installed a reply script for it; the
// multi-module switch and bytes clocked with no chip selected are a
// loop-back (PROTOSPI_xfer returns its byte, PROTOSPI_read3wire 0). Beside the bus sit
// the recorder of its traffic (tests, --rf-log) and the per-chip decoders
// that find the packets handed to a transceiver in that traffic.
//
// Everything here but the rf-log writer may run inside the tick: no
// allocation, no locks, no stdio.
#pragma once

#include "target/common/platform_only.h"

#include "common.h"

// Chips are the module indexes of target.h: CYRF6936 … MULTIMOD.
inline constexpr int SPI_MODULES = 5;
// Bytes clocked while no chip is selected are kept under this module.
inline constexpr int SPI_NO_MODULE = -1;
// Longest transaction kept whole: a 64-byte FIFO and its header byte.
inline constexpr int SPI_TRANSACTION_BYTES = 80;
// Transactions kept; older ones are overwritten (and counted as lost). One
// slot less than a power of two: the last slot takes the one being filled.
inline constexpr int SPI_RECORDER_SIZE = 4095;

enum SpiEvent : u8 {
    SPI_EVENT_BYTES = 0,  // the bytes between a select and its deselect
    SPI_EVENT_RESET = 1,  // the platform reset the chip (CYRF_Reset, …); no bytes
};

// One transaction: the bytes between select and deselect of one chip.
struct SpiTransaction {
    u64 time_us;  // the radio time (CLOCK_RadioUs) when it began
    s8 module;    // CYRF6936 … MULTIMOD, or SPI_NO_MODULE
    u8 event;     // SpiEvent
    u16 len;      // bytes kept in out/in/read3wire
    u16 lost;     // bytes clocked after the first SPI_TRANSACTION_BYTES
    u8 out[SPI_TRANSACTION_BYTES];         // sent to the chip (0 for a 3-wire read)
    u8 in[SPI_TRANSACTION_BYTES];          // the chip's answer
    bool read3wire[SPI_TRANSACTION_BYTES]; // read with PROTOSPI_read3wire
};

// The emulator's stand-in for the chip-select lines (PROTOSPI_ChipSelect of
// target.h, called by PROTO_CS_LO/HI): which chip is selected now, or
// SPI_NO_MODULE.
int SPI_SelectedModule();

// Everything back to its start: selects released, recorder cleared and on,
// reply scripts removed, the rf-log's decoders reset (the log stays open).
void SPI_Reset();

// ---- Recorder ----------------------------------------------------------------
// On from the start. Off: nothing is kept (the bus still answers).
void SPI_RecorderEnable(bool on);
void SPI_RecorderClear();
// Finished transactions kept, oldest first; at most SPI_RECORDER_SIZE.
int SPI_RecorderCount();
// Transaction i (0 = oldest kept), nullptr outside 0 … count − 1.
const SpiTransaction *SPI_RecorderGet(int i);
// Transactions overwritten since the last clear.
u32 SPI_RecorderLost();
// For readers that follow the traffic as it comes (the rf-log), safe while
// the tick may interrupt them: transactions are numbered 0, 1, … from the
// start (a clear does not renumber them); the sequence is the number of the
// next one to finish.
u32 SPI_RecorderSequence();
// Copies transaction `seq`; false when it has not finished or was overwritten.
bool SPI_RecorderCopy(u32 seq, SpiTransaction *copy);

// ---- Reply scripts -------------------------------------------------------------
// A chip's answer, first match wins:
//  1. the command byte (first byte of a transaction): the scripted status, if any;
//  2. a data byte of a read: the next byte of the chip's queue, if any; else the
//     scripted value of the register read (see below), if any;
//  3. else the chip model's answer (chips.h), which sees every byte anyway.
// Which transactions read which register, per chip:
//  CYRF6936  first byte without bit 7: register byte & 0x3F (bit 6 = auto-increment
//            over the data bytes); data clocked with dummy bytes.
//  A7105     first byte (byte & 0xC0) = 0x40: register byte & 0x3F; data read 3-wire.
//  CC2500    first byte with bit 7 and either bit 6 (burst) or an address
//            below 0x30 (0x30 … 0x3D without burst are strobes): register
//            byte & 0x3F; a burst of a configuration register (< 0x30)
//            increments; status registers are 0x30 … 0x3D.
//  NRF24L01  R_REGISTER (0x00 … 0x1F): register byte & 0x1F; R_RX_PL_WID and
//            R_RX_PAYLOAD: "register" 0x60 and 0x61. Its STATUS answers every
//            command byte: script it with SPI_ReplyStatus.
// Bytes of the multi-module switch and of no chip are always loop-back.
void SPI_ReplyReset();
void SPI_ReplyRegister(int module, u8 reg, u8 value);
void SPI_ReplyStatus(int module, u8 value);
inline constexpr int SPI_REPLY_QUEUE = 512;
// Queues bytes for the chip's next read data bytes, whatever the register;
// returns how many fitted.
int SPI_ReplyQueue(int module, const u8 *bytes, int n);
// Queued bytes not yet read.
int SPI_ReplyQueued(int module);
// A real chip stands in for the module's code (PROTOSPI_ChipIsStub is 0, so
// no receiver reply is made up) and answers as the chip model does, until
// scripted otherwise or reset: a receiver that hears the transmitter but
// never answers.
void SPI_ReplyWithModel(int module);

// ---- Packet decoders ---------------------------------------------------------
// Each driver decodes its own chip's traffic: it follows the registers that
// matter (channel, power, TX FIFO) and, when the chip is told to transmit,
// hands the packet to the sink. The decoders run in the main flow.
inline constexpr int RF_PACKET_MAX = 64;
struct RfPacket {
    u64 time_us;  // of the transaction that started the transmission
    s8 module;    // CYRF6936 … NRF24L01
    u8 channel;   // the chip's channel register (CYRF CHANNEL, A7105 PLL_I, CC2500 CHANNR, NRF RF_CH)
    u8 power;     // the chip's power setting as written (CYRF PA bits, A7105 TX_TEST,
                  // CC2500 PATABLE byte, NRF RF_PWR)
    u8 len;
    u8 bytes[RF_PACKET_MAX];  // as handed to the chip
};
using RfPacketSink = void (*)(const RfPacket &packet);

struct RfDecoder {
    void (*reset)();  // forget the chip's state (start of a run, chip reset)
    void (*transaction)(const SpiTransaction &t, RfPacketSink sink);
};
extern const RfDecoder rf_decoder_cyrf6936;
extern const RfDecoder rf_decoder_a7105;
extern const RfDecoder rf_decoder_cc2500;
extern const RfDecoder rf_decoder_nrf24l01;
// The decoder of a chip, nullptr for modules without one.
const RfDecoder *RF_DecoderFor(int module);

// ---- rf-log --------------------------------------------------------------------
// One line per packet handed to a transceiver, the time in milliseconds with
// three decimals:
//   "<ms.us> <chip> ch=<channel> pwr=0x<power> <bytes in hex>\n"
// e.g. "1520.400 CYRF6936 ch=23 pwr=0x07 0a 1b 2c". Traffic the log fell
// behind on is one line "<ms.us> lost <n> transactions". Among them, in time
// order, the wired outputs (wired.h): a PPM frame as
//   "<ms.us> PPM <width> ... <sync>\n" (microseconds, decimal)
// and a USB report as "<ms.us> USB <bytes in hex>\n". Main flow only (stdio).
bool RFLOG_Open(const char *path);  // false when it cannot be created
// Decodes what the recorder took since the last drain and writes the lines.
// Called often from the main flow (power switch check, sleep); it takes the
// wired frames whether the log is open or not (the USB host's part).
void RFLOG_Drain();
void RFLOG_Close();  // drains, then closes
bool RFLOG_IsOpen();
