/*
 * Closes the main window through a named call on the window control channel.
 */
#include "app/platform/window_control.h"

#include "app/platform/method_channel.h"

void closeMainWindow() {
  method_channels::invokeOrThrow(QString::fromLatin1(channel_names::kWindowControl),
                                 QStringLiteral("closeMainWindow"));
}
