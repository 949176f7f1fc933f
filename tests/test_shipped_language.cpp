// The translations and the voice map shipped in the data directory.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "buttons.h"
#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "config/voice.h"
#include "curves.h"
#include "datalog.h"
#include "harness.h"
#include "inputs.h"
#include "mixer.h"
#include "pages/128x64x1/main_layout.h"
#include "pages/128x64x1/pages.h"
#include "std_mixer.h"
#include "telemetry.h"
#include "timer.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *SHIPPED_DIR = ZUVO_SOURCE_DIR "/filesystem/zuvo10";
// A channel's source number is this plus its index from 0, so channel 5 is FIRST_CHANNEL_SRC + 4.
// Below it lie source 0 and the inputs.
constexpr unsigned FIRST_CHANNEL_SRC = NUM_INPUTS + 1;
constexpr unsigned LAST_SRC = NUM_SOURCES - 1;
// ORed into a source number to ask for the reversed source, whose name then starts with "!".
constexpr unsigned INVERTED = 0x80;
// The model setup page shows a fixed id of 0 as "None" in 6 characters.
constexpr std::size_t FIXED_ID_CHARS = 6;

// A language file as its loader reads it: English text -> translation.
struct LangFile {
    std::string name;  // the first line
    std::map<std::string, std::string> entries;
    // English texts met again after their first entry; the map keeps the first translation.
    std::vector<std::string> duplicates;
};

// Drops one trailing carriage return at most, so a file with CRLF line ends gives the same name as
// one with LF.
std::string without_cr(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// After the name, a line starting with ':' holds the English text and the line right after it the
// translation, whatever that starts with: ":None" followed by "Keine" becomes entries["None"] =
// "Keine". Other lines between the pairs are skipped. A file that can't be opened gives an empty
// LangFile rather than an error.
LangFile read_lang_file(const std::string &path)
{
    LangFile f;
    // Binary mode keeps carriage returns on every platform, so the code below decides what happens
    // to them.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (std::getline(in, line))
        f.name = without_cr(line);
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != ':')
            continue;
        std::string english = line.substr(1);
        // fix_crlf works on the string's own buffer; cutting the string to the returned length
        // keeps leftover bytes out of the map key.
        english.resize(fix_crlf(english.data()));
        std::string translation;
        // An English text on the last line has no translation to pair with and is dropped.
        if (!std::getline(in, translation))
            break;
        translation.resize(fix_crlf(translation.data()));
        if (!f.entries.emplace(english, translation).second)
            f.duplicates.push_back(english);
    }
    return f;
}

