// The advanced mixer pages driven by the buttons: the channel list and its
// reorder, the template editor, the curve editor and the limits editor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "buttons.h"
#include "config/display.h"
#include "config/model_record.h"
#include "gui/gui.h"
#include "inputs.h"
#include "mixer.h"
#include "page_fixture.h"
#include "pages/128x64x1/mixer_page.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"

namespace {

// Five outputs, no protocol channel map: channels are named by their source.
constexpr const char *MODEL = R"(name=Mixtest
mixermode=Advanced
type=plane
[radio]
protocol=None
num_channels=5

[channel1]
template=simple
[mixer]
src=ELE
dest=Ch1

[channel2]
reverse=1
min=-110
template=expo_dr
[mixer]
src=AIL
dest=Ch2
curvetype=expo
points=20,20

[channel3]
template=complex
[mixer]
src=THR
dest=Ch3
scalar=50
[mixer]
src=RUD
dest=Ch3
offset=10
curvetype=5point
points=-100,-50,0,50,100

[channel4]
template=cyclic1

[channel5]
)";

class MixerPages : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        write_data("models/model1.ini", MODEL);
        start();
        PAGE_PushByID(PAGEID_MIXER, 0);
        wait(100);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MIXER);
    }
    static std::string text(guiObject_t *obj)
    {
        const char *t = GUI_ObjectText(obj);
        return t ? t : "";
    }
    static std::string selected() { return text(objSELECTED); }
    void press(unsigned button, int n)
    {
        for (int i = 0; i < n; i++)
            tap(button);
    }
    // The list's rows have the name and the template button; the template
    // editor of row `row` opens from its button.
    void open_template(int row)
    {
        press(BUT_DOWN, 2 * row + 1);
        tap(BUT_ENTER);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MIXTEMPL);
    }
    // From the template selector in the title to the n-th row's selector.
    void to_body_row(int n)
    {
        // Title: template selector, Save; then the rows.
        press(BUT_DOWN, 2 + n);
    }
    static struct mixer_page &buf() { return pagemem.u.mixer_page; }
    static int mixers_of(int ch, Mixer *out)
    {
        return MIXER_GetMixers(ch, out, 10);
    }
    static std::string source_name(unsigned src)
    {
        char name[30];
        return INPUT_SourceName(name, src);
    }
};

TEST_F(MixerPages, ListShowsNameTemplateAndFirstSourceOfEachChannel)
{
    auto &g = gui_objs.u.mixer;
    struct Row {
        int relrow;
        const char *name, *tmpl, *src;
    };
    // Channel 2 is reversed; channel 4 has no mixer; the virtual channels
    // follow the four outputs.
    const Row table[] = {{0, "Ch1", "Simple", "ELE"},
                         {1, "!Ch2", "Expo&DR", "AIL"},
                         {2, "Ch3", "Complex", "THR"},
                         {3, "Ch4", "Cyclic1", ""},
                         {4, "Ch5", "None", ""}};
    for (const Row &r : table) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(text(&g.name[r.relrow].header), r.name);
        EXPECT_EQ(text(&g.tmpl[r.relrow].header), r.tmpl);
        EXPECT_EQ(text(&g.src[r.relrow].header), r.src);
    }
    // The first row: the name and template buttons, the source label.
    EXPECT_EQ(lcd_picture(0, 9, 128, 10), rows({
        "..###############################.....##########################################............................................####",
        ".#################################...#..........................................#...........................................####",
        "###########..##.######.############.#.........##...#.............##..............#...................####.#....####.........####",
        "##########.##.#.#####..############.#........#..#.................#..............#...................#....#....#............####",
        "##########.####...####.############.#.........#...##..##.#..###...#...##.........#...................###..#....###..........####",
        "##########.####.##.###.############.#..........#...#..#.#.#.#..#..#..#.##........#...................#....#....#............####",
        "##########.##.#.##.###.############.#........#..#..#..#.#.#.#..#..#..##..........#...................#....#....#............#..#",
        "###########..##.##.##...###########.#.........##..###.#...#.###..###..###........#...................####.####.####.........#..#",
        ".#################################...#......................#...................#...........................................#..#",
        "..###############################.....##########################################............................................#..#",
    }));
    press(BUT_DOWN, 2 * 5);
    EXPECT_EQ(selected(), "Virt1");
}

