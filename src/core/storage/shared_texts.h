#pragma once

// Equal texts of the records one read makes, held once. Thousands of rows
// repeat a few values (a reference to another row's id, a category, a
// date of a bulk import): each kept its own copy before. A text given to
// share() takes the data of an equal text seen before, or is remembered.
// The records keep ordinary strings, so reading, comparing and changing
// them is as before (a change copies the text first). For one read on one
// thread; what it remembers goes with it.

#include <QSet>
#include <QString>
#include <QStringList>

class SharedTexts {
 public:
  void share(QString& text) {
    if (text.isEmpty()) return;
    const auto it = seen_.constFind(text);
    if (it == seen_.constEnd()) {
      seen_.insert(text);
    } else {
      text = *it;
    }
  }
  void share(QStringList& texts) {
    for (QString& text : texts) share(text);
  }
  template <class... Texts>
  void shareAll(Texts&... texts) {
    (share(texts), ...);
  }

 private:
  QSet<QString> seen_;
};
