// The telemetry monitor and the alarm configuration, driven by the keys on
// the headless face with values injected as a receiver would send them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buttons.h"
#include "config/model_record.h"
#include "gui/gui.h"
#include "heard.h"
#include "music.h"
#include "page_fixture.h"
#include "target/common/emu/spi.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/telemetry_pages.h"
#include "protocol/interface.h"
#include "target/common/emu/emulator.h"
#include "telemetry.h"

namespace {

// File-scope because fake_cmds is a plain function pointer and gets no context from its caller.
// use_family sets both before the protocol loads, and each test here calls it first, so a value
// left by an earlier test is not seen.
int fake_state = PROTO_TELEM_ON;
int fake_type = TELEM_ZOZE;

// A module that reports telemetry as the test needs.
const void *fake_cmds(enum ProtoCmds cmd)
{
    // Answers travel in the pointer that every protocol command returns, which is why PROTO_Value
    // wraps the numbers. The switch reads the two variables anew on each call, so changing them
    // changes what the loaded module reports. All other commands answer zero, including whatever
    // PROTOCOL_Load sends.
    switch (cmd) {
    case PROTOCMD_TELEMETRYSTATE: return PROTO_Value(fake_state);
    case PROTOCMD_TELEMETRYTYPE: return PROTO_Value(fake_type);
    default: return PROTO_Value(0);
    }
}

class TelemPages : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        SPI_ReplyWithModel(CYRF6936);  // the values are the tests' own
        start();
    }
    // The model's protocol answers with telemetry `state` of family `type`.
    void use_family(int type, int state = PROTO_TELEM_ON)
    {
        // The answers must be in place before PROTOCOL_Load below, as anything asked during the
        // load is answered from them.
        fake_state = state;
        fake_type = type;
        // Each family is played through the DSM2 slot, whatever `type` is, so the family comes
        // from fake_type and not from the protocol number. Module and Model.protocol have to agree
        // before the load.
        PROTOCOL_ReplaceModule(PROTOCOL_DSM2, fake_cmds);
        Model.protocol = PROTOCOL_DSM2;
        capture_console([] { PROTOCOL_Load(1); });
        // A fatal assertion in a helper leaves the helper, not the test that called it. A mismatch
        // is recorded as a failure, but the test body carries on with the wrong family.
        ASSERT_EQ(TELEMETRY_Type(), type);
    }
    void open(enum PageID id)
    {
        // The wait gives the new page an update before the caller looks at it. The tests count one
        // wait(100) as one update of the page.
        PAGE_PushByID(id, 0);
        wait(100);
    }
    static std::string text(guiObject_t *obj)
    {
        const char *t = GUI_ObjectText(obj);
        // A std::string must not be built from a null pointer, so an object without text compares
        // as the empty string.
        return t ? t : "";
    }
    static std::string selected() { return text(objSELECTED); }
    // The label of entry `i` of the monitor's list layout.
    static guiLabel_t &item(int i) { return gui_objs.u.telemtest1.item[i]; }
    // Looks at the label's style, not at the pixels. The monitor uses the inverted style both for
    // a value that is not fresh and for the dark phase of a blinking alarm, so a test that wants
    // to see the blinking has to keep injecting the value.
    static bool inverted(int i) { return item(i).desc.style == LABEL_INVERTED; }
    // Writes alarm slot `k` straight into the model, without the configuration page. The threshold
    // is in the value's raw unit: 100 for a ZOZE voltage means 10.0 V. The hold time is set to 0,
    // so no delay is asked for before the alarm.
    static void set_alarm(int k, int id, s32 threshold, bool below = false)
    {
        Model.telem_alarm[k] = static_cast<u8>(id);
        Model.telem_alarm_val[k] = threshold;
        Model.telem_alarm_th[k] = 0;
        const u8 flag = TELEM_ALARM_FLAG(static_cast<unsigned>(k));
        // One bit per slot holds the direction: set means "<=", clear means ">". The other slots'
        // bits are kept. For slot 0 the bit is 1, the number the configuration tests expect in
        // telem_flags.
        Model.telem_flags = static_cast<u8>(below ? Model.telem_flags | flag : Model.telem_flags & ~flag);
    }
};

