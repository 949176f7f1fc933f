// The one reset: after a run that touches every part of the firmware, the
// reset leaves every byte of the firmware's own state as it left it before
// the run. The state is found in the test binary's link map (the firmware
// is compiled with a section per variable), so a module added later is
// checked without being listed here.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "buttons.h"
#include "config/language.h"
#include "config/model.h"
#include "config/model_record.h"
#include "config/tx.h"
#include "harness.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/toggle_select.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "telemetry.h"

namespace {

namespace fs = std::filesystem;

struct StateVar {
    std::string where;  // object file and section, for the failure message
    std::uintptr_t link_address;
    std::size_t size;
};

// Every writable variable of the firmware library, by its link address.
std::vector<StateVar> firmware_state(std::uintptr_t *priority_ready_at)
{
    std::ifstream in(ZUVO_TEST_MAP);
    const std::string map(std::istreambuf_iterator<char>(in), {});
    // " .bss.NAME\n    0xADDRESS 0xSIZE .../libfirmware.a(module.cpp.o)"; a
    // short name shares the line with its address.
    static const std::regex entry(R"(\n (\.(?:bss|data|data\.rel|data\.rel\.local)\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+\S*libfirmware\.a\((\S+)\))");
    std::vector<StateVar> vars;
    for (auto it = std::sregex_iterator(map.begin(), map.end(), entry); it != std::sregex_iterator(); ++it) {
        const std::smatch &m = *it;
        const std::uintptr_t at = std::stoull(m[2], nullptr, 16);
        const std::size_t size = std::stoull(m[3], nullptr, 16);
        if (m[1] == ".bss.priority_ready")
            *priority_ready_at = at;
        if (size)
            vars.push_back({m[4].str() + " " + m[1].str(), at, size});
    }
    return vars;
}

using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const std::vector<StateVar> &vars, std::intptr_t offset)
{
    Snapshot s;
    for (const StateVar &v : vars) {
        const char *p = reinterpret_cast<const char *>(v.link_address + offset);
        s[v.where] = std::string(p, v.size);
    }
    return s;
}

class Reset : public Headless {
protected:
    TempDir dir;
};

