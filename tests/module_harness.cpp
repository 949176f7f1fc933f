/*
 * Runs the protocol of whichever radio module a test picks and gathers its SPI traffic and decoded
 * packets. use() has to come first, because the other calls rely on its module and command
 * function. start() sets the traffic of the starting command apart in `setup`; from then on step()
 * and run_packets() add to `traffic` and `air` through collect().
 */
#include "module_harness.h"

#include <cstring>

#include "config/model.h"
#include "config/tx.h"
#include "mixer.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

// The decoder takes a plain function, which cannot carry the fixture, so collect() points this at
// its own `air` before decoding.
std::vector<RfPacket> *sink_target;

void on_air(const RfPacket &p)
{
    sink_target->push_back(p);
}

}  // namespace

void ModuleRun::SetUp()
{
    SpiDriver::SetUp();
    std::memset(Model.safety, 0, sizeof(Model.safety));
    for (auto &c : Channels)
        c = 0;
    Model.fixed_id = 0;
    Transmitter.txid = 0;
    CLOCK_Init();
    HEADLESS_Advance(100);  // the tick's first run comes 100 ms after start
}

void ModuleRun::TearDown()
{
    // A test that never called use() has no protocol to shut down.
    if (cmds_)
        cmds_(PROTOCMD_DEINIT);
    SpiDriver::TearDown();
}

void ModuleRun::use(int module, ProtoCmdFn cmds)
{
    module_ = module;
    cmds_ = cmds;
    RF_DecoderFor(module)->reset();
}

long ModuleRun::command(ProtoCmds cmd)
{
    long r = PROTO_Result(cmds_(cmd));
    collect();
    return r;
}

void ModuleRun::start(ProtoCmds cmd)
{
    SPI_RecorderClear();
    RF_DecoderFor(module_)->reset();
    clear();
    console = capture_console([&] { command(cmd); });
    // Copied before clear(), so that counts and searches made after start() see only later
    // traffic.
    setup = traffic;
    clear();
}

void ModuleRun::collect()
{
    sink_target = &air;
    for (int i = 0; i < SPI_RecorderCount(); i++) {
        const SpiTransaction *t = SPI_RecorderGet(i);
        if (t->module != module_)
            continue;
        RF_DecoderFor(module_)->transaction(*t, on_air);
        traffic.push_back({t->event, Bytes(t->out, t->out + t->len)});
    }
    SPI_RecorderClear();
}

u32 ModuleRun::step()
{
    u64 at = 0;
    // With no timer armed there is nothing to step to, and the 0 returned ends run_packets().
    if (!CLOCK_NextProtocolDeadline(&at))
        return 0;
    const u32 d = step_protocol([this] { collect(); });
    delays.push_back(d);
    return d;
}

bool ModuleRun::run_packets(std::size_t n)
{
    while (air.size() < n) {
        if (!step())
            return false;
    }
    // False as well when the last step brought more packets than were asked for.
    return air.size() == n;
}

int ModuleRun::count(const Bytes &out) const
{
    int n = 0;
    for (const auto &t : traffic)
        n += t.out == out;
    return n;
}

int ModuleRun::find(const Bytes &out, std::size_t from) const
{
    for (std::size_t i = from; i < traffic.size(); i++) {
        if (traffic[i].out == out)
            return static_cast<int>(i);
    }
    return -1;
}

Bytes cyrf_write(u8 reg, std::initializer_list<u8> data)
{
    // The top bit marks a write: register 0x03 goes out as 0x83.
    Bytes b{static_cast<u8>(0x80 | reg)};
    b.insert(b.end(), data);
    return b;
}

Bytes a7105_write(u8 reg, std::initializer_list<u8> data)
{
    Bytes b{reg};
    b.insert(b.end(), data);
    return b;
}