// Entries of the ZOZE list layout: Volt1 and Volt2 (column 2, rows 0, 1).
constexpr int ZOZE_VOLT1_ENTRY = 2;
// The list has four entries to a row, so an entry is row * 4 + column: 0 * 4 + 2 = 2 for Volt1 and
// 1 * 4 + 2 = 6 for Volt2.
constexpr int ZOZE_VOLT2_ENTRY = 6;

TEST_F(TelemPages, DsmGridCarriesItsOwnHeadingAndRightShowsGps)
{
    use_family(TELEM_DSM);
    open(PAGEID_TELEMMON);
    // No title text: the bar is dark up to "DSM" at x 90 and the arrow.
    EXPECT_EQ(lcd_picture(84, 0, 44, 9), rows({
                                             "############################################",
                                             "#######...###..##.##.#######################",
                                             "#######.##.#.##.#....##################.####",
                                             "#######.##.##.###....###################.###",
                                             "#######.##.###.##.##.#############....###.##",
                                             "#######.##.#.##.#.##.###################.###",
                                             "#######...###..##.##.##################.####",
                                             "############################################",
                                             "############################################",
                                         }));
    EXPECT_EQ(text(&gui_objs.u.telemtest1.header[0].header), "DSM");
    EXPECT_EQ(text(&gui_objs.u.telemtest1.header[1].header), "->");
    // The grid's headings, beside their values.
    EXPECT_EQ(text(&item(0).header), "A");
    EXPECT_EQ(text(&item(12).header), "Temp");
    EXPECT_EQ(text(&item(14).header), "RxV");

    // The GPS view reuses the same header and item objects, so the same expressions now read other
    // texts. The arrow turns round to show the way back.
    tap(BUT_RIGHT);
    EXPECT_EQ(text(&gui_objs.u.telemtest1.header[0].header), "GPS");
    EXPECT_EQ(text(&gui_objs.u.telemtest1.header[1].header), "<-");
    EXPECT_EQ(text(&item(0).header), "Latitude:");
    tap(BUT_RIGHT);  // already on the last page
    EXPECT_EQ(text(&gui_objs.u.telemtest1.header[0].header), "GPS");
    tap(BUT_LEFT);
    EXPECT_EQ(text(&gui_objs.u.telemtest1.header[0].header), "DSM");
    // The grid and the GPS view share one page ID; LEFT and RIGHT change what the page shows
    // without pushing another page.
    EXPECT_EQ(PAGE_GetID(), PAGEID_TELEMMON);
}

