// The display theme file: what each section and key sets, the box types and
// their implied alignment, colour conversion, and the lines it reports.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "config/display.h"
#include "harness.h"
#include "screen/128x64x1/font.h"

namespace {

namespace fs = std::filesystem;

// The reader takes no path, so the fixture moves the working directory into a temporary one, where
// media/config.ini is found by its relative name. Display and FontNames are shared by the reads of
// a test, so a test that depends on a starting state sets it itself.
class DisplayFile : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        fs::current_path(dir.path());
    }
    // Reads `text` as media/config.ini; the console output.
    std::string read(const std::string &text)
    {
        dir.write("media/config.ini", text);
        return capture_console([&] { result = CONFIG_ReadDisplay(); });
    }

    TempDir dir;
    // The reader's last answer, as the tests pin it: 255 when there is no file, 0 when no line was
    // refused, otherwise the number of the first refused line, counted from 1.
    u8 result = 0;
};

TEST_F(DisplayFile, AMissingFileLeavesTheDefaults)
{
    // A stale value that must be gone afterwards: even without a file the settings go back to the
    // defaults, where select_width is 0.
    Display.select_width = 9;
    EXPECT_EQ(capture_console([&] { result = CONFIG_ReadDisplay(); }), "");
    EXPECT_EQ(result, 255);
    display_settings expected;
    // Clears padding bytes as well as fields, because the comparison below is a memcmp over the
    // entire structure.
    std::memset(&expected, 0, sizeof expected);
    expected.font[DEFAULT_FONT].font = 7;
    expected.font[DEFAULT_FONT].font_color = 0xFFFF;
    EXPECT_EQ(std::memcmp(&Display, &expected, sizeof expected), 0);
}

TEST_F(DisplayFile, ColoursAreHexadecimalRgbStoredAsRgb565)
{
    // RGB565 keeps the top five bits of red, six of green and five of blue. FF8000 gives 31 << 11
    // | 32 << 5 = 0xFC00, and 080408 leaves one bit in each part: 0x0800 | 0x0020 | 0x0001. For
    // 12zz the number is 0x12, all of it blue, and 0x12 >> 3 = 2.
    const struct {
        const char *text;
        u16 rgb565;
    } cases[] = {
        {"ff0000", 0xF800}, {"00ff00", 0x07E0}, {"0000ff", 0x001F}, {"ffffff", 0xFFFF},
        {"000000", 0x0000}, {"FF8000", 0xFC00}, {"0x00ff00", 0x07E0}, {"080408", 0x0821},
        // Not hexadecimal: the digits before the first stranger, or nothing.
        {"12zz", 0x0002}, {"zz", 0}, {"", 0},
        // Beyond 32 bits or negative: the conversion saturates to all ones.
        {"-1", 0xFFFF}, {"fffffffffffffffffffffffff", 0xFFFF},
    };
    for (const auto &tc : cases)
        EXPECT_EQ(display::get_color(tc.text), tc.rgb565) << tc.text;
}

TEST_F(DisplayFile, FontSectionsNameTheirRoleFromTheSixthCharacter)
{
    // The text after the fifth character is the role, so `font-`, `FONT_` and `font.` all lead to
    // it, and neither the prefix nor the role depends on case.
    const std::string out = read("[font-title]\n"
                                 "font_color=ff0000\n"
                                 "bg_color=00ff00\n"
                                 "outline_color=0000ff\n"
                                 "font=big\n"
                                 "[FONT_Listbox]\n"
                                 "font=Small\n"
                                 "shadow=1\n"
                                 "[font.batt_alarm]\n"
                                 "font=BIG\n");
    // `shadow` in a font section passes without a report and without counting as refused.
    EXPECT_EQ(out, "");
    EXPECT_EQ(result, 0);
    const LabelDesc &title = Display.font[TITLE_FONT];
    EXPECT_EQ(title.font_color, 0xF800);
    EXPECT_EQ(title.fill_color, 0x07E0);
    EXPECT_EQ(title.outline_color, 0x001F);
    // Font numbers start at 1 and follow the order in which names first appear: `big` gets 1 and
    // sits in FontNames[0], `Small` gets 2, and the later `BIG` finds `big` again regardless of
    // case and reuses 1.
    EXPECT_EQ(title.font, 1);
    EXPECT_STREQ(FontNames[0], "big");
    EXPECT_EQ(Display.font[LISTBOX_FONT].font, 2);
    EXPECT_EQ(Display.font[BATTALARM_FONT].font, 1);
    EXPECT_EQ(Display.font[DEFAULT_FONT].font, 7);
}

