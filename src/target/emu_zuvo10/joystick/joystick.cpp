#include "target/emu_zuvo10/joystick/joystick.h"

#include <SDL.h>

#include <cstdio>

#include "tfp_printf.h"

#include "target/common/emu/emulator.h"

namespace {

// The device in use: a game controller, or a plain joystick when SDL has no
// controller mapping for it.
struct Device {
    SDL_GameController *pad;
    SDL_Joystick *stick;
    SDL_JoystickID id;
    char name[64];
};

struct Joystick {
    bool started;
    JoystickMap map;
    Device dev;
};
Joystick js;

bool in_use()
{
    return js.dev.pad || js.dev.stick;
}

void open_device(int index)
{
    Device d{};
    if (SDL_IsGameController(index)) {
        d.pad = SDL_GameControllerOpen(index);
        if (d.pad)
            d.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(d.pad));
    } else {
        d.stick = SDL_JoystickOpen(index);
        if (d.stick)
            d.id = SDL_JoystickInstanceID(d.stick);
    }
    if (!d.pad && !d.stick) {
        tfp_printf("Joystick: cannot open device %d: %s\n", index, SDL_GetError());
        return;
    }
    const char *name = d.pad ? SDL_GameControllerName(d.pad) : SDL_JoystickName(d.stick);
    std::snprintf(d.name, sizeof d.name, "%s", name ? name : "unnamed");
    tfp_printf("Joystick: %s (%s)\n", d.name, d.pad ? "gamepad" : "joystick");
    js.dev = d;
}

void close_device()
{
    if (js.dev.pad)
        SDL_GameControllerClose(js.dev.pad);
    else if (js.dev.stick)
        SDL_JoystickClose(js.dev.stick);
    js.dev = Device{};
}

void open_first()
{
    for (int i = 0; i < SDL_NumJoysticks() && !in_use(); i++)
        open_device(i);
}

bool move_axis(const JoyLayout &layout, int axis, int reading)
{
    bool moved = false;
    for (int c = 0; c < EMU_CONTROL_COUNT; c++) {
        const auto i = static_cast<std::size_t>(c);
        if (layout.axis[i] != axis)
            continue;
        EMU_SetStickValue(EMU_ControlStick(c), JOYMAP_AxisValue(reading, layout.invert[i], layout.dead_band));
        moved = true;
    }
    return moved;
}

bool handle(const SDL_Event &e)
{
    switch (e.type) {
    case SDL_JOYDEVICEADDED:
        if (!in_use())
            open_device(e.jdevice.which);
        return false;
    case SDL_JOYDEVICEREMOVED:
        if (in_use() && e.jdevice.which == js.dev.id) {
            tfp_printf("Joystick: %s removed\n", js.dev.name);
            close_device();
            open_first();
        }
        return false;
    case SDL_CONTROLLERAXISMOTION:
        return js.dev.pad && e.caxis.which == js.dev.id && move_axis(js.map.layout[JOY_GAMEPAD], e.caxis.axis, e.caxis.value);
    case SDL_JOYAXISMOTION:
        // A game controller's axes come as its own events, in its numbering.
        return js.dev.stick && e.jaxis.which == js.dev.id &&
               move_axis(js.map.layout[JOY_JOYSTICK], e.jaxis.axis, e.jaxis.value);
    default:
        return false;
    }
}

}  // namespace

bool JOYSTICK_Init(const JoystickMap &map)
{
    js.map = map;
    if (js.started)
        return true;
    // The program has its own signal handling, and the window is not SDL's:
    // its focus must not hold the axes back.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
        tfp_printf("Joystick: no joystick input: %s\n", SDL_GetError());
        return false;
    }
    js.started = true;
    // Devices present now come as events too, at the first poll.
    return true;
}

bool JOYSTICK_Poll()
{
    if (!js.started)
        return false;
    bool moved = false;
    // One look at the devices, then what it found (SDL_PollEvent would look
    // again for every event).
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        moved = handle(e) || moved;
    return moved;
}

const char *JOYSTICK_Name()
{
    return js.dev.name;
}

void JOYSTICK_Quit()
{
    if (!js.started)
        return;
    close_device();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    js.started = false;
}
