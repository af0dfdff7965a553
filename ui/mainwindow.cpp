#include "ui/mainwindow.h"

#include "node/resourcepath.h"
#include "ui/consoleoutput.h"
#include "ui/peeritem.h"
#include "ui/statuscard.h"
#include "ui/synccard.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kDash = QStringLiteral("—");
const QString kStartCaption = QStringLiteral("+ Start Node");
const QString kStartingCaption = QStringLiteral("◐ Starting…");

// Each frame rule names its own widget: a bare QFrame rule would also reach every label and
// frame inside and give them its padding and border, crushing the layout.
const char* const kPanelStyle = "QFrame#panel { background-color: rgba(15, 15, 15, 0.7); "
                                "border-radius: 12px; border: 1px solid rgba(255, 255, 255, 0.1); "
                                "padding: 16px; }";

const char* const kButtonStyle =
    "QPushButton { background-color: rgba(255, 255, 255, 0.08); color: #FFFFFF; "
    "border: 1px solid rgba(255, 255, 255, 0.25); border-radius: 8px; padding: 0 20px; }"
    "QPushButton:hover { background-color: rgba(255, 255, 255, 0.15); "
    "border: 1px solid rgba(255, 255, 255, 0.4); }"
    "QPushButton:disabled { background-color: rgba(255, 255, 255, 0.04); color: #888888; "
    "border: 1px solid rgba(255, 255, 255, 0.25); }";

const char* const kScrollStyle =
    "QScrollArea { border: none; background: transparent; }"
    "QScrollBar:vertical { background: rgba(30,30,30,0.5); width: 8px; border-radius: 4px; }"
    "QScrollBar::handle:vertical { background: rgba(100,100,100,0.7); border-radius: 4px; "
    "min-height: 20px; }";

QLabel* make_label(const QString& text, int point_size, int weight, const QString& style) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(QFont(QStringLiteral("Segoe UI"), point_size, weight));
    label->setStyleSheet(style);
    return label;
}

QString level_color(const QString& level) {
    if (level == QLatin1String("error"))
        return QStringLiteral("#FF6B6B");
    if (level == QLatin1String("info"))
        return QStringLiteral("#4ADE80");
    return QStringLiteral("#A0A0A0");
}

QString grouped(int value) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value);
}

} // namespace

MainWindow::MainWindow(DaemonWorker::Timing timing, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Quarnel Node"));
    setMinimumSize(800, 600);
    resize(1000, 650);
    setStyleSheet(QStringLiteral("QMainWindow { background-color: #0A0A0A; }"));

    const QString icon_path = resource_path(QStringLiteral("favicon.ico"));
    if (QFileInfo::exists(icon_path))
        setWindowIcon(QIcon(icon_path));

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addLayout(build_header());

    auto* panels = new QHBoxLayout;
    panels->setSpacing(16);
    panels->addWidget(build_left_panel());
    panels->addWidget(build_right_panel());
    layout->addLayout(panels);

    auto* footer = make_label(QStringLiteral("Quarnel • Full Node"), 8, QFont::Normal,
                              QStringLiteral("color: #777777;"));
    footer->setAlignment(Qt::AlignCenter);
    footer->setFixedHeight(20);
    layout->addWidget(footer);
    setCentralWidget(central);
    // Where the content needs more room than the usual size, the window opens larger
    // rather than drawing the buttons over the console.
    setMinimumSize(minimumSize().expandedTo(minimumSizeHint()));
    resize(size().expandedTo(minimumSizeHint()));

    worker = std::make_unique<DaemonWorker>(timing);
    DaemonWorker* w = worker.get();
    connect(w, &DaemonWorker::log_message, this, &MainWindow::append_log);
    connect(w, &DaemonWorker::log_batch, this, &MainWindow::append_log_batch);
    connect(w, &DaemonWorker::status_update, this, &MainWindow::update_status_info);
    connect(w, &DaemonWorker::peers_update, this, &MainWindow::update_peers_list);
    connect(w, &DaemonWorker::status_changed, this, &MainWindow::update_button_state);
    connect(w, &DaemonWorker::cleared, this, &MainWindow::clear_data);
}

