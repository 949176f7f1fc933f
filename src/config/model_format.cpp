/*
 * Turns the number texts of a model file into values and moves those values in and out of a
 * record. The list parsers all run through one template, which clamps each number to the element
 * type and knows where it stopped, so that a caller can go on with the text behind the numbers.
 * field_set and field_get reach a field through the offset and kind of its key map entry. Nothing
 * here keeps state between calls.
 */
#include "config/model_format.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace model_file {

namespace {

// A 32-bit field: the file writes it with "%d", but it may hold an unsigned
// count, so both readings of the bits are accepted.
u32 bits32(long long v)
{
    // "-1" and "4294967295" both end as 0xFFFFFFFF, which field_get hands back as -1.
    return static_cast<u32>(std::clamp<long long>(v, INT32_MIN, UINT32_MAX));
}

// The core of the integer-list parsers, for each type they store.
template <typename T>
const char *parse_list(const char *ptr, std::span<T> vals, int *stored, int *clamped = nullptr)
{
    // Far beyond every stored type, far below overflow.
    constexpr long long MAGNITUDE_CAP = 1'000'000'000;
    // s8 lists keep to +-127, the symmetric range the file format allows.
    constexpr long long LOWEST = std::is_same_v<T, s8> ? -127 : std::numeric_limits<T>::min();
    const int max = static_cast<int>(vals.size());
    int count = 0;
    bool after_comma = false;
    while (count < max) {
        long long v = 0;
        bool negative = false;
        bool any = false;
        // The sign is only noted here and applied after the last digit, so the cap has to look at
        // positive magnitudes only.
        for (; (*ptr >= '0' && *ptr <= '9') || *ptr == '-'; ptr++) {
            any = true;
            if (*ptr == '-')
                negative = true;
            else
                v = std::min(v * 10 + (*ptr - '0'), MAGNITUDE_CAP);
        }
        // An empty value counts between commas and after a trailing one.
        if (!any && *ptr != ',' && !(after_comma && !*ptr))
            break;
        if (negative)
            v = -v;
        // For an s8 list "-200" is kept as -127 and counts as one clamped value.
        const long long kept = std::clamp<long long>(v, LOWEST, std::numeric_limits<T>::max());
        if (clamped && kept != v)
            ++*clamped;
        vals[static_cast<std::size_t>(count)] = static_cast<T>(kept);
        count++;
        // A full list leaves the comma after its last value unread; place_toggle expects to find
        // it there.
        if (*ptr != ',' || count == max)
            break;
        // With the comma consumed, "10,20,Name" stops at the "N" with two values stored, while
        // "10,20," goes round once more and stores a third value, 0.
        ptr++;
        after_comma = true;
    }
    *stored = count;
    return ptr;
}

}  // namespace

long long decimal(const char *value)
{
    return std::max(std::strtoll(value, nullptr, 10), -LLONG_MAX);
}

// Text without a leading number counts as 0 and so gives false.
bool nonzero(const char *value)
{
    return decimal(value) != 0;
}

// Wider fields are copied bytewise, so the offset needs no alignment. Sources and buttons are
// single bytes and take the default case.
s32 field_get(const void *record, const KeyMap &k)
{
    const u8 *p = static_cast<const u8 *>(record) + k.offset;
    switch (k.kind) {
    case Kind::S8: return static_cast<s8>(*p);
    case Kind::U16: {
        u16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case Kind::S16: {
        s16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case Kind::S32: {
        s32 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default: return *p;
    }
}

// Out-of-range numbers saturate instead of wrapping: 300 into a U8 field gives 255. An S8 field
// goes down to -128, unlike the s8 lists.
void field_set(void *record, const KeyMap &k, long long v)
{
    u8 *p = static_cast<u8 *>(record) + k.offset;
    switch (k.kind) {
    case Kind::S8: *p = static_cast<u8>(clamp_to<s8>(v)); break;
    case Kind::U16: {
        const u16 x = clamp_to<u16>(v);
        std::memcpy(p, &x, sizeof x);
        break;
    }
    case Kind::S16: {
        const s16 x = clamp_to<s16>(v);
        std::memcpy(p, &x, sizeof x);
        break;
    }
    case Kind::S32: {
        const u32 x = bits32(v);
        std::memcpy(p, &x, sizeof x);
        break;
    }
    default: *p = clamp_to<u8>(v); break;
    }
}

const char *parse_partial_int_list(const char *ptr, std::span<s8> vals, int *stored)
{
    return parse_list(ptr, vals, stored);
}

const char *parse_partial_int_list(const char *ptr, std::span<u8> vals, int *stored)
{
    return parse_list(ptr, vals, stored);
}

const char *parse_partial_int_list(const char *ptr, std::span<s16> vals, int *stored)
{
    return parse_list(ptr, vals, stored);
}

// The stop position is dropped, so text after the numbers goes unnoticed. The caller must set
// `*clamped` to a start value, since it is only added to.
int parse_int_list(const char *ptr, std::span<s8> vals, int *clamped)
{
    int stored = 0;
    parse_list(ptr, vals, &stored, clamped);
    return stored;
}

int parse_int_list(const char *ptr, std::span<u8> vals, int *clamped)
{
    int stored = 0;
    parse_list(ptr, vals, &stored, clamped);
    return stored;
}

int parse_int_list(const char *ptr, std::span<s16> vals, int *clamped)
{
    int stored = 0;
    parse_list(ptr, vals, &stored, clamped);
    return stored;
}

}  // namespace model_file
