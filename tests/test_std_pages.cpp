// The model menu in standard mixer mode: each page driven by its buttons
// on the shipped helicopter (model 1), checked through the mixers, the
// limits and the channel outputs; models that do not follow the fixed
// scheme must show a message rather than be read past their mixers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/model_record.h"
#include "gui/gui.h"
#include "inputs.h"
#include "mixer.h"
#include "music.h"
#include "model_page_fixture.h"
#include "page_text.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/std_pages.h"
#include "protocol/interface.h"
#include "std_mixer.h"
#include "target.h"
#include "target/common/emu/emulator.h"

namespace {

// Works the standard-mode pages as a pilot would and compares what the screen shows with what the
// model holds. A test opens a page, moves and edits with tap and taps, reads the selected text,
// then looks at Model.limits, the channel's mixers or the emulated outputs. The pages, the mixer
// code and the tests all share the global Model and mapped_std_channels; std_ch is a read-only
// view of the latter that shows each change at once. Outputs follow an edit or a stick move after
// settle(), so that call comes before an output is read, and BUT_EXIT leaves a page before the
// next is opened.
class StdPages : public ModelPageTest {
protected:
    void SetUp() override
    {
        ModelPageTest::SetUp();
        // A fatal failure here keeps the test body from running, so no test works through the
        // pages with a model in the wrong mode.
        ASSERT_EQ(Model.mixer_mode, MIXER_STANDARD);
    }
    // A snapshot in list order. Edits made on a page afterwards do not reach it, which is why the
    // tests call this again after each step, or keep an old result to compare with.
    static std::vector<Mixer> mixers_of(int ch)
    {
        std::array<Mixer, NUM_MIXERS> m{};
        const int n = MIXER_GetMixers(ch, m.data(), NUM_MIXERS);
        return {m.begin(), m.begin() + n};
    }
    static std::string text(guiObject_t *obj)
    {
        const char *t = GUI_ObjectText(obj);
        return t ? t : "";
    }
    // The texts of every object on the page, in creation order.
    static std::vector<std::string> screen_texts()
    {
        std::vector<std::string> out;
        // Hidden objects and those without a text are left out, so a label the page has switched
        // off counts as not on the screen.
        for_each_object([&](guiObject_t *o) {
            if (!(o->flags & OBJ_HIDDEN) && GUI_ObjectText(o))
                out.push_back(GUI_ObjectText(o));
        });
        return out;
    }
    // Compares whole texts, not parts: "On" is not found inside a longer label, and an item drawn
    // as "1-ELE" must be asked for by that full text.
    static bool on_screen(const std::string &t)
    {
        const std::vector<std::string> all = screen_texts();
        return std::find(all.begin(), all.end(), t) != all.end();
    }
    // Channel outputs after the mixer has run with the current inputs.
    void settle() { wait(100); }
    const MappedSimpleChannels &std_ch = mapped_std_channels;
};

// ---- Channel lists --------------------------------------------------------------

TEST_F(StdPages, ChannelNamesFollowTheProtocolsOrder)
{
    struct Case {
        Protocols protocol;
        std::vector<std::string> names;  // channels 1...8
    };
    // Elevator and throttle trade places between the first two protocols, 1 and 3, while aileron
    // and the channels from 4 up keep their names.
    const Case cases[] = {
        {PROTOCOL_ZOZE, {"1-ELE", "2-AIL", "3-THR", "4-RUD", "5-GEAR", "6-PIT", "7-AUX2", "8-AUX3"}},
        {PROTOCOL_DSM2, {"1-THR", "2-AIL", "3-ELE", "4-RUD", "5-GEAR", "6-PIT", "7-AUX2", "8-AUX3"}},
        // No map of its own: the default order.
        {PROTOCOL_PPM, {"1-ELE", "2-AIL", "3-THR", "4-RUD", "5-GEAR", "6-PIT", "7-AUX2", "8-AUX3"}},
    };
    for (const Case &c : cases) {
        Model.protocol = c.protocol;
        std::vector<std::string> names;
        // The row number travels as the value of the data pointer itself, 0 to 7, and is not an
        // address to read from.
        for (int ch = 0; ch < 8; ch++)
            names.push_back(STDMIX_channelname_cb(nullptr, reinterpret_cast<const void *>(intptr_t{ch})));
        EXPECT_EQ(names, c.names) << "protocol " << c.protocol;
    }
}

// The gyro channel (5) carries a constant, so its output shows each edit.
TEST_F(StdPages, ChannelListsEditTheLimitsAndTheOutput)
{
    // The index of channel 5, counted from 0, and therefore also the number of BUT_DOWN presses
    // from the first row.
    constexpr int GYRO = 4;
    settle();
    const s32 before = EMU_Channel(GYRO);
    // With an output of 0 the check for -before would pass even if nothing were reversed.
    ASSERT_NE(before, 0);

    open(PAGEID_REVERSE);
    taps(BUT_DOWN, GYRO);
    EXPECT_EQ(selected(), "Normal");
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "Reversed");
    EXPECT_TRUE(Model.limits[GYRO].flags & CH_REVERSE);
    settle();
    // The test goes on to put the channel back to Normal, so the subtrim check below can use the
    // same starting output.
    EXPECT_EQ(EMU_Channel(GYRO), -before);
    tap(BUT_LEFT);
    EXPECT_EQ(selected(), "Normal");
    EXPECT_FALSE(Model.limits[GYRO].flags & CH_REVERSE);
    tap(BUT_EXIT);

    open(PAGEID_SUBTRIM);
    taps(BUT_DOWN, GYRO);
    // One press is a tenth of a percent, stored as a whole number: three up gives 0.3, five down
    // gives -0.2, stored as -2.
    taps(BUT_RIGHT, 3);
    EXPECT_EQ(selected(), "0.3");
    taps(BUT_LEFT, 5);
    EXPECT_EQ(selected(), "-0.2");
    EXPECT_EQ(Model.limits[GYRO].subtrim, -2);
    settle();
    // A full 100 % is 10000 in output units, so -0.2 % takes 20 off.
    EXPECT_EQ(EMU_Channel(GYRO), before - 20);
    tap(BUT_EXIT);

