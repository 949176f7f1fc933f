// The voice configuration page: which clip each switch position, knob,
// timer, telemetry alarm and channel speaks, with and without a player.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "buttons.h"
#include "config/model.h"
#include "config/model_record.h"
#include "config/voice.h"
#include "gui/gui.h"
#include "heard.h"
#include "inputs.h"
#include "page_fixture.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/voice_page.h"

namespace {

// Drives the page through buttons and compares what the GUI objects show with what lands in
// Model.voice. The order in the tests matters: data files are rewritten first, then start() runs
// the program with them, then open() brings up the page.
class VoicePage : public PageTest {
protected:
    // A voice player fitted, as a pilot would write it into hardware.ini.
    void fit_player()
    {
        // The line goes in front of the existing text, so it stands before any section that text
        // may open.
        write_data("hardware.ini", "voice=dfplayer\n" + read_file(data_path("hardware.ini")));
    }
    void open()
    {
        // The wait gives the program time to bring up the page before a test looks at its objects.
        PAGE_PushByID(PAGEID_VOICECFG, 0);
        wait(100);
    }
    static std::string text(guiObject_t *obj)
    {
        // An object without text gives a null pointer, which std::string must not be built from.
        const char *t = GUI_ObjectText(obj);
        return t ? t : "";
    }
    static std::string selected() { return text(objSELECTED); }
    static guiScrollable_t *list() { return &gui_objs.u.voiceconfig.scrollable; }
    // Selects the clip of `row` and gives its slot among the rows shown.
    static int show_row(int row)
    {
        // The row is scrolled into view first, since the page has objects for the rows on screen
        // rather than for the whole list. The slot can be worked out only after that: with row 50
        // at the top, row 53 is slot 3.
        guiObject_t *obj = GUI_ShowScrollableRowCol(list(), row, 0);
        EXPECT_NE(obj, nullptr);
        GUI_SetSelected(obj);
        return row - GUI_ScrollableCurrentRow(list());
    }
    // Also leaves the clip of that row selected, which callers use: the next tap changes it.
    static std::string name_of_row(int row)
    {
        return text(&gui_objs.u.voiceconfig.name[show_row(row)].header);
    }
};

// No fit_player() here. The text has to be the sole object on the page, hence the check that
// nothing follows the head of the list.
TEST_F(VoicePage, WithoutAPlayerOnlyTheReasonIsShown)
{
    start();
    open();
    ASSERT_NE(objHEAD, nullptr);
    EXPECT_EQ(objHEAD->next, nullptr);
    EXPECT_EQ(text(objHEAD), "External voice\ncurrently not\navailable");
    EXPECT_EQ(objHEAD->box.x, 20);
    EXPECT_EQ(objHEAD->box.y, 10);
}

// Takes the first and last row of each group, where a wrong offset would show. Switches fill rows
// 0 to 13, the two knobs 14 to 17 with down before up, timers 18 to 21, telemetry 22 to 27, and
// channels start at 28, so mixer[15] is row 43.
TEST_F(VoicePage, RowsNameEverySwitchPositionKnobTimerAlarmAndChannel)
{
    fit_player();
    start();
    open();
    ASSERT_EQ(list()->item_count, VOICE_ROWS);
    // One buffer serves all the names; each Row copies its text into a std::string before the next
    // call overwrites it.
    char name[SOURCE_NAME_SIZE];
    struct Row {
        int row;
        std::string name;
        // The place in the model that a change on this row must reach.
        u16 *cell;
    };
    const Row rows_seen[] = {
        {0, INPUT_SourceNameReal(name, INP_RUD_DR0), &Model.voice.switches[0].music},
        {13, INPUT_SourceNameReal(name, INP_FMOD2), &Model.voice.switches[13].music},
        {14, std::string(INPUT_SourceNameReal(name, INP_AUX4)) + " down", &Model.voice.aux[0].music},
        {17, std::string(INPUT_SourceNameReal(name, INP_AUX5)) + " up", &Model.voice.aux[3].music},
        {18, "Timer 1", &Model.voice.timer[0].music},
        {21, "Timer 4", &Model.voice.timer[3].music},
        {22, "Telem 1", &Model.voice.telemetry[0].music},
        {27, "Telem 6", &Model.voice.telemetry[5].music},
        {28, "Ch1", &Model.voice.mixer[0].music},
        {43, "Ch16", &Model.voice.mixer[15].music},
        {53, INPUT_SourceNameReal(name, LAST_CHANNEL_SRC), &Model.voice.mixer[NUM_CHANNELS - 1].music},
    };
    for (const Row &r : rows_seen) {
        EXPECT_EQ(name_of_row(r.row), r.name) << "row " << r.row;
        // One step right from no clip must store the first custom position, which also proves that
        // the row is tied to the right cell.
        tap(BUT_RIGHT);
        EXPECT_EQ(*r.cell, CUSTOM_ALARM_ID) << "row " << r.row;
    }
}

// The model stores 0 for no clip, otherwise a position in voice_map, while the page shows a number
// counted from 1. Shown number n is therefore stored as CUSTOM_ALARM_ID - 1 + n.
TEST_F(VoicePage, ClipSelectorStepsFromNoneThroughTheUserClipsAndBack)
{
    fit_player();
    // More clips of the pilot's own than one long step.
    std::string voices = read_file(data_path("media/voice.ini"));
    // Keys from 300 up are too high for [global], so these lines rely on the file ending inside
    // its [custom] section.
    for (int clip = 300; clip < 310; clip++)
        voices += std::to_string(clip) + "=My clip " + std::to_string(clip) + ",500\n";
    write_data("media/voice.ini", voices);
    start();
    open();
    // Custom clips take the positions from CUSTOM_ALARM_ID to the end of the map, so the
    // difference is their number.
    const int clips = voice_map_entries - CUSTOM_ALARM_ID;
    // With ten clips or fewer, a step of ten would stop at the last clip and its size could not be
    // told.
    ASSERT_GT(clips, 10);
    EXPECT_EQ(selected(), "None");
    EXPECT_EQ(text(&gui_objs.u.voiceconfig.label[0].header), "");
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "1");
    EXPECT_EQ(Model.voice.switches[0].music, CUSTOM_ALARM_ID);
    EXPECT_EQ(text(&gui_objs.u.voiceconfig.label[0].header), voice_map[CUSTOM_ALARM_ID].label);
    // The switch's name, its clip chosen, and the clip's label below.
    EXPECT_EQ(lcd_picture(0, 9, 128, 22), rows({
        "..........................................................###########################################################.......####",
        "..........................................................###########################################################.......####",
        ".###..#..#.###......###..###....##........................#############################.#############################.......####",
        ".#..#.#..#.#..#.....#..#.#..#..#..#......................#############################..##############################......####",
        ".#..#.#..#.#..#.....#..#.#..#..#..#.....................#.#############################.#############################.#.....####",
        ".###..#..#.#..#.....#..#.###...#..#....................#..#############################.#############################..#....####",
        ".#..#.#..#.#..#.....#..#.#..#..#..#.....................#.#############################.#############################.#.....#..#",
        ".#..#..##..###......###..#..#...##.......................#############################...#############################......#..#",
        "..........................................................###########################################################.......#..#",
        "..........................................................###########################################################.......#..#",
        "............................................................................................................................#..#",
        "............................................................................................................................#..#",
        "............................................................................................................................#..#",
        "..##........................................................................................................................#..#",
        ".#....#...##.#.#....#.#.##..................................................................................................#..#",
        ".#.#.#.#.#.#.##.....#.#.#.#.................................................................................................#..#",
        ".#.#.##..#.#.#......#.#.##..................................................................................................#..#",
        "..##..##..##.#.......##.#...................................................................................................#..#",
        "........................#...................................................................................................#..#",
        "............................................................................................................................#..#",
        "............................................................................................................................#..#",
        "............................................................................................................................#..#",
    }));
    // Left from clip 1 is no clip.
    tap(BUT_LEFT);
    EXPECT_EQ(selected(), "None");
    EXPECT_EQ(Model.voice.switches[0].music, 0);
    EXPECT_EQ(text(&gui_objs.u.voiceconfig.label[0].header), "");
    // Another step left stays at no clip and does not wrap round to the last one.
    tap(BUT_LEFT);
    EXPECT_EQ(Model.voice.switches[0].music, 0);
    // Held, ten clips a step; the last clip is the end.
    hold(BUT_RIGHT, 550);
    // The hold is long enough for a single long step, from none to the clip shown as 10.
    EXPECT_EQ(Model.voice.switches[0].music, CUSTOM_ALARM_ID - 1 + 10);
    // Starting from clip 10, this many taps is ten more than needed, so the selector must stop at
    // the end instead of wrapping.
    for (int i = 0; i < clips; i++)
        tap(BUT_RIGHT);
    EXPECT_EQ(Model.voice.switches[0].music, CUSTOM_ALARM_ID - 1 + clips);
    EXPECT_EQ(selected(), std::to_string(clips));
}

