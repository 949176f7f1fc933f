// The current model and its slot: loading, saving only on change and only
// when the write succeeded, reset, templates, layouts, icons, slot counting,
// copying, and the numbered directory listings.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/dir_list.h"
#include "config/model.h"
#include "config/model_file.h"
#include "config/model_writer.h"
#include "config/tx.h"
#include "harness.h"
#include "inputs.h"
#include "pages/128x64x1/main_layout.h"
#include "target.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string rather than an error, so a missing file fails
// the test at the comparison that follows. Binary mode keeps line ends as they are on disk, and
// equality checks then cover the exact bytes.
std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Mixers count only on channels with a template.
constexpr const char *AEROPLANE = "name=Cub\n"
                                  "[radio]\nprotocol=ZOZE\ntx_power=10mW\n"
                                  "[channel1]\ntemplate=Simple\n[mixer]\nsrc=AIL\ndest=Ch1\n"
                                  "[channel2]\ntemplate=Simple\n[mixer]\nsrc=ELE\ndest=Ch2\n"
                                  "[gui-128x64]\nModel=3,4\n";

// The tests meet the config code in two places: files under relative paths such as
// models/model1.ini, and the global Model record. GoogleTest builds a new fixture object for each
// test, so each starts with its own directory.
class ModelSlots : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        // The config code opens relative paths, so the working directory must be the temporary one
        // before anything is loaded or saved.
        fs::current_path(dir.path());
        for (const char *d : {"models", "template", "layout"})
            dir.mkdir(d);
        // -1 turns the simulated write failure off.
        ATOMIC_TestFailWritesAfter(-1);
    }
    void TearDown() override
    {
        // Some tests end with the failure still switched on, as the failed copy does, and a fatal
        // assertion can leave a test early. Clearing it here keeps it from reaching whatever runs
        // next.
        ATOMIC_TestFailWritesAfter(-1);
        Headless::TearDown();
    }
    // Returns what the load printed without the voice set-up lines, so an empty string means the
    // load had nothing to complain about.
    std::string load(u8 slot)
    {
        return without_voice_init(capture_console([&] { CONFIG_ReadModel(slot); }));
    }
    // Returns the console text of the save. The result, 1 for success and 0 for a failed write,
    // goes to ok when the caller passes a pointer.
    std::string save(u8 *ok = nullptr)
    {
        return capture_console([&] {
            const u8 r = CONFIG_SaveModelIfNeeded();
            if (ok)
                *ok = r;
        });
    }
    // Compares the whole record byte by byte, so a field added to Model is covered without a
    // change here.
    static bool same_record(const struct Model &a, const struct Model &b)
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    TempDir dir;
};

TEST_F(ModelSlots, LoadingMakesTheSlotCurrentAndTheRecordClean)
{
    dir.write("models/model2.ini", AEROPLANE);
    EXPECT_EQ(load(2), "");
    EXPECT_EQ(CONFIG_GetCurrentModel(), 2);
    EXPECT_STREQ(Model.name, "Cub");
    EXPECT_EQ(Model.protocol, PROTOCOL_ZOZE);
    EXPECT_FALSE(CONFIG_IsModelChanged());
    EXPECT_EQ(Model.mixers[1].src, INP_ELEVATOR);
    EXPECT_EQ(Model.tx_power, TXPOWER_10mW);  // the CYRF6936 has an amplifier
    // The field is written straight into the global with no setter, so the change has to be found
    // from the record's contents and not from a flag that callers raise.
    Model.mixers[0].scalar = 80;
    EXPECT_TRUE(CONFIG_IsModelChanged());
}

