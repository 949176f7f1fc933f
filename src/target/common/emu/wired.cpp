// The recorder of the wired outputs, and the platform calls that feed it.
#include "target/common/emu/wired.h"

#include <algorithm>
#include <atomic>

#include "target.h"
#include "target/common/emu/face.h"
#include "target/common/emu/spsc_ring.h"

namespace {

SpscRing<WiredFrame, WIRED_RING_SIZE> ring;
// Raised by the recording side and emptied by the taking side. Relaxed order is enough, as no
// other data depends on it.
std::atomic<u32> lost;

void record(const WiredFrame &f)
{
    if (ring.write(&f, 1) == 0)
        lost.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// Pulses 1500, 1200, 22500, 0 give n = 3: two widths with sum 2700, frame size 22500 and sync
// 19800. A train that starts with 0 is not recorded.
void WIRED_RecordPpm(unsigned low_time, const volatile u16 *pulses)
{
    WiredFrame f{};
    f.time_us = CLOCK_RadioUs();
    f.kind = WIRED_PPM;
    f.notch = static_cast<u16>(low_time);
    // The widths, then the frame size, then 0; at most 16 widths.
    int n = 0;
    // Reads at most 17 entries, 16 widths and the frame size, even if no 0 follows.
    while (n <= WIRED_MAX_VALUES && pulses[n])
        n++;
    if (n == 0)
        return;
    const u32 frame = pulses[n - 1];
    u32 sum = 0;
    f.count = static_cast<u8>(std::min(n - 1, WIRED_MAX_VALUES));
    for (int i = 0; i < f.count; i++) {
        f.values[i] = pulses[i];
        sum += pulses[i];
    }
    // A frame shorter than its pulses gives 0, as the unsigned difference would wrap.
    f.sync = static_cast<u16>(frame > sum ? frame - sum : 0);
    record(f);
}

void WIRED_RecordUsb(const s8 *report, u8 size)
{
    WiredFrame f{};
    f.time_us = CLOCK_RadioUs();
    f.kind = WIRED_USB;
    f.count = std::min<u8>(size, WIRED_MAX_VALUES);
    // Going through u8 keeps a byte's value: -1 is stored as 255, not 65535.
    for (int i = 0; i < f.count; i++)
        f.values[i] = static_cast<u8>(report[i]);
    record(f);
}

bool WIRED_Take(WiredFrame *frame)
{
    if (ring.read(frame, 1) == 0)
        return false;
    if (frame->kind == WIRED_USB)
        __atomic_store_n(&PrevXferComplete, 1, __ATOMIC_SEQ_CST);
    return true;
}

u32 WIRED_TakeLost()
{
    // Reads and clears in one step, so a drop counted at the same moment is kept for the next
    // call.
    return lost.exchange(0, std::memory_order_relaxed);
}

void WIRED_Reset()
{
    ring.clear();
    lost.store(0, std::memory_order_relaxed);
}

void PWM_Initialize() {}
void PWM_Stop() {}

void PPM_Enable(unsigned low_time, volatile u16 *pulses)
{
    tfp_printf("PPM: low=%d ", low_time);
    // At most one pulse per output channel and the frame size, whatever
    // the terminator.
    for (int i = 0; i <= NUM_OUT_CHANNELS && pulses[i]; i++)
        tfp_printf("%04d ", pulses[i]);
    tfp_printf("\n");
    WIRED_RecordPpm(low_time, pulses);
}

void HID_Enable() {}
void HID_Disable() {}

void HID_Write(s8 *pkt, u8 size)
{
    // Cleared before recording: the other way round, WIRED_Take could set the flag first and this
    // store would wipe it out.
    __atomic_store_n(&PrevXferComplete, 0, __ATOMIC_SEQ_CST);
    WIRED_RecordUsb(pkt, size);
}
