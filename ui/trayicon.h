#pragma once

#include "base/nodetypes.h"
#include "ui/windowstate.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>

class QAbstractButton;
class QAction;
class QMenu;
class QSystemTrayIcon;
struct Notification;

// The dashboard in the desktop's tray: an icon whose dot and tooltip tell the node's state,
// and a menu of Show, Start Node, Stop Node, Settings… and Quit. The menu and tooltip exist
// everywhere; the system's icon only where the desktop has a tray.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop shows it: it had a tray when this was made.
    bool in_tray() const { return system_ != nullptr; }
    QMenu* menu() const { return menu_.get(); }
    QString tool_tip() const { return tool_tip_; }
    QIcon icon() const { return icon_; }
    // Its colour: the dot the icon carries for the state shown.
    QString dot_name() const { return dot_; }

    // The window's state, and its cards' figures while the node runs.
    void show_state(WindowState state);
    void show_status(const StatusSnapshot& status);
    // Start Node and Stop Node are enabled as these buttons are.
    void follow(QAbstractButton* start, QAbstractButton* stop);
    void show_message(const Notification& notification);

    // "Quarnel Node — running, block 812,790, syncing 87.4 %": the state's word, and while
    // the node runs the block and the sync as the cards show them.
    static QString tool_tip_for(WindowState state, const StatusSnapshot* status);

signals:
    void show_requested();
    void start_requested();
    void stop_requested();
    void settings_requested();
    void quit_requested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* add_action(const QString& text, const char* name);
    void refresh();
    QIcon icon_with_dot(const QString& color);
    void draw_base();

    std::unique_ptr<QMenu> menu_; // no parent: a tray's menu is a window of its own
    QSystemTrayIcon* system_ = nullptr;
    QAction* start_ = nullptr;
    QAction* stop_ = nullptr;
    QAbstractButton* start_button_ = nullptr;
    QAbstractButton* stop_button_ = nullptr;
    WindowState state_ = WindowState::Idle;
    StatusSnapshot status_;
    bool has_status_ = false;
    QString tool_tip_;
    QString dot_;
    QIcon icon_;
    QIcon base_;                  // the program's icon
    QHash<QString, QIcon> icons_; // one per dot colour, drawn once
};