// The compaction keeps its rule, but says what it drops.
TEST_F(ModelSlots, LoadingSaysWhichMixersTheirChannelsTemplateDrops)
{
    // Of the four mixers only AIL on Ch1 has a channel template that lets it stay. Ch2 and Virt2
    // have no template at all, and Ch3 has one of the cyclic templates.
    dir.write("models/model1.ini",
              "name=Lost\n"
              "[channel1]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch1\n"
              "[mixer]\nsrc=!ELE\ndest=Ch2\n"
              "[channel3]\ntemplate=cyclic1\n[mixer]\nsrc=THR\ndest=Ch3\n"
              "[mixer]\nsrc=RUD\ndest=Virt2\n"
              "[gui-128x64]\nModel=3,4\n");
    // The messages come in file order, and an inverted source keeps its "!" in the text.
    EXPECT_EQ(load(1),
              "Mixer !ELE -> Ch2 dropped: Ch2 has template none\n"
              "Mixer THR -> Ch3 dropped: Ch3 has template cyclic1\n"
              "Mixer RUD -> Virt2 dropped: Virt2 has template none\n");
    EXPECT_EQ(Model.mixers[0].src, INP_AILERON);
    // A source of 0 marks an unused mixer, so the one survivor sits at the front with nothing
    // after it.
    EXPECT_EQ(Model.mixers[1].src, 0);
    // Nothing of the last file is said again.
    dir.write("models/model2.ini", AEROPLANE);
    EXPECT_EQ(load(2), "");
}

// A function's mixer switched by no switch (an inverted switch, a stick)
// leaves it one mixer that tells no switch: the next load would take the
// default switch. The load does that at once, so that what it leaves is
// what its save reads back as.
TEST_F(ModelSlots, StandardModeLoadLeavesTheMixersItsSaveReadsBackAs)
{
    // The rudder mixer is switched by a stick and the aileron mixer by an inverted switch, the two
    // kinds that a standard mixer cannot hold.
    dir.write("models/model1.ini",
              "name=Heli\nmixermode=Standard\n"
              "[channel4]\ntemplate=expo_dr\n[mixer]\nsrc=RUD\ndest=Ch4\nswitch=RUD\n"
              "[virtchan1]\ntemplate=expo_dr\n[mixer]\nsrc=AIL\ndest=Virt1\nscalar=80\nswitch=!GEAR0\n"
              "[gui-128x64]\nModel=3,4\n");
    // The preset comes after the voice is set up.
    const std::string console = capture_console([] { CONFIG_ReadModel(1); });
    // Only the end is compared, because the voice lines are printed ahead of this message.
    EXPECT_TRUE(console.ends_with(
        "models/model1.ini: standard mixers set again: a function's switch was not one the mixers can hold\n"))
        << console;
    // One expected mixer: dest is a channel counted from zero, and a sw of 0 means no switch.
    struct Want {
        u8 dest;
        u8 sw;
    };
    // Rudder on the three fly modes, aileron on its two dual rates.
    const Want want[] = {{3, 0},  {3, INP_FMOD1}, {3, INP_FMOD2}, {NUM_OUT_CHANNELS, 0},
                         {NUM_OUT_CHANNELS, INP_AIL_DR1}};
    for (std::size_t i = 0; i < std::size(want); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Model.mixers[i].dest, want[i].dest);
        EXPECT_EQ(Model.mixers[i].sw, want[i].sw);
    }
    // The five wanted mixers fill indexes 0 to 4, so index 5 has to be unused.
    EXPECT_EQ(Model.mixers[std::size(want)].src, 0);
    // The copy is taken before the second load overwrites the global.
    const struct Model first = Model;
    // This is an ASSERT because the reload proves nothing unless the file was really replaced: the
    // old text would only set the mixers again.
    ASSERT_EQ(CONFIG_WriteModel(1), 1);
    // No message this time, since the saved switches are ones the standard mixers can hold.
    EXPECT_EQ(load(1), "");
    EXPECT_TRUE(same_record(first, Model));
}

TEST_F(ModelSlots, ModuleWithoutAmplifierRunsAtTheBareChipsStrongestSetting)
{
    dir.write("models/model1.ini", "[radio]\nprotocol=Flysky\ntx_power=10mW\n");
    load(1);
    // The file asks for 10mW, but with this protocol the setting is replaced on load. Under ZOZE,
    // in the first test, the same 10mW stays.
    EXPECT_EQ(Model.tx_power, TXPOWER_150mW);
}