TEST_F(TelemPages, ZozePageShowsInjectedValuesBoxedAndStaleOnesInverted)
{
    use_family(TELEM_ZOZE);
    open(PAGEID_TELEMMON);
    for (int i = 0; i < 5; i++) {
        // Raw voltages count tenths of a volt, so 123 must read "12.3V". The value is sent again
        // before each update to keep it fresh.
        ASSERT_TRUE(EMU_InjectTelemetry(TELEM_ZOZE_VOLT1, 123));
        wait(100);
    }
    EXPECT_EQ(text(&item(ZOZE_VOLT1_ENTRY).header), "12.3V");
    EXPECT_FALSE(inverted(ZOZE_VOLT1_ENTRY));
    EXPECT_TRUE(inverted(ZOZE_VOLT2_ENTRY));  // never received
    // Volt1 in its square box above Volt2, dark: nothing has come for it.
    EXPECT_EQ(lcd_picture(48, 9, 36, 22), rows({
                                              "###################################.",
                                              "#.................................#.",
                                              "#.........#...#....###.#.#........#.",
                                              "#........##..#.#.....#.#.#........#.",
                                              "#.........#....#....#..#.#........#.",
                                              "#.........#...#......#.###........#.",
                                              "#........###.###.#.##...#.........#.",
                                              "#.................................#.",
                                              "#.................................#.",
                                              "###################################.",
                                              "....................................",
                                              "###################################.",
                                              "###################################.",
                                              "###############.##.#.##############.",
                                              "##############.#.#.#.##############.",
                                              "##############...#.#.##############.",
                                              "##############.#.#...##############.",
                                              "###############.###.###############.",
                                              "###################################.",
                                              "###################################.",
                                              "###################################.",
                                              "....................................",
                                          }));
    // A new reading is drawn at the next update.
    EMU_InjectTelemetry(TELEM_ZOZE_VOLT1, 98);
    wait(100);
    EXPECT_EQ(text(&item(ZOZE_VOLT1_ENTRY).header), "9.8V");
    // What the refresh leaves on the display must equal a complete redraw. "9.8V" is shorter than
    // "12.3V", so any remains of the old text would make the two pictures differ.
    GUI_RefreshScreen();
    const std::string shown = lcd_picture(48, 9, 36, 10);
    GUI_DrawScreen();
    EXPECT_EQ(shown, lcd_picture(48, 9, 36, 10));

    // The GPS page: a name over each value, fresh ones boxed.
    tap(BUT_RIGHT);
    // Positions are in thousandths of a second of arc, negative to the south. 33500000 is 33500
    // seconds: 9 degrees take 32400, the remaining 1100 are 18 minutes and 20 seconds.
    EMU_InjectTelemetry(TELEM_GPS_LAT, -33500000);
    wait(100);
    // Here the entries come in pairs, name first and value after it: 0 and 1 for the latitude,
    // with the longitude's value in 3.
    EXPECT_EQ(text(&item(0).header), "Latitude:");
    EXPECT_EQ(text(&item(1).header), "S   9\u00b0 18' 20.000\"");
    EXPECT_FALSE(inverted(1));
    EXPECT_TRUE(inverted(3));  // longitude: nothing came
}

TEST_F(TelemPages, ValueInAlarmBlinksOneUpdateInFourUntilMuted)
{
    // Listening starts before the alarm can go off, so that its first announcement is among those
    // recorded.
    HEARD_Listen();
    use_family(TELEM_ZOZE);
    set_alarm(0, TELEM_ZOZE_VOLT1, 100);  // above 10.0 V
    open(PAGEID_TELEMMON);
    std::vector<bool> shown;
    for (int i = 0; i < 40; i++) {
        // Injected on every round, because a value gone stale would be inverted as well and could
        // not be told from the blinking.
        EMU_InjectTelemetry(TELEM_ZOZE_VOLT1, 123);
        wait(100);
        shown.push_back(inverted(ZOZE_VOLT1_ENTRY));
    }
    ASSERT_TRUE(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT1));
    // Stops the test here if nothing was spoken, since the next line reads the first element.
    ASSERT_FALSE(HEARD_Spoken().empty());
    EXPECT_EQ(HEARD_Spoken()[0].music, MUSIC_TELEMALARM1);
    // Once the alarm is active, exactly every fourth update is dark.
    std::vector<int> dark;
    // The first 20 updates are left out to give the alarm time to become active. The other 20 must
    // hold 20 / 4 = 5 dark ones wherever the cycle happens to stand, for example 21, 25, 29, 33
    // and 37; the loop below then checks that they are evenly spaced.
    for (int i = 20; i < 40; i++)
        if (shown[static_cast<std::size_t>(i)])
            dark.push_back(i);
    ASSERT_EQ(dark.size(), 5u);
    for (std::size_t i = 1; i < dark.size(); i++)
        EXPECT_EQ(dark[i] - dark[i - 1], 4);

    // ENTER mutes it: no more blinking, no more announcements.
    tap(BUT_ENTER);
    // Cleared after the key press, so that announcements made before the muting do not count.
    HEARD_Clear();
    for (int i = 0; i < 40; i++) {
        EMU_InjectTelemetry(TELEM_ZOZE_VOLT1, 123);
        wait(100);
        EXPECT_FALSE(inverted(ZOZE_VOLT1_ENTRY)) << "update " << i;
    }
    // The reading is still 123 against a limit of 100, so the condition itself has not gone away;
    // it is the muting that keeps the alarm from being reported.
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT1));
    EXPECT_TRUE(HEARD_Spoken().empty());
    // ENTER mutes and stays on the page, whereas EXIT, in the next test, mutes and leaves it.
    EXPECT_EQ(PAGE_GetID(), PAGEID_TELEMMON);
}

