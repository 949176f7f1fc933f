/*
 * Steps a CYRF6936 protocol on the virtual clock and turns the recorded SPI transactions into two
 * lists: the raw bytes in `traffic` and the decoded packets in `air`. step() and run_ms() both go
 * through collect(), which empties the recorder each time. The decoder delivers to a plain
 * function, so `air` refers to one file-level list that outlives each fixture object, and SetUp()
 * has to clear it.
 */
#include "cyrf_module.h"

#include <algorithm>
#include <cstring>

#include "config/model_record.h"
#include "config/tx.h"
#include "mixer.h"
#include "protocol/spi/cyrf6936.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "telemetry.h"

namespace {

// The decoder's sink is a plain function: one list for the test running.
std::vector<RfPacket> decoded_air;

void on_air(const RfPacket &p)
{
    decoded_air.push_back(p);
}

}  // namespace

s64 stored_telemetry(int id)
{
    switch (id) {
    case TELEM_GPS_LAT: return Telemetry.gps.latitude;
    case TELEM_GPS_LONG: return Telemetry.gps.longitude;
    case TELEM_GPS_ALT: return Telemetry.gps.altitude;
    case TELEM_GPS_SPEED: return Telemetry.gps.velocity;
    case TELEM_GPS_TIME: return Telemetry.gps.time;
    case TELEM_GPS_SATCOUNT: return Telemetry.gps.satcount;
    case TELEM_GPS_HEADING: return Telemetry.gps.heading;
    // Id 0, negative ids and ids past the table read as 0 instead of indexing outside it.
    default: return id > 0 && id < TELEM_NUM_VALUES ? Telemetry.value[id] : 0;
    }
}

CyrfModule::CyrfModule() : air(decoded_air) {}

void CyrfModule::SetUp()
{
    SpiDriver::SetUp();
    air.clear();
    Transmitter.module_enable[CYRF6936] = {PORT_B, 1 << 12};
    Transmitter.txid = 0;
    std::memset(Model.safety, 0, sizeof(Model.safety));
    for (auto &c : Channels)
        c = 0;
    CLOCK_Init();
    HEADLESS_Advance(100);  // the tick's first run comes 100 ms after start
}

void CyrfModule::collect()
{
    for (int i = 0; i < SPI_RecorderCount(); i++) {
        const SpiTransaction *t = SPI_RecorderGet(i);
        if (t->module != CYRF6936)
            continue;
        // Transactions must reach the decoder in recorded order, since it follows the chip's state
        // from one to the next.
        rf_decoder_cyrf6936.transaction(*t, on_air);
        traffic.push_back({t->time_us, t->event, Bytes(t->out, t->out + t->len)});
    }
    SPI_RecorderClear();
}

u16 CyrfModule::step()
{
    delays.push_back(step_protocol([this] { collect(); }));
    return delays.back();
}

void CyrfModule::run_packets(std::size_t n)
{
    // The guard turns a protocol that stops sending into a failed assertion instead of an endless
    // loop: for n = 3 it allows 40 steps.
    for (int guard = 0; air.size() < n && guard < 10 * static_cast<int>(n) + 10; guard++)
        step();
    ASSERT_EQ(air.size(), n);
}

void CyrfModule::run_ms(u32 ms)
{
    // 25 ms pass as slices of 10, 10 and 5, with the recorder emptied after each.
    for (u32 t = 0; t < ms; t += 10) {
        HEADLESS_Advance(std::min<u32>(10, ms - t));
        collect();
    }
}

int CyrfModule::count(const Bytes &out) const
{
    return static_cast<int>(std::count_if(traffic.begin(), traffic.end(), [&](const Transaction &t) { return t.out == out; }));
}

int CyrfModule::find(const Bytes &out, std::size_t from) const
{
    for (std::size_t i = from; i < traffic.size(); i++) {
        if (traffic[i].out == out)
            return static_cast<int>(i);
    }
    return -1;
}

void CyrfModule::tx_done()
{
    SPI_ReplyRegister(CYRF6936, CYRF_04_TX_IRQ_STATUS, 0x02);
}