// Counts every byte except UTF-8 continuation bytes (10xxxxxx), so "Français" is 8 characters
// although it takes 9 bytes. Room on the screen is a matter of characters, not bytes.
std::size_t utf8_chars(const std::string &s)
{
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// "Timer1" becomes "Timer"; digits elsewhere in the text stay, and a text of digits alone becomes
// empty.
std::string strip_number(std::string s)
{
    while (!s.empty() && s.back() >= '0' && s.back() <= '9')
        s.pop_back();
    return s;
}

// Every whole text the firmware's name services hand to the translator,
// asked of the services themselves (English must be loaded).
std::vector<std::string> english_names()
{
    std::vector<std::string> names;
    char buf[64];
    for (unsigned src = 0; src <= LAST_SRC; src++) {
        // The copy into a string is needed because the next round writes its name into the same
        // buffer.
        const std::string name = INPUT_SourceNameAbbrevSwitchReal(buf, src);
        // Channels, virtual channels and PPM inputs are a word and a number.
        names.push_back(src < FIRST_CHANNEL_SRC ? name : strip_number(name));
    }
    // An empty name marks the end of the list, so buttons added later are picked up without a
    // change here.
    for (unsigned b = 0; *INPUT_ButtonName(b); b++)
        names.push_back(INPUT_ButtonName(b));
    // Runs one past CYC3 to collect the name given for that value too; the curve loop below does
    // the same past CURVE_13POINT.
    for (int t = MIXERTEMPLATE_NONE; t <= MIXERTEMPLATE_CYC3 + 1; t++)
        names.push_back(MIXER_TemplateName(static_cast<TemplateType>(t)));
    names.push_back(MIXER_SwashType(SWASH_TYPE_NONE));
    names.push_back(STDMIXER_ModeName(MIXER_ADVANCED));
    names.push_back(STDMIXER_ModeName(MIXER_STANDARD));
    for (unsigned type = 0; type <= CURVE_13POINT + 1; type++) {
        // Expo is a format (checked by its translation below); "> 0" and
        // "< 0" are never translated.
        if (type == CURVE_EXPO || type == CURVE_GT_ZERO || type == CURVE_LT_ZERO)
            continue;
        Curve curve = {};
        curve.type = static_cast<CurveType>(type);
        names.push_back(CURVE_GetName(buf, &curve));
    }
    for (int type = 0; *TIMER_TypeName(type); type++)
        names.push_back(TIMER_TypeName(type));
    names.push_back(strip_number(TIMER_Name(buf, 0)));
    for (int rate = 0; rate < DLOG_NUM_RATES; rate++)
        names.push_back(DATALOG_RateString(rate));
    for (int item = DLOG_GPSLOC; item < DLOG_LAST; item++)
        names.push_back(DATALOG_Source(buf, item));
    for (int id = 0; id < PAGEID_LAST; id++) {
        if (*PAGE_GetName(id))
            names.push_back(PAGE_GetName(id));
    }
    for (int elem = 0; elem < ELEM_LAST; elem++)
        names.push_back(GetElemName(elem));
    return names;
}

// Gives each test its own copy of the shipped directory and makes it the working directory, so
// relative paths such as "language/lang.de" resolve there and nothing is written to the source
// tree.
class ShippedFiles : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        fs::copy(SHIPPED_DIR, fs::path(dir_.path()) / "zuvo10", fs::copy_options::recursive);
        fs::current_path(fs::path(dir_.path()) / "zuvo10");
        TELEMETRY_SetType(TELEM_FRSKY);
    }

    void TearDown() override
    {
        // The player is global state that the voice test changes; putting it back keeps that
        // choice from reaching later tests.
        Transmitter.audio_player = AUDIO_NONE;
        Headless::TearDown();
    }

    // The language number of a file in "language", 0 when it is not there.
    static u8 language_of(const char *file)
    {
        char name[13];
        // Numbering starts at 1 because 0 stands for the built-in English, which also lets 0 mean
        // "not found".
        for (u8 idx = 1; CONFIG_LanguageFile(idx, name, sizeof name); idx++) {
            if (std::strcmp(name, file) == 0)
                return idx;
        }
        return 0;
    }

    TempDir dir_;
};

struct Shipped {
    const char *file;
    const char *display_name;
    // Samples: a stick, an inverted switch position, a channel, a button,
    // a format with a conversion, a composed timer and telemetry names.
    const char *throttle;
    const char *gear1_inverted;
    const char *channel5;
    const char *exit_button;
    const char *expo30;
    const char *timer1;
    const char *volta_long;
    const char *volta_short;
    const char *no_page;
};

// The rows are filled by position, so their order must follow the fields of Shipped. The language
// tests visit only the files listed here: a new translation needs a row to be checked.
constexpr Shipped shipped[] = {
    {"lang.de", "Deutsch", "Gas", "!Fahrw1", "Kan5", "Beenden", "Expo 30", "Timer1", "Spannung-Strom",
     "SpgS", "Keine"},
    {"lang.fr", "Français", "Gaz", "!Train1", "Voie5", "Quitter", "Expo 30", "Chrono1", "Tension-courant",
     "TensC", "Aucun"},
};

TEST_F(ShippedFiles, EachLanguageLoadsSilentlyAndTranslates)
{
    for (const Shipped &s : shipped) {
        SCOPED_TRACE(s.file);
        const u8 idx = language_of(s.file);
        // Stops the test here, since loading number 0 would select English and make every later
        // check fail misleadingly.
        ASSERT_NE(idx, 0);
        EXPECT_EQ(capture_console([idx] { CONFIG_ReadLang(idx); }), "");
        EXPECT_EQ(Transmitter.language, idx);
        char name[32];
        EXPECT_EQ(CONFIG_LanguageName(idx, name, sizeof name), 1);
        EXPECT_STREQ(name, s.display_name);

        char buf[TELEM_STR_LEN];
        EXPECT_STREQ(INPUT_SourceName(buf, INP_THROTTLE), s.throttle);
        EXPECT_STREQ(INPUT_SourceName(buf, INVERTED | INP_GEAR1), s.gear1_inverted);
        EXPECT_STREQ(INPUT_SourceName(buf, FIRST_CHANNEL_SRC + 4), s.channel5);
        EXPECT_STREQ(INPUT_ButtonName(BUT_EXIT), s.exit_button);
        Curve expo = {};
        expo.type = CURVE_EXPO;
        // The first point of an expo curve carries its percentage, which the name shows as "Expo
        // 30".
        expo.points[0] = 30;
        EXPECT_STREQ(CURVE_GetName(buf, &expo), s.expo30);
        EXPECT_STREQ(TIMER_Name(buf, 0), s.timer1);
        EXPECT_STREQ(TELEMETRY_Name(buf, TELEM_FRSKY_VOLTA), s.volta_long);
        EXPECT_STREQ(TELEMETRY_ShortName(buf, TELEM_FRSKY_VOLTA), s.volta_short);
        EXPECT_STREQ(PAGE_GetName(PAGEID_MAIN), s.no_page);
        EXPECT_LE(utf8_chars(_tr("None")), FIXED_ID_CHARS);

        // Files are read and written in English whatever the language.
        CONFIG_EnableLanguage(0);
        EXPECT_STREQ(INPUT_SourceName(buf, INP_THROTTLE), "THR");
        // Turns translation back on before the next row is loaded.
        CONFIG_EnableLanguage(1);
    }
}

