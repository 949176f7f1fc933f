/*
 * Runs a single dialog slot out of one static record, st: the open object, its kind and its text
 * share it. A caller fills st.text first and then opens, because open_dialog takes the checksum of
 * that text and text_cb hands the same buffer to the drawing code. closed_cb empties the slot
 * whatever the result and, on Ok, carries out the action belonging to the kind. Safety and binding
 * dialogs can be called for again while open, and then just rebuild the text and redraw if it
 * differs.
 */
#include "pages/128x64x1/dialogs.h"

#include <cstring>

#include "config/language.h"
#include "config/model.h"
#include "config/model_record.h"
#include "gui/dialog.h"
#include "inputs.h"
#include "mixer.h"
#include "pages/128x64x1/page_storage.h"
#include "protocol/interface.h"
#include "tfp_printf.h"
#include "timer.h"
#include "util.h"

namespace {

enum class Kind : u8 { NONE, SAFETY, BINDING, WARNING, STDMIXER, RESETTIMER };

constexpr int TEXT_SIZE = 128;
constexpr u64 ALL_SOURCES = ~u64{0};
constexpr u32 BIND_NO_END = 0xFFFFFFFF;
constexpr int BIND_NAME_CHARS = 9;
constexpr s32 PERCENT = 100;

struct Place {
    u16 x, y, w, h;
};
constexpr Place SAFETY_BOX = {2, 5, 124, 54};
constexpr Place BINDING_BOX = {2, 2, 124, 60};
constexpr Place WARNING_BOX = {5, 5, 118, 54};
constexpr Place QUESTION_BOX = {2, 2, 124, 60};

struct DialogState {
    guiObject_t *dialog;  // the open dialog; null when none
    Kind kind;
    u64 safety_enabled;  // safety entries still checked; cleared bits acknowledged
    u8 shown_source;     // the safety entry the text names
    u32 crc;             // of the text last drawn
    // Read for the two questions, which each set it anew, so a pointer left by a cancelled
    // question is not followed later.
    guiObject_t *asker;  // redrawn after Ok
    u8 timer;            // the permanent timer asked about
    char text[TEXT_SIZE];
};
DialogState st;

void reset_state()
{
    st = DialogState{};
    // Value-initialising leaves the mask at 0, which would hide every unsafe source from the
    // check, so the bits are set afterwards.
    st.safety_enabled = ALL_SOURCES;
}

u32 text_crc()
{
    return Crc(st.text, static_cast<u32>(std::strlen(st.text)));
}

// Tests and repairs at once: ask here before using st.dialog or st.kind, as both may be stale
// until this has run.
bool any_open()
{
    // A page that removed every object took the dialog with it.
    if (st.dialog && !(st.dialog->flags & OBJ_IN_LIST)) {
        // This path does not go through closed_cb, so the action of the vanished dialog is not
        // carried out.
        st.dialog = nullptr;
        st.kind = Kind::NONE;
    }
    return st.dialog != nullptr;
}

bool is_open(Kind kind)
{
    return any_open() && st.kind == kind;
}

const char *text_cb(guiObject_t *, void *)
{
    return st.text;
}

void closed_cb(u8 state, void *);

// The caller has filled st.text and made sure the slot is free, as gui_objs.dialog is one object
// used for all kinds.
void open_dialog(Kind kind, const Place &p, enum DialogType type, const char *title = nullptr)
{
    st.kind = kind;
    st.crc = text_crc();
    st.dialog = GUI_CreateDialog(&gui_objs.dialog, p.x, p.y, p.w, p.h, title, text_cb, closed_cb, type, nullptr);
}

// The new text of an open dialog is drawn only when it changed.
void refresh()
{
    const u32 crc = text_crc();
    if (crc == st.crc)
        return;
    st.crc = crc;
    _GUI_Redraw(st.dialog);
}

// Dialogs the user asked for or must see take the place of any open one.
void close_any()
{
    if (any_open())
        DialogClose(st.dialog, DIALOG_RESULT_CANCEL);
}

void redraw_asker()
{
    if (st.asker)
        _GUI_Redraw(st.asker);
    st.asker = nullptr;
}

void closed_cb(u8 state, void *)
{
    // The kind is copied and the slot emptied before any action, because the safety case may open
    // the next dialog from in here. Clearing afterwards would wipe that new dialog's state.
    const Kind kind = st.kind;
    st.dialog = nullptr;
    st.kind = Kind::NONE;
    if (state != DIALOG_RESULT_OK)
        return;
    switch (kind) {
    case Kind::SAFETY:
        // Acknowledging entry 2 turns a mask ending in 1111 into one ending in 1011. The 64-bit
        // one is needed for entries above 31.
        st.safety_enabled &= ~(u64{1} << st.shown_source);
        // The next unsafe source at once, or the start.
        if (PROTOCOL_WaitingForSafe())
            PAGE_ShowSafetyDialog();
        break;
    case Kind::BINDING: PROTOCOL_SetBindState(0); break;
    case Kind::STDMIXER:
        CONFIG_ReadStandardTemplate();
        redraw_asker();
        break;
    case Kind::RESETTIMER:
        Model.timer[st.timer].val = 0;
        TIMER_Init();
        redraw_asker();
        break;
    case Kind::WARNING:
    case Kind::NONE: break;
    }
}

// Any rule other than the minimum or maximum is shown as 0 percent.
s32 safe_percent(u8 rule)
{
    switch (rule) {
    case SAFE_MIN: return -100;
    case SAFE_MAX: return 100;
    default: return 0;
    }
}

// Onto the end of a TEXT_SIZE buffer, cut at its end.
void append(char *buf, const char *part)
{
    // With 120 characters used 8 bytes remain: 7 more characters and the terminator. The buffer
    // must already be terminated within TEXT_SIZE, or the subtraction below would wrap.
    const std::size_t used = std::strlen(buf);
    strlcpy(buf + used, part, TEXT_SIZE - used);
}

void safety_text(int idx)
{
    const int src = PROTOCOL_SafetySource(idx);
    char name[SOURCE_NAME_SIZE];
    INPUT_SourceName(name, static_cast<unsigned>(src));
    // Source values are hundredths of a percent here: -10000 gives -100, and -50 gives 0 because
    // the division cuts toward zero.
    const s32 value = MIXER_GetSourceVal(src, APPLY_SAFETY) / PERCENT;
    char part[TEXT_SIZE];
    tfp_snprintf(part, sizeof part, _tr(" is %d%%,\nsafe value = %d%%"), static_cast<int>(value),
                 static_cast<int>(safe_percent(Model.safety[idx])));
    strlcpy(st.text, name, sizeof st.text);
    append(st.text, part);
}

// Bytes of the first `chars` characters of `s`.
std::size_t utf8_prefix(const char *s, int chars)
{
    const char *p = s;
    for (int i = 0; i < chars && *p; i++) {
        u32 ch;
        const char *next = utf8_to_u32(p, &ch);
        // A decoder result that is null or does not advance counts as one byte and one character,
        // so the loop still ends.
        p = next && next > p ? next : p + 1;
    }
    return static_cast<std::size_t>(p - s);
}

void binding_text()
{
    char name[sizeof Model.name];
    // Cut by characters, not bytes, so that a multi-byte letter is not split. A terminated
    // Model.name also keeps len below the array size, which leaves room for the terminator.
    const std::size_t len = utf8_prefix(Model.name, BIND_NAME_CHARS);
    std::memcpy(name, Model.name, len);
    name[len] = 0;
    tfp_snprintf(st.text, sizeof st.text, _tr("Binding %s...\nPress ENT to stop"), name);
    const u32 left = PROTOCOL_Binding();
    // Both 0 and BIND_NO_END mean there is no countdown to show, so the text stays without the
    // seconds line.
    if (left && left != BIND_NO_END) {
        char part[TEXT_SIZE];
        // Whole seconds, cut down: 4900 and 4100 both read 4, so refresh() sees an unchanged text
        // and skips the redraw.
        tfp_snprintf(part, sizeof part, _tr("\n%d seconds left"), static_cast<int>(left / 1000));
        append(st.text, part);
    }
}

// `bits` must not be 0, or the loop would not end; the caller returns earlier on an empty mask.
// 0b1100 gives 2.
int lowest_bit(u64 bits)
{
    int i = 0;
    while (!(bits & 1)) {
        bits >>= 1;
        i++;
    }
    return i;
}

}  // namespace

