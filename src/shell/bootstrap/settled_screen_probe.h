#pragma once

class OmbrixBootstrap;
class QObject;

// The settled-screen marker of the start-up benchmark: when the environment
// variable OMBRIX_SETTLED_SCREEN_FILE names a file, the first time the
// bootstrap's shell is shown with every count of its first screen filled in
// (the root loaded, every deferred module read merged, the shell painted)
// and the UI thread has gone quiet, the moment it went quiet is written
// into that file as microseconds since the epoch (a temporary file renamed
// over it, so a reader never sees half of it). Unset or empty: nothing is
// installed. Returns the probe (a child of the bootstrap), or null.
QObject* armSettledScreenProbe(OmbrixBootstrap* bootstrap);

inline constexpr const char* kSettledScreenFileVariable = "OMBRIX_SETTLED_SCREEN_FILE";
