// The model setup page, its keyboards, the swash page, the protocol
// options and the PPM input page, driven by their buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "config/model_record.h"
#include "config/tx.h"
#include "gui/gui.h"
#include "model_page_fixture.h"
#include "pages/128x64x1/model_page.h"
#include "pages/128x64x1/page_storage.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "screen/128x64x1/font.h"
#include "std_mixer.h"
#include "target.h"
#include "util.h"

namespace {

// Drives the setup page by button taps alone and checks two things after them: the text of the
// selected widget and the fields of the global Model. Widgets are addressed by their distance in
// DOWN taps, so a test must know which widget is selected before it moves on. Settings that a load
// would overwrite are put into Model after load_model() and before open(), so that the page is
// built from them.
class SetupPage : public ModelPageTest {
protected:
    // Every selectable widget's text from the first row down, stepping
    // DOWN until the selection wraps.
    std::vector<std::string> widget_texts()
    {
        // The walk ends when the selection is on row 0 again and shows the first text. Text alone
        // would not do, since a list can hold the same word twice, as "None" for both PPM and
        // fixed id. The limit of 16 turns a selection that does not wrap into a failed comparison
        // instead of an endless loop.
        std::vector<std::string> texts;
        while (texts.size() < 16) {
            texts.push_back(selected());
            tap(BUT_DOWN);
            if (GUI_ScrollableCurrentRow(&gui_objs.u.modelpage.scrollable) == 0 && selected() == texts.front())
                break;
        }
        return texts;
    }
    // From the page as opened (row 0), DOWN to the widget `n` steps on.
    void to_widget(int n) { taps(BUT_DOWN, n); }
};

// Widgets in DOWN order: File, name, icon, type, power, PPM, protocol,
// bind, fixed id, channels, mixer.
constexpr int W_FILE = 0, W_NAME = 1, W_ICON = 2, W_TYPE = 3, W_POWER = 4, W_PPM = 5, W_PROTO = 6, W_BIND = 7,
              W_FIXEDID = 8, W_CHANNELS = 9, W_MIXER = 10;

TEST_F(SetupPage, RowsShowTheCurrentModel)
{
    open(PAGEID_MODEL);
    // Same order as the W_ constants, so index 6 is the protocol "ZOZE" and index 10 the mixer
    // mode "Standard". A widget added to the page shifts both this list and those constants.
    const std::vector<std::string> heli = {"Load...", "Heli 450", "Default", "Heli", "150mW", "None",
                                           "ZOZE",    "Re-Init",  "None",    "8",    "Standard"};
    EXPECT_EQ(widget_texts(), heli);
    EXPECT_FALSE(CONFIG_IsModelChanged()) << "looking at a page changes nothing";
}

TEST_F(SetupPage, FirstRowsScreen)
{
    open(PAGEID_MODEL);
    // Reviewed by eye: below the title bar, "File" with its action
    // selected (inverted, between the arrows), "Model name" with the name
    // on its button, and the list's scrollbar at the right edge.
    EXPECT_EQ(lcd_picture(0, 9, 128, 22),
              rows({
                  "..................................................................######################################################....####",
                  "..................................................................######################################################....####",
                  ".####..#..##......................................................#############.#################.######################....####",
                  ".#.........#.....................................................##############.#################.#######################...####",
                  ".###..##...#...##...............................................#.#############.#####..###...##...######################.#..####",
                  ".#.....#...#..#.##.............................................#..#############.####.##.#.##.#.##.######################..#.####",
                  ".#.....#...#..##................................................#.#############.####.##.#.##.#.##.#..#..#..#############.#..#..#",
                  ".#....###.###..###...............................................##############....##..###...##...#..#..#..##############...#..#",
                  "..................................................................######################################################....#..#",
                  "..................................................................######################################################....#..#",
                  "............................................................................................................................#..#",
                  ".................................................................########################################################...#..#",
                  "................................................................#........................................................#..#..#",
                  ".#...#.........#......##.......................................#..........#..#......##...#.........#...####...##..........#.#..#",
                  ".##.##.........#.......#.......................................#..........#..#.......#............##...#.....#..#.........#.#..#",
                  ".#.#.#..##...###..##...#......###...###.##.#...##..............#..........####..##...#..##.......#.#...###...#..#.........#.#..#",
                  ".#.#.#.#..#.#..#.#.##..#......#..#.#..#.#.#.#.#.##.............#..........#..#.#.##..#...#......#..#......#..#..#.........#.#..#",
                  ".#...#.#..#.#..#.##....#......#..#.#..#.#.#.#.##...............#..........#..#.##....#...#......#####.....#..#..#.........#.#..#",
                  ".#...#..##...###..###.###.....#..#..###.#...#..###.............#..........#..#..###.###.###........#...###....##..........#.#..#",
                  "................................................................#........................................................#..#..#",
                  ".................................................................########################################################...#..#",
                  "............................................................................................................................#..#",
              }));
}

TEST_F(SetupPage, SelectorsStopAtTheirEnds)
{
    // One bit per radio chip. With the bit for this chip set the power row can be stepped;
    // PowerRowIsFixedWithoutAmplifier covers the cleared mask.
    Transmitter.module_poweramp = 1u << CYRF6936;
    load_model(2);  // a plane in advanced mode
    // Written after load_model(), which would otherwise replace it with the power from the file.
    Model.tx_power = TXPOWER_10mW;
    open(PAGEID_MODEL);
    struct Case {
        int widget;
        unsigned button;
        int taps;
        std::string text;
    };
    // Each pair runs one selector to its right end and then to its left end, with taps to spare.
    // From 12 channels, 11 taps reach 1 and the other two of the 13 must do nothing; from "Multi",
    // two taps reach "Heli" and the third must not wrap.
    const Case cases[] = {
        {W_FILE, BUT_RIGHT, 5, "Reset"},     {W_FILE, BUT_LEFT, 5, "Load..."},
        {W_TYPE, BUT_RIGHT, 3, "Multi"},     {W_TYPE, BUT_LEFT, 3, "Heli"},
        {W_POWER, BUT_RIGHT, 9, "150mW"},    {W_POWER, BUT_LEFT, 9, "100uW"},
        {W_PPM, BUT_RIGHT, 4, "Extend"},     {W_PPM, BUT_LEFT, 4, "None"},
        {W_CHANNELS, BUT_RIGHT, 8, "12"},    {W_CHANNELS, BUT_LEFT, 13, "1"},
    };
    // The widget selected now. The table is sorted by widget, so the difference passed to
    // to_widget() is not negative: 0 for the second case of a pair, 3 from W_FILE to W_TYPE, 4
    // from W_PPM to W_CHANNELS. Cases added out of order would break this.
    int at = 0;
    for (const Case &c : cases) {
        to_widget(c.widget - at);
        at = c.widget;
        taps(c.button, c.taps);
        EXPECT_EQ(selected(), c.text) << "widget " << c.widget;
    }
    // The last case for each widget ran to the left, so the record must hold the left ends.
    // Comparing Model as well as the texts shows that the selectors write their value and do not
    // just display it.
    EXPECT_EQ(Model.type, MODELTYPE_HELI);
    EXPECT_EQ(Model.tx_power, TXPOWER_100uW);
    EXPECT_EQ(PPMIN_MODE(Model.num_ppmin), PPM_IN_OFF);
    EXPECT_EQ(Model.num_channels, 1);
    EXPECT_TRUE(CONFIG_IsModelChanged());
}

// Steps through the file actions without pressing ENTER. The choice on show is not part of the
// model, so it must neither mark the model as changed nor open another page.
TEST_F(SetupPage, FileSelectorAloneLeavesTheModelUnchanged)
{
    open(PAGEID_MODEL);
    taps(BUT_RIGHT, 2);
    EXPECT_EQ(selected(), "Template..");
    EXPECT_FALSE(CONFIG_IsModelChanged());
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
}

TEST_F(SetupPage, ProtocolChangeKeepsPowerOnlyWithAnAmplifier)
{
    // Only this one chip has an amplifier, and the A7105 is given no port. The table below relies
    // on both: Flysky gets its star from the missing module and its fixed power from the missing
    // amplifier.
    Transmitter.module_poweramp = 1u << CYRF6936;
    Transmitter.module_enable[A7105].port = 0;
    load_model(2);
    Model.tx_power = TXPOWER_10mW;
    // Two options far apart are made non-zero, so that a protocol change which clears just the
    // first few is noticed.
    Model.proto_opts[0] = 1;
    Model.proto_opts[5] = 7;
    open(PAGEID_MODEL);
    to_widget(W_PROTO);
    struct Step {
        unsigned button;
        int taps;
        std::string text;
        TxPower power;
        int channels;
    };
    // ZOZE -> WK2801 (same chip, amplified) -> Flysky (no module, no
    // amplifier) -> J6Pro (amplified again).
    const Step steps[] = {
        {BUT_RIGHT, 1, "WK2801", TXPOWER_10mW, 8},
        {BUT_RIGHT, 6, "*Flysky", TXPOWER_150mW, 16},
        {BUT_LEFT, 1, "J6Pro", TXPOWER_10mW, 6},
        {BUT_LEFT, 6, "ZOZE", TXPOWER_10mW, 8},
    };
    for (const Step &s : steps) {
        taps(s.button, s.taps);
        EXPECT_EQ(selected(), s.text);
        EXPECT_EQ(Model.tx_power, s.power) << s.text;
        EXPECT_EQ(Model.num_channels, s.channels) << s.text;
        // Options are stored by position and belong to one protocol, so values left over would be
        // read as settings of the next one. On ZOZE any value is accepted; on the others each slot
        // must be 0.
        for (s16 opt : Model.proto_opts)
            EXPECT_EQ(opt, s.text == "ZOZE" ? opt : 0) << s.text;
    }
    EXPECT_EQ(Model.protocol, PROTOCOL_ZOZE);
    // The rows below show the new protocol's values.
    to_widget(W_CHANNELS - W_PROTO);
    EXPECT_EQ(selected(), "8");
}

TEST_F(SetupPage, DsmxChosenOnThePageSendsSevenToTwelveChannelsWithItsOptions)
{
    open(PAGEID_MODEL);
    to_widget(W_PROTO);
    ASSERT_EQ(selected(), "ZOZE");
    taps(BUT_RIGHT, 5);
    EXPECT_EQ(selected(), "DSMX");
    EXPECT_EQ(Model.protocol, PROTOCOL_DSMX);
    EXPECT_EQ(Model.num_channels, 7);
    // From here the selection is on the bind row, which is why the next distance is counted from
    // W_BIND and not from W_PROTO.
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), "Bind") << "DSM binds only when asked";
    to_widget(W_CHANNELS - W_BIND);
    EXPECT_EQ(selected(), "7");
    // Five taps lead from 7 to 12, and the other five must leave the count there.
    taps(BUT_RIGHT, 10);
    EXPECT_EQ(selected(), "12") << "the most DSM sends";
    open(PAGEID_PROTOCFG);
    EXPECT_EQ(selected(), "Off") << "Telemetry";
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "On");
    EXPECT_EQ(Model.proto_opts[0], 1);
    // Three rows below telemetry is the fourth option, which must still be off after the first one
    // was changed.
    taps(BUT_DOWN, 3);
    EXPECT_EQ(selected(), "Off") << "F.Log filter";
}

