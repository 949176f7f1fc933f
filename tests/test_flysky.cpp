// The FlySky module on the emulated A7105, and the chip set-up the A7105
// modules share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "a7105_module.h"
#include "config/model.h"
#include "config/tx.h"
#include "gui/dialog.h"
#include "gui/gui.h"
#include "mixer.h"
#include "pages/128x64x1/dialogs.h"
#include "protocol/a7105_setup.h"
#include "protocol/modules.h"
#include "protocol/spi/a7105.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

constexpr u32 FIXED_ID = 123456;  // 0x01E240: offset 4, hop row 0, even
// The values the tests put into Model.proto_opts[0]. There are five, matching the count the module
// reports for that option.
enum : s16 { EXT_OFF = 0, EXT_V9X9, EXT_V6X6, EXT_V912, EXT_CX20 };

// Binds the tests to FlySky's command function. A test sets up the model, starts the module and
// lets run_packets() send; it then reads the packets from air, the waits between them from delays
// and, after collect(), the SPI transfers from traffic.
class Flysky : public A7105Module {
protected:
    Flysky() : A7105Module(PROTOCOL_FLYSKY, FLYSKY_Cmds) {}
    // Data packets only: a fixed id and no bind request.
    void start_data(u32 id = FIXED_ID)
    {
        // The id has to be in the model before start(), because the module takes up its id as it
        // starts.
        Model.fixed_id = id;
        start();
    }
    // Asks the module which id it really uses, which can differ from the one in the model: 0xA5
    // comes back as 0x35.
    u32 id() { return static_cast<u32>(PROTO_Result(FLYSKY_Cmds(PROTOCMD_CURRENT_ID))); }
};

// Cuts out bytes 5 to 20, behind the type byte and the four id bytes. They form eight 16-bit
// slots, low byte first, so slot n begins at index 2 * n of the result.
Bytes slots(const RfPacket &p)
{
    return Bytes(p.bytes + 5, p.bytes + 21);
}

// ---- Packets ------------------------------------------------------------------------

TEST_F(Flysky, DataPacketCarriesTheIdAndEightScaledSlots)
{
    // The expected slots follow 1497 + value * 497 / 10000 with the division cut towards zero:
    // 10000 gives 1994 (CA 07), -15000 gives 1497 - 745 = 752 (F0 02), and -1 still gives 1497 (D9
    // 05).
    const s32 values[8] = {0, 10000, -10000, 15000, -15000, 5000, -1, 20000};
    for (int i = 0; i < 8; i++)
        Channels[i] = values[i];
    start_data();
    run_packets(1);
    EXPECT_EQ(packet_bytes(air[0]), (Bytes{0x55, 0x40, 0xE2, 0x01, 0x00, 0xD9, 0x05, 0xCA, 0x07, 0xE8, 0x03,
                                           0xC2, 0x08, 0xF0, 0x02, 0xD1, 0x06, 0xD9, 0x05, 0xBB, 0x09}));
    EXPECT_EQ(air[0].power, 0x0D) << "10 mW";
}