// Channel names: the cyclic roles of a helicopter, the protocol's roles
// with "!" when reversed, else the source name.
TEST_F(MixerPages, ChannelNamesFollowModelTypeProtocolMapAndReverse)
{
    struct Case {
        ModelType type;
        Protocols protocol;
        u8 ch3_template;
        int ch;
        const char *name;
    };
    const Case table[] = {
        {MODELTYPE_PLANE, PROTOCOL_DSMX, MIXERTEMPLATE_SIMPLE, 1, "!2-AIL"},   // reversed, mapped
        {MODELTYPE_PLANE, PROTOCOL_DSMX, MIXERTEMPLATE_SIMPLE, 0, "1-THR"},
        {MODELTYPE_PLANE, PROTOCOL_DSMX, MIXERTEMPLATE_SIMPLE, 5, "Ch6"},     // past the map
        {MODELTYPE_PLANE, PROTOCOL_NONE, MIXERTEMPLATE_SIMPLE, 1, "!Ch2"},
        {MODELTYPE_PLANE, PROTOCOL_NONE, MIXERTEMPLATE_CYC1, 16, "Virt1"},    // cyclic needs a helicopter
        {MODELTYPE_HELI, PROTOCOL_NONE, MIXERTEMPLATE_CYC1, 17, "CYC-ELE"},
        {MODELTYPE_HELI, PROTOCOL_NONE, MIXERTEMPLATE_SIMPLE, 17, "Virt2"},   // no cyclic channel
        {MODELTYPE_HELI, PROTOCOL_NONE, MIXERTEMPLATE_CYC2, 19, "Virt4"},     // only the first three
    };
    Model.templates[3] = MIXERTEMPLATE_NONE;
    for (const Case &c : table) {
        SCOPED_TRACE(c.name);
        Model.type = c.type;
        Model.protocol = c.protocol;
        Model.templates[2] = c.ch3_template;
        EXPECT_STREQ(MIXPAGE_ChanNameProtoCB(nullptr, reinterpret_cast<const void *>(intptr_t{c.ch})), c.name);
    }
    EXPECT_STREQ(MIXPAGE_ChannelNameCB(nullptr, reinterpret_cast<const void *>(intptr_t{1})), "Ch2");
}

TEST_F(MixerPages, ChoosingSimpleOnAChannelWithoutMixersStoresOneMixerOnSave)
{
    open_template(4);
    EXPECT_EQ(selected(), "None");
    tap(BUT_RIGHT);  // None -> Simple
    EXPECT_EQ(buf().cur_template, MIXERTEMPLATE_SIMPLE);
    to_body_row(0);  // Src
    EXPECT_EQ(selected(), "None");
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), source_name(1));
    Mixer m[10];
    EXPECT_EQ(mixers_of(4, m), 0);  // nothing reaches the model before the save
    tap(BUT_UP);                    // to Save
    EXPECT_EQ(selected(), "Save");
    tap(BUT_ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MIXER);
    EXPECT_EQ(Model.templates[4], MIXERTEMPLATE_SIMPLE);
    ASSERT_EQ(mixers_of(4, m), 1);
    EXPECT_EQ(m[0].src, 1);
    EXPECT_EQ(m[0].dest, 4);
    EXPECT_EQ(m[0].scalar, 100);
    EXPECT_EQ(m[0].offset, 0);
    EXPECT_EQ(m[0].sw, 0);
    EXPECT_EQ(MIXER_MUX(m[0]), MUX_REPLACE);
    EXPECT_EQ(CURVE_TYPE(&m[0].curve), CURVE_EXPO);
}

// Expo&DR from Simple: a Mid-Rate switch adds a second mixer on the same
// source that copies the High-Rate curve while linked.
TEST_F(MixerPages, ExpoDrRateSwitchAddsALinkedMixer)
{
    open_template(0);
    tap(BUT_RIGHT);  // Simple -> Expo&DR
    ASSERT_EQ(buf().cur_template, MIXERTEMPLATE_EXPO_DR);
    to_body_row(3);  // Switch1
    EXPECT_EQ(selected(), "None");
    tap(BUT_RIGHT);
    const u8 sw = buf().mixer[1].sw;
    ASSERT_NE(sw, 0);
    EXPECT_EQ(buf().num_mixers, 2);
    tap(BUT_DOWN);   // the Mid-Rate button
    tap(BUT_DOWN);   // its curve
    EXPECT_EQ(selected(), "Linked");
    hold(BUT_ENTER, 600);  // save and stay
    EXPECT_EQ(PAGE_GetID(), PAGEID_MIXTEMPL);
    Mixer m[10];
    ASSERT_EQ(mixers_of(0, m), 2);
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_EXPO_DR);
    EXPECT_EQ(m[1].src, m[0].src);
    EXPECT_EQ(m[1].sw, sw);
    EXPECT_EQ(0, std::memcmp(&m[1].curve, &m[0].curve, sizeof(Curve)));
}

