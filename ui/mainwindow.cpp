#include "ui/mainwindow.h"

#include "base/resourcepath.h"
#include "ui/accessibility.h"
#include "ui/card.h"
#include "ui/consoleoutput.h"
#include "ui/focusring.h"
#include "ui/peerstable.h"
#include "ui/sessionendguard.h"
#include "ui/settings.h"
#include "ui/settingsdialog.h"
#include "ui/statuscard.h"
#include "ui/synccard.h"
#include "ui/theme.h"
#include "ui/traycontrol.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

const QString kDash = QStringLiteral("—");
// A layout given these takes its margins from the style again.
const QMargins kToolkitMargins(-1, -1, -1, -1);
const QString kStopCaption = QStringLiteral("– Stop Node");
const QString kForceCaption = QStringLiteral("Force stop");

QString grouped(int value) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value);
}

// One card of the network status panel.
struct CardRow {
    const char* name;  // its object name
    const char* title; // shown on a value card; on every card its name for a screen reader
    // A value card's text for a status. The sync card has none: it shows the sync state.
    QString (*text)(const StatusSnapshot& status);
};

// The cards in the order they show. A new card is a row here and its value in the status.
const CardRow kCards[] = {
    {"block_card", "Current Block",
     [](const StatusSnapshot& s) { return s.block > 0 ? grouped(s.block) : kDash; }},
    {"peers_card", "Connected Peers",
     // Nothing is known of a run's peers before the node's first answer.
     [](const StatusSnapshot& s) {
         return s.peers_known && s.peers >= 0 ? QString::number(s.peers) : kDash;
     }},
    {"sync_card", "Sync Status", nullptr},
};

Card* make_card(const CardRow& row) {
    const QString title = QString::fromUtf8(row.title);
    Card* card = row.text ? static_cast<Card*>(new StatusCard(title)) : new SyncCard(title);
    card->setObjectName(QLatin1String(row.name));
    return card;
}

} // namespace

const QString MainWindow::close_waits_text =
    QStringLiteral("The window will close when the node has stopped.");
const QString MainWindow::killed_text = QStringLiteral(
    "⚠️ The node was killed. It may need to recover its database at its next start.");