TEST_F(DisplayFile, BoxTypesSetTheStyleAndAnAlignmentWhileNoneIsGiven)
{
    // A box type fills in its alignment just where none is set yet. After `box_type=left` the
    // alignment counts as set, so a following `box_type=right` changes the style but leaves
    // ALIGN_LEFT. An explicit `align` wins in either order: before the box type it blocks the
    // implied one, after it it overwrites it.
    const struct {
        const char *lines;
        LabelType style;
        u8 align;
    } cases[] = {
        {"box_type=right\n", LABEL_RIGHT, ALIGN_RIGHT},
        {"align=center\nbox_type=right\n", LABEL_RIGHT, ALIGN_CENTER},
        {"box_type=right\nalign=left\n", LABEL_RIGHT, ALIGN_LEFT},
        {"box_type=left\n", LABEL_LEFT, ALIGN_LEFT},
        {"box_type=Center\n", LABEL_CENTER, ALIGN_CENTER},
        {"box_type=left\nbox_type=right\n", LABEL_RIGHT, ALIGN_LEFT},
        {"box_type=none\n", LABEL_NO_BOX, 0},
        {"box_type=fill\n", LABEL_FILL, 0},
        {"box_type=outline\n", LABEL_BOX, 0},
        {"box_type=underline\n", LABEL_UNDERLINE, 0},
        {"box_type=squarebox\n", LABEL_SQUAREBOX, 0},
        {"box_type=inverted\n", LABEL_INVERTED, 0},
        {"align=right\n", LABEL_NO_BOX, ALIGN_RIGHT},
    };
    for (const auto &tc : cases) {
        // Each row must begin with no alignment, as one left over would block the implied one.
        CONFIG_SetDisplayDefaults();
        EXPECT_EQ(read(std::string("[font-menu]\n") + tc.lines), "") << tc.lines;
        EXPECT_EQ(result, 0) << tc.lines;
        EXPECT_EQ(Display.font[MENU_FONT].style, tc.style) << tc.lines;
        EXPECT_EQ(Display.font[MENU_FONT].align, tc.align) << tc.lines;
    }
}

TEST_F(DisplayFile, UnknownBoxTypesAndAlignmentsAreRefusedAndChangeNothing)
{
    EXPECT_EQ(read("[font-menu]\nbox_type=fill\nbox_type=rounded\nalign=middle\nalign=left\n"), "");
    EXPECT_EQ(result, 3);
    EXPECT_EQ(Display.font[MENU_FONT].style, LABEL_FILL);
    EXPECT_EQ(Display.font[MENU_FONT].align, ALIGN_LEFT);
}

TEST_F(DisplayFile, SectionsThatNameNoRoleAreReported)
{
    EXPECT_EQ(read("[general]\nline_space=1\n[font-x]\nfont=a\n"), "Couldn't parse font: font-x\n");
    EXPECT_EQ(result, 4);
    EXPECT_EQ(FontNames[0][0], '\0');
    // Too short to hold a role: not a font section at all.
    EXPECT_EQ(read("[fonts]\nfont=a\n[font]\nfont=b\n"), "Could not handle [fonts] font=a\n"
                                                         "Could not handle [font] font=b\n");
    // A line that nobody handles is printed but is no refusal, so unlike an unknown role it leaves
    // the result at 0.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(FontNames[0][0], '\0');
}

