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

// The `print screen` line of the first object whose box starts at (x, y),
// of any type or of `type`; "" when there is none.
inline std::string object_at(unsigned x, unsigned y, GUIType type = UnknownGUI)
{
    std::string found;
    for_each_object([&](guiObject_t *obj) {
        if (found.empty() && obj->box.x == x && obj->box.y == y && (type == UnknownGUI || obj->Type == type)) {
            char line[200];
            GUI_DescribeObject(obj, line, sizeof line);
            found = line;
        }
    });
    return found;
}

// The text an object shows: its `print screen` line after the type, box and
// flags; "" when it shows none.
inline std::string text_of(guiObject_t *obj)
{
    char buf[200];
    GUI_DescribeObject(obj, buf, sizeof buf);
    const std::string line = buf;
    std::size_t at = 0;
    for (int field = 0; field < 4 && at != std::string::npos; field++)
        at = line.find(' ', at + 1);
    return at == std::string::npos ? "" : line.substr(at + 1);
}

// The text shown by the first object at (x, y), of any type or of `type`.
inline std::string text_at(unsigned x, unsigned y, GUIType type = UnknownGUI)
{
    std::string found;
    bool seen = false;
    for_each_object([&](guiObject_t *obj) {
        if (!seen && obj->box.x == x && obj->box.y == y && (type == UnknownGUI || obj->Type == type)) {
            seen = true;
            found = text_of(obj);
        }
    });
    return found;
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
