#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

// A failure of the update check, download or open, by kind. `humanizeError`
// turns it into the text the settings page shows.
class AppUpdateError : public std::runtime_error {
 public:
  enum class Kind {
    // The server could not be reached, the socket failed, or it went silent
    // past the time-out.
    connection,
    // A status outside 200..299, or a response that ended early.
    http,
    // Malformed JSON or UTF-8, an unparsable address, a manifest that is not
    // an object.
    format,
    // A downloaded installer that failed its SHA-256 check.
    integrity,
    // Anything else: shown with its own description.
    other,
  };

  AppUpdateError(Kind kind, const QString& description)
      : std::runtime_error(description.toStdString()), kind_(kind), description_(description) {}

  Kind kind() const { return kind_; }
  const QString& description() const { return description_; }

 private:
  Kind kind_;
  QString description_;
};

// The text shown when a downloaded installer does not match its digest.
QString appUpdateIntegrityFailureText();
// The text shown for an address that would fetch over plain http from
// another machine.
QString appUpdateInsecureAddressText();

QString humanizeError(const AppUpdateError& error);
QString humanizeError(const std::exception& error);
QString humanizeError(std::exception_ptr error);
