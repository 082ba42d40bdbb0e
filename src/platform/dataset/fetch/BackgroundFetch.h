#pragma once

#include <chrono>
#include <functional>

namespace dataset {

// Runs `work` on a thread of its own and calls `waiting` on the calling thread
// at once and then every `interval` until the work ends, so the caller stays
// responsive (it may cancel) also while the server works on its first row.
// Rethrows what the work threw. When `waiting` throws, `abort` is called and
// the work is waited for before the exception goes on: the work must not
// outlive what it fills.
void runWhileWaiting(const std::function<void()>& work, const std::function<void()>& waiting,
                     std::chrono::milliseconds interval, const std::function<void()>& abort);

}  // namespace dataset
