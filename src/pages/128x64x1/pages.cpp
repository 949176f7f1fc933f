/*
 * Keeps one page on screen and moves between pages. A table indexed by page id gives each page's
 * init, event and exit functions, while `fw` holds the shown id, the stack of ids behind it and
 * what the shown page registered. PAGE_PushByID and PAGE_Pop adjust the stack and, like the quick
 * pages, go through PAGE_ChangeByID, which leaves the old page, clears the shared widget storage
 * and builds the new page. Buttons arrive at page_button_cb, which PAGE_Init registers.
 */
#include "pages/128x64x1/pages.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "config/model_record.h"
#include "pages/128x64x1/debuglog.h"
#include "pages/128x64x1/dialogs.h"
#include "pages/128x64x1/main_page.h"
#include "pages/128x64x1/model_page.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/std_pages.h"
#include "pages/128x64x1/toggle_select.h"
#include "protocol/interface.h"
#include "target.h"
#include "tfp_printf.h"

struct gui_objs_t gui_objs;
// A page change does not clear this storage, unlike gui_objs, so a page's init has to set the
// fields it reads.
struct pagemem_t pagemem;

namespace {

// By page id. Pages reached only from inside another page have no name.
constexpr std::array<struct page, PAGEID_LAST> pages = {{
    {PAGE_MainInit, PAGE_MainEvent, PAGE_MainExit, "Main page"},  // PAGEID_MAIN
    {PAGE_MenuInit, nullptr, nullptr, "Main menu"},         // PAGEID_MENU
    {PAGE_SetTimerInit, nullptr, PAGE_SetTimerExit, "Set permanent timer"},  // PAGEID_SETTIMER
    {PAGE_ModelMenuInit, nullptr, nullptr, "Model menu"},   // PAGEID_MODELMNU
    {PAGE_TxMenuInit, nullptr, nullptr, "Transmitter menu"},  // PAGEID_TXMENU
    {PAGE_USBInit, nullptr, PAGE_USBExit, "USB"},           // PAGEID_USB
    {PAGE_DebuglogInit, PAGE_DebuglogEvent, nullptr, "Debuglog"},  // PAGEID_DEBUGLOG
    {PAGE_AboutInit, nullptr, nullptr, "About Skyvarion"},  // PAGEID_ABOUT
    {PAGE_ModelInit, PAGE_ModelEvent, nullptr, "Model setup"},  // PAGEID_MODEL
    {PAGE_MixerInit, nullptr, nullptr, "Mixer"},            // PAGEID_MIXER
    {PAGE_ReverseInit, nullptr, nullptr, "Reverse"},  // PAGEID_REVERSE
    {PAGE_DrExpInit, PAGE_DrExpCurvesEvent, PAGE_DrExpExit, "D/R & Exp"},  // PAGEID_DREXP
    {PAGE_SubtrimInit, nullptr, nullptr, "Subtrim"},  // PAGEID_SUBTRIM
    {PAGE_TravelAdjInit, nullptr, nullptr, "Travel adjust"},  // PAGEID_TRAVELADJ
    {PAGE_ThroCurvesInit, PAGE_CurvesEvent, nullptr, "Throttle curves"},  // PAGEID_THROCURVES
    {PAGE_PitCurvesInit, PAGE_CurvesEvent, nullptr, "Pitch curves"},  // PAGEID_PITCURVES
    {PAGE_ThroHoldInit, nullptr, nullptr, "Throttle hold"},  // PAGEID_THROHOLD
    {PAGE_GyroSenseInit, nullptr, nullptr, "Gyro sense"},  // PAGEID_GYROSENSE
    {PAGE_SwashInit, nullptr, nullptr, "Swash"},  // PAGEID_SWASH
    {PAGE_FailSafeInit, nullptr, nullptr, "Fail-safe"},  // PAGEID_FAILSAFE
    {PAGE_SwitchAssignInit, nullptr, nullptr, "Switch assignment"},  // PAGEID_SWITCHASSIGN
    {PAGE_TimerInit, PAGE_TimerEvent, nullptr, "Timers"},   // PAGEID_TIMER
    {PAGE_TelemconfigInit, PAGE_TelemconfigEvent, nullptr, "Telemetry config"},  // PAGEID_TELEMCFG
    {PAGE_TrimInit, nullptr, nullptr, "Trims"},             // PAGEID_TRIM
    {PAGE_DatalogInit, PAGE_DatalogEvent, nullptr, "Datalog"},  // PAGEID_DATALOG
    {PAGE_MainLayoutInit, nullptr, nullptr, "Main page config"},  // PAGEID_MAINCFG
    {PAGE_VoiceconfigInit, nullptr, nullptr, "Voice config"},  // PAGEID_VOICECFG
    {PAGE_TxConfigureInit, nullptr, nullptr, "Transmitter config"},  // PAGEID_TXCFG
    {PAGE_ChantestInit, PAGE_ChantestEvent, nullptr, "Channel monitor"},  // PAGEID_CHANMON
    {PAGE_TelemtestInit, PAGE_TelemtestEvent, nullptr, "Telemetry monitor"},  // PAGEID_TELEMMON
    {PAGE_RangeInit, nullptr, PAGE_RangeExit, "Range Test"},  // PAGEID_RANGE
    {PAGE_SplashInit, PAGE_SplashEvent, PAGE_SplashExit, "Welcome"},  // PAGEID_SPLASH
    {PAGE_EditLimitsInit, nullptr, nullptr, ""},            // PAGEID_EDITLIMIT
    {PAGE_MixTemplateInit, PAGE_MixTemplateEvent, nullptr, ""},  // PAGEID_MIXTEMPL
    {PAGE_EditCurvesInit, nullptr, nullptr, ""},            // PAGEID_EDITCURVE
    {PAGE_LoadSaveInit, nullptr, nullptr, ""},              // PAGEID_LOADSAVE
    {PAGE_ReorderInit, nullptr, nullptr, ""},               // PAGEID_REORDER
    {PAGE_LanguageInit, nullptr, nullptr, ""},              // PAGEID_LANGUAGE
    {PAGE_CalibInit, nullptr, nullptr, ""},                 // PAGEID_CALIB
    {PAGE_TrimEditInit, nullptr, nullptr, ""},               // PAGEID_TRIMEDIT
    {PAGE_ToggleEditInit, nullptr, nullptr, ""},            // PAGEID_TGLEDIT
    {PAGE_ModelProtoInit, nullptr, nullptr, ""},            // PAGEID_PROTOCFG
    {PAGE_ModelConfigInit, nullptr, nullptr, ""},           // PAGEID_TYPECFG
    {PAGE_TrainConfigInit, nullptr, nullptr, ""},           // PAGEID_TRAINCFG
    {PAGE_LayoutEditInit, nullptr, nullptr, ""},            // PAGEID_LAYOUT
}};

// Every init is there by its type (a reference); the sanitizers' builds
// cannot compare a function's address with null at compile time.
constexpr bool table_complete()
{
    for (const struct page &p : pages)
        if (!p.pageName)
            return false;
    return true;
}
// Only null names are caught. A row in the wrong place would still compile, so the rows must be
// kept in the order of enum PageID by hand.
static_assert(table_complete(), "a name (maybe empty) for every page id");

constexpr u8 MENU_BOTH = MIXER_ADVANCED | MIXER_STANDARD;

// Gives 0 for pages that no menu lists, such as the main page, the splash and the pages reached
// from inside another. PAGEID_MIXER gives 0x20 | 1 = 0x21, PAGEID_REVERSE 0x22 and PAGEID_ABOUT
// 0x10 | 3 = 0x13.
constexpr u8 menu_byte_of(int id)
{
    // The range tests here and below rely on the order of enum PageID: an id inserted between two
    // bounds joins that menu without further notice.
    if (id >= PAGEID_MODELMNU && id <= PAGEID_ABOUT)
        return MENUTYPE_MAINMENU | MENU_BOTH;
    switch (id) {
    case PAGEID_MODEL:
    case PAGEID_TIMER:
    case PAGEID_TELEMCFG:
    case PAGEID_DATALOG:
    case PAGEID_MAINCFG:
    case PAGEID_VOICECFG: return MENUTYPE_MODELMENU | MENU_BOTH;
    case PAGEID_MIXER:
    case PAGEID_TRIM: return MENUTYPE_MODELMENU | MIXER_ADVANCED;
    default: break;
    }
    if (id >= PAGEID_REVERSE && id <= PAGEID_SWITCHASSIGN)
        return MENUTYPE_MODELMENU | MIXER_STANDARD;
    if (id >= PAGEID_TXCFG && id <= PAGEID_RANGE)
        return MENUTYPE_TXMENU | MENU_BOTH;
    return 0;
}

// All zeros is a valid start: top is 0 and slot 0 holds 0, which is PAGEID_MAIN. Slot 0 keeps that
// value, because PAGE_PushByID writes at ++top, that is to slots 1 to 5.
struct Framework {
    // Can differ from the top of the stack: a quick page is shown without being pushed.
    u8 cur_page;
    std::array<u8, PAGE_STACK_SIZE> _page_stack;
    u8 top;  // slot of the top entry
    u8 modal;
    u8 quick_page_enabled;
    pageActionCB ActionCB;
    buttonAction_t button_action;
    guiScrollable_t *page_scrollable;
    // Belongs to the page that registered it and is written when that page is left, so it must
    // outlive the page's widgets.
    u16 *current_selected;
    guiLabel_t headerLabel;
};
Framework fw;

// Does no range check; callers pass an id already known to be below PAGEID_LAST.
const struct page &page_of(int id)
{
    return pages[static_cast<std::size_t>(id)];
}

// A page change is refused while a page shows a full-screen keyboard or a
// dialog is open.
bool change_allowed()
{
    return !fw.modal && !GUI_IsModal();
}

unsigned page_button_cb(u32 buttons, unsigned flags, void *)
{
    // With a dialog open the buttons are reported as not handled, and neither the quick pages nor
    // the page behind the dialog react to them.
    if (GUI_IsModal())
        return 0;
    // Quick pages come before the page's own callback, so where they are enabled a long press of
    // UP or DOWN does not reach the page.
    if (fw.quick_page_enabled && PAGE_QuickPage(buttons, flags, nullptr))
        return 1;
    return (fw.ActionCB ? fw.ActionCB : default_button_action_cb)(buttons, flags, nullptr);
}

void pop_to_main()
{
    // Tested before the stack is emptied; otherwise a refused change would leave the old page on
    // screen with its way back lost.
    if (!change_allowed())
        return;
    fw.top = 0;
    PAGE_ChangeByID(PAGEID_MAIN, 0);
}

}  // namespace

