#pragma once

#include "Tracora/StartUp.h"

#include <QString>

#include <string>

// A first start as a new operator makes it: no system.ini, so the connection
// dialog runs; its fields are typed, the test pressed, the settings saved and
// the dialog closed; the start-up then provisions and shows the main window.
struct FirstUse {
    QString statusAfterTest;
    bool saveEnabledAfterTest = false;
    int tag = 0;
    bool started = false;
};
FirstUse startForTheFirstTime(StartUp& startUp, const std::string& server,
                              const std::string& directory);
