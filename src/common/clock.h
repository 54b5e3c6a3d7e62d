// The local clock and the monotonic tick count; tests install a fake.
#pragma once
#include <cstdint>
#include <memory>
#include "common/text.h"

class Clock {
public:
    virtual ~Clock() = default;
    // Year, month, day, hour, minute and second from one reading of the local time.
    virtual DateTime now_local() = 0;
    // Milliseconds since an arbitrary fixed point, never going backwards.
    virtual std::int64_t tick_ms() = 0;
};

Clock& program_clock();
// Replaces the program's clock (tests); nullptr restores the system clock.
void set_program_clock(std::shared_ptr<Clock> clock);

inline DateTime now_local() { return program_clock().now_local(); }
inline std::int64_t tick_ms() { return program_clock().tick_ms(); }
