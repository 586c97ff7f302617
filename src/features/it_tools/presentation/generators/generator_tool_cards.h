#pragma once

// The cards of the UUID, random number, dice and password generators.

class ItToolCard;
class ItToolsRouteSession;
class QWidget;

ItToolCard* makeUuidToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeRandomToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makeDiceToolCard(ItToolsRouteSession& session, QWidget* parent);
ItToolCard* makePasswordGeneratorToolCard(ItToolsRouteSession& session, QWidget* parent);
