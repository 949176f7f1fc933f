// The helicopter swash page: swash type, inversions and mix amounts.
#include <array>
#include <cstdint>

#include "config/display.h"
#include "config/language.h"
#include "config/model_record.h"
#include "mixer.h"
#include "pages/128x64x1/model_page.h"
#include "pages/128x64x1/model_pages_common.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

// This is the member the options page uses too, so the widgets hold swash rows only while this
// page is the one built.
struct modelcfg_obj *const gui = &gui_objs.u.modelcfg;

// row_cb tells the row kinds apart by range, so the inversion rows must stay together before the
// mix rows. ROWS and the labels follow the same order.
enum SwashRow : int {
    ROW_SWASHTYPE = 0,
    ROW_ELE_INV,
    ROW_AIL_INV,
    ROW_COL_INV,
    ROW_ELE_MIX,
    ROW_AIL_MIX,
    ROW_COL_MIX,
    NUM_SWASH_ROWS,  // 7
};

struct RowDef {
    const char *label;
    u8 bit;  // inversion rows: the swash_invert bit
    u8 mix;  // mix rows: the swashmix entry
};
// Indexed by SwashRow. The mix entries do not run in row order: the ELE row edits swashmix[1] and
// the AIL row swashmix[0].
constexpr std::array<RowDef, NUM_SWASH_ROWS> ROWS = {{
    {"SwashType", 0, 0},
    {"ELE Inv", SWASH_INV_ELEVATOR, 0},
    {"AIL Inv", SWASH_INV_AILERON, 0},
    {"COL Inv", SWASH_INV_COLLECTIVE, 0},
    {"ELE Mix", 0, 1},
    {"AIL Mix", 0, 0},
    {"COL Mix", 0, 2},
}};
constexpr std::array<const char *, 3> TITLES = {"Helicopter", "Airplane", "Multirotor"};
constexpr s32 MIX_MAX = 100;
constexpr u32 MIX_LONG_STEP = 5;

int row_of(const void *data)
{
    return PAGE_DataIndex(data);
}

const char *swash_type_cb(guiObject_t *, int dir, void *)
{
    u8 changed = 0;
    const s32 type = GUI_TextSelectHelper(Model.swash_type, SWASH_TYPE_NONE, SWASH_TYPE_90, static_cast<s8>(dir), 1,
                                          1, &changed);
    // A plain redraw comes with dir 0 and must not write to the model, even if the helper sets
    // changed.
    if (changed && dir)
        Model.swash_type = static_cast<SwashType>(type);
    return MIXER_SwashType(Model.swash_type);
}

// Touches one bit and leaves the other inversions as they are. With bits 1 and 4 set, clearing bit
// 4 gives 5 & ~4 = 1.
void set_inverted(u8 bit, bool on)
{
    Model.swash_invert = static_cast<u8>(on ? Model.swash_invert | bit : Model.swash_invert & ~bit);
}

const char *invert_cb(guiObject_t *, int dir, void *data)
{
    const u8 bit = ROWS[static_cast<std::size_t>(row_of(data))].bit;
    const bool on = GUI_TextSelectHelper((Model.swash_invert & bit) != 0, 0, 1, static_cast<s8>(dir), 1, 1,
                                         nullptr) != 0;
    if (dir)
        set_inverted(bit, on);
    return (Model.swash_invert & bit) ? _tr("Inverted") : _tr("Normal");
}

// Pressing flips the stored bit directly; the redraw is needed because the text comes from
// invert_cb, which reads that bit.
void invert_press_cb(guiObject_t *obj, void *data)
{
    const u8 bit = ROWS[static_cast<std::size_t>(row_of(data))].bit;
    set_inverted(bit, !(Model.swash_invert & bit));
    _GUI_Redraw(obj);
}

const char *mix_cb(guiObject_t *, int dir, void *data)
{
    u8 &mix = Model.swashmix[ROWS[static_cast<std::size_t>(row_of(data))].mix];
    u8 changed = 0;
    const s32 value = GUI_TextSelectHelper(mix, 0, MIX_MAX, static_cast<s8>(dir), 1, MIX_LONG_STEP, &changed);
    if (changed && dir)
        mix = static_cast<u8>(value);
    // Prints the stored amount rather than the helper's result, so after a redraw the row shows
    // what the model holds. The text lives in the shared tempstring and lasts until its next use.
    tfp_snprintf(tempstring, sizeof tempstring, "%d", static_cast<int>(mix));
    return tempstring;
}

// Builds the widgets for one visible row. absrow picks the setting, relrow the widget slot that is
// reused as the list scrolls; 0 means no row was made.
int row_cb(int absrow, int relrow, int y, void *)
{
    if (relrow < 0 || relrow >= MODELPAGE_VISIBLE_ROWS || absrow < 0 || absrow >= NUM_SWASH_ROWS)
        return 0;
    modelpage_row &r = gui->row[relrow];
    const u16 top = static_cast<u16>(y);
    void *data = PAGE_IndexData(absrow);
    model_pages::row_label(r, top, _tr(ROWS[static_cast<std::size_t>(absrow)].label));
    if (absrow == ROW_SWASHTYPE)
        model_pages::row_select(r, top, nullptr, swash_type_cb, data);
    else if (absrow <= ROW_COL_INV)
        model_pages::row_select(r, top, invert_press_cb, invert_cb, data);
    else
        model_pages::row_select(r, top, nullptr, mix_cb, data);
    return 1;
}

}  // namespace

void PAGE_ModelConfigInit(int)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // A type past the end of TITLES borrows the helicopter title, but the check below still
    // compares the stored type, so such a model gets no rows.
    const unsigned type = Model.type < TITLES.size() ? Model.type : MODELTYPE_HELI;
    PAGE_ShowHeader(_tr(TITLES[type]));
    if (Model.type != MODELTYPE_HELI)
        return;
    model_pages::create_list(&gui->scrollable, LCD_WIDTH, NUM_SWASH_ROWS, row_cb, model_pages::config_select);
    // The remembered row lives outside the page storage, so it survives the page being built
    // again.
    PAGE_SetScrollable(&gui->scrollable, &model_pages::config_rows.swash);
}
