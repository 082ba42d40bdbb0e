/*
 * Runs work on a worker thread while the calling thread polls. The thread is joined on every exit
 * path, because the worker captures this function's locals by reference.
 */
#include "BackgroundFetch.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace dataset {

void runWhileWaiting(const std::function<void()>& work, const std::function<void()>& waiting,
                     std::chrono::milliseconds interval, const std::function<void()>& abort) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // error is read only after join, which orders that read after this write.
            error = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        done = true;
        ended.notify_one();
    });
    try {
        for (;;) {
            // waiting runs before the first check, so even quick work gets one call.
            waiting();
            std::unique_lock lock(mutex);
            if (ended.wait_for(lock, interval, [&] { return done; }))
                break;
        }
    } catch (...) {
        abort();
        worker.join();
        throw;
    }
    worker.join();
    if (error)
        std::rethrow_exception(error);
}

}  // namespace dataset
