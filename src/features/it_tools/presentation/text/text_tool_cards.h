#pragma once

// The cards of the text tools.

class ItToolCard;
class ItToolsRouteSession;
class QWidget;

ItToolCard* makeJsonToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeUrlToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeBase64ToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeRegexToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeCronToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeHashToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeJwtToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeTimeToolCard(ItToolsRouteSession& session, QWidget* parent);
// The time tool's refresh and session load, which run whether or not its
// card was built.
void installTimeToolHooks(ItToolsRouteSession& session);
