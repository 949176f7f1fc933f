// The model setup page: the list of what makes a model, the name keyboard
// and the fixed-id keyboard.
#include "pages/128x64x1/model_page.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "config/model_record.h"
#include "mixer.h"
#include "pages/128x64x1/dialogs.h"
#include "pages/128x64x1/model_pages_common.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"
#include "remap.h"
#include "screen/128x64x1/font.h"
#include "std_mixer.h"
#include "target.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

// Both pointers lead into unions that other pages reuse, so their contents belong to this page
// only while it is up. Whatever must outlast it, such as selected_row, is kept outside them.
struct modelpage_obj *const gui = &gui_objs.u.modelpage;
struct model_page *const mp = &pagemem.u.model_page;

// The values are list positions and also index ROW_LABELS, so a new row needs its label at the
// same place and a case in row_cb.
enum Row : int {
    ROW_FILE = 0,
    ROW_NAME,
    ROW_ICON,
    ROW_TYPE,
    ROW_POWER,
    ROW_PPM,
    ROW_PROTO,
    ROW_FIXEDID,
    ROW_CHANNELS,
    ROW_MIXER,
    NUM_ROWS,  // 10
};

// The protocol entry is empty because that row has no label: its selector stands where the label
// would be.
constexpr std::array<const char *, NUM_ROWS> ROW_LABELS = {
    "File", "Model name", "Icon", "Model type", "Tx power", "PPM In", "", "Fixed ID", "# Channels", "Mixer GUI",
};
// Indexed by file_state. The first three positions are also handed to the load page as its
// argument, so their order is not free.
constexpr std::array<const char *, 4> FILE_ACTIONS = {"Load...", "Copy To...", "Template..", "Reset"};
constexpr std::array<const char *, 3> MODEL_TYPES = {"Heli", "Plane", "Multi"};
constexpr std::array<const char *, 4> PPM_MODES = {"None", "Channel", "Stick", "Extend"};
constexpr int FILE_RESET = 3;
constexpr int STICK_INPUTS = 4;
constexpr char UNSHOWN_ID[] = "??????";
// Six question marks and the terminator make 7 bytes, so the placeholder fills the text buffer
// exactly and is never cut.
static_assert(sizeof UNSHOWN_ID == FIXED_ID_TEXT_SIZE);

// The remembered row of the setup list.
u16 selected_row;

// ---- Rebuilding -------------------------------------------------------------

// The page as new, on the row the user was on; `warning`, if any, on top.
void rebuild(const char *warning)
{
    // The warning is raised last, because building the page removes all objects and would take an
    // earlier dialog with it.
    PAGE_SetModal(0);
    PAGE_ChangeByID(PAGEID_MODEL, 0);
    if (warning)
        PAGE_ShowWarning(nullptr, warning);
}

// Before the page's objects give way to a keyboard.
void leave_list_for_keyboard()
{
    // The order matters: the position is saved while the list is still registered, and the list is
    // unregistered before its widgets are removed. rebuild() later clears the modal flag set here.
    PAGE_SaveCurrentPos();
    PAGE_SetScrollable(nullptr, nullptr);
    PAGE_SetModal(1);
    PAGE_RemoveAllObjects();
}

guiObject_t *row_widget(int absrow, int col)
{
    return GUI_GetScrollableObj(&gui->scrollable, absrow, col);
}

void redraw_row(int absrow)
{
    for (int col = 0; col < 2; col++)
        _GUI_Redraw(row_widget(absrow, col));
}

// Gives null when there is no widget for the row or when it is not a selector, as with the button
// rows, so callers must check before using it.
guiTextSelect_t *row_select(int absrow, int col = 0)
{
    guiObject_t *obj = row_widget(absrow, col);
    return obj && obj->Type == TextSelect ? reinterpret_cast<guiTextSelect_t *>(obj) : nullptr;
}

// ---- File -------------------------------------------------------------------

