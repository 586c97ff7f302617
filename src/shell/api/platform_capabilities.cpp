/*
 * Attaches a set of platform services to a widget and finds it again from the widgets below. The
 * scope is a direct QObject child of its host, which owns it and is also where install and find
 * look for it. A null set is replaced by the desktop one, so capabilities() has an object to
 * return.
 */
#include "shell/api/platform_capabilities.h"

#include <stdexcept>

PlatformCapabilitiesScope::PlatformCapabilitiesScope(QWidget* host, std::shared_ptr<PlatformCapabilities> capabilities)
    : QObject(host), capabilities_(std::move(capabilities)) {
  if (!capabilities_) capabilities_ = std::make_shared<DesktopPlatformCapabilities>();
}

PlatformCapabilitiesScope* PlatformCapabilitiesScope::install(QWidget* host,
                                                              std::shared_ptr<PlatformCapabilities> capabilities) {
  if (!host) throw std::logic_error("PlatformCapabilitiesScope needs a widget");
  if (auto* existing = host->findChild<PlatformCapabilitiesScope*>(QString(), Qt::FindDirectChildrenOnly)) {
    existing->setCapabilities(std::move(capabilities));
    return existing;
  }
  return new PlatformCapabilitiesScope(host, std::move(capabilities));
}

PlatformCapabilitiesScope* PlatformCapabilitiesScope::find(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* scope = w->findChild<PlatformCapabilitiesScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
  }
  return nullptr;
}

PlatformCapabilities& PlatformCapabilitiesScope::of(const QWidget* widget) {
  PlatformCapabilitiesScope* scope = find(widget);
  if (!scope) throw std::logic_error("no PlatformCapabilitiesScope above this widget");
  return scope->capabilities();
}

void PlatformCapabilitiesScope::setCapabilities(std::shared_ptr<PlatformCapabilities> capabilities) {
  // Each null makes a new object, so passing null emits the signal even when desktop capabilities
  // are already set.
  if (!capabilities) capabilities = std::make_shared<DesktopPlatformCapabilities>();
  if (capabilities == capabilities_) return;
  // Replaced before the signal, so listeners read the new set. References taken from the old one
  // may dangle from here on.
  capabilities_ = std::move(capabilities);
  emit capabilitiesChanged();
}
