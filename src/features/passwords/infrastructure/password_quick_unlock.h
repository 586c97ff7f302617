#pragma once

// Quick unlock: the module's master password kept per data root in the
// desktop's credential store, reached through the host's channel
// "ombrix.passwordSecureStore" (the host keeps it in the Secret Service, with
// no plain-text fallback). Each function trims the data-root path first. A
// channel error answer or a missing handler (no host, another platform)
// counts as the failure value; exceptions other than those reach the caller.
// Synchronous: the host answers on the calling (UI) thread.

#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

// False for an empty path; else whether the store holds a non-empty password
// for the root (a null answer counts as false).
bool passwordQuickUnlockAvailable(const QString& dataRoot);
// The same question, taken now and asked later on any thread (the store may
// have to be started first, a round trip the window should not wait for):
// the host's handler is taken on the calling thread and kept with the
// question.
std::function<bool()> passwordQuickUnlockAvailability(const QString& dataRoot);
// The same question asked ahead, on a pool thread, while a root loads: the
// status the passwords route shows after the first frame then need not
// wait for the store's round trip (on a fresh session the store and its
// connection start first, tens of milliseconds). One question is
// kept, for the root it was asked for; asking for another root drops it.
void askPasswordQuickUnlockAhead(const QString& dataRoot);
// The answer asked ahead for the root, handed out once; none when nothing
// was asked for it (or it was handed out, or dropped). Saving or clearing
// a root's password drops it, so it never answers for a store since
// changed by the program.
std::optional<QFuture<bool>> takePasswordQuickUnlockAskedAhead(const QString& dataRoot);
// None for an empty path; else the stored password trimmed, none when it is
// missing, null or blank.
std::optional<QString> readPasswordQuickUnlock(const QString& dataRoot);
// False, sending nothing, for an empty path or an empty password; else sends
// it and answers true whatever the store answered (false only when the call
// itself failed).
bool savePasswordQuickUnlock(const QString& dataRoot, const QString& password);
// Asks the store to delete the root's password, unless the path is empty.
void clearPasswordQuickUnlock(const QString& dataRoot);
