// Enter in a wrapped dialog: submits from a text input, never during or right
// after an input-method composition, never with a modifier held.

#include "shell/api/dialog_submit_on_enter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Builds one dialog with several focus targets and an OK button as its default, so a plain Enter
// that the wrapper misses would show up in defaultButtonClicks. The children belong to the dialog,
// which is a direct member and is destroyed with the fixture.
class DialogSubmitOnEnterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&dialog);
    edit = new QLineEdit(&dialog);
    readOnly = new QLineEdit(&dialog);
    readOnly->setReadOnly(true);
    notes = new QPlainTextEdit(&dialog);
    check = new QCheckBox(QStringLiteral("选项"), &dialog);
    okButton = new QPushButton(QStringLiteral("确定"), &dialog);
    okButton->setDefault(true);
    QObject::connect(okButton, &QPushButton::clicked, [this] { ++defaultButtonClicks; });
    for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(readOnly), static_cast<QWidget*>(notes),
                       static_cast<QWidget*>(check), static_cast<QWidget*>(okButton)}) {
      layout->addWidget(w);
    }
    dialog.show();
    // Focus is only given to a widget in the active window, so the dialog is shown and activated
    // before setFocus, and pending events are run so that a test starts with edit focused.
    QApplication::setActiveWindow(&dialog);
    edit->setFocus();
    QApplication::processEvents();
  }

  // Each test attaches its own wrapper, since some need a field. With no field a submit depends on
  // which widget has the focus; with one, as in WithAGivenFieldAnyFocusCountsAsTextInput, a
  // focused check box submits too.
  DialogSubmitOnEnter* wrap(QWidget* field = nullptr) {
    return new DialogSubmitOnEnter(&dialog, [this] { ++submits; }, field);
  }

  // Non-empty preedit text is what starts or continues a composition. sendEvent delivers it
  // directly, so the wrapper's state can be checked on the next line.
  static void preedit(QWidget* target, const QString& text) {
    QInputMethodEvent event(text, {});
    QApplication::sendEvent(target, &event);
  }
  // The preedit part stays empty and the event carries only the commit string, which is how a
  // composition ends. Without a preedit before it, it is plain text input.
  static void commit(QWidget* target, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(target, &event);
  }
  // Runs the work posted by earlier events, which is when a pending composition reset takes place.
  static void nextTurn() { QApplication::processEvents(); }

  QDialog dialog;
  QLineEdit* edit = nullptr;
  QLineEdit* readOnly = nullptr;
  QPlainTextEdit* notes = nullptr;
  QCheckBox* check = nullptr;
  QPushButton* okButton = nullptr;
  int submits = 0;
  int defaultButtonClicks = 0;
};

