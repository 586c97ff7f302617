#pragma once

// The menus and small dialogs of the resource page, pane and namespace
// manager behind one interface, and the way their bigger dialogs are put on
// screen. Nothing here runs a nested event loop: every call answers through
// its callback once the user has chosen (the desktop implementation opens a
// window-modal dialog or a popup menu and returns at once; tests answer
// themselves and keep the dialogs to drive them).

#include <QPoint>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

struct ResourceMenuEntry {
  QString value;  // empty for a divider
  QString label;
  bool checked = false;  // drawn with a tick
  static ResourceMenuEntry divider() { return {}; }
  bool isDivider() const { return value.isEmpty(); }
};

class ResourcePrompts {
 public:
  virtual ~ResourcePrompts() = default;
  // The chosen entry's value, or none when dismissed.
  virtual void chooseMenu(QWidget* anchor, const std::vector<ResourceMenuEntry>& entries, const QPoint& globalPos,
                          std::function<void(std::optional<QString>)> done) = 0;
  // The confirmation of deletes and releases: true only for "确认删除".
  virtual void confirm(QWidget* parent, const QString& title, const QString& message,
                       std::function<void(bool)> done) = 0;
  // The namespace manager's rename dialog: the field's text as typed, or
  // none when cancelled.
  virtual void askNamespaceName(QWidget* parent, const QString& current,
                                std::function<void(std::optional<QString>)> done) = 0;
  // Puts a resource dialog on screen, modal; it deletes itself on closing.
  virtual void showDialog(QDialog* dialog) = 0;
};

// Popup menus and window-modal dialogs.
class DesktopResourcePrompts final : public ResourcePrompts {
 public:
  void chooseMenu(QWidget* anchor, const std::vector<ResourceMenuEntry>& entries, const QPoint& globalPos,
                  std::function<void(std::optional<QString>)> done) override;
  void confirm(QWidget* parent, const QString& title, const QString& message, std::function<void(bool)> done) override;
  void askNamespaceName(QWidget* parent, const QString& current,
                        std::function<void(std::optional<QString>)> done) override;
  void showDialog(QDialog* dialog) override;

  // The dialogs themselves (tests look at them before answering).
  static QDialog* buildConfirmDialog(QWidget* parent, const QString& title, const QString& message,
                                     std::function<void(bool)> done);
  static QDialog* buildNamespaceNameDialog(QWidget* parent, const QString& current,
                                           std::function<void(std::optional<QString>)> done);
};