MainWindow::MainWindow(DaemonWorker::Timing timing, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Quarnel Node"));
    setMinimumSize(800, 600);
    resize(1000, 650);
    setStyleSheet(Theme::window_style());

    const QString icon_path = resource_path(QStringLiteral("favicon.ico"));
    if (QFileInfo::exists(icon_path))
        setWindowIcon(QIcon(icon_path));

    // On a screen smaller than the window's least size the whole window scrolls, rather than
    // one panel inside another.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("window_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(Theme::window_scroll_style());
    scroll->viewport()->setAutoFillBackground(false);
    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("central"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addLayout(build_header());

    cards_strip_ = new QWidget;
    cards_strip_->setObjectName(QStringLiteral("cards_strip"));
    auto* strip = new QHBoxLayout(cards_strip_);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(16);
    cards_strip_->hide(); // hidden, it takes neither height nor spacing
    layout->addWidget(cards_strip_);

    panels_ = new QHBoxLayout;
    panels_->setSpacing(16);
    left_panel_ = build_left_panel();
    right_panel_ = build_right_panel();
    panels_->addWidget(left_panel_);
    panels_->addWidget(right_panel_);
    layout->addLayout(panels_);

    QLabel* footer =
        Theme::make_label(QStringLiteral("Quarnel • Full Node"), "footer_label", Theme::footer());
    footer->setAlignment(Qt::AlignCenter);
    footer->setFixedHeight(20);
    layout->addWidget(footer);
    scroll->setWidget(central);
    central->setAutoFillBackground(false); // setWidget turned it on
    for (QScrollBar* bar : {scroll->verticalScrollBar(), scroll->horizontalScrollBar()})
        bar->setStyleSheet(Theme::scroll_bar_style());
    setCentralWidget(scroll);
    set_up_access();
    fit_to_screen();

    worker = std::make_unique<DaemonWorker>(timing);
    DaemonWorker* w = worker.get();
    connect(w, &DaemonWorker::log_message, this, &MainWindow::append_log);
    connect(w, &DaemonWorker::log_batch, this, &MainWindow::append_log_batch);
    connect(w, &DaemonWorker::status_update, this, &MainWindow::update_status_info);
    connect(w, &DaemonWorker::peers_update, this, &MainWindow::update_peers_list);
    connect(w, &DaemonWorker::status_changed, this, &MainWindow::update_button_state);
    connect(w, &DaemonWorker::cleared, this, &MainWindow::clear_data);

    // The session's end waits for the node and never asks: no Force stop question then.
    session_guard_ = std::make_unique<SessionEndGuard>(this, [this] {
        if (worker->running())
            stop_node();
        if (!worker->stopping())
            return false;
        session_ending_ = true;
        close_when_stopped_ = true;
        return true;
    });

    stop_tick_.setSingleShot(true);
    stop_tick_.setTimerType(Qt::PreciseTimer);
    connect(&stop_tick_, &QTimer::timeout, this, &MainWindow::tick_stop);
    apply_state(WindowState::Idle);

    settings_ = std::make_unique<Settings>();
    if (!settings_->problem().isEmpty())
        append_log(settings_->problem(), QStringLiteral("error"));
    tray_ = new TrayControl(*this, *settings_, *worker, connect_btn, disconnect_btn);
    tray_->show_state(state_);
    connect(tray_, &TrayControl::settings_requested, this, &MainWindow::open_settings);
    // Once the window is up, by the same path as the Start button.
    if (settings_->start_node_on_open())
        QTimer::singleShot(0, this, [this] {
            if (state_ == WindowState::Idle)
                start_node();
        });
}

// A node still running here was not waited for (the program is ending without a close): the
// supervisor asks it to stop and waits a bounded time.
MainWindow::~MainWindow() {
    // The dialog holds the settings, which go before the window's children do.
    delete settings_dialog_;
    // The stop's report must not reach widgets that are half torn down.
    worker->disconnect(this);
    worker.reset();
}

QHBoxLayout* MainWindow::build_header() {
    auto* header = new QHBoxLayout;
    header->setAlignment(Qt::AlignLeft);

    logo_label = new QLabel;
    logo_label->setObjectName(QStringLiteral("logo_label"));
    const QString logo_path = resource_path(QStringLiteral("images/qnllogo.png"));
    if (QFileInfo::exists(logo_path)) {
        logo_image_ = QPixmap(logo_path);
        draw_logo(); // now, so that the window's first measure sees it
    } else {
        const Theme::LabelLook look = Theme::logo_fallback();
        logo_label->setText(QStringLiteral("Q"));
        logo_label->setFont(look.font);
        logo_label->setStyleSheet(look.sheet);
    }
    header->addWidget(logo_label);
    header->addWidget(
        Theme::make_label(QStringLiteral("Quarnel Node"), "app_title", Theme::app_title()));
    header->addStretch();

    // The word rather than a gear: it needs no glyph that a font may lack, and it is what a
    // screen reader says.
    settings_btn_ = new QPushButton(QStringLiteral("Settings…"));
    settings_btn_->setObjectName(QStringLiteral("settings_btn"));
    settings_btn_->setAccessibleName(QStringLiteral("Settings…"));
    settings_btn_->setFont(Theme::header_button_font());
    settings_btn_->setFixedHeight(Theme::header_button_height);
    settings_btn_->setCursor(Qt::PointingHandCursor);
    settings_btn_->setStyleSheet(Theme::header_button_style());
    connect(settings_btn_, &QPushButton::clicked, this, &MainWindow::open_settings);
    header->addWidget(settings_btn_, 0, Qt::AlignVCenter);
    return header;
}

QFrame* MainWindow::build_left_panel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("panel"));
    panel->setMinimumWidth(380);
    panel->setStyleSheet(Theme::panel_style());
    auto* layout = new QVBoxLayout(panel);
    layout->setSpacing(16);

    left_column_ = layout;
    network_label_ = Theme::make_label(QStringLiteral("Network Status"), "network_label",
                                       Theme::section_title());
    layout->addWidget(network_label_);
    for (const CardRow& row : kCards) {
        cards_.append(make_card(row));
        layout->addWidget(cards_.back());
    }

    layout->addWidget(
        Theme::make_label(QStringLiteral("Node Console"), "console_label", Theme::console_title()));
    console = new ConsoleOutput;
    console->setObjectName(QStringLiteral("console"));
    console->setMinimumHeight(180);
    layout->addWidget(console, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    connect_btn = build_button(QString::fromUtf8(look_of(WindowState::Idle).start_caption),
                               QStringLiteral("connect_btn"));
    disconnect_btn = build_button(kStopCaption, QStringLiteral("disconnect_btn"));
    connect(connect_btn, &QPushButton::clicked, this, &MainWindow::start_node);
    connect(disconnect_btn, &QPushButton::clicked, this, &MainWindow::stop_node);
    disconnect_btn->setEnabled(false);
    buttons->addWidget(connect_btn);
    buttons->addWidget(disconnect_btn);
    layout->addLayout(buttons);
    return panel;
}

