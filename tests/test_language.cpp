/*
 * Runs the language loader and the text lookup against small files written into a temporary
 * directory. In such a file a line starting with a colon is an English key and the next line is
 * its translation; a first line without a colon names the language. A typical test writes the
 * file, loads it by its number and then asks _tr for texts, while load() also returns the console
 * output so that warnings can be checked. The chosen language, the loaded texts and any suspension
 * outlive a single call, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "config/language.h"
#include "config/tx.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh working directory of its own.
class Language : public Headless {
protected:
    // The directory change is needed because the loader looks for "language" relative to the
    // working directory.
    void SetUp() override
    {
        Headless::SetUp();
        fs::current_path(dir_.path());
        dir_.mkdir("language");
    }


    // The content is a std::string, so it can carry NUL bytes into the file.
    void write_file(const std::string &name, const std::string &content) const
    {
        dir_.write("language/" + name, content);
    }

    // Loads and returns what the loader printed.
    static std::string load(u8 idx)
    {
        return capture_console([idx] { CONFIG_ReadLang(idx); });
    }

    TempDir dir_;
};

// Keys whose hashes differ, so that no entry shadows another.
std::vector<std::string> distinct_keys(size_t n)
{
    std::vector<std::string> keys;
    std::set<u16> hashes;
    for (int i = 0; keys.size() < n; i++) {
        std::string key = "key" + std::to_string(i);
        // insert() reports false for a hash already seen and the key is skipped, so keys[i] need
        // not be "key" followed by i.
        if (hashes.insert(fnv_16_str(key.c_str())).second)
            keys.push_back(key);
    }
    return keys;
}

TEST(LanguageHash, IsFoldedFnv1)
{
    // The empty string leaves the 32-bit FNV start value 0x811C9DC5, and folding it gives 0x811C ^
    // 0x9DC5 = 0x1CD9. The hash for "a" tells FNV-1 from FNV-1a, which would give another value.
    EXPECT_EQ(fnv_16_str(""), 0x1CD9);
    EXPECT_EQ(fnv_16_str("a"), 0x5872);
    EXPECT_EQ(fnv_16_str("Exit"), 0xBA86);
}

TEST(LanguageFixCrlf, AppliesEscapesAndEndsAtTheLineEnd)
{
    struct Case {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\\nb", "a\nb"},
        {"a\\tb", "a\tb"},
        {"\\nHello", "\nHello"},
        {"line\r\n", "line"},
        {"line\nnext", "line"},
        {"cr\rlf", "cr"},
        {"back\\slash\\", "back\\slash\\"},
        {"", ""},
    };
    for (const Case &c : cases) {
        // fix_crlf rewrites the buffer in place, so it needs a writable copy of the literal. It
        // returns the new length: the four characters of a\nb become three.
        std::string text = c.in;
        const unsigned len = fix_crlf(text.data());
        EXPECT_STREQ(text.c_str(), c.out) << c.in;
        EXPECT_EQ(len, std::string(c.out).size()) << c.in;
    }
}

TEST_F(Language, EnglishReturnsTheTextItself)
{
    const char *exit = "Exit";
    EXPECT_EQ(load(0), "");
    EXPECT_EQ(Transmitter.language, 0);
    // Compares pointers, not text: without a translation the caller gets its own string back, and
    // null stays null.
    EXPECT_EQ(_tr(exit), exit);
    EXPECT_EQ(_tr(nullptr), nullptr);
}

TEST_F(Language, FileTranslatesItsTexts)
{
    // The stray line is neither a key nor directly after one, so it is passed over without a
    // message.
    write_file("lang_de.txt", "Deutsch\n:Exit\nEnde\n:Save\nSpeichern\nstray line\n");
    EXPECT_EQ(load(1), "");
    EXPECT_EQ(Transmitter.language, 1);
    EXPECT_STREQ(_tr("Exit"), "Ende");
    EXPECT_STREQ(_tr("Save"), "Speichern");
    const char *other = "Cancel";
    EXPECT_EQ(_tr(other), other);

    load(0);
    EXPECT_EQ(Transmitter.language, 0);
    EXPECT_STREQ(_tr("Exit"), "Exit");
}

TEST_F(Language, SuspensionNestsAndEndsOnlyWhenAllEnd)
{
    write_file("lang_de.txt", "Deutsch\n:Exit\nEnde\n");
    load(1);
    // Suspensions nest: after two of them, one enable still leaves English, and only the second
    // brings the translation back.
    CONFIG_EnableLanguage(0);
    EXPECT_STREQ(_tr("Exit"), "Exit");
    CONFIG_EnableLanguage(0);  // a parse inside a write
    CONFIG_EnableLanguage(1);
    EXPECT_STREQ(_tr("Exit"), "Exit");
    CONFIG_EnableLanguage(1);
    EXPECT_STREQ(_tr("Exit"), "Ende");
    // An enable without a suspension does not outlast the next one.
    CONFIG_EnableLanguage(1);
    // If the surplus enable were counted, this suspension would merely cancel it and "Ende" would
    // still show.
    CONFIG_EnableLanguage(0);
    EXPECT_STREQ(_tr("Exit"), "Exit");
    CONFIG_EnableLanguage(1);
    EXPECT_STREQ(_tr("Exit"), "Ende");
}

TEST_F(Language, FileLoadedWhileSuspendedWaitsForTheEnd)
{
    write_file("lang_de.txt", "Deutsch\n:Exit\nEnde\n");
    CONFIG_EnableLanguage(0);
    load(1);
    EXPECT_STREQ(_tr("Exit"), "Exit");
    CONFIG_EnableLanguage(1);
    EXPECT_STREQ(_tr("Exit"), "Ende");
}

TEST_F(Language, EscapesApplyToKeysAndTranslations)
{
    // The file holds a backslash and an n, which become a real line feed in both key and
    // translation. That is why the lookup with a real line feed succeeds and the one with the two
    // characters does not.
    write_file("lang_de.txt", "Deutsch\n:\\nHello\nHallo\\tWelt\\n\n");
    load(1);
    EXPECT_STREQ(_tr("\nHello"), "Hallo\tWelt\n");
    EXPECT_STREQ(_tr("\\nHello"), "\\nHello");
}

TEST_F(Language, LineEndsAndByteOrderMark)
{
    // The byte order mark sits right before the first colon. Unless it is skipped, that line does
    // not start with a colon and the key is lost.
    write_file("lang_de.txt", "\xEF\xBB\xBF:Exit\r\nEnde\r\n:Save\r\nSpeichern");
    load(1);
    EXPECT_STREQ(_tr("Exit"), "Ende");
    EXPECT_STREQ(_tr("Save"), "Speichern");  // no line end after the last line
}

TEST_F(Language, KeyWithoutTranslationAtTheEnd)
{
    // A key that the file ends on adds no entry and gives no warning, and the entries before it
    // stay usable.
    write_file("lang_de.txt", "Deutsch\n:Exit\nEnde\n:Save");
    EXPECT_EQ(load(1), "");
    EXPECT_EQ(Transmitter.language, 1);
    EXPECT_STREQ(_tr("Exit"), "Ende");
    EXPECT_STREQ(_tr("Save"), "Save");
}

TEST_F(Language, LongLinesAreCutNotSplit)
{
    // Read in 299-character pieces, the tail of the long translation would
    // turn into a key of its own.
    const std::string long_translation = std::string(299, 'a') + ":Exit";
    // The colon counts towards the 299 characters kept, so 298 of the 400 k's remain, and the
    // lookup below uses that many.
    const std::string long_key = ":" + std::string(400, 'k');
    write_file("lang_de.txt", "Deutsch\n:Save\n" + long_translation + "\nEnde\n" + long_key +
                                  "\nlong\n:Mixer\nMischer\n");
    load(1);
    EXPECT_EQ(std::string(_tr("Save")), std::string(299, 'a'));
    EXPECT_STREQ(_tr("Exit"), "Exit");
    EXPECT_STREQ(_tr(std::string(298, 'k').c_str()), "long");
    EXPECT_STREQ(_tr("Mixer"), "Mischer");
}

TEST_F(Language, NulBytesEndTheText)
{
    const char raw[] = "Deutsch\n:Exit\nEn\0de\n:Sa\0ve\nSichern\n:Mixer\nMischer\n";
    // The explicit length keeps the embedded NULs and leaves out only the literal's own
    // terminator. The rest of a line after a NUL is dropped, and the next line is read as usual.
    write_file("lang_de.txt", std::string(raw, sizeof raw - 1));
    load(1);
    EXPECT_STREQ(_tr("Exit"), "En");
    EXPECT_STREQ(_tr("Sa"), "Sichern");
    EXPECT_STREQ(_tr("Mixer"), "Mischer");
}

TEST_F(Language, TooManyEntriesStopAt449)
{
    const std::vector<std::string> keys = distinct_keys(500);
    std::string content = "Many\n";
    for (size_t i = 0; i < keys.size(); i++)
        content += ":" + keys[i] + "\nt" + std::to_string(i) + "\n";
    write_file("lang_500.txt", content);

    // keys[449] is the 450th key and the first one refused. Loading stops there, but the 449
    // entries before it remain in use.
    EXPECT_EQ(load(1), "Only 450 strings are supported aborting @ :" + keys[449] + "\n");
    EXPECT_EQ(Transmitter.language, 1);
    EXPECT_STREQ(_tr(keys[0].c_str()), "t0");
    EXPECT_STREQ(_tr(keys[448].c_str()), "t448");
    EXPECT_STREQ(_tr(keys[449].c_str()), keys[449].c_str());
    EXPECT_STREQ(_tr(keys[499].c_str()), keys[499].c_str());
}

TEST_F(Language, OutOfSpaceKeepsWhatFitted)
{
    // 289 characters and a terminator: 28 translations fill 8120 of the
    // 8192 bytes, the 29th does not fit.
    const std::vector<std::string> keys = distinct_keys(40);
    std::string content = "Big\n";
    for (size_t i = 0; i < keys.size(); i++) {
        std::string translation = std::to_string(i) + ":";
        // Padding to 289 stays below the 299-character line limit, so only the space for texts
        // runs out. After 28 entries 72 bytes are left and the next needs 290. The number in front
        // shows which translation came back.
        translation.resize(289, 'x');
        content += ":" + keys[i] + "\n" + translation + "\n";
    }
    write_file("lang_big.txt", content);

    EXPECT_EQ(load(1), "Out of space processing :" + keys[28] + "\n");
    EXPECT_EQ(Transmitter.language, 1);
    EXPECT_EQ(std::string(_tr(keys[27].c_str())).substr(0, 3), "27:");
    EXPECT_EQ(std::string(_tr(keys[27].c_str())).size(), 289u);
    EXPECT_STREQ(_tr(keys[28].c_str()), keys[28].c_str());
}

TEST_F(Language, TranslationMustReadTheSameArguments)
{
    struct Case {
        const char *english;
        const char *translation;
        bool used;
    };
    // The conversions must agree in order, number, width and length modifier, since a translated
    // format is used with the arguments of the English one. %% and a lone % at the end read no
    // argument and do not count.
    const Case cases[] = {
        {"EXPO %d", "Expo %d", true},
        {"EXPO %d", "EXPO %s", false},
        {"%d of %s", "%s von %d", false},
        {"%d %d", "%d", false},
        {"%d", "%d %d", false},
        {"%d", "%5d", false},
        {"%05d", "%05d!", true},
        {"%d", "%ld", false},
        {"%s: %d%%", "%s: %d %%", true},
        {"Exit", "Ende %s", false},
        {"Exit", "Ende 100%%", true},
        {"Exit", "Ende %", true},
        {"50%", "50%", true},
        {"Done %s", "Fertig", false},
    };
    for (const Case &c : cases) {
        // The same file is rewritten for each case, so each load must replace the texts of the one
        // before.
        write_file("lang_x.txt", std::string("X\n:") + c.english + "\n" + c.translation + "\n:Save\nSichern\n");
        const std::string out = load(1);
        EXPECT_STREQ(_tr(c.english), c.used ? c.translation : c.english) << c.english << " / " << c.translation;
        EXPECT_EQ(out.empty(), c.used) << out;
        EXPECT_STREQ(_tr("Save"), "Sichern");  // reading goes on
    }
}

TEST_F(Language, FilesAreNumberedInNameOrder)
{
    write_file("langb.txt", ":Exit\nb\n");
    write_file("LANGc.txt", ":Exit\nC\n");
    write_file("Lang0.txt", ":Exit\n0\n");
    write_file("langa.txt", ":Exit\na\n");
    write_file("readme.txt", ":Exit\nreadme\n");
    write_file("xlang.txt", ":Exit\nxlang\n");
    // "lang_dir" would sort before "langa.txt", as '_' comes before 'a', and shift the numbers if
    // directories were counted.
    fs::create_directory("language/lang_dir");

    // Byte order puts capitals first: "LANGc" before "Lang0" because 'A' is less than 'a'. The
    // prefix itself matches in either case.
    const char *order[] = {"LANGc.txt", "Lang0.txt", "langa.txt", "langb.txt"};
    const char *marks[] = {"C", "0", "a", "b"};
    // Room for the 12 characters of an 8.3 name and the terminator.
    char name[13];
    for (u8 i = 0; i < 4; i++) {
        ASSERT_EQ(CONFIG_LanguageFile(i + 1, name, sizeof name), 1) << int(i);
        EXPECT_STREQ(name, order[i]);
        EXPECT_EQ(load(i + 1), "");
        EXPECT_EQ(Transmitter.language, i + 1);
        EXPECT_STREQ(_tr("Exit"), marks[i]);
    }
    EXPECT_EQ(CONFIG_LanguageFile(5, name, sizeof name), 0);
    EXPECT_EQ(CONFIG_LanguageFile(0, name, sizeof name), 0);

    // A name cut to fit the caller's buffer.
    char small[5];
    EXPECT_EQ(CONFIG_LanguageFile(1, small, sizeof small), 1);
    EXPECT_STREQ(small, "LANG");
}

TEST_F(Language, MissingFilesLeaveEnglishSilently)
{
    write_file("lang_de.txt", ":Exit\nEnde\n");
    load(1);
    // Number 2 has no file. The German texts from the load before must go, not stay in place.
    EXPECT_EQ(load(2), "");
    EXPECT_EQ(Transmitter.language, 0);
    EXPECT_STREQ(_tr("Exit"), "Exit");

    fs::remove_all("language");
    EXPECT_EQ(load(1), "");
    EXPECT_EQ(Transmitter.language, 0);
}

TEST_F(Language, NameLongerThanTheListingLimitIsNotOffered)
{
    // Its 12-character 8.3 name names no file, so it is not numbered.
    write_file("lang0_english.txt", ":Exit\nEnde\n");  // sorts first
    write_file("lang_x.txt", ":Exit\nFin\n");
    EXPECT_EQ(load(1), "");
    // Had the long name been numbered, it would be 1 and lang_x.txt would be 2, because '0' sorts
    // before '_'.
    EXPECT_EQ(Transmitter.language, 1);
    EXPECT_STREQ(_tr("Exit"), "Fin");
    EXPECT_EQ(load(2), "");
    EXPECT_EQ(Transmitter.language, 0);
    EXPECT_STREQ(_tr("Exit"), "Exit");
}

TEST_F(Language, DisplayNameIsTheFirstLine)
{
    // The literal is split after the mark because D is a hex digit and would otherwise be read as
    // part of \xBF.
    write_file("lang1.txt", "\xEF\xBB\xBF" "Deutsch\r\n:Exit\nEnde\n");
    write_file("lang2.txt", ":Exit\nEnde\n");
    write_file("lang3.txt", "");
    write_file("lang4.txt", "\nFrancais\n");
    write_file("lang5.txt", "Nederlands");
    struct Case {
        u8 idx;
        int found;
        const char *name;
    };
    // Number 0 needs no file. A first line that is a key, an empty line or an empty file gives no
    // name, and neither does number 6, which is past the last file.
    const Case cases[] = {
        {0, 1, "English"}, {1, 1, "Deutsch"}, {2, 0, ""}, {3, 0, ""}, {4, 0, ""}, {5, 1, "Nederlands"}, {6, 0, ""},
    };
    for (const Case &c : cases) {
        // The old content shows that a failed call empties the buffer instead of leaving it
        // untouched.
        char name[32] = "stale";
        EXPECT_EQ(CONFIG_LanguageName(c.idx, name, sizeof name), c.found) << int(c.idx);
        EXPECT_STREQ(name, c.name) << int(c.idx);
    }
    char small[4];
    EXPECT_EQ(CONFIG_LanguageName(1, small, sizeof small), 1);
    EXPECT_STREQ(small, "Deu");
}

}  // namespace
