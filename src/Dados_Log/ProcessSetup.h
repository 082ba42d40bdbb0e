#pragma once

// What the viewer and the log writer set up for their process before the first
// call into the client library: the local engine's root (see
// firebird::useLocalEngineRoot) and, where they are installed in a set-group-id
// directory as the package does, files that the whole group may write, so that
// one operator's settings, export and log open for the next.
void prepareProcess();
