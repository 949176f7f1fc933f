// The load list on a scratch data directory: loading, copying and resetting
// models, templates, icons and layouts chosen from the pages.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/model_record.h"
#include "config/tx.h"
#include "gui/gui.h"
#include "model_page_fixture.h"
#include "pages/128x64x1/model_page.h"
#include "pages/128x64x1/page_storage.h"
#include "target.h"
#include "util.h"

namespace {

// Adds to the model page fixture the key sequences that lead into the list and the readers for its
// rows, its title and the files behind it.
class LoadList : public ModelPageTest {
protected:
    // A test may end with the write failure still armed. It is switched off before the base class
    // cleans up, so neither that nor the next test meets a failing write.
    void TearDown() override
    {
        ATOMIC_TestFailWritesAfter(-1);
        ModelPageTest::TearDown();
    }
    // The setup page with File set to action `action` (0 Load, 1 Copy,
    // 2 Template, 3 Reset), then ENTER.
    void file_action(int action)
    {
        // Opening the page puts the selection on the File row with action 0, so the number of
        // RIGHT presses equals the action's number.
        open(PAGEID_MODEL);
        taps(BUT_RIGHT, action);
        tap(BUT_ENTER);
    }
    // Every row's text from the selected one down, until the list wraps.
    std::vector<std::string> row_texts()
    {
        std::vector<std::string> texts;
        // The walk ends when the first text comes round again, which leaves the selection on the
        // row it started from; callers go on from there. The first text must therefore be unique
        // in the list. The limit of 40 ends the loop if the list never wraps.
        while (texts.size() < 40) {
            texts.push_back(selected());
            tap(BUT_DOWN);
            if (selected() == texts.front())
                break;
        }
        return texts;
    }
    std::string file(const std::string &name) { return read_file(data_path(name)); }
    // A heading without text becomes an empty string, because building a std::string from a null
    // pointer is undefined.
    std::string title() const
    {
        const char *text = GUI_ObjectText(objHEAD);
        return text ? text : "";
    }
};

// Replaces everything before the first newline, so the file's first line has to be its name:
// "name=Heli 450" becomes "name=Renamed" and the rest stays byte for byte the same.
std::string with_name(std::string text, const std::string &name)
{
    return text.replace(0, text.find('\n'), "name=" + name);
}

TEST_F(LoadList, OpensOnTheCurrentModelAndLoadsAnother)
{
    // Read before any key is pressed, as the reference for the check that leaving an unchanged
    // model does not rewrite its file.
    const std::string model1 = file("models/model1.ini");
    file_action(0);
    EXPECT_EQ(PAGE_GetID(), PAGEID_LOADSAVE);
    EXPECT_EQ(title(), "Press ENT to load");
    EXPECT_EQ(selected(), "1: Heli 450");
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), "2: Trainer");
    tap(BUT_ENTER);
    EXPECT_EQ(CONFIG_GetCurrentModel(), 2);
    EXPECT_STREQ(Model.name, "Trainer");
    EXPECT_EQ(Model.type, MODELTYPE_PLANE);
    EXPECT_FALSE(CONFIG_IsModelChanged());
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL) << "the list goes back";
    EXPECT_EQ(file("models/model1.ini"), model1) << "an unchanged model is not written";
    // The load also stores the new model number in tx.ini, without waiting for a later save.
    EXPECT_NE(file("tx.ini").find("current_model=2\n"), std::string::npos);
}

TEST_F(LoadList, RowsNameEveryModelFile)
{
    // A model file without a name line is listed as NONE.
    write_data("models/model4.ini", "[radio]\nprotocol=ZOZE\n");
    // Changes the name in memory only. The row of the current model shows that name, not the one
    // in its file, and is marked as unsaved.
    strlcpy(Model.name, "Heli 451", sizeof Model.name);
    file_action(0);
    const std::vector<std::string> expected = {
        "1: Heli 451 (unsaved)", "2: Trainer", "3: Quad",   "4: NONE",   "5: Model5",
        "6: Model6",             "7: Model7",  "8: Model8", "9: Model9", "10: Model10",
    };
    EXPECT_EQ(row_texts(), expected);
}

