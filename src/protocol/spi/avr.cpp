// AVR serial programming. Every instruction is four bytes: the chip echoes
// the second byte while the third is clocked and answers reads in the fourth.
#include "protocol/spi/avr.h"

#include <array>

#include "protocol/interface.h"
#include "target.h"
#include "tfp_printf.h"

namespace {

using Instruction = std::array<u8, 4>;
constexpr int ECHO_BYTE = 2;
constexpr int DATA_BYTE = 3;

constexpr Instruction PROGRAMMING_ENABLE = {0xAC, 0x53, 0x00, 0x00};
constexpr Instruction CHIP_ERASE = {0xAC, 0x80, 0x00, 0x00};
constexpr Instruction READ_LOW_FUSE = {0x50, 0x00, 0x00, 0x00};
constexpr u8 ENABLE_ECHO = PROGRAMMING_ENABLE[1];
constexpr u8 READ_SIGNATURE = 0x30;
constexpr u8 READ_PROGRAM = 0x20;
constexpr u8 LOAD_PAGE = 0x40;
constexpr u8 HIGH_HALF = 0x08;  // on READ_PROGRAM and LOAD_PAGE: the word's high byte
constexpr u8 WRITE_PAGE = 0x4C;
constexpr u8 WRITE_FUSE = 0xAC;
constexpr u8 WRITE_LOW_FUSE = 0xA0;
constexpr int SIGNATURE_BYTES = 3;
// Flash erases to all ones, so this value serves both as the padding for a half-filled word and as
// the proof that an erase worked.
constexpr u8 ERASED = 0xFF;

constexpr u32 ENABLE_WAIT_US = 40000;
constexpr u32 ERASE_WAIT_US = 20000;
constexpr u32 WRITE_WAIT_US = 4500;

AvrReplyHook reply_hook = nullptr;

// Under the switch's select, so that each instruction is a transaction of
// its own; the transceivers stay deselected.
Instruction transfer(const Instruction &out)
{
    Instruction in{};
    PROTO_CS_LO(MULTIMOD);
    for (int i = 0; i < static_cast<int>(out.size()); i++) {
        const auto k = static_cast<std::size_t>(i);
        u8 answer = PROTOSPI_xfer(out[k]);
        // The bus is clocked even when a hook is set; the hook only replaces what is stored. Slot
        // k holds the answer that arrived while byte k went out, which is why ECHO_BYTE is 2
        // although the echoed byte is out[1].
        in[k] = reply_hook ? reply_hook(i, out[k], answer) : answer;
    }
    PROTO_CS_HI(MULTIMOD);
    return in;
}

u8 high(u32 word) { return static_cast<u8>(word >> 8); }
u8 low(u32 word) { return static_cast<u8>(word); }
// Flash is addressed in words, low byte first, so an even byte index is the low half and an odd
// one the high half. Byte 5 is the high half of word 2.
u8 half_bit(int i) { return (i & 1) ? HIGH_HALF : 0; }

u8 read_program(u32 word, int i)
{
    return transfer({static_cast<u8>(READ_PROGRAM | half_bit(i)), high(word), low(word), 0x00})[DATA_BYTE];
}

// Reads `n` program bytes from word address `word` against `data` and
// reports the first that differs.
bool reads_back(u32 word, const u8 *data, int n)
{
    for (int i = 0; i < n; i++) {
        // Only the parity of i reaches read_program; the word is advanced here. From word 0x0100,
        // i = 3 reads the high byte of word 0x0101.
        u32 at = word + static_cast<u32>(i / 2);
        u8 got = read_program(at, i);
        if (got != data[i]) {
            tfp_printf("@%04x.%d: %02x != %02x\n", static_cast<unsigned>(at), i & 1,
                       static_cast<unsigned>(got), static_cast<unsigned>(data[i]));
            return false;
        }
    }
    return true;
}

// An odd page ends in half a word: its high byte is loaded erased.
void load_page(const u8 *data, int pagesize)
{
    // A pagesize of 5 loads 6 bytes, the last being ERASED in the high half of word 2.
    int bytes = pagesize + (pagesize & 1);
    for (int i = 0; i < bytes; i++) {
        u8 value = i < pagesize ? data[i] : ERASED;
        // Words are loaded low half first, as the serial programming protocol requires. The index
        // i / 2 is at most 127 for the largest page.
        transfer({static_cast<u8>(LOAD_PAGE | half_bit(i)), 0x00, static_cast<u8>(i / 2), value});
    }
}

bool page_fits(u32 address, int pagesize)
{
    if (pagesize < 1 || pagesize > AVR_MAX_PAGE_BYTES || address >= AVR_MAX_WORDS)
        return false;
    // The address was bounded above, so this sum cannot wrap. At 0xFFFF a 2-byte page ends exactly
    // on the limit and passes, while 3 bytes round up to two words and fail.
    return address + static_cast<u32>((pagesize + 1) / 2) <= AVR_MAX_WORDS;
}

u32 read_signature()
{
    u32 sig = 0;
    for (int i = 0; i < SIGNATURE_BYTES; i++) {
        u8 b = transfer({READ_SIGNATURE, 0x00, static_cast<u8>(i), 0x00})[DATA_BYTE];
        // Bits 0 to 7 stay clear for the echo that AVR_StartProgram ORs in. Bytes 0x01, 0x02, 0x03
        // give 0x03020100, returned as 0x03020153.
        sig |= static_cast<u32>(b) << (8 * (i + 1));
    }
    return sig;
}

u8 read_low_fuse()
{
    return transfer(READ_LOW_FUSE)[DATA_BYTE];
}

void write_low_fuse(u8 value)
{
    transfer({WRITE_FUSE, WRITE_LOW_FUSE, 0x00, value});
    // Callers read the fuse back straight after this returns, so the wait has to stay inside.
    _usleep(WRITE_WAIT_US);
}

}  // namespace

