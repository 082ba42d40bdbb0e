#pragma once

#include <QFont>
#include <QString>

namespace widgets {

// The faces the windows' pixel layouts were drawn with. Debian's fonts-wine
// ships metric-compatible Tahoma and MS Sans Serif outside fontconfig's paths;
// they are registered with the application on first use. Without them the
// system's sans-serif stands in.
QFont tahoma(int pixelSize, bool bold = false);
// MS Sans Serif has small sizes only: a larger one is drawn in Tahoma.
QFont msSansSerif(int pixelSize, bool bold = false);

// Whether a face of that family is available to the application.
bool hasFace(const QString& family);

}  // namespace widgets
