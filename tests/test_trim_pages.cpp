// The trim list and the trim editor: their rows and selectors, the
// buttons the transmitter leaves out, and a saved trim moving by its new
// buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "buttons.h"
#include "config/model_record.h"
#include "config/tx.h"
#include "gui/gui.h"
#include "inputs.h"
#include "page_fixture.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/trim_page.h"
#include "trims.h"

namespace {

// Opens the trim list on its first row before each test. The tests then work the pages through
// button presses and read the result in three places: the text of the GUI objects, the editor's
// working copy in the page memory, and the model itself.
class TrimPages : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        start();
        PAGE_PushByID(PAGEID_TRIM, 0);
        wait(100);
    }
    static std::string text(guiObject_t *obj)
    {
        // An object may have no text; an empty string then stands in, as building a std::string
        // from a null pointer is undefined.
        const char *t = GUI_ObjectText(obj);
        return t ? t : "";
    }
    static std::string selected() { return text(objSELECTED); }
    void down(int n)
    {
        for (int i = 0; i < n; i++)
            tap(BUT_DOWN);
    }
    // Opens the editor of trim `index` from its list row.
    void edit(int index)
    {
        // A list row has two selectable items, the input and the step, so row 1 is two presses
        // down. The selection must still be on the first row when this is called.
        down(2 * index);
        tap(BUT_ENTER);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(PAGE_GetID(), PAGEID_TRIMEDIT);
    }
    // The copy the editor works on. Changes appear here at once and reach Model.trims only with
    // Save.
    static struct Trim &edited() { return pagemem.u.trim_page.trim; }
};

// The model's first trims are on the sticks; the transmitter is in mode 2.
TEST_F(TrimPages, ListShowsEachTrimsInputStepAndPositiveButton)
{
    // The texts below rest on these two facts: the trim stores the physical stick LEFT_V, and mode
    // 2 is what makes the page call it THR.
    ASSERT_EQ(Transmitter.mode, MODE_2);
    ASSERT_EQ(Model.trims[0].src, 2);  // LEFT_V
    EXPECT_EQ(text(&gui_objs.u.trim.src[0].header), "THR");
    EXPECT_EQ(text(&gui_objs.u.trim.pos[0].header), "TRIMLV+");
    EXPECT_EQ(text(&gui_objs.u.trim.src[3].header), "AIL");
    EXPECT_EQ(text(&gui_objs.u.trim.src[4].header), "None");
    EXPECT_EQ(selected(), "THR");
    // The headings in the title bar; the first row's input button selected.
    EXPECT_EQ(lcd_picture(0, 0, 128, 20), rows({
        "################################################################################################################################",
        "#...#################.##################..###.#############################################...#######.##########################",
        "##.##################.#################.##.##.##############################################.######################.############",
        "##.##...##...##.##.#...#################.###...###..##...###################################.##...##..##.#.########.############",
        "##.##.##.#.##.#.##.##.###################.###.###.#..#.##.##################################.##.##.##.##....#####.....##########",
        "##.##.##.#.##.#.##.##.#################.##.##.###..###.##.##################################.##.#####.##.##.#######.############",
        "#...#.##.#...###...###..################..####..##..##...###################################.##.####...#.##.#######.############",
        "##########.###########################################.#########################################################################",
        "################################################################################################################################",
        "..#################################.........................................................................................####",
        ".###################################........................................................................................####",
        "###########.....#.##.#...############......#.....#.........................................###.##..###.#.#.#...#.#..#.......####",
        "#############.###.##.#.##.###########...#.#.#...##.....................................#....#..#.#..#..###.#...#.#..#.......####",
        "#############.###....#.##.###########..#..###....#......................................#...#..##...#..###.#...#.#.###......####",
        "#############.###.##.#...############.#...#.#....#.......................................#..#..#.#..#..#.#.#...###..#.......####",
        "#############.###.##.#.##.###########..#...#..#.###.....................................#...#..#.#.###.#.#.###..#...#.......#..#",
        "#############.###.##.#.##.###########...#..............................................#....................................#..#",
        ".###################################........................................................................................#..#",
        "..#################################.........................................................................................#..#",
        "............................................................................................................................#..#",
    }));
    // The step of the row, one to the right.
    tap(BUT_DOWN);
    const u8 before = Model.trims[0].step;
    tap(BUT_RIGHT);
    // The expected step comes from the page's own step function, so this checks that the key
    // reaches the first trim's step; the values themselves are checked in the next test.
    EXPECT_EQ(Model.trims[0].step, TRIMPAGE_StepStep(before, 1));
}