const char *file_cb(guiObject_t *, int dir, void *)
{
    // file_state is both the selector's position and the action a press runs. The range 0 to
    // FILE_RESET keeps it inside FILE_ACTIONS.
    mp->file_state = static_cast<u8>(GUI_TextSelectHelper(mp->file_state, 0, FILE_RESET, static_cast<s8>(dir), 1,
                                                          1, nullptr));
    return _tr(FILE_ACTIONS[mp->file_state]);
}

// The mixer is set up from the reset model before anything is shown. The save runs while the
// argument of rebuild() is worked out, so its outcome is known before the page is built, and the
// protocol starts last.
void reset_model()
{
    CONFIG_ResetModel();
    MIXER_Init();
    MIXER_CalcChannels();
    // The reset model stays current and counts as changed when its file
    // could not be written; the old file is still there.
    rebuild(CONFIG_SaveModelIfNeeded() ? nullptr : _tr("Model not saved:\nthe old file is kept"));
    // As after loading a model: its protocol starts, with its dialogs over
    // the page.
    PROTOCOL_Init(0);
}

void file_press_cb(guiObject_t *, void *)
{
    if (mp->file_state == FILE_RESET)
        reset_model();
    else
        PAGE_PushByID(PAGEID_LOADSAVE, static_cast<s8>(mp->file_state));
}

// ---- Name and icon ------------------------------------------------------------

u8 button_font(guiObject_t *obj)
{
    return reinterpret_cast<guiButton_t *>(obj)->desc.font;
}

// Leaves 2 pixels of the button's width free: a button of WIDGET_W, 60, gives the text 58. The
// result is in tempstring and is overwritten by the next text made there.
const char *fit_button(guiObject_t *obj, const char *text)
{
    return MODELPAGE_FitText(tempstring, sizeof tempstring, text, obj->box.width - 2u, button_font(obj));
}

const char *name_cb(guiObject_t *obj, const void *)
{
    // The buffer is one byte longer than the stored name and starts zeroed, so a name that fills
    // its field without a terminator still ends properly.
    char name[sizeof Model.name + 1] = {};
    std::memcpy(name, Model.name, sizeof Model.name);
    return fit_button(obj, name);
}

// Takes the edited copy over only after DONE, and writes the file only if the name really differs.
// The page is rebuilt on every path, since the list was removed to make room for the keyboard.
void name_done_cb(guiObject_t *obj, void *)
{
    GUI_RemoveObj(obj);
    const char *warning = nullptr;
    // An empty name would leave the model nameless until it is loaded again.
    if (mp->kb_result > 0 && mp->name[0] && std::strcmp(mp->name, Model.name) != 0) {
        strlcpy(Model.name, mp->name, sizeof Model.name);
        if (!CONFIG_SaveModelIfNeeded())
            warning = _tr("Model not saved:\nthe old file is kept");
    }
    rebuild(warning);
}

void name_press_cb(guiObject_t *, const void *)
{
    leave_list_for_keyboard();
    // The keyboard works on a copy, so leaving it with EXIT keeps the model's name untouched.
    strlcpy(mp->name, Model.name, sizeof mp->name);
    mp->kb_result = 0;
    GUI_CreateKeyboard(&gui->keyboard, KEYBOARD_ALPHA, mp->name, MODEL_NAME_EDIT_LEN, name_done_cb, &mp->kb_result);
}

// Shows the bare file name: a leading ICON_DIR is skipped and the text is cut at the last dot, so
// ICON_DIR followed by "heli.bmp" reads "heli". The work is done on a local copy, because cutting
// writes into the text.
const char *icon_cb(guiObject_t *obj, const void *)
{
    if (!Model.icon[0])
        return _tr("Default");
    char name[ICON_PATH_SIZE + 1] = {};
    std::memcpy(name, Model.icon, sizeof Model.icon);
    char *shown = name;
    if (!std::strncmp(shown, ICON_DIR, sizeof ICON_DIR - 1))
        shown += sizeof ICON_DIR - 1;
    if (char *dot = std::strrchr(shown, '.'))
        *dot = '\0';
    return fit_button(obj, shown);
}

