#pragma once

#include "Attachment.h"

#include <string>

namespace firebird {

// A database that lives for a moment: created and attached on construction,
// dropped on destruction, whatever happened in between. A file of its name
// left by an earlier run that ended abruptly is dropped first; when that file
// cannot be opened, another name beside it is taken.
class ScratchDatabase {
public:
    ScratchDatabase(const std::string& database, const std::string& user,
                    const std::string& password);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    Attachment& attachment() noexcept { return attachment_; }
    // The name it was created under.
    const std::string& database() const noexcept { return database_; }

private:
    std::string database_;
    Attachment attachment_;
};

}  // namespace firebird