    open(PAGEID_FAILSAFE);
    taps(BUT_DOWN, GYRO);
    EXPECT_EQ(selected(), "Off");
    // The value is checked too, not just the text: an edit while the fail-safe is off must not
    // show up later when it is switched on.
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "Off") << "arrows leave a fail-safe that is off alone";
    EXPECT_EQ(Model.limits[GYRO].failsafe, 0);
    // BUT_ENTER toggles the enable flag and leaves the value alone, so the fail-safe comes on with
    // the stored 0 and later goes off keeping -2.
    tap(BUT_ENTER);
    EXPECT_TRUE(Model.limits[GYRO].flags & CH_FAILSAFE_EN);
    EXPECT_EQ(selected(), "0");
    taps(BUT_LEFT, 2);
    EXPECT_EQ(selected(), "-2");
    EXPECT_EQ(Model.limits[GYRO].failsafe, -2);
    tap(BUT_ENTER);
    EXPECT_EQ(selected(), "Off");
    EXPECT_EQ(Model.limits[GYRO].failsafe, -2) << "the value is kept for the next time";
}

TEST_F(StdPages, TravelDownFollowsUpUntilSetApart)
{
    // Channel 4 by index. Each channel has two rows, Down before Up, so its Down row is 2 * 3 = 6
    // presses from the top.
    constexpr int CH = 3;
    Limit &l = Model.limits[CH];
    l.servoscale = 100;
    // A negative scale of 0 means that Down follows Up; the page then shows Up's 100 as -100.
    l.servoscale_neg = 0;
    open(PAGEID_TRAVELADJ);
    taps(BUT_DOWN, 2 * CH);
    EXPECT_EQ(selected(), "-100");
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), "+100");
    // Raising Up from 100 to 101 ends the following: the 100 that Down was showing is written out
    // as its own value, or Down would jump to -101 along with Up. The limit stays at 150, as the
    // travel is still inside it.
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "+101");
    EXPECT_EQ(l.servoscale, 101);
    EXPECT_EQ(l.servoscale_neg, 100) << "Down keeps what it showed";
    EXPECT_EQ(l.max, 150);
    tap(BUT_UP);
    EXPECT_EQ(selected(), "-100");
    // Down goes from 100 to 101, the same as Up, and equality is stored as 0. The consequence
    // shows two presses later, when Up goes to 102 and Down is again written out, this time as
    // 101.
    tap(BUT_LEFT);
    EXPECT_EQ(selected(), "-101");
    EXPECT_EQ(l.servoscale_neg, 0) << "equal to Up: follows Up again";
    tap(BUT_DOWN);
    tap(BUT_RIGHT);
    EXPECT_EQ(l.servoscale, 102);
    EXPECT_EQ(l.servoscale_neg, 101);
    // Past 150 the limit opens with the travel.
    l.servoscale = 150;
    // Both set by hand to the edge, Down as its own value of 150 and not as 0, so the next press
    // on Up leaves it alone.
    l.servoscale_neg = 150;
    tap(BUT_RIGHT);
    EXPECT_EQ(l.servoscale, 151);
    EXPECT_EQ(l.max, 151);
    // Down steps from 150 to 151 and meets Up, so it is stored as 0, yet the lower limit still has
    // to open to 151 for the travel it now has.
    tap(BUT_UP);
    tap(BUT_LEFT);
    EXPECT_EQ(l.servoscale_neg, 0);
    EXPECT_EQ(l.min, 151);
}

// A damaged record with more channels than outputs: the rows past 16 say
// "None" and their edits touch nothing.
TEST_F(StdPages, ListsPastTheOutputChannelsIndexNoLimit)
{
    // The lists take their length from the model, so rows appear for which there is no entry in
    // Model.limits.
    Model.num_channels = 40;
    // The struct keyword is needed because the variable Model hides the type of the same name. The
    // copy is taken after the channel count is changed.
    const struct Model before = Model;
    for (PageID id : {PAGEID_REVERSE, PAGEID_SUBTRIM, PAGEID_FAILSAFE, PAGEID_TRAVELADJ}) {
        open(id);
        // The last row is reached by going up from the first.
        tap(BUT_UP);
        // Both kinds of edit are tried on the last row: a step of the value, and the press that
        // toggles a fail-safe.
        tap(BUT_RIGHT);
        tap(BUT_ENTER);
        EXPECT_EQ(selected(), "None") << "page " << id;
        tap(BUT_EXIT);
    }
    // Covers the limits of every channel, so an edit from a row past the end that landed on some
    // other channel would show as well.
    EXPECT_EQ(std::memcmp(Model.limits, before.limits, sizeof Model.limits), 0);
}

// ---- Curves ------------------------------------------------------------------------