TEST_F(TelemPages, ExitMutesTheAlarmAndGoesBack)
{
    HEARD_Listen();
    use_family(TELEM_ZOZE);
    set_alarm(0, TELEM_ZOZE_VOLT1, 100);
    open(PAGEID_TELEMMON);
    for (int i = 0; i < 10; i++) {
        EMU_InjectTelemetry(TELEM_ZOZE_VOLT1, 123);
        wait(100);
    }
    // The alarm has to be active before EXIT is pressed, or the check after it would pass without
    // anything having been muted.
    ASSERT_TRUE(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT1));
    tap(BUT_EXIT);
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT1));
    EXPECT_NE(PAGE_GetID(), PAGEID_TELEMMON);
}

TEST_F(TelemPages, WithoutTelemetryBothPagesShowOnlyTheReason)
{
    struct Case {
        int state;
        enum PageID page;
        const char *message;
    };
    const Case cases[] = {
        {PROTO_TELEM_OFF, PAGEID_TELEMMON, "Telemetry\nis turned off"},
        {PROTO_TELEM_OFF, PAGEID_TELEMCFG, "Telemetry\nis turned off"},
        {PROTO_TELEM_UNSUPPORTED, PAGEID_TELEMMON, "Telemetry\nis not supported"},
        {PROTO_TELEM_UNSUPPORTED, PAGEID_TELEMCFG, "Telemetry\nis not supported"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        // The family stays ZOZE in all four cases and is still reported as such; it is the state
        // alone that takes the values off the page.
        use_family(TELEM_ZOZE, c.state);
        open(c.page);
        // The only object on the screen.
        ASSERT_NE(objHEAD, nullptr);
        EXPECT_EQ(objHEAD->next, nullptr);
        EXPECT_EQ(text(objHEAD), c.message);
        EXPECT_EQ(objHEAD->box.x, 20);
        EXPECT_EQ(objHEAD->box.y, 10);
        // With telemetry present these keys would turn the monitor's page or step a selector. Here
        // the whole picture has to stay as it was, and so does the page.
        const std::string before = lcd_picture();
        tap(BUT_RIGHT);
        tap(BUT_LEFT);
        EXPECT_EQ(lcd_picture(), before);
        EXPECT_EQ(PAGE_GetID(), c.page);
        // Closes the page, so that the next case opens its own page afresh under its own state.
        tap(BUT_EXIT);
    }
}

TEST_F(TelemPages, FrskyListScrollsToItsLastRow)
{
    use_family(TELEM_FRSKY);
    open(PAGEID_TELEMMON);
    EXPECT_EQ(text(&gui_objs.u.telemtest1.header[0].header), "Misc");
    // Injected while its row is out of sight: scrolling there later must show the value received
    // in the meantime.
    EMU_InjectTelemetry(TELEM_FRSKY_LQI, 77);  // row 7, below the screen
    for (int i = 0; i < 3; i++)
        tap(BUT_DOWN);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&gui_objs.u.telemtest1.scrollable), 3);
    // With four entries to a row, 7 * 4 + 1 = 29 is row 7, column 1. The index counts from the top
    // of the list and does not depend on how far it is scrolled.
    EXPECT_EQ(text(&item(29).header), "77");
    EXPECT_FALSE(inverted(29));
}