// Every row of the template editor's two-line rows, walked with DOWN, is
// selected where the user can see it.
TEST_F(MixerPages, SelectionStaysOnScreenThroughEveryTemplateRow)
{
    open_template(0);
    for (const int steps : {1, 2, 3}) {  // Expo&DR, Complex, then a cyclic or None
        press(BUT_RIGHT, steps);
        for (int i = 0; i < 24; i++) {
            tap(BUT_DOWN);
            ASSERT_NE(objSELECTED, nullptr);
            EXPECT_LE(objSELECTED->box.y + objSELECTED->box.height, LCD_HEIGHT)
                << "template step " << steps << ", row " << i << ": " << selected();
        }
        // Back to the list, whose template button is still selected.
        tap(BUT_EXIT);
        tap(BUT_ENTER);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MIXTEMPL);
    }
}

// With only the Low-Rate switch set, the Low-Rate mixer is stored as well.
TEST_F(MixerPages, ExpoDrLowRateAloneIsStored)
{
    open_template(1);
    to_body_row(7);  // Switch2, after the Mid-Rate button and curve
    tap(BUT_RIGHT);
    ASSERT_NE(buf().mixer[2].sw, 0);
    ASSERT_EQ(buf().mixer[1].sw, 0);
    hold(BUT_ENTER, 600);
    Mixer m[10];
    ASSERT_EQ(mixers_of(1, m), 2);
    EXPECT_EQ(m[1].sw, buf().mixer[2].sw);
}

TEST_F(MixerPages, ExpoDrLinkingCopiesTheHighRateCurveAndDisablesItsSelector)
{
    // Channel 2 with a Mid-Rate mixer whose curve differs: not linked.
    Mixer m[3] = {};
    ASSERT_EQ(mixers_of(1, m), 1);
    m[1] = m[0];
    m[1].sw = 1 + NUM_STICKS + NUM_AUX_KNOBS + 1;  // a switch
    m[1].curve.points[0] = m[1].curve.points[1] = 50;
    ASSERT_EQ(MIXER_SetMixers(m, 2), 1);
    open_template(1);
    EXPECT_EQ(buf().link_curves, 0);  // Low-Rate unused: its curve differs too
    to_body_row(4);  // Mid-Rate button
    EXPECT_EQ(text(objSELECTED), "Mid-Rate");
    tap(BUT_DOWN);
    EXPECT_NE(selected(), "Linked");
    tap(BUT_UP);
    tap(BUT_ENTER);  // link
    EXPECT_EQ(buf().link_curves, 1);
    EXPECT_EQ(0, std::memcmp(&buf().mixer[1].curve, &buf().mixer[0].curve, sizeof(Curve)));
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), "Linked");
    EXPECT_FALSE(GUI_IsTextSelectEnabled(objSELECTED));
}

TEST_F(MixerPages, ComplexMixerCountNeverBelowTheCurrentMixer)
{
    open_template(2);
    to_body_row(0);  // Mixers
    EXPECT_EQ(selected(), "2");
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "3");
    EXPECT_EQ(buf().mixer[2].src, 1);  // the added mixer has a source
    tap(BUT_DOWN);   // Page
    press(BUT_RIGHT, 2);
    EXPECT_EQ(selected(), "3");
    EXPECT_EQ(buf().cur_mixer, &buf().mixer[2]);
    tap(BUT_UP);
    tap(BUT_LEFT);
    EXPECT_EQ(selected(), "3");
    EXPECT_EQ(buf().num_complex_mixers, 3);
    hold(BUT_ENTER, 600);
    Mixer m[10];
    EXPECT_EQ(mixers_of(2, m), 3);
}