// Only L and H set by hand: all middle points on the line between them.
TEST_F(StdPages, ThrottleCurvePointsFollowTheLineBetweenHandSetOnes)
{
    // The page opens on the mode selector with the Normal curve. The first BUT_DOWN goes to point
    // L, so every edit until the mode changes lands in the throttle's first mixer.
    open(PAGEID_THROCURVES);
    EXPECT_EQ(selected(), "Normal");
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), "-100") << "L of the Normal curve";
    tap(BUT_RIGHT);
    std::vector<Mixer> thr = mixers_of(std_ch.throttle);
    ASSERT_EQ(thr.size(), 3u);
    // One step on L redraws the points between the ends. From -99 to 100 in eight parts is 24.875
    // a part, and the values are rounded down: -74.125 gives -75, -49.25 gives -50, 0.5 gives 0.
    const s8 line[9] = {-99, -75, -50, -25, 0, 25, 50, 75, 100};
    EXPECT_EQ(std::memcmp(thr[0].curve.points, line, sizeof line), 0);
    // Each fly mode has a mixer and a curve of its own, so an edit of Normal must stay in thr[0].
    EXPECT_EQ(thr[1].curve.points[0], 100) << "other modes untouched";
    // Stick at the bottom: the throttle output is point L.
    EMU_SetStick(EMU_LEFT_V, 0);
    settle();
    EXPECT_EQ(EMU_Channel(std_ch.throttle), -9900);

    // Point 4 set by hand (a press) bends the line there; the arrows
    // step L, H, M, 2, 3, 4 as the points are laid out.
    taps(BUT_DOWN, 5);
    EXPECT_EQ(selected(), "-25");
    // The press marks the point as set by hand and leaves its value; the 26 steps that follow take
    // it from -25 to 1.
    tap(BUT_ENTER);
    taps(BUT_RIGHT, 26);
    EXPECT_EQ(selected(), "1");
    // Two lines now meet at point 4. From -99 to 1 in three parts gives -65.67 and -32.33, rounded
    // down to -66 and -33; from 1 to 100 in five parts of 19.8 gives 20, 40, 60, 80.
    const s8 bent[9] = {-99, -66, -33, 1, 20, 40, 60, 80, 100};
    EXPECT_EQ(std::memcmp(mixers_of(std_ch.throttle)[0].curve.points, bent, sizeof bent), 0);
    // Pressed again, point 4 follows the line once more at the next edit.
    tap(BUT_ENTER);
    // Back at L, one step from -99 to -100 sets off the redraw. The line from -100 to 100 has
    // parts of exactly 25, and point 4 is back at -25.
    taps(BUT_UP, 5);
    tap(BUT_LEFT);
    const s8 back[9] = {-100, -75, -50, -25, 0, 25, 50, 75, 100};
    EXPECT_EQ(std::memcmp(mixers_of(std_ch.throttle)[0].curve.points, back, sizeof back), 0);

}

// Fly mode on a two-position switch: the switch page rewrites the
// mixers, and the pitch curves step from "Idle Up 1" to "Thr hold".
TEST_F(StdPages, SwitchAssignmentRewritesTheMixersForTheCurvePages)
{
    // The counts to start from: one throttle mixer for each of three positions, and on pitch the
    // hold mixer besides.
    ASSERT_EQ(mixers_of(std_ch.throttle).size(), 3u);
    ASSERT_EQ(mixers_of(std_ch.pitch).size(), 4u);
    open(PAGEID_SWITCHASSIGN);
    EXPECT_EQ(selected(), "FMODE");
    taps(BUT_LEFT, 3);
    EXPECT_EQ(selected(), "AIL DR") << "down past MIX and GEAR";
    EXPECT_EQ(mixers_of(std_ch.throttle).size(), 3u) << "nothing changes before ENTER";
    // The button is worked by hand here because the sound is checked at a set moment: 50 ms down,
    // then 20 ms after the release the tune's end must still lie ahead of the clock.
    EMU_SetButton(BUT_ENTER, true);
    wait(50);
    EMU_SetButton(BUT_ENTER, false);
    wait(20);
    EXPECT_GT(MUSIC_TuneEnd(), CLOCK_getms()) << "the saving sound";
    wait(300);
    // The page stores the switch by its first position, while the mixers below name the position
    // at which each of them takes over.
    EXPECT_EQ(std_ch.switches[SWITCHFUNC_FLYMODE], INP_AIL_DR0);
    // Going from three positions to two drops the third position's mixer from throttle and pitch
    // alike: 3 become 2 and 4 become 3.
    const std::vector<Mixer> thr = mixers_of(std_ch.throttle);
    ASSERT_EQ(thr.size(), 2u);
    EXPECT_EQ(thr[0].sw, 0);
    EXPECT_EQ(thr[1].sw, INP_AIL_DR1);
    const std::vector<Mixer> pit = mixers_of(std_ch.pitch);
    ASSERT_EQ(pit.size(), 3u);
    EXPECT_EQ(pit[2].sw, INP_GEAR0 | SRC_INVERTED) << "the hold mixer stays last";
    // The lowest choice is the first switch: no stick drives a function.
    taps(BUT_LEFT, 10);
    EXPECT_EQ(selected(), "RUD DR");
    tap(BUT_EXIT);

    // Pitch now has mixers for Normal, Idle Up 1 and hold. The selector has to skip the position
    // without a mixer in both directions, and stops at the hold curve when pressed once more.
    open(PAGEID_PITCURVES);
    EXPECT_EQ(selected(), "Normal");
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "Idle Up 1");
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "Thr hold");
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "Thr hold");
    tap(BUT_LEFT);
    EXPECT_EQ(selected(), "Idle Up 1") << "back past the missing position";
    tap(BUT_EXIT);

    // The throttle page uses the same selector but ends at the last fly-mode position, as its
    // mixer list has no hold mixer to step to.
    open(PAGEID_THROCURVES);
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "Idle Up 1");
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "Idle Up 1") << "the throttle has no hold curve";
}

