/*
 * Ties each tool id to the function that builds its card. The table is filled once, at the first
 * call of builtIn, and is read-only from then on. Only factories are stored here; no widget exists
 * until one of them is called.
 */
#include "features/it_tools/presentation/it_tool_card.h"
#include "features/it_tools/presentation/files/file_tool_cards.h"
#include "features/it_tools/presentation/network/network_tool_cards.h"
#include "features/it_tools/presentation/generators/generator_tool_cards.h"
#include "features/it_tools/presentation/text/text_tool_cards.h"

// The order of the lines has no effect, since the registry is a map sorted by id. An id must be
// listed once: add assigns by key, so a second line with the same id would silently replace the
// first factory.
void registerItToolCards(ItToolCardRegistry& registry) {
  registry.add(QStringLiteral("tool-json"), makeJsonToolCard);
  registry.add(QStringLiteral("tool-url-encode"), makeUrlToolCard);
  registry.add(QStringLiteral("tool-base64"), makeBase64ToolCard);
  registry.add(QStringLiteral("tool-regex"), makeRegexToolCard);
  registry.add(QStringLiteral("tool-cron"), makeCronToolCard);
  registry.add(QStringLiteral("tool-hash"), makeHashToolCard);
  registry.add(QStringLiteral("tool-jwt"), makeJwtToolCard);
  registry.add(QStringLiteral("tool-time"), makeTimeToolCard);
  registry.add(QStringLiteral("tool-pdf-to-image"), makePdfToImageToolCard);
  registry.add(QStringLiteral("tool-pdf-text"), makePdfTextToolCard);
  registry.add(QStringLiteral("tool-qr-code"), makeQrCodeToolCard);
  registry.add(QStringLiteral("tool-file-checksum"), makeFileChecksumToolCard);
  registry.add(QStringLiteral("tool-image-palette"), makeImagePaletteToolCard);
  registry.add(QStringLiteral("tool-image-transform"), makeImageTransformToolCard);
  registry.add(QStringLiteral("tool-image-collage"), makeImageCollageToolCard);
  registry.add(QStringLiteral("tool-image-metadata"), makeImageMetadataToolCard);
  registry.add(QStringLiteral("tool-port"), makePortToolCard);
  registry.add(QStringLiteral("tool-dns"), makeDnsToolCard);
  registry.add(QStringLiteral("tool-http"), makeHttpToolCard);
  registry.add(QStringLiteral("tool-local-port"), makeLocalProcessToolCard);
  registry.add(QStringLiteral("tool-uuid"), makeUuidToolCard);
  registry.add(QStringLiteral("tool-random"), makeRandomToolCard);
  registry.add(QStringLiteral("tool-dice"), makeDiceToolCard);
  registry.add(QStringLiteral("tool-password-generator"), makePasswordGeneratorToolCard);
}

const ItToolCardRegistry& ItToolCardRegistry::builtIn() {
  // Filling a local registry inside the lambda lets the static itself be const. As its map never
  // changes afterwards, the pointers that find returns stay valid.
  static const ItToolCardRegistry registry = [] {
    ItToolCardRegistry r;
    registerItToolCards(r);
    return r;
  }();
  return registry;
}
