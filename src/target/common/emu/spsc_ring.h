// A lock-free ring between one producer and one consumer.
#pragma once

#include "target/common/platform_only.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "common.h"

// Items handed from one producer to one consumer, which may be on another
// thread (or interrupted by it, as the tick interrupts the main flow),
// without locks or waiting: each side writes only its own index and
// publishes it after the items it covers, so the consumer never sees a
// slot before it is written and the producer never overwrites one before it
// is read.
template <typename T, u32 N>
class SpscRing {
    static_assert(N > 0 && (N & (N - 1)) == 0, "indexes wrap with the counters");

public:
    // Producer: stores up to `count` items, as many as there is room for.
    u32 write(const T *items, u32 count)
    {
        u32 head = head_.load(std::memory_order_relaxed);
        count = std::min(count, N - (head - tail_.load(std::memory_order_acquire)));
        u32 at = head % N;
        u32 first = std::min(count, N - at);  // the rest wraps to the start
        std::copy_n(items, first, buf_.begin() + at);
        std::copy_n(items + first, count - first, buf_.begin());
        head_.store(head + count, std::memory_order_release);
        return count;
    }
    // Consumer: takes up to `count` items, as many as have been written.
    u32 read(T *items, u32 count)
    {
        u32 tail = tail_.load(std::memory_order_relaxed);
        count = std::min(count, head_.load(std::memory_order_acquire) - tail);
        u32 at = tail % N;
        u32 first = std::min(count, N - at);
        std::copy_n(buf_.begin() + at, first, items);
        std::copy_n(buf_.begin(), count - first, items + first);
        tail_.store(tail + count, std::memory_order_release);
        return count;
    }
    u32 buffered() const
    {
        return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
    }
    u32 room() const { return N - buffered(); }
    // Only with neither side in a call, nor one to come until it is restarted.
    void clear()
    {
        head_.store(0, std::memory_order_relaxed);
        tail_.store(0, std::memory_order_relaxed);
    }

private:
    std::array<T, N> buf_;
    std::atomic<u32> head_;  // items written, wrapping; the producer's
    std::atomic<u32> tail_;  // items read, wrapping; the consumer's
};
static_assert(std::atomic<u32>::is_always_lock_free);