QPushButton* MainWindow::build_button(const QString& caption, const QString& name) {
    auto* button = new QPushButton(caption);
    button->setObjectName(name);
    button->setFont(Theme::button_font());
    button->setFixedHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(Theme::button_style());
    return button;
}

QFrame* MainWindow::build_right_panel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("panel"));
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    panel->setStyleSheet(Theme::panel_style());
    auto* layout = new QVBoxLayout(panel);
    layout->setSpacing(12);

    layout->addWidget(
        Theme::make_label(QStringLiteral("Peers Details"), "peers_label", Theme::section_title()));

    // The column titles stand in the table, with the list's gap below them.
    peers_view_ = new PeersTable;
    peers_view_->setObjectName(QStringLiteral("peers_view"));
    peers_view_->setStyleSheet(Theme::peers_table_style());
    layout->addWidget(peers_view_);
    // What the empty table says: why it is empty, as the window's state has it.
    peers_placeholder_ = Theme::make_label(QStringLiteral("No active peers"), "peers_placeholder",
                                           Theme::peers_placeholder(), panel);
    peers_placeholder_->setAlignment(Qt::AlignCenter);
    peers_view_->set_placeholder(peers_placeholder_);

    notice_ = new QLabel(panel);
    notice_->setObjectName(QStringLiteral("notice_label"));
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWordWrap(true);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->hide(); // hidden, it takes no height from the table
    layout->addWidget(notice_);
    return panel;
}

// For a screen reader: names where a widget shows no text of its own. For the keyboard: Tab
// goes round Start, Stop and the peers table; Enter presses a button as Space does; the
// ring shows where the focus is. The console is read with the mouse or a screen reader.
void MainWindow::set_up_access() {
    logo_label->setAccessibleName(QStringLiteral("Quarnel Node logo"));
    console->setAccessibleName(QStringLiteral("Node console"));
    peers_view_->setAccessibleName(QStringLiteral("Peers"));

    findChild<QScrollArea*>(QStringLiteral("window_scroll"))->setFocusPolicy(Qt::NoFocus);
    console->setFocusPolicy(Qt::ClickFocus);
    for (QPushButton* button : {connect_btn, disconnect_btn, settings_btn_})
        button->setAutoDefault(true); // Enter clicks it; the sheets draw no default frame
    // Start first, as the window opens with it focused, then round to the header's Settings.
    setTabOrder(connect_btn, disconnect_btn);
    setTabOrder(disconnect_btn, peers_view_);
    setTabOrder(peers_view_, settings_btn_);
    setTabOrder(settings_btn_, connect_btn);
    connect_btn->setFocus(); // the header's button, made first, would otherwise take it
    new FocusRing(this);
}

// The usual width, and the height at which the left panel shows all of its content and the
// console its rows: at the usual 650 the cards push the console out of view.
void MainWindow::fit_to_screen() {
    create(); // the decorations are known once the native window exists
    natural_height_ = measure_natural_height();
    // Moved to a screen of another scale, the logo is drawn again for its pixels.
    connect(windowHandle(), &QWindow::screenChanged, this, &MainWindow::draw_logo);
    resize(size().expandedTo(QSize(width(), natural_height_)));
    if (const QScreen* where = screen())
        fit_into(where->availableGeometry());
}

// Never more than the area has room for, decorations included, and placed wholly inside it.
void MainWindow::fit_into(const QRect& area) {
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // At a fractional scale the decorations come rounded to logical pixels: one more is kept
    // in reserve on each axis, so that rounding cannot push the frame off the screen.
    const int reserve = devicePixelRatioF() == qRound(devicePixelRatioF()) ? 0 : 1;
    const QSize decorations(frame.left() + frame.right() + reserve,
                            frame.top() + frame.bottom() + reserve);
    const QSize room = area.size() - decorations;
    setMinimumSize(QSize(800, 600).boundedTo(room));
    resize(QSize(1000, qMax(650, natural_height_)).boundedTo(room));
    const QSize outer = size() + decorations;
    move(area.x() + (area.width() - outer.width()) / 2,
         area.y() + (area.height() - outer.height()) / 2);
}