void icon_press_cb(guiObject_t *, const void *)
{
    PAGE_PushByID(PAGEID_LOADSAVE, LOAD_ICON);
}

// ---- Model type, power, PPM input ---------------------------------------------

const char *type_cb(guiObject_t *obj, int dir, void *)
{
    u8 changed = 0;
    const auto type = static_cast<ModelType>(
        GUI_TextSelectHelper(Model.type, MODELTYPE_HELI, MODELTYPE_MULTI, static_cast<s8>(dir), 1, 1, &changed));
    if (changed && dir) {
        Model.type = type;
        // The standard mixer is offered to helicopters only, as in mixer_cb, so any other type
        // moves the model to the advanced mixer. The mixer row then needs a redraw to show it.
        if (type != MODELTYPE_HELI && Model.mixer_mode != MIXER_ADVANCED) {
            Model.mixer_mode = MIXER_ADVANCED;
            redraw_row(ROW_MIXER);
        }
        // Only the helicopter type has a settings page behind the press, so the press follows the
        // type at once; row_cb sets the same state when the row is built.
        GUI_TextSelectEnablePress(reinterpret_cast<guiTextSelect_t *>(obj), type == MODELTYPE_HELI);
    }
    return _tr(MODEL_TYPES[Model.type <= MODELTYPE_MULTI ? Model.type : MODELTYPE_HELI]);
}

void type_press_cb(guiObject_t *, void *)
{
    if (Model.type == MODELTYPE_HELI)
        PAGE_PushByID(PAGEID_TYPECFG, 0);
}

const char *power_cb(guiObject_t *, int dir, void *)
{
    // Without a power amplifier there is nothing to choose, so dir is ignored and the stored power
    // stays as it is.
    if (!PROTOCOL_HasPowerAmp(Model.protocol))
        return _tr("Default");
    u8 changed = 0;
    const s32 power = GUI_TextSelectHelper(Model.tx_power, TXPOWER_100uW, TXPOWER_150mW, static_cast<s8>(dir), 1,
                                           1, &changed);
    if (changed && dir) {
        Model.tx_power = static_cast<TxPower>(power);
        // Remembered apart from the model, because change_protocol overwrites the stored power
        // when the new protocol has no amplifier.
        mp->last_txpower = static_cast<u8>(power);
    }
    return RADIO_TX_POWER_VAL[Model.tx_power < TXPOWER_LAST ? Model.tx_power : TXPOWER_150mW];
}

// Mode and channel count share num_ppmin, so the count is unpacked first and packed again with the
// new mode. Switching to another mode therefore keeps a count that was set earlier.
void set_ppm_mode(PPMInMode mode)
{
    const PPMInMode old = PPMIN_MODE(Model.num_ppmin);
    unsigned count = PPMIN_COUNT(Model.num_ppmin);
    // Extend mode reads 1...8 channels; an unset count takes them all.
    if (mode == PPM_IN_SOURCE && (count < 1 || count > MAX_PPM_IN_CHANNELS))
        count = MAX_PPM_IN_CHANNELS;
    Model.num_ppmin = PPMIN_PACK(mode, count);
    // The input is started or stopped only when crossing between off and on. Going from one active
    // mode to another leaves it running.
    if (old == PPM_IN_OFF && mode != PPM_IN_OFF)
        PPMin_Start();
    else if (old != PPM_IN_OFF && mode == PPM_IN_OFF)
        PPMin_Stop();
    // Both modes rebuild the map from scratch, with -1 left in the entries not used. With 6
    // channels PPM_IN_TRAIN1 gives 0 to 5 and then -1, while PPM_IN_TRAIN2 gives 1, 2, 3, 4 and
    // then -1. Other modes leave the map alone.
    if (mode == PPM_IN_TRAIN1 || mode == PPM_IN_TRAIN2) {
        for (s8 &map : Model.ppm_map)
            map = -1;
        const int n = mode == PPM_IN_TRAIN1 ? PROTOCOL_ClampedNumChannels(NUM_OUT_CHANNELS) : STICK_INPUTS;
        for (int i = 0; i < n && i < MAX_PPM_IN_CHANNELS; i++)
            Model.ppm_map[i] = static_cast<s8>(mode == PPM_IN_TRAIN1 ? i : i + 1);
    }
}