TEST_F(TrimPages, StepSelectorRunsThroughTheSwitchModesThenTheSteps)
{
    struct Case {
        u8 from;
        // The sign chooses the button; 2 means RIGHT held long enough for one long-press step.
        int dir;
        u8 to;
        const char *shown;
    };
    // After the switch modes a step counts tenths up to 99, which is 9.9, and whole numbers from
    // 100, which is 10, so 190 is 100. Held from Toggle, five places on are Momentary, 3 Pos, 0.1,
    // 0.2 and 0.3. From 188 only two places are left, and the held step stops at the end.
    const Case cases[] = {
        {TRIM_ONOFF, -1, TRIM_ONOFF, "On/Off"},  // the first: no wrap
        {TRIM_ONOFF, 1, TRIM_TOGGLE, "Toggle"},
        {TRIM_TOGGLE, 1, TRIM_MOMENTARY, "Momentary"},
        {TRIM_MOMENTARY, 1, TRIM_3POS, "3 Pos"},
        {TRIM_3POS, 1, 1, "0.1"},
        {1, -1, TRIM_3POS, "3 Pos"},
        {TRIM_TOGGLE, 2, 3, "0.3"},  // held: five at a time
        {98, 1, 99, "9.9"},
        {99, 1, 100, "10"},
        {100, -1, 99, "9.9"},
        {189, 1, 190, "100"},
        {190, 1, 190, "100"},  // the last: no wrap
        {188, 2, 190, "100"},
    };
    for (const Case &c : cases) {
        Model.trims[0].step = c.from;
        // The page is opened again after the model was changed behind its back, so the selector
        // starts from the new step. Opening it also moves the selection, which is why the step is
        // selected afterwards.
        PAGE_ChangeByID(PAGEID_TRIM, 0);
        GUI_SetSelected(&gui_objs.u.trim.step[0].header);
        if (c.dir == 2)
            hold(BUT_RIGHT, 550);  // one long-press step
        else
            tap(c.dir > 0 ? BUT_RIGHT : BUT_LEFT);
        EXPECT_EQ(Model.trims[0].step, c.to) << "from " << int{c.from} << " dir " << c.dir;
        EXPECT_EQ(selected(), c.shown) << "from " << int{c.from} << " dir " << c.dir;
    }
}

TEST_F(TrimPages, EditorSaveWritesTheTrimAndItsNewButtonMovesIt)
{
    edit(0);
    EXPECT_EQ(pagemem.u.trim_page.index, 0);
    EXPECT_EQ(selected(), "THR");
    // Items below the input: two presses reach "Trim -", three "Trim +" and four "Switch".
    down(3);  // "Trim +"
    ASSERT_EQ(selected(), "TRIMLV+");
    // To TRIM_L+, the first button no trim of the model uses.
    for (int b = BUT_TRIM_LV_POS; b < BUT_TRIM_L_POS; b++)
        tap(BUT_RIGHT);
    EXPECT_EQ(edited().pos, BUT_TRIM_L_POS);
    EXPECT_EQ(selected(), "TRIM_L+");
    EXPECT_EQ(Model.trims[0].pos, BUT_TRIM_LV_POS);  // not saved yet

    // The new button does nothing before Save.
    const s8 centre = *MIXER_GetTrim(0);
    tap(BUT_TRIM_L_POS);
    EXPECT_EQ(*MIXER_GetTrim(0), centre);

    // Selects Save directly, so the test does not depend on how many rows lie between.
    GUI_SetSelected(&gui_objs.u.trim2.save.header);
    tap(BUT_ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TRIM);
    EXPECT_EQ(Model.trims[0].pos, BUT_TRIM_L_POS);
    EXPECT_EQ(text(&gui_objs.u.trim.pos[0].header), "TRIM_L+");
    tap(BUT_TRIM_L_POS);
    EXPECT_GT(*MIXER_GetTrim(0), centre);
}

