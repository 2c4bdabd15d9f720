#pragma once

// Ends the processes that a desktop's components started and left behind (plasmashell's helpers and
// the services a bus started for gnome-shell detach themselves); they would hold the test's output
// open. They are known by this test's private runtime folder in their environment; this test, the
// session that runs it and its bus are left alone.
void endStrays();