const char *ppm_cb(guiObject_t *obj, int dir, void *)
{
    u8 changed = 0;
    const auto mode = static_cast<PPMInMode>(GUI_TextSelectHelper(PPMIN_MODE(Model.num_ppmin), PPM_IN_OFF,
                                                                  PPM_IN_SOURCE, static_cast<s8>(dir), 1, 1,
                                                                  &changed));
    if (changed && dir) {
        set_ppm_mode(mode);
        GUI_TextSelectEnablePress(reinterpret_cast<guiTextSelect_t *>(obj), mode != PPM_IN_OFF);
    }
    return _tr(PPM_MODES[mode]);
}

void ppm_press_cb(guiObject_t *, void *)
{
    if (PPMIN_MODE(Model.num_ppmin) != PPM_IN_OFF)
        PAGE_PushByID(PAGEID_TRAINCFG, 0);
}

// ---- Protocol and bind ----------------------------------------------------------

bool protocol_has_options()
{
    return PROTOCOL_OptionCount(PROTOCOL_GetOptions()) > 0;
}

// If the row is not in the window there may be no selector to update; row_cb sets the same state
// when the row is built again.
void update_power_row()
{
    if (guiTextSelect_t *select = row_select(ROW_POWER))
        GUI_TextSelectEnable(select, static_cast<u8>(PROTOCOL_HasPowerAmp(Model.protocol) != 0));
    redraw_row(ROW_POWER);
}

// The old channel map must be looked up before Model.protocol changes, since the remapping needs
// to know the order being left. The old protocol is shut down while it is still the current one,
// and the new one is loaded before its default channel count is asked for.
void change_protocol(Protocols protocol)
{
    const u8 *oldmap = ProtocolChannelMap[Model.protocol < PROTOCOL_COUNT ? Model.protocol : PROTOCOL_NONE];
    PROTOCOL_DeInit();
    Model.protocol = protocol;
    PROTOCOL_Load(1);
    Model.num_channels = static_cast<u8>(PROTOCOL_DefaultNumChannels());
    // Example: power 3 is chosen, a protocol without amplifier stores TXPOWER_150mW, and the next
    // one with an amplifier gets 3 back. This holds while the page stays up, as PAGE_ModelInit
    // takes last_txpower from the model again.
    Model.tx_power =
        PROTOCOL_HasPowerAmp(protocol) ? static_cast<TxPower>(mp->last_txpower) : TXPOWER_150mW;
    // Option values are stored by position and mean something only to the protocol that describes
    // them, so the old ones must not carry over.
    std::memset(Model.proto_opts, 0, sizeof Model.proto_opts);
    // The standard mixer gets its channel order set afresh for the protocol; an advanced model
    // keeps its own mixers, which are moved from the old order to the new.
    if (Model.mixer_mode == MIXER_STANDARD)
        STDMIXER_SetChannelOrderByProtocol();
    else
        RemapChannelsForProtocol(oldmap);
    redraw_row(ROW_CHANNELS);
    update_power_row();
}

