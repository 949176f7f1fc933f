// Name services of the data logger, timers, pages, the main-page layout and
// the standard mixer, and the packing of a layout element.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "datalog.h"
#include "harness.h"
#include "inputs.h"
#include "pages/128x64x1/main_layout.h"
#include "pages/128x64x1/pages.h"
#include "std_mixer.h"
#include "telemetry.h"
#include "timer.h"

namespace {

// Runs the name functions on the emulated transmitter. Tests that need a translation first put a
// language file into the temporary directory; the others see the English names.
class Names : public Headless {
protected:

    // Installs a language file of ":english\ntranslation\n" pairs and
    // switches to it.
    void use_language(const std::vector<std::pair<std::string, std::string>> &entries)
    {
        // The entries start on the second line; the first is a line of its own for the language as
        // a whole.
        std::string text = "Test\n";
        for (const auto &[english, translation] : entries)
            text += ":" + english + "\n" + translation + "\n";
        dir_.write("language/lang_te.txt", text);
        // The language file is looked up relative to the current directory. A failed ASSERT leaves
        // this helper but not the test that called it.
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        CONFIG_ReadLang(1);
        // Without this check a file that failed to load would show up later as a puzzling mismatch
        // of names.
        ASSERT_EQ(Transmitter.language, 1);
    }