TEST_F(StdPages, PitchHoldMixerSwitchedOffAndOn)
{
    open(PAGEID_PITCURVES);
    // The shipped fly mode has three positions, so the fourth entry is the hold curve.
    taps(BUT_RIGHT, 3);
    ASSERT_EQ(selected(), "Thr hold");
    EXPECT_TRUE(on_screen("On"));
    // Kept from before the hold curve is switched off, to tell afterwards whether the old curve
    // came back or a new one was made.
    const Mixer hold = mixers_of(std_ch.pitch)[3];
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), "On");
    // Off is not a flag but the removal of the fourth mixer, so the points have nothing to edit
    // and their labels go too.
    tap(BUT_LEFT);
    EXPECT_EQ(selected(), "Off");
    EXPECT_EQ(mixers_of(std_ch.pitch).size(), 3u);
    EXPECT_FALSE(on_screen("L")) << "no points without a hold curve";
    // Switching on adds a mixer again, with the hold switch inverted and the points of the Normal
    // curve. The points the hold curve had before are gone.
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "On");
    const std::vector<Mixer> pit = mixers_of(std_ch.pitch);
    ASSERT_EQ(pit.size(), 4u);
    EXPECT_EQ(pit[3].sw, INP_GEAR0 | SRC_INVERTED);
    EXPECT_EQ(std::memcmp(pit[3].curve.points, pit[0].curve.points, sizeof pit[0].curve.points), 0)
        << "a new hold curve starts as the Normal one";
    // Makes sure the two curves differ at all; otherwise the comparison above could not tell a
    // copy of Normal from the old hold curve.
    EXPECT_NE(std::memcmp(pit[3].curve.points, hold.curve.points, sizeof hold.curve.points), 0);
    EXPECT_TRUE(on_screen("L"));
    // The hold curve drives the collective while the hold switch is on.
    EMU_SetStick(EMU_LEFT_V, 0);
    // Position 1 makes the inverted INP_GEAR0 true, so the hold mixer takes over. With the stick
    // at the bottom the virtual pitch channel gives the curve's first point, times 100 in output
    // units.
    EMU_SetSwitch(EMU_SW_GEAR, 1);
    settle();
    EXPECT_EQ(EMU_Source(FIRST_VIRT_SRC + 2), pit[3].curve.points[0] * 100);
}

// Models that do not follow the scheme: each page opens, shows the message
// where its mixers do not fit and takes every button without reading past
// the mixers it found (the sanitizer build checks the reads).
TEST_F(StdPages, PagesOfAModelNotBuiltByTheScheme)
{
    struct Case {
        const char *name;
        // A plain function pointer, so the lambdas below capture nothing and reach the model
        // through the globals.
        void (*damage)();
        std::vector<PageID> invalid;  // the pages that show the message
    };
    const std::vector<PageID> curve_pages = {PAGEID_DREXP, PAGEID_THROCURVES, PAGEID_PITCURVES, PAGEID_GYROSENSE};
    const Case cases[] = {
        {"advanced model in standard mode", [] {
             // The mixers stay those of an advanced model; just the type and the mode say
             // helicopter and standard, so each page must judge by the mixers and not by the mode.
             CONFIG_ReadModel(2);
             Model.type = MODELTYPE_HELI;
             Model.mixer_mode = MIXER_STANDARD;
         },
         curve_pages},
        {"one mixer per function", [] {
             // Taking away every mixer with a switch leaves the unconditional ones, too few for a
             // function whose switch has two or three positions.
             for (Mixer &m : Model.mixers) {
                 if (m.sw)
                     m.src = 0;
             }
             MIXER_SetMixers(nullptr, 0);
         },
         curve_pages},
        {"pitch without its second mixer", [] {
             // Puts the hold mixer in second place and writes back two: Normal and hold. The
             // fly-mode positions on pitch are lost while the throttle keeps its own, so the pitch
             // page alone must complain.
             std::array<Mixer, 4> pit{};
             MIXER_GetMixers(mapped_std_channels.pitch, pit.data(), 4);
             pit[1] = pit[3];
             MIXER_SetMixers(pit.data(), 2);
         },
         {PAGEID_PITCURVES}},
        {"no mixers at all", [] {
             for (Mixer &m : Model.mixers)
                 m.src = 0;
         },
         curve_pages},
    };
    const PageID all_pages[] = {PAGEID_REVERSE,   PAGEID_DREXP,    PAGEID_SUBTRIM,   PAGEID_TRAVELADJ,
                                PAGEID_THROCURVES, PAGEID_PITCURVES, PAGEID_THROHOLD, PAGEID_GYROSENSE,
                                PAGEID_SWASH,      PAGEID_FAILSAFE,  PAGEID_SWITCHASSIGN};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The damage is done to the global model, so each case starts again from the shipped
        // helicopter.
        load_model(1);
        c.damage();
        // The messages are checked in a round of their own before any button but BUT_EXIT is
        // pressed, since the edits of the second round could change which pages fit.
        for (PageID id : curve_pages) {
            open(id);
            const bool invalid = std::find(c.invalid.begin(), c.invalid.end(), id) != c.invalid.end();
            EXPECT_EQ(on_screen("Invalid model ini!"), invalid) << "page " << int{id};
            tap(BUT_EXIT);
        }
        // The model is not reloaded between pages, so each one also meets whatever the buttons did
        // on the pages before it.
        for (PageID id : all_pages) {
            open(id);
            // Changes the first row, moves on, presses and changes back there, then goes up and
            // does it again, so that both the selector and a row below it are worked where the
            // page has them.
            for (unsigned b : {BUT_RIGHT, BUT_DOWN, BUT_ENTER, BUT_LEFT, BUT_UP, BUT_RIGHT, BUT_ENTER})
                tap(b);
            wait(300);
            tap(BUT_EXIT);
            // One BUT_EXIT must be enough: a dialog or sub-page opened by the presses and still
            // showing would leave another page current.
            EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN) << "page " << int{id};
        }
    }
}

// ---- D/R, hold, gyro, swash ---------------------------------------------------------