TEST_F(Reset, LeavesNoFirmwareStateBehindARun)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer pads the variables the map lists";
#endif
    std::uintptr_t priority_ready_at = 0;
    const std::vector<StateVar> vars = firmware_state(&priority_ready_at);
    ASSERT_GT(vars.size(), 20u) << "no firmware variables found in " << ZUVO_TEST_MAP;
    ASSERT_NE(priority_ready_at, 0u);
    const std::intptr_t offset = reinterpret_cast<std::intptr_t>(&priority_ready) -
                                 static_cast<std::intptr_t>(priority_ready_at);
    const Snapshot before = snapshot(vars, offset);

    // A run that loads every file, draws, mixes, hears telemetry, handles
    // buttons and saves at power-off.
    fs::copy(fs::path(ZUVO_SOURCE_DIR) / "filesystem", fs::path(dir.path()) / "filesystem",
             fs::copy_options::recursive);
    fs::current_path(dir.path());
    bool frskyx_started = false;  // its start waits on the clock, which asks again
    std::size_t nrf_runs = 0;
    bool dsmx_started = false;
    u32 started_at = 0;
    capture_console([&] {
        run_firmware([&] {
            const u32 now = HEADLESS_Now();
            // The dialogs answered, the transmitter configuration: a row
            // remembered, the calibration opened, its centres taken, then
            // cancelled; the language list shown.
            static constexpr struct {
                u32 at;
                unsigned button;
                bool down;
            } tx_keys[] = {{2210, BUT_ENTER, true}, {2240, BUT_ENTER, false}, {2310, BUT_ENTER, true},
                           {2340, BUT_ENTER, false}, {2420, BUT_DOWN, true},  {2440, BUT_DOWN, false},
                           {2460, BUT_DOWN, true},   {2480, BUT_DOWN, false}, {2500, BUT_ENTER, true},
                           {2530, BUT_ENTER, false}, {2560, BUT_ENTER, true}, {2590, BUT_ENTER, false},
                           {2620, BUT_EXIT, true},   {2650, BUT_EXIT, false}};
            if (now == 2400)
                PAGE_PushByID(PAGEID_TXCFG, 0);
            for (const auto &k : tx_keys)
                if (now == k.at)
                    EMU_SetButton(k.button, k.down);
            if (now == 2700)
                PAGE_PushByID(PAGEID_LANGUAGE, 0);
            if (now == 300)
                EMU_SetStick(EMU_LEFT_V, 8);
            if (now == 400)
                EMU_SetButton(BUT_TRIM_LV_POS, true);
            if (now == 900)
                EMU_SetButton(BUT_TRIM_LV_POS, false);
            if (now == 1000) {
                CONFIG_ReadLang(1);
                Transmitter.power_alarm = 1;  // the inactivity check runs
                EMU_InjectTelemetry(TELEMETRY_NextId(0), 42);
                EMU_SetSwitch(EMU_SW_GEAR, 1);
            }
            if (now == 1500) {
                EMU_SetVoltage(7000);
                EMU_SetButton(BUT_ENTER, true);
            }
            if (now == 1600)
                EMU_SetButton(BUT_ENTER, false);
            if (now == 1700) {
                // The layout pages: the toggle strips are measured, a list row remembered.
                PAGE_ChangeByID(PAGEID_MAINCFG, 0);
                TGLICO_Count();
            }
            if (now == 1750 && !dsmx_started) {
                // DSMX with telemetry: its hopping list, frames and receive windows,
                // until FrSky X takes over.
                dsmx_started = true;
                const s16 option = Model.proto_opts[0];
                Model.protocol = PROTOCOL_DSMX;
                Model.proto_opts[0] = 1;  // taken at the start
                PROTOCOL_Init(1);
                Model.proto_opts[0] = option;
            }
            if (now == 1800)
                PAGE_ChangeByID(PAGEID_MAIN, 0);
            if (now == 1850 && !frskyx_started) {
                // FrSky X with its serial echo, answered by the made-up receiver.
                frskyx_started = true;
                Transmitter.module_enable[CC2500] = {PORT_B, 1 << 12};
                Model.protocol = PROTOCOL_FRSKYX;
                Model.proto_opts[5] = 1;
                PROTOCOL_Init(1);
            }
            // The standard pages: their rows and the page shown remembered.
            if (now == 2740)
                PAGE_ChangeByID(PAGEID_SWITCHASSIGN, 0);
            if (now == 2760)
                PAGE_ChangeByID(PAGEID_REVERSE, 0);
            // The NRF24L01 modules take over the radio in turn: V202
            // binding, SymaX (X5C), CFlie searching, Bayang with telemetry,
            // CFlie sending with telemetry. Once each: a set-up waits on the
            // virtual clock, which comes back here.
            static constexpr struct {
                u32 at;
                ProtoCmdFn module;
                ProtoCmds cmd;
                s16 option0;
                u32 fixed_id;
            } nrf[] = {{2550, V202_Cmds, PROTOCMD_BIND, 1, 0}, {2640, SYMAX_Cmds, PROTOCMD_INIT, 1, 0},
                       {2700, CFlie_Cmds, PROTOCMD_INIT, 0, 0},  {2730, Bayang_Cmds, PROTOCMD_INIT, 1, 0},
                       {2770, CFlie_Cmds, PROTOCMD_INIT, 2, 180}};
            if (nrf_runs < std::size(nrf) && now == nrf[nrf_runs].at) {
                const auto &run = nrf[nrf_runs++];
                Model.proto_opts[0] = run.option0;
                Model.fixed_id = run.fixed_id;
                run.module(run.cmd);
            }
            // The protocol modules of this build, each a few packets.
            static constexpr struct {
                u32 at;
                Protocols protocol;
                bool bind;
            } protocols[] = {{2776, PROTOCOL_PPM, false},     {2779, PROTOCOL_USBHID, false},
                             {2782, PROTOCOL_TESTRF, false},  {2785, PROTOCOL_WK2601, false},
                             {2788, PROTOCOL_JOYSWAY, false}, {2796, PROTOCOL_J6PRO, true}};
            // A module's start waits on the clock, which calls back here.
            for (const auto &p : protocols) {
                if (now != p.at || started_at == now)
                    continue;
                started_at = now;
                Transmitter.module_enable[A7105] = {PORT_A, 1 << 2};
                Model.protocol = p.protocol;
                PROTOCOL_Init(1);
                if (p.bind)
                    PROTOCOL_Bind();
            }
            if (now == 2800)
                EMU_SetPowerSwitch(false);
            HEADLESS_InputEvent();
        });
    });

    EMU_Reset();
    const Snapshot after = snapshot(vars, offset);
    std::vector<std::string> kept;
    for (const auto &[where, bytes] : before) {
        if (after.at(where) != bytes)
            kept.push_back(where);
    }
    EXPECT_EQ(kept, std::vector<std::string>{}) << "state that outlives the reset";
}

}  // namespace