// The editor works on a copy: leaving without a save changes nothing.
TEST_F(MixerPages, LeavingTheTemplateEditorWithoutSavingLeavesTheModelAsItWas)
{
    const struct Model before = Model;
    open_template(2);
    to_body_row(0);
    tap(BUT_RIGHT);        // a third mixer
    press(BUT_DOWN, 4);    // Src
    tap(BUT_RIGHT);
    tap(BUT_ENTER);        // inverted
    press(BUT_UP, 6);
    tap(BUT_RIGHT);        // another template
    tap(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MIXER);
    EXPECT_EQ(0, std::memcmp(&before, &Model, sizeof Model));
}

// A long ENTER saves while the selector holds the press; its next step
// must be a step, not the press it never saw end.
TEST_F(MixerPages, LongEnterSaveLeavesTheSelectorUnarmed)
{
    open_template(0);
    to_body_row(0);  // Src: ELE
    const u8 src = buf().mixer[0].src;
    hold(BUT_ENTER, 600);
    EXPECT_EQ(reinterpret_cast<guiTextSelect_t *>(objSELECTED)->state, 0);
    tap(BUT_RIGHT);
    EXPECT_FALSE(SRC_IS_INVERTED(buf().mixer[0].src));
    EXPECT_NE(buf().mixer[0].src, src);
    EXPECT_EQ(selected(), source_name(buf().mixer[0].src));
}

TEST_F(MixerPages, PlaneModelShowsACyclicTemplateAsNone)
{
    open_template(3);
    EXPECT_EQ(buf().cur_template, MIXERTEMPLATE_NONE);
    EXPECT_EQ(selected(), "None");
    tap(BUT_LEFT);  // the plane's templates end at Complex
    tap(BUT_LEFT);
    EXPECT_EQ(selected(), "None");
    press(BUT_RIGHT, 5);
    EXPECT_EQ(selected(), "Complex");
}

// Complex "Page" pressed: the mixers reordered in the buffer, the current
// one following its entry.
TEST_F(MixerPages, ComplexMixersReorderedFromThePageRow)
{
    open_template(2);
    to_body_row(1);  // Page 1: THR
    tap(BUT_ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_REORDER);
    EXPECT_EQ(text(&gui_objs.u.reorder.row[0].header), "Mixer 1");
    tap(BUT_DOWN);
    tap(BUT_ENTER);  // Dn: mixer 1 after mixer 2
    for (int i = 0; i < 8 && selected() != "Save"; i++)
        tap(BUT_DOWN);
    ASSERT_EQ(selected(), "Save");
    tap(BUT_ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MIXTEMPL);
    EXPECT_EQ(source_name(buf().mixer[0].src), "RUD");
    EXPECT_EQ(source_name(buf().mixer[1].src), "THR");
    EXPECT_EQ(buf().cur_mixer, &buf().mixer[1]);
    EXPECT_EQ(buf().num_complex_mixers, 2);
    EXPECT_EQ(selected(), "2");  // the Page row, on the moved mixer
}

TEST_F(MixerPages, VirtualChannelRenamedByTheKeyboard)
{
    press(BUT_DOWN, 2 * 5 + 2);  // Virt2's name
    EXPECT_EQ(selected(), "Virt2");
    tap(BUT_ENTER);
    ASSERT_NE(GUI_IsModal(), nullptr);
    EXPECT_EQ(PAGE_GetModal(), 1);
    // From Q: down to the CAP row, right to X, type it; down to DONE.
    press(BUT_DOWN, 2);
    press(BUT_RIGHT, 2);
    tap(BUT_ENTER);
    tap(BUT_DOWN);
    tap(BUT_ENTER);
    EXPECT_EQ(PAGE_GetModal(), 0);
    EXPECT_STREQ(Model.virtname[1], "Virt2x");
    EXPECT_EQ(selected(), "Virt2x") << "back on the renamed row";
}