TEST_F(StdPages, DualRateAndExpoPerSwitchPosition)
{
    open(PAGEID_DREXP);
    EXPECT_EQ(selected(), "AIL");
    // The shipped model keeps the aileron rates on the fly-mode switch.
    ASSERT_EQ(INPUT_GetFirstSwitch(std_ch.switches[SWITCHFUNC_DREXP_AIL]), INP_FMOD0);
    EXPECT_TRUE(on_screen("Normal") && on_screen("Idle Up 1"));
    // The shipped rate and expo are read and not assumed, and the numbers of presses below are
    // worked out from them.
    const Mixer shipped = mixers_of(std_ch.aile)[0];
    ASSERT_EQ(shipped.curve.type, CURVE_EXPO);
    tap(BUT_DOWN);
    // Rate and expo are separate rows for each switch position, the rate first, so one more
    // BUT_DOWN reaches the expo of the same position.
    EXPECT_EQ(selected(), std::to_string(shipped.scalar) + "%");
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), std::to_string(shipped.curve.points[0]) + "%");
    // One press is one percent, so as many presses as the expo has percent bring it to 0, which
    // shows as LIN. This needs a positive shipped expo; at 30 % it takes 30 presses.
    taps(BUT_LEFT, shipped.curve.points[0]);
    EXPECT_EQ(selected(), "LIN");
    taps(BUT_LEFT, 5);
    EXPECT_EQ(selected(), "-5%");
    Mixer m = mixers_of(std_ch.aile)[0];
    EXPECT_EQ(m.curve.points[0], -5);
    // An expo curve has one value for each half of the stick, and the page's single row writes
    // both.
    EXPECT_EQ(m.curve.points[1], -5) << "both halves alike";
    // Takes the expo from -5 % back to 0 first, as the output check below counts on a straight
    // line; then the rate goes to 90 %, ten presses from a shipped 80 %.
    taps(BUT_RIGHT, 5);
    tap(BUT_UP);
    taps(BUT_RIGHT, 90 - shipped.scalar);
    EXPECT_EQ(selected(), "90%");
    EXPECT_EQ(mixers_of(std_ch.aile)[0].scalar, 90);
    // Half stick: linear, scaled by the rate.
    EMU_SetStick(EMU_RIGHT_H, EMU_StickPosition(60));
    settle();
    // 60 % stick at a 90 % rate is 54 %, or 5400 in output units. The aileron's rates sit on the
    // first virtual channel.
    EXPECT_EQ(EMU_Source(FIRST_VIRT_SRC + 0), 5400);
    tap(BUT_DOWN);
    // The first BUT_DOWN goes to the expo of the same position, so the graph stays on position 0;
    // the second enters the rows of position 1 and the graph follows.
    EXPECT_EQ(pagemem.u.mixer_page.current_pit_mode, 0);
    tap(BUT_DOWN);
    EXPECT_EQ(pagemem.u.mixer_page.current_pit_mode, 1) << "the selected position is graphed";
    // The switch's second position takes the second rate.
    const Mixer second = mixers_of(std_ch.aile)[1];
    tap(BUT_LEFT);
    EXPECT_EQ(mixers_of(std_ch.aile)[1].scalar, second.scalar - 1);
    EMU_SetSwitch(EMU_SW_FMOD, 1);
    settle();
    // Two ways to the same number: the running mixer's output on the virtual channel, and the
    // function that the page's graph is drawn with, given the same mixer and stick. They must
    // agree for the graph to show what is flown.
    EXPECT_EQ(EMU_Source(FIRST_VIRT_SRC + 0),
              STDMIX_EvalMixerCb(EMU_Input(INP_AILERON), &mixers_of(std_ch.aile)[1], 12500, -12500));

    // From the second position's rate, three rows up lead over the first position's expo and rate
    // to the stick selector.
    taps(BUT_UP, 3);
    EXPECT_EQ(selected(), "AIL");
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "ELE");
    // With ELE selected the same row must edit the elevator's mixers, which sit on another virtual
    // channel.
    const s8 elev = mixers_of(std_ch.elev)[0].scalar;
    tap(BUT_DOWN);
    tap(BUT_LEFT);
    EXPECT_EQ(mixers_of(std_ch.elev)[0].scalar, elev - 1);
}

TEST_F(StdPages, DualRateOfAStickWhoseMixersDoNotFitItsSwitch)
{
    ASSERT_EQ(mixers_of(std_ch.aile).size(), 3u);
    // Just the table is changed and the mixers are left alone, so the page finds three where a
    // two-position switch calls for two.
    mapped_std_channels.switches[SWITCHFUNC_DREXP_AIL] = INP_GEAR0;  // two positions, three mixers
    open(PAGEID_DREXP);
    EXPECT_TRUE(on_screen("Invalid model ini!"));
    EXPECT_EQ(selected(), "AIL") << "the other sticks stay in reach";
    // The elevator's mixers still fit their switch, so the message has to go away again and make
    // room for the rows.
    tap(BUT_RIGHT);
    EXPECT_FALSE(on_screen("Invalid model ini!"));
    EXPECT_TRUE(on_screen("Normal"));
}

TEST_F(StdPages, ThrottleHoldSetsTheThrottleSafety)
{
    Limit &l = Model.limits[std_ch.throttle];
    // The shipped model has hold on INP_GEAR0 inverted, which is true while the switch is away
    // from position 0.
    ASSERT_EQ(l.safetysw, INP_GEAR0 | SRC_INVERTED);
    open(PAGEID_THROHOLD);
    EXPECT_EQ(selected(), "On");
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), "-110");
    // Edits the safety value in whole percent, from -110 to -109, a number that the output checks
    // below can recognise.
    tap(BUT_RIGHT);
    EXPECT_EQ(l.safetyval, -109);
    tap(BUT_UP);
    // Off clears the safety switch but not the value, which has to come back when hold is switched
    // on again.
    tap(BUT_LEFT);
    EXPECT_EQ(selected(), "Off");
    EXPECT_EQ(l.safetysw, 0);
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), "Off");
    tap(BUT_RIGHT);
    EXPECT_EQ(l.safetyval, -109) << "no hold position while hold is off";
    // Sets up what would trigger the hold. The centred stick keeps the curve's own output well
    // away from the hold position, so -10900 could come from the hold alone.
    EMU_SetSwitch(EMU_SW_GEAR, 1);
    EMU_SetStick(EMU_LEFT_V, EMU_STICK_CENTRE);
    settle();
    EXPECT_NE(EMU_Channel(std_ch.throttle), -10900);
    tap(BUT_UP);
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "On");
    // The switch is gone from the limit by now, so it has to come from the hold function's entry
    // in the switch table, inverted again.
    EXPECT_EQ(l.safetysw, INP_GEAR0 | SRC_INVERTED);
    EXPECT_EQ(l.safetyval, -109) << "the position set before is kept";
    settle();
    // -109 % in output units. The gear switch is still in position 1, so hold takes effect without
    // another move.
    EXPECT_EQ(EMU_Channel(std_ch.throttle), -10900);
}