MainWindow::~MainWindow() {
    // The stop's report must not reach widgets that are half torn down.
    worker->disconnect(this);
    if (worker->running())
        worker->stop_daemon();
    worker.reset();
}

QHBoxLayout* MainWindow::build_header() {
    auto* header = new QHBoxLayout;
    header->setAlignment(Qt::AlignLeft);

    logo_label = new QLabel;
    logo_label->setObjectName(QStringLiteral("logo_label"));
    const QString logo_path = resource_path(QStringLiteral("images/qnllogo.png"));
    if (QFileInfo::exists(logo_path)) {
        logo_label->setPixmap(
            QPixmap(logo_path).scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        logo_label->setText(QStringLiteral("Q"));
        logo_label->setFont(QFont(QStringLiteral("Segoe UI"), 14, QFont::Bold));
        logo_label->setStyleSheet(
            QStringLiteral("color: #0D9488; background-color: rgba(255, 255, 255, 0.05); "
                           "border-radius: 20px; padding: 8px; min-width: 40px; "
                           "min-height: 40px; text-align: center;"));
    }
    header->addWidget(logo_label);
    header->addWidget(make_label(QStringLiteral("Quarnel Node"), 16, QFont::DemiBold,
                                 QStringLiteral("color: #FFFFFF; margin-left: 12px;")));
    header->addStretch();
    return header;
}

QFrame* MainWindow::build_left_panel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("panel"));
    panel->setMinimumWidth(380);
    panel->setStyleSheet(QLatin1String(kPanelStyle));
    auto* layout = new QVBoxLayout(panel);
    layout->setSpacing(16);

    layout->addWidget(make_label(QStringLiteral("Network Status"), 12, QFont::DemiBold,
                                 QStringLiteral("color: #FFFFFF;")));
    block_card = new StatusCard(QStringLiteral("Current Block"));
    block_card->setObjectName(QStringLiteral("block_card"));
    peers_card = new StatusCard(QStringLiteral("Connected Peers"));
    peers_card->setObjectName(QStringLiteral("peers_card"));
    sync_card = new SyncCard;
    sync_card->setObjectName(QStringLiteral("sync_card"));
    layout->addWidget(block_card);
    layout->addWidget(peers_card);
    layout->addWidget(sync_card);

    layout->addWidget(make_label(QStringLiteral("Node Console"), 11, QFont::DemiBold,
                                 QStringLiteral("color: #FFFFFF; margin-top: 8px;")));
    console = new ConsoleOutput;
    console->setObjectName(QStringLiteral("console"));
    console->setMinimumHeight(180);
    layout->addWidget(console);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    connect_btn = build_button(kStartCaption, QStringLiteral("connect_btn"));
    disconnect_btn = build_button(QStringLiteral("– Stop Node"), QStringLiteral("disconnect_btn"));
    connect(connect_btn, &QPushButton::clicked, this, &MainWindow::start_node);
    connect(disconnect_btn, &QPushButton::clicked, this, &MainWindow::stop_node);
    disconnect_btn->setEnabled(false);
    buttons->addWidget(connect_btn);
    buttons->addWidget(disconnect_btn);
    layout->addLayout(buttons);
    return panel;
}

QFrame* MainWindow::build_right_panel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("panel"));
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    panel->setStyleSheet(QLatin1String(kPanelStyle));
    auto* layout = new QVBoxLayout(panel);
    layout->setSpacing(12);

    layout->addWidget(make_label(QStringLiteral("Peers Details"), 12, QFont::DemiBold,
                                 QStringLiteral("color: #FFFFFF;")));
    layout->addWidget(build_peers_header());

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QLatin1String(kScrollStyle));
    // The rows sit on the panel's own background.
    scroll->viewport()->setAutoFillBackground(false);
    peers_container = new QWidget;
    peers_container->setObjectName(QStringLiteral("peers_container"));
    peers_list = new QVBoxLayout(peers_container);
    peers_list->setContentsMargins(0, 0, 0, 0);
    peers_list->setSpacing(4);
    scroll->setWidget(peers_container);
    peers_container->setAutoFillBackground(false); // setWidget turned it on
    layout->addWidget(scroll);
    return panel;
}