TEST_F(ModelSlots, MissingFileGivesDefaultsAndTheDefaultLayout)
{
    dir.write("layout/default.ini", "[gui-128x64]\nBattery=100,1\n");
    // A missing model file is reported, yet the slot still becomes current and the record is
    // filled with defaults.
    EXPECT_EQ(load(7), "Failed to parse Model file: models/model7.ini\n");
    EXPECT_EQ(CONFIG_GetCurrentModel(), 7);
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED);
    EXPECT_EQ(ELEM_TYPE(Model.pagecfg2.elem[0]), ELEM_BATTERY);
    // The position comes from layout/default.ini, which shows that the layout was read even though
    // the model file was not.
    EXPECT_EQ(ELEM_X(Model.pagecfg2.elem[0]), 100u);
}

TEST_F(ModelSlots, ModelFileWithItsOwnLayoutKeepsIt)
{
    dir.write("layout/default.ini", "[gui-128x64]\nBattery=100,1\n");
    dir.write("models/model1.ini", AEROPLANE);
    load(1);
    EXPECT_EQ(ELEM_TYPE(Model.pagecfg2.elem[0]), ELEM_MODELICO);
    // An unused second element shows that the default layout's battery was not merged in behind
    // the model's own icon.
    EXPECT_FALSE(ELEM_USED(Model.pagecfg2.elem[1]));
}

TEST_F(ModelSlots, NamelessModelIsNamedAfterItsSlotAndSavedOnceWithThatName)
{
    dir.write("models/model3.ini", "[radio]\nprotocol=ZOZE\n");
    load(3);
    EXPECT_STREQ(Model.name, "Model3");
    // The name was made up during the load and is not in the file, so the record counts as changed
    // at once and the next save writes it.
    EXPECT_TRUE(CONFIG_IsModelChanged());
    EXPECT_EQ(save(), "");
    EXPECT_NE(slurp("models/model3.ini").find("name=Model3\n"), std::string::npos);
    EXPECT_FALSE(CONFIG_IsModelChanged());
    // The deleted file acts as a probe: if the second save wrote anything, the file would be back.
    fs::remove("models/model3.ini");
    save();  // nothing changed: not written again
    EXPECT_FALSE(fs::exists("models/model3.ini"));
}

TEST_F(ModelSlots, FailedSaveIsReportedKeptChangedAndTriedAgain)
{
    dir.write("models/model1.ini", AEROPLANE);
    load(1);
    strcpy(Model.name, "Cub 2");
    ATOMIC_TestFailWritesAfter(10);
    // Starts at 1 so that the 0 checked below can only come from the save.
    u8 ok = 1;
    EXPECT_EQ(save(&ok), "Couldn't write file: models/model1.ini\n");
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(slurp("models/model1.ini"), AEROPLANE);  // the old file, whole
    // A failed save must not mark the record clean, or the retry below would find nothing to do
    // and the edit would be lost.
    EXPECT_TRUE(CONFIG_IsModelChanged());
    ATOMIC_TestFailWritesAfter(-1);
    EXPECT_EQ(save(&ok), "");
    EXPECT_EQ(ok, 1);
    EXPECT_NE(slurp("models/model1.ini").find("name=Cub 2\n"), std::string::npos);
    EXPECT_FALSE(CONFIG_IsModelChanged());
}

TEST_F(ModelSlots, ResetGivesTheDefaultModelUnderTheSlotAndLeavesDefaultIniAlone)
{
    // Its first mixer is THR, while the slot's own file starts with AIL, so mixers[0] tells which
    // file the record came from.
    const std::string default_ini = "name=Default\n[radio]\nprotocol=ZOZE\n[channel3]\ntemplate=Simple\n[mixer]\nsrc=THR\ndest=Ch3\n";
    dir.write("models/default.ini", default_ini);
    dir.write("models/model3.ini", AEROPLANE);
    load(3);
    CONFIG_ResetModel();
    EXPECT_EQ(CONFIG_GetCurrentModel(), 3);
    // The name=Default in the file gives way to the slot's name.
    EXPECT_STREQ(Model.name, "Model3");
    EXPECT_EQ(Model.mixers[0].src, INP_THROTTLE);
    EXPECT_TRUE(CONFIG_IsModelChanged());
    // The record was read from default.ini but belongs to slot 3, so the save has to land in
    // model3.ini.
    save();
    const std::string written = slurp("models/model3.ini");
    EXPECT_NE(written.find("name=Model3\n"), std::string::npos);
    EXPECT_NE(written.find("src=THR"), std::string::npos);
    EXPECT_EQ(slurp("models/default.ini"), default_ini);
}

