// --rf-log: the packets the drivers handed to their transceivers, one line
// each, decoded from the recorder in the main flow, and in their place
// among them the frames sent on the serial port (S.Port echo) and, in time
// order, the PPM frames and USB reports of the wired outputs.
#include <cstdio>
#include <iterator>

#include "target/common/emu/serial.h"
#include "target/common/emu/spi.h"
#include "target/common/emu/wired.h"

namespace {

constexpr const char *chip_names[] = {"CYRF6936", "A7105", "CC2500", "NRF24L01"};

// Wired frames taken per drain, written as the radio lines reach them.
constexpr int WIRED_PENDING = 64;

struct RfLog {
    FILE *file;
    u32 next;         // recorder sequence of the next transaction to decode
    u32 serial_next;  // the next serial frame to write
    bool wrote;
    WiredFrame wired[WIRED_PENDING];
    int wired_count;
    int wired_next;
};
RfLog rf_log;

// Milliseconds with three decimals: the microsecond the packet began.
void write_time(u64 us)
{
    std::fprintf(rf_log.file, "%llu.%03u", static_cast<unsigned long long>(us / 1000),
                 static_cast<unsigned>(us % 1000));
}

void write_wired(const WiredFrame &f)
{
    write_time(f.time_us);
    if (f.kind == WIRED_PPM) {
        std::fputs(" PPM", rf_log.file);
        for (int i = 0; i < f.count; i++)
            std::fprintf(rf_log.file, " %u", f.values[i]);
        std::fprintf(rf_log.file, " %u\n", f.sync);
    } else {
        std::fputs(" USB", rf_log.file);
        for (int i = 0; i < f.count; i++)
            std::fprintf(rf_log.file, " %02x", f.values[i]);
        std::fputc('\n', rf_log.file);
    }
    rf_log.wrote = true;
}

// The wired frames that began before `us`.
void write_wired_before(u64 us)
{
    while (rf_log.wired_next < rf_log.wired_count && rf_log.wired[rf_log.wired_next].time_us <= us)
        write_wired(rf_log.wired[rf_log.wired_next++]);
}

// Every drain takes the wired frames, log or not: taking a USB report is
// what the host does with it, and the desktop joystick follows it.
void take_wired()
{
    rf_log.wired_count = 0;
    rf_log.wired_next = 0;
    WiredFrame f;
    while (rf_log.wired_count < WIRED_PENDING && WIRED_Take(&f)) {
        USBJOY_Report(f);
        if (rf_log.file)
            rf_log.wired[rf_log.wired_count++] = f;
    }
    const u32 lost = WIRED_TakeLost();
    if (lost && rf_log.file) {
        write_time(rf_log.wired_count ? rf_log.wired[0].time_us : 0);
        std::fprintf(rf_log.file, " lost %u PPM or USB frames\n", lost);
        rf_log.wrote = true;
    }
}

// One line per packet, formatted by hand: the log of a fast protocol is
// hundreds of lines a second of emulated time.
void write_packet(const RfPacket &p)
{
    if (p.module < 0 || p.module >= static_cast<int>(std::size(chip_names)))
        return;
    write_wired_before(p.time_us);
    constexpr char HEX[] = "0123456789abcdef";
    char line[64 + 3 * RF_PACKET_MAX + 2];
    int n = std::snprintf(line, 64, "%llu.%03u %s ch=%u pwr=0x%02x", static_cast<unsigned long long>(p.time_us / 1000),
                          static_cast<unsigned>(p.time_us % 1000), chip_names[p.module], p.channel, p.power);
    if (n < 0 || n >= 64)
        return;
    const int len = p.len < RF_PACKET_MAX ? p.len : RF_PACKET_MAX;
    for (int i = 0; i < len; i++) {
        line[n++] = ' ';
        line[n++] = HEX[p.bytes[i] >> 4];
        line[n++] = HEX[p.bytes[i] & 0x0F];
    }
    line[n++] = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(n), rf_log.file);
    rf_log.wrote = true;
}

