/*
 * Checks how CONFIG_VoiceParse turns media/voice.ini into voice_map and voice_map_entries. A test
 * hands text to the fixture, which writes the file into a temporary working directory, runs the
 * parser and returns the console output; the test then compares that output, the table and
 * Transmitter.audio_player. Those three are global state, so loops over cases reset what the case
 * before left behind. The last test feeds voice::getfield, the comma splitter, directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "config/tx.h"
#include "config/voice.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

class VoiceFile : public Headless {
protected:
    // The working directory moves to the temporary one because the parser is given no path. A
    // player is set beforehand so that a switch to AUDIO_NONE can be seen.
    void SetUp() override
    {
        Headless::SetUp();
        fs::current_path(dir_.path());
        Transmitter.audio_player = AUDIO_DF_PLAYER;
    }
    // Reads `text` as media/voice.ini; returns what was printed.
    std::string parse(const std::string &text)
    {
        dir_.write("media/voice.ini", text);
        return capture_console(CONFIG_VoiceParse);
    }
    static void expect_entry(int pos, u16 id, u16 duration, const char *label)
    {
        EXPECT_EQ(voice_map[pos].id, id) << pos;
        EXPECT_EQ(voice_map[pos].duration, duration) << pos;
        EXPECT_STREQ(voice_map[pos].label, label) << pos;
    }

    TempDir dir_;
};

// A [global] key is the position itself, 0 to 199, in any order. [custom] clips fill positions
// from 200 in file order and keep their key as id, so 31 lands at 200 and 45 at 201. The entry
// count is one past the last position used: 202.
TEST_F(VoiceFile, GlobalKeysArePositionsCustomKeysTakeTheNextFree)
{
    EXPECT_EQ(parse("[global]\n7=Timer elapsed,1500\n199=Last,10\n0=First,20\n"
                    "[custom]\n31=Landing gear,900\n45=Flaps,600\n"),
              "");
    expect_entry(7, 7, 1500, "Timer elapsed");
    expect_entry(199, 199, 10, "Last");
    expect_entry(0, 0, 20, "First");
    expect_entry(200, 31, 900, "Landing gear");
    expect_entry(201, 45, 600, "Flaps");
    EXPECT_EQ(voice_map_entries, 202);
    EXPECT_EQ(voice_map[1].duration, 0);  // never named: empty
    EXPECT_EQ(Transmitter.audio_player, AUDIO_DF_PLAYER);
}

TEST_F(VoiceFile, SectionNamesIgnoreCase)
{
    EXPECT_EQ(parse("[GLOBAL]\n3=Three,30\n[Custom]\n9=Nine,90\n"), "");
    expect_entry(3, 3, 30, "Three");
    expect_entry(200, 9, 90, "Nine");
}

TEST_F(VoiceFile, RejectedLinesSwitchVoiceOffAndKeepWhatWasRead)
{
    struct Case {
        const char *line;
        const char *value;  // named in the message
    };
    const Case cases[] = {
        {"[global]\n007=Zero seven,100\n", "Zero seven,100"},
        {"[global]\n+7=Plus,100\n", "Plus,100"},
        {"[global]\n200=Too far,100\n", "Too far,100"},
        {"[global]\n-1=Minus,100\n", "Minus,100"},
        {"[global]\nseven=Word,100\n", "Word,100"},
        {"[other]\n7=Elsewhere,100\n", "Elsewhere,100"},
    };
    for (const Case &c : cases) {
        // The case before left AUDIO_NONE; without setting the player again, the check below could
        // pass with nothing switched off.
        CONFIG_VoiceReset();
        Transmitter.audio_player = AUDIO_DF_PLAYER;
        const std::string out = parse(std::string("[global]\n5=Kept,50\n") + c.line);
        EXPECT_EQ(out, std::string("Unknown entry in voice.ini: ") + c.value +
                           "\nFailed to parse voice.ini\n")
            << c.line;
        EXPECT_EQ(Transmitter.audio_player, AUDIO_NONE) << c.line;
        expect_entry(5, 5, 50, "Kept");
        // Keys 007 and +7 must not be taken as 7, nor may a 7 from an unknown section reach the
        // table.
        EXPECT_EQ(voice_map[7].duration, 0) << c.line;
    }
}

TEST_F(VoiceFile, MissingFileOrBadLineSwitchesVoiceOff)
{
    EXPECT_EQ(capture_console(CONFIG_VoiceParse), "Failed to parse voice.ini\n");
    EXPECT_EQ(Transmitter.audio_player, AUDIO_NONE);

    // Another player type than in SetUp, again switched off by the failure.
    Transmitter.audio_player = AUDIO_AUDIOFX;
    EXPECT_EQ(parse("[global]\nno separator here\n"), "Failed to parse voice.ini\n");
    EXPECT_EQ(Transmitter.audio_player, AUDIO_NONE);
}

// The duration is read from its leading digits and held to 0..65535, so 1500ms gives 1500, -5
// gives 0 and 70000 gives 65535. The label is cut at 25 bytes, but never inside a UTF-8 letter: 23
// bytes plus a two-byte letter fit, 24 plus two do not.
TEST_F(VoiceFile, FieldsOfAValue)
{
    struct Case {
        const char *value;
        u16 duration;
        const char *label;
    };
    const Case cases[] = {
        {"Label only", 0, "Label only"},
        {"Gear,900,extra", 900, "Gear"},
        {",900", 900, ""},
        {"Gear,", 0, "Gear"},
        {"Gear,1500ms", 1500, "Gear"},
        {"Gear, 700", 700, "Gear"},
        {"Gear,-5", 0, "Gear"},
        {"Gear,70000", 65535, "Gear"},
        {"Gear,99999999999999999999", 65535, "Gear"},
        {"A label of thirty characters!!,100", 100, "A label of thirty charact"},
        // 24 bytes, then a two-byte letter that would end past byte 25
        {"abcdefghijklmnopqrstuvwx\xC3\xA9z,100", 100, "abcdefghijklmnopqrstuvwx"},
        {"abcdefghijklmnopqrstuvw\xC3\xA9z,100", 100, "abcdefghijklmnopqrstuvw\xC3\xA9"},
    };
    for (const Case &c : cases) {
        CONFIG_VoiceReset();
        EXPECT_EQ(parse(std::string("[global]\n1=") + c.value + "\n"), "") << c.value;
        expect_entry(1, 1, c.duration, c.label);
    }
}

// Clip i goes to position 200 + i, so clip 199 with id 1199 is at 399. Those beyond the table are
// dropped without a message and leave the player on.
TEST_F(VoiceFile, CustomClipsPastTheLastPositionAreIgnored)
{
    std::string text = "[custom]\n";
    for (int i = 0; i < 250; ++i)
        text += std::to_string(1000 + i) + "=Clip " + std::to_string(i) + ",100\n";
    EXPECT_EQ(parse(text), "");
    EXPECT_EQ(voice_map_entries, MAX_VOICEMAP_ENTRIES);
    expect_entry(200, 1000, 100, "Clip 0");
    expect_entry(399, 1199, 100, "Clip 199");
    EXPECT_EQ(Transmitter.audio_player, AUDIO_DF_PLAYER);
}

// No CONFIG_VoiceReset between the two reads: the parser itself has to clear the table and start
// custom clips at 200 again.
TEST_F(VoiceFile, ReadingAgainForgetsTheOldClips)
{
    parse("[global]\n4=Four,40\n[custom]\n9=Nine,90\n");
    parse("[custom]\n8=Eight,80\n");
    EXPECT_EQ(voice_map[4].duration, 0);
    expect_entry(200, 8, 80, "Eight");
    EXPECT_EQ(voice_map_entries, 201);
}

// Fields count from 1, an empty field still counts, and a newline ends the search. Number 0 or one
// past the end gives an empty string, not null.
TEST(VoiceGetfield, NumberedCommaFields)
{
    struct Case {
        const char *value;
        int num;
        const char *field;
    };
    const Case cases[] = {
        {"a,b,c", 1, "a"}, {"a,b,c", 2, "b"}, {"a,b,c", 3, "c"}, {"a,b,c", 4, ""},
        {"a,b\nc,d", 2, "b"}, {"a,,c", 2, ""}, {"", 1, ""}, {"a", 0, ""},
    };
    for (const Case &c : cases) {
        // A fresh writable copy for each case, so getfield never works on the string literal.
        char buf[32];
        std::strcpy(buf, c.value);
        EXPECT_STREQ(voice::getfield(buf, c.num), c.field) << c.value << " #" << c.num;
    }
}

}  // namespace
