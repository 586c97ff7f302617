#pragma once

class QCoreApplication;

// Installs the toolkit's own Chinese texts (qtbase: standard buttons, file
// and folder pickers, message boxes), so the dialogs the toolkit builds
// read like the rest of the app. Answers whether they were found.
bool installToolkitTranslations(QCoreApplication& app);

// Makes zh_CN the default locale of every widget made afterwards: the
// calendars' month and day names, the date and time pickers and the file
// pickers' columns read as a Chinese user expects (the translations above
// do not reach those); every calendar starts its week on Monday.
void useChineseLocale();
