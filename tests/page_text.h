// What the GUI objects on screen say, for page tests: the line `print
// screen` shows for an object, and the text of the object at a place.
#pragma once

#include <string>

#include "gui/gui.h"

// Calls fn for every object on screen, a list's row widgets after the list.
template <typename Fn>
void for_each_object(Fn fn)
{
    for (guiObject_t *obj = objHEAD; obj; obj = obj->next) {
        fn(obj);
        if (obj->Type == Scrollable)
            for (guiObject_t *row = reinterpret_cast<guiScrollable_t *>(obj)->head; row; row = row->next)
                fn(row);
    }
}

// The `print screen` line of the object whose box starts at (x, y); "" when
// there is none.
inline std::string object_at(unsigned x, unsigned y)
{
    std::string found;
    for_each_object([&](guiObject_t *obj) {
        if (found.empty() && obj->box.x == x && obj->box.y == y) {
            char line[200];
            GUI_DescribeObject(obj, line, sizeof line);
            found = line;
        }
    });
    return found;
}

// The text shown by the object at (x, y): its `print screen` line after the
// type, box and flags; "" when it shows none.
inline std::string text_at(unsigned x, unsigned y)
{
    const std::string line = object_at(x, y);
    std::size_t at = 0;
    for (int field = 0; field < 4 && at != std::string::npos; field++)
        at = line.find(' ', at + 1);
    return at == std::string::npos ? "" : line.substr(at + 1);
}

// Every object's `print screen` line, one per line.
inline std::string screen_lines()
{
    std::string s;
    for_each_object([&](guiObject_t *obj) {
        char line[200];
        GUI_DescribeObject(obj, line, sizeof line);
        s += line;
        s += '\n';
    });
    return s;
}