// Complex: the rows on the left, the channel's bar and the mixer's graph.
TEST_F(MixerPages, ComplexEditorScreen)
{
    open_template(2);
    // The bar fills from the bottom to +10 %: the second mixer replaces the
    // first with its offset. The graph is the first mixer (THR x 50 %),
    // its cursor at the throttle's rest.
    EXPECT_EQ(lcd_picture(), rows({
        "########################################...############################################.....##################################..",
        "##..##.####....#########################...######..##################..################....#.........##.......................#.",
        "#.##.#.#######.#########################..######.##.##################.#################..#.........#..#.......................#",
        "#.####...###..##########################.#.#####.#####..##..#.##...###.###..##.##.#####.#.#..........#....###.#..#..##.........#",
        "#.####.##.####.##########################..#####.####.##.#.#.#.#.##.##.##.#..##..######..##...........#..#..#.#..#.#.##........#",
        "#.##.#.##.#.##.#########################.#.#####.##.#.##.#.#.#.#.##.##.##..####..######.#.#.........#..#.#..#..##..##..........#",
        "##..##.##.##..##########################..#######..###..##.###.#...##...##...#.##.######..#..........##...###..##...###........#",
        "########################################...#####################.######################....#..................................#.",
        "########################################...#####################.######################.....##################################..",
        "............................................................####................................................................",
        "............................................................####................................................................",
        ".#...#..#...................................................####................................................................",
        ".##.##......................................................####................................................................",
        ".#.#.#.##..#..#..##..#.#...###..............................####................................................................",
        ".#.#.#..#...##..#.##.##.#.##................................####................................................................",
        ".#...#..#...##..##...#......##..............................#..#......#####.....................................................",
        ".#...#.###.#..#..###.#....###...............................#..#......#...#..################################################...",
        "............................................................#..#......#...#..#.......................#......................#...",
        "............................................................#..#......#...#..#.......................#......................#...",
        "............................................................#..#......#...#..#.......................#......................#...",
        "............................................................#..#......#...#..#.......................#......................#...",
        "............................................................#..#......#...#..#.......................#......................#...",
        "..............................##............................#..#......#...#..#.......................#......................#...",
        "..#..........................#..#........................#..#..#......#...#..#.......................#......................#...",
        ".#..............................#.........................#.#..#......#...#..#.......................#......................#...",
        "#..............................#...........................##..#......#...#..#.......................#......................#...",
        ".#............................#...........................#.#..#......#...#..#.......................#......................#...",
        "..#..........................####........................#..#..#......#...#..#.......................#......................#...",
        "............................................................#..#......#...#..#.......................#......................#...",
        "............................................................#..#......#...#..#.......................#......................#...",
        "............................................................#..#......#...#..#.......................#......................#...",
        "............................................................#..#......#...#..#.......................#....................###...",
        "............................................................#..#......#...#..#.......................#.................###..#...",
        ".###........................................................#..#......#...#..#.......................#...............##.....#...",
        ".#..#.......................................................#..#......#...#..#.......................#............###.......#...",
        ".#..#..###..##...##.........................................#..#......#...#..#.......................#..........##..........#...",
        ".###..#..#.#..#.#.##........................................#..#......#...#..#.......................#.......###............#...",
        ".#....#..#.#..#.##..........................................#..#......#####..#.......................#.....##...............#...",
        ".#.....###..###..###........................................#..#......#####..#.......................#..###.................#...",
        "..............#.............................................#..#......#####..#.......................###....................#...",
        "............##..............................................#..#......#####..################################################...",
        "............................................................#..#......#####..#..................###..#......................#...",
        "............................................................#..#......#####..#................##.....#......................#...",
        "............................................................#..#......#####..#.............###.......#......................#...",
        "..............................#.............................#..#......#####..#...........##..........#......................#...",
        "..#..........................##..........................#..#..#......#####..#........###............#......................#...",
        ".#............................#...........................#.#..#......#####..#......##...............#......................#...",
        "#.............................#............................##..#......#####..#...###.................#......................#...",
        ".#............................#...........................#.#..#......#####..####....................#......................#...",
        "..#..........................###.........................#..#..#......#####..###.....................#......................#...",
        "............................................................#..#......#####..###.....................#......................#...",
        "............................................................#..#......#####..###.....................#......................#...",
        "............................................................#..#......#####..###.....................#......................#...",
        "............................................................#..#......#####..#.......................#......................#...",
        "............................................................#..#......#####..#.......................#......................#...",
        "..##.........#...#........#.................................#..#......#####..#.......................#......................#...",
        ".#..#............#........#.................................#..#......#####..#.......................#......................#...",
        "..#...#...#.##..###...###.###...............................#..#......#####..#.......................#......................#...",
        "...#..#.#.#..#...#...#....#..#..............................#..#......#####..#.......................#......................#...",
        ".#..#.#.#.#..#...#.#.#....#..#..............................#..#......#####..#.......................#......................#...",
        "..##...#.#..###...#...###.#..#..............................#..#......#####..#.......................#......................#...",
        "............................................................#..#......#####..#.......................#......................#...",
        "............................................................#..#......#####..#.......................#......................#...",
        "............................................................####.............################################################...",
    }));
}

