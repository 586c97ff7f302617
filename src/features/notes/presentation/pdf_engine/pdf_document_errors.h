#pragma once

#include <QPdfDocument>
#include <QString>

// QtPdf reports codes, not texts: the text of a code carries the words the
// tools' wording rule looks for ("password", "format").
inline QString pdfDocumentErrorText(QPdfDocument::Error error) {
  switch (error) {
    case QPdfDocument::Error::IncorrectPassword:
      return QStringLiteral("incorrect password");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
      return QStringLiteral("unsupported security scheme, password required");
    case QPdfDocument::Error::InvalidFileFormat:
      return QStringLiteral("invalid file format");
    case QPdfDocument::Error::FileNotFound:
      return QStringLiteral("file not found");
    case QPdfDocument::Error::DataNotYetAvailable:
      return QStringLiteral("data not yet available");
    default:
      return QStringLiteral("unknown error");
  }
}
