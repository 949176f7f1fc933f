#include "target/emu_zuvo10/window/window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Slider.H>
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
#include "target/common/emu/joystick_map.h"
#include "target/common/emu/keys.h"
#include "target/common/emu/voice_player.h"
#include "target/emu_zuvo10/joystick/joystick.h"
#include "target/emu_zuvo10/window/portaudio.h"
#include "target/emu_zuvo10/window/realtime.h"
#include "target/emu_zuvo10/window/screenshot.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

// The read-outs sit right of the LCD box, as they do beside the LCD
// magnified two times; the controls' strip runs below both.
constexpr int READOUTS_W = 320;
constexpr int TOUCH_SCALE = 2;
constexpr int TOP_MIN_H = 306;
constexpr const char *WINDOW_TITLE = "ZUVO 10";

constexpr int READOUT_TEXT_SIZE = 10;
constexpr int INPUT_W = 60;
constexpr int CHANNEL_W = 50;
constexpr int READOUT_H = 15;
constexpr int INPUTS_PER_COLUMN = 10;
constexpr int NUM_SHOWN_CHANNELS = 12;
constexpr int CHANNEL_ROWS = 4;
// From the LCD box's right edge.
constexpr std::array<int, 2> input_column_x = {90, 230};
constexpr std::array<int, 3> channel_column_x = {50, 150, 260};
constexpr int INPUT_Y = 5;
constexpr int CHANNEL_Y = 221;
constexpr int ROW_STEP = 20;

// The strip: the left pad, the AUX4 slider, the switches, the AUX5 slider,
// the right pad.
constexpr int STRIP_MARGIN = 8;
constexpr int PAD_SIZE = 121;
constexpr int SLIDER_W = 24;
constexpr int SLIDER_H = PAD_SIZE - 16;  // its label below it
constexpr int SWITCH_W = 56;
constexpr int SWITCH_H = 40;
constexpr int SWITCH_GAP = 4;
constexpr int SWITCH_COLUMNS = 4;
constexpr int STRIP_W = 6 * STRIP_MARGIN + 2 * PAD_SIZE + 2 * SLIDER_W + SWITCH_COLUMNS * SWITCH_W +
                        (SWITCH_COLUMNS - 1) * SWITCH_GAP;
constexpr int STRIP_H = PAD_SIZE + 20;
constexpr int CONTROL_TEXT_SIZE = 10;
constexpr int PAD_DOT = 4;  // radius of the stick's position mark
// The travel is the pad less this much all round, so the mark stays inside.
// 109 pixels of travel, 108 steps of about 185.
constexpr int PAD_INSET = PAD_DOT + 2;

struct Geometry {
    int scale;
    int box_w, box_h;
    int top_h;        // the LCD and read-outs' part
    int image_ypos;   // top of the LCD box
    int window_w, window_h;
};

constexpr Geometry geometry_for(int scale)
{
    Geometry g{};
    g.scale = scale;
    g.box_w = LCD_WIDTH * scale;
    g.box_h = LCD_HEIGHT * scale;
    g.top_h = std::max(g.box_h, TOP_MIN_H);
    g.image_ypos = (g.top_h - g.box_h) / 2;
    g.window_w = std::max(g.box_w + READOUTS_W, STRIP_W);
    g.window_h = g.top_h + STRIP_H;
    return g;
}

// Magnified two times the LCD and read-outs are where they always were.
static_assert(geometry_for(2).window_w == 576 && geometry_for(2).top_h == 306 && geometry_for(2).image_ypos == 89);
static_assert(STRIP_W <= 576);

constexpr u32 SLEEP_MS = 100;
// A clip's last part may still be in the sound device when the program ends.
constexpr u32 PLAYER_EXIT_GRACE_MS = 300;
// While the main flow sleeps the toolkit gets a full round at the first
// wake-up this long after its last one, and no wait is longer than this: its
// own timers wait at most twice this much longer. A round timed to the
// millisecond would mostly come just before a tick, a wake-up of its own.
constexpr u32 TOOLKIT_CHECK_MS = 10;
constexpr u32 JOYSTICK_POLL_MS = 10;
constexpr u32 JOYSTICK_PLUG_POLL_MS = 250;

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

