#pragma once

// The pages a PDF really has. A page tree may claim far more pages than it
// lists (a /Count of a million over a few listed pages): the engine then
// reports the claimed count, and every lookup of a page that is not there
// walks the whole tree again, so asking for the size of every claimed page
// takes minutes. The scan reads the page sizes in order and ends at the
// first page the engine cannot find: one walk of the tree in all.

#include <QSizeF>
#include <functional>
#include <optional>
#include <vector>

namespace pdf_page_scan {

// Called before each page with the pages read so far and the count the
// document claims; answering false stops the scan.
using KeepGoing = std::function<bool(int read, int claimed)>;

// The point sizes of the pages that exist, in order; nothing when
// `keepGoing` stopped the scan. The document must be loaded: a QPdfDocument
// or a PdfEngineDocument (anything with pageCount() and pagePointSize(page),
// whose size of a page the engine cannot find is invalid).
template <class Document>
std::optional<std::vector<QSizeF>> existingPageSizes(const Document& document, const KeepGoing& keepGoing = {}) {
  const int claimed = document.pageCount();
  std::vector<QSizeF> sizes;
  for (int page = 0; page < claimed; ++page) {
    if (keepGoing && !keepGoing(page, claimed)) return std::nullopt;
    // A page the engine cannot find has no size (-1 x -1).
    const QSizeF size = document.pagePointSize(page);
    if (!size.isValid()) break;
    sizes.push_back(size);
  }
  return sizes;
}

}  // namespace pdf_page_scan
