#pragma once

#include <QString>

#include <optional>

// Desktop tests talk to real session services (dconf, xfconfd, a stand-in Plasma shell). They run in a
// second copy of the test program whose home, configuration, cache and runtime folders lie in a
// temporary folder, optionally under dbus-run-session with a bus of its own, so that nothing of the
// user's real session is read or written. Call first in main() after the application object exists:
// in the outer copy it returns the inner copy's exit code, in the inner copy nullopt.
std::optional<int> rerunInPrivateHome(bool withSessionBus);

// Where the inner copy's configuration lives (XDG_CONFIG_HOME).
QString privateConfigHome();