TEST_F(SetupPage, PowerRowIsFixedWithoutAmplifier)
{
    // The mask is cleared before the load and the open, so the page is built without a selectable
    // power. The row then reads "Default", ignores LEFT, and the record stays at 150mW.
    Transmitter.module_poweramp = 0;
    load_model(1);
    open(PAGEID_MODEL);
    to_widget(W_POWER);
    EXPECT_EQ(selected(), "Default");
    taps(BUT_LEFT, 3);
    EXPECT_EQ(selected(), "Default");
    EXPECT_EQ(Model.tx_power, TXPOWER_150mW);
}

TEST_F(SetupPage, HeliToPlaneLeavesStandardMode)
{
    open(PAGEID_MODEL);
    ASSERT_EQ(Model.mixer_mode, MIXER_STANDARD);
    to_widget(W_TYPE);
    // One step changes two fields: standard mode exists for helis only, so leaving that type has
    // to switch the mixer mode in the same action. Otherwise the record would hold a plane in a
    // mode the mixer row cannot offer.
    tap(BUT_RIGHT);
    EXPECT_EQ(Model.type, MODELTYPE_PLANE);
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED);
    to_widget(W_MIXER - W_TYPE);
    EXPECT_EQ(selected(), "Advanced");
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "Advanced") << "a plane has no standard mode";
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED);
}