// A gimbal: the mouse drags the stick; let go, the springs take the
// self-centring axes back.
class stick_pad : public Fl_Widget {
public:
    stick_pad(int x, int y, int size, EmuPad pad) : Fl_Widget(x, y, size, size), pad_(pad) {}
    void draw() override;
    int handle(int event) override;
    // Redraws when the sticks moved since the last drawing.
    void follow();

private:
    EmuPad pad_;
    s32 shown_h_ = 0, shown_v_ = 0;
};

// A read-out and the value it shows, so that an unchanged value costs one
// comparison and no formatting.
struct Readout {
    Fl_Output *widget;
    s32 shown;
    bool valid;
};

struct Knob {
    Fl_Slider *widget;
    EmuStick stick;
};

struct SwitchToggle {
    Fl_Button *widget;
    EmuSwitch sw;
    int shown;  // the position on its label, -1 before the first
};

// Labels of the toggles, in the order of EmuSwitch.
constexpr const char *SWITCH_LABELS[EMU_SWITCH_COUNT] = {"RUD DR", "ELE DR", "AIL DR", "GEAR",
                                                         "MIX",    "FMOD",   "HOLD",   "TRN"};

struct Window {
    Geometry geo;
    mywin *main_window;
    image_box *image;
    Fl_Group *strip;
    std::array<Readout, NUM_INPUTS> raw;
    std::array<Readout, NUM_SHOWN_CHANNELS> final;
    std::array<stick_pad *, EMU_PAD_COUNT> pads;
    std::array<Knob, 2> knobs;
    std::array<SwitchToggle, EMU_SWITCH_COUNT> switches;
    u8 *scaled_img;
    bool input_event;  // a key or the mouse since the last sleep ended
    bool joystick;     // SDL's joystick input runs
    u32 last_joystick_poll;
    u32 last_check;    // ms of the toolkit's last full round
    char start_dir[4096];  // where the program was started: screenshots go there
};
Window win;

void image_box::draw()
{
    const int scale = win.geo.scale;
    const int row_bytes = win.geo.box_w * 3;
    for (int y = 0; y < LCD_HEIGHT; y++) {
        u8 *row = &win.scaled_img[static_cast<std::size_t>(y * scale) * row_bytes];
        const u8 *src = &EMU_LcdImage()[static_cast<std::size_t>(y * LCD_WIDTH) * 3];
        for (int x = 0; x < LCD_WIDTH; x++)
            for (int copy = 0; copy < scale; copy++)
                std::memcpy(&row[(x * scale + copy) * 3], &src[x * 3], 3);
        for (int copy = 1; copy < scale; copy++)
            std::memcpy(row + copy * row_bytes, row, row_bytes);
    }
    fl_draw_image(win.scaled_img, x(), y(), w(), h(), 3);
}

// Pixel of a stick value along a pad `size` wide; +10000 at the far end.
int pad_pixel(s32 value, int size)
{
    return (value + EMU_STICK_LIMIT) * (size - 1) / (2 * EMU_STICK_LIMIT);
}

void stick_pad::draw()
{
    const s32 across = EMU_StickValue(EMU_PadStick(pad_, false));
    const s32 up = EMU_StickValue(EMU_PadStick(pad_, true));
    fl_draw_box(FL_DOWN_BOX, x(), y(), w(), h(), fl_rgb_color(LCD_PIXEL_CLEAR));
    const int cx = x() + w() / 2, cy = y() + h() / 2;
    fl_color(fl_rgb_color(110));
    fl_line(x() + 2, cy, x() + w() - 3, cy);
    fl_line(cx, y() + 2, cx, y() + h() - 3);
    const int travel = w() - 2 * PAD_INSET;
    const int px = x() + PAD_INSET + pad_pixel(across, travel);
    const int py = y() + PAD_INSET + (travel - 1 - pad_pixel(up, travel));
    fl_color(FL_BLACK);
    fl_pie(px - PAD_DOT, py - PAD_DOT, 2 * PAD_DOT + 1, 2 * PAD_DOT + 1, 0, 360);
    shown_h_ = across;
    shown_v_ = up;
}

int stick_pad::handle(int event)
{
    switch (event) {
    case FL_PUSH:
    case FL_DRAG:
        EMU_DragPad(pad_, Fl::event_x() - x() - PAD_INSET, Fl::event_y() - y() - PAD_INSET, w() - 2 * PAD_INSET);
        break;
    case FL_RELEASE:
        EMU_ReleasePad(pad_);
        break;
    default:
        return Fl_Widget::handle(event);
    }
    win.input_event = true;
    follow();
    return 1;
}

