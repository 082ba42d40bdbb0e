#pragma once

#include <functional>
#include <stdexcept>

namespace report {

// Told after each page that a long output (printing, a PDF, an archive) has
// written, with how many of how many; false stops the output, which then
// throws OutputCancelled and leaves no file and no print job behind.
using PageProgress = std::function<bool(int done, int total)>;

class OutputCancelled : public std::runtime_error {
  public:
    OutputCancelled() : std::runtime_error("the output was cancelled") {}
};

}  // namespace report
