// Page tests of the main page's layout: a layout written into the current
// model in memory.
#pragma once

#include <array>
#include <cstring>
#include <initializer_list>

#include "config/model_record.h"
#include "pages/128x64x1/main_layout.h"

struct Elem {
    unsigned type;
    int x, y;
    unsigned src;
    std::array<u8, 3> extra;
};

// The current model's elements replaced by `elems`, the rest cleared.
inline void set_layout(std::initializer_list<Elem> elems)
{
    std::memset(Model.pagecfg2.elem, 0, sizeof Model.pagecfg2.elem);
    int i = 0;
    for (const Elem &e : elems) {
        struct elem &r = Model.pagecfg2.elem[i++];
        ELEM_SET_XY(r, e.x, e.y);
        ELEM_SET_TYPE(r, e.type);
        r.src = static_cast<u8>(e.src);
        std::memcpy(r.extra, e.extra.data(), sizeof r.extra);
    }
}