// Choosing the model that is already current must not read its file again, since that would throw
// away the unsaved name. It is not saved either: the changed mark stays and the page simply goes
// back.
TEST_F(LoadList, LoadingTheCurrentModelKeepsItsChanges)
{
    strlcpy(Model.name, "Heli 451", sizeof Model.name);
    file_action(0);
    tap(BUT_ENTER);
    EXPECT_STREQ(Model.name, "Heli 451");
    EXPECT_TRUE(CONFIG_IsModelChanged());
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
}

TEST_F(LoadList, LoadRefusedWhenTheChangedModelCannotBeSaved)
{
    const std::string model1 = file("models/model1.ini");
    strlcpy(Model.name, "Heli 451", sizeof Model.name);
    file_action(0);
    tap(BUT_DOWN);
    // Armed only now, with the list already open, so that the failure hits the save that ENTER
    // starts. With 0 not even the first write succeeds.
    ATOMIC_TestFailWritesAfter(0);
    tap(BUT_ENTER);
    EXPECT_EQ(dialog_text(), "Model not saved:\nnothing was loaded");
    // The changed model has to be saved before another one may replace it in memory. As that save
    // failed, number, name, changed mark and file must all be as they were.
    EXPECT_EQ(CONFIG_GetCurrentModel(), 1);
    EXPECT_STREQ(Model.name, "Heli 451") << "the current model is kept";
    EXPECT_TRUE(CONFIG_IsModelChanged());
    EXPECT_EQ(file("models/model1.ini"), model1) << "and so is its file";
    // The first ENTER only closes the dialog; the list below it is still open and takes the next
    // key.
    tap(BUT_ENTER);
    EXPECT_EQ(dialog_text(), "");
    EXPECT_EQ(PAGE_GetID(), PAGEID_LOADSAVE) << "the pilot may choose again";
}

// Copying from slot 1 to slot 3 makes slot 3 the current model. The name is copied along with the
// rest, so the old name of slot 3 disappears.
TEST_F(LoadList, CopyToWritesTheModelAndMakesItCurrent)
{
    const std::string model1 = file("models/model1.ini");
    file_action(1);
    EXPECT_EQ(title(), "Press ENT to copy to");
    EXPECT_EQ(selected(), "1: Heli 450");
    taps(BUT_DOWN, 2);
    EXPECT_EQ(selected(), "3: Quad");
    tap(BUT_ENTER);
    // Compared byte for byte with the source, which must itself be unchanged.
    EXPECT_EQ(file("models/model3.ini"), model1);
    EXPECT_EQ(file("models/model1.ini"), model1);
    EXPECT_EQ(CONFIG_GetCurrentModel(), 3);
    EXPECT_STREQ(Model.name, "Heli 450");
    EXPECT_FALSE(CONFIG_IsModelChanged());
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
}

// With the current slot as the target, the copy acts as a save: the model in memory, with its new
// name, goes to its own file.
TEST_F(LoadList, CopyOntoTheCurrentModelRewritesIt)
{
    const std::string model1 = file("models/model1.ini");
    strlcpy(Model.name, "Renamed", sizeof Model.name);
    file_action(1);
    EXPECT_EQ(selected(), "1: Renamed (unsaved)");
    tap(BUT_ENTER);
    // Only the name line may differ from the file as it was, so settings that were not touched
    // come through the rewrite unchanged.
    EXPECT_EQ(file("models/model1.ini"), with_name(model1, "Renamed"));
    EXPECT_EQ(CONFIG_GetCurrentModel(), 1);
    EXPECT_FALSE(CONFIG_IsModelChanged()) << "read back";
}

