#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataset {

// A text as the packed rows of splitTextQueries bring it.
struct PackedText {
    std::string recordKey;  // the record's 8 bytes
    std::int64_t version = 0;
    std::optional<std::string> bytes;  // none: too long to be packed
};

// Reads the stream of packed texts slot after slot; a text may run on from
// one slot into the next.
class PackedTextReader {
  public:
    // Adds the next slot and appends the texts it completes to `done`. False,
    // and nothing more read, when the slots do not hold the agreed form.
    bool feed(std::string_view slot, std::vector<PackedText>& done);

  private:
    bool readHeader(std::string_view& slot, std::vector<PackedText>& done);

    std::string header_;  // what has come of the next text's header
    PackedText text_;
    std::size_t missing_ = 0;  // bytes still to come of `text_`
    bool inText_ = false;
    bool broken_ = false;
};

}  // namespace dataset