TEST_F(StdPages, GyroGainAndChannel)
{
    settle();
    // The output before the move, to show later that channel 7 gives exactly what channel 5 gave.
    const s32 gear_out = EMU_Channel(GYROOUTPUT_GEAR);
    open(PAGEID_GYROSENSE);
    EXPECT_EQ(selected(), "GEAR/Ch5");
    EXPECT_TRUE(on_screen("Value 0") && on_screen("Value 1") && on_screen("Value 2"));
    // Changing the channel moves the three mixers and the template together; the old channel must
    // end with neither, or two outputs would carry the gain.
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "AUX2/Ch7");
    EXPECT_TRUE(mixers_of(GYROOUTPUT_GEAR).empty());
    EXPECT_EQ(mixers_of(GYROOUTPUT_AUX2).size(), 3u);
    EXPECT_EQ(Model.templates[GYROOUTPUT_AUX2], MIXERTEMPLATE_EXPO_DR);
    EXPECT_EQ(Model.templates[GYROOUTPUT_GEAR], MIXERTEMPLATE_NONE);
    settle();
    EXPECT_EQ(EMU_Channel(GYROOUTPUT_AUX2), gear_out);

    // Gain 50 % is scale 0.
    tap(BUT_DOWN);
    // The page shows a scalar from -100 to 100 as a gain from 0 to 100 %, that is (scalar + 100) /
    // 2. The test needs a shipped gain above 50 so that it can step down to the middle.
    const int gain = (mixers_of(GYROOUTPUT_AUX2)[0].scalar + 100) / 2;
    ASSERT_GT(gain, 50);
    taps(BUT_LEFT, gain - 50);
    EXPECT_EQ(selected(), "50%");
    EXPECT_EQ(mixers_of(GYROOUTPUT_AUX2)[0].scalar, 0);
    settle();
    EXPECT_EQ(EMU_Channel(GYROOUTPUT_AUX2), 0);
    // One step of the gain is two of the scalar: 49 % is stored as -2.
    tap(BUT_LEFT);
    EXPECT_EQ(mixers_of(GYROOUTPUT_AUX2)[0].scalar, -2);

    // Reopened, the page finds the mixers on their new channel.
    tap(BUT_EXIT);
    // The page has to find the gyro's place from the model when it opens; a page that started at
    // channel 5 each time would show the wrong one here.
    open(PAGEID_GYROSENSE);
    tap(BUT_UP);
    EXPECT_EQ(selected(), "AUX2/Ch7");
    tap(BUT_LEFT);
    EXPECT_EQ(selected(), "GEAR/Ch5");
    EXPECT_EQ(mixers_of(GYROOUTPUT_GEAR).size(), 3u);
}

TEST_F(StdPages, SwashMixSignIsTheInversion)
{
    // Known values to start from, so the number of presses to zero and beyond is fixed.
    Model.swashmix[1] = 2;
    Model.swash_invert = 0;
    open(PAGEID_SWASH);
    EXPECT_TRUE(on_screen("3Servo 120"));
    EXPECT_EQ(selected(), "2") << "ELE Mix";
    // Steps through 1, 0 and -1 to -2. The model keeps the amount without a sign, 2, and the minus
    // as the elevator's inversion bit.
    taps(BUT_LEFT, 4);
    EXPECT_EQ(selected(), "-2");
    EXPECT_EQ(Model.swashmix[1], 2);
    EXPECT_EQ(Model.swash_invert, SWASH_INV_ELEVATOR);
    // At 0 the inversion bit has to go as well, since the mix is no longer shown as negative.
    taps(BUT_RIGHT, 2);
    EXPECT_EQ(Model.swashmix[1], 0);
    EXPECT_EQ(Model.swash_invert, 0);
    // Two rows down lies the collective mix, swashmix[2].
    tap(BUT_DOWN);
    tap(BUT_DOWN);
    // One press more than the mix's value goes through 0 to -1. The count is worked out before the
    // first press changes the value. The elevator's bit was cleared above, so the collective's is
    // the one left.
    taps(BUT_LEFT, Model.swashmix[2] + 1);
    EXPECT_EQ(Model.swash_invert, SWASH_INV_COLLECTIVE);
    EXPECT_EQ(Model.swashmix[2], 1);
}

// ---- The model as a whole -------------------------------------------------------

// An advanced model reset for the standard mode by the dialog: every page
// then finds the fixed mixers.
TEST_F(StdPages, ModelResetByTheDialogFitsEveryPage)
{
    load_model(2);
    Model.type = MODELTYPE_HELI;
    open(PAGEID_MODEL);
    // Ten rows down lies the mixer mode, and the text is checked before it is changed, so a moved
    // row fails here and not later.
    taps(BUT_DOWN, 10);
    ASSERT_EQ(selected(), "Advanced");
    tap(BUT_RIGHT);
    // The change does not take effect at once: the dialog asks first, because the model's own
    // mixers are replaced.
    ASSERT_EQ(dialog_text(), "Model needs reset\nfor standard mixer");
    tap(BUT_UP);
    tap(BUT_ENTER);  // Ok
    ASSERT_EQ(Model.mixer_mode, MIXER_STANDARD);
    tap(BUT_EXIT);
    for (PageID id : {PAGEID_DREXP, PAGEID_THROCURVES, PAGEID_PITCURVES, PAGEID_GYROSENSE}) {
        open(id);
        EXPECT_FALSE(on_screen("Invalid model ini!")) << "page " << int{id};
        tap(BUT_EXIT);
    }
    // The throttle curve drives the throttle channel.
    open(PAGEID_THROCURVES);
    tap(BUT_DOWN);
    // Steps point L of the Normal curve, so the output is compared with a point this page has just
    // written.
    tap(BUT_RIGHT);
    EMU_SetStick(EMU_LEFT_V, 0);
    settle();
    EXPECT_EQ(EMU_Channel(std_ch.throttle), mixers_of(std_ch.throttle)[0].curve.points[0] * 100);
}

