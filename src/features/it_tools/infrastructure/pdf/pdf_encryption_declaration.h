#pragma once

#include <QString>

// Whether the PDF at `path` declares encryption: follows startxref to the
// classic trailer dictionary or the cross-reference stream's dictionary, then
// each /Prev, and answers true when one of them has an /Encrypt key at its
// top level. A broken chain falls back to every trailer and cross-reference
// stream dictionary of the file. The file is mapped, never decompressed;
// unreadable files answer false.
bool pdfDeclaresEncryption(const QString& path);
