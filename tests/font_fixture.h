// Small ".fon" font files written by the tests themselves.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common.h"

// One glyph as rows of '#' (set) and '.' separated by '\n', every row as
// wide as the glyph; "" is a glyph of width 0.
using GlyphPicture = std::string;

// A solid 3 x 5 block: with it as 'X' text positions read off the pictures,
// every glyph measuring 3 + 1 pixels.
inline const GlyphPicture SOLID_GLYPH = "###\n###\n###\n###\n###";

// The bytes of a font file: `height`, the ranges {first, last} and one
// picture per code point of the ranges, in range order.
std::string font_file(u8 height, const std::vector<std::pair<u16, u16>> &ranges,
                      const std::vector<GlyphPicture> &glyphs);

// A font of `height` covering 32...126 in which every glyph is a `width`
// wide block with its left column set, except those given in `special`.
std::string block_font(u8 height, u8 width, const std::vector<std::pair<u32, GlyphPicture>> &special = {});
