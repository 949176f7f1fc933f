// The hardware options file: what each key sets, what is refused, and that
// no line, however broken, reaches outside its fields.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "config/hardware.h"
#include "config/ini.h"
#include "config/tx.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;
using TxRecord = struct Transmitter;

// The fields the hardware file may touch, for whole-record comparisons.
struct Hardware {
    // hardware_of fills this struct by position, so the order of the fields matters: audio_player
    // and txid are both u32, and swapping them here would mix them up there without a compile
    // error.
    u32 audio_player;
    u32 txid;
    u8 extra_hardware;
    u8 module_poweramp;
    // Indexed by module number, such as CYRF6936 or A7105. The pin member holds a bit mask, so B5
    // is {PORT_B, 0x0020}.
    mcu_pin enable[TX_MODULE_SLOTS];
    u8 config[TX_MODULE_SLOTS];

    // Leaves at the first module slot that differs and compares the single fields once the slots
    // agree. A field added to the struct has to be added here too, or a line that changes it goes
    // unnoticed.
    bool operator==(const Hardware &o) const
    {
        for (int i = 0; i < TX_MODULE_SLOTS; ++i) {
            if (enable[i].port != o.enable[i].port || enable[i].pin != o.enable[i].pin ||
                config[i] != o.config[i])
                return false;
        }
        return audio_player == o.audio_player && txid == o.txid && extra_hardware == o.extra_hardware &&
               module_poweramp == o.module_poweramp;
    }
};

// GoogleTest finds this overload by argument-dependent lookup and calls it when a comparison of
// two records fails. std::hex stays in force for the numbers that follow, and the unary plus turns
// a u8 into an int, which would otherwise be printed as a character.
void PrintTo(const Hardware &h, std::ostream *os)
{
    *os << std::hex << "{audio " << h.audio_player << " txid " << h.txid << " extra " << +h.extra_hardware
        << " pa " << +h.module_poweramp << " enable";
    for (const mcu_pin &p : h.enable)
        *os << ' ' << p.port << ':' << p.pin;
    *os << " config";
    for (u8 c : h.config)
        *os << ' ' << +c;
    *os << '}';
}

Hardware hardware_of(const TxRecord &t)
{
    // The empty braces zero both arrays; the loop then copies the module slots one by one.
    Hardware h = {t.audio_player, t.txid, t.extra_hardware, t.module_poweramp, {}, {}};
    for (int i = 0; i < TX_MODULE_SLOTS; ++i) {
        h.enable[i] = t.module_enable[i];
        h.config[i] = t.module_config[i];
    }
    return h;
}

class HardwareFile : public Headless {
protected:
    // The base set-up runs first, then the working directory moves into the temporary one, so that
    // bare names such as "hardware.ini" reach the files written through dir.
    void SetUp() override
    {
        Headless::SetUp();
        fs::current_path(dir.path());
    }
    // Loads `text` as "hardware.ini" over the defaults; the console output,
    // the reader's result in `result`.
    std::string load(const std::string &text)
    {
        // Replaces the file of the case before but does not reset Transmitter. A test that loops
        // over cases calls CONFIG_SetTxDefaults first, otherwise what one case set would still be
        // there in the next.
        dir.write("hardware.ini", text);
        return capture_console([&] { result = CONFIG_IniParse("hardware.ini", hardware::ini_handler, &Transmitter); });
    }

    TempDir dir;
    // Starts at a value no test expects (they look for 0, 1 or 2), so a check made without a load
    // fails.
    int result = -2;
};

// The text goes through load, change is applied to a snapshot of the defaults, and the two whole
// records are compared, so a key that also touches another field fails its case. An output of ""
// demands silence.
struct AcceptedCase {
    const char *text;
    std::function<void(Hardware &)> change;
    const char *output;
};