// Measured once, before the window is first laid out, while no layout has cached a hint.
// The full layout takes over where it gives the console the rows the compact one stops at:
// so growing the window never shrinks the console.
int MainWindow::measure_natural_height() {
    const int least =
        static_cast<QScrollArea*>(centralWidget())->widget()->minimumSizeHint().height();
    full_console_height_ =
        qMax(console->minimumHeight(), console->height_for_rows(Theme::console_rows));
    return least + full_console_height_ - console->minimumHeight();
}

int MainWindow::natural_height() const {
    return natural_height_;
}

// Below its natural height the window keeps the console in view: the cards leave the left
// panel for a row of their own under the header, with less padding, and the console may
// shrink below its usual minimum. The panels give up their inner margins, the buttons some
// padding and the left panel its minimum width, so that at 800 px the address column holds
// a whole IPv4 address with its port.
void MainWindow::set_compact(bool compact) {
    if (compact == compact_)
        return;
    compact_ = compact;
    // Side by side the cards share the strip's width evenly, each no narrower than what it
    // shows: so any number of them fits where their texts do.
    auto* strip = static_cast<QHBoxLayout*>(cards_strip_->layout());
    int index = left_column_->indexOf(network_label_) + 1;
    for (Card* card : cards_) {
        card->set_compact(compact);
        if (compact)
            strip->addWidget(card, 1);
        else
            left_column_->insertWidget(index++, card);
    }
    cards_strip_->setVisible(compact);
    network_label_->setVisible(!compact);

    console->setMinimumHeight(compact ? 0 : 180);
    // Higher than that the compact console would be higher than the full one it turns into;
    // the room below it stays empty.
    console->setMaximumHeight(compact ? full_console_height_ : QWIDGETSIZE_MAX);
    if (compact)
        left_column_->addSpacerItem(
            new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    else
        delete left_column_->takeAt(left_column_->count() - 1);
    left_panel_->setMinimumWidth(compact ? 0 : 380);
    for (QFrame* panel : {left_panel_, right_panel_})
        panel->layout()->setContentsMargins(compact ? QMargins() : kToolkitMargins);
    // The left panel shares the width rather than leaving all of it to the peers.
    panels_->setStretch(0, compact ? 2 : 0);
    panels_->setStretch(1, compact ? 3 : 0);
    const QFontMetrics ip_metrics(Theme::peer_ip().font);
    peers_view_->set_address_room(
        compact ? ip_metrics.horizontalAdvance(QStringLiteral("255.255.255.255:65535")) : 0);
    for (QPushButton* button : {connect_btn, disconnect_btn})
        button->setStyleSheet(Theme::button_style(compact));
    // A resize reaches the window's scroll area before this, so it fitted its content to the
    // layout that was: it fits it again to this one, or a wider minimum would stay behind.
    QEvent refit(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(centralWidget(), &refit);
    // A reader drops the heading the panel no longer holds.
    QAccessibleEvent reorder(left_panel_, QAccessible::ObjectReorder);
    Accessibility::notify(&reorder);
}

// Drawn for the screen's own pixels, so that it stays sharp at any scaling.
void MainWindow::draw_logo() {
    if (logo_image_.isNull())
        return;
    const qreal ratio = devicePixelRatioF();
    QPixmap logo =
        logo_image_.scaled(QSize(40, 40) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    logo.setDevicePixelRatio(ratio);
    logo_label->setPixmap(logo);
}

void MainWindow::append_log(const QString& message, const QString& level) {
    console->append_message(message, Theme::level_color(level_from_name(level)).name());
}

void MainWindow::append_log_batch(const LogBatch& lines) {
    QVector<ConsoleLine> colored;
    colored.reserve(lines.size());
    for (const LogLine& line : lines)
        colored.append(ConsoleLine{line.text, Theme::level_color(line.level).color()});
    console->append_messages(colored);
}

// Only a live node's statuses show: one that stops keeps its last values, dimmed, and a late
// answer after the stop fills nothing again.
void MainWindow::update_status_info(const StatusSnapshot& status) {
    const StateLook& look = look_of(state_);
    if (look.cards != CardsLook::Live)
        return;
    tray_->show_status(status);
    for (int i = 0; i < cards_.size(); ++i)
        if (kCards[i].text)
            static_cast<StatusCard*>(cards_[i])->set_value(kCards[i].text(status));
    auto* sync = findChild<SyncCard*>(QStringLiteral("sync_card"));
    if (look.sync == SyncLook::Starting) {
        // Only the node's answer ends its steps; a status of the log taken before the step
        // was known carries none.
        if (!status.step.isEmpty()) {
            start_step_ = status.step;
            start_percent_ = status.step_percent;
        }
        sync->set_starting(start_step_, start_percent_);
        return;
    }
    QString left;
    if (!status.synced() && status.headers > 0) {
        estimate_.add(sync_clock_.elapsed(), status.block, status.headers);
        left = estimate_.left();
    }
    sync->set_sync(status.synced(), status.progress, left, blocks_text(status));
}

// "812,320 of 812,790 blocks"; the blocks alone before the node has told its headers.
QString MainWindow::blocks_text(const StatusSnapshot& status) const {
    if (status.block <= 0)
        return QString();
    if (status.headers <= 0)
        return QStringLiteral("%1 blocks").arg(grouped(status.block));
    // The log may tell a block before the next answer tells its header.
    return QStringLiteral("%1 of %2 blocks")
        .arg(grouped(status.block), grouped(std::max(status.block, status.headers)));
}

void MainWindow::update_peers_list(const PeerList& peers) {
    if (look_of(state_).table)
        return; // the table says why it is empty
    // The view keeps its rows and shows the new list in them: only what is on screen changes.
    peers_view_->set_peers(peers);
}

void MainWindow::update_button_state(const QString& status) {
    apply_state(window_state(state_from_name(status)));
    if (state_ != WindowState::Stopped)
        return;
    session_guard_->release();
    told_close_waits_ = false;
    if (!close_when_stopped_)
        return;
    // A node killed while the window waited to close: the window stays, so that the warning
    // is seen, and closes at the next close. The session's end does not wait for that.
    const bool session_ending = std::exchange(session_ending_, false);
    if (worker->last_run_killed() && !session_ending) {
        close_when_stopped_ = false;
        show_notice(killed_text, Theme::level_error);
        return;
    }
    // After the report's cleared, which follows this status.
    QTimer::singleShot(0, this, &QWidget::close);
}

// Everything a state shows, from its row of the state table.
void MainWindow::apply_state(WindowState state) {
    const bool was_stopping = state_ == WindowState::Stopping;
    state_ = state;
    if (tray_)
        tray_->show_state(state);
    const StateLook& look = look_of(state);
    setWindowTitle(QString::fromUtf8(look.title));
    connect_btn->setText(QString::fromUtf8(look.start_caption));
    connect_btn->setEnabled(look.start_enabled);
    disconnect_btn->setEnabled(look.stop_enabled);

    for (Card* card : cards_) {
        if (look.cards == CardsLook::Idle)
            card->set_idle();
        else
            card->set_dimmed(look.cards == CardsLook::Dimmed);
    }
    auto* sync = findChild<SyncCard*>(QStringLiteral("sync_card"));
    switch (look.sync) {
    case SyncLook::Idle:
        sync->set_idle();
        break;
    case SyncLook::Starting:
        sync->set_starting(start_step_, start_percent_);
        break;
    case SyncLook::Stopping:
        sync->set_stopping();
        break;
    case SyncLook::Live:
        break; // the status that comes with this state fills it
    }

    if (look.table) {
        peers_placeholder_->setText(QString::fromUtf8(look.table));
        peers_view_->set_peers({});
    } else {
        peers_placeholder_->setText(QStringLiteral("No active peers"));
    }

    if (state == WindowState::Stopping && !was_stopping) {
        stop_clock_.start();
        tick_stop();
    } else if (state != WindowState::Stopping) {
        stop_tick_.stop();
        disconnect_btn->setText(kStopCaption);
        if (force_dialog_)
            force_dialog_->reject(); // the node has ended, or runs again: nothing to force
    }
}

// Stop while the node stops: its caption for the first seconds, then the time it has taken,
// "◐ Stopping… 0:05", then Force stop.
void MainWindow::tick_stop() {
    const qint64 ms = stop_clock_.elapsed();
    if (ms >= force_after_ms_) {
        disconnect_btn->setText(kForceCaption);
        disconnect_btn->setEnabled(true);
        return;
    }
    if (ms >= counter_after_ms_) {
        const qint64 s = ms / 1000;
        disconnect_btn->setText(
            QStringLiteral("◐ Stopping… %1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0')));
    }
    // At the next whole second, or when Force stop is due if that is sooner.
    const qint64 next = std::min<qint64>((ms / 1000 + 1) * 1000, force_after_ms_);
    const qint64 counter = counter_after_ms_ > ms ? counter_after_ms_ : next;
    stop_tick_.start(static_cast<int>(std::max<qint64>(1, std::min(next, counter) - ms)));
}

void MainWindow::set_stop_times(int counter_after_ms, int force_after_ms) {
    counter_after_ms_ = counter_after_ms;
    force_after_ms_ = force_after_ms;
}

// A kill may cost the node a long recovery, so it is asked for, and the question says so.
void MainWindow::ask_force_stop() {
    if (state_ != WindowState::Stopping || force_dialog_)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Force stop"),
                                QStringLiteral("Kill the node now?"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("force_stop_dialog"));
    box->setInformativeText(QStringLiteral(
        "The node will be killed. It may need to recover its database at its next start."));
    QPushButton* kill = box->addButton(kForceCaption, QMessageBox::DestructiveRole);
    kill->setObjectName(QStringLiteral("force_stop_confirm"));
    QPushButton* wait = box->addButton(QStringLiteral("Keep waiting"), QMessageBox::RejectRole);
    wait->setObjectName(QStringLiteral("force_stop_refuse"));
    box->setDefaultButton(wait);
    box->setEscapeButton(wait);
    box->setStyleSheet(Theme::dialog_style());
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, kill](QAbstractButton* button) {
        if (button == kill && state_ == WindowState::Stopping)
            worker->force_stop();
    });
    force_dialog_ = box;
    box->open();
}

void MainWindow::open_settings() {
    if (!settings_dialog_) {
        settings_dialog_ = new SettingsDialog(*settings_, this);
        connect(settings_dialog_, &SettingsDialog::failed, this,
                [this](const QString& line) { append_log(line, QStringLiteral("error")); });
    }
    settings_dialog_->show();
    settings_dialog_->raise();
    settings_dialog_->activateWindow();
}

void MainWindow::show_notice(const QString& text, const Theme::Color& color) {
    const Theme::LabelLook look = Theme::notice(color);
    notice_->setFont(look.font);
    notice_->setStyleSheet(look.sheet);
    notice_->setText(text);
    notice_->setAccessibleName(text);
    notice_->setVisible(!text.isEmpty());
}

// Nothing runs any more: the cards look as before the first start.
void MainWindow::clear_data() {
    for (Card* card : cards_)
        card->set_idle();
    peers_view_->set_peers({});
}

void MainWindow::start_node() {
    const WindowState before = state_;
    show_notice(QString(), Theme::stopping);
    start_step_.clear();
    start_percent_ = -1;
    estimate_.forget();
    sync_clock_.start();
    apply_state(WindowState::Starting);
    console->append_message(QStringLiteral("=== Starting Quarnel Node ==="),
                            Theme::start_banner.name());
    worker->start_daemon();
    // A failed start sends no status, so nothing else would give the look back.
    if (!worker->running() && state_ == WindowState::Starting)
        apply_state(before);
}

void MainWindow::stop_node() {
    if (state_ == WindowState::Stopping) {
        ask_force_stop(); // Stop offers nothing else while the node stops
        return;
    }
    console->append_message(QStringLiteral("Stopping node..."), Theme::stopping.name());
    worker->stop_daemon();
    // A node started again within the half second keeps its Stop button.
    QTimer::singleShot(stop_button_delay_ms, this, [this] {
        if (!worker->running())
            disconnect_btn->setEnabled(false);
    });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    set_compact(natural_height_ > 0 && height() < natural_height_);
    QMainWindow::resizeEvent(event);
}

// The window stays until the node has ended, then closes by itself; it never leaves a node
// behind that is still flushing its database.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (tray_->hide_on_close(close_when_stopped_)) {
        event->ignore();
        return;
    }
    if (worker->running()) {
        stop_node();
        show_notice(close_waits_text, Theme::stopping);
    } else if (worker->stopping()) {
        show_notice(close_waits_text, Theme::stopping);
        if (!std::exchange(told_close_waits_, true))
            console->append_message(
                QStringLiteral("The window will close when the node has stopped."),
                Theme::stopping.name());
    } else {
        close_when_stopped_ = false;
        event->accept();
        return;
    }
    close_when_stopped_ = true;
    event->ignore();
}
