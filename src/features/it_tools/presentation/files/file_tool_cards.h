#pragma once

// The cards of the file tools: PDF to images, PDF text, QR code and file
// checksum, and the image cards.

class ItToolCard;
class ItToolsRouteSession;
class QWidget;

ItToolCard* makeFileChecksumToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makePdfToImageToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makePdfTextToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeQrCodeToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeImagePaletteToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeImageTransformToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeImageCollageToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeImageMetadataToolCard(ItToolsRouteSession& session, QWidget* parent);
