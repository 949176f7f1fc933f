// The CC2500 modules' options as the protocol options page offers them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/model.h"
#include "config/tx.h"
#include "gui/gui.h"
#include "model_page_fixture.h"
#include "protocol/interface.h"
#include "protocol/modules.h"

namespace {

// Opens the protocol options page for a CC2500 module and works it with key taps, checking the
// text shown and the value stored in the model. open_for() loads the protocol before opening the
// page, since the rows come from the loaded module.
class Cc2500OptionsPage : public ModelPageTest {
protected:
    void SetUp() override
    {
        ModelPageTest::SetUp();
        Transmitter.module_enable[CC2500] = {PORT_B, 1 << 12};
        // Zeroed options let the gain row show its default of 100 instead of a value left by
        // another test.
        std::memset(Model.proto_opts, 0, sizeof Model.proto_opts);
    }
    void open_for(Protocols p)
    {
        Model.protocol = p;
        PROTOCOL_Load(1);
        open(PAGEID_PROTOCFG);
    }
    // The selected value of each row from the first, moving down.
    std::vector<std::string> rows(int n)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < n; i++) {
            texts.push_back(selected());
            tap(BUT_DOWN);
        }
        return texts;
    }
};

TEST_F(Cc2500OptionsPage, FrskyOffersTelemetryBothCorrectionsAndTheGainWhichStartsAtItsDefault)
{
    open_for(PROTOCOL_FRSKY2WAY);
    EXPECT_EQ(GUI_ObjectText(objHEAD), std::string("Frsky"));
    EXPECT_EQ(rows(4), (std::vector<std::string>{"On", "0", "0", "100"}));
    // rows() has moved the selection down, so it is brought back before a value is changed.
    taps(BUT_UP, 4);
    tap(BUT_RIGHT);
    EXPECT_EQ(selected(), "Off");
    EXPECT_EQ(Model.proto_opts[0], 1);
    taps(BUT_DOWN, 3);
    // 200 steps up from 100 would pass 255, so the end stop is reached.
    taps(BUT_RIGHT, 200);
    EXPECT_EQ(selected(), "255") << "the gain stops at its end";
    EXPECT_EQ(Model.proto_opts[3], 255);
    tap(BUT_UP);
    taps(BUT_LEFT, 200);
    EXPECT_EQ(selected(), "-127");
    EXPECT_EQ(Model.proto_opts[2], -127);
}

TEST_F(Cc2500OptionsPage, CoronaOffersItsFormats)
{
    open_for(PROTOCOL_CORONA);
    EXPECT_EQ(rows(2), (std::vector<std::string>{"V1", "0"}));
    taps(BUT_UP, 2);
    taps(BUT_RIGHT, 2);
    EXPECT_EQ(selected(), "FDV3");
    EXPECT_EQ(Model.proto_opts[0], 2);
}

}  // namespace