TEST_F(HardwareFile, KeysSetTheirFields)
{
    const std::vector<AcceptedCase> cases = {
        // The default pin of the CYRF6936 is B12 already: the log shows the
        // key was used.
        {"[modules]\nenable-cyrf6936=B12\n", [](Hardware &) {},
         "Set CYRF6936 Enable: B12 port: bbbbbbbb pin: 1000\n"},
        {"[MODULES]\nENABLE-Cyrf6936=a3\n", [](Hardware &h) { h.enable[CYRF6936] = {PORT_A, 0x0008}; },
         "Set CYRF6936 Enable: a3 port: aaaaaaaa pin: 0008\n"},
        {"[modules]\nenable-a7105=B5\nenable-cc2500=C13\nenable-NRF24L01=S1A\n",
         [](Hardware &h) {
             // The number after the port letter is a bit position: B5 is 1 << 5 = 0x0020, and C13
             // on the next line is 1 << 13 = 0x2000.
             h.enable[A7105] = {PORT_B, 0x0020};
             h.enable[CC2500] = {PORT_C, 0x2000};
             // With S the digits are kept as the number itself, 0x1A, and not turned into a bit as
             // in B5.
             h.enable[NRF24L01] = {PORT_RAW, 0x001A};
         },
         "Set A7105 Enable: B5 port: bbbbbbbb pin: 0020\n"
         "Set CC2500 Enable: C13 port: cccccccc pin: 2000\n"
         "Set NRF24L01 Enable: S1A port: ffffffff pin: 001a\n"},
        // Any one character separates the prefix from the module name.
        {"[modules]\nenable_cyrf6936=none\n", [](Hardware &h) { h.enable[CYRF6936] = {0, 0}; }, ""},
        {"[modules]\nhas_pa-a7105=1\n", [](Hardware &h) { h.module_poweramp = 0x03; }, ""},
        {"[modules]\nhas_pa-cyrf6936=0\nhas_pa-multimod=7\n", [](Hardware &h) { h.module_poweramp = 0x10; }, ""},
        {"[modules]\nconfig-cc2500=1f\nconfig-MultiMod=0x80\n",
         [](Hardware &h) {
             // Config values are hexadecimal with or without the prefix: 1f gives 0x1F, 0x80 gives
             // 0x80.
             h.config[CC2500] = 0x1F;
             h.config[MULTIMOD] = 0x80;
         },
         ""},
        {"[modules]\nforce=1\n", [](Hardware &h) { h.extra_hardware = 2; }, ""},
        {"[modules]\nforce=0\n", [](Hardware &) {}, ""},
        {"txid=1a2b3c4d\n", [](Hardware &h) { h.txid = 0x1A2B3C4D; }, ""},
        {"txid=0XFFFFFFFF\n", [](Hardware &h) { h.txid = 0xFFFFFFFF; }, ""},
        // Read as a C reader of these files reads them: the number ends at
        // the first character that is not a digit.
        {"txid=1a2b3c4dz\n", [](Hardware &h) { h.txid = 0x1A2B3C4D; }, ""},
        {"txid=00000000ffffffff\n", [](Hardware &h) { h.txid = 0xFFFFFFFF; }, ""},
        {"[modules]\nconfig-cc2500=0x\n", [](Hardware &h) { h.config[CC2500] = 0; }, ""},
        {"[modules]\nconfig-cc2500=7f,\n", [](Hardware &h) { h.config[CC2500] = 0x7F; }, ""},
        {"[modules]\nconfig-a7105=0x0xff\n", [](Hardware &h) { h.config[A7105] = 0; }, ""},
        {"[modules]\nhas_pa-a7105=1 (fitted)\n", [](Hardware &h) { h.module_poweramp = 0x03; }, ""},
        {"[modules]\nforce=+2x\n", [](Hardware &h) { h.extra_hardware = 2; }, ""},
        {"voice=AudioFX\n", [](Hardware &h) { h.audio_player = AUDIO_AUDIOFX; }, ""},
        {"voice=DFPLAYER\n", [](Hardware &h) { h.audio_player = AUDIO_DF_PLAYER; }, ""},
        {"voice=dfplayer\nvoice=mp3\n", [](Hardware &h) { h.audio_player = AUDIO_NONE; }, ""},
        // Top-level keys of other hardware are none of this reader's business.
        {"has_rtc=1\nvoice_volume=9\n", [](Hardware &) {}, ""},
    };
    for (const AcceptedCase &c : cases) {
        SCOPED_TRACE(c.text);
        CONFIG_SetTxDefaults();
        // Taken after the reset and before the load, so it holds the plain defaults for change to
        // edit.
        Hardware expected = hardware_of(Transmitter);
        c.change(expected);
        EXPECT_EQ(load(c.text), c.output);
        // 0 means that no line was refused; the ignored top-level keys such as has_rtc count as
        // accepted too.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(hardware_of(Transmitter), expected);
    }
}