// A model built in the standard pages is saved and read back as it was.
TEST_F(StdPages, ModelBuiltInThePagesReadsBackIdentical)
{
    // Each page leaves at least one change in the model, with the switch assignment last, since it
    // rewrites the mixers that the pages before it have edited.
    open(PAGEID_REVERSE);
    tap(BUT_RIGHT);
    tap(BUT_EXIT);
    open(PAGEID_SUBTRIM);
    taps(BUT_DOWN, 1);
    taps(BUT_LEFT, 7);
    tap(BUT_EXIT);
    open(PAGEID_TRAVELADJ);
    taps(BUT_DOWN, 3);
    taps(BUT_LEFT, 2);
    tap(BUT_EXIT);
    open(PAGEID_PITCURVES);
    // Leaves the Normal curve, so the change goes into the second pitch mixer and the file has to
    // keep the curves apart.
    tap(BUT_RIGHT);
    taps(BUT_DOWN, 2);
    taps(BUT_LEFT, 3);
    tap(BUT_EXIT);
    open(PAGEID_DREXP);
    taps(BUT_DOWN, 2);
    taps(BUT_RIGHT, 4);
    tap(BUT_EXIT);
    open(PAGEID_GYROSENSE);
    tap(BUT_DOWN);
    taps(BUT_LEFT, 3);
    tap(BUT_EXIT);
    open(PAGEID_SWASH);
    taps(BUT_LEFT, 3);
    tap(BUT_EXIT);
    open(PAGEID_THROHOLD);
    tap(BUT_DOWN);
    taps(BUT_RIGHT, 6);
    tap(BUT_EXIT);
    open(PAGEID_SWITCHASSIGN);
    taps(BUT_DOWN, 2);
    taps(BUT_LEFT, 3);  // gyro gain on ELE DR, past GEAR and AIL DR
    tap(BUT_ENTER);
    tap(BUT_EXIT);
    // Without a recorded change there would be nothing to write, and reading the old file back
    // would make the comparison pointless.
    ASSERT_TRUE(CONFIG_IsModelChanged());
    ASSERT_TRUE(CONFIG_SaveModelIfNeeded());
    // Both copies are taken after saving and before reading, as the read overwrites the two
    // globals.
    const struct Model built = Model;
    const MappedSimpleChannels layout = mapped_std_channels;
    CONFIG_ReadModel(1);
    // Mixers and limits are compared on their own first, so a failure says which part differs; the
    // comparison of the whole struct then covers every remaining byte.
    EXPECT_EQ(std::memcmp(Model.mixers, built.mixers, sizeof Model.mixers), 0);
    EXPECT_EQ(std::memcmp(Model.limits, built.limits, sizeof Model.limits), 0);
    EXPECT_EQ(std::memcmp(&Model, &built, sizeof Model), 0);
    // Read back from the mixers, a switch may be named by another position.
    for (int f = 0; f < SWITCHFUNC_LAST; f++)
        EXPECT_EQ(INPUT_GetFirstSwitch(mapped_std_channels.switches[f]), INPUT_GetFirstSwitch(layout.switches[f]))
            << "function " << f;
    // Three presses from the shipped switch arrive at ELE DR, which has two positions, so one of
    // the gyro's three mixers must be gone after the reload as well.
    EXPECT_EQ(INPUT_GetFirstSwitch(layout.switches[SWITCHFUNC_GYROSENSE]), INP_ELE_DR0);
    EXPECT_EQ(mixers_of(std_ch.gear).size(), 2u) << "gyro on a two-position switch";
}

// ---- Pictures -------------------------------------------------------------------

// Reviewed by eye: the Normal throttle curve of the shipped model (-100,
// -70, -40, -15, 10, 30, 55, 80, 100) rising from the lower left through
// the axes' cross a little above the centre, and the stick's cursor
// square, cut by the box, in the lower left corner: the stick is at the
// bottom.
TEST_F(StdPages, ThrottleCurveGraphPicture)
{
    // The stick is set before the page opens, since the cursor is drawn where the stick stands.
    EMU_SetStick(EMU_LEFT_V, 0);
    open(PAGEID_THROCURVES);
    // The box is 50 by 50 pixels from x 77, y 9, with the axes in column and row 25 counted from
    // 0. The nine points lie about six columns apart, and the middle one, 10, puts the curve three
    // rows above the cross, near a tenth of the half height.
    EXPECT_EQ(lcd_picture(77, 9, 50, 50),
              rows({
                  "##################################################",
                  "#........................#......................##",
                  "#........................#.....................#.#",
                  "#........................#....................#..#",
                  "#........................#...................#...#",
                  "#........................#.................##....#",
                  "#........................#................#......#",
                  "#........................#...............#.......#",
                  "#........................#..............#........#",
                  "#........................#.............#.........#",
                  "#........................#............#..........#",
                  "#........................#...........#...........#",
                  "#........................#..........#............#",
                  "#........................#.........#.............#",
                  "#........................#........#..............#",
                  "#........................#.......#...............#",
                  "#........................#......#................#",
                  "#........................#.....#.................#",
                  "#........................#....#..................#",
                  "#........................#...#...................#",
                  "#........................#..#....................#",
                  "#........................###.....................#",
                  "#........................#.......................#",
                  "#.......................##.......................#",
                  "#......................#.#.......................#",
                  "##################################################",
                  "#....................#...#.......................#",
                  "#...................#....#.......................#",
                  "#..................#.....#.......................#",
                  "#.................#......#.......................#",
                  "#................#.......#.......................#",
                  "#...............#........#.......................#",
                  "#..............#.........#.......................#",
                  "#.............#..........#.......................#",
                  "#............#...........#.......................#",
                  "#...........#............#.......................#",
                  "#...........#............#.......................#",
                  "#..........#.............#.......................#",
                  "#.........#..............#.......................#",
                  "#........#...............#.......................#",
                  "#.......#................#.......................#",
                  "#......#.................#.......................#",
                  "#......#.................#.......................#",
                  "#.....#..................#.......................#",
                  "#....#...................#.......................#",
                  "#...#....................#.......................#",
                  "#..#.....................#.......................#",
                  "#.#......................#.......................#",
                  "###......................#.......................#",
                  "##################################################",
              }));
}