// No room for the channel's mixers: the template is stored all the same,
// the mixers are not, and the console says why.
TEST_F(MixerPages, SaveWithoutFreeMixersKeepsTheTemplateAndSaysSo)
{
    Model.num_channels = 6;
    Model.templates[5] = MIXERTEMPLATE_SIMPLE;
    for (Mixer &m : Model.mixers) {
        m = Mixer{};
        m.src = 1;
        m.dest = 5;
    }
    open_template(0);
    tap(BUT_RIGHT);  // Expo&DR
    to_body_row(0);
    tap(BUT_RIGHT);  // a source: a mixer to store
    ASSERT_NE(buf().mixer[0].src, 0);
    const std::string out = capture_console([&] { hold(BUT_ENTER, 600); });
    EXPECT_NE(out.find("Need 1 free mixers, but only 0 are available"), std::string::npos) << out;
    EXPECT_EQ(PAGE_GetID(), PAGEID_MIXTEMPL);
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_EXPO_DR);
    Mixer m[10];
    EXPECT_EQ(mixers_of(5, m), 10);
    EXPECT_EQ(mixers_of(0, m), 0);
}

// ---- The curve editor ----------------------------------------------------------

// The second mixer of channel 3 has the 5-point curve: Page 2, then Curve.
TEST_F(MixerPages, CurvePointsEditedAndSavedThroughTheTemplateEditor)
{
    open_template(2);
    to_body_row(1);  // Page
    tap(BUT_RIGHT);
    ASSERT_EQ(buf().cur_mixer, &buf().mixer[1]);
    press(BUT_DOWN, 4);  // Curve
    EXPECT_EQ(selected(), "5 Point");
    tap(BUT_ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_EDITCURVE);
    EXPECT_EQ(selected(), "No");  // Smooth
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), "1");   // Point
    press(BUT_RIGHT, 6);
    EXPECT_EQ(selected(), "5");   // five points, no more
    tap(BUT_LEFT);
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), "50");  // point 4
    press(BUT_LEFT, 20);
    EXPECT_EQ(selected(), "30");
    // The graph's upper right quarter (50 x 50 at (77, line height)):
    // from the centre up to point 4, lower now, then steeper to point 5.
    EXPECT_EQ(lcd_picture(77 + 25, Display.metrics.line_height, 25, 26), rows({
        "#########################",
        "#.......................#",
        "#.......................#",
        "#......................##",
        "#.....................#.#",
        "#....................#..#",
        "#....................#..#",
        "#...................#...#",
        "#..................#....#",
        "#..................#....#",
        "#.................#.....#",
        "#................#......#",
        "#...............#.......#",
        "#...............#.......#",
        "#..............#........#",
        "#.............#.........#",
        "#.............#.........#",
        "#............#..........#",
        "#..........##...........#",
        "#........##.............#",
        "#.......#...............#",
        "#.....##................#",
        "#...##..................#",
        "#..#....................#",
        "###.....................#",
        "#########################",
    }));
    const s8 before = buf().mixer[1].curve.points[3];
    EXPECT_EQ(before, 50);  // only the copy is edited
    press(BUT_UP, 3);       // Save
    EXPECT_EQ(selected(), "Save");
    tap(BUT_ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MIXTEMPL);
    EXPECT_EQ(buf().mixer[1].curve.points[3], 30);
    Mixer m[10];
    ASSERT_EQ(mixers_of(2, m), 2);
    EXPECT_EQ(m[1].curve.points[3], 50);  // stored with the channel's next save
    EXPECT_EQ(selected(), "5 Point");     // back on the row it left
    hold(BUT_ENTER, 600);
    ASSERT_EQ(mixers_of(2, m), 2);
    EXPECT_EQ(m[1].curve.points[3], 30);
}

TEST_F(MixerPages, CurveEditorExitDropsTheChanges)
{
    open_template(1);
    to_body_row(1);  // High-Rate
    tap(BUT_ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_EDITCURVE);
    tap(BUT_DOWN);
    tap(BUT_RIGHT);
    EXPECT_EQ(pagemem.u.mixer_page.edit.curve.points[0], 21);
    tap(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MIXTEMPL);
    EXPECT_EQ(buf().mixer[0].curve.points[0], 20);
}

