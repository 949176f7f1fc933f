// The emulated RF-module bus: byte exchange, chip selects, the recorder and
// the reply scripts. Runs in the tick as well as in the main flow.
//
// The recorder is written by whichever flow drives the bus (one at a time:
// the framework stops the protocol timer before it reconfigures a chip) and
// read by the rf-log drain in the main flow, which the tick may interrupt.
// The count of finished transactions is published with release order after
// the slot is complete; the reader checks after copying a slot that it was
// not reused meanwhile.
#include "target/common/emu/spi.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "target.h"
#include "target/common/emu/chips.h"
#include "target/common/emu/face.h"

namespace {

// One slot more than kept: the transaction being filled. A power of two,
// so that slots follow the numbers across their wrap.
constexpr u32 RING_SLOTS = SPI_RECORDER_SIZE + 1;
static_assert((RING_SLOTS & (RING_SLOTS - 1)) == 0);
constexpr int CHIPS = 4;  // the transceivers; the multi-module switch has no replies

struct Recorder {
    std::array<SpiTransaction, RING_SLOTS> ring;
    std::atomic<u32> done;  // finished since the start
    u32 first;              // the first after the last clear
    bool open;              // ring[done % RING_SLOTS] is being filled
    bool disabled;
};
static_assert(std::atomic<u32>::is_always_lock_free);

// What the first byte of a transaction made of it: a read of `reg` or not.
struct Framing {
    bool read;
    u8 reg;
    bool increment;  // data byte i answers register reg + i
};

struct Bus {
    int selected = SPI_NO_MODULE;
    u32 position;  // bytes clocked since the select
    Framing framing;
};

struct ChipReplies {
    std::array<u8, 256> value;
    std::array<bool, 256> has_value;
    bool has_status;
    u8 status;
    std::array<u8, SPI_REPLY_QUEUE> queue;
    int queue_head;
    int queue_len;
    bool scripted;  // a test stands in for the chip until the next reset
};

Recorder rec;
Bus bus;
std::array<ChipReplies, CHIPS> replies;

constexpr std::array<const ChipModel *, CHIPS> models = {&chip_cyrf6936, &chip_a7105, &chip_cc2500,
                                                        &chip_nrf24l01};
// Each chip's own time: the radio time, or later while the bytes of one
// callback follow one another.
std::array<u64, CHIPS> chip_ns;

u64 chip_time(int module)
{
    u64 &t = chip_ns[static_cast<std::size_t>(module)];
    t = std::max(t, CLOCK_RadioUs() * 1000);
    return t;
}

void reset_models()
{
    for (const ChipModel *m : models)
        m->reset();
    chip_ns.fill(0);
}

// ---- Per-chip read framing ---------------------------------------------------

Framing cyrf_framing(u8 first)
{
    if (first & 0x80)
        return {};
    return {true, static_cast<u8>(first & 0x3F), (first & 0x40) != 0};
}

Framing a7105_framing(u8 first)
{
    if ((first & 0xC0) != 0x40)
        return {};
    return {true, static_cast<u8>(first & 0x3F), false};
}

Framing cc2500_framing(u8 first)
{
    u8 reg = first & 0x3F;
    bool burst = (first & 0x40) != 0;
    if (!(first & 0x80) || (reg >= 0x30 && reg <= 0x3D && !burst))
        return {};
    return {true, reg, burst && reg < 0x30};
}

Framing nrf24l01_framing(u8 first)
{
    constexpr u8 R_RX_PL_WID = 0x60;
    constexpr u8 R_RX_PAYLOAD = 0x61;
    if (first < 0x20)
        return {true, first, false};
    if (first == R_RX_PL_WID || first == R_RX_PAYLOAD)
        return {true, first, false};
    return {};
}

using FramingFn = Framing (*)(u8 first);
constexpr std::array<FramingFn, CHIPS> framings = {cyrf_framing, a7105_framing, cc2500_framing,
                                                   nrf24l01_framing};

bool is_chip(int module)
{
    return module >= 0 && module < CHIPS;
}

// ---- Recorder ------------------------------------------------------------------

SpiTransaction &open_slot()
{
    return rec.ring[rec.done.load(std::memory_order_relaxed) % RING_SLOTS];
}

void close_transaction()
{
    if (!rec.open)
        return;
    rec.open = false;
    rec.done.fetch_add(1, std::memory_order_release);
}

void open_transaction(int module, SpiEvent event)
{
    close_transaction();
    if (rec.disabled)
        return;
    SpiTransaction &t = open_slot();
    t.time_us = CLOCK_RadioUs();
    t.module = static_cast<s8>(module);
    t.event = event;
    t.len = 0;
    t.lost = 0;
    rec.open = true;
}

void record_byte(u8 out, u8 in, bool three_wire)
{
    if (!rec.open)
        open_transaction(bus.selected, SPI_EVENT_BYTES);
    if (!rec.open)
        return;
    SpiTransaction &t = open_slot();
    if (t.len == SPI_TRANSACTION_BYTES) {
        if (t.lost < UINT16_MAX)
            t.lost++;
        return;
    }
    t.out[t.len] = out;
    t.in[t.len] = in;
    t.read3wire[t.len] = three_wire;
    t.len++;
}

void record_reset(int module)
{
    open_transaction(module, SPI_EVENT_RESET);
    close_transaction();
    if (is_chip(module))
        models[static_cast<std::size_t>(module)]->reset();
}

void deselect(int module)
{
    if (is_chip(module))
        models[static_cast<std::size_t>(module)]->deselect(chip_time(module));
}

// ---- Replies -------------------------------------------------------------------

bool pop_queued(ChipReplies &r, u8 *byte)
{
    if (!r.queue_len)
        return false;
    *byte = r.queue[static_cast<std::size_t>(r.queue_head)];
    r.queue_head = (r.queue_head + 1) % SPI_REPLY_QUEUE;
    r.queue_len--;
    return true;
}

// The chip's answer to the byte clocked now: the reply script's where it
// has one, else the chip model's. The model sees every byte either way.
u8 answer(u8 out, u8 loop_back, bool three_wire)
{
    if (!is_chip(bus.selected))
        return loop_back;
    const auto chip = static_cast<std::size_t>(bus.selected);
    // The chip's time was brought up to the radio's at the select.
    const u8 modelled = models[chip]->exchange(out, bus.position, three_wire, chip_ns[chip]);
    chip_ns[chip] += SPI_BYTE_NS;
    ChipReplies &r = replies[chip];
    if (!r.scripted)
        return modelled;  // scripts come between transactions, not inside one
    if (bus.position == 0) {
        bus.framing = framings[chip](out);
        return r.has_status ? r.status : modelled;
    }
    if (!bus.framing.read)
        return modelled;
    u8 byte;
    if (pop_queued(r, &byte))
        return byte;
    u8 reg = static_cast<u8>(bus.framing.reg + (bus.framing.increment ? bus.position - 1 : 0));
    return r.has_value[reg] ? r.value[reg] : modelled;
}

u8 clock_byte(u8 out, u8 loop_back, bool three_wire)
{
    u8 in = answer(out, loop_back, three_wire);
    record_byte(out, in, three_wire);
    bus.position++;
    return in;
}

ChipReplies *replies_of(int module)
{
    return is_chip(module) ? &replies[static_cast<std::size_t>(module)] : nullptr;
}

}  // namespace