TEST_F(LoadList, FailedCopyKeepsTheFileAndTheModel)
{
    const std::string model3 = file("models/model3.ini");
    strlcpy(Model.name, "Renamed", sizeof Model.name);
    file_action(1);
    taps(BUT_DOWN, 2);
    // With 10 instead of 0 the failure does not come at the very first write, so it shows that a
    // write broken off midway does not damage the old file.
    ATOMIC_TestFailWritesAfter(10);
    tap(BUT_ENTER);
    EXPECT_EQ(dialog_text(), "Copy failed:\nthe old file is kept");
    EXPECT_EQ(file("models/model3.ini"), model3);
    // The switch to the new slot comes only after a successful copy. The current model is still
    // number 1 and keeps its unsaved name.
    EXPECT_EQ(CONFIG_GetCurrentModel(), 1);
    EXPECT_STREQ(Model.name, "Renamed");
}

TEST_F(LoadList, ResetWritesTheDefaultModelUnderItsSlot)
{
    // Kept to show later that the reset reads the default model but does not write to it.
    const std::string defaults = file("models/default.ini");
    file_action(3);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    // The name is made from the slot number, so a reset of slot 1 gives Model1.
    EXPECT_STREQ(Model.name, "Model1");
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED);
    EXPECT_FALSE(CONFIG_IsModelChanged()) << "saved at once";
    const std::string model1 = file("models/model1.ini");
    // The part before the first channel section. The search string begins with a newline, so the
    // cut falls on the empty line before the section and the text ends with the newline after
    // Telemetry=On.
    EXPECT_EQ(model1.substr(0, model1.find("\n[channel1]")),
              "name=Model1\n"
              "mixermode=Advanced\n"
              "type=plane\n"
              "[radio]\n"
              "protocol=ZOZE\n"
              "num_channels=8\n"
              "tx_power=150mW\n"
              "\n"
              "[protocol_opts]\n"
              "Telemetry=On\n");
    EXPECT_EQ(model1.find("[channel5]"), std::string::npos) << "the heli's channels are gone";
    EXPECT_EQ(file("models/default.ini"), defaults);
    // Has to come before the loop below, which closes the dialogs and with them the text to be
    // checked.
    EXPECT_EQ(dialog_text().find("not saved"), std::string::npos) << "no warning";
    // The number of dialogs is not fixed, so ENTER is pressed until none is open. While one is
    // open the keys go to it and not to the page.
    while (objDIALOG)
        tap(BUT_ENTER);  // the radio's dialogs as the reset model's protocol starts
    EXPECT_EQ(selected(), "Load...") << "back on the File row, its action as at every opening";
}

TEST_F(LoadList, ResetThatCannotBeSavedSaysSo)
{
    const std::string model1 = file("models/model1.ini");
    // The steps of file_action written out, because the failure must be armed after the page is
    // open and before ENTER.
    open(PAGEID_MODEL);
    taps(BUT_RIGHT, 3);
    ATOMIC_TestFailWritesAfter(10);
    tap(BUT_ENTER);
    EXPECT_EQ(dialog_text(), "Model not saved:\nthe old file is kept");
    EXPECT_EQ(file("models/model1.ini"), model1);
    // The reset has already happened in memory when the save fails. Model holds the defaults while
    // the file still has the old model, and the changed mark keeps the pending save from being
    // forgotten.
    EXPECT_STREQ(Model.name, "Model1");
    EXPECT_TRUE(CONFIG_IsModelChanged()) << "saved at the next save point";
}

TEST_F(LoadList, TemplatesAreListedByTheirTitle)
{
    // A template that has no title in its file is still listed, as NONE.
    write_data("template/zz.ini", "mixermode=Advanced\n");
    file_action(2);
    const std::vector<std::string> expected = {
        "1: Glider", "2: Heli (flybarless)", "3: Heli (standard)", "4: Aeroplane", "5: Quadcopter", "6: NONE",
    };
    EXPECT_EQ(row_texts(), expected);
}

