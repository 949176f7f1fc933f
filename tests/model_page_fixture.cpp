/*
 * Opens model pages on a started transmitter, taps through them and reads back widget and dialog
 * texts, with a missing text returned as "".
 */
#include "model_page_fixture.h"

#include "gui/dialog.h"

void ModelPageTest::SetUp()
{
    PageTest::SetUp();
    start();
}

void ModelPageTest::open(enum PageID id, int page)
{
    PAGE_PushByID(id, static_cast<s8>(page));
    // Gives the pushed page time to draw before the test looks at it.
    wait(100);
}

std::string ModelPageTest::selected() const
{
    const char *text = GUI_ObjectText(objSELECTED);
    return text ? text : "";
}

std::string ModelPageTest::dialog_text() const
{
    const char *text = objDIALOG ? GUI_DialogText(objDIALOG) : nullptr;
    return text ? text : "";
}

void ModelPageTest::taps(unsigned button, int n)
{
    for (int i = 0; i < n; i++)
        tap(button);
}
