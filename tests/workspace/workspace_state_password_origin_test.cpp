#include <gtest/gtest.h>

#include "workspace/workspace_state.h"

TEST(WorkspaceStatePasswordOrigin, KeptByCopiesAndNeverInTheJsonForm) {
  WorkspaceState state;
  EXPECT_EQ(state.passwordEntriesOrigin.generation, 0u);
  const WorkspaceState loaded = state.copyWith({.passwordEntriesOrigin = PasswordEntriesOrigin{"/data", 7}});
  const WorkspaceState edited = loaded.copyWith({.passwordEntries = makeSharedList<PasswordEntry>({PasswordEntry{}})});
  EXPECT_EQ(edited.passwordEntriesOrigin, (PasswordEntriesOrigin{"/data", 7}));
  EXPECT_FALSE(loaded.toJson().contains("passwordEntriesOrigin"));
  // A state rebuilt from its JSON form (the settings merge) has no origin,
  // so it can never rebuild vault files.
  EXPECT_EQ(WorkspaceState::fromJson(loaded.toJson()).passwordEntriesOrigin.generation, 0u);
}
