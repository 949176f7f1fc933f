#include "target/emu_zuvo10/window/window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "inputs.h"
#include "target.h"
#include "mixer.h"
#include "target/common/emu/face.h"
#include "target/common/emu/emulator.h"
#include "target/common/emu/keys.h"
#include "target/common/emu/voice_player.h"
#include "target/emu_zuvo10/window/portaudio.h"
#include "target/emu_zuvo10/window/realtime.h"

namespace {

constexpr int LCD_SCALE = 2;
constexpr int BOX_W = LCD_WIDTH * LCD_SCALE;
constexpr int BOX_H = LCD_HEIGHT * LCD_SCALE;
constexpr int WINDOW_W = BOX_W + 320;
constexpr int WINDOW_H = std::max(BOX_H, 306);
constexpr int image_ypos = (WINDOW_H - BOX_H) / 2;
constexpr const char *WINDOW_TITLE = "ZUVO 10";

constexpr int READOUT_TEXT_SIZE = 10;
constexpr int INPUT_W = 60;
constexpr int CHANNEL_W = 50;
constexpr int READOUT_H = 15;
constexpr int INPUTS_PER_COLUMN = 10;
constexpr int NUM_SHOWN_CHANNELS = 12;
constexpr int CHANNEL_ROWS = 4;
constexpr std::array<int, 3> channel_column_x = {306, 406, 516};

constexpr u32 SLEEP_MS = 100;
// A clip's last part may still be in the sound device when the program ends.
constexpr u32 PLAYER_EXIT_GRACE_MS = 300;
// While the main flow sleeps the toolkit gets a full round at the first
// wake-up this long after its last one, and no wait is longer than this: its
// own timers wait at most twice this much longer. A round timed to the
// millisecond would mostly come just before a tick, a wake-up of its own.
constexpr u32 TOOLKIT_CHECK_MS = 10;

static_assert(WINDOW_W == 576 && WINDOW_H == 306 && image_ypos == 89);

class image_box : public Fl_Box {
public:
    image_box(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
    void draw() override;
};

class mywin : public Fl_Window {
public:
    mywin(int w, int h) : Fl_Window(w, h, WINDOW_TITLE) {}
    int handle(int event) override;
};

// A read-out and the value it shows, so that an unchanged value costs one
// comparison and no formatting.
struct Readout {
    Fl_Output *widget;
    s32 shown;
    bool valid;
};

struct Window {
    mywin *main_window;
    image_box *image;
    std::array<Readout, NUM_INPUTS> raw;
    std::array<Readout, NUM_SHOWN_CHANNELS> final;
    std::array<u8, BOX_W * BOX_H * 3> scaled_img;
    bool input_event;  // a key or the mouse since the last sleep ended
    u32 last_check;    // ms of the toolkit's last full round
};
Window win;

void image_box::draw()
{
    constexpr int row_bytes = BOX_W * 3;
    for (int y = 0; y < LCD_HEIGHT; y++) {
        u8 *row = &win.scaled_img[static_cast<std::size_t>(y * LCD_SCALE) * row_bytes];
        const u8 *src = &EMU_LcdImage()[static_cast<std::size_t>(y * LCD_WIDTH) * 3];
        for (int x = 0; x < LCD_WIDTH; x++)
            for (int copy = 0; copy < LCD_SCALE; copy++)
                std::memcpy(&row[(x * LCD_SCALE + copy) * 3], &src[x * 3], 3);
        for (int copy = 1; copy < LCD_SCALE; copy++)
            std::memcpy(row + copy * row_bytes, row, row_bytes);
    }
    fl_draw_image(win.scaled_img.data(), x(), y(), w(), h(), 3);
}

int event_text_char()
{
    return Fl::event_length() > 0 ? static_cast<unsigned char>(Fl::event_text()[0]) : 0;
}

int mywin::handle(int event)
{
    switch (event) {
    case FL_PUSH:
    case FL_DRAG:
        EMU_SetMouse(1, Fl::event_x(), Fl::event_y() - image_ypos);
        win.input_event = true;
        return 1;
    case FL_RELEASE:
        EMU_SetMouse(0, 0, 0);
        win.input_event = true;
        return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
        return 1;
    case FL_KEYDOWN:
        redraw();
        EMU_KeyDown(event_text_char(), Fl::event_key(), Fl::event_state(FL_SHIFT) != 0);
        win.input_event = true;
        return 1;
    case FL_KEYUP:
        EMU_KeyUp(event_text_char(), Fl::event_key());
        win.input_event = true;
        return 1;
    default:
        return Fl_Window::handle(event);
    }
}

void show_value(Readout &r, s32 value)
{
    if (r.valid && r.shown == value)
        return;
    char text[24];
    std::snprintf(text, sizeof(text), "%6.2f%%", value * 100.0 / 10000);
    if (std::strcmp(text, r.widget->value()) != 0)
        r.widget->value(text);
    r.shown = value;
    r.valid = true;
}

// Runs on every round of the toolkit and, while the main flow sleeps, after
// every tick: the mixer's come every 5 ms.
void update_channels(void *)
{
    if (!win.main_window)
        return;
    for (int i = 0; i < NUM_INPUTS; i++)
        show_value(win.raw[i], EMU_Input(i + 1));
    for (int i = 0; i < NUM_SHOWN_CHANNELS; i++)
        show_value(win.final[i], EMU_Channel(i));
}

Readout make_readout(int x, int y, int w, const char *label)
{
    auto *out = new Fl_Output(x, y, w, READOUT_H);
    out->textsize(READOUT_TEXT_SIZE);
    out->copy_label(label);
    return Readout{out, 0, false};
}

void add_input_readouts()
{
    for (int i = 0; i < NUM_INPUTS; i++) {
        int column = i / INPUTS_PER_COLUMN;
        int row = i % INPUTS_PER_COLUMN;
        char name[SOURCE_NAME_SIZE];
        const char *label =
            i < NUM_STICKS ? tx_stick_names[i] : INPUT_SourceName(name, static_cast<unsigned>(i + 1));
        win.raw[i] = make_readout(column ? 486 : 346, 5 + 20 * row, INPUT_W, label);
    }
}

void add_channel_readouts()
{
    for (int i = 0; i < NUM_SHOWN_CHANNELS; i++) {
        int column = i / CHANNEL_ROWS;
        int row = i % CHANNEL_ROWS;
        char label[8];
        std::snprintf(label, sizeof(label), "Ch%d", i + 1);
        win.final[i] = make_readout(channel_column_x[column], 221 + 20 * row, CHANNEL_W, label);
    }
}

[[noreturn]] void exit_program(int status)
{
    REALTIME_StopTick();
    PLAYER_StopAll(PLAYER_EXIT_GRACE_MS);
    std::fflush(nullptr);
    // No static destructors: the audio thread may still be running.
    _exit(status);
}

void close_window(Fl_Widget *, void *)
{
    char save_and_exit[64];
    std::snprintf(save_and_exit, sizeof(save_and_exit), "%s && %s\n", _tr("Save"), _tr("Exit"));
    if (fl_choice(" ", save_and_exit, _tr("Exit"), nullptr) == 0) {
        CONFIG_SaveModelIfNeeded();
        CONFIG_SaveTxIfNeeded();
    }
    exit_program(0);
}

void open_window()
{
    Fl::visual(FL_RGB);
    win.main_window = new mywin(WINDOW_W, WINDOW_H);
    win.image = new image_box(0, image_ypos, BOX_W, BOX_H);
    EMU_WindowCreated();
    add_input_readouts();
    add_channel_readouts();
    win.main_window->end();
    win.main_window->show();
    win.main_window->callback(close_window);
    Fl::add_check(update_channels);
    Fl::wait();
}

// The toolkit's full round: window events, its timers, the read-outs, and
// drawing what changed.
void check_toolkit()
{
    win.last_check = REALTIME_NowMs();
    if (win.main_window)
        Fl::check();
}

// The LCD calls this for every drawing primitive: once a millisecond is
// enough to keep the window alive and the keys read.
void poll_events()
{
    if (REALTIME_NowMs() != win.last_check)
        check_toolkit();
}

bool main_loop_due()
{
    return win.input_event || EMU_SlowWorkDue();
}

// True when the display has something for us within `ms`; a tick ends the
// wait early. The tick that raises the slow pass's bit may be the only one
// for a while, so it must not slip in between the test and the wait.
bool wait_for_display(u32 ms)
{
    if (!win.main_window) {
        REALTIME_WaitTick();
        return false;
    }
    if (QLength(fl_display))
        return true;
    return REALTIME_WaitInput(ConnectionNumber(fl_display), ms, main_loop_due);
}

// Every tick ends the wait, so the way back to sleep is kept short: the
// toolkit's full round runs only when the display has something for it, or
// every few milliseconds; after the other ticks the read-outs are refreshed
// straight from the values.
void sleep_for_events()
{
    PLAYER_Reap();
    u32 start = REALTIME_NowMs();
    poll_events();
    while (!main_loop_due()) {
        u32 now = REALTIME_NowMs();
        u32 slept = now - start;
        u32 unchecked = now - win.last_check;
        if (slept >= SLEEP_MS)
            break;
        if (unchecked >= TOOLKIT_CHECK_MS ||
            wait_for_display(std::min(SLEEP_MS - slept, TOOLKIT_CHECK_MS))) {
            check_toolkit();
            continue;
        }
        update_channels(nullptr);
        if (Fl::damage())
            Fl::flush();
    }
    win.input_event = false;
}

void lcd_changed()
{
    if (!win.image)
        return;
    win.image->redraw();
    check_toolkit();
}

long host_seconds()
{
    return static_cast<long>(std::time(nullptr));
}

// The audio library starts its own threads: they must never see the tick.
int sound_init()
{
    TickHeldOff held;
    return PORTAUDIO_Init();
}

int sound_start()
{
    TickHeldOff held;
    return PORTAUDIO_Start();
}

void sound_stop()
{
    TickHeldOff held;
    PORTAUDIO_Stop();
}

void start_player(u16 clip, u32 factor)
{
    TickHeldOff held;
    PLAYER_Start(clip, factor);
}

constexpr EmuFace face = {
    .now_us = REALTIME_NowUs,
    .host_seconds = host_seconds,
    .start_tick = REALTIME_StartTick,
    .stop_tick = REALTIME_StopTick,
    .open_window = open_window,
    .poll_events = poll_events,
    .sleep = sleep_for_events,
    .lcd_changed = lcd_changed,
    .wait_tick = REALTIME_WaitTick,
    .usleep = REALTIME_Usleep,
    .exit = exit_program,
    .sound_init = sound_init,
    .sound_start = sound_start,
    .sound_stop = sound_stop,
    .controls_placed = nullptr,
    .deadlines_changed = REALTIME_DeadlinesChanged,
    .start_player = start_player,
};

}  // namespace

void WINDOW_Install()
{
    REALTIME_Init();
    win.last_check = ~0u;
    EMU_SetFace(&face);
}