TEST_F(LoadList, TemplateAppliedKeepsNameAndProtocol)
{
    load_model(2);
    struct Model expected = Model;
    // Reads the template straight into Model to learn which mixers it gives. The snapshot is taken
    // next, and loading model 2 again undoes the change, so that the way through the pages starts
    // from a fresh model.
    ASSERT_TRUE(CONFIG_ReadTemplate("quad.ini"));
    expected = Model;
    load_model(2);
    file_action(2);
    // Four presses from row 1 reach row 5.
    taps(BUT_DOWN, 4);
    EXPECT_EQ(selected(), "5: Quadcopter");
    tap(BUT_ENTER);
    // The mixers and the type come from the template; name and protocol, checked below, are still
    // those of model 2.
    EXPECT_EQ(std::memcmp(Model.mixers, expected.mixers, sizeof Model.mixers), 0);
    EXPECT_EQ(Model.type, MODELTYPE_MULTI);
    EXPECT_STREQ(Model.name, "Trainer");
    EXPECT_EQ(Model.protocol, PROTOCOL_ZOZE);
    EXPECT_TRUE(CONFIG_IsModelChanged()) << "saved at the next save point";
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
}

TEST_F(LoadList, TemplateGoneSinceListedIsRefused)
{
    file_action(2);
    taps(BUT_DOWN, 4);
    EXPECT_EQ(selected(), "5: Quadcopter");
    // The list is already built, so the row still shows its title, and only ENTER finds out that
    // the file has gone.
    std::filesystem::remove(data_path("template/quad.ini"));
    // A copy of the whole model, so the comparison below would notice a template that was applied
    // in part.
    const struct Model before = Model;
    tap(BUT_ENTER);
    EXPECT_EQ(dialog_text(), "Template not read:\nthe model is kept");
    EXPECT_EQ(std::memcmp(&Model, &before, sizeof Model), 0);
    tap(BUT_ENTER);
    // Closing the dialog brings the row back, and its text is looked up again, now without a file
    // to take it from.
    EXPECT_EQ(selected(), "Unknown") << "an entry that cannot be found again";
}

TEST_F(LoadList, IconChosenWithItsPreview)
{
    open(PAGEID_MODEL);
    tap(BUT_DOWN);
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), "Default");
    tap(BUT_ENTER);
    // A reference and not a copy, so each later check sees the path for the row selected at that
    // moment.
    const struct model_page &mp = pagemem.u.model_page;
    const std::vector<std::string> rows = {"Default",  "boat.bmp",  "car.bmp",   "glider.bmp",
                                           "heli.bmp", "jet.bmp",   "multi.bmp", "plane.bmp"};
    // Walking the rows ends back on Default, which the preview check after it relies on.
    EXPECT_EQ(row_texts(), rows);
    EXPECT_STREQ(mp.iconstr, "modelico/heli.bmp") << "Default previews the type's icon";
    taps(BUT_DOWN, 2);
    EXPECT_EQ(selected(), "car.bmp");
    EXPECT_STREQ(mp.iconstr, "modelico/car.bmp");
    // The image object on the screen has to follow the same path as the page's own string.
    EXPECT_STREQ(gui_objs.u.modelload.image.file, "modelico/car.bmp");
    tap(BUT_ENTER);
    // The three places show the icon differently: the model stores the path with its directory,
    // the list shows the file name and the model page the name without its extension.
    EXPECT_STREQ(Model.icon, "modelico/car.bmp");
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    EXPECT_EQ(selected(), "car");
    tap(BUT_ENTER);
    EXPECT_EQ(selected(), "car.bmp") << "the list opens on the model's icon";
    // Two rows up from car.bmp is Default again. Choosing it empties the model's icon string, and
    // the page then shows Default in place of a file name.
    taps(BUT_UP, 2);
    tap(BUT_ENTER);
    EXPECT_EQ(Model.icon[0], '\0');
    EXPECT_EQ(selected(), "Default");
}

