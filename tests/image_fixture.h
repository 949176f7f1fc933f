// Small BMP files written by the tests themselves.
#pragma once

#include <string>
#include <vector>

// A plain 16-bit BMP (compression 0, 5-5-5) of `picture`, rows top first:
// '#' black (a set pixel), '.' white.
std::string plain_bmp(const std::vector<std::string> &picture);