    TempDir dir_;
};

// Indexes that lie beyond every table, on both sides.
constexpr int far_out[] = {-1, -2, INT_MIN, INT_MAX, 1000};

// The model file compares names without regard to case and with "_" equal
// to " "; two names that compare equal so cannot both be read back.
std::string file_key(const char *name)
{
    // "GPS_Speed" and "gps speed" both become "gps speed". The cast to unsigned char is needed
    // because tolower is undefined for negative values other than EOF.
    std::string key = name;
    for (char &c : key)
        c = c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// ---- Data log ---------------------------------------------------------------

struct ItemCase {
    int item;
    const char *name;
};

TEST_F(Names, DatalogItemsAcrossEveryRange)
{
    // The rename is there to be ignored: the first virtual channel must still read "Virt1" below.
    std::strcpy(Model.virtname[0], "Flaps");
    TELEMETRY_SetType(TELEM_DSM);
    // The rows sit on the first and last item of the ranges, where an offset wrong by one would
    // show. Telemetry ids and sources count from 1, so id n is item DLOG_TELEMETRY + n - 1. The
    // int{} keeps the sum from mixing two enum types.
    const ItemCase cases[] = {
        {DLOG_TIMERS, "Timer1"},
        {DLOG_TIMERS + 3, "Timer4"},
        {DLOG_TELEMETRY, "FadesA"},
        {int{DLOG_TELEMETRY} + TELEM_DSM_FLOG_VOLT1 - 1, "Volt1"},
        {DLOG_INPUTS - 1, "ESC.PWR"},  // the last telemetry id, 58
        {DLOG_INPUTS, "AIL"},
        {int{DLOG_INPUTS} + INP_GEAR1 - 1, "GEAR1"},
        {DLOG_CHANNELS - 1, "FMODE2"},
        {DLOG_CHANNELS, "Ch1"},
        {DLOG_CHANNELS + 15, "Ch16"},
        // A rename is not what the model file stores.
        {DLOG_CHANNELS + 16, "Virt1"},
        {DLOG_PPM - 1, "Virt10"},
        {DLOG_PPM, "PPM1"},
        {DLOG_GPSLOC - 1, "PPM8"},
        {DLOG_GPSLOC, "GPS Coords"},
        {DLOG_GPSALT, "GPS Alt."},
        {DLOG_GPSSPEED, "GPS Speed"},
        {DLOG_GPSTIME, "GPS Time"},
        {DLOG_LAST, ""},
    };
    char buf[DATALOG_SOURCE_SIZE];
    for (const ItemCase &c : cases) {
        EXPECT_STREQ(DATALOG_Source(buf, c.item), c.name) << c.item;
        // The functions return the caller's buffer, so a call can be used directly as a string.
        EXPECT_EQ(DATALOG_Source(buf, c.item), buf);
    }
    for (int item : far_out) {
        // Old text in the buffer shows that a bad index really writes an empty string and does not
        // just leave the buffer alone.
        std::strcpy(buf, "stale");
        EXPECT_STREQ(DATALOG_Source(buf, item), "") << item;
    }
}

TEST_F(Names, DatalogItemsFollowTheTelemetryFamilyAndTheSourceNumbers)
{
    char buf[DATALOG_SOURCE_SIZE];
    // Needs a buffer of its own, since both names are alive at once in the comparison.
    char expected[TELEM_STR_LEN];
    for (int type : {TELEM_ZOZE, TELEM_FRSKY, TELEM_DSM}) {
        TELEMETRY_SetType(type);
        for (int id = 1; id < TELEM_NUM_VALUES; id++)
            EXPECT_STREQ(DATALOG_Source(buf, DLOG_TELEMETRY + id - 1), TELEMETRY_Name(expected, id))
                << type << "/" << id;
    }
    // From DLOG_INPUTS on, the items follow the source numbers without a gap, so one loop covers
    // inputs, channels, virtual channels and PPM inputs.
    for (unsigned src = 1; src < NUM_SOURCES; src++)
        EXPECT_STREQ(DATALOG_Source(buf, DLOG_INPUTS + static_cast<int>(src) - 1),
                     INPUT_SourceNameReal(expected, src))
            << src;
}

TEST_F(Names, DatalogItemsOfTheFullFamilyReadBackUniquely)
{
    TELEMETRY_SetType(TELEM_DSM);
    char buf[DATALOG_SOURCE_SIZE];
    std::set<std::string> seen;
    // An item without a name, or two with the same key, could not be found again from the model
    // file.
    for (int item = 0; item < DLOG_LAST; item++) {
        DATALOG_Source(buf, item);
        EXPECT_NE(buf[0], 0) << item;
        EXPECT_TRUE(seen.insert(file_key(buf)).second) << item << " " << buf;
    }
}

TEST_F(Names, DatalogRates)
{
    const char *const names[] = {"1 sec", "5 sec", "10 sec", "30 sec", "60 sec"};
    for (int i = 0; i < DLOG_NUM_RATES; i++)
        EXPECT_STREQ(DATALOG_RateString(i), names[i]);
    // DLOG_NUM_RATES is the first index past the table; the others lie far outside it on both
    // sides.
    for (int i : {DLOG_NUM_RATES, -1, INT_MIN, INT_MAX, 255})
        EXPECT_STREQ(DATALOG_RateString(i), "") << i;
}

// ---- Timers -----------------------------------------------------------------

TEST_F(Names, TimerNamesAndTypes)
{
    char buf[TIMER_NAME_SIZE];
    const char *const names[] = {"Timer1", "Timer2", "Timer3", "Timer4"};
    for (int i = 0; i < NUM_TIMERS; i++)
        EXPECT_STREQ(TIMER_Name(buf, i), names[i]);
    EXPECT_EQ(TIMER_Name(buf, 0), buf);
    for (int i : far_out) {
        std::strcpy(buf, "stale");
        EXPECT_STREQ(TIMER_Name(buf, i), "") << i;
    }
    EXPECT_STREQ(TIMER_Name(buf, NUM_TIMERS), "");

    const char *const types[] = {"stopwatch", "stop-prop", "countdown", "cntdn-prop", "permanent"};
    // The table is indexed by the enum value, so a new or moved timer type has to be entered at
    // the same place here.
    for (int t = TIMER_STOPWATCH; t < int{TIMER_LAST}; t++)
        EXPECT_STREQ(TIMER_TypeName(t), types[t]);
    EXPECT_STREQ(TIMER_TypeName(TIMER_LAST), "");
    for (int t : far_out)
        EXPECT_STREQ(TIMER_TypeName(t), "") << t;
}

// ---- Pages ------------------------------------------------------------------

TEST_F(Names, EveryPageName)
{
    // Listed in the order of the page ids. The empty strings at the end are pages that have no
    // name, and they are counted too.
    const char *const names[] = {
        "None", "Main menu", "Set permanent timer", "Model menu", "Transmitter menu", "USB", "Debuglog",
        "About Skyvarion", "Model setup", "Mixer", "Reverse", "D/R & Exp", "Subtrim", "Travel adjust",
        "Throttle curves", "Pitch curves", "Throttle hold", "Gyro sense", "Swash", "Fail-safe",
        "Switch assignment", "Timers", "Telemetry config", "Trims", "Datalog", "Main page config",
        "Voice config", "Transmitter config", "Channel monitor", "Telemetry monitor", "Range Test", "Welcome",
        "", "", "", "", "", "", "", "", "", "", "", "", "",
    };
    // Has to be fatal: the loop below indexes `names` by page id and would run past its end if
    // there were more pages.
    ASSERT_EQ(PAGE_GetNumPages(), static_cast<int>(std::size(names)));
    for (int id = 0; id < PAGE_GetNumPages(); id++)
        EXPECT_STREQ(PAGE_GetName(id), names[id]) << id;
    // Ties a few ids to their names directly, so that the table and the enum cannot shift together
    // unnoticed.
    EXPECT_STREQ(PAGE_GetName(PAGEID_MIXER), "Mixer");
    EXPECT_STREQ(PAGE_GetName(PAGEID_SPLASH), "Welcome");
    EXPECT_STREQ(PAGE_GetName(PAGEID_LAYOUT), "");
    EXPECT_STREQ(PAGE_GetName(PAGEID_LAST), "");
    for (int id : far_out)
        EXPECT_STREQ(PAGE_GetName(id), "") << id;
}

TEST_F(Names, NamedPagesReadBackUniquely)
{
    std::set<std::string> seen;
    for (int id = 0; id < PAGE_GetNumPages(); id++) {
        const char *name = PAGE_GetName(id);
        // The pages without a name share the empty string and are left out, as they would count as
        // duplicates.
        if (name[0]) {
            EXPECT_TRUE(seen.insert(file_key(name)).second) << id << " " << name;
        }
    }
}

// A translation is found by a 16-bit hash; a text whose hash happens to
// equal that of "" must not name the pages that have no name.
TEST_F(Names, UnnamedPagesStayUnnamedWhateverTheLanguage)
{
    const u16 empty_hash = fnv_16_str("");
    std::string twin;
    // Tries "k0", "k1" and so on until one has the hash of the empty string. With 16 bits that
    // takes some tens of thousands of tries on average.
    for (int i = 0; twin.empty(); i++) {
        const std::string key = "k" + std::to_string(i);
        if (fnv_16_str(key.c_str()) == empty_hash)
            twin = key;
    }
    // If a page without a name were looked up by hash, it would now be called "Shadow". The entry
    // for "Mixer" shows that the language is really in use.
    use_language({{twin, "Shadow"}, {"Mixer", "Mischer"}});
    EXPECT_STREQ(PAGE_GetName(PAGEID_MIXER), "Mischer");
    for (int id = PAGEID_EDITLIMIT; id < PAGEID_LAST; id++)
        EXPECT_STREQ(PAGE_GetName(id), "") << id;
}

// ---- Layout elements --------------------------------------------------------

TEST_F(Names, ElementKinds)
{
    const char *const names[] = {"Small-box", "Big-box", "Toggle",  "Bargraph", "V-trim",
                                 "H-trim",    "Model",   "Battery", "TxPower"};
    // The list is read up to ELEM_LAST, so a new kind without a name here stops the build.
    static_assert(std::size(names) == ELEM_LAST);
    for (int t = 0; t < ELEM_LAST; t++)
        EXPECT_STREQ(GetElemName(t), names[t]);
    EXPECT_STREQ(GetElemName(ELEM_LAST), "");
    // 15 is the largest kind that the four bits of a packed element can hold, so a damaged layout
    // can ask for it.
    EXPECT_STREQ(GetElemName(15), "");
    for (int t : far_out)
        EXPECT_STREQ(GetElemName(t), "") << t;
}

struct BoxCase {
    int src;
    // The name as stored, untouched by a rename of the channel.
    const char *real;
    // The name on the screen, which follows a rename, as with source 79.
    const char *shown;
};

TEST_F(Names, BoxSources)
{
    std::strcpy(Model.virtname[0], "Flaps");
    TELEMETRY_SetType(TELEM_DSM);
    // Box sources run in one row: 0 is none, 1 to 4 the timers, 5 to 62 the telemetry values, 63
    // to 78 the channels and 79 to 88 the virtual channels. Telemetry id 1 is source 5, hence the
    // 4 added to an id.
    const BoxCase cases[] = {
        {0, "None", "None"},
        {1, "Timer1", "Timer1"},
        {4, "Timer4", "Timer4"},
        {5, "FadesA", "FadesA"},
        {4 + TELEM_DSM_FLOG_VOLT1, "Volt1", "Volt1"},
        {62, "ESC.PWR", "ESC.PWR"},
        {63, "Ch1", "Ch1"},
        {78, "Ch16", "Ch16"},
        {79, "Virt1", "Flaps"},
        {88, "Virt10", "Virt10"},
        // Past the channels lie the PPM inputs as sources, which no box can
        // show; and 255 is the config page's delete marker.
        {89, "None", "None"},
        {96, "None", "None"},
        {255, "None", "None"},
        {-1, "None", "None"},
        {INT_MIN, "None", "None"},
        {INT_MAX, "None", "None"},
    };
    char buf[BOX_SOURCE_NAME_SIZE];
    for (const BoxCase &c : cases) {
        EXPECT_STREQ(GetBoxSourceReal(buf, c.src), c.real) << c.src;
        // The last argument chooses the name: 0 gives the one with renames, 1 the same as
        // GetBoxSourceReal.
        EXPECT_STREQ(GetBoxSource(buf, c.src, 0), c.shown) << c.src;
        EXPECT_STREQ(GetBoxSource(buf, c.src, 1), c.real) << c.src;
        EXPECT_EQ(GetBoxSourceReal(buf, c.src), buf);
    }
}

TEST_F(Names, BoxSourcesFollowTheTelemetryFamilyAndTheChannels)
{
    char buf[BOX_SOURCE_NAME_SIZE];
    char expected[TELEM_STR_LEN];
    for (int type : {TELEM_ZOZE, TELEM_FRSKY, TELEM_DSM}) {
        TELEMETRY_SetType(type);
        for (int id = 1; id < TELEM_NUM_VALUES; id++)
            EXPECT_STREQ(GetBoxSourceReal(buf, BOX_SRC_FIRST_TELEMETRY + id - 1), TELEMETRY_Name(expected, id))
                << type << "/" << id;
    }
    // Sources number the inputs first, from 1 to NUM_INPUTS, so channel index 0 is source
    // NUM_INPUTS + 1, while a box counts it from BOX_SRC_FIRST_CHANNEL.
    for (int ch = 0; ch < NUM_CHANNELS; ch++)
        EXPECT_STREQ(GetBoxSourceReal(buf, BOX_SRC_FIRST_CHANNEL + ch),
                     INPUT_SourceNameReal(expected, static_cast<unsigned>(NUM_INPUTS + 1 + ch)))
            << ch;
}

// ---- Element packing --------------------------------------------------------

struct PackCase {
    // One element in both forms, used to test unpacking and packing. For x 100, y 20, kind 1: 100
    // is 0x64 in the first byte, 20 << 9 is 0x2800 and puts 0x28 in the second, and 1 << 18 is
    // 0x40000 and puts 0x04 in the third.
    unsigned x, y, type;
    u8 blob[3];
};

// x in bits 0-8, y in bits 9-17, the kind in bits 18-21 of the 24-bit blob.
constexpr PackCase pack_cases[] = {
    {0, 0, 0, {0x00, 0x00, 0x00}},
    {1, 0, 0, {0x01, 0x00, 0x00}},
    {255, 0, 0, {0xff, 0x00, 0x00}},
    {256, 0, 0, {0x00, 0x01, 0x00}},
    {0, 1, 0, {0x00, 0x02, 0x00}},
    {0, 127, 0, {0x00, 0xfe, 0x00}},
    {0, 128, 0, {0x00, 0x00, 0x01}},
    {0, 0, 1, {0x00, 0x00, 0x04}},
    {100, 20, ELEM_BIGBOX, {0x64, 0x28, 0x04}},
    {40, 30, ELEM_TXPOWER, {0x28, 0x3c, 0x20}},
    {511, 511, 15, {0xff, 0xff, 0x3f}},
};

TEST_F(Names, ElementPackingOfEveryField)
{
    for (const PackCase &c : pack_cases) {
        const struct elem packed = {{c.blob[0], c.blob[1], c.blob[2]}, 0, {0, 0, 0}};
        EXPECT_EQ(ELEM_X(packed), c.x) << c.x << "," << c.y;
        EXPECT_EQ(ELEM_Y(packed), c.y) << c.x << "," << c.y;
        EXPECT_EQ(ELEM_TYPE(packed), c.type) << c.x << "," << c.y;
        // An element at 0,0 counts as unused whatever its kind, so the row with kind 1 at 0,0 is
        // unused too.
        EXPECT_EQ(ELEM_USED(packed), c.x != 0 || c.y != 0);

        // Starts from zero, so the whole blob can be compared, with bits 22 and 23 expected to
        // stay clear.
        struct elem e = {};
        ELEM_SET_XY(e, static_cast<int>(c.x), static_cast<int>(c.y));
        ELEM_SET_TYPE(e, c.type);
        EXPECT_EQ(std::memcmp(e.blob, c.blob, sizeof e.blob), 0) << c.x << "," << c.y;
    }
}

// Writing one field leaves the others, bits 22-23, `src` and `extra` alone.
TEST_F(Names, ElementSettersTouchOnlyTheirField)
{
    for (const PackCase &c : pack_cases) {
        // Starts with each bit of the blob set, so a setter that clears too much shows in a
        // neighbouring field. The values in `src` and `extra` are arbitrary marks.
        struct elem e = {{0xff, 0xff, 0xff}, 0xa5, {7, 8, 9}};
        ELEM_SET_X(e, static_cast<int>(c.x));
        EXPECT_EQ(ELEM_X(e), c.x);
        // The fields not yet written still read as full: 511 for nine bits, 15 for four.
        EXPECT_EQ(ELEM_Y(e), 511u);
        EXPECT_EQ(ELEM_TYPE(e), 15u);
        ELEM_SET_Y(e, static_cast<int>(c.y));
        EXPECT_EQ(ELEM_X(e), c.x);
        EXPECT_EQ(ELEM_Y(e), c.y);
        EXPECT_EQ(ELEM_TYPE(e), 15u);
        ELEM_SET_TYPE(e, c.type);
        EXPECT_EQ(ELEM_X(e), c.x);
        EXPECT_EQ(ELEM_Y(e), c.y);
        EXPECT_EQ(ELEM_TYPE(e), c.type);
        // 0xc0 in the third byte is bits 22 and 23, which belong to no field.
        EXPECT_EQ(e.blob[2] & 0xc0, 0xc0);
        EXPECT_EQ(e.src, 0xa5);
        EXPECT_EQ(e.extra[0], 7);
        EXPECT_EQ(e.extra[1], 8);
        EXPECT_EQ(e.extra[2], 9);
    }
}

TEST_F(Names, ElementValuesBeyondTheirFields)
{
    struct Case {
        int x, y;
        unsigned type;
        unsigned want_x, want_y, want_type;
    };
    // Coordinates are held to 0 and 511, but the kind just keeps its low four bits: 16 becomes 0
    // and 0x13 becomes 3.
    const Case cases[] = {
        {-1, -300, 16, 0, 0, 0},
        {512, 1000, 0x13, 511, 511, 3},
        {INT_MIN, INT_MAX, ~0u, 0, 511, 15},
    };
    for (const Case &c : cases) {
        // Starts from zero this time, so a value that spills over its field would set bits in the
        // next one.
        struct elem e = {{0, 0, 0}, 0x42, {0, 0, 0}};
        ELEM_SET_XY(e, c.x, c.y);
        ELEM_SET_TYPE(e, c.type);
        EXPECT_EQ(ELEM_X(e), c.want_x) << c.x;
        EXPECT_EQ(ELEM_Y(e), c.want_y) << c.y;
        EXPECT_EQ(ELEM_TYPE(e), c.want_type) << c.type;
        EXPECT_EQ(e.blob[2] & 0xc0, 0);
        EXPECT_EQ(e.src, 0x42);
    }
}

// ---- Mixer modes ------------------------------------------------------------

TEST_F(Names, MixerModes)
{
    EXPECT_STREQ(STDMIXER_ModeName(MIXER_ADVANCED), "Advanced");
    EXPECT_STREQ(STDMIXER_ModeName(MIXER_STANDARD), "Standard");
    // A mode that is neither of the two is named as the standard mixer, not with an empty string
    // as in the other name functions.
    for (int mode : {0, 3, -1, INT_MIN, INT_MAX})
        EXPECT_STREQ(STDMIXER_ModeName(mode), "Standard") << mode;
}

// ---- Translation ------------------------------------------------------------

TEST_F(Names, NamesAreTranslatedAndFileNamesWhileSuspended)
{
    // "Timer" is translated as a word by itself and the number is added afterwards, so the second
    // timer reads "Uhr2" without an entry of its own.
    use_language({{"Timer", "Uhr"},
                  {"5 sec", "5 Sek"},
                  {"GPS Alt.", "GPS-Hoehe"},
                  {"Main menu", "Hauptmenue"},
                  {"None", "Keine"},
                  {"Big-box", "Grosse Box"},
                  {"Standard", "Normal"},
                  {"countdown", "Countdown"}});
    char buf[DATALOG_SOURCE_SIZE];
    // Runs the same calls for both states, so that each name is seen translated, in English and
    // translated again.
    auto check = [&](bool translated) {
        EXPECT_STREQ(TIMER_Name(buf, 1), translated ? "Uhr2" : "Timer2");
        EXPECT_STREQ(TIMER_TypeName(TIMER_COUNTDOWN), translated ? "Countdown" : "countdown");
        EXPECT_STREQ(DATALOG_Source(buf, DLOG_TIMERS + 2), translated ? "Uhr3" : "Timer3");
        EXPECT_STREQ(DATALOG_Source(buf, DLOG_GPSALT), translated ? "GPS-Hoehe" : "GPS Alt.");
        EXPECT_STREQ(DATALOG_RateString(1), translated ? "5 Sek" : "5 sec");
        EXPECT_STREQ(PAGE_GetName(PAGEID_MENU), translated ? "Hauptmenue" : "Main menu");
        EXPECT_STREQ(PAGE_GetName(PAGEID_MAIN), translated ? "Keine" : "None");
        EXPECT_STREQ(GetElemName(ELEM_BIGBOX), translated ? "Grosse Box" : "Big-box");
        EXPECT_STREQ(GetBoxSourceReal(buf, 0), translated ? "Keine" : "None");
        EXPECT_STREQ(GetBoxSourceReal(buf, 2), translated ? "Uhr2" : "Timer2");
        EXPECT_STREQ(STDMIXER_ModeName(MIXER_STANDARD), translated ? "Normal" : "Standard");
    };
    check(true);
    // The model file is read and written with translation suspended.
    CONFIG_EnableLanguage(0);
    check(false);
    // Switching back on needs no second reading of the file: the translations are kept while
    // suspended.
    CONFIG_EnableLanguage(1);
    check(true);
}

// Every writer stays within its documented size whatever the translation,
// and cuts the text there.
TEST_F(Names, TranslatedNamesStayWithinTheBuffers)
{
    // Longer than the buffers under test but shorter than the 200 bytes given below, so an uncut
    // copy would be seen as overwritten marks and not spill out of the test's own array.
    const std::string huge(150, 'w');
    use_language({{"Timer", huge}, {"None", huge}, {"GPS Time", huge}, {"Ch", huge}});
    struct Call {
        const char *what;
        int size;
        // The lambdas capture nothing, so they convert to plain function pointers; each has its
        // index built in.
        const char *(*fn)(char *);
    };
    const Call calls[] = {
        {"timer name", TIMER_NAME_SIZE, [](char *s) { return TIMER_Name(s, 3); }},
        {"datalog timer", DATALOG_SOURCE_SIZE, [](char *s) { return DATALOG_Source(s, DLOG_TIMERS); }},
        {"datalog gps", DATALOG_SOURCE_SIZE, [](char *s) { return DATALOG_Source(s, DLOG_GPSTIME); }},
        {"datalog channel", DATALOG_SOURCE_SIZE, [](char *s) { return DATALOG_Source(s, DLOG_CHANNELS); }},
        {"box none", BOX_SOURCE_NAME_SIZE, [](char *s) { return GetBoxSourceReal(s, 0); }},
        {"box timer", BOX_SOURCE_NAME_SIZE, [](char *s) { return GetBoxSourceReal(s, 1); }},
        {"box channel", BOX_SOURCE_NAME_SIZE, [](char *s) { return GetBoxSource(s, 70, 0); }},
    };
    for (const Call &c : calls) {
        char buf[200];
        // The fill marks the bytes beyond the documented size, where a writer must not reach.
        std::memset(buf, '#', sizeof buf);
        c.fn(buf);
        const std::string got = buf;
        // One byte of the size is for the terminating zero.
        EXPECT_LE(static_cast<int>(got.size()), c.size - 1) << c.what;
        // The text must be cut at the end, not dropped: its first ten characters are still the
        // translation.
        EXPECT_EQ(got.substr(0, 10), huge.substr(0, 10)) << c.what;
        EXPECT_TRUE(std::all_of(buf + c.size, buf + sizeof buf, [](char ch) { return ch == '#'; })) << c.what;
    }
}

}  // namespace