const char *protocol_cb(guiObject_t *obj, int dir, void *)
{
    u8 changed = 0;
    const auto protocol = static_cast<Protocols>(
        GUI_TextSelectHelper(Model.protocol, PROTOCOL_NONE, PROTOCOL_COUNT - 1, static_cast<s8>(dir), 1, 1,
                             &changed));
    if (changed && dir) {
        change_protocol(protocol);
        GUI_TextSelectEnablePress(reinterpret_cast<guiTextSelect_t *>(obj), protocol_has_options());
        // Redraws both widgets of the row, because the text of the bind button depends on the
        // protocol as well.
        redraw_row(ROW_PROTO);
    }
    // Also keeps a stored number beyond the table from indexing ProtocolNames below.
    if (Model.protocol == PROTOCOL_NONE || Model.protocol >= PROTOCOL_COUNT)
        return _tr("None");
    if (PROTOCOL_HasModule(Model.protocol))
        return ProtocolNames[Model.protocol];
    // The star marks a protocol for which PROTOCOL_HasModule reports no module; it can still be
    // selected.
    tfp_snprintf(tempstring, sizeof tempstring, "*%s", ProtocolNames[Model.protocol]);
    return tempstring;
}

void protocol_press_cb(guiObject_t *, void *)
{
    if (protocol_has_options())
        PAGE_PushByID(PAGEID_PROTOCFG, 0);
}

const char *bind_cb(guiObject_t *, const void *)
{
    return PROTOCOL_AutoBindEnabled() ? _tr("Re-Init") : _tr("Bind");
}

// Uses the same test as bind_cb, so the action matches the button's text: a protocol that binds by
// itself is started again instead.
void bind_press_cb(guiObject_t *, const void *)
{
    if (PROTOCOL_AutoBindEnabled())
        PROTOCOL_Init(0);
    else
        PROTOCOL_Bind();
}

// ---- Fixed id -------------------------------------------------------------------

const char *fixed_id_cb(guiObject_t *, const void *)
{
    // The text is prepared by PAGE_ModelInit, not here. The number pad edits the same buffer.
    return mp->fixed_id;
}

void fixed_id_done_cb(guiObject_t *obj, void *)
{
    GUI_RemoveObj(obj);
    // The pad refuses anything past FIXED_ID_MAX, so the text is a number
    // within it, or empty for no fixed id.
    if (mp->kb_result > 0)
        Model.fixed_id = static_cast<u32>(std::atoi(mp->fixed_id));
    // Needed after EXIT too: the pad may have changed the buffer the button shows, and building
    // the page fills it from the model again.
    rebuild(nullptr);
}

void fixed_id_press_cb(guiObject_t *, const void *)
{
    leave_list_for_keyboard();
    // With no fixed id set, the id in use is offered as a starting point. It reaches the model
    // only after DONE.
    const s32 id = static_cast<s32>(Model.fixed_id ? Model.fixed_id : PROTOCOL_CurrentID());
    // Only what the pad could have typed is offered for editing.
    if (id > 0 && id <= FIXED_ID_MAX)
        tfp_snprintf(mp->fixed_id, sizeof mp->fixed_id, "%d", static_cast<int>(id));
    else
        mp->fixed_id[0] = '\0';
    mp->kb_result = 0;
    // For the number pad the limit is the largest value, while the name keyboard is given a
    // length. The largest value has six digits, which fits the 7 bytes of fixed_id.
    GUI_CreateKeyboard(&gui->keyboard, KEYBOARD_NUM, mp->fixed_id, FIXED_ID_MAX, fixed_id_done_cb, &mp->kb_result);
}

// ---- Channels and mixer mode -----------------------------------------------------

const char *channels_cb(guiObject_t *, int dir, void *)
{
    u8 changed = 0;
    // The selector starts from the clamped count and ends at what the protocol offers. A redraw
    // shows that count without storing it, so the model changes only when the user turns the
    // value.
    const s32 n = GUI_TextSelectHelper(PROTOCOL_ClampedNumChannels(PROTOCOL_NumChannels()), 1, PROTOCOL_NumChannels(),
                                       static_cast<s8>(dir), 1, 1, &changed);
    if (changed && dir)
        Model.num_channels = static_cast<u8>(n);
    tfp_snprintf(tempstring, sizeof tempstring, "%d", static_cast<int>(n));
    return tempstring;
}