// ---- Platform operations (target.h) ----------------------------------------------

u8 PROTOSPI_xfer(u8 byte)
{
    return clock_byte(byte, byte, false);
}

u8 PROTOSPI_read3wire()
{
    return clock_byte(0, 0, true);
}

void PROTOSPI_ChipSelect(int module, int selected)
{
    if (module < 0 || module >= SPI_MODULES)
        return;
    if (!selected) {
        if (bus.selected == module) {
            close_transaction();
            deselect(module);
            bus.selected = SPI_NO_MODULE;
        }
        return;
    }
    if (bus.selected == module)
        return;
    if (bus.selected != SPI_NO_MODULE)
        deselect(bus.selected);
    bus.selected = module;
    bus.position = 0;
    bus.framing = {};
    if (is_chip(module))
        chip_time(module);
    open_transaction(module, SPI_EVENT_BYTES);
}

// The reset is recorded (the decoders forget the chip's state), the chip
// model starts again from its power-on registers, and it always succeeds.
int CYRF_Reset()
{
    record_reset(CYRF6936);
    return 1;
}

int A7105_Reset()
{
    record_reset(A7105);
    return 1;
}

int CC2500_Reset()
{
    record_reset(CC2500);
    return 1;
}

int SPI_ConfigSwitch(unsigned, unsigned)
{
    return 1;
}

int SPI_ProtoGetPinConfig(int, int)
{
    return 0;
}

// ---- Emulator operations (spi.h) ---------------------------------------------------

int SPI_SelectedModule()
{
    return bus.selected;
}