TEST_F(HardwareFile, RefusedLinesChangeNothing)
{
    struct Refused {
        const char *text;
        // Unknown names and bad pins are dropped without a word, so they have "" here. A number
        // that cannot be read or does not fit gives one line with the key and the value.
        const char *output;
    };
    // Size is judged by value, not by the count of digits: 1ff is 511 and exceeds the 255 a u8
    // holds, and 123456789 needs 33 bits, while the accepted txid=00000000ffffffff is long only
    // through its leading zeros.
    const Refused lines[] = {
        {"[modules]\nenable-zz9999=B1\n", ""},       // unknown module
        {"[modules]\nenable-cyrf69366=B1\n", ""},
        {"[modules]\nenable-a7105=B16\n", ""},       // bad pins
        {"[modules]\nenable-a7105=Q1\n", ""},
        {"[modules]\nenable-a7105=\n", ""},
        {"[modules]\nenable-a7105=B\n", ""},
        // The platform has no enable pin for the multi-module: it refuses,
        // and the pin stays as it was.
        {"[modules]\nenable-multimod=B3\n", ""},
        {"[radio]\nenable-a7105=B1\n", ""},          // not [modules]
        {"[radio]\nvoice=audiofx\n", ""},
        {"[modules]\nvoice=audiofx\n", ""},
        {"[modules]\ncolour=red\n", ""},
        // Keys too short to hold a module name.
        {"[modules]\nenable=B1\n", ""},
        {"[modules]\nenable-=B1\n", ""},
        {"[modules]\nhas_pa=1\n", ""},
        {"[modules]\nhas_pa-=1\n", ""},
        {"[modules]\nconfig=3\n", ""},
        {"[modules]\nconfig-x=3\n", ""},
        // Values that cannot be read at all, or do not fit: said.
        {"[modules]\nconfig-cc2500=1ff\n", "config-cc2500: Too large: 1ff\n"},
        {"[modules]\nconfig-cc2500=g1\n", "config-cc2500: Not a hexadecimal number: g1\n"},
        {"[modules]\nconfig-cc2500=x1\n", "config-cc2500: Not a hexadecimal number: x1\n"},
        {"[modules]\nhas_pa-a7105=yes\n", "has_pa-a7105: Not a number: yes\n"},
        {"[modules]\nforce=on\n", "force: Not a number: on\n"},
        {"[modules]\nforce=\n", "force: Not a number: \n"},
        {"txid=xyz\n", "txid: Not a hexadecimal number: xyz\n"},
        {"txid=123456789\n", "txid: Too large: 123456789\n"},  // more than 32 bits
        {"txid=-1\n", "txid: Not a hexadecimal number: -1\n"},
        {"txid=\n", "txid: Not a hexadecimal number: \n"},
    };
    for (const Refused &c : lines) {
        SCOPED_TRACE(c.text);
        CONFIG_SetTxDefaults();
        // A nonzero id makes a wrong store visible: if "txid=" were refused but still wrote 0, a
        // field that was 0 already would hide it.
        Transmitter.txid = 0x55;
        const Hardware before = hardware_of(Transmitter);
        EXPECT_EQ(load(c.text), c.output);
        // The reader returns the number of the refused line: 2 where a section header comes first,
        // 1 where the key opens the file.
        EXPECT_EQ(result, c.text[0] == '[' ? 2 : 1);
        EXPECT_EQ(hardware_of(Transmitter), before);
    }
}