TEST_F(ModelSlots, SlotsAreCountedUpToTheFirstGap)
{
    EXPECT_EQ(CONFIG_ModelSlotCount(), 0);
    // Slot 6 is left out, so counting stops at 5 and model7.ini is not reached. The files are
    // empty, so a slot counts by being there and not by its contents.
    for (int n : {1, 2, 3, 4, 5, 7})
        dir.write("models/model" + std::to_string(n) + ".ini", "");
    EXPECT_EQ(CONFIG_ModelSlotCount(), 5);
}

TEST_F(ModelSlots, CopyWritesTheModelIntoTheSlotAndMakesItCurrent)
{
    dir.write("models/model1.ini", AEROPLANE);
    load(1);
    // This edit is never saved to slot 1. The copy carries it to slot 4, and model1.ini keeps its
    // old text.
    strcpy(Model.name, "Cub copy");
    EXPECT_EQ(CONFIG_CopyModel(4), 1);
    EXPECT_EQ(CONFIG_GetCurrentModel(), 4);
    EXPECT_STREQ(Model.name, "Cub copy");
    // After the copy the record matches what was just written to slot 4, so there is nothing left
    // to save.
    EXPECT_FALSE(CONFIG_IsModelChanged());
    EXPECT_EQ(slurp("models/model1.ini"), AEROPLANE);
}

TEST_F(ModelSlots, FailedCopyKeepsTheCurrentModelAndSlot)
{
    dir.write("models/model1.ini", AEROPLANE);
    dir.write("models/model4.ini", "name=Other\n");
    load(1);
    strcpy(Model.name, "Unsaved");
    const struct Model before = Model;
    // With 0 the very first write fails.
    ATOMIC_TestFailWritesAfter(0);
    u8 ok = 1;
    const std::string console = capture_console([&] { ok = CONFIG_CopyModel(4); });
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(console, "Couldn't write file: models/model4.ini\n");
    EXPECT_EQ(CONFIG_GetCurrentModel(), 1);
    // The unsaved name survives, so a failed copy costs the user nothing.
    EXPECT_TRUE(same_record(Model, before));
    EXPECT_EQ(slurp("models/model4.ini"), "name=Other\n");
    EXPECT_EQ(CONFIG_CopyModel(0), 0);  // the default model is not a slot
}

TEST_F(ModelSlots, SwitchingSavesTheOldModelAndTheNewCurrentSlot)
{
    dir.write("models/model1.ini", AEROPLANE);
    // Model 2 brings its own layout, so its load does not turn to layout/default.ini, which does
    // not exist here.
    dir.write("models/model2.ini", "name=Second\n[gui-128x64]\nBattery=100,1\n");
    dir.write("media/voice.ini", "");
    CONFIG_LoadTx();
    load(1);
    strcpy(Model.name, "Cub edited");
    // Only the voice lines appear: saving the old model, loading the new one and saving the slot
    // number all pass without a message.
    EXPECT_EQ(capture_console([] { EXPECT_EQ(CONFIG_SwitchModel(2), 1); }), VOICE_INIT_LINES);
    EXPECT_EQ(CONFIG_GetCurrentModel(), 2);
    EXPECT_STREQ(Model.name, "Second");
    EXPECT_NE(slurp("models/model1.ini").find("name=Cub edited\n"), std::string::npos);
    // rfind with position 0 tries only the start of the text, so this checks that tx.ini begins
    // with that line.
    EXPECT_EQ(slurp("tx.ini").rfind("current_model=2\n", 0), 0u);
}

TEST_F(ModelSlots, SwitchingIsRefusedWhileTheCurrentModelCannotBeSaved)
{
    dir.write("models/model1.ini", AEROPLANE);
    dir.write("models/model2.ini", "name=Second\n");
    load(1);
    strcpy(Model.name, "Cub edited");
    ATOMIC_TestFailWritesAfter(0);
    // The save comes first and its failure ends the switch, so model 2 is not loaded over the edit
    // that could not be written.
    EXPECT_EQ(capture_console([] { EXPECT_EQ(CONFIG_SwitchModel(2), 0); }),
              "Couldn't write file: models/model1.ini\n");
    EXPECT_EQ(CONFIG_GetCurrentModel(), 1);
    EXPECT_STREQ(Model.name, "Cub edited");
    EXPECT_TRUE(CONFIG_IsModelChanged());
}

