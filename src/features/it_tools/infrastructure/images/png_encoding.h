#pragma once

// PNG files of the image tools written from the narrowest standard form that
// holds an image's pixels exactly: a palette of 1, 2, 4 or 8 bits (with
// transparency when a colour is not opaque) for images of few colours,
// 8-bit grey for opaque grey images, 8-bit RGB for opaque ones, RGBA
// otherwise. A 1-bit image with a two-colour table (QImage::Format_Mono) is
// written as such, straight from its rows. Decoded, the file gives back the
// image's pixels unchanged.

#include <QByteArray>
#include <QImage>

namespace png_encoding {

// The PNG bytes of `image`; empty for a null image.
QByteArray encode(const QImage& image);

// The colour type and bit depth `encode` picks for `image` (the IHDR
// fields): 3 palette, 0 grey, 2 RGB, 6 RGBA.
struct Form {
  int colourType = 0;
  int bitDepth = 0;
};
Form formOf(const QImage& image);

}  // namespace png_encoding
