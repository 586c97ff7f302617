// The capabilities scope: nearest scope wins, a missing scope is an error,
// and a different capabilities object tells the dependants.

#include "shell/api/platform_capabilities.h"

#include <QDialog>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(PlatformCapabilitiesScopeTest, NearestScopeAcrossWindows) {
  QWidget root;
  auto* page = new QWidget(&root);
  auto* inner = new QWidget(page);
  auto* dialog = new QDialog(inner);
  auto outer = std::make_shared<DesktopPlatformCapabilities>();
  auto nearer = std::make_shared<DesktopPlatformCapabilities>();

  EXPECT_THROW(PlatformCapabilitiesScope::of(inner), std::logic_error);
  PlatformCapabilitiesScope::install(&root, outer);
  EXPECT_EQ(&PlatformCapabilitiesScope::of(inner), outer.get());
  EXPECT_EQ(&PlatformCapabilitiesScope::of(dialog), outer.get());
  PlatformCapabilitiesScope::install(page, nearer);
  EXPECT_EQ(&PlatformCapabilitiesScope::of(dialog), nearer.get());
  EXPECT_EQ(&PlatformCapabilitiesScope::of(&root), outer.get());
}

TEST(PlatformCapabilitiesScopeTest, ADifferentObjectNotifiesTheSameDoesNot) {
  QWidget root;
  auto first = std::make_shared<DesktopPlatformCapabilities>();
  PlatformCapabilitiesScope* scope = PlatformCapabilitiesScope::install(&root, first);
  QSignalSpy changed(scope, &PlatformCapabilitiesScope::capabilitiesChanged);
  scope->setCapabilities(first);
  EXPECT_EQ(changed.count(), 0);
  // Installing again on the same widget reuses the scope.
  EXPECT_EQ(PlatformCapabilitiesScope::install(&root, std::make_shared<DesktopPlatformCapabilities>()), scope);
  EXPECT_EQ(changed.count(), 1);
}

}  // namespace
