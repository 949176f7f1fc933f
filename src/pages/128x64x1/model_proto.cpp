// The protocol options page: one row per option the protocol describes.
#include <cstdint>

#include "config/display.h"
#include "config/language.h"
#include "config/model_record.h"
#include "pages/128x64x1/model_page.h"
#include "pages/128x64x1/model_pages_common.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct modelcfg_obj *const gui = &gui_objs.u.modelcfg;

// Serves both drawing and changing an option. An index out of range, an option the protocol does
// not describe or a list without entries gives an empty text and leaves the model alone.
const char *proto_opt_cb(guiObject_t *, int dir, void *data)
{
    const int idx = PAGE_DataIndex(data);
    ProtoOption opt{};
    if (idx < 0 || idx >= NUM_PROTO_OPTS || !PROTOCOL_GetOption(PROTOCOL_GetOptions(), idx, &opt) ||
        (!opt.numeric && opt.count <= 0))
        return "";
    s16 &value = Model.proto_opts[idx];
    u8 changed = 0;
    // Numeric options bring their own range and steps; the others are an index into values, so a
    // list of 3 entries runs from 0 to 2.
    const s32 v = opt.numeric
                      ? GUI_TextSelectHelper(value, opt.start, opt.end, static_cast<s8>(dir), opt.step,
                                             opt.fast_step, &changed)
                      : GUI_TextSelectHelper(value, 0, opt.count - 1, static_cast<s8>(dir), 1, 1, &changed);
    if (changed && dir) {
        // Stored first, so the model already holds the new value when PROTOCOL_SetOptions runs.
        value = static_cast<s16>(v);
        PROTOCOL_SetOptions();
    }
    if (opt.numeric) {
        // Shows the stored number itself, even one outside the option's range, whereas a list must
        // use v to stay within its entries.
        tfp_snprintf(tempstring, sizeof tempstring, "%d", static_cast<int>(value));
        return tempstring;
    }
    // A stored index the list does not have shows the nearest entry.
    return _tr(opt.values[v]);
}

// The option is fetched anew for each row, and a failed fetch means no row is made.
int row_cb(int absrow, int relrow, int y, void *)
{
    ProtoOption opt{};
    if (relrow < 0 || relrow >= MODELPAGE_VISIBLE_ROWS ||
        !PROTOCOL_GetOption(PROTOCOL_GetOptions(), absrow, &opt))
        return 0;
    modelpage_row &r = gui->row[relrow];
    const u16 top = static_cast<u16>(y);
    model_pages::row_label(r, top, _tr(opt.name));
    model_pages::row_select(r, top, nullptr, proto_opt_cb, PAGE_IndexData(absrow));
    return 1;
}

}  // namespace

void PAGE_ModelProtoInit(int)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // A stored protocol beyond the table is treated as none, which keeps the name lookup in range.
    const unsigned protocol = Model.protocol < PROTOCOL_COUNT ? Model.protocol : PROTOCOL_NONE;
    PAGE_ShowHeader(protocol == PROTOCOL_NONE ? _tr("None") : ProtocolNames[protocol]);
    const int count = PROTOCOL_OptionCount(PROTOCOL_GetOptions());
    model_pages::create_list(&gui->scrollable, LCD_WIDTH, count, row_cb, model_pages::config_select);
    PAGE_SetScrollable(&gui->scrollable, &model_pages::config_rows.proto);
}