TEST_F(SetupPage, ModelTypeOpensTheSwashPageOnlyForHelis)
{
    open(PAGEID_MODEL);
    to_widget(W_TYPE);
    tap(BUT_ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TYPECFG);
    tap(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    EXPECT_EQ(selected(), "Heli") << "back on the row it came from";
    // One step to the right makes the model a plane. The same ENTER that opened the swash page
    // before must now leave the setup page where it is.
    tap(BUT_RIGHT);
    tap(BUT_ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
}

TEST_F(SetupPage, StandardModeRefusedForAMixerItCannotShow)
{
    load_model(2);
    // The type is set directly in the record, not by the selector, which gives a heli that still
    // has the mixers of an advanced plane. That is the combination the standard mode has to
    // refuse.
    Model.type = MODELTYPE_HELI;
    open(PAGEID_MODEL);
    to_widget(W_MIXER);
    tap(BUT_RIGHT);
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED);
    EXPECT_EQ(dialog_text(), "Model needs reset\nfor standard mixer");
    // A copy taken while the dialog is open, so that the comparison after Cancel can show the
    // first mixer unchanged byte for byte.
    const Mixer first = Model.mixers[0];
    tap(BUT_ENTER);  // Cancel: nothing changes
    EXPECT_EQ(dialog_text(), "");
    EXPECT_EQ(selected(), "Advanced");
    EXPECT_EQ(std::memcmp(&Model.mixers[0], &first, sizeof first), 0);
    // Ok resets the mixers for the standard mode, which can then be chosen.
    // (the standard template itself names the standard mode).
    tap(BUT_RIGHT);
    // The dialog opens with Cancel selected, as the ENTER above showed; UP moves to Ok. A stray
    // ENTER therefore does not cost the user the mixers.
    tap(BUT_UP);
    tap(BUT_ENTER);
    EXPECT_EQ(dialog_text(), "");
    EXPECT_TRUE(STDMIXER_ValidateTraditionModel());
    EXPECT_EQ(Model.mixer_mode, MIXER_STANDARD);
    EXPECT_EQ(selected(), "Standard");
}

TEST_F(SetupPage, ValidModelSwitchesToStandardAndBack)
{
    open(PAGEID_MODEL);
    to_widget(W_MIXER);
    // Advanced lies to the left of Standard. This model's mixers still fit the standard mode, so
    // the way back must bring up no dialog, unlike in the test before.
    tap(BUT_LEFT);
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED);
    tap(BUT_RIGHT);
    EXPECT_EQ(dialog_text(), "");
    EXPECT_EQ(Model.mixer_mode, MIXER_STANDARD);
    EXPECT_EQ(selected(), "Standard");
}

TEST_F(SetupPage, ReachedFromTheModelMenu)
{
    tap(BUT_ENTER);  // the main page opens the main menu
    tap(BUT_ENTER);  // its first row: the model menu
    tap(BUT_ENTER);  // and its first: the model setup
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    EXPECT_EQ(selected(), "Load...");
    // Leaving goes back one level, to the model menu that opened the page, and not to the main
    // page.
    tap(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODELMNU);
}

TEST_F(SetupPage, PpmInputFillsTheMapForItsMode)
{
    load_model(2);
    // Six channels are fewer than the eight map entries, so the channel mode must leave a tail of
    // -1, the mark for an input that is not mapped.
    Model.num_channels = 6;
    open(PAGEID_MODEL);
    to_widget(W_PPM);
    struct Case {
        int taps;
        PPMInMode mode;
        std::vector<int> map;
    };
    // The taps add up over the cases, as the selector is not reset between them: None, then the
    // channel mode, then the stick mode. The first maps input n to channel n for the six channels
    // there are; the second fills four entries with 1 to 4, whatever the channel count. The step
    // after the loop reaches the third mode.
    const Case cases[] = {
        {1, PPM_IN_TRAIN1, {0, 1, 2, 3, 4, 5, -1, -1}},
        {1, PPM_IN_TRAIN2, {1, 2, 3, 4, -1, -1, -1, -1}},
    };
    for (const Case &c : cases) {
        taps(BUT_RIGHT, c.taps);
        EXPECT_EQ(PPMIN_MODE(Model.num_ppmin), c.mode);
        EXPECT_EQ(std::vector<int>(Model.ppm_map, Model.ppm_map + MAX_PPM_IN_CHANNELS), c.map);
    }
    tap(BUT_RIGHT);
    // Mode and input count share one field, so both are compared at once through PPMIN_PACK.
    EXPECT_EQ(Model.num_ppmin, PPMIN_PACK(PPM_IN_SOURCE, MAX_PPM_IN_CHANNELS)) << "extend takes all 8 at first";
    tap(BUT_ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TRAINCFG);
}