TEST_F(ShippedFiles, EveryTextOfTheNameServicesIsTranslated)
{
    // With English loaded the services return the untranslated texts, which are the keys of the
    // language files.
    CONFIG_ReadLang(0);
    const std::vector<std::string> names = english_names();
    for (const Shipped &s : shipped) {
        const LangFile f = read_lang_file(std::string("language/") + s.file);
        for (const std::string &name : names)
            EXPECT_TRUE(f.entries.count(name)) << s.file << " lacks \"" << name << "\"";
    }
}

TEST_F(ShippedFiles, LanguagesCoverTheSameTextsWithoutClashes)
{
    std::vector<LangFile> files;
    for (const Shipped &s : shipped)
        files.push_back(read_lang_file(std::string("language/") + s.file));
    for (std::size_t i = 0; i < files.size(); i++) {
        const LangFile &f = files[i];
        SCOPED_TRACE(shipped[i].file);
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(f.duplicates.empty()) << f.duplicates.front();
        std::map<u16, std::string> by_hash;
        for (const auto &[english, translation] : f.entries) {
            EXPECT_FALSE(translation.empty()) << english;
            // Texts with one hash would share the first one's translation.
            const auto [it, fresh] = by_hash.emplace(fnv_16_str(english.c_str()), english);
            EXPECT_TRUE(fresh) << english << " / " << it->second;
        }
        // Each file is held against all the others, so over the outer loop a text missing on
        // either side is reported.
        for (const LangFile &other : files) {
            for (const auto &entry : other.entries)
                EXPECT_TRUE(f.entries.count(entry.first)) << "lacks \"" << entry.first << "\"";
        }
    }
}

TEST_F(ShippedFiles, VoiceMapLoadsSilentlyWithEveryComposedClip)
{
    Transmitter.audio_player = AUDIO_DF_PLAYER;
    EXPECT_EQ(capture_console(CONFIG_VoiceParse), "");
    EXPECT_EQ(Transmitter.audio_player, AUDIO_DF_PLAYER);

    struct Known {
        int pos;
        u16 id;
        const char *label;
    };
    // Position in the map, clip id and label are checked separately, so a shifted entry shows even
    // if its label is right.
    const Known known[] = {
        {0, 0, "Welcome"},        {9, 9, "Timer warning"},   {20, 20, "zero"},
        {120, 120, "one hundred"}, {129, 129, "thousand"},   {131, 131, "minus"},
        {148, 148, "seconds"},    {200, 200, "Gear up"},
    };
    for (const Known &k : known) {
        EXPECT_EQ(voice_map[k.pos].id, k.id) << k.pos;
        EXPECT_STREQ(voice_map[k.pos].label, k.label) << k.pos;
        EXPECT_GT(voice_map[k.pos].duration, 0) << k.pos;
    }

    // Key clicks (10) and the length marker (12) are never spoken: a clip
    // for them would take the place of the buzzer.
    constexpr int KEY_PRESSING = 10;
    constexpr int MAX_LEN = 12;
    constexpr int LAST_SYSTEM_CLIP = 150;  // the hours unit
    // Checks both directions: positions 10 and 12 must have no duration, and the other 149 from 0
    // to 150 must have one.
    for (int pos = 0; pos <= LAST_SYSTEM_CLIP; pos++) {
        const bool spoken = pos != KEY_PRESSING && pos != MAX_LEN;
        EXPECT_EQ(voice_map[pos].duration > 0, spoken) << pos;
    }
    // The count must exceed the id for the map to have an entry at position CUSTOM_ALARM_ID
    // itself.
    EXPECT_GT(voice_map_entries, CUSTOM_ALARM_ID);
}

}  // namespace
