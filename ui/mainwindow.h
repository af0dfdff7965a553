#pragma once

#include "base/nodetypes.h"
#include "run/daemonworker.h"

#include <QMainWindow>
#include <QMargins>
#include <QPixmap>
#include <QString>
#include <QVector>
#include <memory>

class Card;
class ConsoleOutput;
class PeersTable;
class QCloseEvent;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QResizeEvent;
class QVBoxLayout;
class QWidget;
class SessionEndGuard;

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

public slots:
    void append_log(const QString& message, const QString& level);
    void append_log_batch(const LogBatch& lines);
    void update_status_info(const StatusSnapshot& status);
    void update_peers_list(const PeerList& peers);
    void update_button_state(const QString& status);
    void clear_data();
    void start_node();
    void stop_node();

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
    PeersTable* peers_view_ = nullptr;
    int natural_height_ = 0;
    int full_console_height_ = 0; // the console's height at natural_height_
    bool compact_ = false;
    // Closing waits for the node: set by a close while it runs or shuts down.
    bool close_when_stopped_ = false;
    bool told_close_waits_ = false; // the console says so once per shutdown
    std::unique_ptr<SessionEndGuard> session_guard_;
    // Created last so that its signals only ever meet a finished window.
    std::unique_ptr<DaemonWorker> worker;
};