TEST_F(HardwareFile, ModuleNamesInAnyCase)
{
    // The whole name has to match, apart from case. One character missing, one too many, a
    // trailing space or a separator left in front gives -1, as does the empty name.
    const std::pair<const char *, int> cases[] = {
        {"CYRF6936", CYRF6936}, {"cyrf6936", CYRF6936}, {"A7105", A7105},      {"a7105", A7105},
        {"CC2500", CC2500},     {"Cc2500", CC2500},     {"NRF24l01", NRF24L01}, {"NRF24L01", NRF24L01},
        {"MultiMod", MULTIMOD}, {"MULTIMOD", MULTIMOD}, {"", -1},               {"CYRF693", -1},
        {"CYRF69366", -1},      {"A7105 ", -1},         {"-a7105", -1},
    };
    for (const auto &[name, index] : cases)
        EXPECT_EQ(hardware::get_module_index(name), index) << name;
}

TEST_F(HardwareFile, BrokenFilesAreHarmless)
{
    // The NUL bytes are appended as single characters, because a string built from a plain literal
    // would end at the first one. The overlong values are expected to be dropped in silence,
    // unlike the short 1ff above, whose refusal is printed.
    const std::string files[] = {
        "[modules]\nenable-a7105",                        // cut off before the value
        "[modules]\nenable-",
        "[modules",
        "[modules]\nenable-" + std::string(400, 'a') + "=B1\n",
        "[modules]\nconfig-cc2500=" + std::string(400, 'f') + "\n",
        "txid=" + std::string(300, '1') + "\n",
        std::string("[modules]\nenable-a7") + '\0' + "105=B1\nhas_pa" + '\0' + "-a7105=1\n",
        "\xff\xfe[\x01]\n\x80=\x81\n[modules]\n\xc3\xa9nable-a7105=B1\n",
    };
    for (const std::string &text : files) {
        SCOPED_TRACE(text);
        CONFIG_SetTxDefaults();
        const Hardware before = hardware_of(Transmitter);
        EXPECT_EQ(load(text), "");
        EXPECT_EQ(hardware_of(Transmitter), before);
    }
}

TEST_F(HardwareFile, LoadingTheSettingsReadsItBeforeTxIni)
{
    // Without the file nothing is printed and the platform's defaults stay.
    EXPECT_EQ(capture_console([] { CONFIG_LoadHardware(); }), "");
    CONFIG_SetTxDefaults();
    const Hardware defaults = hardware_of(Transmitter);

    dir.write("hardware.ini", "voice=dfplayer\ntxid=beef\n[modules]\nenable-a7105=E2\nhas_pa-a7105=1\n");
    // Sets nothing that the hardware file sets, so the changes expected in the record below have
    // to come from hardware.ini.
    dir.write("tx.ini", "brightness=3\n");
    dir.write("media/voice.ini", "[global]\n7=Timer elapsed,1500\n");  // keeps the player on
    // One call has to read both files. E2 is bit 2 of port E, hence the mask 0004.
    EXPECT_EQ(capture_console([] { CONFIG_LoadTx(); }), "Set A7105 Enable: E2 port: eeeeeeee pin: 0004\n");
    Hardware expected = defaults;
    expected.audio_player = AUDIO_DF_PLAYER;
    expected.txid = 0xBEEF;
    expected.enable[A7105] = {PORT_E, 0x0004};
    expected.module_poweramp = 0x03;
    EXPECT_EQ(hardware_of(Transmitter), expected);
    EXPECT_EQ(Transmitter.backlight, 3);
    // What the hardware file set counts as loaded, not as a change to save.
    EXPECT_EQ(capture_console([] { CONFIG_SaveTxIfNeeded(); }), "");
    EXPECT_FALSE(fs::exists(dir.path() + "/tx.ini.tmp"));
    // "brightness=3" and its newline are 13 bytes, so the file still has the size it was written
    // with; saving the full settings would have changed it.
    EXPECT_EQ(fs::file_size(dir.path() + "/tx.ini"), 13u);
}

}  // namespace
