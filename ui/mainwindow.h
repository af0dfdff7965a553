#pragma once

#include "base/nodetypes.h"
#include "run/daemonworker.h"
#include "ui/syncestimate.h"
#include "ui/theme.h"
#include "ui/windowstate.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>
#include <memory>

class Card;
class ConsoleOutput;
class PeersTable;
class QCloseEvent;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMessageBox;
class QPushButton;
class QResizeEvent;
class QVBoxLayout;
class QWidget;
class SessionEndGuard;
class Settings;
class SettingsDialog;
class TrayControl;

// The dashboard: shows what the supervisor publishes and turns the buttons and the
// closing of the window into supervisor calls.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(DaemonWorker::Timing timing = DaemonWorker::Timing(),
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // How long after a stop the Stop button is checked again.
    static constexpr int stop_button_delay_ms = 500;
    // The height from which the window shows its full layout: the left panel all of its
    // content, the console Theme::console_rows rows. The window opens at it where the screen
    // has room.
    int natural_height() const;
    // Sizes the window for a screen's free area, in logical pixels, and places it inside.
    void fit_into(const QRect& area);
    // Whether the window is lower than natural_height(), and so packed tighter.
    bool compact() const { return compact_; }

    // While the node stops: after this long Stop counts the time, after that it offers Force
    // stop. Tests shorten them.
    static constexpr int stop_counter_after_ms = 5000;
    static constexpr int force_stop_after_ms = 30000;
    void set_stop_times(int counter_after_ms, int force_after_ms);
    WindowState state() const { return state_; }

    // The window's own texts, shown and read exactly so.
    static const QString close_waits_text;
    static const QString killed_text;

public slots:
    void append_log(const QString& message, const QString& level);
    void append_log_batch(const LogBatch& lines);
    void update_status_info(const StatusSnapshot& status);
    void update_peers_list(const PeerList& peers);
    void update_button_state(const QString& status);
    void clear_data();
    void start_node();
    void stop_node();
    // Stop's press once it offers Force stop: asks first.
    void ask_force_stop();
    // Shows the settings dialog, the window's one, made at the first call; raises it when it
    // is already open. The header's Settings button calls it.
    void open_settings();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QHBoxLayout* build_header();
    QFrame* build_left_panel();
    QPushButton* build_button(const QString& caption, const QString& name);
    QFrame* build_right_panel();
    void set_up_access();
    void fit_to_screen();
    int measure_natural_height();
    void set_compact(bool compact);
    void draw_logo();
    void apply_state(WindowState state);
    void tick_stop();
    void show_notice(const QString& text, const Theme::Color& color);
    QString blocks_text(const StatusSnapshot& status) const;

    QLabel* logo_label = nullptr;
    QPixmap logo_image_;
    QLabel* network_label_ = nullptr;
    QWidget* cards_strip_ = nullptr; // holds the cards while the window is compact
    QHBoxLayout* panels_ = nullptr;
    QFrame* left_panel_ = nullptr;
    QFrame* right_panel_ = nullptr;
    QVBoxLayout* left_column_ = nullptr;
    QVector<Card*> cards_; // one for each row of the card table, in its order
    ConsoleOutput* console = nullptr;
    QPushButton* connect_btn = nullptr;
    QPushButton* disconnect_btn = nullptr;
    QPushButton* settings_btn_ = nullptr; // in the header
    QPointer<SettingsDialog> settings_dialog_;
    PeersTable* peers_view_ = nullptr;
    int natural_height_ = 0;
    int full_console_height_ = 0; // the console's height at natural_height_
    bool compact_ = false;
    // Closing waits for the node: set by a close while it runs or shuts down.
    bool close_when_stopped_ = false;
    bool told_close_waits_ = false; // the console says so once per shutdown
    bool session_ending_ = false;
    WindowState state_ = WindowState::Idle;
    QString start_step_; // the node's step while it starts
    int start_percent_ = -1;
    QLabel* peers_placeholder_ = nullptr;
    QLabel* notice_ = nullptr; // beside the peers table, hidden while it has nothing to say
    QElapsedTimer stop_clock_; // since the stop began
    QTimer stop_tick_;         // Stop's count, once a second
    int counter_after_ms_ = stop_counter_after_ms;
    int force_after_ms_ = force_stop_after_ms;
    QPointer<QMessageBox> force_dialog_;
    QElapsedTimer sync_clock_; // the time base of the sync estimate
    SyncEstimate estimate_;
    std::unique_ptr<SessionEndGuard> session_guard_;
    std::unique_ptr<Settings> settings_;
    TrayControl* tray_ = nullptr; // a child of the window
    // Created last so that its signals only ever meet a finished window.
    std::unique_ptr<DaemonWorker> worker;
};