void write_serial(const SerialFrame &f)
{
    write_time(f.time_us);
    std::fputs(" SPORT", rf_log.file);
    for (int i = 0; i < f.len; i++)
        std::fprintf(rf_log.file, " %02x", f.bytes[i]);
    if (f.cut)
        std::fprintf(rf_log.file, " (+%u bytes)", f.cut);
    std::fputc('\n', rf_log.file);
    rf_log.wrote = true;
}

// The serial frames sent before transaction `before` of the recorder.
void drain_serial(u32 before)
{
    const u32 sent = SERIAL_Sequence();
    if (sent < rf_log.serial_next)
        rf_log.serial_next = 0;  // the port was reset
    if (sent - rf_log.serial_next > SERIAL_FRAMES_KEPT) {
        const u32 oldest = sent - SERIAL_FRAMES_KEPT;
        SerialFrame f;
        write_time(SERIAL_Copy(oldest, &f) ? f.time_us : 0);
        std::fprintf(rf_log.file, " lost %u serial frames\n", oldest - rf_log.serial_next);
        rf_log.serial_next = oldest;
    }
    while (rf_log.serial_next != SERIAL_Sequence()) {
        SerialFrame f;
        if (!SERIAL_Copy(rf_log.serial_next, &f)) {
            rf_log.serial_next++;
            continue;
        }
        if (static_cast<s32>(f.spi_seq - before) > 0)
            return;
        write_serial(f);
        rf_log.serial_next++;
    }
}

void decode(const SpiTransaction &t)
{
    if (const RfDecoder *d = RF_DecoderFor(t.module))
        d->transaction(t, write_packet);
}

void reset_decoders()
{
    for (int m = 0; m < SPI_MODULES; m++) {
        if (const RfDecoder *d = RF_DecoderFor(m))
            d->reset();
    }
}

// Transactions overwritten before the log read them: said once, then the
// log goes on from the oldest still kept.
void skip_lost(u32 done)
{
    u32 oldest = done - SPI_RECORDER_SIZE;  // may lie before the start: then nothing is lost
    if (rf_log.next - oldest <= done - oldest)
        return;  // next is within oldest … done
    u32 lost = oldest - rf_log.next;
    SpiTransaction t;
    write_time(SPI_RecorderCopy(oldest, &t) ? t.time_us : 0);
    std::fprintf(rf_log.file, " lost %u transactions\n", lost);
    rf_log.next = oldest;
    rf_log.wrote = true;
    // What the chips were set to is unknown now.
    reset_decoders();
}

}  // namespace

bool RFLOG_Open(const char *path)
{
    RFLOG_Close();
    rf_log.file = std::fopen(path, "w");
    if (!rf_log.file)
        return false;
    SPI_RecorderEnable(true);
    rf_log.next = SPI_RecorderSequence();
    rf_log.serial_next = SERIAL_Sequence();
    reset_decoders();
    return true;
}

void RFLOG_Drain()
{
    take_wired();
    if (!rf_log.file)
        return;
    for (;;) {
        u32 done = SPI_RecorderSequence();
        skip_lost(done);
        drain_serial(rf_log.next);
        if (rf_log.next == done)
            break;
        SpiTransaction t;
        if (SPI_RecorderCopy(rf_log.next, &t)) {
            decode(t);
            rf_log.next++;
        }
        // else overwritten while copying: the next round counts it lost
    }
    write_wired_before(~u64{0});
    if (rf_log.wrote)
        std::fflush(rf_log.file);
    rf_log.wrote = false;
}

void RFLOG_Close()
{
    if (!rf_log.file)
        return;
    RFLOG_Drain();
    std::fclose(rf_log.file);
    rf_log = RfLog{};
}

bool RFLOG_IsOpen()
{
    return rf_log.file != nullptr;
}