u8 PAGE_MenuByte(int id)
{
    return menu_byte_of(id);
}

const char *PAGE_GetName(int id)
{
    // Comes before the table lookup, so the table's own name for the main page is not what callers
    // get.
    if (id == PAGEID_MAIN)
        return _tr("None");
    if (id < 0 || id >= PAGEID_LAST)
        return "";
    const char *name = page_of(id).pageName;
    // An empty text is not looked up: a language file could give it a name.
    return name[0] ? _tr(name) : name;
}

int PAGE_GetNumPages()
{
    return PAGEID_LAST;
}

int PAGE_GetStartPage()
{
    return PAGEID_MAIN;
}

int PAGE_GetID()
{
    return fw.cur_page;
}

int PAGE_GetCurrentID()
{
    return fw._page_stack[fw.top];
}

void PAGE_Init()
{
    fw.cur_page = PAGEID_MAIN;
    fw.modal = 0;
    fw.page_scrollable = nullptr;
    PAGE_RemoveAllObjects();
    BUTTON_RegisterCallback(&fw.button_action, BUTTON_NAV_MASK,
                            BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS | BUTTON_PRIORITY, page_button_cb,
                            nullptr);
    PAGE_ChangeByID(PAGEID_SPLASH, 0);
}

int PAGE_ChangeByID(enum PageID id, s8 page)
{
    if (id >= PAGEID_LAST || !change_allowed())
        return 0;
    // Needs the old list and the selected widget, so it must run before the list is forgotten and
    // the widgets are removed.
    PAGE_SaveCurrentPos();
    fw.page_scrollable = nullptr;
    // Runs while cur_page still names the old page, since PAGE_Exit looks the function up by it.
    PAGE_Exit();
    GUI_SelectionNotify(nullptr);
    fw.cur_page = id;
    BUTTON_InterruptLongPress();
    const struct page &p = page_of(id);
    // Other pages leave the flag as it was: quick pages go on working on pages reached from the
    // main page directly, but not on those reached through the main menu.
    if (id == PAGEID_MAIN)
        fw.quick_page_enabled = 1;
    else if (id == PAGEID_MENU)
        fw.quick_page_enabled = 0;
    PAGE_RemoveAllObjects();
    // Set before init, so that a page wanting its own callback can replace it there. A page that
    // sets none gets the default EXIT handling.
    fw.ActionCB = default_button_action_cb;
    p.init(page);
    // True only if init registered a list, as the pointer was cleared above. The row remembered
    // from the last visit is scrolled into view and selected; with no object for it, the selection
    // stays as init left it.
    if (fw.page_scrollable && fw.current_selected) {
        guiObject_t *obj = GUI_ShowScrollableRowOffset(fw.page_scrollable, *fw.current_selected);
        if (obj)
            GUI_SetSelected(obj);
    }
    return 1;
}