TEST_F(Flysky, OnlyTheModelsChannelsAreFilledNegativeValuesSendZero)
{
    for (auto &c : Channels)
        c = 10000;
    // The scale would give 1497 - 1988 = -491, which an unsigned slot cannot hold.
    Channels[1] = -40000;  // below the field: 0
    // Channels 5 to 8 hold 10000 as well, so the zeros expected in their slots come from the
    // model's count and not from the channel values.
    Model.num_channels = 4;
    start_data();
    run_packets(1);
    EXPECT_EQ(slots(air[0]), (Bytes{0xCA, 0x07, 0x00, 0x00, 0xCA, 0x07, 0xCA, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Flysky, Cx20MirrorsTheAileronSlotAndCountsHopsInByte20)
{
    Model.proto_opts[0] = EXT_CX20;
    Channels[0] = 10000;  // 1994
    Channels[1] = 10000;  // 3000 - 1994 = 1006
    start_data();
    run_packets(3);
    EXPECT_EQ(slots(air[0])[0], 0xCA);
    EXPECT_EQ(slots(air[0])[2], 0xEE);
    EXPECT_EQ(slots(air[0])[3], 0x03);
    // Bytes 19 and 20 are the place of the eighth slot. With this extension the hop count sits in
    // the high digit of byte 20 above a fixed 0x0A, so the third packet carries 0x2A.
    const u8 byte20[3] = {0x0A, 0x1A, 0x2A};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(air[i].bytes[19], 0x00);
        EXPECT_EQ(air[i].bytes[20], byte20[i]);
    }
}

// Channel k (from 1) at +100 %, with 12 channels: the bytes that change.
struct FlagCase {
    s16 ext;
    int channel;
    // An index into the whole packet, not into slots(): byte 12 is the high byte of the fourth
    // slot.
    int byte;
    u8 bit;
};
// Channel 9 of V6X6 is missing here because it changes two bits, which a single mask cannot
// describe; the headless test covers it.
constexpr FlagCase flag_cases[] = {
    {EXT_V9X9, 5, 12, 0x20},  {EXT_V9X9, 6, 10, 0x40},  {EXT_V9X9, 7, 10, 0x80},  {EXT_V9X9, 8, 12, 0x10},
    {EXT_V6X6, 5, 14, 0x40},  {EXT_V6X6, 6, 14, 0x80},  {EXT_V6X6, 7, 14, 0x10},  {EXT_V6X6, 8, 14, 0x01},
    {EXT_V6X6, 10, 14, 0x08}, {EXT_V6X6, 11, 14, 0x04}, {EXT_V6X6, 12, 14, 0x02}, {EXT_V912, 5, 14, 0x80},
    {EXT_V912, 6, 14, 0x40},
};

TEST_F(Flysky, ExtensionFlagsFollowTheirChannelsOnlyWhenTheModelHasThem)
{
    for (const FlagCase &c : flag_cases) {
        SCOPED_TRACE(::testing::Message() << "ext " << c.ext << " channel " << c.channel);
        // The second count stops just short of the tested channel: for channel 5 the model has 4,
        // so the flag must stay as it was.
        for (int channels : {12, c.channel - 1}) {
            Model.num_channels = static_cast<u8>(channels);
            Model.proto_opts[0] = c.ext;
            // With all channels low the first packet gives the byte with its flags off, including
            // any bits that are set regardless of the channel.
            for (auto &ch : Channels)
                ch = -10000;
            start_data();
            run_packets(1);
            const u8 off = air[0].bytes[c.byte];
            Channels[c.channel - 1] = 10000;
            // Emptying the list makes the next packet air[0] again. The module keeps running, and
            // the new channel value must show in that very packet.
            air.clear();
            run_packets(1);
            const u8 on = air[0].bytes[c.byte];
            // Masking with ~off keeps just the bits that the channel has added, so an extra bit
            // fails the test as well as a missing one.
            if (channels == 12)
                EXPECT_EQ(on & ~off, c.bit);
            else
                EXPECT_EQ(on, off) << "a channel beyond the model's count";
        }
    }
}

TEST_F(Flysky, V6x6HeadlessSetsTwoBitsAndTheFixedTail)
{
    Model.proto_opts[0] = EXT_V6X6;
    Model.num_channels = 9;
    for (auto &ch : Channels)
        ch = -10000;
    // Index 8 is channel 9, the last one the model has here.
    Channels[8] = 10000;
    start_data();
    run_packets(1);
    // The 0x20 in byte 14 is the one bit of that byte which no V6X6 row of flag_cases uses.
    EXPECT_EQ(Bytes(air[0].bytes + 13, air[0].bytes + 21), (Bytes{0x83, 0x20, 0x10, 0x10, 0xAA, 0xAA, 0x60, 0x02}));
}

TEST_F(Flysky, V912SequenceRunsOverTenPacketsAndRestartsWithEachInitialisation)
{
    Model.proto_opts[0] = EXT_V912;
    start_data();
    run_packets(11);
    const u8 seq[10] = {0x14, 0x31, 0x40, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49};
    for (int i = 0; i < 11; i++) {
        SCOPED_TRACE(i);
        // The position is advanced before it is used. The first packet therefore carries seq[1],
        // the tenth carries seq[0] together with 0x02 in byte 18, and the eleventh is back at
        // seq[1].
        const int s = (i + 1) % 10;
        EXPECT_EQ(air[i].bytes[12] & 0x20, 0x20);
        EXPECT_EQ(Bytes(air[i].bytes + 15, air[i].bytes + 21),
                  (Bytes{0x27, 0x03, seq[s], static_cast<u8>(s == 0 ? 0x02 : 0x00), 0x00, 0x00}));
    }
    // Without a new start the twelfth packet would carry seq[2], 0x40. Finding 0x31 shows that the
    // position was reset.
    start_data();
    run_packets(1);
    EXPECT_EQ(air[0].bytes[17], seq[1]) << "the sequence starts again";
}

// ---- Id and hopping ----------------------------------------------------------------

struct HopCase {
    const char *name;
    // The id entered in the model; the id field below is the one the module makes of it.
    u32 fixed_id;
    s16 ext;
    u32 id;
    // Channels in the order they are used, with the offset and any reversal already applied.
    u8 hops[16];
};
// The offset is the upper digit of the id's low byte and is taken off multiples of ten: 0x40 gives
// 4, so 10 becomes 6. With CX20 the channels nearest the ends of the band are replaced: for id
// 0x35, 157 turns into 52 and 7 into 62.
constexpr HopCase hop_cases[] = {
    {"row 0, offset 4", FIXED_ID, EXT_OFF, FIXED_ID,
     {6, 86, 16, 96, 26, 106, 36, 116, 46, 126, 56, 136, 66, 146, 76, 156}},
    // 0xA5 has an offset above 9: 0x35, odd, so the table is reversed.
    {"odd id, row 2, offset 3", 0xA5, EXT_OFF, 0x35,
     {147, 67, 127, 47, 137, 57, 107, 27, 97, 17, 157, 77, 87, 7, 117, 37}},
    {"CX20, offset 3", 0xA5, EXT_CX20, 0x35,
     {147, 67, 127, 47, 137, 57, 107, 27, 97, 17, 52, 77, 87, 62, 117, 37}},
    {"CX20, offset 9", 0x90, EXT_CX20, 0x90,
     {56, 81, 11, 91, 21, 101, 31, 111, 41, 121, 51, 131, 61, 141, 71, 32}},
};

TEST_F(Flysky, DataPacketsHopOverTheSixteenChannelsOfTheIdsRow)
{
    for (const HopCase &c : hop_cases) {
        SCOPED_TRACE(c.name);
        Model.proto_opts[0] = c.ext;
        // Restarting per case also begins a new packet list, which the indices from air[0] below
        // depend on.
        start_data(c.fixed_id);
        EXPECT_EQ(id(), c.id);
        // One packet more than the table has entries, so the last one must be back on the first
        // channel.
        run_packets(17);
        for (int i = 0; i < 17; i++)
            EXPECT_EQ(air[i].channel, c.hops[i % 16]) << "packet " << i;
        // The id sent is the adjusted one: 0x35 goes out where 0xA5 was entered.
        EXPECT_EQ(air[0].bytes[1], static_cast<u8>(c.id));
    }
}

TEST_F(Flysky, WithoutAFixedIdTheIdComesFromTheTransmitterNotTheModel)
{
    start();
    const u32 first = id();
    EXPECT_NE(first, 0u);
    // The generated id has at most six decimal digits.
    EXPECT_LT(first, 1000000u);
    // Trims and settings change the records, not the id.
    Model.trims[0].value[0] = 25;
    Model.num_channels = 6;
    Transmitter.contrast = 3;
    start();
    EXPECT_EQ(id(), first);
    Transmitter.txid = 0x1234;
    start();
    EXPECT_NE(id(), first) << "another transmitter, another id";
    // A fixed id takes precedence over the one made from the transmitter.
    Model.fixed_id = FIXED_ID;
    start();
    EXPECT_EQ(id(), FIXED_ID);
}

// ---- Binding and timing ------------------------------------------------------------

TEST_F(Flysky, BindPacketsGoOutOnChannelOneForTheWholeAnnouncedTime)
{
    Model.fixed_id = FIXED_ID;
    start(PROTOCMD_BIND);
    EXPECT_EQ(PROTOCOL_Binding(), 2500u * 1510 / 1000);
    // The extra packet is the first data packet, which shows where binding ends.
    run_packets(2501);
    for (int i = 0; i < 2500; i++) {
        // ASSERT stops at the first wrong packet instead of reporting up to 2500 of them.
        ASSERT_EQ(air[i].bytes[0], 0xAA) << i;
        ASSERT_EQ(air[i].channel, 1) << i;
    }
    EXPECT_EQ(air[2500].bytes[0], 0x55);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // The bind packets fill the announced 3775 ms exactly.
    EXPECT_EQ(air[2500].time_us - air[0].time_us, 3775000u);
}

TEST_F(Flysky, OkInTheBindingDialogEndsTheBindPackets)
{
    Model.fixed_id = FIXED_ID;
    start(PROTOCMD_BIND);
    run_packets(3);
    EXPECT_EQ(air[2].bytes[0], 0xAA);
    // Stands in for the user's OK: a bind time of 0 ends binding early.
    PROTOCOL_SetBindState(0);
    run_packets(4);
    EXPECT_EQ(air[3].bytes[0], 0x55);
    // Three bind packets have used up 6, 86 and 16 of row 0, so the first data packet takes the
    // entry at index 3.
    EXPECT_EQ(air[3].channel, 96) << "bind packets count as hops: the fourth channel";
}

TEST_F(Flysky, AFixedIdStartsWithoutBindingAndReportsNoAutoBind)
{
    // Asked before a fixed id is set, when the module would have to bind by itself.
    EXPECT_EQ(PROTO_Result(FLYSKY_Cmds(PROTOCMD_CHECK_AUTOBIND)), 1);
    start_data();
    EXPECT_EQ(PROTO_Result(FLYSKY_Cmds(PROTOCMD_CHECK_AUTOBIND)), 0);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    run_packets(1);
    EXPECT_EQ(air[0].bytes[0], 0x55);
}

TEST_F(Flysky, PacketsFollowEachOtherByThePeriodOfTheExtension)
{
    for (s16 ext : {EXT_OFF, EXT_CX20}) {
        SCOPED_TRACE(ext);
        Model.proto_opts[0] = ext;
        start_data();
        run_packets(4);
        const u16 period = ext == EXT_CX20 ? 3984 : 1510;
        EXPECT_EQ(delays, (std::vector<u16>{period, period, period, period}));
        // The first packet leaves 2400 us after the start and the others follow at whole periods.
        // The fourth is due at 2400 + 3 * 1510 = 6930 us without an extension.
        for (std::size_t i = 0; i < air.size(); i++)
            EXPECT_EQ(air[i].time_us, started_us + 2400 + period * i) << i;
    }
}

TEST_F(Flysky, AnotherExtensionRestartsTheModuleTheTrimDoesNot)
{
    start_data();
    Model.proto_opts[1] = 10;
    FLYSKY_Cmds(PROTOCMD_SETOPTIONS);
    collect();
    // The chip's reset is recorded as an empty transfer, so searching for {} tells whether the
    // module was set up again.
    EXPECT_EQ(find({}), -1) << "no chip reset for a trim";
    Model.proto_opts[0] = EXT_CX20;
    FLYSKY_Cmds(PROTOCMD_SETOPTIONS);
    collect();
    EXPECT_NE(find({A7105_0E_DATA_RATE, 0x01}), -1);
    // Drops the waits of the old period, so that the last entry belongs to the restarted module.
    delays.clear();
    run_packets(3);
    EXPECT_EQ(delays.back(), 3984);
}

TEST_F(Flysky, PowerAndFrequencyTrimChangesAreAppliedWhileRunning)
{
    start_data();
    run_packets(1);
    Model.tx_power = TXPOWER_150mW;
    Model.proto_opts[1] = -100;
    // Three packets are needed: the first was prepared with the old settings, and the second is
    // the earliest that can carry the new power.
    run_packets(3);
    EXPECT_EQ(air[1].power, 0x0D) << "built before the change was seen";
    EXPECT_EQ(air[2].power, 0x1F);
    // -100 kHz: BIP 0x4A, BFP 0x10000 - 204 = 0xFF34.
    EXPECT_NE(find({A7105_11_PLL_III, 0x4A}), -1);
    EXPECT_NE(find({A7105_12_PLL_IV, 0xFF}), -1);
    EXPECT_NE(find({A7105_13_PLL_V, 0x34}), -1);
}

TEST_F(Flysky, CommandsAnswerCountsAndNormaliseTheOptions)
{
    EXPECT_EQ(PROTO_Result(FLYSKY_Cmds(PROTOCMD_NUMCHAN)), 12);
    EXPECT_EQ(PROTO_Result(FLYSKY_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 8);
    EXPECT_EQ(PROTO_Result(FLYSKY_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_UNSUPPORTED);
    EXPECT_EQ(PROTO_Result(FLYSKY_Cmds(PROTOCMD_RESET)), 1);
    // Both values are out of range. The choice, which has five entries, falls back to 0, while the
    // numeric trim is held at its limit of 300.
    Model.proto_opts[0] = 9;
    Model.proto_opts[1] = 1000;
    auto opts = static_cast<const char *const *>(FLYSKY_Cmds(PROTOCMD_GETOPTIONS));
    ProtoOption o;
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 0, &o));
    EXPECT_STREQ(o.name, "WLToys ext.");
    EXPECT_EQ(o.count, 5);
    EXPECT_FALSE(o.numeric);
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 1, &o));
    EXPECT_STREQ(o.name, "Freq Tune");
    EXPECT_TRUE(o.numeric);
    EXPECT_EQ(o.fast_step, 10);
    EXPECT_EQ(PROTOCOL_OptionCount(opts), 2);
    EXPECT_EQ(Model.proto_opts[0], 0);
    EXPECT_EQ(Model.proto_opts[1], 300);
}

