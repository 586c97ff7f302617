#pragma once

#include <vector>

#include "features/notes/domain/note_tree_entities.h"

// The four notes lists: what a scan returns and what every notes action
// builds before it is written into the workspace state.
struct NotesSnapshot {
  std::vector<NoteFolder> folders;
  std::vector<NoteEntry> notes;
  std::vector<NoteFolder> trashFolders;
  std::vector<NoteEntry> trashNotes;
};