void PAGE_ShowSafetyDialog()
{
    if (any_open() && st.kind != Kind::SAFETY)
        return;
    // Acknowledged entries are masked out: unsafe entries 0b0110 with entry 1 acknowledged leave
    // 0b0100, so entry 2 is named next.
    const u64 unsafe = PROTOCOL_CheckSafe() & st.safety_enabled;
    if (!unsafe) {
        if (any_open())
            DialogClose(st.dialog, DIALOG_RESULT_CANCEL);
        // Acknowledgements hold for one start: the next check asks about all entries again.
        st.safety_enabled = ALL_SOURCES;
        PROTOCOL_Init(1);
        return;
    }
    st.shown_source = static_cast<u8>(lowest_bit(unsafe));
    safety_text(st.shown_source);
    if (any_open())
        refresh();
    else
        open_dialog(Kind::SAFETY, SAFETY_BOX, dtOk);
}

void PAGE_ShowBindingDialog(u8 update)
{
    const bool open = is_open(Kind::BINDING);
    // Not open covers both no dialog and one of another kind. An update stops for either, a fresh
    // request only when another dialog is in the way.
    if ((update && !open) || (!open && any_open()))
        return;
    binding_text();
    if (open)
        refresh();
    else
        open_dialog(Kind::BINDING, BINDING_BOX, dtOk);
}

