#include "core/pdf/pdf_page_scan.h"

#include <QPdfDocument>

namespace pdf_page_scan {

std::optional<std::vector<QSizeF>> existingPageSizes(const QPdfDocument& document, const KeepGoing& keepGoing) {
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