TEST_F(Flysky, TheSetUpWritesTheIdThenTheTableAndCalibrates)
{
    Model.proto_opts[0] = EXT_CX20;
    Model.fixed_id = FIXED_ID;
    // Sends the command directly and collects at once, so that traffic begins with the transfers
    // of the set-up itself.
    FLYSKY_Cmds(PROTOCMD_INIT);
    collect();
    ASSERT_GE(traffic.size(), 3u);
    EXPECT_EQ(traffic[0], Bytes{}) << "the chip's reset";
    EXPECT_EQ(traffic[1], (Bytes{A7105_06_ID_DATA, 0x54, 0x75, 0xC5, 0x2A}));
    EXPECT_EQ(traffic[2], (Bytes{A7105_01_MODE_CONTROL, 0x42}));
    EXPECT_EQ(find({A7105_00_MODE, 0xFF}), -1);
    EXPECT_NE(find({A7105_0E_DATA_RATE, 0x01}), -1);
    EXPECT_NE(find({A7105_1F_CODE_I, 0x1F}), -1);
    EXPECT_NE(find({A7105_20_CODE_II, 0x1E}), -1);
    // The order matters: the IF calibration comes first, then the VCO at channel 0x00 and at
    // channel 0xA0. A search without a hit gives -1, so once if_cal is known to be found, the
    // comparisons fail for a missing VCO step too.
    const int if_cal = find({A7105_02_CALC, 0x01});
    const int vco_low = find({A7105_0F_PLL_I, 0x00});
    const int vco_high = find({A7105_0F_PLL_I, 0xA0});
    ASSERT_NE(if_cal, -1);
    EXPECT_LT(if_cal, vco_low);
    EXPECT_LT(vco_low, vco_high);
    // The search begins at the high VCO step, so an earlier write of the same value does not
    // count.
    EXPECT_NE(find({A7105_25_VCO_SBCAL_I, 0x08}, static_cast<std::size_t>(vco_high)), -1);
}

