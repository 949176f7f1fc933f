// The data-log setup page: its rows, what the keys write into the model's
// log settings and what the logger then records.
#include <gtest/gtest.h>

#include <string>

#include "buttons.h"
#include "config/model_record.h"
#include "datalog.h"
#include "gui/gui.h"
#include "inputs.h"
#include "page_fixture.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "target/common/emu/emulator.h"
#include "telemetry.h"

namespace {

constexpr int LOG_SIZE = 65536;  // the shipped, empty datalog.bin
// Rows 0 to 3 are the switch, the erase button, the rate and the all/none button; item rows
// follow.
constexpr int FIRST_ITEM_ROW = 4;

// Drives the page by key presses only and checks three places: the text on the screen, the bits in
// Model.datalog and the bytes in datalog.bin. Moves between rows are relative, so each test has to
// keep count of the row it is on.
class DatalogPage : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // The firmware has to be running before the page is pushed; the wait then lets it process
        // the new page before the first key.
        start();
        PAGE_PushByID(PAGEID_DATALOG, 0);
        wait(100);
    }
    static std::string text(guiObject_t *obj)
    {
        // An object may have no text, and a std::string must not be built from a null pointer.
        const char *t = GUI_ObjectText(obj);
        return t ? t : "";
    }
    static std::string selected() { return text(objSELECTED); }
    static std::string remaining() { return text(&gui_objs.u.datalog.remaining.header); }
    // Reads the model's mask directly, so a test can tell a changed setting from a changed button
    // text.
    static bool logged(int item) { return DATALOG_IS_LOGGED(Model.datalog, static_cast<unsigned>(item)); }
    void down(int n)
    {
        for (int i = 0; i < n; i++)
            tap(BUT_DOWN);
    }
    std::string log_file() const { return read_file(data_path("datalog.bin")); }
};

TEST_F(DatalogPage, ListsTheFixedRowsThenEveryItemOfTheProtocol)
{
    EXPECT_EQ(remaining(), "65536 bytes left");
    // Timers, this protocol's telemetry and everything from the inputs on. Telemetry of other
    // protocols has item numbers but no rows, so the row count is smaller than DLOG_LAST.
    const int items = DLOG_TELEMETRY + TELEMETRY_GetNumTelemSrc() + (DLOG_LAST - DLOG_INPUTS);
    EXPECT_EQ(gui_objs.u.datalog.scrollable.item_count, FIRST_ITEM_ROW + items);
    EXPECT_EQ(TELEMETRY_GetNumTelemSrc(), 9);  // the model's ZOZE protocol
    struct Row {
        int row;
        const char *selected;
    };
    // What is selected on each row, walking down.
    const Row rows_seen[] = {{0, "None"}, {1, "Reset"}, {2, "1 sec"}, {3, "All"}, {4, "Off"}};
    for (const Row &r : rows_seen) {
        EXPECT_EQ(selected(), r.selected) << "row " << r.row;
        tap(BUT_DOWN);
    }
    // The names beside the item buttons: the timers, the ZOZE values, then
    // (the other families' values left out) the inputs.
    struct Item {
        int row;
        int item;
    };
    // Up to the ninth telemetry value a row is its item plus 4. The row after that, 4 + 4 + 9 =
    // 17, jumps to DLOG_INPUTS, which is where a wrong mapping would show.
    const Item items_seen[] = {{FIRST_ITEM_ROW, 0},
                               {FIRST_ITEM_ROW + DLOG_TELEMETRY, DLOG_TELEMETRY},
                               {FIRST_ITEM_ROW + DLOG_TELEMETRY + 8, DLOG_TELEMETRY + 8},
                               {FIRST_ITEM_ROW + DLOG_TELEMETRY + 9, DLOG_INPUTS},
                               {FIRST_ITEM_ROW + items - 1, DLOG_GPSTIME}};
    for (const Item &i : items_seen) {
        // Scrolls the row into view first, as only visible rows have objects.
        guiObject_t *button = GUI_ShowScrollableRowCol(&gui_objs.u.datalog.scrollable, i.row, 0);
        ASSERT_NE(button, nullptr);
        // Labels are kept by place on the screen, so the first visible row has to be taken off the
        // row number.
        const int rel = i.row - GUI_ScrollableCurrentRow(&gui_objs.u.datalog.scrollable);
        char name[DATALOG_SOURCE_SIZE];
        EXPECT_EQ(text(&gui_objs.u.datalog.label[rel].header), DATALOG_Source(name, i.item)) << "row " << i.row;
    }
}