TEST_F(LoadList, IconListScreen)
{
    // The last of the eight rows. Five fit on the screen, so the list has to scroll by three and
    // glider.bmp becomes the top row.
    std::strcpy(Model.icon, "modelico/plane.bmp");
    open(PAGEID_LOADSAVE, LOAD_ICON);
    EXPECT_EQ(selected(), "plane.bmp");
    // Reviewed by eye: the title bar; the list 71 wide with its scrollbar
    // up to x 75, scrolled to the model's icon, which is selected; the
    // preview of that icon at (75, 20).
    EXPECT_EQ(lcd_picture(), rows({
        "################################################################################################################################",
        "#...##########################....#.##.#...######.############..###############.################################################",
        "#.##.#########################.####..#.##.#######.#############.###############.################################################",
        "#.##.#...###..###...##...#####...##..#.##.######...###..#######.###..###...##...################################################",
        "#...##.##.#.#..#..###..#######.####.#..##.#######.###.##.######.##.##.#.##.#.##.################################################",
        "#.####.####..#####..###..#####.####.#..##.#######.###.##.######.##.##.#.#..#.##.################################################",
        "#.####.#####..##...##...######....#.##.##.########..##..######...##..###.#.##...################################################",
        "################################################################################################################################",
        "################################################################################################################################",
        ".......................................................................####.....................................................",
        ".......................................................................#..#.....................................................",
        "......##...#.....#..............#......................................#..#.....................................................",
        ".......#.........#..............#......................................#..#.....................................................",
        "..##...#..##...###..##..#.#.....###..##.#..###.........................#..#.....................................................",
        ".#..#..#...#..#..#.#.##.##.#....#..#.#.#.#.#..#........................#..#.....................................................",
        ".#..#..#...#..#..#.##...#....##.#..#.#.#.#.#..#........................#..#.....................................................",
        "..###.###.###..###..###.#....##.###..#...#.###.........................#..#.....................................................",
        "....#......................................#...........................#..#.....................................................",
        "..##.......................................#...........................#..#.....................................................",
        ".......................................................................#..#.....................................................",
        ".......................................................................#..#.....................................................",
        ".......................................................................#..#.....................................................",
        ".#.........##...#.....#................................................#..#.....................................................",
        ".#..........#.........#................................................#..#.....................................................",
        ".###...##...#..##.....###..##.#..###...................................#..#.....................................................",
        ".#..#.#.##..#...#.....#..#.#.#.#.#..#..................................#..#.....................................................",
        ".#..#.##....#...#..##.#..#.#.#.#.#..#..................................#..#.....................................................",
        ".#..#..###.###.###.##.###..#...#.###...................................#..#.....................................................",
        ".................................#.....................................#..#...######............................................",
        ".................................#.....................................#..#...#######.....................................##....",
        ".......................................................................#..#....#######......................#.............##....",
        ".......................................................................#..#....#######...................#######..........##....",
        ".......................................................................#..#....########.................##.....##.........##....",
        "...#.......#......#....................................................#..#....########................##.......#####.....##....",
        "...........#......#....................................................#..#.....########.........#########.....########...##....",
        "..##..##..###.....###..##.#..###.......................................#..#.....#########################################.##....",
        "...#.#.##..#......#..#.#.#.#.#..#......................................#..#.....############################################....",
        "...#.##....#.#.##.#..#.#.#.#.#..#......................................#..#.....############################################....",
        "...#..###...#..##.###..#...#.###.......................................#..#.....############################################....",
        ".#.#.........................#.........................................#..#...........###################################.##....",
        "..#..........................#.........................................#..#.......###............######################...##....",
        ".......................................................................#..#.......###................##......########.....##....",
        ".......................................................................#..#.......###................##...................##....",
        ".......................................................................#..#.........................##....................##....",
        "............##...#....#.....#..........................................#..#.........................##....................##....",
        ".............#...#..........#..........................................#..#.........................##....................##....",
        ".##.#..#..#..#..###..##.....###..##.#..###.............................#..#.........................##....................##....",
        ".#.#.#.#..#..#...#....#.....#..#.#.#.#.#..#............................#..#.......................###...........................",
        ".#.#.#.#..#..#...#.#..#..##.#..#.#.#.#.#..#............................#..#......................#####..........................",
        ".#...#..###.###...#..###.##.###..#...#.###.............................#..#......................##.##..........................",
        ".......................................#...............................#..#......................#####..........................",
        ".......................................#...............................#..#.......................###...........................",
        ".......................................................................#..#.....................................................",
        "########################################################################..#.....................................................",
        "########################################################################..#.....................................................",
        "######..####################.###########################################..#.....................................................",
        "#######.####################.###########################################..#.....................................................",
        "#...###.###...#...###..#####...##..#.##...##############################..#.....................................................",
        "#.##.##.##.##.#.##.#.#..####.##.#.#.#.#.##.################################.....................................................",
        "#.##.##.##.##.#.##.#..###..#.##.#.#.#.#.##.################################.....................................................",
        "#...##...##...#.##.##...#..#...##.###.#...#################################.....................................................",
        "#.#####################################.###################################.....................................................",
        "#.#####################################.###################################.....................................................",
        ".......................................................................####.....................................................",
    }));
}