TEST_F(DisplayFile, EachSectionSetsItsOwnFields)
{
    using Field = std::function<unsigned(const display_settings &)>;
    // Each row writes one key and reads it back through its own lambda. 300 for line_height stops
    // at 255, bat_icon=5 sets the same flag as 1, and `General-Top` shows that the general section
    // is matched by its beginning and without regard to case. A font row expects 1 because its
    // name is the first one registered after FONT_Reset().
    const struct {
        const char *section;
        const char *key;
        const char *value;
        Field field;
        unsigned expected;
    } cases[] = {
        {"general", "header_height", "12", [](auto &d) { return d.metrics.header_height; }, 12},
        {"general", "header_widget_height", "9", [](auto &d) { return d.metrics.header_widget_height; }, 9},
        {"general", "line_height", "300", [](auto &d) { return d.metrics.line_height; }, 255},
        {"general", "line_space", "3", [](auto &d) { return d.metrics.line_space; }, 3},
        {"general", "bat_icon", "1", [](auto &d) { return d.flags; }, SHOW_BAT_ICON},
        {"General-Top", "bat_icon", "5", [](auto &d) { return d.flags; }, SHOW_BAT_ICON},
        {"select", "width", "2", [](auto &d) { return d.select_width; }, 2},
        {"select", "color", "ff0000", [](auto &d) { return d.select_color; }, 0xF800},
        {"keyboard", "bg_color", "0000ff", [](auto &d) { return d.keyboard.fill_color; }, 0x001F},
        {"keyboard", "fg_key1", "ff0000", [](auto &d) { return d.keyboard.fg_key1; }, 0xF800},
        {"keyboard", "bg_key1", "ff0000", [](auto &d) { return d.keyboard.bg_key1; }, 0xF800},
        {"keyboard", "fg_key2", "ff0000", [](auto &d) { return d.keyboard.fg_key2; }, 0xF800},
        {"keyboard", "bg_key2", "ff0000", [](auto &d) { return d.keyboard.bg_key2; }, 0xF800},
        {"keyboard", "fg_key3", "ff0000", [](auto &d) { return d.keyboard.fg_key3; }, 0xF800},
        {"keyboard", "bg_key3", "ff0000", [](auto &d) { return d.keyboard.bg_key3; }, 0xF800},
        {"keyboard", "font", "keys", [](auto &d) { return d.keyboard.font; }, 1},
        {"listbox", "font", "list", [](auto &d) { return d.listbox.font; }, 1},
        {"listbox", "bg_color", "00ff00", [](auto &d) { return d.listbox.bg_color; }, 0x07E0},
        {"listbox", "fg_color", "00ff00", [](auto &d) { return d.listbox.fg_color; }, 0x07E0},
        {"listbox", "bg_select", "00ff00", [](auto &d) { return d.listbox.bg_select; }, 0x07E0},
        {"listbox", "fg_select", "00ff00", [](auto &d) { return d.listbox.fg_select; }, 0x07E0},
        {"scrollbar", "bg_color", "0000ff", [](auto &d) { return d.scrollbar.bg_color; }, 0x001F},
        {"scrollbar", "fg_color", "0000ff", [](auto &d) { return d.scrollbar.fg_color; }, 0x001F},
        {"xygraph", "bg_color", "ff0000", [](auto &d) { return d.xygraph.bg_color; }, 0xF800},
        {"xygraph", "fg_color", "ff0000", [](auto &d) { return d.xygraph.fg_color; }, 0xF800},
        {"xygraph", "axis_color", "ff0000", [](auto &d) { return d.xygraph.axis_color; }, 0xF800},
        {"xygraph", "grid_color", "ff0000", [](auto &d) { return d.xygraph.grid_color; }, 0xF800},
        {"xygraph", "point_color", "ff0000", [](auto &d) { return d.xygraph.point_color; }, 0xF800},
        {"xygraph", "outline_color", "ff0000", [](auto &d) { return d.xygraph.outline_color; }, 0xF800},
        {"bargraph", "transparent", "1", [](auto &d) { return d.flags; }, BAR_TRANSPARENT},
        {"bargraph", "bg_color", "0000ff", [](auto &d) { return d.bargraph.bg_color; }, 0x001F},
        {"bargraph", "fg_color_pos", "0000ff", [](auto &d) { return d.bargraph.fg_color_pos; }, 0x001F},
        {"bargraph", "fg_color_neg", "0000ff", [](auto &d) { return d.bargraph.fg_color_neg; }, 0x001F},
        {"bargraph", "fg_color_zero", "0000ff", [](auto &d) { return d.bargraph.fg_color_zero; }, 0x001F},
        {"bargraph", "outline_color", "0000ff", [](auto &d) { return d.bargraph.outline_color; }, 0x001F},
        {"trim", "transparent", "1", [](auto &d) { return d.flags; }, TRIM_TRANSPARENT},
        {"TRIM", "bg_color", "00ff00", [](auto &d) { return d.trim.bg_color; }, 0x07E0},
        {"trim", "fg_color_pos", "00ff00", [](auto &d) { return d.trim.fg_color_pos; }, 0x07E0},
        {"trim", "fg_color_neg", "00ff00", [](auto &d) { return d.trim.fg_color_neg; }, 0x07E0},
        {"trim", "fg_color_zero", "00ff00", [](auto &d) { return d.trim.fg_color_zero; }, 0x07E0},
        {"trim", "outline_color", "00ff00", [](auto &d) { return d.trim.outline_color; }, 0x07E0},
    };
    for (const auto &tc : cases) {
        const std::string line = std::string("[") + tc.section + "]\n" + tc.key + "=" + tc.value + "\n";
        // Empties the font numbering; otherwise `keys` would hold number 1 and `list` in the next
        // row would get 2.
        FONT_Reset();
        CONFIG_SetDisplayDefaults();
        const display_settings before = Display;
        // The expected value must differ from the default, or a key that does nothing would pass.
        ASSERT_NE(tc.field(before), tc.expected) << line;
        EXPECT_EQ(read(line), "") << line;
        EXPECT_EQ(result, 0) << line;
        EXPECT_EQ(tc.field(Display), tc.expected) << line;
        // One field of at most two bytes, nothing beside it.
        const auto *a = reinterpret_cast<const unsigned char *>(&before);
        const auto *b = reinterpret_cast<const unsigned char *>(&Display);
        int changed = 0;
        // Counts differing bytes over the whole structure. The bound is two rather than an exact
        // count because a colour may touch one byte, as 0xF800 over 0 does, or both, as 0x07E0
        // does.
        for (std::size_t i = 0; i < sizeof Display; ++i)
            changed += a[i] != b[i];
        EXPECT_LE(changed, 2) << line;
    }
}

