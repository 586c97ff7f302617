#pragma once

// Libraries the application loads only when a feature first needs them,
// kept out of the program's start (the canvas editor's web view, the EXIF
// engine of the image tools).

#include <QString>

// The path of `fileName` in data/ beside the program (where the program's
// own libapp.so lies), else beside the program itself, where none is found
// in data/.
QString dataLibraryPath(const QString& fileName);