void PAGE_PushByID(enum PageID id, s8 page)
{
    if (fw.top >= PAGE_STACK_SIZE - 1) {
        tfp_printf("ERROR: Page stack limit(%d) exceeded\n", PAGE_STACK_SIZE);
        return;
    }
    // PAGE_ChangeByID makes the same test, but it has to pass before the id goes on the stack, or
    // a refusal would leave an entry for a page that was not shown.
    if (id >= PAGEID_LAST || !change_allowed())
        return;
    fw._page_stack[++fw.top] = id;
    PAGE_ChangeByID(id, page);
}

void PAGE_Pop()
{
    if (!change_allowed())
        return;
    // With top at 3 the page in slot 2 is shown again. At 1 or 0 only the main page is left, and
    // pop_to_main also resets top. Pages come back with sub-mode 0, whatever they were pushed
    // with.
    if (fw.top > 1) {
        fw.top--;
        PAGE_ChangeByID(static_cast<enum PageID>(fw._page_stack[fw.top]), 0);
    } else {
        pop_to_main();
    }
}

void PAGE_Event()
{
    if (page_of(fw.cur_page).event)
        page_of(fw.cur_page).event();
}

void PAGE_Exit()
{
    if (page_of(fw.cur_page).exit)
        page_of(fw.cur_page).exit();
}