// A model of 40 channels, from its file (the reader clamps it, and says
// so) or straight in the record, on a protocol that takes all 16: the PPM
// map and the PPM page's channel list end at the 16th channel.
class WideModel : public SetupPage, public ::testing::WithParamInterface<bool> {};

TEST_P(WideModel, ChannelCountPastSixteenIndexesNothingBeyond)
{
    // The placeholder module answers no count: the protocol takes all 16.
    PROTOCOL_ReplaceModule(PROTOCOL_DSM2, placeholder::UNBUILT_Cmds);
    // The count is far above the limit on purpose. With the parameter true the model keeps what
    // the reader made of this line; with false the 40 is put back into the record after the load,
    // so the page has to cope with it without help from the reader.
    write_data("models/model4.ini", "name=Wide\n[radio]\nprotocol=DSM2\nnum_channels=40\n");
    load_model(4);
    if (!GetParam())
        Model.num_channels = 40;
    open(PAGEID_MODEL);
    to_widget(W_PPM);
    tap(BUT_RIGHT);
    // There are more channels than inputs, so all eight entries are filled and no -1 remains.
    EXPECT_EQ(std::vector<int>(Model.ppm_map, Model.ppm_map + MAX_PPM_IN_CHANNELS),
              (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    to_widget(W_CHANNELS - W_PPM);
    EXPECT_EQ(selected(), "16") << "the count the protocol sends";
    open(PAGEID_TRAINCFG);
    // The rows above the channel list are the two pulse widths and the trainer switch, so three
    // taps reach the entry for the first input.
    taps(BUT_DOWN, 3);
    EXPECT_EQ(selected(), "Ch1");
    // Fifteen taps lead from Ch1 to Ch16 and the other fifteen must do nothing. The map counts
    // from zero, so Ch16 is stored as 15; a larger value would index past the last channel.
    taps(BUT_RIGHT, 30);
    EXPECT_EQ(selected(), "Ch16");
    EXPECT_EQ(Model.ppm_map[0], 15);
}

// Bool() runs the test twice, with false for the count put straight into the record and true for
// the count from the file.
INSTANTIATE_TEST_SUITE_P(FromFileOrRecord, WideModel, ::testing::Bool());

TEST_F(SetupPage, BindButtonFollowsTheProtocol)
{
    open(PAGEID_MODEL);
    to_widget(W_BIND);
    EXPECT_EQ(selected(), "Re-Init");
    tap(BUT_EXIT);
    // ZOZE binds by itself only without a fixed id, so giving the model one turns the button from
    // "Re-Init" into "Bind". The page is left first and opened again so that its button is made
    // from the new id.
    Model.fixed_id = 1234;
    open(PAGEID_MODEL);
    EXPECT_EQ(selected(), "Bind") << "opens again on the row it was left on";
    CLOCK_StopTimer();  // holds the module's four bind packets back
    tap(BUT_ENTER);
    EXPECT_TRUE(PROTOCOL_Binding()) << "binding started";
}

// ---- Name shortening and the fixed-id text ------------------------------------

class ModelPageText : public ModelPageTest {
protected:
    // The font of the page's buttons. Measuring and shortening must use the same one, or the
    // widths in the cases below would not match the text.
    u8 font() const { return Display.font[BUTTON_FONT].font; }
    // Measures with the button font and then puts the previous font back, because the current font
    // is shared by all drawing.
    unsigned width_of(const char *text) const
    {
        const u8 old = LCD_SetFont(font());
        u16 w = 0, h = 0;
        LCD_GetStringDimensions(reinterpret_cast<const u8 *>(text), &w, &h);
        LCD_SetFont(old);
        return w;
    }
};

// Shortening replaces the end of the name with two dots until it fits, and leaves at least one
// letter.
TEST_F(ModelPageText, LongNamesShortenOnACopyDownToOneCharacter)
{
    struct Case {
        const char *text;
        unsigned width;
        const char *shown;
    };
    // Widths are measured, not written as pixel counts, so the cases survive a change of font. One
    // pixel less than "ABC.." needs gives "A..": a second shortening takes two more letters at
    // once and does not stop at "AB..". At width 0 a name of up to three characters comes back
    // whole, since shortening it would leave no letter.
    const Case cases[] = {
        {"ABCDEF", width_of("ABCDEF"), "ABCDEF"},
        {"ABCDEF", width_of("ABC.."), "ABC.."},
        {"ABCDEF", width_of("ABC..") - 1, "A.."},
        {"ABCDEF", 0, "A.."},
        {"ABCDE.", width_of("AB.."), "AB.."},  // a final dot does not count
        {"ABC", 0, "ABC"},
        {"A", 0, "A"},
        {"", 0, ""},
        {"...", 0, "..."},
    };
    for (const Case &c : cases) {
        // Guard bytes on both sides of the buffer.
        char buf[4 + 32 + 4];
        // The 40 bytes are 4 of guard, 32 for the text and 4 of guard, so the text starts at 4 and
        // the rear guard at 36. A write outside the 32 bytes changes a # and fails the comparison
        // below.
        std::memset(buf, '#', sizeof buf);
        char *out = buf + 4;
        // Taken before the call, so that a function which shortens in place would be caught even
        // though c.text points to the same memory afterwards.
        const std::string original = c.text;
        EXPECT_STREQ(MODELPAGE_FitText(out, 32, c.text, c.width, font()), c.shown) << c.text << " " << c.width;
        EXPECT_EQ(std::string(buf, 4), "####") << "nothing before the buffer";
        EXPECT_EQ(std::string(buf + 36, 4), "####") << "nothing after it";
        EXPECT_EQ(original, c.text) << "the text itself is left alone";
    }
    // A buffer shorter than the text gets what fits.
    char small[4];
    // The width of 1000 leaves the buffer as the only limit: four bytes hold three letters and the
    // terminator, and no dots are added.
    EXPECT_STREQ(MODELPAGE_FitText(small, sizeof small, "ABCDEFGH", 1000, font()), "ABC");
}

TEST_F(ModelPageText, FixedIdTextStaysInItsSixCharacters)
{
    struct Case {
        u32 id;
        const char *text;
    };
    // The id is unsigned in the record but shown as a signed number, so 0xFFFFFFFF reads "-1". Six
    // characters hold -99999 to 999999; one step beyond either end gives question marks instead of
    // a cut number that would look like a different id. Zero means no fixed id.
    const Case cases[] = {
        {0, "None"},
        {7, "7"},
        {999999, "999999"},
        {1000000, "??????"},
        {0xFFFFFFFF, "-1"},
        {static_cast<u32>(-99999), "-99999"},
        {static_cast<u32>(-100000), "??????"},
        {0x80000000u, "??????"},
    };
    for (const Case &c : cases) {
        char text[FIXED_ID_TEXT_SIZE + 4];
        std::memset(text, 'X', sizeof text);
        // Views the start of the longer buffer as an array of exactly FIXED_ID_TEXT_SIZE. The four
        // bytes behind it stay outside the view and act as the guard.
        char(&bounded)[FIXED_ID_TEXT_SIZE] = *reinterpret_cast<char(*)[FIXED_ID_TEXT_SIZE]>(text);
        EXPECT_STREQ(MODELPAGE_FixedIdText(bounded, c.id), c.text) << c.id;
        EXPECT_EQ(std::string(text + FIXED_ID_TEXT_SIZE, 4), "XXXX") << "nothing past the buffer";
    }
}

// ---- The keyboards ------------------------------------------------------------

class SetupKeyboards : public SetupPage {};

TEST_F(SetupKeyboards, RenameByKeysSavesTheModel)
{
    open(PAGEID_MODEL);
    to_widget(W_NAME);
    tap(BUT_ENTER);
    ASSERT_NE(GUI_IsModal(), nullptr);
    EXPECT_EQ(PAGE_GetModal(), 1);
    // From Q: down to the CAP row, right to X, type it; down to DONE.
    taps(BUT_DOWN, 2);
    taps(BUT_RIGHT, 2);
    tap(BUT_ENTER);
    tap(BUT_DOWN);
    tap(BUT_ENTER);
    EXPECT_EQ(PAGE_GetModal(), 0);
    EXPECT_STREQ(Model.name, "Heli 450x");
    // rfind() with start 0 can match only at the very beginning, so 0 means that the file begins
    // with this line. DONE has therefore written the file already, which is also why the model no
    // longer counts as changed.
    EXPECT_EQ(read_file(data_path("models/model1.ini")).rfind("name=Heli 450x\n", 0), 0u);
    EXPECT_FALSE(CONFIG_IsModelChanged());
    EXPECT_EQ(selected(), "Heli 450x") << "back on the name row";
}

TEST_F(SetupKeyboards, RenameThatCannotBeSavedSaysSo)
{
    // Kept to show after the failed save that the file on disk is still the old one, byte for
    // byte.
    const std::string model1 = read_file(data_path("models/model1.ini"));
    open(PAGEID_MODEL);
    to_widget(W_NAME);
    tap(BUT_ENTER);
    taps(BUT_DOWN, 2);
    taps(BUT_RIGHT, 2);
    tap(BUT_ENTER);
    tap(BUT_DOWN);
    // Armed after the typing and just before DONE, so that the save is what fails; set back
    // straight after that key so that later writes are not affected.
    ATOMIC_TestFailWritesAfter(10);
    tap(BUT_ENTER);
    ATOMIC_TestFailWritesAfter(-1);
    EXPECT_EQ(dialog_text(), "Model not saved:\nthe old file is kept");
    EXPECT_EQ(read_file(data_path("models/model1.ini")), model1);
    EXPECT_STREQ(Model.name, "Heli 450x") << "kept, and saved at the next save point";
    EXPECT_TRUE(CONFIG_IsModelChanged());
}

TEST_F(SetupKeyboards, ExitKeepsTheName)
{
    open(PAGEID_MODEL);
    to_widget(W_NAME);
    tap(BUT_ENTER);
    tap(BUT_ENTER);  // types a q
    // The q went into the keyboard's own text. EXIT drops that text, so neither the name nor the
    // changed mark may show a trace of it.
    tap(BUT_EXIT);
    EXPECT_STREQ(Model.name, "Heli 450");
    EXPECT_FALSE(CONFIG_IsModelChanged());
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    EXPECT_EQ(selected(), "Heli 450");
}

TEST_F(SetupKeyboards, ClearedNameIsNotStored)
{
    open(PAGEID_MODEL);
    to_widget(W_NAME);
    tap(BUT_ENTER);
    // CAP row, right to DEL, held: the text empties; then DONE.
    taps(BUT_DOWN, 2);
    // Eight steps to the right on the CAP row reach DEL. A tap would remove one character; holding
    // the key empties the text. DONE on an empty text must leave the old name, so that no model
    // ends up without one.
    taps(BUT_RIGHT, 8);
    hold(BUT_ENTER, 700);
    tap(BUT_DOWN);
    tap(BUT_ENTER);
    EXPECT_STREQ(Model.name, "Heli 450");
}

TEST_F(SetupKeyboards, NameKeyboardScreen)
{
    open(PAGEID_MODEL);
    to_widget(W_NAME);
    tap(BUT_ENTER);
    // Reviewed by eye: the text line with the name, the first key row
    // with q highlighted.
    EXPECT_EQ(lcd_picture(0, 0, 64, 27),
              rows({
                  "................................................................",
                  "..##############################################################",
                  ".#..............................................................",
                  ".#.#..#......##...#.........#...####...##.......................",
                  ".#.#..#.......#............##...#.....#..#......................",
                  ".#.####..##...#..##.......#.#...###...#..#......................",
                  ".#.#..#.#.##..#...#......#..#......#..#..#......................",
                  ".#.#..#.##....#...#......#####.....#..#..#......................",
                  ".#.#..#..###.###.###........#...###....##.......................",
                  ".#..............................................................",
                  ".#..............................................................",
                  "..##############################################################",
                  "................................................................",
                  "................................................................",
                  "..........########...########...########...########...########..",
                  ".........##########.#........#.#........#.#........#.#........#.",
                  ".........##########.#........#.#........#.#........#.#..#.....#.",
                  ".........##########.#........#.#........#.#........#.#..#.....#.",
                  ".........###...####.#.#...#..#.#..##....#.#.#.#....#.#.###....#.",
                  ".........##.##.####.#.#.#.#..#.#.#.##...#.#.##.#...#.#..#.....#.",
                  ".........##.##.####.#.#.#.#..#.#.##.....#.#.#......#.#..#.#...#.",
                  ".........###...####.#..#.#...#.#..###...#.#.#......#.#...#....#.",
                  ".........#####.####.#........#.#........#.#........#.#........#.",
                  ".........#####.####.#........#.#........#.#........#.#........#.",
                  "..........########...########...########...########...########..",
                  "................................................................",
                  "...............########...########...########...########...#####",
              }));
}

TEST_F(SetupKeyboards, LongNameIsCutToTwentyCharactersForEditing)
{
    // 23 letters, three more than the keyboard takes. The cut to A to T applies to the text being
    // edited, so leaving with EXIT must keep all 23 in the record.
    strlcpy(Model.name, "ABCDEFGHIJKLMNOPQRSTUVW", sizeof Model.name);
    open(PAGEID_MODEL);
    to_widget(W_NAME);
    EXPECT_EQ(selected().substr(selected().size() - 2), "..") << "shortened on its button";
    tap(BUT_ENTER);
    EXPECT_STREQ(GUI_KeyboardText(GUI_IsModal()), "ABCDEFGHIJKLMNOPQRST");
    tap(BUT_EXIT);
    EXPECT_STREQ(Model.name, "ABCDEFGHIJKLMNOPQRSTUVW");
}

TEST_F(SetupKeyboards, FixedIdTypedOnTheNumberPad)
{
    open(PAGEID_MODEL);
    to_widget(W_FIXEDID);
    EXPECT_EQ(selected(), "None");
    tap(BUT_ENTER);
    const std::string prefilled = GUI_KeyboardText(GUI_IsModal());
    // DEL is at row 2, index 3; held, it empties whatever was offered.
    taps(BUT_DOWN, 2);
    taps(BUT_RIGHT, 3);
    hold(BUT_ENTER, 700);
    EXPECT_STREQ(GUI_KeyboardText(GUI_IsModal()), "");
    // 4 (row 1), 2 (row 0), then up to DONE on row 3.
    tap(BUT_UP);
    // Reaches 4 on row 1. From there UP lands on 1, and one step to the right gives 2; the next UP
    // wraps from the top row to the bottom one, where DONE is.
    taps(BUT_LEFT, 2);
    tap(BUT_ENTER);
    tap(BUT_UP);
    tap(BUT_RIGHT);
    tap(BUT_ENTER);
    EXPECT_STREQ(GUI_KeyboardText(GUI_IsModal()), "42");
    tap(BUT_UP);
    tap(BUT_ENTER);
    EXPECT_EQ(Model.fixed_id, 42u);
    EXPECT_EQ(selected(), "42");
    (void)prefilled;
}

TEST_F(SetupKeyboards, FixedIdFromAFileBeyondTheTextIsShownAsUnknown)
{
    const std::string original = read_file(data_path("models/model2.ini"));
    // Kept as a pointer because the loop compares addresses to recognise its first pass, the only
    // one in which the selection has to be moved to the id row.
    const char *const original_id = "1234567";
    for (const char *id : {original_id, "-100000"}) {
        std::string text = original;
        // The 8 is the length of "[radio]\n", so the section header is replaced by itself plus an
        // id line. Each pass starts from the original text; starting from the previous result
        // would leave two id lines in the file.
        text.replace(text.find("[radio]\n"), 8, std::string("[radio]\nfixed_id=") + id + "\n");
        write_data("models/model2.ini", text);
        load_model(2);
        open(PAGEID_MODEL);
        // The second time the page opens on the row it was left on.
        if (id == original_id)
            to_widget(W_FIXEDID);
        EXPECT_EQ(selected(), "??????") << id;
        tap(BUT_ENTER);
        EXPECT_STREQ(GUI_KeyboardText(GUI_IsModal()), "") << "only an id the pad could type is offered";
        tap(BUT_EXIT);
        // The record holds the id unsigned, so it is cast back to compare with -100000. Showing
        // question marks must not alter the stored id.
        EXPECT_EQ(static_cast<s32>(Model.fixed_id), std::stoi(id)) << "EXIT keeps the id";
        // The first EXIT closed the keyboard; this one leaves the page, so that the next pass
        // builds it again from the newly loaded model.
        tap(BUT_EXIT);
    }
}

// ---- Swash page ---------------------------------------------------------------

class SwashPage : public ModelPageTest {};

TEST_F(SwashPage, RowsEditTheSwash)
{
    open(PAGEID_MODEL);
    open(PAGEID_TYPECFG);
    struct Case {
        unsigned button;
        int taps;
        std::string text;
    };
    // Each row in turn: the swash type to its end, the three inversions
    // pressed, the three mixes stepped and held.
    EXPECT_EQ(selected(), "120");
    taps(BUT_RIGHT, 5);
    EXPECT_EQ(selected(), "90");
    EXPECT_EQ(Model.swash_type, SWASH_TYPE_90);
    // In the order of the rows. The state before each press is read from the record, so the check
    // holds for whichever inversions the model starts with, and each press must flip its own bit.
    const u8 bits[] = {SWASH_INV_ELEVATOR, SWASH_INV_AILERON, SWASH_INV_COLLECTIVE};
    for (u8 bit : bits) {
        tap(BUT_DOWN);
        const bool was = Model.swash_invert & bit;
        tap(BUT_ENTER);
        EXPECT_EQ((Model.swash_invert & bit) != 0, !was);
        EXPECT_EQ(selected(), was ? "Normal" : "Inverted");
    }
    // The rows do not follow the array: the first mix row edits swashmix[1], the second
    // swashmix[0] and the third swashmix[2].
    const int mix_index[] = {1, 0, 2};
    for (int idx : mix_index) {
        tap(BUT_DOWN);
        Model.swashmix[idx] = 60;
        tap(BUT_RIGHT);
        EXPECT_EQ(Model.swashmix[idx], 61);
        // A held key steps by 5, from 61 to 66, 71 and so on. The hold has to end before the limit
        // for the remainder check to work, as 100 - 61 is 39 and not a multiple of 5.
        hold(BUT_RIGHT, 700);
        EXPECT_GT(Model.swashmix[idx], 61);
        EXPECT_EQ((Model.swashmix[idx] - 61) % 5, 0) << "long steps of 5";
        // After the hold the value is at least 66, so at most 34 taps are needed to reach 100; the
        // rest of the 40 must leave it there.
        taps(BUT_RIGHT, 40);
        EXPECT_EQ(Model.swashmix[idx], 100);
        EXPECT_EQ(selected(), "100");
    }
}

TEST_F(SwashPage, TitleByModelTypeAndOnlyHelisHaveRows)
{
    // Indexed by the numeric value of ModelType, so the order must follow that enum. Without rows
    // there is nothing to select, which is why objSELECTED is null for the two other types.
    const char *titles[] = {"Helicopter", "Airplane", "Multirotor"};
    for (int type = 0; type < 3; type++) {
        Model.type = static_cast<ModelType>(type);
        open(PAGEID_TYPECFG);
        EXPECT_EQ(GUI_ObjectText(objHEAD), std::string(titles[type]));
        EXPECT_EQ(objSELECTED != nullptr, type == int{MODELTYPE_HELI}) << titles[type];
        tap(BUT_EXIT);
    }
}

// ---- Protocol options ------------------------------------------------------------

namespace {

// One flat list: a name, its values, then a null pointer, with a second null ending the whole
// list. Three numbers give a range of lowest, highest and step; words give a list of choices.
// 65538 is 65536 + 2, and the cases below expect a tap on that row to move by 2.
const char *const test_options[] = {"Rate", "0", "100", "5", nullptr,  // number range, step 5
                                    "Mode", "Off", "On", nullptr,      // two entries
                                    "Big",  "-50", "50", "65538", nullptr, nullptr};
// Counts the set-options commands that reach the module. It outlives a single test, so SetUp()
// clears it.
int options_set;

// Answers the commands sent to the protocol. Only the options table and the telemetry state have
// real answers; anything else gets 0. Setting options is counted, which lets a test tell a change
// that was passed on from a tap without effect.
const void *options_module(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_GETOPTIONS: return test_options;
    case PROTOCMD_SETOPTIONS: options_set++; return PROTO_Value(0);
    case PROTOCMD_TELEMETRYSTATE: return PROTO_Value(PROTO_TELEM_UNSUPPORTED);
    default: return PROTO_Value(0);
    }
}

}  // namespace

class ProtoPage : public ModelPageTest {
protected:
    // The module has to be in place before PROTOCOL_Load(), so that the load already talks to
    // options_module. The base fixture comes first because the model it prepares is altered here.
    void SetUp() override
    {
        ModelPageTest::SetUp();
        options_set = 0;
        PROTOCOL_ReplaceModule(PROTOCOL_DSM2, options_module);
        Model.protocol = PROTOCOL_DSM2;
        PROTOCOL_Load(1);
    }
    // Takes the module out again before the base fixture cleans up, so that later tests do not
    // reach options_module and its counter.
    void TearDown() override
    {
        PROTOCOL_ReplaceModule(PROTOCOL_DSM2, nullptr);
        ModelPageTest::TearDown();
    }
};

TEST_F(ProtoPage, OptionsBecomeRangesOrLists)
{
    // Starts each option at 0, which the first case of every row depends on.
    std::memset(Model.proto_opts, 0, sizeof Model.proto_opts);
    open(PAGEID_PROTOCFG);
    EXPECT_EQ(GUI_ObjectText(objHEAD), std::string("DSM2"));
    struct Case {
        int row;
        unsigned button;
        int taps;
        std::string text;
        s16 value;
    };
    // Rate goes from 0 to 5, then 30 steps of 5 would make 150 and stop at 100, and one step back
    // gives 95. Mode stores the index of the entry, 0 or 1, not its text. Big goes from 0 to -2,
    // then 30 steps of 2 end at -50.
    const Case cases[] = {
        {0, BUT_RIGHT, 1, "5", 5},   {0, BUT_RIGHT, 30, "100", 100}, {0, BUT_LEFT, 1, "95", 95},
        {1, BUT_RIGHT, 1, "On", 1},  {1, BUT_RIGHT, 1, "On", 1},     {1, BUT_LEFT, 2, "Off", 0},
        {2, BUT_LEFT, 1, "-2", -2},  {2, BUT_LEFT, 30, "-50", -50},
    };
    int row = 0;
    for (const Case &c : cases) {
        taps(BUT_DOWN, c.row - row);
        row = c.row;
        taps(c.button, c.taps);
        EXPECT_EQ(selected(), c.text) << "row " << c.row;
        EXPECT_EQ(Model.proto_opts[c.row], c.value) << "row " << c.row;
    }
    EXPECT_GT(options_set, 0) << "every change reaches the protocol";
    const int before = options_set;
    // The last case left this row at -50, its lowest value. Sending only on a real change keeps
    // the protocol from being set up again for nothing.
    tap(BUT_LEFT);  // at its end: nothing changes, nothing is sent
    EXPECT_EQ(options_set, before);
}

TEST_F(ProtoPage, OpenedFromTheProtocolSelector)
{
    open(PAGEID_MODEL);
    taps(BUT_DOWN, W_PROTO);
    EXPECT_EQ(selected(), "DSM2");
    tap(BUT_ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_PROTOCFG);
}

// ---- PPM input page ----------------------------------------------------------------

class TrainPage : public ModelPageTest {};

TEST_F(TrainPage, TitleAndRowsByMode)
{
    struct Case {
        PPMInMode mode;
        const char *title;
        std::string third;
        int rows;
    };
    // The trainer modes have 11 rows: two pulse widths, the switch and eight inputs. The extend
    // mode has 3, with the input count in third place where the others have the switch, so the
    // third row tells the modes apart.
    const Case cases[] = {
        {PPM_IN_TRAIN1, "Trainer Cfg (Channel)", "None", 11},
        {PPM_IN_TRAIN2, "Trainer Cfg (Stick)", "None", 11},
        {PPM_IN_SOURCE, "PPMIn Cfg (Extend)", "8", 3},
    };
    for (const Case &c : cases) {
        Model.num_ppmin = PPMIN_PACK(c.mode, 8);
        open(PAGEID_TRAINCFG);
        EXPECT_EQ(GUI_ObjectText(objHEAD), std::string(c.title));
        EXPECT_EQ(gui_objs.u.modelcfg.scrollable.item_count, c.rows);
        // Later visits open on the row left.
        if (c.mode == PPM_IN_TRAIN1)
            taps(BUT_DOWN, 2);
        EXPECT_EQ(selected(), c.third) << c.title;
        tap(BUT_EXIT);
    }
}

TEST_F(TrainPage, PulseWidthsAndCountStayInRange)
{
    Model.num_ppmin = PPMIN_PACK(PPM_IN_SOURCE, 4);
    open(PAGEID_TRAINCFG);
    struct Case {
        int row;
        unsigned button;
        int taps;
        std::string text;
    };
    // Both widths move by 10. The centre goes from 1500 to 1510, would pass 1800 after 40 taps and
    // stops there, then needs 80 of the 90 taps to reach 1000. The delta starts at 400 and stops
    // at 100 and 700. The count starts at 4 and stays within 1 to 8, the number of map entries.
    const Case cases[] = {
        {0, BUT_RIGHT, 1, "1510"}, {0, BUT_RIGHT, 40, "1800"}, {0, BUT_LEFT, 90, "1000"},
        {1, BUT_LEFT, 1, "390"},   {1, BUT_LEFT, 40, "100"},   {1, BUT_RIGHT, 70, "700"},
        {2, BUT_RIGHT, 9, "8"},    {2, BUT_LEFT, 9, "1"},
    };
    int row = 0;
    for (const Case &c : cases) {
        taps(BUT_DOWN, c.row - row);
        row = c.row;
        taps(c.button, c.taps);
        EXPECT_EQ(selected(), c.text) << "row " << c.row;
    }
    EXPECT_EQ(Model.ppmin_centerpw, 1000);
    EXPECT_EQ(Model.ppmin_deltapw, 700);
    EXPECT_EQ(Model.num_ppmin, PPMIN_PACK(PPM_IN_SOURCE, 1));
}

TEST_F(TrainPage, TrainerSwitchStepsAndInverts)
{
    Model.num_ppmin = PPMIN_PACK(PPM_IN_TRAIN1, 8);
    // Zero is "None", which gives RIGHT a known start; any other value afterwards is a chosen
    // switch.
    Model.train_sw = 0;
    open(PAGEID_TRAINCFG);
    taps(BUT_DOWN, 2);
    tap(BUT_RIGHT);
    EXPECT_NE(Model.train_sw, 0);
    const u8 sw = Model.train_sw;
    tap(BUT_ENTER);
    // Inversion is one extra bit on top of the source, so ENTER must leave the switch itself as it
    // was. The row shows the bit as a leading exclamation mark.
    EXPECT_EQ(Model.train_sw, sw | SRC_INVERTED);
    EXPECT_EQ(selected().front(), '!') << selected();
}

TEST_F(TrainPage, StickModeMapsInputs)
{
    Model.num_ppmin = PPMIN_PACK(PPM_IN_TRAIN2, 8);
    // Clears the map to -1, the value for an unmapped input, so that the first row starts from a
    // known state.
    for (s8 &m : Model.ppm_map)
        m = -1;
    open(PAGEID_TRAINCFG);
    taps(BUT_DOWN, 3);
    EXPECT_EQ(selected(), "None");
    tap(BUT_RIGHT);
    // From -1 the first step goes straight to 1, passing over 0. Stepping back gives 0 and not -1,
    // and both read "None", so code that looks for an unmapped input in this mode has to accept
    // either value.
    EXPECT_EQ(Model.ppm_map[0], 1);
    tap(BUT_LEFT);
    EXPECT_EQ(Model.ppm_map[0], 0);
    EXPECT_EQ(selected(), "None");
}

}  // namespace
