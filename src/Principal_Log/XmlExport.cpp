#include "XmlExport.h"

#include "BackgroundWriter.h"
#include "dataset/XmlPacket.h"
#include "os/Os.h"

#include <string>

std::optional<std::string> exportXmlPacket(const dataset::ResultSet& set, const std::string& path) {
    os::ReplacementFile file(path);
    if (auto failure = file.failure())
        return failure;
    {
        BackgroundWriter writer(file);
        dataset::writeXmlPacket(set, [&](std::string_view piece) { writer.write(piece); });
        writer.finish();
    }
    return file.commit();
}
