// RF-module pins (the bus itself is spi.cpp), PPM, and the transmitter's
// identity.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "config/tx.h"
#include "target.h"
#include "util.h"

volatile s32 ppmChannels[MAX_PPM_IN_CHANNELS];
volatile u8 ppmSync;
volatile u8 ppmin_num_channels;

namespace {

struct PortName {
    char letter;
    u32 port;
};
// F and S share PORT_RAW, whose digits are a whole hexadecimal pin mask; the other letters take a
// decimal bit number.
constexpr PortName ports[] = {
    {'A', PORT_A}, {'B', PORT_B}, {'C', PORT_C}, {'D', PORT_D},
    {'E', PORT_E}, {'G', PORT_G}, {'F', PORT_RAW}, {'S', PORT_RAW},
};
constexpr const char *module_names[] = {"CYRF6936", "A7105", "CC2500", "NRF24L01"};

// 11 characters and the terminator, so the limit of 12 in TxName stays inside the array.
constexpr char TX_NAME[] = "DEDA-10-Ror";
constexpr u8 FIXED_ID[12] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
constexpr u32 SERIAL_SEED = 0x5A55564F;

u8 bootloader_id[sizeof(TX_NAME)];
u8 empty_string[1];

// Whole-string number in `base`, at most `max`; false for anything else.
bool parse_number(const char *s, int base, u32 max, u32 *value)
{
    if (!*s)
        return false;
    u32 v = 0;
    for (; *s; s++) {
        int c = std::tolower(static_cast<unsigned char>(*s));
        int digit = std::isdigit(c) ? c - '0' : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (digit < 0 || digit >= base)
            return false;
        // v is at most max before this step, and callers pass no more than 0xFFFF, so the u32
        // cannot wrap before the check below rejects the number.
        v = v * static_cast<u32>(base) + static_cast<u32>(digit);
        if (v > max)
            return false;
    }
    *value = v;
    return true;
}

const PortName *find_port(char c)
{
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto &p : ports) {
        if (p.letter == c)
            return &p;
    }
    return nullptr;
}

int module_of(const struct mcu_pin *pin)
{
    // Matches by address, not by content: a copy of a module_enable entry gives -1.
    for (int i = 0; i < 4; i++) {
        if (pin == &Transmitter.module_enable[i])
            return i;
    }
    return -1;
}

}  // namespace

void SPI_ProtoInit() {}

void MCU_InitModules()
{
    Transmitter.module_enable[CYRF6936].port = PORT_B;
    Transmitter.module_enable[CYRF6936].pin = 1 << 12;
    Transmitter.module_poweramp = 1;
}

int MCU_SetPin(struct mcu_pin *port, const char *name)
{
    const PortName *p = find_port(name[0]);
    if (!p) {
        // N is no port letter, so "None" in either case lands here and clears the pin; an empty
        // name or an unknown letter is refused.
        if (strcasecmp(name, "None") != 0)
            return 0;
        port->port = 0;
        port->pin = 0;
        return 1;
    }
    u32 value;
    if (p->port == PORT_RAW) {
        if (!parse_number(name + 1, 16, 0xFFFF, &value))
            return 0;
    } else {
        if (!parse_number(name + 1, 10, 15, &value))
            return 0;
        // "B12" gives 12, stored as the mask 0x1000; the limit of 15 keeps the mask within 16
        // bits.
        value = 1u << value;
    }
    port->port = p->port;
    port->pin = static_cast<u16>(value);
    int module = module_of(port);
    if (module < 0)
        return 0;
    tfp_printf("Set %s Enable: %s ", module_names[module], name);
    tfp_printf("port: %08x pin: %04x\n", port->port, port->pin);
    return 1;
}

const char *MCU_GetPinName(char *str, const struct mcu_pin *port)
{
    for (const auto &p : ports) {
        // Clearing the lowest set bit leaves 0 only for a single-bit mask: 0x1000 & 0x0FFF is 0,
        // while 0x1800 & 0x17FF is 0x1000 and falls through to "None". The test for a nonzero pin
        // also guarantees that the bit search below ends.
        if (p.port == port->port && p.port != PORT_RAW && port->pin && !(port->pin & (port->pin - 1))) {
            int bit = 0;
            while (!(port->pin & (1 << bit)))
                bit++;
            tfp_sprintf(str, "%c%d", p.letter, bit);
            return str;
        }
    }
    std::strcpy(str, "None");
    return str;
}

void SPI_AVRProgramInit() {}
void PPMin_TIM_Init() {}
void PPMin_Start() {}
void PPMin_Stop() {}

void TxName(u8 *var, int len)
{
    // One byte is kept for the terminator: len 5 gives "DEDA", 12 or more the full name, and 0 or
    // less writes nothing.
    int n = std::min(len, 12) - 1;
    if (n < 0)
        return;
    std::memcpy(var, TX_NAME, static_cast<std::size_t>(n));
    var[n] = 0;
}

u8 *BOOTLOADER_Read(int idx)
{
    if (idx != BL_ID)
        return empty_string;
    // Copied afresh on each call, so changes a caller made through the returned pointer do not
    // last.
    std::memcpy(bootloader_id, TX_NAME, sizeof(bootloader_id));
    return bootloader_id;
}

void MCU_SerialNumber(u8 *var, int len)
{
    int n = std::clamp(len, 0, 12);
    if (Transmitter.txid == 0) {
        std::memcpy(var, FIXED_ID, static_cast<std::size_t>(n));
        return;
    }
    // Restarting from the same seed makes the result depend on txid alone, so a model keeps its
    // serial number between calls.
    u32 state = SERIAL_SEED;
    // Feeds txid in low byte first: 0x12345678 goes in as 0x78, 0x56, 0x34, 0x12.
    for (int i = 0; i < 4; i++)
        rand32_r(&state, static_cast<u8>(Transmitter.txid >> (8 * i)));
    u32 words[4];
    for (u32 &w : words)
        w = rand32_r(&state, 0);
    u8 id[12];
    // words[0] is drawn but left out; each later word gives four bytes, low byte first, so id[5]
    // is bits 8 to 15 of words[2].
    for (int i = 0; i < 12; i++)
        id[i] = static_cast<u8>(words[1 + i / 4] >> (8 * (i % 4)));
    std::memcpy(var, id, static_cast<std::size_t>(n));
}