// The space left in place of a title, then the switch row, selected.
TEST_F(DatalogPage, TheTopOfThePage)
{
    EXPECT_EQ(lcd_picture(0, 0, 128, 20), rows({
        "################################################################################################################################",
        "##..##....#....#....##..######.##########.#################..#########.###.#####################################################",
        "#.####.####.#######.#.########.##########.##################.########.#.##.#####################################################",
        "#...##...##...###..##...######...##.##.#...###..###...######.###..###.###...####################################################",
        "#.##.####.####.####.#.##.#####.##.#.##.##.###.#..#..########.##.#..#...###.#####################################################",
        "#.##.#.##.#.##.#.##.#.##.#####.##.##.#.##.###..#####..######.##..####.####.#####################################################",
        "##..###..###..###..###..######...####.####..##..##...######...##..###.#####..###################################################",
        "####################################.###########################################################################################",
        "################################################################################################################################",
        "...............................................................#########################################################....####",
        "...............................................................#########################################################....####",
        ".####...........#....##........................................###################.##.##################################....####",
        ".#..............#.....#.......................................####################..#.###################################...####",
        ".###..###...###.###...#...##.................................#.###################.#..##..##...###..####################.#..####",
        ".#....#..#.#..#.#..#..#..#.##...............................#..###################.##.#.##.#.##.#.#..###################..#.####",
        ".#....#..#.#..#.#..#..#..##..................................#.###################.##.#.##.#.##.#..#####################.#..#..#",
        ".####.#..#..###.###..###..###.................................####################.##.##..##.##.##...####################...#..#",
        "...............................................................#########################################################....#..#",
        "...............................................................#########################################################....#..#",
        "............................................................................................................................#..#",
    }));
}

TEST_F(DatalogPage, SelectionReachesTheLogger)
{
    // From the switch row, 0, to the rate row, 2.
    down(2);
    for (int i = 0; i < DLOG_NUM_RATES - 1; i++)  // 60 s: one record in what follows
        tap(BUT_RIGHT);
    // On to row 4, the first item.
    down(FIRST_ITEM_ROW - 2);
    ASSERT_EQ(selected(), "Off");
    tap(BUT_ENTER);  // timer 1 on
    EXPECT_TRUE(logged(DLOG_TIMERS));
    EXPECT_EQ(selected(), "On");

    // Moving the gear switch while the switch selector is chosen picks it.
    for (int i = 0; i < FIRST_ITEM_ROW; i++)
        tap(BUT_UP);
    ASSERT_EQ(selected(), "None");
    // One movement does two things: it makes GEAR1 the logging switch and, since the switch is now
    // on, it starts logging.
    EMU_SetSwitch(EMU_SW_GEAR, 1);
    wait(200);
    EXPECT_EQ(Model.datalog.enable, INP_GEAR1);
    // The first record follows four seconds after the change.
    wait(3700);
    // About 3.9 seconds after the change the log must still be untouched.
    EXPECT_EQ(log_file().substr(0, 4), std::string(4, '\0'));
    wait(600);
    const std::string log = log_file();
    // Recording overwrites zeros in place; the file never grows.
    ASSERT_EQ(log.size(), static_cast<std::size_t>(LOG_SIZE));
    EXPECT_EQ(log.substr(0, 4), std::string("\x03\x0a\x04\x01", 4));  // header: rate 4, timer 1
    // The first record's mark follows directly behind the header.
    EXPECT_EQ(log.substr(DLOG_HEADER_SIZE, 1), "\xff");
    EXPECT_EQ(log.substr(DLOG_HEADER_SIZE + 3, 1), std::string(1, '\0'));  // nothing after one record
    // The space left is read again within five seconds.
    wait(5000);
    // One record is a mark and a two-byte timer, so 65536 - 18 - 3 = 65515 bytes are left. At one
    // record a minute no second one comes in between.
    EXPECT_EQ(DATALOG_Remaining(), LOG_SIZE - DLOG_HEADER_SIZE - 3);
    EXPECT_EQ(remaining(), std::to_string(LOG_SIZE - DLOG_HEADER_SIZE - 3) + " bytes left");

    // While logging, the items stay as they are, and their buttons say so.
    down(FIRST_ITEM_ROW);
    // Back from row 0 to the item switched on earlier.
    ASSERT_EQ(selected(), "On");
    EXPECT_FALSE(GUI_IsButtonEnabled(objSELECTED));
    tap(BUT_ENTER);
    // The key was ignored: a change of items now would alter the layout of the records being
    // written.
    EXPECT_TRUE(logged(DLOG_TIMERS));
    tap(BUT_UP);  // "All"
    tap(BUT_ENTER);
    // Timer 2 was never selected, so it would be on if the "All" button still worked.
    EXPECT_FALSE(logged(DLOG_TIMERS + 1));

    // Switched off: the log can be erased and the items changed again.
    EMU_SetSwitch(EMU_SW_GEAR, 0);
    // The page needs a moment to notice the switch before it accepts changes again.
    wait(200);
    // Two steps up, from row 3 to the erase button in row 1.
    tap(BUT_UP);
    tap(BUT_UP);
    ASSERT_EQ(selected(), "Reset");
    tap(BUT_ENTER);
    // The whole file is zeroed at its old length, with no trace of the header or the record.
    EXPECT_EQ(log_file(), std::string(LOG_SIZE, '\0'));
    EXPECT_EQ(remaining(), "65536 bytes left");
    // Down again from row 1 to row 4, whose button must be usable now that logging is off.
    down(3);
    EXPECT_TRUE(GUI_IsButtonEnabled(objSELECTED));
    tap(BUT_ENTER);
    EXPECT_FALSE(logged(DLOG_TIMERS));
}

