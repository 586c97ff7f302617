/*
 * Sends one method-channel call without arguments and lets its exception reach the caller.
 */
#include "core/platform/window_control.h"

#include "core/platform/method_channel.h"

void closeMainWindow() {
  method_channels::invokeOrThrow(QString::fromLatin1(channel_names::kWindowControl),
                                 QStringLiteral("closeMainWindow"));
}
