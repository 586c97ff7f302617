#pragma once

// The application side of the window-control channel.

// Asks the host to hide the main window ("closeMainWindow" on
// ombrix.windowControl). The process and its timers go on. A missing handler
// or an error answer throws MethodChannelError: the caller (the Ctrl+W
// handler) decides what to do with it.
void closeMainWindow();
