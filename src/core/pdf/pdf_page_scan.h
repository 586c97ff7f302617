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

class QPdfDocument;

namespace pdf_page_scan {

// Called before each page with the pages read so far and the count the
// document claims; answering false stops the scan.
using KeepGoing = std::function<bool(int read, int claimed)>;

// The point sizes of the pages that exist, in order; nothing when
// `keepGoing` stopped the scan. The document must be loaded.
std::optional<std::vector<QSizeF>> existingPageSizes(const QPdfDocument& document, const KeepGoing& keepGoing = {});

}  // namespace pdf_page_scan
