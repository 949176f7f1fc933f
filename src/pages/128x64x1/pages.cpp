#include "pages/128x64x1/pages.h"

#include <array>
#include <cstddef>

#include "config/language.h"

namespace {

// Untranslated titles by page id; "" for pages reached only from inside
// another page.
constexpr std::array<const char *, PAGEID_LAST> page_names = {
    "Main page",           // PAGEID_MAIN
    "Main menu",           // PAGEID_MENU
    "Set permanent timer", // PAGEID_SETTIMER
    "Model menu",          // PAGEID_MODELMNU
    "Transmitter menu",    // PAGEID_TXMENU
    "USB",                 // PAGEID_USB
    "Debuglog",            // PAGEID_DEBUGLOG
    "About Skyvarion",     // PAGEID_ABOUT
    "Model setup",         // PAGEID_MODEL
    "Mixer",               // PAGEID_MIXER
    "Reverse",             // PAGEID_REVERSE
    "D/R & Exp",           // PAGEID_DREXP
    "Subtrim",             // PAGEID_SUBTRIM
    "Travel adjust",       // PAGEID_TRAVELADJ
    "Throttle curves",     // PAGEID_THROCURVES
    "Pitch curves",        // PAGEID_PITCURVES
    "Throttle hold",       // PAGEID_THROHOLD
    "Gyro sense",          // PAGEID_GYROSENSE
    "Swash",               // PAGEID_SWASH
    "Fail-safe",           // PAGEID_FAILSAFE
    "Switch assignment",   // PAGEID_SWITCHASSIGN
    "Timers",              // PAGEID_TIMER
    "Telemetry config",    // PAGEID_TELEMCFG
    "Trims",               // PAGEID_TRIM
    "Datalog",             // PAGEID_DATALOG
    "Main page config",    // PAGEID_MAINCFG
    "Voice config",        // PAGEID_VOICECFG
    "Transmitter config",  // PAGEID_TXCFG
    "Channel monitor",     // PAGEID_CHANMON
    "Telemetry monitor",   // PAGEID_TELEMMON
    "Range Test",          // PAGEID_RANGE
    "Welcome",             // PAGEID_SPLASH
    "", "", "", "", "", "", "", "", "", "", "", "", "",  // PAGEID_EDITLIMIT...PAGEID_LAYOUT
};

constexpr bool names_complete()
{
    for (const char *name : page_names)
        if (name == nullptr)
            return false;
    return true;
}
static_assert(names_complete(), "a name (maybe empty) for every page id");

}  // namespace

const char *PAGE_GetName(int id)
{
    if (id == PAGEID_MAIN)
        return _tr("None");
    if (id < 0 || id >= PAGEID_LAST)
        return "";
    const char *name = page_names[static_cast<std::size_t>(id)];
    // An empty text is not looked up: a language file could give it a name.
    return name[0] ? _tr(name) : name;
}

int PAGE_GetNumPages()
{
    return PAGEID_LAST;
}