TEST_F(VoicePage, PressingPlaysTheClipChosen)
{
    fit_player();
    start();
    open();
    // Listening starts after the page is open, so the list holds what the presses below ask for.
    HEARD_ListenAsked();
    tap(BUT_ENTER);  // "None": nothing to play
    EXPECT_TRUE(HEARD_Clips().empty());
    tap(BUT_RIGHT);
    tap(BUT_RIGHT);
    tap(BUT_ENTER);
    // Exactly one clip, although the selector was turned twice: choosing a clip does not play it,
    // pressing does.
    ASSERT_EQ(HEARD_Clips().size(), 1u);
    // Two steps from none choose the clip shown as 2, which is one position past CUSTOM_ALARM_ID.
    EXPECT_EQ(HEARD_Clips()[0], CUSTOM_ALARM_ID + 1);
}

// However many channels a model file asks for, the page has the transmitter's
// output and virtual channels and writes nothing past them.
TEST_F(VoicePage, ChannelCountFromAFileDoesNotStretchTheChannelRows)
{
    fit_player();
    const std::string model = read_file(data_path("models/model1.ini"));
    // Has to be written before start(), which loads the model; the check after it shows the count
    // limited on loading.
    write_data("models/model1.ini", std::regex_replace(model, std::regex("num_channels=\\d+"), "num_channels=40"));
    start();
    EXPECT_EQ(Model.num_channels, NUM_OUT_CHANNELS);
    // The count is now set in memory, past the limit applied on loading, so the page itself must
    // cope with 255.
    for (const u8 channels : {u8{NUM_OUT_CHANNELS}, u8{255}}) {
        Model.num_channels = channels;
        // A copy of all voice settings, used to spot stray writes and to put the model back after
        // each pass.
        const struct Voice before = Model.voice;
        open();
        EXPECT_EQ(list()->item_count, VOICE_ROWS);
        // The last row belongs to the last channel, whatever the count in the model says.
        show_row(VOICE_ROWS - 1);
        tap(BUT_RIGHT);
        // The sum holds because this channel starts with no clip: 0 plus CUSTOM_ALARM_ID is the
        // first custom clip.
        EXPECT_EQ(Model.voice.mixer[NUM_CHANNELS - 1].music, before.mixer[NUM_CHANNELS - 1].music + CUSTOM_ALARM_ID);
        // A channel index that ran too far could spill into other arrays of the same struct, so
        // these must be byte for byte as before.
        EXPECT_EQ(std::memcmp(Model.voice.buttons, before.buttons, sizeof before.buttons), 0);
        EXPECT_EQ(std::memcmp(Model.voice.aux, before.aux, sizeof before.aux), 0);
        // Without this the second pass would start from a chosen clip and step by one. The page is
        // then left, so that open() pushes it afresh.
        Model.voice = before;
        tap(BUT_EXIT);
    }
}

}  // namespace