TEST_F(TrimPages, EditorExitLeavesTheTrimAsItWas)
{
    const struct Trim before = Model.trims[1];
    edit(1);
    // Steps right on one row after another, so that the working copy has changed in several fields
    // by the time EXIT throws it away.
    for (int row = 0; row < TRIM_EDIT_ROWS; row++) {
        tap(BUT_RIGHT);
        tap(BUT_DOWN);
    }
    tap(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TRIM);
    // A comparison of the whole struct also covers fields that the test does not name.
    EXPECT_EQ(std::memcmp(&Model.trims[1], &before, sizeof before), 0);
    // The list comes back on the row of the trim edited.
    EXPECT_EQ(objSELECTED, &gui_objs.u.trim.src[1].header);
}

TEST_F(TrimPages, EditorShowsAndStoresSticksThroughTheStickMode)
{
    // The stick is stored as a physical one and only shown by its function in the current mode.
    // The displayed name and the stored number are therefore checked separately.
    edit(0);
    tap(BUT_RIGHT);  // THR -> RUD: the same stick in every mode
    EXPECT_EQ(edited().src, INP_RUDDER);
    tap(BUT_LEFT);
    tap(BUT_LEFT);  // THR -> ELE, which in mode 2 is the right stick's vertical
    EXPECT_EQ(selected(), "ELE");
    EXPECT_EQ(edited().src, 3);  // RIGHT_V
    down(4);  // "Switch": each switch once
    ASSERT_EQ(selected(), "None");
    tap(BUT_RIGHT);
    tap(BUT_RIGHT);
    // Two presses from None must land where two single steps of the switch list land, starting at
    // 0.
    EXPECT_EQ(edited().sw, INPUT_SelectAbbrevSource(INPUT_SelectAbbrevSource(0, 1), 1));
}

TEST_F(TrimPages, ButtonSelectorSkipsIgnoredButtonsAndStopsWhereNoneIsLeft)
{
    // Enter and Exit lie past Up in the button order, so leaving them out takes away the end of
    // the list.
    const u32 ends = BUTTON_Bit(BUT_ENTER) | BUTTON_Bit(BUT_EXIT);
    u32 all = 0;
    for (unsigned b = 1; b < BUT_LAST; b++)
        all |= BUTTON_Bit(b);
    struct Case {
        u32 ignored;
        u8 from;
        int dir;
        u8 to;
    };
    // A step passes over ignored buttons in its direction; if none is left there, the start is
    // kept. Stepping back from Exit passes Enter and gives Up, even though Exit itself is ignored.
    // With the first trim button ignored, a step from None gives the second. With only Left
    // allowed, a step from None goes straight to it.
    const Case cases[] = {
        {0, BUT_EXIT, 1, BUT_EXIT},
        {0, BUT_NONE, -1, BUT_NONE},
        {ends, BUT_UP, 1, BUT_UP},  // everything past UP is left out
        {ends, BUT_UP, 2, BUT_UP},
        {ends, BUT_EXIT, -1, BUT_UP},
        {BUTTON_Bit(BUT_TRIM_LV_NEG), BUT_NONE, 1, BUT_TRIM_LV_POS},
        {BUTTON_Bit(BUT_TRIM_LV_NEG) | BUTTON_Bit(BUT_TRIM_LV_POS), BUT_TRIM_RV_NEG, -1, BUT_NONE},
        {all, BUT_NONE, 1, BUT_NONE},
        {all & ~BUTTON_Bit(BUT_LEFT), BUT_NONE, 1, BUT_LEFT},
    };
    for (const Case &c : cases) {
        Transmitter.ignore_buttons = c.ignored;
        EXPECT_EQ(TRIMPAGE_StepButton(c.from, c.dir), c.to)
            << "ignored " << c.ignored << " from " << int{c.from} << " dir " << c.dir;
    }
    // On the page: the editor stays responsive and keeps the last button.
    Transmitter.ignore_buttons = ends;
    // The ignored buttons are set before the editor opens. Enter still has to open it: the setting
    // narrows what the selector offers, not which keys work the page.
    edit(0);
    down(2);  // "Trim -"
    // Twenty presses carry the selector to Up, where it must stay instead of moving on to Enter or
    // Exit or going round to the start.
    for (int i = 0; i < 20; i++)
        tap(BUT_RIGHT);
    EXPECT_EQ(edited().neg, BUT_UP);
    EXPECT_EQ(selected(), "Up");
}

}  // namespace
