// The emulated NRF24L01. The emulator has no CE line: CE counts as high, so
// a payload in the TX FIFO goes on the air as soon as the chip is powered
// up as a transmitter. A sent packet raises TX_DS, unless auto-acknowledge
// waits for an acknowledgement: no receiver answers, so after SETUP_RETR's
// retransmissions the chip raises MAX_RT and keeps the packet, which stops
// the FIFO until MAX_RT is cleared. Nothing is ever received.
#include <algorithm>
#include <array>

#include "protocol/spi/nrf24l01.h"
#include "target/common/emu/chips.h"

namespace {

constexpr u8 RX_DR = 1 << NRF24L01_07_RX_DR;
constexpr u8 TX_DS = 1 << NRF24L01_07_TX_DS;
constexpr u8 MAX_RT = 1 << NRF24L01_07_MAX_RT;
constexpr u8 IRQ_BITS = RX_DR | TX_DS | MAX_RT;
constexpr u8 RX_P_NO_EMPTY = 0x07 << NRF24L01_07_RX_P_NO;
constexpr u8 PWR_UP = 1 << NRF24L01_00_PWR_UP;
constexpr u8 PRIM_RX = 1 << NRF24L01_00_PRIM_RX;
constexpr u8 EN_CRC = 1 << NRF24L01_00_EN_CRC;
constexpr u8 CRCO = 1 << NRF24L01_00_CRCO;
constexpr int TX_FIFO_DEPTH = 3;
constexpr u64 ARD_STEP_NS = 250000;

// Reset values (datasheet).
constexpr std::array<std::pair<u8, u8>, 9> RESET_VALUES = {{
    {NRF24L01_00_CONFIG, 0x08},
    {NRF24L01_01_EN_AA, 0x3F},
    {NRF24L01_02_EN_RXADDR, 0x03},
    {NRF24L01_03_SETUP_AW, 0x03},
    {NRF24L01_04_SETUP_RETR, 0x03},
    {NRF24L01_05_RF_CH, 0x02},
    {NRF24L01_06_RF_SETUP, 0x0F},
    {NRF24L01_07_STATUS, 0x0E},
    {NRF24L01_17_FIFO_STATUS, 0x11},
}};

struct Packet {
    u8 len;
    bool noack;
};

struct Chip {
    std::array<u8, 0x20> reg;
    u8 irq;  // RX_DR, TX_DS, MAX_RT as in STATUS
    std::array<Packet, TX_FIFO_DEPTH> fifo;
    int fifo_count;
    bool sending;  // fifo[0] is on the air until tx_end_ns
    bool waiting_ack;
    u64 tx_end_ns;
    u8 lost;       // OBSERVE_TX PLOS_CNT
    u8 retries;    // OBSERVE_TX ARC_CNT
    // The transaction under way.
    u8 command;
    u8 payload_len;
};
Chip chip;

void reset()
{
    chip = Chip{};
    for (auto [r, v] : RESET_VALUES)
        chip.reg[r] = v;
}

u64 byte_ns()
{
    const u8 setup = chip.reg[NRF24L01_06_RF_SETUP];
    if (setup & (1 << NRF24L01_06_RF_DR_LOW))
        return 32000;  // 250 kbit/s
    if (setup & (1 << NRF24L01_06_RF_DR_HIGH))
        return 4000;   // 2 Mbit/s
    return 8000;       // 1 Mbit/s
}

u64 airtime_ns(const Packet &p)
{
    const u8 config = chip.reg[NRF24L01_00_CONFIG];
    const u64 crc = (config & EN_CRC) ? ((config & CRCO) ? 2 : 1) : 0;
    const u64 address = (chip.reg[NRF24L01_03_SETUP_AW] & 3) + 2;
    return (1 + address + p.len + crc) * byte_ns();
}

bool auto_ack(const Packet &p)
{
    return !p.noack && (chip.reg[NRF24L01_01_EN_AA] & 1);
}

bool can_send()
{
    const u8 config = chip.reg[NRF24L01_00_CONFIG];
    return !chip.sending && chip.fifo_count && (config & PWR_UP) && !(config & PRIM_RX) &&
           !(chip.irq & MAX_RT);
}

void start(u64 now_ns)
{
    if (!can_send())
        return;
    const Packet &p = chip.fifo[0];
    chip.sending = true;
    chip.waiting_ack = auto_ack(p);
    u64 t = airtime_ns(p);
    if (chip.waiting_ack) {
        // The first try and every retransmission wait ARD for the answer.
        const u8 retr = chip.reg[NRF24L01_04_SETUP_RETR];
        const u64 ard = ((retr >> 4) + 1) * ARD_STEP_NS;
        t = (t + ard) * ((retr & 0x0F) + 1);
    }
    chip.tx_end_ns = now_ns + t;
}

void pop()
{
    std::copy(chip.fifo.begin() + 1, chip.fifo.end(), chip.fifo.begin());
    chip.fifo_count--;
}

// Transmissions that ended by now, one after another.
void update(u64 now_ns)
{
    while (chip.sending && now_ns >= chip.tx_end_ns) {
        const u64 ended = chip.tx_end_ns;
        chip.sending = false;
        if (chip.waiting_ack) {
            chip.irq |= MAX_RT;
            chip.retries = chip.reg[NRF24L01_04_SETUP_RETR] & 0x0F;
            chip.lost = static_cast<u8>(std::min(15, chip.lost + 1));
        } else {
            chip.irq |= TX_DS;
            pop();
            start(ended);
        }
    }
}

u8 status()
{
    return static_cast<u8>(chip.irq | RX_P_NO_EMPTY | (chip.fifo_count == TX_FIFO_DEPTH ? 1 : 0));
}

u8 fifo_status()
{
    u8 s = 1 << NRF24L01_17_RX_EMPTY;
    if (chip.fifo_count == 0)
        s |= 1 << NRF24L01_17_TX_EMPTY;
    if (chip.fifo_count == TX_FIFO_DEPTH)
        s |= 1 << NRF24L01_17_TX_FULL;
    return s;
}

u8 read_register(u8 r)
{
    switch (r) {
    case NRF24L01_07_STATUS:
        return status();
    case NRF24L01_08_OBSERVE_TX:
        return static_cast<u8>(chip.lost << 4 | chip.retries);
    case NRF24L01_09_CD:
        return 0;  // a quiet band
    case NRF24L01_17_FIFO_STATUS:
        return fifo_status();
    default:
        return chip.reg[r];
    }
}

void write_register(u8 r, u8 v, u64 now_ns)
{
    if (r == NRF24L01_07_STATUS) {
        chip.irq &= static_cast<u8>(~(v & IRQ_BITS));
    } else if (r == NRF24L01_0A_RX_ADDR_P0 || r == NRF24L01_0B_RX_ADDR_P1 || r == NRF24L01_10_TX_ADDR) {
        return;  // multi-byte addresses: not followed
    } else {
        chip.reg[r] = v;
    }
    start(now_ns);  // powered up, or MAX_RT cleared
}

void command(u8 c, u64 now_ns)
{
    switch (c) {
    case NRF24L01_E1_FLUSH_TX:
        chip.fifo_count = 0;
        chip.sending = false;
        break;
    case NRF24L01_E3_REUSE_TX_PL:
        start(now_ns);
        break;
    default:
        break;
    }
}

bool is_payload(u8 c)
{
    return c == NRF24L01_A0_TX_PAYLOAD || c == NRF24L01_B0_TX_PYLD_NOACK;
}

u8 exchange(u8 out, u32 position, bool, u64 now_ns)
{
    update(now_ns);
    if (position == 0) {
        chip.command = out;
        chip.payload_len = 0;
        const u8 s = status();  // clocked out before the command acts
        if ((out & 0xE0) != NRF24L01_W_REGISTER && out >= 0x20)
            command(out, now_ns);
        return s;
    }
    const u8 c = chip.command;
    if (c < NRF24L01_W_REGISTER)
        return read_register(c & NRF24L01_REGISTER_MASK);
    if ((c & 0xE0) == NRF24L01_W_REGISTER) {
        if (position == 1)
            write_register(c & NRF24L01_REGISTER_MASK, out, now_ns);
        return 0;
    }
    if (is_payload(c))
        chip.payload_len = static_cast<u8>(std::min<u32>(position, NRF24L01_MAX_PAYLOAD));
    return 0;  // payload reads: nothing received
}

void deselect(u64 now_ns)
{
    update(now_ns);
    if (is_payload(chip.command) && chip.payload_len && chip.fifo_count < TX_FIFO_DEPTH) {
        chip.fifo[static_cast<std::size_t>(chip.fifo_count++)] = {chip.payload_len,
                                                                   chip.command == NRF24L01_B0_TX_PYLD_NOACK};
        start(now_ns);
    }
    chip.command = NRF24L01_FF_NOP;
}

}  // namespace

const ChipModel chip_nrf24l01 = {reset, exchange, deselect};
