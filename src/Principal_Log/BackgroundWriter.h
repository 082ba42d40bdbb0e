#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace os {
class ReplacementFile;
}

// Hands a file's bytes to a thread of its own in pieces of about a megabyte,
// so building the next piece overlaps writing the last. At most a few pieces
// wait at any time: memory stays small whatever the file's size.
class BackgroundWriter {
  public:
    explicit BackgroundWriter(os::ReplacementFile& file);
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;
    ~BackgroundWriter();

    void write(std::string_view piece);
    // Everything written, the thread ended; the file's failure may be read now.
    void finish();

  private:
    static constexpr std::size_t kPiece = 1024 * 1024;
    static constexpr std::size_t kWaiting = 3;

    void handOver();
    void run();

    os::ReplacementFile& file_;
    std::string current_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    bool done_ = false;
    std::thread thread_;  // last: starts when everything else is ready
};