TEST_F(DatalogPage, SelectAllTakesTheListedItemsAndNoneClearsEveryOne)
{
    down(3);
    ASSERT_EQ(selected(), "All");
    tap(BUT_ENTER);
    // The button names what the next press will do, so after selecting all it offers "None".
    EXPECT_EQ(selected(), "None");
    const int telem_end = DLOG_TELEMETRY + TELEMETRY_GetNumTelemSrc();
    // Walks all item numbers, not just the rows: telemetry numbers between this protocol's last
    // value and DLOG_INPUTS have to stay off.
    for (int item = 0; item < DLOG_LAST; item++)
        EXPECT_EQ(logged(item), item < telem_end || item >= DLOG_INPUTS) << "item " << item;
    // The buttons of the rows shown follow.
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), "On");
    tap(BUT_UP);
    // An item the protocol cannot report, set by a file, is cleared too.
    DATALOG_ApplyMask(telem_end, 1);
    // Clearing covers the full mask, unlike selecting, so no hidden item can keep taking up space
    // in each record.
    tap(BUT_ENTER);
    EXPECT_EQ(selected(), "All");
    for (int item = 0; item < DLOG_LAST; item++)
        EXPECT_FALSE(logged(item)) << "item " << item;
}

TEST_F(DatalogPage, RateStepsThroughItsFiveValuesWithoutWrapping)
{
    down(2);
    ASSERT_EQ(selected(), "1 sec");
    // Already at the lowest rate, so the index stays 0 and does not wrap round to 60 seconds.
    tap(BUT_LEFT);
    EXPECT_EQ(Model.datalog.rate, 0);
    // The last name is there twice: the fifth press must leave the rate at index 4.
    const char *names[] = {"5 sec", "10 sec", "30 sec", "60 sec", "60 sec"};
    for (const char *name : names) {
        tap(BUT_RIGHT);
        EXPECT_EQ(selected(), name);
    }
    EXPECT_EQ(Model.datalog.rate, DLOG_NUM_RATES - 1);
}

TEST_F(DatalogPage, SwitchSelectorStepsAndPressInverts)
{
    // One step from "None" is the first input.
    tap(BUT_RIGHT);
    EXPECT_EQ(Model.datalog.enable, INP_AILERON);
    tap(BUT_ENTER);
    // Inversion is a flag beside the source number, so the input itself stays selected.
    EXPECT_EQ(Model.datalog.enable, INP_AILERON | SRC_INVERTED);
    char name[SOURCE_NAME_SIZE];
    EXPECT_EQ(selected(), INPUT_SourceName(name, INP_AILERON | SRC_INVERTED));
    tap(BUT_LEFT);
    tap(BUT_ENTER);  // no source: nothing to invert
    // The mask removes the inversion flag; what counts is that no source is selected.
    EXPECT_EQ(Model.datalog.enable & SRC_MASK, 0);
}

}  // namespace
