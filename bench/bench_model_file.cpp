// Cost of reading and of writing a full model file: 104 mixers, 16 channels
// with limits, 10 trims, 4 timers, 27 layout elements, alarms, data log,
// safety and voice. The file lives in a scratch directory in /dev/shm (else
// /tmp), so the write's fsync costs little. The "counted" variants run a
// fixed number of reads or writes for callgrind (bench/README.md).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/model.h"
#include "config/model_file.h"
#include "config/model_writer.h"
#include "config/tx.h"
#include "config/voice.h"
#include "mixer.h"
#include "pages/128x64x1/main_layout.h"
#include "protocol/interface.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

// Fills the global Model with varied values, saves it as an ini file in a scratch directory, and
// times either parsing that file or saving it again. Both benchmarks call setup first and teardown
// last, and only the loop between them is measured. The full_* helpers write straight into Model,
// so they have to run after clear_model and before the first save. The file name is relative, so
// everything that touches the file relies on setup having changed the working directory.
constexpr int COUNTED_RUNS = 100;
constexpr char FILE_NAME[] = "full.ini";

void full_mixers()
{
    for (int i = 0; i < NUM_MIXERS; i++) {
        Mixer &m = Model.mixers[i];
        m.src = static_cast<u8>(1 + i % 20);
        if (i % 5 == 0)
            m.src |= SRC_INVERTED;
        // Neighbouring slots go to different channels: with 26 channels, channel 0 gets slots 0,
        // 26, 52 and 78.
        m.dest = static_cast<u8>(i % NUM_CHANNELS);
        m.sw = static_cast<u8>(i % 3 ? 7 + i % 14 : 0);
        m.scalar = static_cast<s8>(100 - i % 50);
        m.offset = static_cast<s8>(i % 7 - 3);
        m.flags = static_cast<u8>((i % 4 ? MIXER_TRIM : 0) | (i % MUX_LAST));
        // The type cycles with i % 3 while smoothing follows odd i, so both variants of each type
        // occur: slot 0 is a plain 13-point curve, slot 3 a smoothed one.
        const u32 curve = i % 3 == 0 ? CURVE_13POINT : i % 3 == 1 ? CURVE_EXPO : CURVE_5POINT;
        m.curve.type = static_cast<CurveType>(curve | (i % 2 ? CURVE_SMOOTH : 0));
        // Points are filled whatever the curve type uses. The values stay within s8: index 12 with
        // i % 5 == 4 gives -100 + 192 + 4 = 96.
        for (int p = 0; p < MAX_POINTS; p++)
            m.curve.points[p] = static_cast<s8>(-100 + 16 * p + i % 5);
    }
}

void full_channels()
{
    for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++) {
        Limit &l = Model.limits[ch];
        l.flags = static_cast<u8>(ch % 2 ? CH_REVERSE : CH_FAILSAFE_EN);
        l.failsafe = static_cast<s8>(ch * 5 - 40);
        l.safetysw = static_cast<u8>(ch % 4 ? 0 : 13);
        l.safetyval = static_cast<s16>(-100 * (ch % 2));
        l.max = static_cast<u8>(140 - ch);
        l.min = static_cast<u8>(130 - ch);
        l.speed = static_cast<u8>(ch);
        l.subtrim = static_cast<s16>(ch * 10 - 80);
        if (ch % 3 == 0)
            std::strcpy(l.displayformat, "%d us");
        Model.templates[ch] = static_cast<u8>(ch % 7);
    }
    for (int v = 0; v < NUM_VIRT_CHANNELS; v++)
        std::strcpy(Model.virtname[v], ("Virt_" + std::to_string(v)).c_str());
}

void full_trims_and_timers()
{
    for (int i = 0; i < NUM_TRIMS; i++) {
        Trim &t = Model.trims[i];
        t.src = static_cast<u8>(i < NUM_STICKS ? i + 1 : 21 + i);
        // The pair of buttons wraps after nine trims: trim 0 has 2 and 1, trim 8 has 18 and 17,
        // and trim 9 is back at 2 and 1.
        t.pos = static_cast<u8>(2 * i % 18 + 2);
        t.neg = static_cast<u8>(2 * i % 18 + 1);
        t.step = static_cast<u8>(1 + i);
        t.sw = static_cast<u8>(i % 2 ? 18 : 0);
        for (int j = 0; j < NUM_TRIM_ELEMS; j++)
            t.value[j] = static_cast<s8>(i * 3 - j);
    }
    for (int i = 0; i < NUM_TIMERS; i++) {
        Timer &t = Model.timer[i];
        t.type = static_cast<TimerType>(i + 1);
        t.src = static_cast<u8>(3 + i);
        t.resetsrc = static_cast<u8>(14 + i);
        t.timer = static_cast<u16>(60 * (i + 1));
        t.val = static_cast<u32>(1000 * i);
    }
}

