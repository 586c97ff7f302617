#pragma once

// The cards of the port probe, DNS lookup, HTTP client and local process
// inspection. Their runs are asynchronous and go through `ItToolAsyncRun`:
// a result lands in the tab that started the run.

class ItToolCard;
class ItToolsRouteSession;
class QWidget;

ItToolCard* makePortToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeDnsToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeHttpToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeLocalProcessToolCard(ItToolsRouteSession& session, QWidget* parent);
