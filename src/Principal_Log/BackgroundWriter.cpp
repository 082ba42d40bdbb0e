/*
 * write() gathers bytes in current_. Once a piece reaches kPiece, handOver waits until fewer than
 * kWaiting pieces are queued and then queues it. run(), on the thread, takes pieces and writes
 * them outside the lock, notifying so that a waiting handOver can go on. finish() hands over the
 * rest, sets done_ and joins. The thread ends only once the queue is empty, so no piece is lost.
 */
#include "BackgroundWriter.h"

#include "os/Os.h"

BackgroundWriter::BackgroundWriter(os::ReplacementFile& file)
    : file_(file), thread_([this] { run(); }) {
    current_.reserve(kPiece + kPiece / 8);
}

BackgroundWriter::~BackgroundWriter() {
    finish();
}

void BackgroundWriter::write(std::string_view piece) {
    current_.append(piece);
    if (current_.size() >= kPiece)
        handOver();
}

void BackgroundWriter::finish() {
    if (!thread_.joinable())
        return;
    if (!current_.empty())
        handOver();
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BackgroundWriter::handOver() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < kWaiting; });
    queue_.push_back(std::move(current_));
    lock.unlock();
    changed_.notify_all();
    // A moved-from string is valid but its contents are unspecified, so it is reset before it is
    // filled again.
    current_ = std::string();
    current_.reserve(kPiece + kPiece / 8);
}

void BackgroundWriter::run() {
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || done_; });
        if (queue_.empty())
            return;
        std::string piece = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        changed_.notify_all();
        file_.write(piece);
    }
}
