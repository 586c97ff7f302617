#pragma once

#include <QString>
#include <QtGlobal>

// A byte count as the image and file tools show it: "512 B", "1.3 KB",
// "5120.0 MB" (one decimal, halves rounded up; no unit above MB).
QString formatImageBytes(qint64 bytes);