void SPI_Reset()
{
    bus = Bus{};
    SPI_RecorderClear();
    rec.disabled = false;
    SPI_ReplyReset();
    reset_models();
    for (int m = 0; m < SPI_MODULES; m++) {
        if (const RfDecoder *d = RF_DecoderFor(m))
            d->reset();
    }
}

void SPI_RecorderEnable(bool on)
{
    if (!on)
        close_transaction();
    rec.disabled = !on;
}

// Numbers go on: a reader that follows the traffic is not disturbed.
void SPI_RecorderClear()
{
    close_transaction();
    rec.first = rec.done.load(std::memory_order_acquire);
    // A chip still selected keeps a transaction from here on.
    if (bus.selected != SPI_NO_MODULE)
        open_transaction(bus.selected, SPI_EVENT_BYTES);
}

int SPI_RecorderCount()
{
    u32 since = rec.done.load(std::memory_order_acquire) - rec.first;
    return static_cast<int>(since < SPI_RECORDER_SIZE ? since : SPI_RECORDER_SIZE);
}

const SpiTransaction *SPI_RecorderGet(int i)
{
    int count = SPI_RecorderCount();
    if (i < 0 || i >= count)
        return nullptr;
    u32 done = rec.done.load(std::memory_order_acquire);
    u32 seq = done - static_cast<u32>(count) + static_cast<u32>(i);
    return &rec.ring[seq % RING_SLOTS];
}

u32 SPI_RecorderLost()
{
    u32 since = rec.done.load(std::memory_order_acquire) - rec.first;
    return since > SPI_RECORDER_SIZE ? since - SPI_RECORDER_SIZE : 0;
}

u32 SPI_RecorderSequence()
{
    return rec.done.load(std::memory_order_acquire);
}

bool SPI_RecorderCopy(u32 seq, SpiTransaction *copy)
{
    u32 done = rec.done.load(std::memory_order_acquire);
    if (done - seq - 1 >= SPI_RECORDER_SIZE)  // not finished yet, or overwritten
        return false;
    // The bytes kept only: most transactions are two or three bytes long.
    const SpiTransaction &t = rec.ring[seq % RING_SLOTS];
    copy->time_us = t.time_us;
    copy->module = t.module;
    copy->event = t.event;
    copy->lost = t.lost;
    const u16 len = std::min<u16>(t.len, SPI_TRANSACTION_BYTES);
    copy->len = len;
    std::copy_n(t.out, len, copy->out);
    std::copy_n(t.in, len, copy->in);
    std::copy_n(t.read3wire, len, copy->read3wire);
    // The slot is only reused once `done` has moved a whole ring further.
    done = rec.done.load(std::memory_order_acquire);
    return done - seq - 1 < SPI_RECORDER_SIZE;
}

void SPI_ReplyReset()
{
    for (ChipReplies &r : replies) {
        r.has_value.fill(false);
        r.has_status = false;
        r.queue_head = 0;
        r.queue_len = 0;
        r.scripted = false;
    }
}

void SPI_ReplyRegister(int module, u8 reg, u8 value)
{
    if (ChipReplies *r = replies_of(module)) {
        r->value[reg] = value;
        r->has_value[reg] = true;
        r->scripted = true;
    }
}

void SPI_ReplyStatus(int module, u8 value)
{
    if (ChipReplies *r = replies_of(module)) {
        r->status = value;
        r->has_status = true;
        r->scripted = true;
    }
}

int SPI_ReplyQueue(int module, const u8 *bytes, int n)
{
    ChipReplies *r = replies_of(module);
    if (!r || !bytes || n <= 0)
        return 0;
    r->scripted = true;
    int fit = std::min(n, SPI_REPLY_QUEUE - r->queue_len);
    for (int i = 0; i < fit; i++)
        r->queue[static_cast<std::size_t>((r->queue_head + r->queue_len + i) % SPI_REPLY_QUEUE)] = bytes[i];
    r->queue_len += fit;
    return fit;
}

// A reply script makes the chip a real one for the module's code: modules
// that make up a receiver's reply on the emulator do so only without one.
int PROTOSPI_ChipIsStub(int module)
{
    const ChipReplies *r = replies_of(module);
    return !r || !r->scripted;
}

void SPI_ReplyWithModel(int module)
{
    if (ChipReplies *r = replies_of(module))
        r->scripted = true;
}

int SPI_ReplyQueued(int module)
{
    const ChipReplies *r = replies_of(module);
    return r ? r->queue_len : 0;
}