void full_layout()
{
    static constexpr ElemType kinds[] = {ELEM_SMALLBOX, ELEM_BIGBOX, ELEM_TOGGLE, ELEM_BAR,
                                         ELEM_VTRIM,    ELEM_HTRIM,  ELEM_BAR,    ELEM_TOGGLE};
    for (int i = 0; i < NUM_ELEMS; i++) {
        elem &e = Model.pagecfg2.elem[i];
        // The last three slots hold the model icon, battery and power elements; the slots before
        // them cycle through kinds.
        const ElemType kind = i == NUM_ELEMS - 3   ? ELEM_MODELICO
                              : i == NUM_ELEMS - 2 ? ELEM_BATTERY
                              : i == NUM_ELEMS - 1 ? ELEM_TXPOWER
                                                   : kinds[i % std::size(kinds)];
        // Positions run down a diagonal so that no two elements share one. Element 26 lands on
        // 105, 53, still inside a 128x64 screen.
        ELEM_SET_XY(e, 1 + 4 * i, 1 + 2 * i);
        ELEM_SET_TYPE(e, kind);
        switch (kind) {
        case ELEM_SMALLBOX:
        // Small boxes fall on even i and get 63, 71, 79; big boxes fall on i % 8 == 1 and so get
        // source 2 each time.
        case ELEM_BIGBOX: e.src = static_cast<u8>(i % 2 ? 1 + i % 4 : 63 + i); break;
        case ELEM_TOGGLE:
            e.src = 18;
            e.extra[0] = 1;
            e.extra[1] = 2;
            e.extra[2] = 3;
            break;
        case ELEM_BAR: e.src = static_cast<u8>(1 + i % 26); break;
        case ELEM_VTRIM:
        case ELEM_HTRIM: e.src = static_cast<u8>(1 + i % 10); break;
        default: break;
        }
    }
    for (int q = 0; q < NUM_QUICKPAGES; q++)
        Model.pagecfg2.quickpage[q] = static_cast<u8>(1 + 5 * q);
}

void full_rest()
{
    std::strcpy(Model.name, "Full model");
    Model.protocol = PROTOCOL_ZOZE;
    Model.num_channels = 12;
    Model.fixed_id = 123456;
    Model.tx_power = TXPOWER_10mW;
    Model.swash_type = SWASH_TYPE_120;
    Model.swash_invert = 3;
    Model.num_ppmin = PPMIN_PACK(PPM_IN_TRAIN1, 8);
    for (int k = 0; k < MAX_PPM_IN_CHANNELS; k++)
        Model.ppm_map[k] = static_cast<s8>(k);
    for (int a = 0; a < NUM_TELEM_ALARMS; a++) {
        Model.telem_alarm[a] = static_cast<u8>(1 + a);
        Model.telem_alarm_val[a] = 100 * a;
        Model.telem_alarm_th[a] = static_cast<u8>(a);
    }
    for (int i = 0; i < NUM_DATALOG_BYTES; i += 2)
        Model.datalog.source[i] = 0x81;
    Model.safety[0] = 2;
    Model.safety[3] = 1;
    for (int i = 0; i < 14; i++)
        Model.voice.switches[i].music = static_cast<u16>(200 + i);
    // These ids and the switch ids above must stay within 200 to 249, the range setup enters in
    // voice_map; 26 channels end at 245.
    for (int i = 0; i < NUM_CHANNELS; i++)
        Model.voice.mixer[i].music = static_cast<u16>(220 + i);
}

std::string scratch_dir()
{
    const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/zuvo10-bench-XXXXXX";
    // mkdtemp replaces the X characters in place, so tmpl holds the real directory name
    // afterwards.
    if (!mkdtemp(tmpl.data()))
        std::abort();
    return tmpl;
}

// The full model, on disk as FILE_NAME, and read back into Model.
void setup()
{
    HEADLESS_Install();
    CONFIG_SetTxDefaults();
    std::filesystem::current_path(scratch_dir());
    for (int pos = 200; pos < 250; pos++)
        voice_map[pos] = {static_cast<u16>(pos), 500, "clip"};
    clear_model(1);
    full_mixers();
    full_channels();
    full_trims_and_timers();
    full_layout();
    full_rest();
    // Comes after full_rest, which chooses Model.protocol.
    PROTOCOL_Load(1);
    // The two calls report success differently: the writer returns non-zero, the reader 0.
    if (!CONFIG_WriteModelFile(FILE_NAME, &Model))
        std::abort();
    // Clearing first means the values checked in by the read come from the file, not from the
    // helpers above.
    clear_model(1);
    if (CONFIG_ReadModelFile(FILE_NAME, &Model) != 0)
        std::abort();
}

void teardown()
{
    // Removes whatever the working directory is, so call this only after setup has moved into the
    // scratch directory. The path is saved before leaving it.
    const std::filesystem::path dir = std::filesystem::current_path();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
}

void BM_ModelFileRead(benchmark::State &state)
{
    setup();
    for (auto _ : state) {
        // Gives each read the same starting state. It is inside the timed loop, so its cost is
        // part of the figure.
        clear_model(1);
        benchmark::DoNotOptimize(CONFIG_ReadModelFile(FILE_NAME, &Model));
        benchmark::ClobberMemory();
    }
    // The size of one file, not a rate; it must be taken before teardown deletes the file.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(FILE_NAME));
    teardown();
}

void BM_ModelFileWrite(benchmark::State &state)
{
    setup();
    for (auto _ : state) {
        // Saves the model as setup read it back, over the same file each time.
        benchmark::DoNotOptimize(CONFIG_WriteModelFile(FILE_NAME, &Model));
        benchmark::ClobberMemory();
    }
    teardown();
}

BENCHMARK(BM_ModelFileRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelFileWrite)->Unit(benchmark::kMicrosecond);
// Name keeps these apart from the self-timed runs in a filter; divide a callgrind total for the
// loop by COUNTED_RUNS.
BENCHMARK(BM_ModelFileRead)->Name("BM_ModelFileRead/counted")->Iterations(COUNTED_RUNS);
BENCHMARK(BM_ModelFileWrite)->Name("BM_ModelFileWrite/counted")->Iterations(COUNTED_RUNS);

}  // namespace
