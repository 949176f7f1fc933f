// A gamepad and a USB radio, made with SDL's virtual joysticks, driving the
// emulated sticks; plugged in and out while in use.
#include <SDL.h>

#include <string>

#include "config/tx.h"
#include "harness.h"
#include "inputs.h"
#include "target/common/emu/emulator.h"
#include "target/common/emu/keys.h"
#include "target/emu_zuvo10/joystick/joystick.h"

namespace {

constexpr int FULL = 32767;

class Joystick : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        ASSERT_TRUE(JOYSTICK_Init(JOYMAP_Defaults()));
    }
    void TearDown() override
    {
        JOYSTICK_Quit();
        Headless::TearDown();
    }
    // Plugs in a virtual device; returns its SDL joystick, opened for the
    // test to move its axes. The emulator has seen it after a poll.
    SDL_Joystick *plug(SDL_JoystickType type, int axes)
    {
        const int index = SDL_JoystickAttachVirtual(type, axes, 4, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick *j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        console += capture_console([] { JOYSTICK_Poll(); });
        return j;
    }
    void unplug(SDL_Joystick *j)
    {
        const SDL_JoystickID id = SDL_JoystickInstanceID(j);
        SDL_JoystickClose(j);
        for (int i = 0; i < SDL_NumJoysticks(); i++) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
        }
        console += capture_console([] { JOYSTICK_Poll(); });
    }
    bool move(SDL_Joystick *j, int axis, int reading)
    {
        SDL_JoystickSetVirtualAxis(j, axis, static_cast<Sint16>(reading));
        bool moved = false;
        capture_console([&] { moved = JOYSTICK_Poll(); });
        return moved;
    }
    std::string console;
};

TEST_F(Joystick, AGamepadsSticksAreTheGimbalsUpBeingUp)
{
    SDL_Joystick *pad = plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6);
    EXPECT_NE(std::string(JOYSTICK_Name()), "");
    EXPECT_NE(console.find("(gamepad)"), std::string::npos) << console;
    EXPECT_TRUE(move(pad, SDL_CONTROLLER_AXIS_LEFTX, FULL));
    EXPECT_TRUE(move(pad, SDL_CONTROLLER_AXIS_LEFTY, -FULL));
    EXPECT_TRUE(move(pad, SDL_CONTROLLER_AXIS_RIGHTX, -16384));
    EXPECT_TRUE(move(pad, SDL_CONTROLLER_AXIS_RIGHTY, 1000));  // inside the 5 % dead band
    EXPECT_EQ(EMU_StickValue(EMU_LEFT_H), 10000);
    EXPECT_EQ(EMU_StickValue(EMU_LEFT_V), 10000);
    EXPECT_EQ(EMU_StickValue(EMU_RIGHT_H), -4736);  // -5000 past the dead band, stretched
    EXPECT_EQ(EMU_StickValue(EMU_RIGHT_V), 0);
    // A trigger drives nothing by default.
    const s32 aux4 = EMU_StickValue(EMU_AUX4);
    EXPECT_FALSE(move(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, FULL));
    EXPECT_EQ(EMU_StickValue(EMU_AUX4), aux4);
    unplug(pad);
}

// A radio's axes are its channels in order: under mode 2 its throttle is
// the left vertical stick.
TEST_F(Joystick, AUsbRadiosAxesFollowTheStickMode)
{
    Transmitter.mode = MODE_2;
    SDL_Joystick *radio = plug(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4);
    EXPECT_NE(console.find("(joystick)"), std::string::npos) << console;
    move(radio, 0, 16384);      // aileron
    move(radio, 1, -FULL);      // elevator
    move(radio, 2, FULL);       // throttle
    move(radio, 3, -8192);      // rudder
    EXPECT_EQ(EMU_StickValue(EMU_RIGHT_H), 5000);
    EXPECT_EQ(EMU_StickValue(EMU_RIGHT_V), -10000);
    EXPECT_EQ(EMU_StickValue(EMU_LEFT_V), 10000);
    EXPECT_EQ(EMU_StickValue(EMU_LEFT_H), -2500);
    unplug(radio);
}

// The mouse and the keys still work: an axis moves its stick only when it
// moves itself.
TEST_F(Joystick, AStillAxisLeavesTheKeysAndTheMouseAlone)
{
    SDL_Joystick *pad = plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6);
    EMU_SetStickValue(EMU_LEFT_V, 0);
    EMU_KeyDown('q', 'q', false);
    EMU_KeyUp('q', 'q');
    EMU_DragPad(EMU_PAD_RIGHT, 0, 0, 101);
    EXPECT_FALSE(move(pad, SDL_CONTROLLER_AXIS_LEFTX, SDL_JoystickGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX)));
    EXPECT_EQ(EMU_StickValue(EMU_LEFT_V), 2000);
    EXPECT_EQ(EMU_StickValue(EMU_RIGHT_H), -10000);
    EXPECT_EQ(EMU_StickValue(EMU_RIGHT_V), 10000);
    unplug(pad);
}

TEST_F(Joystick, UnpluggedTheNextDeviceTakesOverAndWithNoneNothingMoves)
{
    SDL_Joystick *first = plug(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4);
    SDL_Joystick *second = plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6);
    EXPECT_FALSE(move(second, SDL_CONTROLLER_AXIS_LEFTX, FULL));  // not the one in use
    unplug(first);
    EXPECT_NE(console.find("removed"), std::string::npos) << console;
    EXPECT_TRUE(move(second, SDL_CONTROLLER_AXIS_LEFTX, -FULL));
    EXPECT_EQ(EMU_StickValue(EMU_LEFT_H), -10000);
    unplug(second);
    EXPECT_EQ(std::string(JOYSTICK_Name()), "");
    EMU_SetStickValue(EMU_LEFT_H, 1234);
    bool moved = true;
    capture_console([&] { moved = JOYSTICK_Poll(); });
    EXPECT_FALSE(moved);
    EXPECT_EQ(EMU_StickValue(EMU_LEFT_H), 1234);
}

TEST_F(Joystick, TheMapDecidesTheAxesAndTheirDirection)
{
    JoystickMap map = JOYMAP_Defaults();
    TempDir dir;
    dir.write("joystick.ini", "[joystick]\nAIL = none\nAUX5 = 0\ninvert = AUX5\n");
    ASSERT_EQ(JOYMAP_Read((dir.path() + "/joystick.ini").c_str(), &map, "joystick.ini"), 0);
    ASSERT_TRUE(JOYSTICK_Init(map));
    SDL_Joystick *radio = plug(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4);
    EMU_SetStickValue(EMU_RIGHT_H, 777);
    move(radio, 0, FULL);
    EXPECT_EQ(EMU_StickValue(EMU_AUX5), -10000);
    EXPECT_EQ(EMU_StickValue(EMU_RIGHT_H), 777);
    unplug(radio);
}

}  // namespace