// Reviewed by eye: the stick selector "AIL" in the title row, the line
// under it; the two aileron positions "Normal" and "Idle Up 1", each with
// its rate and expo below it (the first rate selected: 80 %, 30 %; then
// 100 %, 25 %), the list's scrollbar at x 72 (three rows, two on
// screen); the graph at x 77: the rate curve flattened by its expo,
// reaching 8000 of the 12510 above the axis at full stick, and the cursor
// at the aileron stick (60 % right).
TEST_F(StdPages, DualRatePageScreen)
{
    EMU_SetStick(EMU_RIGHT_H, EMU_StickPosition(60));
    open(PAGEID_DREXP);
    // Moves from the stick selector to the first rate, which is why that row is drawn as a filled
    // box with the text left blank in it.
    tap(BUT_DOWN);
    // The heights can be checked by counting: the axis is 24 rows below the top of the graph, and
    // 8000 of 12510 is about 15 of them, so the curve ends in row 19, 15 above the axis in row 34.
    EXPECT_EQ(lcd_picture(),
              rows({
                  "................................................................................................................................",
                  ".........................#...###.#..............................................................................................",
                  "..#.....................#.#...#..#.......................#......................................................................",
                  ".#.....................#...#..#..#........................#.....................................................................",
                  "#......................#####..#..#.........................#....................................................................",
                  ".#.....................#...#..#..#........................#.....................................................................",
                  "..#....................#...#.###.####....................#......................................................................",
                  "................................................................................................................................",
                  "................................................................................................................................",
                  "################################################################################################################################",
                  "........................................................................####.#........................#.......................#.",
                  "........................................................................####.#........................#.......................#.",
                  ".#..#......................##...........................................####.#........................#.......................#.",
                  ".##.#.......................#...........................................####.#........................#.......................#.",
                  ".#.##..##..#.#..##.#...###..#...........................................####.#........................#.......................#.",
                  ".#..#.#..#.##.#.#.#.#.#..#..#...........................................####.#........................#.......................#.",
                  ".#..#.#..#.#....#.#.#.#..#..#...........................................#..#.#........................#.......................#.",
                  ".#..#..##..#....#...#..###.###..........................................#..#.#........................#.......................#.",
                  "........................................................................#..#.#........................#.......................#.",
                  "........................................................................#..#.#........................#......................##.",
                  "........................................................................#..#.#........................#.....................#.#.",
                  "...########################.............................................#..#.#........................#....................#..#.",
                  "...########################.............................................#..#.#........................#...................#...#.",
                  "...##..##.##.##############........###..#..#............................#..#.#........................#..................#....#.",
                  "..##.#.#.#.###.#############.....#...#.#.#...#..................#.......#..#.#........................#................##.....#.",
                  ".#.##.##...##.#############.#...#...#..###..#....................#......#..#.#........................#............#####......#.",
                  "#..#.#.#.#.#.##############..#.#.....#.#.#.#......................#.....#..#.#........................#............#####......#.",
                  ".#.#..###.####.############.#...#..##...#....#...................#......#..#.#........................#............#####......#.",
                  "..##########################.....#..............................#.......#..#.#........................#..........#######......#.",
                  "...########################.............................................#..#.#........................#........##..#####......#.",
                  "...########################.............................................#..#.#........................#......##...............#.",
                  "........................................................................#..#.#........................#....##.................#.",
                  "........................................................................#..#.#........................#..##...................#.",
                  "........................................................................#..#.#........................###.....................#.",
                  ".###....#.##...........#..#............#................................#..#.##################################################.",
                  "..#.....#..#...........#..#...........##................................#..#.#....................##..#.......................#.",
                  "..#...###..#...##......#..#.###........#................................#..#.#..................##....#.......................#.",
                  "..#..#..#..#..#.##.....#..#.#..#.......#................................#..#.#................##......#.......................#.",
                  "..#..#..#..#..##.......#..#.#..#.......#................................#..#.#..............##........#.......................#.",
                  ".###..###.###..###......##..###.......###...............................#..#.#............##..........#.......................#.",
                  "............................#...........................................#..#.#...........#............#.......................#.",
                  "............................#...........................................#..#.#.........##.............#.......................#.",
                  "........................................................................#..#.#........#...............#.......................#.",
                  "........................................................................#..#.#......##................#.......................#.",
                  "........................................................................#..#.#.....#..................#.......................#.",
                  ".....#...#...#..#...................#..###.#............................#..#.#....#...................#.......................#.",
                  "..#.##..#.#.#.#...#........#.....#.#.#.#.....#..................#.......#..#.#...#....................#.......................#.",
                  ".#...#..###.###..#..........#...#....#.##...#....................#......#..#.#..#.....................#.......................#.",
                  "#....#..#.#.#.#.#............#.#....#....#.#......................#.....#..#.###......................#.......................#.",
                  ".#..###..#...#....#.........#...#..###.##....#...................#......#..#.#........................#.......................#.",
                  "..#........................#.....#..............................#.......#..#.#........................#.......................#.",
                  "........................................................................#..#.#........................#.......................#.",
                  "........................................................................#..#.#........................#.......................#.",
                  "........................................................................#..#.#........................#.......................#.",
                  "........................................................................#..#.#........................#.......................#.",
                  "........................................................................#..#.#........................#.......................#.",
                  "........................................................................#..#.#........................#.......................#.",
                  "........................................................................#..#.#........................#.......................#.",
                  "........................................................................#..#.##################################################.",
                  "........................................................................#..#....................................................",
                  "........................................................................#..#....................................................",
                  "........................................................................#..#....................................................",
                  "........................................................................#..#....................................................",
                  "........................................................................####....................................................",
              }));
}

}  // namespace
