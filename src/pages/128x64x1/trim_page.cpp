/*
 * Shows the model's trims as a list and edits one of them in a second view. In the list the step
 * selector writes straight into Model.trims, while the input button opens the editor with the
 * trim's index. The editor works on a copy in tp->trim, and only Save puts that copy back into the
 * model, registers the trim buttons again and leaves the page. Both views step values through
 * TRIMPAGE_StepStep, which turns the stored step byte into a position in the selector and back.
 */
#include "pages/128x64x1/trim_page.h"

#include <algorithm>
#include <cstdint>

#include "buttons.h"
#include "config/language.h"
#include "config/tx.h"
#include "inputs.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "target.h"
#include "tfp_printf.h"
#include "trims.h"
#include "util.h"

namespace {

struct trim_obj *const gui = &gui_objs.u.trim;
struct trim2_obj *const gui2 = &gui_objs.u.trim2;
struct trim_page *const tp = &pagemem.u.trim_page;

// The remembered row of the trim list.
u16 trim_selected;

// Selector order of the step byte: the switch modes, then 1...190.
constexpr int NUM_STEP_ORDER = TRIM_SWITCH_TYPES + TRIM_ONOFF - 1;  // 194
// Maps a stored step to its selector position: TRIM_ONOFF gives 0, step 1 gives 4 and step 190
// gives 193. A step of 0 is treated as 1, so the result cannot fall among the switch modes.
constexpr int step_order(u8 step)
{
    return step >= TRIM_ONOFF ? step - TRIM_ONOFF : std::max(int{step}, 1) - 1 + TRIM_SWITCH_TYPES;
}
// The inverse of step_order for positions 0 to 193: position 3 gives TRIM_3POS, 4 gives step 1.
constexpr u8 step_of_order(int order)
{
    return static_cast<u8>(order < TRIM_SWITCH_TYPES ? TRIM_ONOFF + order : order - TRIM_SWITCH_TYPES + 1);
}
// Checks at compile time the two sides of the seam between modes and numbers, and the last
// position, so a change to the trim constants that breaks the mapping does not build.
static_assert(step_of_order(step_order(TRIM_3POS)) == TRIM_3POS && step_of_order(step_order(1)) == 1 &&
              step_of_order(NUM_STEP_ORDER - 1) == 190);

const char *step_text(u8 step)
{
    switch (step) {
    case TRIM_ONOFF: return _tr("On/Off");
    case TRIM_TOGGLE: return _tr("Toggle");
    case TRIM_MOMENTARY: return _tr("Momentary");
    case TRIM_3POS: return _tr("3 Pos");
    default: break;
    }
    // Below 100 the byte counts tenths, from there on whole units offset by 90: 15 reads 1.5, 99
    // reads 9.9, 100 reads 10 and 190 reads 100.
    if (step < 100)
        tfp_snprintf(tempstring, sizeof tempstring, "%d.%d", step / 10, step % 10);
    else
        tfp_snprintf(tempstring, sizeof tempstring, "%d", step - 90);
    return tempstring;
}

// A physical stick is shown, and chosen, as the input it gives in the
// transmitter's stick mode.
const char *trim_input_name(u8 src)
{
    return INPUT_SourceName(tempstring, MIXER_MapChannel(src));
}

// ---- The list ----------------------------------------------------------------------

const char *list_src_cb(guiObject_t *, const void *data)
{
    return trim_input_name(Model.trims[PAGE_DataIndex(data)].src);
}

void list_edit_cb(guiObject_t *, const void *data)
{
    PAGE_PushByID(PAGEID_TRIMEDIT, static_cast<s8>(PAGE_DataIndex(data)));
}

// The change goes into the model at once; no copy or Save is involved here, unlike in the editor.
const char *list_step_cb(guiObject_t *, int dir, void *data)
{
    u8 &step = Model.trims[PAGE_DataIndex(data)].step;
    step = TRIMPAGE_StepStep(step, dir);
    return step_text(step);
}

const char *list_pos_cb(guiObject_t *, const void *data)
{
    return INPUT_ButtonName(Model.trims[PAGE_DataIndex(data)].pos);
}

// Rows are few enough to keep their widgets by trim.
int list_row_cb(int absrow, int, int y, void *)
{
    if (absrow < 0 || absrow >= NUM_TRIMS)
        return 0;
    const auto i = static_cast<std::size_t>(absrow);
    const u16 top = static_cast<u16>(y);
    const u16 h = Display.metrics.line_height;
    void *data = PAGE_IndexData(absrow);
    GUI_CreateButtonPlateText(&gui->src[i], 0, top, 37, h, &Display.font[BUTTON_FONT], list_src_cb, list_edit_cb,
                              data);
    GUI_CreateTextSelectPlate(&gui->step[i], 38, top, 52, h, &Display.font[TINY_FONT], nullptr, list_step_cb, data);
    GUI_CreateLabelBox(&gui->pos[i], 90, top, 34, h, &Display.font[TINY_FONT], list_pos_cb, nullptr, data);
    // Two widgets can be selected, the input button and the step; they are columns 0 and 1 in
    // list_obj_cb. The button name is only a label.
    return 2;
}

// The widgets are kept by trim, not by place on screen, so the first visible row must be added:
// with row 2 on top, relrow 1 is trim index 3.
guiObject_t *list_obj_cb(int relrow, int col, void *)
{
    const int row = GUI_ScrollableCurrentRow(&gui->scrollable) + relrow;
    if (row < 0 || row >= NUM_TRIMS)
        return nullptr;
    const auto i = static_cast<std::size_t>(row);
    return col ? &gui->step[i].header : &gui->src[i].header;
}

// ---- The editor --------------------------------------------------------------------

enum EditRow : int { EDIT_INPUT, EDIT_STEP, EDIT_NEG, EDIT_POS, EDIT_SWITCH };
const char *const edit_names[TRIM_EDIT_ROWS] = {"Input", "Trim Step", "Trim -", "Trim +", "Switch"};

// Serves every row of the editor, told apart by the index in `data`. Changes go to the copy, so
// the model is untouched until save_cb runs.
const char *edit_value_cb(guiObject_t *, int dir, void *data)
{
    struct Trim &t = tp->trim;
    switch (PAGE_DataIndex(data)) {
    case EDIT_INPUT:
        // MIXER_MapChannel is its own inverse.
        t.src = static_cast<u8>(MIXER_MapChannel(
            static_cast<unsigned>(INPUT_SelectSource(static_cast<int>(MIXER_MapChannel(t.src)), dir, nullptr))));
        return trim_input_name(t.src);
    case EDIT_STEP: t.step = TRIMPAGE_StepStep(t.step, dir); return step_text(t.step);
    case EDIT_NEG: t.neg = TRIMPAGE_StepButton(t.neg, dir); return INPUT_ButtonName(t.neg);
    case EDIT_POS: t.pos = TRIMPAGE_StepButton(t.pos, dir); return INPUT_ButtonName(t.pos);
    // The remaining row is EDIT_SWITCH.
    default:
        t.sw = static_cast<u8>(INPUT_SelectAbbrevSource(t.sw, dir));
        return INPUT_SourceNameAbbrevSwitch(tempstring, t.sw);
    }
}

// Moving a stick or knob chooses it as the trim's input.
const char *edit_input_moved_cb(guiObject_t *obj, int src, int, void *data)
{
    // The moved input is mapped back to the physical stick before it is stored, as in the
    // EDIT_INPUT case. The call with `dir` 0 then only fetches the text.
    tp->trim.src = static_cast<u8>(MIXER_MapChannel(static_cast<unsigned>(INPUT_SelectInput(0, src, nullptr))));
    return edit_value_cb(obj, 0, data);
}

// The copy must be in the model before the buttons are registered, since the edit may have changed
// which buttons the trim uses.
void save_cb(guiObject_t *, const void *)
{
    Model.trims[tp->index] = tp->trim;
    tp->modifying_trim = 0;
    MIXER_RegisterTrimButtons();
    PAGE_Pop();
}

int edit_row_cb(int absrow, int relrow, int y, void *)
{
    if (absrow < 0 || absrow >= TRIM_EDIT_ROWS || relrow < 0 || relrow >= TRIM_EDIT_ROWS)
        return 0;
    const auto r = static_cast<std::size_t>(relrow);
    const u16 top = static_cast<u16>(y);
    const u16 h = Display.metrics.line_height;
    GUI_CreateLabelBox(&gui2->label[r], 0, top, 60, h, &Display.font[LABEL_FONT], nullptr, nullptr,
                       _tr(edit_names[absrow]));
    // Only the input row follows a moved stick or knob; the others change by stepping alone.
    const textInputCallback moved = absrow == EDIT_INPUT ? edit_input_moved_cb : nullptr;
    GUI_CreateTextSourcePlate(&gui2->value[r], 60, top, 63, h, &Display.font[TEXTSEL_FONT], nullptr, edit_value_cb,
                              moved, PAGE_IndexData(absrow));
    return 1;
}

// Here the widgets are kept by place on screen, as edit_row_cb fills them, so no scroll offset is
// added.
guiObject_t *edit_obj_cb(int relrow, int, void *)
{
    if (relrow < 0 || relrow >= TRIM_EDIT_ROWS)
        return nullptr;
    return &gui2->value[static_cast<std::size_t>(relrow)].header;
}

int sign(int v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

}  // namespace

// Steps in selector positions, not in byte values, so that one step up from 3 Pos (position 3)
// reaches position 4, which is 0.1. A long step moves 5 positions.
u8 TRIMPAGE_StepStep(u8 step, int dir)
{
    return step_of_order(GUI_TextSelectHelper(step_order(step), 0, NUM_STEP_ORDER - 1, static_cast<s8>(dir), 1, 5,
                                              nullptr));
}

u8 TRIMPAGE_StepButton(u8 button, int dir)
{
    // A mere redraw must keep the stored button, even one that is marked as ignored.
    if (!dir)
        return button;
    int next = GUI_TextSelectHelper(button, 0, BUT_LAST - 1, static_cast<s8>(dir), 1, 1, nullptr);
    // "None" is never ignored, so only stepping up can run out of buttons.
    while (next != 0 && (Transmitter.ignore_buttons & BUTTON_Bit(static_cast<unsigned>(next)))) {
        // Moves on singly in the direction of travel, whatever the size of `dir`. Going up from 3
        // with 4 and 5 ignored gives 6; going down ends at 0 at the latest.
        next += sign(dir);
        if (next >= BUT_LAST)
            return button;
    }
    return static_cast<u8>(next);
}

void PAGE_TrimInit(int)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // No copy is being edited while the list is shown.
    tp->modifying_trim = 0;
    const u16 top = Display.metrics.header_height;
    const LabelDesc *title = &Display.font[TITLE_FONT];
    GUI_CreateLabelBox(&gui->heading[0], 0, 0, 38, top, title, nullptr, nullptr, _tr("Input"));
    GUI_CreateLabelBox(&gui->heading[1], 38, 0, 52, top, title, nullptr, nullptr, _tr("Step"));
    GUI_CreateLabelBox(&gui->heading[2], 90, 0, 38, top, title, nullptr, nullptr, _tr("Trim +"));
    GUI_CreateScrollable(&gui->scrollable, 0, top, LCD_WIDTH, static_cast<u16>(LCD_HEIGHT - top),
                         Display.metrics.line_space, NUM_TRIMS, list_row_cb, list_obj_cb, nullptr, nullptr);
    PAGE_SetScrollable(&gui->scrollable, &trim_selected);
}

void PAGE_TrimEditInit(int page)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    tp->index = static_cast<u8>(std::clamp(page, 0, NUM_TRIMS - 1));
    // The copy must be filled before the rows are built, because their callbacks read tp->trim for
    // the values shown.
    tp->trim = Model.trims[tp->index];
    tp->modifying_trim = 1;
    const u16 top = Display.metrics.header_height;
    GUI_CreateLabelBox(&gui2->title, 0, 0, 60, top, &Display.font[TITLE_FONT], nullptr, nullptr, _tr("Edit"));
    GUI_CreateButtonPlateText(&gui2->save, 63, 0, 57, top, &Display.font[BUTTON_FONT], nullptr, save_cb,
                              _tr("Save"));
    GUI_CreateScrollable(&gui2->scrollable, 0, top, LCD_WIDTH, static_cast<u16>(LCD_HEIGHT - top),
                         Display.metrics.line_space, TRIM_EDIT_ROWS, edit_row_cb, edit_obj_cb, nullptr, nullptr);
    // The editor opens on its first setting; Save is one step up.
    GUI_SetSelected(&gui2->value[0].header);
}

void TRIMPAGE_Reset()
{
    trim_selected = 0;
}