void PAGE_Test()
{
    if (fw.cur_page != PAGEID_RANGE)
        return;
    // The exit restores the transmit power before init reads it again as the normal power. In the
    // other order the reduced power would be taken for the normal one.
    PAGE_Exit();
    page_of(PAGEID_RANGE).init(0);
}

// Returns the old value so that a caller can put it back. While the flag is set page changes are
// refused, so a modal page has to clear it before it can be left.
u8 PAGE_SetModal(u8 modal)
{
    const u8 old = fw.modal;
    fw.modal = modal;
    return old;
}

u8 PAGE_GetModal()
{
    return fw.modal;
}

void PAGE_SetActionCB(pageActionCB callback)
{
    fw.ActionCB = callback ? callback : default_button_action_cb;
}

void PAGE_SetScrollable(guiScrollable_t *list, u16 *selected)
{
    fw.page_scrollable = list;
    fw.current_selected = selected;
}

void PAGE_SaveCurrentPos()
{
    if (fw.page_scrollable && fw.current_selected)
        *fw.current_selected =
            static_cast<u16>(GUI_ScrollableGetObjRowOffset(fw.page_scrollable, GUI_GetSelected()));
}

void PAGE_ShowHeader(const char *title)
{
    PAGE_ShowHeaderWithSize(title, LCD_WIDTH, Display.metrics.header_height);
}

void PAGE_ShowHeaderWithSize(const char *title, u16 width, u16 height)
{
    GUI_CreateLabelBox(&fw.headerLabel, 0, 0, width, height, &Display.font[TITLE_FONT], nullptr, nullptr, title);
}

void PAGE_ShowHeader_SetLabel(strCb_t, void *) {}

void PAGE_RemoveHeader() {}

void PAGE_RemoveAllObjects()
{
    if (GUI_IsEmpty())
        return;
    // The widgets live inside gui_objs, so the GUI has to let go of them before their memory is
    // zeroed.
    GUI_RemoveAllObjects();
    std::memset(static_cast<void *>(&gui_objs), 0, sizeof gui_objs);
    BUTTON_InterruptLongPress();
}

