#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>

namespace dataset {
class ResultSet;
}

namespace widgets {

// Runs `work` on a thread of its own while the window's thread goes on
// repainting: the operator's input waits meanwhile, and once the work has
// taken longer than a glance a progress window titled `title` says `label`.
// What the work throws is thrown here. Whatever it reads must not change
// meanwhile (see dataset::ResultSet::BackgroundRead). With `cancel`, Esc and
// the progress window's "Cancelar" set it, and the work is to end soon after.
void runInBackground(const QString& title, const QString& label, const std::function<void()>& work,
                     std::atomic<bool>* cancel = nullptr);

// Reads a whole result with `work`: on the window's thread when it is small
// enough to take less than a glance, else in the background as above, with
// the set held unchanged. `label` may hold %1 for the number of its rows.
void readInBackground(dataset::ResultSet& set, const QString& title, const QString& label,
                      const std::function<void()>& work, std::atomic<bool>* cancel = nullptr);
// From this many rows a sort takes some 40 ms on this project's machines.
inline constexpr std::size_t kBackgroundRows = 300000;
// Work that ends sooner shows no progress window: it would only flicker.
inline constexpr int kProgressAfterMs = 100;

}  // namespace widgets