u32 AVR_StartProgram()
{
    SPI_AVRProgramInit();
    for (int t = 0; t < AVR_ENABLE_TRIES; t++) {
        // The wait precedes each try, including the first, so a silent chip costs at least 200 ms.
        _usleep(ENABLE_WAIT_US);
        if (transfer(PROGRAMMING_ENABLE)[ECHO_BYTE] == ENABLE_ECHO)
            return ENABLE_ECHO | read_signature();
    }
    return 0;
}

int AVR_Erase()
{
    transfer(CHIP_ERASE);
    _usleep(ERASE_WAIT_US);
    for (int i = 0; i < AVR_ERASE_CHECK_BYTES; i++) {
        if (read_program(static_cast<u32>(i / 2), i) != ERASED)
            return 0;
    }
    return 1;
}

int AVR_Program(u32 address, const u8 *data, int pagesize)
{
    if (!data || !page_fits(address, pagesize))
        return 0;
    load_page(data, pagesize);
    // Loading only fills the chip's page buffer; this instruction commits it to flash, so it must
    // follow load_page.
    transfer({WRITE_PAGE, high(address), low(address), 0x00});
    _usleep(WRITE_WAIT_US);
    // Compares pagesize bytes, so the padding byte of an odd page is not checked.
    return reads_back(address, data, pagesize);
}

int AVR_Verify(const u8 *data, int size)
{
    if (!data || size < 0 || size > AVR_MAX_FLASH_BYTES)
        return 0;
    return reads_back(0, data, size);
}

int AVR_ResetFuses()
{
    write_low_fuse(AVR_LFUSE_FACTORY);
    return read_low_fuse() == AVR_LFUSE_FACTORY;
}

int AVR_SetFuses()
{
    u8 fuse = read_low_fuse();
    if (fuse == AVR_LFUSE_SWITCH)
        return 1;
    // An unfamiliar fuse value is left unwritten, so clock settings other than the factory ones
    // are not overwritten.
    if (fuse != AVR_LFUSE_FACTORY)
        return 0;
    write_low_fuse(AVR_LFUSE_SWITCH);
    return read_low_fuse() == AVR_LFUSE_SWITCH;
}

int AVR_VerifyFuses()
{
    return read_low_fuse() == AVR_LFUSE_SWITCH;
}

void AVR_SetReplyHook(AvrReplyHook hook)
{
    reply_hook = hook;
}