const char *mixer_cb(guiObject_t *, int dir, void *)
{
    // For other types both ends of the range are MIXER_ADVANCED, which leaves nothing to switch
    // to.
    const s32 top = Model.type == MODELTYPE_HELI ? MIXER_STANDARD : MIXER_ADVANCED;
    u8 changed = 0;
    const s32 mode = GUI_TextSelectHelper(Model.mixer_mode, MIXER_ADVANCED, top, static_cast<s8>(dir), 1, 1,
                                          &changed);
    if (changed && dir && mode == MIXER_STANDARD) {
        // The standard mixer is entered only if the model passes validation. Otherwise a dialog
        // opens and the mode stays, so the text returned below still names the old one.
        if (STDMIXER_ValidateTraditionModel()) {
            Model.mixer_mode = MIXER_STANDARD;
            STDMIXER_SetChannelOrderByProtocol();
            STDMIXER_SaveSwitches();
        } else {
            PAGE_ShowInvalidStandardMixerDialog(row_widget(ROW_MIXER, 0));
        }
    } else if (changed && dir) {
        Model.mixer_mode = MIXER_ADVANCED;
    }
    return STDMIXER_ModeName(Model.mixer_mode);
}

// ---- The list -------------------------------------------------------------------

int row_cb(int absrow, int relrow, int y, void *)
{
    if (relrow < 0 || relrow >= MODELPAGE_VISIBLE_ROWS || absrow < 0 || absrow >= NUM_ROWS)
        return 0;
    modelpage_row &r = gui->row[relrow];
    guiObject_t *(&col)[2] = gui->col[relrow];
    // Widget slots are reused while scrolling. Without clearing, a slot that held the protocol row
    // would still offer its bind button as a second column for the row that follows.
    col[0] = col[1] = nullptr;
    const u16 h = Display.metrics.line_height;
    const u16 top = static_cast<u16>(y);
    const LabelDesc *button = &Display.font[BUTTON_FONT];
    void *data = PAGE_IndexData(absrow);
    if (absrow != ROW_PROTO)
        model_pages::row_label(r, top, _tr(ROW_LABELS[static_cast<std::size_t>(absrow)]));
    using model_pages::WIDGET_W;
    using model_pages::WIDGET_X;
    switch (absrow) {
    case ROW_FILE: col[0] = model_pages::row_select(r, top, file_press_cb, file_cb, data); break;
    case ROW_NAME:
        col[0] = GUI_CreateButtonPlateText(&r.button, WIDGET_X, top, WIDGET_W, h, button, name_cb, name_press_cb,
                                           data);
        break;
    case ROW_ICON:
        col[0] = GUI_CreateButtonPlateText(&r.button, WIDGET_X, top, WIDGET_W, h, button, icon_cb, icon_press_cb,
                                           data);
        break;
    case ROW_TYPE:
        col[0] = model_pages::row_select(r, top, type_press_cb, type_cb, data);
        GUI_TextSelectEnablePress(&r.select, Model.type == MODELTYPE_HELI);
        break;
    case ROW_POWER:
        col[0] = model_pages::row_select(r, top, nullptr, power_cb, data);
        GUI_TextSelectEnable(&r.select, static_cast<u8>(PROTOCOL_HasPowerAmp(Model.protocol) != 0));
        break;
    case ROW_PPM:
        col[0] = model_pages::row_select(r, top, ppm_press_cb, ppm_cb, data);
        GUI_TextSelectEnablePress(&r.select, PPMIN_MODE(Model.num_ppmin) != PPM_IN_OFF);
        break;
    case ROW_PROTO:
        // The selector starts at x 0 and is 60 wide, so it ends before the bind button at
        // WIDGET_X, 63.
        col[0] = GUI_CreateTextSelectPlate(&r.select, 0, top, 60, h, &Display.font[TEXTSEL_FONT],
                                           protocol_press_cb, protocol_cb, data);
        GUI_TextSelectEnablePress(&r.select, protocol_has_options());
        col[1] = GUI_CreateButtonPlateText(&r.button, WIDGET_X, top, WIDGET_W, h, button, bind_cb, bind_press_cb,
                                           data);
        break;
    case ROW_FIXEDID:
        col[0] = GUI_CreateButtonPlateText(&r.button, WIDGET_X, top, WIDGET_W, h, button, fixed_id_cb,
                                           fixed_id_press_cb, data);
        break;
    case ROW_CHANNELS: col[0] = model_pages::row_select(r, top, nullptr, channels_cb, data); break;
    case ROW_MIXER: col[0] = model_pages::row_select(r, top, nullptr, mixer_cb, data); break;
    default: break;
    }
    // The result is the number of widgets in the row that can be selected: two for the protocol
    // row, one for the others.
    return col[1] ? 2 : 1;
}