TEST_F(LoadList, LayoutsThenModelsAndTheirLayoutApplied)
{
    load_model(2);
    // Reads the two layouts directly into Model and keeps a copy of each for comparison. The
    // second comes from a model's file, which serves as a layout source too. Loading model 2 again
    // afterwards removes both from memory.
    ASSERT_TRUE(CONFIG_ReadLayout("layout/bars.ini"));
    const PageCfg2 bars = Model.pagecfg2;
    ASSERT_TRUE(CONFIG_ReadLayout("models/model1.ini"));
    const PageCfg2 heli = Model.pagecfg2;
    load_model(2);
    open(PAGEID_LOADSAVE, LOAD_LAYOUT);
    EXPECT_EQ(selected(), "2: default") << "opens on the default layout";
    // Moves from the default layout, row 2, up to row 1, so that the walk begins at the top and
    // its result can be compared in list order.
    tap(BUT_UP);
    // Layout files come first, then the models, marked (M) and numbered from 1 again; a number
    // alone therefore does not identify a row.
    const std::vector<std::string> expected = {
        "1: bars",           "2: default",         "3: heli",          "1: Heli 450(M)",
        "2: Trainer(M)",     "3: Quad(M)",         "4: Model4(M)",     "5: Model5(M)",
        "6: Model6(M)",      "7: Model7(M)",       "8: Model8(M)",     "9: Model9(M)",
        "10: Model10(M)",
    };
    EXPECT_EQ(row_texts(), expected);
    // The walk has ended on its first row, so this applies "1: bars".
    tap(BUT_ENTER);
    EXPECT_EQ(std::memcmp(&Model.pagecfg2, &bars, sizeof bars), 0);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN) << "pushed from the main page, it goes back there";
    open(PAGEID_LOADSAVE, LOAD_LAYOUT);
    // The list opens on row 2 again, and two presses pass "3: heli" and reach the first model.
    taps(BUT_DOWN, 2);
    EXPECT_EQ(selected(), "1: Heli 450(M)");
    tap(BUT_ENTER);
    // Model 2 now has the page layout stored with model 1.
    EXPECT_EQ(std::memcmp(&Model.pagecfg2, &heli, sizeof heli), 0);
}

TEST_F(LoadList, LayoutThatCannotBeReadLeavesTheOldOne)
{
    open(PAGEID_LOADSAVE, LOAD_LAYOUT);
    // Taken before any attempt, and both cases are compared with it, so a failed read in the first
    // could not hide behind the second.
    const PageCfg2 before = Model.pagecfg2;
    struct Case {
        const char *file;
        const char *text;  // null: removed
    };
    // One that vanished since the list was made, one that is no file.
    const Case cases[] = {{"layout/heli.ini", nullptr}, {"layout/heli.ini/x", "[gui-128x64]\n"}};
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), "3: heli");
    for (const Case &c : cases) {
        if (c.text)
            write_data(c.file, c.text);
        else
            std::filesystem::remove(data_path(c.file));
        tap(BUT_ENTER);
        EXPECT_EQ(dialog_text(), "Layout not read:\nthe old one is kept") << (c.text ? c.text : "removed");
        EXPECT_EQ(std::memcmp(&Model.pagecfg2, &before, sizeof before), 0);
        // Closes the dialog. The list stays open with the same row selected, so the next case can
        // press ENTER at once.
        tap(BUT_ENTER);
        EXPECT_EQ(PAGE_GetID(), PAGEID_LOADSAVE);
    }
}

}  // namespace
