#pragma once

class QCoreApplication;

// Installs the toolkit's own Chinese texts (qtbase: standard buttons, file
// and folder pickers, message boxes), so the dialogs the toolkit builds
// read like the rest of the app. Answers whether they were found.
bool installToolkitTranslations(QCoreApplication& app);
