#include "ByteArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace dataset {

namespace {
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kMappedFrom = 256 * 1024;
}  // namespace

// Touching fresh memory a 4 KB page at a time costs more than filling it, so
// blocks of whole huge pages are aligned to them and ask the kernel for them
// (only advice: the kernel may ignore it). Large blocks are mapped on their
// own rather than taken from the heap: a closed result gives them straight back,
// where the heap would keep them as holes between the window's own small
// allocations, and a day of searches would hold the sum of its peaks.
ByteArena::Block::Block(std::size_t size) : align_(std::align_val_t{64}) {
    if (size < kMappedFrom) {
        data_ = static_cast<char*>(::operator new(size, align_));
        return;
    }
    const std::size_t length = (size + kPage - 1) / kPage * kPage;
    const std::size_t alignment = size >= kHugePage ? kHugePage : kPage;
    const std::size_t span = length + alignment - kPage;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + alignment - 1) & ~(alignment - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (start + span > aligned + length)
        ::munmap(reinterpret_cast<void*>(aligned + length), start + span - (aligned + length));
    data_ = reinterpret_cast<char*>(aligned);
    mapped_ = length;
    if (length >= kHugePage)
        ::madvise(data_, length / kHugePage * kHugePage, MADV_HUGEPAGE);
}

ByteArena::Block::~Block() {
    if (data_ == nullptr)
        return;
    if (mapped_ != 0) {
        ::munmap(data_, mapped_);
    } else {
        ::operator delete(data_, align_);
    }
}

char* ByteArena::newBlock(std::size_t size) {
    blocks_.emplace_back(size);
    held_ += size;
    return blocks_.back().data();
}

char* ByteArena::allocate(std::size_t size) {
    if (size > kMaxChunk / 4) {
        // Exactly sized, and the current chunk keeps its tail for later rows.
        return newBlock(size);
    }
    if (size > left_) {
        // A quarter of what is held already: the unused tail of the newest
        // chunk stays under a fifth of the whole, whatever the set's size.
        std::size_t chunk = std::clamp(held_ / 4, kFirstChunk, kMaxChunk);
        while (chunk < size)
            chunk *= 2;
        next_ = newBlock(chunk);
        left_ = chunk;
    }
    char* at = next_;
    next_ += size;
    left_ -= size;
    return at;
}

}  // namespace dataset