// ---- A chip that never calibrates (every A7105 module) --------------------------------

struct DeadChipCase {
    Protocols protocol;
    ProtoCmdFn cmds;
    const char *name;
    u8 reg;  // the calibration register that never reads done
    // What the register answers at each read, so the wait for the calibration to end runs out.
    u8 value;
};
// The modules are stopped at different registers, so that more than one of the calibration waits
// is seen to give up.
constexpr DeadChipCase dead_chip_cases[] = {
    {PROTOCOL_FLYSKY, FLYSKY_Cmds, "Flysky", A7105_02_CALC, 0x01},
    {PROTOCOL_AFHDS2A, AFHDS2A_Cmds, "AFHDS-2A", A7105_22_IF_CALIB_I, A7105_MASK_FBCF},
    {PROTOCOL_HUBSAN, HUBSAN_Cmds, "Hubsan4", A7105_25_VCO_SBCAL_I, A7105_MASK_VBCF},
};

class A7105DeadChip : public SpiDriver {
protected:
    // Counts the A7105 resets since the recorder was last cleared. Each set-up try begins with
    // one, so the sum gives the number of tries.
    static int chip_resets()
    {
        int resets = 0;
        for (int i = 0; i < SPI_RecorderCount(); i++)
            resets += SPI_RecorderGet(i)->event == SPI_EVENT_RESET && SPI_RecorderGet(i)->module == A7105;
        return resets;
    }
};

