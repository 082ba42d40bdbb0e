#pragma once

#include "firebird/Attachment.h"
#include "firebird/BulkWriter.h"

#include <ibase.h>

#include <array>
#include <cstddef>
#include <string>

namespace logwriter {

// Sets the date and time of entries already written, by ID, the way an import
// of an older log dates its entries after the insert trigger stamped the
// server's clock. No trigger of the log fires on an update. The updates go in
// blocks, one round trip each, and are committed every few thousand and at
// commit().
class EntryDates {
  public:
    explicit EntryDates(firebird::Attachment& attachment);

    void set(double id, ISC_DATE date, int secondOfDay);
    void commit();

    // UPDATE statements in one block: the server allows 256 contexts to a
    // request, and each UPDATE takes two.
    static constexpr std::size_t kBlock = 100;

  private:
    // Puts the last entry set into the block's next place; a full block runs.
    void put();

    firebird::BulkWriter bulk_;
    std::size_t pending_ = 0;
    std::array<std::string, 3> last_;  // ID, date and time as text
};

}  // namespace logwriter