TEST_F(DisplayFile, SizesOutsideAByteStopAtItsEnds)
{
    Display.metrics.line_space = 5;
    EXPECT_EQ(display::ini_handler(&Display, "general", "line_space", "-4"), 1);
    EXPECT_EQ(Display.metrics.line_space, 0);
    // Twenty digits exceed 64 bits, and the number still ends at 255; the handler's 1 means that
    // the line was accepted.
    EXPECT_EQ(display::ini_handler(&Display, "select", "width", "99999999999999999999"), 1);
    EXPECT_EQ(Display.select_width, 255);
}

TEST_F(DisplayFile, FlagsAreClearedByZeroAndKeepTheirNeighbours)
{
    EXPECT_EQ(read("[general]\nbat_icon=1\n[bargraph]\ntransparent=1\n[trim]\ntransparent=1\n"), "");
    EXPECT_EQ(Display.flags, SHOW_BAT_ICON | BAR_TRANSPARENT | TRIM_TRANSPARENT);
    // SHOW_TIME belongs to none of the keys used here; it checks that clearing removes single bits
    // instead of rewriting the flags.
    Display.flags = SHOW_BAT_ICON | BAR_TRANSPARENT | TRIM_TRANSPARENT | SHOW_TIME;
    EXPECT_EQ(capture_console([] {
                  display::ini_handler(&Display, "bargraph", "transparent", "0");
                  display::ini_handler(&Display, "general", "bat_icon", "0");
              }),
              "");
    EXPECT_EQ(Display.flags, TRIM_TRANSPARENT | SHOW_TIME);
}