// ---- Alarm configuration ---------------------------------------------------------

TEST_F(TelemPages, AlarmRowEditsValueDirectionLimitAndHold)
{
    HEARD_Listen();
    use_family(TELEM_ZOZE);
    // Far above what Volt1 allows, so that choosing Volt1 below has to pull the limit down to 999,
    // which is 99.9 V.
    Model.telem_alarm_val[0] = 5000;
    open(PAGEID_TELEMCFG);
    EXPECT_EQ(selected(), "None");
    tap(BUT_RIGHT);
    EXPECT_EQ(Model.telem_alarm[0], TELEM_ZOZE_VOLT1);
    EXPECT_EQ(selected(), "Volt1");
    // The limit follows into the new value's range.
    EXPECT_EQ(Model.telem_alarm_val[0], 999);

    tap(BUT_DOWN);  // the direction
    EXPECT_EQ(selected(), ">");
    tap(BUT_LEFT);
    EXPECT_EQ(selected(), "<=");
    EXPECT_EQ(Model.telem_flags, 1);
    // The direction has two states, so a second press of the same key returns to the first one and
    // clears the bit again.
    tap(BUT_LEFT);
    EXPECT_EQ(Model.telem_flags, 0);
    // Drops anything heard so far. ENTER on the direction must then play exactly one sound, the
    // one belonging to the first alarm.
    HEARD_Clear();
    tap(BUT_ENTER);
    ASSERT_EQ(HEARD_Spoken().size(), 1u);
    EXPECT_EQ(HEARD_Spoken()[0].music, MUSIC_TELEMALARM1);

    tap(BUT_DOWN);  // the limit
    EXPECT_EQ(selected(), "99.9V");
    tap(BUT_LEFT);
    EXPECT_EQ(Model.telem_alarm_val[0], 998);
    // Holding the key takes one step of ten times the size: 998 - 10 = 988.
    hold(BUT_LEFT, 600);  // one long step of 10
    EXPECT_EQ(Model.telem_alarm_val[0], 988);
    // ENTER on the limit changes the hold time and leaves the limit alone. The time is put before
    // the limit in the text while it is not zero.
    tap(BUT_ENTER);
    EXPECT_EQ(Model.telem_alarm_th[0], 1);
    EXPECT_EQ(selected(), "1s@98.8V");
    // Together with the press above these are ten, which bring the hold time back round to 0 and
    // remove the "1s@" from the text.
    for (int i = 0; i < 9; i++)
        tap(BUT_ENTER);
    EXPECT_EQ(Model.telem_alarm_th[0], 0);
    EXPECT_EQ(selected(), "98.8V");
    // The first list row as it stands after all the edits. Just the selected limit is drawn
    // inverted; the scroll bar takes the right edge.
    EXPECT_EQ(lcd_picture(0, 9, 128, 11), rows({
        "......................................................................................##################################....####",
        "......................................................................................##################################....####",
        "..#....................#..#......##...#.....#....................#....................##.###..####..#.#.################....####",
        ".##........#...........#..#.......#...#....##............#.....#..#............#.....##.#.#.#.###.#.#.#.#################...####",
        "..#.......#............#..#..##...#..###....#.............#...#....#............#...#.##..##.#####.##.#.################.#..####",
        "..#......#.............####.#..#..#...#.....#..............#.#....#..............#.#..###.#.#.###.#.#...################..#.####",
        ".###......#.............##..#..#..#...#.#...#.............#...#..#..............#...#.#..##..##.#..###.#################.#..#..#",
        "...........#............##...##..###...#...###...........#.....#...............#.....####################################...#..#",
        "......................................................................................##################################....#..#",
        "......................................................................................##################################....#..#",
        "............................................................................................................................#..#",
    }));
}