int PAGE_IsValidQuickPage(int id)
{
    if (id == PAGEID_MAIN)
        return 1;
    if (id < 0 || id >= PAGEID_LAST || id == PAGEID_SPLASH)
        return 0;
    const unsigned mode = Model.mixer_mode;
    // The page must be in some menu and listed for the model's mixer mode. In standard mode (2),
    // Reverse passes with 0x22 & 2 = 2, while Mixer fails with 0x21 & 2 = 0.
    return (menu_byte_of(id) & 0xf0) && (menu_byte_of(id) & mode) == mode;
}

unsigned PAGE_QuickPage(u32 buttons, unsigned flags, void *)
{
    if (!(flags & BUTTON_LONGPRESS))
        return 0;
    if (buttons & BUTTON_Bit(BUT_UP)) {
        PAGE_ChangeQuick(1);
        return 1;
    }
    if (buttons & BUTTON_Bit(BUT_DOWN)) {
        PAGE_ChangeQuick(-1);
        return 1;
    }
    return 0;
}

void PAGE_ChangeQuick(int dir)
{
    // Position q is 0 for the main page and i + 1 for slot i. A shown page found in no slot counts
    // as position 0, and if two slots hold it the first one is used.
    const u8 *slots = Model.pagecfg2.quickpage;
    int q = 0;
    for (int i = 0; i < NUM_QUICKPAGES; i++) {
        if (slots[i] && slots[i] == fw.cur_page) {
            q = i + 1;
            break;
        }
    }
    do {
        // Steps round a ring of NUM_QUICKPAGES + 1 positions; adding NUM_QUICKPAGES is a step back
        // without going negative, so from 0 it leads to the last slot. Empty and invalid slots are
        // skipped, and the loop ends at 0 at the latest.
        q = dir > 0 ? (q + 1) % (NUM_QUICKPAGES + 1) : (q + NUM_QUICKPAGES) % (NUM_QUICKPAGES + 1);
    } while (q != 0 && !(slots[q - 1] && PAGE_IsValidQuickPage(slots[q - 1])));
    PAGE_ChangeByID(q ? static_cast<enum PageID>(slots[q - 1]) : PAGEID_MAIN, 0);
}

int PAGE_TelemStateCheck(char *str, int strlen)
{
    const int state = PROTOCOL_GetTelemetryState();
    if (state == PROTO_TELEM_ON)
        return 1;
    tfp_snprintf(str, strlen, "%s%s%s", _tr("Telemetry"), "\n",
             state == PROTO_TELEM_UNSUPPORTED ? _tr("is not supported") : _tr("is turned off"));
    return 0;
}

int PAGE_ModelDoneEditing()
{
    return fw.cur_page < PAGEID_MODELMNU;
}

unsigned default_button_action_cb(u32 buttons, unsigned flags, void *)
{
    // Any EXIT event counts as handled, even the plain press, which does nothing by itself: a
    // release goes back one page and a long press goes to the main page.
    if (!(buttons & BUTTON_Bit(BUT_EXIT)))
        return 0;
    if (flags & BUTTON_LONGPRESS)
        pop_to_main();
    else if (flags & BUTTON_RELEASE)
        PAGE_Pop();
    return 1;
}

void PAGE_Reset()
{
    fw = Framework{};
    MENU_Reset();
    TIMERPAGE_Reset();
    DIALOGS_Reset();
    SPLASH_Reset();
    USBPAGE_Reset();
    DEBUGLOG_Reset();
    CHANTEST_Reset();
    REORDER_Reset();
    MAINCFG_Reset();
    TGLICO_Reset();
    TELEMPAGE_Reset();
    DATALOGPAGE_Reset();
    TRIMPAGE_Reset();
    VOICEPAGE_Reset();
    MODELPAGE_Reset();
    TXPAGE_Reset();
    MIXPAGE_Reset();
    MIXTEMPL_Reset();
    LIMITPAGE_Reset();
    STDPAGES_Reset();
    std::memset(static_cast<void *>(&gui_objs), 0, sizeof gui_objs);
    std::memset(static_cast<void *>(&pagemem), 0, sizeof pagemem);
}