// Equal expo halves open as Symmetric: both move together; Pos alone moves
// only its own.
// The title names the curve with its value: a changed value shows there at
// the next refresh, and the screen is what a full redraw would show (the
// "Pos/Neg" label, wider than its box, does not reach into its neighbour).
TEST_F(MixerPages, CurveTitleFollowsTheValue)
{
    open_template(1);
    to_body_row(1);
    tap(BUT_ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_EDITCURVE);
    tap(BUT_DOWN);
    press(BUT_RIGHT, 3);
    EXPECT_EQ(text(&gui_objs.u.editcurve.type.header), "EXPO 23");
    GUI_RefreshScreen();
    const std::string incremental = lcd_picture();
    GUI_DrawScreen();
    EXPECT_EQ(incremental, lcd_picture());
}

TEST_F(MixerPages, SymmetricExpoKeepsBothPointsEqual)
{
    open_template(1);
    to_body_row(1);  // High-Rate: expo 20, 20
    tap(BUT_ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_EDITCURVE);
    EXPECT_EQ(selected(), "Symmetric");
    tap(BUT_DOWN);
    press(BUT_RIGHT, 3);
    EXPECT_EQ(selected(), "23");
    tap(BUT_UP);
    tap(BUT_RIGHT);  // Pos
    EXPECT_EQ(selected(), "Pos");
    tap(BUT_DOWN);
    tap(BUT_LEFT);
    hold(BUT_ENTER, 600);  // into the mixer and the model
    EXPECT_EQ(PAGE_GetID(), PAGEID_EDITCURVE);
    Mixer m[10];
    ASSERT_EQ(mixers_of(1, m), 1);
    EXPECT_EQ(m[0].curve.points[0], 22);
    EXPECT_EQ(m[0].curve.points[1], 23);
    // The selector took no press from the hold.
    tap(BUT_LEFT);
    EXPECT_EQ(selected(), "21");
}

// ---- The limits editor -------------------------------------------------------------

TEST_F(MixerPages, LimitsEditedAtOnceAndReverted)
{
    const struct Limit before = Model.limits[0];
    tap(BUT_ENTER);  // Ch1's name
    ASSERT_EQ(PAGE_GetID(), PAGEID_EDITLIMIT);
    EXPECT_EQ(text(&gui_objs.u.editlimit.title.header), "Ch1");
    EXPECT_EQ(selected(), "Normal");
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "Reversed");
    EXPECT_TRUE(Model.limits[0].flags & CH_REVERSE);
    EXPECT_EQ(text(&gui_objs.u.editlimit.title.header), "!Ch1");
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), "Off");
    tap(BUT_ENTER);  // fail-safe on
    tap(BUT_LEFT);
    EXPECT_EQ(Model.limits[0].failsafe, -1);
    press(BUT_DOWN, 3);  // Min Limit
    tap(BUT_RIGHT);
    EXPECT_EQ(Model.limits[0].min, before.min - 1);
    // The picture of the title row: the channel name and Revert.
    EXPECT_EQ(lcd_picture(0, 0, 128, 10), rows({
        "##############################################################......##################################################..........",
        "#.##..##.######.##############################################.....#...........###.......................#............#.........",
        "#.#.##.#.#####..##############################################....#............#..#......................#.............#........",
        "#.#.####...####.##############################################....#............#..#..##..#..#..##..#.#..###............#........",
        "#.#.####.##.###.##############################################....#............###..#.##.#..#.#.##.##.#..#.............#........",
        "###.##.#.##.###.##############################################....#............#..#.##....##..##...#.....#.#...........#........",
        "#.##..##.##.##...#############################################....#............#..#..###..##...###.#......#............#........",
        "##############################################################.....#..................................................#.........",
        "##############################################################......##################################################..........",
        "............................................................................................................................####",
    }));
    press(BUT_UP, 5);
    EXPECT_EQ(selected(), "Revert");
    tap(BUT_ENTER);
    EXPECT_EQ(0, std::memcmp(&before, &Model.limits[0], sizeof before));
    EXPECT_EQ(text(&gui_objs.u.editlimit.title.header), "Ch1");
}