QFrame* MainWindow::build_peers_header() {
    auto* header = new QFrame;
    header->setFixedHeight(24);
    header->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(8, 0, 8, 0);
    grid->setHorizontalSpacing(10);

    const QString style = QStringLiteral("color: #A0A0A0;");
    const struct {
        const char* text;
        int width;
    } columns[] = {{"Dir", 20}, {"IP Address", 0}, {"Ver", 150}, {"Up", 50}};
    int column = 0;
    for (const auto& c : columns) {
        QLabel* label = make_label(QString::fromLatin1(c.text), 9, QFont::DemiBold, style);
        if (c.width > 0)
            label->setFixedWidth(c.width);
        grid->addWidget(label, 0, column++);
    }
    return header;
}

QPushButton* MainWindow::build_button(const QString& caption, const QString& name) {
    auto* button = new QPushButton(caption);
    button->setObjectName(name);
    button->setFont(QFont(QStringLiteral("Segoe UI"), 11, QFont::DemiBold));
    button->setFixedHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QLatin1String(kButtonStyle));
    return button;
}

void MainWindow::append_log(const QString& message, const QString& level) {
    console->append_message(message, level_color(level));
}

void MainWindow::append_log_batch(const LogBatch& lines) {
    QVector<ConsoleLine> colored;
    colored.reserve(lines.size());
    for (const LogLine& line : lines)
        colored.append(ConsoleLine{line.text, level_color(line.level)});
    console->append_messages(colored);
}

void MainWindow::update_status_info(int block, int peers, bool synced, const QString& sync_msg) {
    block_card->set_value(block > 0 ? grouped(block) : kDash);
    peers_card->set_value(peers >= 0 ? QString::number(peers) : kDash);
    sync_card->set_synced(synced, sync_msg);
}

void MainWindow::update_peers_list(const PeerList& peers) {
    while (QLayoutItem* item = peers_list->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const PeerEntry& peer : peers)
        peers_list->addWidget(new PeerItem(peer));
    if (peers.isEmpty()) {
        QLabel* placeholder = make_label(QStringLiteral("No active peers"), 10, QFont::Normal,
                                         QStringLiteral("color: #666666; padding: 12px;"));
        placeholder->setObjectName(QStringLiteral("peers_placeholder"));
        placeholder->setAlignment(Qt::AlignCenter);
        peers_list->addWidget(placeholder);
    }
    // A stretch factor of its own takes all the spare height, so the rows stay at the top.
    peers_list->addStretch(1);
}

void MainWindow::update_button_state(const QString& status) {
    disconnect_btn->setEnabled(worker->running());
    const bool starting = status == QLatin1String("starting");
    connect_btn->setText(starting ? kStartingCaption : kStartCaption);
    connect_btn->setEnabled(!starting && status != QLatin1String("running"));
}

void MainWindow::clear_data() {
    block_card->set_value(kDash);
    peers_card->set_value(kDash);
    sync_card->set_synced(false);
    update_peers_list({});
}

void MainWindow::start_node() {
    connect_btn->setEnabled(false);
    connect_btn->setText(kStartingCaption);
    console->append_message(QStringLiteral("=== Starting Quarnel Node ==="),
                            QStringLiteral("#4ADE80"));
    worker->start_daemon();
    // A failed start sends no status, so nothing else would give the button back.
    if (!worker->running()) {
        connect_btn->setEnabled(true);
        connect_btn->setText(kStartCaption);
    }
}

void MainWindow::stop_node() {
    console->append_message(QStringLiteral("Stopping node..."), QStringLiteral("#FBBF24"));
    worker->stop_daemon();
    // A node started again within the half second keeps its Stop button.
    QTimer::singleShot(stop_button_delay_ms, this, [this] {
        if (!worker->running())
            disconnect_btn->setEnabled(false);
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (worker->running())
        stop_node();
    event->accept();
}
