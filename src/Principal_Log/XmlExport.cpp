/*
 * Streams the packet through a background writer into a replacement file and commits it only after
 * the writer finishes. A cancel throws out of the packet writer's callback, which skips the commit
 * and leaves the earlier file in place.
 */
#include "XmlExport.h"

#include "BackgroundWriter.h"
#include "dataset/XmlPacket.h"
#include "os/Os.h"

#include <string>

namespace {

struct Cancelled {};

}  // namespace

std::optional<std::string> exportXmlPacket(const dataset::ResultSet& set, const std::string& path,
                                           const std::atomic<bool>* cancel) {
    os::ReplacementFile file(path);
    if (auto failure = file.failure())
        return failure;
    try {
        BackgroundWriter writer(file);
        dataset::writeXmlPacket(set, [&](std::string_view piece) {
            // This is checked before each piece, so a cancel takes effect at the next piece the
            // packet produces.
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
                throw Cancelled{};
            writer.write(piece);
        });
        writer.finish();
    } catch (const Cancelled&) {
        return {};  // not committed: the temporary file goes
    }
    return file.commit();
}
