// The joystick map: what media/joystick.ini says, what a bad line says back,
// and how an axis reading becomes a stick value.
#include <string>

#include "harness.h"
#include "target/common/emu/emulator.h"
#include "target/common/emu/joystick_map.h"

namespace {

// Checks the parsing of the joystick map and its scaling of axis readings without any joystick.
// `read` writes the text to a temporary file, parses it over `map` and returns what was printed,
// leaving the parser's status in `result`; the tests then look up single controls by name in the
// layout of one device kind. As `map` starts from the defaults and is only overlaid, a key that is
// absent or refused must still show its default. The last test runs the whole program to see that
// its check mode gives the same messages.
class JoystickMapFile : public Headless {
protected:
    // Reads `text` over the defaults; the console it printed.
    std::string read(const std::string &text)
    {
        dir.write("joystick.ini", text);
        const std::string path = dir.path() + "/joystick.ini";
        return capture_console([&] { result = JOYMAP_Read(path.c_str(), &map, "joystick.ini"); });
    }
    const JoyLayout &layout(JoyKind kind) const { return map.layout[kind]; }
    // The layouts' arrays are indexed by control number, so a name has to be turned into its
    // number first.
    static std::size_t control(const char *name) { return static_cast<std::size_t>(EMU_ControlByName(name)); }