TEST_F(DisplayFile, ABarColourSetsAllThreeBarColours)
{
    // The trim section sets blue for the positive bar first; the later `fg_color` overwrites it
    // with green, so the order of the lines decides.
    EXPECT_EQ(read("[bargraph]\nfg_color=ff0000\n[trim]\nfg_color_pos=0000ff\nfg_color=00ff00\n"), "");
    EXPECT_EQ(Display.bargraph.fg_color_pos, 0xF800);
    EXPECT_EQ(Display.bargraph.fg_color_neg, 0xF800);
    EXPECT_EQ(Display.bargraph.fg_color_zero, 0xF800);
    EXPECT_EQ(Display.trim.fg_color_pos, 0x07E0);
    EXPECT_EQ(Display.trim.fg_color_neg, 0x07E0);
    EXPECT_EQ(Display.trim.fg_color_zero, 0x07E0);
    EXPECT_EQ(Display.trim.bg_color, 0);
}

TEST_F(DisplayFile, UnhandledKeysAreReportedButAccepted)
{
    // `top` stands before any header and is reported with an empty section name. `header_time` is
    // taken silently. `xygraph-2` is not read as `xygraph`, in contrast to the general section,
    // which tolerates a suffix.
    const std::string out = read("top=1\n"
                                 "[general]\n"
                                 "header_time=1\n"
                                 "colour=ff0000\n"
                                 "[select]\n"
                                 "font=x\n"
                                 "[xygraph-2]\n"
                                 "bg_color=ff0000\n"
                                 "[listbox]\n"
                                 "bg_bar=ff0000\n"
                                 "[bargraph]\n"
                                 "stripes=1\n"
                                 "[font-label]\n"
                                 "shadow=1\n");
    EXPECT_EQ(out, "Could not handle [] top=1\n"
                   "Could not handle [general] colour=ff0000\n"
                   "Could not handle [select] font=x\n"
                   "Could not handle [xygraph-2] bg_color=ff0000\n"
                   "Could not handle [listbox] bg_bar=ff0000\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Display.xygraph.bg_color, 0);
    EXPECT_EQ(Display.listbox.bg_bar, 0);
}

TEST_F(DisplayFile, TheEleventhFontNameGetsNoNumber)
{
    // One section per role with names f1 to f11. The name table takes ten, so role i gets number i
    // + 1 up to f10, and f11 finds no room.
    std::string text;
    for (int i = 0; i < 11; ++i)
        text += "[font-" + std::string(LABEL_ROLE_NAMES[i]) + "]\nfont=f" + std::to_string(i + 1) + "\n";
    EXPECT_EQ(read(text), "Unknown font: f11\n");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Display.font[i].font, i + 1) << LABEL_ROLE_NAMES[i];
    EXPECT_EQ(Display.font[10].font, 0);
}

TEST_F(DisplayFile, RoleNamesFollowTheRoleNumbers)
{
    const struct {
        LabelRole role;
        const char *name;
    } cases[] = {
        {DEFAULT_FONT, "default"},         {MODELNAME_FONT, "modelname"},     {TITLE_FONT, "title"},
        {BIGBOX_FONT, "bigbox"},           {SMALLBOX_FONT, "smallbox"},       {BATTERY_FONT, "battery"},
        {BATTALARM_FONT, "batt_alarm"},    {TINY_FONT, "tiny"},               {LIST_FONT, "list"},
        {LABEL_FONT, "label"},             {NARROW_FONT, "narrow"},           {SMALL_FONT, "small"},
        {BIGBOXNEG_FONT, "bigboxneg"},     {SMALLBOXNEG_FONT, "smallboxneg"}, {DIALOGTITLE_FONT, "dialogtitle"},
        {DIALOGBODY_FONT, "dialogbody"},   {NORMALBOX_FONT, "normalbox"},     {NORMALBOXNEG_FONT, "normalboxneg"},
        {SECTION_FONT, "section"},         {TEXTSEL_FONT, "textsel"},         {BUTTON_FONT, "button"},
        {MENU_FONT, "menu"},               {LISTBOX_FONT, "listbox"},
    };
    for (const auto &tc : cases) {
        // Clears the outline set by the previous row. outline_color suits this check because it
        // defaults to 0 for all roles, while font_color is already white for the default one.
        CONFIG_SetDisplayDefaults();
        EXPECT_EQ(read("[font-" + std::string(tc.name) + "]\noutline_color=ffffff\n"), "") << tc.name;
        EXPECT_EQ(Display.font[tc.role].outline_color, 0xFFFF) << tc.name;
    }
}

}  // namespace