TEST_F(A7105DeadChip, SetUpGivesUpAfterItsTriesAndShowsTheModuleMissing)
{
    Transmitter.module_enable[A7105] = {PORT_B, 1 << 12};
    Transmitter.extra_hardware = 0x02;  // forced modules: the old endless loop
    for (const DeadChipCase &c : dead_chip_cases) {
        SCOPED_TRACE(c.name);
        // Removes the answer planted for the previous module, which could otherwise stop this one
        // at the wrong register.
        SPI_ReplyReset();
        SPI_ReplyRegister(A7105, c.reg, c.value);
        Model.protocol = c.protocol;
        Model.fixed_id = FIXED_ID;
        SPI_RecorderClear();
        const std::string console = capture_console([] { PROTOCOL_Init(1); });
        EXPECT_NE(console.find(std::string(c.name) + ": the A7105 did not calibrate in 5 tries\n"),
                  std::string::npos)
            << console;
        EXPECT_EQ(chip_resets(), A7105_SETUP_TRIES);
        SPI_RecorderClear();
        // Gives a wrongly scheduled packet callback the time to run before the FIFO writes are
        // counted.
        HEADLESS_Advance(1000);
        int writes = 0;
        for (const Bytes &t : sent_by(A7105))
            writes += is_fifo_write(t);
        EXPECT_EQ(writes, 0) << "nothing may transmit";
        EXPECT_TRUE(PAGE_DialogVisible());
        EXPECT_EQ(GUI_DialogText(objDIALOG), std::string("Missing Modules:\n A7105"));
        // Closing the dialog tries the protocol once more, as many times.
        DialogClose(objDIALOG, DIALOG_RESULT_OK);
        SPI_RecorderClear();
        // Closing the dialog does not start the retry by itself; it happens in this call.
        capture_console([] { PROTOCOL_CheckDialogs(); });
        EXPECT_EQ(chip_resets(), 1 + A7105_SETUP_TRIES) << "the stop's reset, then the tries";
        EXPECT_TRUE(PAGE_DialogVisible());
        // Leaves neither an open dialog nor a running protocol behind for the next module.
        DialogClose(objDIALOG, DIALOG_RESULT_OK);
        PROTOCOL_DeInit();
    }
}

}  // namespace
