#pragma once

// The cards of the text tools.

class ItToolCard;
class ItToolsRouteSession;
class QWidget;

ItToolCard* makeJsonToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeUrlToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeBase64ToolCard(ItToolsRouteSession& session, QWidget* parent);