// ---- Templates ---------------------------------------------------------------

TEST_F(ModelSlots, TemplateReplacesMixersAndKeepsNameAndProtocol)
{
    dir.write("models/model1.ini", AEROPLANE);
    dir.write("template/glider.ini", "template=Glider\n[channel4]\ntemplate=Simple\n[mixer]\nsrc=RUD\ndest=Ch4\n");
    load(1);
    // Set in the record only and named in no file, so it shows that a template leaves the limits
    // alone.
    Model.limits[0].safetysw = 13;
    EXPECT_EQ(CONFIG_ReadTemplate("glider.ini"), 1);
    EXPECT_EQ(Model.protocol, PROTOCOL_ZOZE);
    EXPECT_EQ(Model.mixers[0].src, INP_RUDDER);
    // Ch4 is index 3.
    EXPECT_EQ(Model.mixers[0].dest, 3);
    // The aeroplane had two mixers and the template has one, so the second must be gone rather
    // than left over.
    EXPECT_EQ(Model.mixers[1].src, 0);
    EXPECT_EQ(Model.limits[0].safetysw, 13);
    EXPECT_TRUE(CONFIG_IsModelChanged());  // saved at the next save point
}

TEST_F(ModelSlots, TemplateThatCannotBeReadLeavesTheModelAsItWas)
{
    dir.write("models/model1.ini", AEROPLANE);
    // A valid mixer and a protocol line come before the bad line, so a reader that wrote straight
    // into Model would already have changed it when it failed.
    dir.write("template/broken.ini", "[mixer]\nsrc=AIL\ndest=Ch1\n[radio]\nprotocol=DSMX\n[mixer]\nbogus\n");
    load(1);
    const struct Model before = Model;
    // Covers a missing file, an empty name, a path that leaves the template directory and a file
    // with a bad line. The third names a model file that exists and can be read, so it is refused
    // for its path and not for being absent.
    struct Case {
        const char *name;
        const char *console;
    } cases[] = {
        {"missing.ini", "Failed to parse Model file: template/missing.ini\n"},
        {"", "Failed to parse Model file: template/\n"},
        {"../models/model1.ini", "Failed to parse Model file: template/../models/model1.ini\n"},
        {"broken.ini", "Failed to parse Model file: template/broken.ini\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        u8 ok = 1;
        const std::string console = capture_console([&] { ok = CONFIG_ReadTemplate(c.name); });
        EXPECT_EQ(ok, 0);
        // Searches for the message instead of comparing the whole text, so other lines about the
        // bad file may be printed too.
        EXPECT_NE(console.find(c.console), std::string::npos) << console;
        EXPECT_TRUE(same_record(Model, before));
    }
    // A null name is treated like the empty one and gives the same message.
    EXPECT_EQ(capture_console([] { CONFIG_ReadTemplate(nullptr); }), "Failed to parse Model file: template/\n");
}

TEST_F(ModelSlots, StandardTemplateStartsFromClearedLimitsOnlyWhenItIsThere)
{
    dir.write("models/model1.ini", AEROPLANE);
    load(1);
    Model.limits[2].safetysw = 13;
    Model.limits[2].max = 110;
    const struct Model before = Model;
    // Without the file the limits must not be cleared either, so the 13 and the 110 set above are
    // still there afterwards.
    EXPECT_EQ(capture_console([] { EXPECT_EQ(CONFIG_ReadStandardTemplate(), 0); }),
              "Failed to parse Model file: template/heli_std.ini\n");
    EXPECT_TRUE(same_record(Model, before));
    dir.write("template/heli_std.ini", "[channel4]\ntemplate=Simple\n[mixer]\nsrc=RUD\ndest=Ch4\n");
    EXPECT_EQ(CONFIG_ReadStandardTemplate(), 1);
    // An ordinary template keeps the limits, but this one puts them back to their defaults: switch
    // 0 and a maximum of 150.
    EXPECT_EQ(Model.limits[2].safetysw, 0);
    EXPECT_EQ(Model.limits[2].max, 150);
    EXPECT_EQ(Model.mixers[0].src, INP_RUDDER);
    EXPECT_STREQ(Model.name, "Cub");
}

TEST_F(ModelSlots, TemplatesAreNumberedInNameOrder)
{
    dir.write("template/quad.ini", "[channel1]\ntemplate=Simple\n[mixer]\nsrc=THR\ndest=Ch1\n");
    dir.write("template/glider.ini", "[channel1]\ntemplate=Simple\n[mixer]\nsrc=RUD\ndest=Ch1\n");
    dir.write("template/ZZ.INI", "[channel1]\ntemplate=Simple\n[mixer]\nsrc=ELE\ndest=Ch1\n");
    dir.write("template/notes.txt", "");
    // A directory with a matching suffix takes no number, and neither does notes.txt, so the
    // numbers run from 1 to 3.
    dir.mkdir("template/old.ini");
    const u8 expected[] = {INP_ELEVATOR, INP_RUDDER, INP_THROTTLE};  // "ZZ" < "glider" < "quad"
    for (u8 n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(CONFIG_ReadTemplateByIndex(n), 1);
        EXPECT_EQ(Model.mixers[0].src, expected[n - 1]);
    }
    // Numbers count from 1, so both 4, one past the last, and 0 are not found.
    EXPECT_EQ(capture_console([] { EXPECT_EQ(CONFIG_ReadTemplateByIndex(4), 0); }),
              "Failed to find template #4\n");
    EXPECT_EQ(capture_console([] { EXPECT_EQ(CONFIG_ReadTemplateByIndex(0), 0); }),
              "Failed to find template #0\n");
    fs::remove_all("template");
    // A directory that cannot be read has its own message, apart from a number that is out of
    // range.
    EXPECT_EQ(capture_console([] { EXPECT_EQ(CONFIG_ReadTemplateByIndex(1), 0); }),
              "Failed to read dir 'template'\n");
}

// ---- Layouts and icons -------------------------------------------------------

TEST_F(ModelSlots, LayoutReplacesTheWholeLayoutFromALayoutOrAModelFile)
{
    dir.write("models/model1.ini", AEROPLANE);
    // The name line must be ignored when only the layout is read, and the quick page is there so
    // that the next layout has something to clear.
    dir.write("layout/two.ini", "name=Not me\n[gui-128x64]\nBattery=90,2\nTxPower=60,2\nquickpage1=Trims\n");
    load(1);
    EXPECT_EQ(CONFIG_ReadLayout("layout/two.ini"), 1);
    EXPECT_STREQ(Model.name, "Cub");
    EXPECT_EQ(ELEM_TYPE(Model.pagecfg2.elem[0]), ELEM_BATTERY);
    EXPECT_EQ(ELEM_TYPE(Model.pagecfg2.elem[1]), ELEM_TXPOWER);
    // A complete model file serves as a layout source too.
    EXPECT_EQ(CONFIG_ReadLayout("models/model1.ini"), 1);
    EXPECT_EQ(ELEM_TYPE(Model.pagecfg2.elem[0]), ELEM_MODELICO);
    EXPECT_FALSE(ELEM_USED(Model.pagecfg2.elem[1]));
    // The model file names no quick page, so the Trims entry from two.ini has to be gone.
    EXPECT_EQ(Model.pagecfg2.quickpage[0], 0);
    std::string console = capture_console([] { EXPECT_EQ(CONFIG_ReadLayout("layout/gone.ini"), 0); });
    EXPECT_EQ(console, "Failed to parse Layout file: layout/gone.ini\n");
    // Unlike a template, a layout that cannot be read does not leave the old one in place: the
    // elements are cleared.
    EXPECT_FALSE(ELEM_USED(Model.pagecfg2.elem[0]));
}

TEST_F(ModelSlots, IconIsTheModelsOwnItsTypesOrTheFallback)
{
    // This is the one icon the test creates. A model's own icon is checked for existence, while
    // the type's icon is returned although no such file was written here.
    dir.write("modelico/cub.bmp", "BM");
    struct Case {
        const char *icon;
        ModelType type;
        const char *shown;
    } cases[] = {
        {"", MODELTYPE_HELI, "modelico/heli.bmp"},
        {"", MODELTYPE_PLANE, "modelico/plane.bmp"},
        {"", MODELTYPE_MULTI, "modelico/multi.bmp"},
        {"", static_cast<ModelType>(9), "modelico/heli.bmp"},
        {"cub.bmp", MODELTYPE_PLANE, "modelico/cub.bmp"},
        {"gone.bmp", MODELTYPE_PLANE, "media/noicon.bmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.icon);
        Model.type = c.type;
        // Emptied on each round so that the icon of the previous case does not carry over.
        Model.icon[0] = '\0';
        if (*c.icon)
            CONFIG_ParseIconName(Model.icon, c.icon);
        EXPECT_STREQ(CONFIG_GetCurrentIcon(), c.shown);
    }
    char name[ICON_PATH_SIZE + 8];
    // Filling the buffer with x means the terminator checked below has to come from the call.
    std::memset(name, 'x', sizeof name);
    CONFIG_ParseIconName(name, "a_very_long_icon_name.bmp");
    // The result is cut to 23 characters: 9 for "modelico/" and the first 14 of the name.
    EXPECT_STREQ(name, "modelico/a_very_long_ic");
}

TEST_F(ModelSlots, ModelTypesMatchPlainlyAndUnknownReadsAsHeli)
{
    EXPECT_EQ(CONFIG_ParseModelType("plane"), MODELTYPE_PLANE);
    EXPECT_EQ(CONFIG_ParseModelType("multi"), MODELTYPE_MULTI);
    // Starts as a plane so that the heli checked below must come from the call. "Plane" is refused
    // for its capital letter, since model types match by exact case.
    ModelType t = MODELTYPE_PLANE;
    EXPECT_EQ(capture_console([&] { t = CONFIG_ParseModelType("Plane"); }), "Unknown model type: Plane\n");
    EXPECT_EQ(t, MODELTYPE_HELI);
}

// ---- Listings ----------------------------------------------------------------

TEST_F(ModelSlots, ListingsFilterByPrefixAndSuffixInAnyCaseAndSkipWhatIsNoFile)
{
    dir.mkdir("d");
    for (const char *f : {"d/b.bmp", "d/A.BMP", "d/c.ini", "d/langde", "d/LANG.fr", "d/xlang"})
        dir.write(f, "x");
    dir.mkdir("d/dir.bmp");
    dir.write("d/longer_than.bmp", "x");  // listed cut to 12 characters: no suffix
    // A null prefix or suffix leaves that end of the name unchecked. Matching ignores case, but
    // the order does not: capitals sort first, so LANG.fr comes before langde.
    struct Case {
        DirFilter filter;
        std::vector<std::string> names;
    } cases[] = {
        {{nullptr, ".bmp"}, {"A.BMP", "b.bmp"}},
        {{"lang", nullptr}, {"LANG.fr", "langde"}},
        {{nullptr, nullptr}, {"A.BMP", "LANG.fr", "b.bmp", "c.ini", "langde", "xlang"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> got;
        char name[FS_NAME_SIZE];
        // Numbers start at 1, and the first result other than 1 ends the loop, which happens one
        // past the last name.
        for (unsigned n = 1; CONFIG_ListedFile("d", c.filter, n, name) == 1; ++n)
            got.push_back(name);
        EXPECT_EQ(got, c.names);
        // The count must agree with the names found one by one, as a caller may use it as the
        // upper bound for the numbers.
        EXPECT_EQ(CONFIG_ListedCount("d", c.filter), static_cast<int>(c.names.size()));
    }
    char name[FS_NAME_SIZE];
    // -1 tells a directory that cannot be read from one that merely has no match.
    EXPECT_EQ(CONFIG_ListedFile("nowhere", {nullptr, nullptr}, 1, name), -1);
    EXPECT_EQ(CONFIG_ListedCount("nowhere", {nullptr, nullptr}), -1);
}

}  // namespace