guiObject_t *getobj_cb(int relrow, int col, void *)
{
    if (relrow < 0 || relrow >= MODELPAGE_VISIBLE_ROWS || col < 0 || col > 1)
        return nullptr;
    return gui->col[relrow][col];
}

}  // namespace

// Each pass replaces the tail with two dots and measures again: "Helicopter" becomes "Helicop..",
// then "Helic..". A text too short to cut is returned even if it is still too wide.
const char *MODELPAGE_FitText(char *out, unsigned size, const char *text, unsigned width, u8 font)
{
    if (!size)
        return out;
    strlcpy(out, text ? text : "", size);
    // Widths are measured in the current font, so the wanted one is set first. Both ways out of
    // the loop reach the line that restores the old font.
    const u8 old_font = LCD_SetFont(font);
    for (;;) {
        u16 w = 0, h = 0;
        LCD_GetStringDimensions(reinterpret_cast<const u8 *>(out), &w, &h);
        if (w <= width)
            break;
        std::size_t n = std::strlen(out);
        if (n && out[n - 1] == '.')
            n--;
        // At least one character stays before the two dots.
        if (n < 4)
            break;
        // With n the length less one trailing dot, the new text is n - 1 characters long. From
        // "abc..", n is 4 and the result is "a..", the shortest form.
        out[n - 3] = '.';
        out[n - 2] = '.';
        out[n - 1] = '\0';
    }
    LCD_SetFont(old_font);
    return out;
}

const char *MODELPAGE_FixedIdText(char (&out)[FIXED_ID_TEXT_SIZE], u32 fixed_id)
{
    // The file keeps a signed number; the text holds six characters.
    const s32 id = static_cast<s32>(fixed_id);
    // The limits follow from six characters: 999999 and -99999 just fit, while -100000 would need
    // seven. A stored 0xFFFFFFFF reads as -1 and is shown so.
    if (!id)
        strlcpy(out, _tr("None"), sizeof out);
    else if (id >= FIXED_ID_MIN && id <= FIXED_ID_MAX)
        tfp_snprintf(out, sizeof out, "%d", static_cast<int>(id));
    else
        strlcpy(out, UNSHOWN_ID, sizeof out);
    return out;
}

void PAGE_ModelInit(int)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // The working state is filled before the list is created, because the row callbacks read
    // file_state and fixed_id for their texts.
    mp->file_state = 0;
    mp->last_txpower = static_cast<u8>(Model.tx_power);
    MODELPAGE_FixedIdText(mp->fixed_id, Model.fixed_id);
    PAGE_ShowHeader(PAGE_GetName(PAGEID_MODEL));
    model_pages::create_list(&gui->scrollable, LCD_WIDTH, NUM_ROWS, row_cb, getobj_cb);
    PAGE_SetScrollable(&gui->scrollable, &selected_row);
}

void PAGE_ModelEvent() {}

void MODELPAGE_Reset()
{
    selected_row = 0;
    model_pages::reset_config_rows();
}
