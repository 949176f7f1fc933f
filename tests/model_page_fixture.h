// The model pages driven from their buttons: open a page, walk its rows,
// read what the selected widget and the dialog show.
#pragma once

#include <string>

#include "buttons.h"
#include "gui/gui.h"
#include "page_fixture.h"
#include "pages/128x64x1/pages.h"

class ModelPageTest : public PageTest {
protected:
    void SetUp() override;
    // Pushes page `id` with sub-mode `page` and lets it draw.
    void open(enum PageID id, int page = 0);
    // The text of the selected widget ("" when none).
    std::string selected() const;
    // The message of the open dialog ("" when none).
    std::string dialog_text() const;
    // `n` taps of `button`.
    void taps(unsigned button, int n);
};