void PAGE_CloseBindingDialog()
{
    if (is_open(Kind::BINDING))
        DialogClose(st.dialog, DIALOG_RESULT_CANCEL);
}

void PAGE_ShowWarning(const char *title, const char *str)
{
    close_any();
    strlcpy(st.text, str ? str : "", sizeof st.text);
    open_dialog(Kind::WARNING, WARNING_BOX, dtOk, title);
}

void PAGE_ShowLowBattDialog()
{
    PAGE_ShowWarning(nullptr, _tr("Battery too low,\ncan't save!"));
}

void PAGE_ShowInvalidModule()
{
    PAGE_ShowWarning(nullptr, _tr("Bad/missing\nprotocol modules!"));
}

void PAGE_ShowModuleDialog(const char **missing)
{
    // With entries 1 and 3 missing, the text names entry 1 followed by " ..."; a null array leaves
    // the heading alone.
    const char *first = nullptr;
    int count = 0;
    for (int m = 0; missing && m < TX_MODULE_SLOTS; m++) {
        if (!missing[m])
            continue;
        if (!first)
            first = missing[m];
        count++;
    }
    // A failed switch hides every module behind it: it is named first.
    if (missing && missing[MULTIMOD])
        first = missing[MULTIMOD];
    char str[TEXT_SIZE];
    strlcpy(str, _tr("Missing Modules:\n"), sizeof str);
    if (first) {
        append(str, " ");
        append(str, first);
    }
    if (count > 1)
        append(str, " ...");
    PAGE_ShowWarning(nullptr, str);
}

void PAGE_ShowInvalidStandardMixerDialog(guiObject_t *obj)
{
    close_any();
    strlcpy(st.text, _tr("Model needs reset\nfor standard mixer"), sizeof st.text);
    open_dialog(Kind::STDMIXER, QUESTION_BOX, dtOkCancel);
    st.asker = obj;
}

void PAGE_ShowResetPermTimerDialog(guiObject_t *obj, u8 timer)
{
    // Checked before anything is closed, so a bad number leaves an open dialog as it is. closed_cb
    // later uses the number as an index into Model.timer.
    if (timer >= NUM_TIMERS) {
        tfp_printf("Reset permanent timer: no timer %d\n", timer + 1);
        return;
    }
    close_any();
    tfp_snprintf(st.text, sizeof st.text, _tr("Do you really want\nto reset the\n permanent timer %d?"), timer + 1);
    open_dialog(Kind::RESETTIMER, QUESTION_BOX, dtOkCancel);
    st.asker = obj;
    st.timer = timer;
}

int PAGE_DialogVisible()
{
    return any_open() ? 1 : 0;
}

// Forgets the record only; a dialog object still on the screen is not removed here.
void DIALOGS_Reset()
{
    reset_state();
}