TEST_F(MixerPages, ScaleMinusEqualToScalePlusFollowsIt)
{
    tap(BUT_ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_EDITLIMIT);
    Model.limits[0].servoscale = 100;
    Model.limits[0].servoscale_neg = 0;
    press(BUT_DOWN, 6);  // Scale-
    EXPECT_EQ(selected(), "100");
    tap(BUT_RIGHT);
    EXPECT_EQ(Model.limits[0].servoscale_neg, 101);
    tap(BUT_LEFT);
    EXPECT_EQ(Model.limits[0].servoscale_neg, 0);  // same as Scale+
    tap(BUT_DOWN);  // Scale+
    press(BUT_RIGHT, 2);
    EXPECT_EQ(Model.limits[0].servoscale, 102);
    tap(BUT_UP);
    EXPECT_EQ(selected(), "102");
    EXPECT_EQ(Model.limits[0].servoscale_neg, 0);
}

// A channel count past the outputs must not reach past the limits.
TEST_F(MixerPages, LimitsOfAChannelBeyondTheOutputsAreRefused)
{
    const struct Model before = Model;
    const std::string out = capture_console([&] {
        PAGE_PushByID(PAGEID_EDITLIMIT, NUM_OUT_CHANNELS + 2);
        wait(100);
    });
    EXPECT_NE(out.find("Limits: channel 19 has no limits"), std::string::npos) << out;
    press(BUT_RIGHT, 2);
    press(BUT_DOWN, 2);
    EXPECT_EQ(0, std::memcmp(&before, &Model, sizeof Model));
    tap(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MIXER);
}

TEST_F(MixerPages, ChannelListCopesWithTooManyChannels)
{
    Model.num_channels = 40;
    PAGE_ChangeByID(PAGEID_MIXER, 0);
    wait(100);
    EXPECT_EQ(gui_objs.u.mixer.scrollable.item_count, NUM_CHANNELS);
}

// ---- The channel reorder -------------------------------------------------------------

TEST_F(MixerPages, ChannelReorderMovesMixersLimitsAndTemplatesTogether)
{
    hold(BUT_RIGHT, 600);
    ASSERT_EQ(PAGE_GetID(), PAGEID_REORDER);
    EXPECT_EQ(selected(), "Up");
    tap(BUT_DOWN);
    tap(BUT_ENTER);  // Ch1 one place down
    for (int i = 0; i < 8 && selected() != "Save"; i++)
        tap(BUT_DOWN);
    ASSERT_EQ(selected(), "Save");
    const struct Limit old1 = Model.limits[0], old2 = Model.limits[1];
    tap(BUT_ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MIXER);
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_EXPO_DR);
    EXPECT_EQ(Model.templates[1], MIXERTEMPLATE_SIMPLE);
    EXPECT_EQ(0, std::memcmp(&Model.limits[0], &old2, sizeof old2));
    EXPECT_EQ(0, std::memcmp(&Model.limits[1], &old1, sizeof old1));
    Mixer m[10];
    ASSERT_EQ(mixers_of(0, m), 1);
    EXPECT_EQ(source_name(m[0].src), "AIL");
    ASSERT_EQ(mixers_of(1, m), 1);
    EXPECT_EQ(source_name(m[0].src), "ELE");
    EXPECT_EQ(mixers_of(2, m), 2);  // the others stay
    EXPECT_EQ(text(&gui_objs.u.mixer.name[0].header), "!Ch1");
}

// "Copy To" can leave a channel twice in the list: moving by it would lose
// the mixers of the channel that is gone.
TEST_F(MixerPages, ChannelReorderWithARepeatedChannelIsRefused)
{
    const struct Model before = Model;
    hold(BUT_RIGHT, 600);
    ASSERT_EQ(PAGE_GetID(), PAGEID_REORDER);
    press(BUT_DOWN, 2);  // the entry selector
    tap(BUT_RIGHT);      // entry 2
    tap(BUT_DOWN);       // Copy To (place 1)
    tap(BUT_ENTER);
    for (int i = 0; i < 8 && selected() != "Save"; i++)
        tap(BUT_DOWN);
    ASSERT_EQ(selected(), "Save");
    const std::string out = capture_console([&] { tap(BUT_ENTER); });
    EXPECT_NE(out.find("Mixer: channel order refused"), std::string::npos) << out;
    EXPECT_EQ(PAGE_GetID(), PAGEID_MIXER);
    EXPECT_EQ(0, std::memcmp(&before, &Model, sizeof Model));
}

}  // namespace