    TempDir dir;
    JoystickMap map = JOYMAP_Defaults();
    // A value no test expects: 0 means read without complaint, -1 no file, and a positive number
    // the first refused line.
    int result = -2;
};

TEST_F(JoystickMapFile, DefaultsTakeAGamepadsSticksAsTheGimbalsAndARadiosAxesInOrder)
{
    const JoyLayout &pad = layout(JOY_GAMEPAD);
    EXPECT_EQ(pad.axis[control("LEFT_H")], 0);
    EXPECT_EQ(pad.axis[control("LEFT_V")], 1);
    EXPECT_EQ(pad.axis[control("RIGHT_H")], 2);
    EXPECT_EQ(pad.axis[control("RIGHT_V")], 3);
    // SDL counts a gamepad's vertical axis positive downwards, so it needs inverting for up to be
    // up.
    EXPECT_TRUE(pad.invert[control("LEFT_V")]);
    EXPECT_FALSE(pad.invert[control("LEFT_H")]);
    EXPECT_EQ(pad.axis[control("AIL")], JOYMAP_NO_AXIS);
    const JoyLayout &radio = layout(JOY_JOYSTICK);
    const char *order[] = {"AIL", "ELE", "THR", "RUD"};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(radio.axis[control(order[i])], i) << order[i];
    EXPECT_EQ(radio.axis[control("LEFT_V")], JOYMAP_NO_AXIS);
    // A value-initialised array is all false, so this one comparison covers the controls not named
    // above too.
    EXPECT_EQ(radio.invert, (std::array<bool, EMU_CONTROL_COUNT>{}));
}

TEST_F(JoystickMapFile, AxisOrderInversionAndDeadBandAreRead)
{
    // The mixed case of `aux4` and `[GamePad]` is deliberate: key and section names are matched
    // without regard to case.
    EXPECT_EQ(read("[joystick]\n"
                   "THR = 0\n"
                   "AIL = 3\n"
                   "ELE = none\n"
                   "aux4 = 5\n"
                   "invert = THR, AUX4\n"
                   "dead_band = 12\n"
                   "[GamePad]\n"
                   "invert = none\n"),
              "");
    EXPECT_EQ(result, 0);
    const JoyLayout &radio = layout(JOY_JOYSTICK);
    EXPECT_EQ(radio.axis[control("THR")], 0);
    EXPECT_EQ(radio.axis[control("AIL")], 3);
    EXPECT_EQ(radio.axis[control("ELE")], JOYMAP_NO_AXIS);
    EXPECT_EQ(radio.axis[control("RUD")], 3);  // untouched: two sticks may share an axis
    EXPECT_EQ(radio.axis[control("AUX4")], 5);
    EXPECT_TRUE(radio.invert[control("THR")]);
    EXPECT_TRUE(radio.invert[control("AUX4")]);
    EXPECT_FALSE(radio.invert[control("AIL")]);
    EXPECT_EQ(radio.dead_band, 12);
    // `none` clears the inversion the defaults gave LEFT_V, while the axes of that section, not
    // mentioned in the text, keep their numbers.
    EXPECT_EQ(layout(JOY_GAMEPAD).invert, (std::array<bool, EMU_CONTROL_COUNT>{}));
    EXPECT_EQ(layout(JOY_GAMEPAD).axis[control("LEFT_V")], 1);
}

TEST_F(JoystickMapFile, BadLinesAreSaidWithFileAndLineAndChangeNothing)
{
    const JoystickMap before = map;
    EXPECT_EQ(read("[joystick]\n"
                   "AIL = 32\n"
                   "ELE = -1\n"
                   "THR = 2x\n"
                   "FLAPS = 4\n"
                   "invert = THR, FLAPS\n"
                   "dead_band = 51\n"
                   "[wheel]\n"
                   "AIL = 0\n"),
              "joystick.ini:2: [joystick] AIL=32: not an axis number of 0...31, nor none\n"
              "joystick.ini:3: [joystick] ELE=-1: not an axis number of 0...31, nor none\n"
              "joystick.ini:4: [joystick] THR=2x: not an axis number of 0...31, nor none\n"
              "joystick.ini:5: [joystick] FLAPS=4: unknown key (a stick name, invert, dead_band)\n"
              "joystick.ini:6: [joystick] invert=THR, FLAPS: not a list of stick names\n"
              "joystick.ini:7: [joystick] dead_band=51: not a percentage of 0...50\n"
              "joystick.ini:9: [wheel] AIL=0: unknown section (gamepad, joystick)\n");
    // Parsing goes on after a bad line, as the seven messages show, but the status keeps the first
    // one.
    EXPECT_EQ(result, 2);  // the first line refused
    // Both kinds are compared, so that neither the keys of the unknown section nor a half-read
    // list can have slipped into a layout.
    for (int k = 0; k < JOY_KIND_COUNT; k++) {
        EXPECT_EQ(map.layout[k].axis, before.layout[k].axis);
        EXPECT_EQ(map.layout[k].invert, before.layout[k].invert);
        EXPECT_EQ(map.layout[k].dead_band, before.layout[k].dead_band);
    }
}

TEST_F(JoystickMapFile, AMissingFileLeavesTheDefaults)
{
    const std::string path = dir.path() + "/none.ini";
    EXPECT_EQ(JOYMAP_Read(path.c_str(), &map, "none.ini"), -1);
    EXPECT_EQ(map.layout[JOY_JOYSTICK].axis, JOYMAP_Defaults().layout[JOY_JOYSTICK].axis);
}

TEST_F(Headless, AxisReadingsBecomeStickValuesWithInversionAndDeadBand)
{
    // The part beyond the dead band is stretched back to full range: 16384 is 5000, and with a 10
    // % band (5000 - 1000) * 10000 / 9000 = 4444. 1638 scales to 499, just inside the 500 of a 5 %
    // band. -32768 is one step longer than the positive end, yet must give exactly 10000 in size.
    const struct {
        int reading;
        bool invert;
        int dead_band;
        s32 value;
    } cases[] = {
        {0, false, 0, 0},          {32767, false, 0, 10000},  {-32768, false, 0, -10000},
        {16384, false, 0, 5000},   {16384, true, 0, -5000},   {-32768, true, 0, 10000},
        {1638, false, 5, 0},       {-1638, false, 5, 0},      {32767, false, 5, 10000},
        {16384, false, 10, 4444},  {-16384, true, 10, 4444},  {32767, false, 99, 10000},
        {3276, false, 99, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.reading << (c.invert ? " inverted" : "") << " band " << c.dead_band);
        EXPECT_EQ(JOYMAP_AxisValue(c.reading, c.invert, c.dead_band), c.value);
    }
}

// --check knows the file by its name and reads it as the window would.
TEST_F(JoystickMapFile, CheckReadsItByName)
{
    dir.write("media/joystick.ini", "[gamepad]\nLEFT_V = 7\nRIGHT_V = up\n");
    const ProgramRun run = run_program({"-C", dir.path(), "--check", "media/joystick.ini"}, "");
    EXPECT_EQ(run.out, "media/joystick.ini:3: [gamepad] RIGHT_V=up: not an axis number of 0...31, nor none\n");
    EXPECT_EQ(run.status, 1);
    // The map in the source tree must pass the same check, so a change to the accepted keys or
    // ranges also has to keep that file valid.
    const ProgramRun shipped =
        run_program({"-C", ZUVO_SOURCE_DIR, "--check", "filesystem/zuvo10/media/joystick.ini"}, "");
    EXPECT_EQ(shipped.out, "");
    EXPECT_EQ(shipped.status, 0);
}

}  // namespace