void stick_pad::follow()
{
    if (EMU_StickValue(EMU_PadStick(pad_, false)) != shown_h_ || EMU_StickValue(EMU_PadStick(pad_, true)) != shown_v_)
        redraw();
}

int event_text_char()
{
    return Fl::event_length() > 0 ? static_cast<unsigned char>(Fl::event_text()[0]) : 0;
}

void take_screenshot()
{
    char path[sizeof win.start_dir + 64];
    SCREENSHOT_Take(win.start_dir, std::time(nullptr), path, sizeof path);
}

void toggle_mute()
{
    EMU_SetSoundMuted(!EMU_SoundMuted());
    tfp_printf("Sound: %s\n", EMU_SoundMuted() ? "muted" : "on");
}

// The window's own keys, before the transmitter's: F12 and Shift+M (a plain
// m is the HOLD switch).
bool window_key(int text, int key)
{
    if (key == FL_F + 12) {
        take_screenshot();
        return true;
    }
    if (text == 'M') {
        toggle_mute();
        return true;
    }
    return false;
}

int mywin::handle(int event)
{
    switch (event) {
    case FL_PUSH:
        // The controls' strip takes its own pushes; anywhere else is the
        // touch screen, as on the transmitter without the strip.
        if (win.strip && Fl::event_inside(win.strip))
            return Fl_Window::handle(event);
        [[fallthrough]];
    case FL_DRAG:
        // Touch positions are counted on the LCD magnified two times.
        EMU_SetMouse(1, Fl::event_x() * TOUCH_SCALE / win.geo.scale,
                     (Fl::event_y() - win.geo.image_ypos) * TOUCH_SCALE / win.geo.scale);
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
        if (!window_key(event_text_char(), Fl::event_key()))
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

// The strip's widgets show where the sticks, knobs and switches are, moved
// by whatever moved them.
void follow_controls()
{
    for (stick_pad *pad : win.pads)
        pad->follow();
    for (const Knob &k : win.knobs) {
        const double v = EMU_StickValue(k.stick);
        if (k.widget->value() != v && Fl::pushed() != k.widget)
            k.widget->value(v);
    }
    for (SwitchToggle &t : win.switches) {
        const int pos = EMU_SwitchPosition(t.sw);
        if (pos == t.shown)
            continue;
        char label[24];
        std::snprintf(label, sizeof label, "%s\n%d", SWITCH_LABELS[t.sw], pos);
        t.widget->copy_label(label);
        t.shown = pos;
    }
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
    follow_controls();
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
        win.raw[i] = make_readout(win.geo.box_w + input_column_x[column], INPUT_Y + ROW_STEP * row, INPUT_W, label);
    }
}

void add_channel_readouts()
{
    for (int i = 0; i < NUM_SHOWN_CHANNELS; i++) {
        int column = i / CHANNEL_ROWS;
        int row = i % CHANNEL_ROWS;
        char label[8];
        std::snprintf(label, sizeof label, "Ch%d", i + 1);
        win.final[i] = make_readout(win.geo.box_w + channel_column_x[column], CHANNEL_Y + ROW_STEP * row, CHANNEL_W, label);
    }
}

void knob_moved(Fl_Widget *w, void *data)
{
    const auto *k = static_cast<const Knob *>(data);
    EMU_SetStickValue(k->stick, static_cast<s32>(static_cast<Fl_Slider *>(w)->value()));
    win.input_event = true;
}

void switch_clicked(Fl_Widget *, void *data)
{
    const auto *t = static_cast<const SwitchToggle *>(data);
    EMU_StepSwitch(t->sw);
    follow_controls();
    win.input_event = true;
}

// The keyboard stays the transmitter's: no widget of the strip takes focus.
template <typename W>
W *unfocused(W *w)
{
    w->clear_visible_focus();
    return w;
}

Knob make_knob(int x, int y, EmuStick stick, const char *label)
{
    auto *s = unfocused(new Fl_Slider(x, y, SLIDER_W, SLIDER_H, label));
    s->type(FL_VERT_NICE_SLIDER);
    s->bounds(EMU_STICK_LIMIT, -EMU_STICK_LIMIT);  // up is +100 %
    s->step(1);
    s->labelsize(CONTROL_TEXT_SIZE);
    s->align(FL_ALIGN_BOTTOM);
    s->value(EMU_StickValue(stick));
    return Knob{s, stick};
}

void add_strip()
{
    const int top = win.geo.top_h + (STRIP_H - PAD_SIZE) / 2;
    const int left = (win.geo.window_w - STRIP_W) / 2 + STRIP_MARGIN;
    win.strip = new Fl_Group(0, win.geo.top_h, win.geo.window_w, STRIP_H);
    int x = left;
    win.pads[EMU_PAD_LEFT] = new stick_pad(x, top, PAD_SIZE, EMU_PAD_LEFT);
    x += PAD_SIZE + STRIP_MARGIN;
    win.knobs[0] = make_knob(x, top, EMU_AUX4, "AUX4");
    x += SLIDER_W + STRIP_MARGIN;
    for (int i = 0; i < EMU_SWITCH_COUNT; i++) {
        const int sx = x + (i % SWITCH_COLUMNS) * (SWITCH_W + SWITCH_GAP);
        const int sy = top + (i / SWITCH_COLUMNS) * (SWITCH_H + SWITCH_GAP) + (PAD_SIZE - 2 * SWITCH_H - SWITCH_GAP) / 2;
        auto *b = unfocused(new Fl_Button(sx, sy, SWITCH_W, SWITCH_H));
        b->labelsize(CONTROL_TEXT_SIZE);
        win.switches[static_cast<std::size_t>(i)] = SwitchToggle{b, static_cast<EmuSwitch>(i), -1};
        b->callback(switch_clicked, &win.switches[static_cast<std::size_t>(i)]);
    }
    x += SWITCH_COLUMNS * SWITCH_W + (SWITCH_COLUMNS - 1) * SWITCH_GAP + STRIP_MARGIN;
    win.knobs[1] = make_knob(x, top, EMU_AUX5, "AUX5");
    x += SLIDER_W + STRIP_MARGIN;
    win.pads[EMU_PAD_RIGHT] = new stick_pad(x, top, PAD_SIZE, EMU_PAD_RIGHT);
    for (Knob &k : win.knobs)
        k.widget->callback(knob_moved, &k);
    win.strip->end();
    follow_controls();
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
    win.scaled_img = new u8[static_cast<std::size_t>(win.geo.box_w) * win.geo.box_h * 3];
    win.main_window = new mywin(win.geo.window_w, win.geo.window_h);
    win.image = new image_box(0, win.geo.image_ypos, win.geo.box_w, win.geo.box_h);
    EMU_WindowCreated();
    add_input_readouts();
    add_channel_readouts();
    add_strip();
    win.main_window->end();
    win.main_window->show();
    win.main_window->callback(close_window);
    Fl::add_check(update_channels);
    Fl::wait();
}

// A device's axes at a hundred readings a second are as smooth as the mixer
// makes them; with none plugged in, a look for one four times a second
// keeps the idle window as cheap as it was without (each look costs SDL two
// system calls).
void poll_joystick()
{
    const u32 now = REALTIME_NowMs();
    const u32 every = *JOYSTICK_Name() ? JOYSTICK_POLL_MS : JOYSTICK_PLUG_POLL_MS;
    if (!win.joystick || now - win.last_joystick_poll < every)
        return;
    win.last_joystick_poll = now;
    if (JOYSTICK_Poll())
        win.input_event = true;
}

// The toolkit's full round: window events, its timers, the read-outs, and
// drawing what changed.
void check_toolkit()
{
    win.last_check = REALTIME_NowMs();
    poll_joystick();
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

// The data directory is the working directory by now: its joystick map is
// read, and SDL (whose threads must never see the tick) starts.
void controls_placed()
{
    JoystickMap map = JOYMAP_Defaults();
    if (fexists(JOYMAP_FILE))
        JOYMAP_Read(JOYMAP_FILE, &map, JOYMAP_FILE);
    TickHeldOff held;
    win.joystick = JOYSTICK_Init(map);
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
    .controls_placed = controls_placed,
    .deadlines_changed = REALTIME_DeadlinesChanged,
    .start_player = start_player,
};

}  // namespace

void WINDOW_Install(int scale)
{
    win.geo = geometry_for(std::clamp(scale, WINDOW_MIN_SCALE, WINDOW_MAX_SCALE));
    if (!getcwd(win.start_dir, sizeof win.start_dir))
        std::snprintf(win.start_dir, sizeof win.start_dir, ".");
    REALTIME_Init();
    win.last_check = ~0u;
    EMU_SetFace(&face);
}