TEST_F(TelemPages, ValueSelectorSkipsValuesWithoutARangeAndStopsAtTheEnds)
{
    // `from` is written into the first alarm before the page opens, then `button` is pressed once.
    // Where `to` equals `from`, the selector has reached an end and must not wrap round; 0 stands
    // for "None", the entry before the first value.
    struct Case {
        int type;
        u8 from;
        unsigned button;
        u8 to;
    };
    const Case cases[] = {
        {TELEM_DSM, TELEM_DSM_GFORCE_ZMIN, BUT_RIGHT, TELEM_DSM_JETCAT_THROTTLE},  // over the status text
        {TELEM_DSM, TELEM_DSM_JETCAT_THROTTLE, BUT_LEFT, TELEM_DSM_GFORCE_ZMIN},
        {TELEM_DSM, TELEM_DSM_JETCAT_TEMPEGT, BUT_RIGHT, TELEM_DSM_RXPCAP_AMPS},
        {TELEM_DSM, TELEM_DSM_ESC_OUTPUT, BUT_RIGHT, TELEM_DSM_ESC_OUTPUT},
        {TELEM_ZOZE, TELEM_ZOZE_RPM2, BUT_RIGHT, TELEM_ZOZE_RPM2},
        {TELEM_ZOZE, TELEM_ZOZE_VOLT1, BUT_LEFT, 0},
        {TELEM_ZOZE, 0, BUT_LEFT, 0},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, BUT_RIGHT, TELEM_FRSKY_DISCHARGE},
    };
    for (const Case &c : cases) {
        // int{} is needed because a u8 would be printed as a character.
        SCOPED_TRACE(testing::Message() << "family " << c.type << " from " << int{c.from});
        use_family(c.type);
        Model.telem_alarm[0] = c.from;
        open(PAGEID_TELEMCFG);
        tap(c.button);
        EXPECT_EQ(Model.telem_alarm[0], c.to);
        // The page is closed before the next case changes the family, so each case builds its
        // selectors from its own list of values.
        tap(BUT_EXIT);
    }
}

TEST_F(TelemPages, LimitStepsGrowWithTheDistanceFromZeroOnBothSides)
{
    // `dir` carries the sign of the movement and its size: 1 is a short step, 2 a long one of ten
    // times the length. An `expected` equal to `value` means the limit is already at the end of
    // its range.
    struct Case {
        int type;
        int id;
        s32 value;
        int dir;
        s32 expected;
    };
    // The step depends on the distance from zero and on the way taken. At a boundary, moving
    // outward uses the larger step and moving inward the smaller one, so a step can be taken back:
    // 1000 goes up to 1010, back to 1000 and then to 999. The result is rounded to the step: 5004
    // + 10 = 5014 becomes 5010, and 120 + 50 = 170 becomes 150. The range has the last word, so
    // 150 - 50 ends at 120.
    const Case cases[] = {
        // A voltage steps by 1; crossing 1000 upward the steps become 10.
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT2, 999, 1, 1000},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT2, 1000, 1, 1010},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT2, 1010, -1, 1000},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT2, 1000, -1, 999},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT2, 1000, 2, 1100},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT2, 500, 2, 510},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT2, 6000, 1, 6000},
        {TELEM_ZOZE, TELEM_ZOZE_VOLT1, 998, 2, 999},
        // Below zero the same steps, mirrored.
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, -999, -1, -1000},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, -1000, -1, -1010},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, -1010, 1, -1000},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, -1000, 1, -999},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, -5000, -1, -5010},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, -5000, -2, -5100},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, -10000, -1, -10100},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, -10000, 1, -9990},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, -10100, 1, -10000},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, -20000, -2, -21000},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, 1, -1, 0},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, 0, -1, -1},
        // Off the step grid, rounded to the nearest multiple either way.
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, 5004, 1, 5010},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, -5004, -1, -5010},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, -500000, -1, -500000},
        {TELEM_FRSKY, TELEM_FRSKY_LRSSI, -100, -1, -101},
        {TELEM_FRSKY, TELEM_FRSKY_LRSSI, -200, -1, -200},
        {TELEM_FRSKY, TELEM_FRSKY_LRSSI, -11, 2, -10},
        // Values from 50 up step by 50.
        {TELEM_ZOZE, TELEM_ZOZE_RPM1, 120, 1, 150},
        {TELEM_ZOZE, TELEM_ZOZE_RPM1, 150, 1, 200},
        {TELEM_ZOZE, TELEM_ZOZE_RPM1, 150, -1, 120},
        {TELEM_ZOZE, TELEM_ZOZE_RPM1, 1000, 2, 1500},
    };
    for (const Case &c : cases) {
        // TELEMPAGE_StepLimit is given no family, just an id, so the right one has to be loaded
        // before the call.
        use_family(c.type);
        EXPECT_EQ(TELEMPAGE_StepLimit(c.id, c.value, c.dir), c.expected)
            << "family " << c.type << " id " << c.id << " from " << c.value << " dir " << c.dir;
    }
}