TEST_F(DialogSubmitOnEnterTest, KeyTable) {
  wrap();
  struct Row {
    const char* label;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int expectedSubmits;
  };
  const Row rows[] = {
      {"Return", Qt::Key_Return, Qt::NoModifier, 1},
      {"keypad Enter (Num Lock ignored)", Qt::Key_Enter, Qt::KeypadModifier, 1},
      {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, 0},
      {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 0},
      {"Alt+Return", Qt::Key_Return, Qt::AltModifier, 0},
      {"Meta+Return", Qt::Key_Return, Qt::MetaModifier, 0},
      {"Ctrl+Shift+Enter", Qt::Key_Enter, Qt::ControlModifier | Qt::ShiftModifier, 0},
      {"Space", Qt::Key_Space, Qt::NoModifier, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Zeroed per row, so each expectation counts that key alone: after the two submitting rows,
    // Shift+Return is still compared with 0 and not with 2.
    submits = 0;
    QTest::keyClick(edit, row.key, row.modifiers);
    EXPECT_EQ(submits, row.expectedSubmits);
  }
  // The wrapper takes plain Enter: the dialog's default button never fires
  // for it, and the dialog stays open.
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(DialogSubmitOnEnterTest, EnterIsTakenFromTheDefaultButtonAndFromMultiLineFields) {
  wrap();
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(defaultButtonClicks, 0);
  EXPECT_TRUE(dialog.isVisible());

  notes->setFocus();
  QTest::keyClick(notes, Qt::Key_Return);
  EXPECT_EQ(submits, 2);
  // The wrapper takes the key before the field sees it, so no line break is inserted; the
  // Shift+Enter below does insert one, which makes the text non-empty.
  EXPECT_TRUE(notes->toPlainText().isEmpty());
  // Shift+Enter reaches the field.
  QTest::keyClick(notes, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(submits, 2);
  EXPECT_FALSE(notes->toPlainText().isEmpty());
}

TEST_F(DialogSubmitOnEnterTest, AutoRepeatSubmitsOncePerPress) {
  wrap();
  QKeyEvent first(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), false);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(edit, &first);
  // The auto-repeat flag makes no difference: the repeat event submits just like the first press,
  // giving 2.
  QApplication::sendEvent(edit, &repeat);
  EXPECT_EQ(submits, 2);
}

TEST_F(DialogSubmitOnEnterTest, SubmitsOnlyWhenATextInputHasFocus) {
  wrap();
  struct Row {
    const char* label;
    QWidget* focus;
    int expected;
  };
  const Row rows[] = {
      {"line edit", edit, 1},
      {"multi-line field", notes, 1},
      {"read-only line edit", readOnly, 0},
      {"check box", check, 0},
      {"button", okButton, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    submits = 0;
    defaultButtonClicks = 0;
    row.focus->setFocus();
    QTest::keyClick(row.focus, Qt::Key_Return);
    EXPECT_EQ(submits, row.expected);
    // Taken either way.
    EXPECT_EQ(defaultButtonClicks, 0);
  }
}

TEST_F(DialogSubmitOnEnterTest, WithAGivenFieldAnyFocusCountsAsTextInput) {
  wrap(edit);
  check->setFocus();
  QTest::keyClick(check, Qt::Key_Return);
  EXPECT_EQ(submits, 1);
}

TEST_F(DialogSubmitOnEnterTest, CompositionTable) {
  DialogSubmitOnEnter* wrapper = wrap();
  // Each step: what happens, then the number of submits expected so far.
  preedit(edit, QStringLiteral("ni"));
  EXPECT_TRUE(wrapper->composing());
  QTest::keyClick(edit, Qt::Key_Return);  // Enter while composing
  EXPECT_EQ(submits, 0);
  nextTurn();
  preedit(edit, QStringLiteral("nihao"));
  nextTurn();
  QTest::keyClick(edit, Qt::Key_Return);  // still composing a turn later
  EXPECT_EQ(submits, 0);

  // The Enter that commits the candidate: the commit and the key press
  // arrive in the same turn.
  commit(edit, QStringLiteral("你好"));
  // The commit does not end the block at once. It only schedules the reset, so the Enter that
  // arrives with it is still swallowed, and so is the second one below, until nextTurn runs the
  // reset.
  EXPECT_TRUE(wrapper->resetPending());
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(submits, 0);
  EXPECT_EQ(edit->text(), QStringLiteral("你好"));
  // Another Enter still in that turn.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(submits, 0);

  nextTurn();
  EXPECT_FALSE(wrapper->composing());
  EXPECT_FALSE(wrapper->resetPending());
  QTest::keyClick(edit, Qt::Key_Return);  // the next Enter submits
  EXPECT_EQ(submits, 1);
}

TEST_F(DialogSubmitOnEnterTest, CompositionRestartedBeforeTheResetKeepsBlocking) {
  DialogSubmitOnEnter* wrapper = wrap();
  preedit(edit, QStringLiteral("a"));
  commit(edit, QStringLiteral("啊"));
  // A new composition starts in the same turn: the scheduled reset must not
  // clear it.
  preedit(edit, QStringLiteral("b"));
  nextTurn();
  EXPECT_TRUE(wrapper->composing());
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(submits, 0);
}

TEST_F(DialogSubmitOnEnterTest, PlainTextWithoutCompositionDoesNotBlock) {
  wrap();
  commit(edit, QStringLiteral("x"));  // a commit with no composition before it
  // With no composition to end, the commit starts no waiting period, so Enter submits in the same
  // turn.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(submits, 1);
}

TEST_F(DialogSubmitOnEnterTest, GivenFieldTracksItsOwnCompositionAndAChangeClearsIt) {
  DialogSubmitOnEnter* wrapper = wrap(edit);
  preedit(notes, QStringLiteral("x"));  // another widget's composition
  EXPECT_FALSE(wrapper->composing());
  preedit(edit, QStringLiteral("x"));
  EXPECT_TRUE(wrapper->composing());
  // Changing the field drops the composition of the old one, so the Enter below submits without a
  // commit or another event loop turn.
  wrapper->setField(notes);
  EXPECT_FALSE(wrapper->composing());
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(submits, 1);
}

TEST_F(DialogSubmitOnEnterTest, WidgetsOutsideTheDialogAreLeftAlone) {
  wrap();
  QDialog other;
  auto* otherEdit = new QLineEdit(&other);
  other.show();
  QTest::keyClick(otherEdit, Qt::Key_Return);
  EXPECT_EQ(submits, 0);
}

TEST_F(DialogSubmitOnEnterTest, SubmitMayCloseAndDeleteTheDialog) {
  auto* owned = new QDialog();
  auto* field = new QLineEdit(owned);
  owned->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<QDialog> watch(owned);
  int closes = 0;
  new DialogSubmitOnEnter(owned, [&] {
    ++closes;
    owned->close();
    // With WA_DeleteOnClose, close() only schedules the deletion. This delete destroys the dialog
    // and its field at once, while the key press is still being handled, so the wrapper must not
    // touch either of them after calling submit.
    delete owned;
  });
  owned->show();
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(watch.isNull());
  QApplication::processEvents();
}

}  // namespace
