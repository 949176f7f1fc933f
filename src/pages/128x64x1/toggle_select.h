// Toggle icons: the four strips of 8-pixel-wide icons a main-page toggle
// shows, and the page that chooses a toggle's icon for each switch position.
#pragma once

#include "common.h"
#include "gui/gui.h"

// An icon index: bits 7-6 the strip, bits 5-0 the icon within it.
inline constexpr int TGLICO_STRIPS = 4;
inline constexpr u16 TGLICO_WIDTH = 8;
inline constexpr u16 TGLICO_HEIGHT = 11;

// The strip file and offsets of icon idx; an icon past the end of its strip
// (or in a strip that could not be read) is icon 0 of strip 0.
struct ImageMap TGLICO_GetImage(u8 idx);
// How many icons all strips hold together.
int TGLICO_Count();
// The icon that follows idx when all strips are walked in order; -1 from
// the last. -1 gives the first.
int get_next_icon(int idx);
// Opens the chooser for toggle element idx when it has a source.
void TGLICO_Select(guiObject_t *obj, const void *idx);
void PAGE_ToggleEditInit(int page);
// Forgets the measured strips (between tests).
void TGLICO_Reset();