TEST_F(TelemPages, NegativeLimitStepsFromTheKeys)
{
    use_family(TELEM_FRSKY);
    // Raw altitude rates count hundredths: -1000 is shown as "-10.0m", and a step of 10 moves the
    // last digit on the display.
    set_alarm(0, TELEM_FRSKY_VARIO, -1000);
    open(PAGEID_TELEMCFG);
    // The first press goes from the value to its direction, the second to its limit.
    tap(BUT_DOWN);
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), "-10.0m");
    tap(BUT_LEFT);
    EXPECT_EQ(Model.telem_alarm_val[0], -1010);
    EXPECT_EQ(selected(), "-10.1m");
    // Two steps of different size: from -1010 to -1000 by 10, then from -1000 towards zero by 1,
    // which gives -999.
    tap(BUT_RIGHT);
    tap(BUT_RIGHT);
    EXPECT_EQ(Model.telem_alarm_val[0], -999);
}

TEST_F(TelemPages, ChangingTheDirectionQuietsAnActiveAlarm)
{
    use_family(TELEM_ZOZE);
    set_alarm(0, TELEM_ZOZE_VOLT1, 100);
    open(PAGEID_TELEMCFG);
    for (int i = 0; i < 10; i++) {
        EMU_InjectTelemetry(TELEM_ZOZE_VOLT1, 123);
        wait(100);
    }
    // Makes sure there is an active alarm to quiet; otherwise the last check would prove nothing.
    ASSERT_TRUE(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT1));
    tap(BUT_DOWN);
    // Turns "above 100" into "100 or below", which the last reading of 123 does not meet. No new
    // value is injected before the alarm is checked.
    tap(BUT_RIGHT);
    EXPECT_EQ(Model.telem_flags, 1);
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT1));
}

TEST_F(TelemPages, AlarmListReopensOnTheRowLeft)
{
    use_family(TELEM_ZOZE);
    open(PAGEID_TELEMCFG);
    for (int i = 0; i < 3 * 5; i++)  // three selectors a row, to row 5
        tap(BUT_DOWN);
    // The name objects belong to the rows on the screen, not to the alarms. After scrolling, alarm
    // 5 is shown in object 4, which the write to telem_alarm[5] below confirms.
    ASSERT_EQ(objSELECTED, &gui_objs.u.telemcfg.name[4].header);
    tap(BUT_RIGHT);
    EXPECT_EQ(Model.telem_alarm[5], TELEM_ZOZE_VOLT1);
    tap(BUT_EXIT);
    open(PAGEID_TELEMCFG);
    // Row 5 is the one row this test gave a value, so the text tells that the selection came back
    // to it and not to the top.
    EXPECT_EQ(selected(), "Volt1");
}

}  // namespace
