#include "ui/trayicon.h"

#include "base/resourcepath.h"
#include "ui/notifier.h"
#include "ui/synccard.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace {
// The sizes trays ask for, from a 16 px tray at 100 % to a 32 px one at 200 %.
const int kSizes[] = {16, 20, 24, 32, 40, 48, 64};
const int kMessageMs = 10000;
} // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), menu_(std::make_unique<QMenu>()) {
    menu_->setObjectName(QStringLiteral("tray_menu"));
    menu_->setStyleSheet(Theme::tray_menu_style());
    connect(add_action(QStringLiteral("Show"), "tray_show"), &QAction::triggered, this,
            &TrayIcon::show_requested);
    menu_->addSeparator();
    start_ = add_action(QStringLiteral("Start Node"), "tray_start");
    stop_ = add_action(QStringLiteral("Stop Node"), "tray_stop");
    connect(start_, &QAction::triggered, this, &TrayIcon::start_requested);
    connect(stop_, &QAction::triggered, this, &TrayIcon::stop_requested);
    stop_->setEnabled(false);
    menu_->addSeparator();
    connect(add_action(QStringLiteral("Settings…"), "tray_settings"), &QAction::triggered, this,
            &TrayIcon::settings_requested);
    connect(add_action(QStringLiteral("Quit"), "tray_quit"), &QAction::triggered, this,
            &TrayIcon::quit_requested);

    draw_base();
    refresh();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    system_ = new QSystemTrayIcon(icon_, this);
    system_->setToolTip(tool_tip_);
    system_->setContextMenu(menu_.get());
    connect(system_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
                    emit show_requested();
            });
    connect(system_, &QSystemTrayIcon::messageClicked, this, &TrayIcon::show_requested);
    system_->show();
}

// The system's icon goes before its menu.
TrayIcon::~TrayIcon() {
    delete system_;
}

QAction* TrayIcon::add_action(const QString& text, const char* name) {
    QAction* action = menu_->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

void TrayIcon::show_state(WindowState state) {
    if (state != state_ && state != WindowState::Running)
        has_status_ = false; // a new run's figures start afresh
    state_ = state;
    refresh();
}

void TrayIcon::show_status(const StatusSnapshot& status) {
    status_ = status;
    has_status_ = true;
    refresh();
}

void TrayIcon::follow(QAbstractButton* start, QAbstractButton* stop) {
    start_button_ = start;
    stop_button_ = stop;
    for (QAbstractButton* button : {start, stop})
        button->installEventFilter(this);
    start_->setEnabled(start->isEnabled());
    stop_->setEnabled(stop->isEnabled());
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        if (watched == start_button_)
            start_->setEnabled(start_button_->isEnabled());
        else if (watched == stop_button_)
            stop_->setEnabled(stop_button_->isEnabled());
    }
    return QObject::eventFilter(watched, event);
}

void TrayIcon::show_message(const Notification& notification) {
    if (system_ && QSystemTrayIcon::supportsMessages())
        system_->showMessage(notification.title, notification.text, icon_, kMessageMs);
}

QString TrayIcon::tool_tip_for(WindowState state, const StatusSnapshot* status) {
    QString text = QStringLiteral("Quarnel Node — ") + QString::fromUtf8(look_of(state).tray);
    if (state != WindowState::Running || !status)
        return text;
    if (status->block > 0)
        text += QStringLiteral(", block ") +
                QLocale(QLocale::English, QLocale::UnitedStates).toString(status->block);
    if (status->synced())
        text += QStringLiteral(", synced");
    else if (status->sync == SyncState::Syncing)
        text += status->progress >= 0
                    ? QStringLiteral(", syncing ") + SyncCard::percent_text(status->progress)
                    : QStringLiteral(", syncing");
    return text;
}

// The dot as the sync card's: grey without a node, amber while it starts or stops, green
// synced, red catching up.
void TrayIcon::refresh() {
    const StatusSnapshot* status = has_status_ ? &status_ : nullptr;
    const QString tip = tool_tip_for(state_, status);
    Theme::Color dot = Theme::dot_idle;
    if (state_ == WindowState::Starting || state_ == WindowState::Stopping)
        dot = Theme::dot_busy;
    else if (state_ == WindowState::Running)
        dot = status && status->synced()                     ? Theme::dot_synced
              : status && status->sync == SyncState::Syncing ? Theme::dot_syncing
                                                             : Theme::dot_busy;
    if (dot.name() != dot_) {
        dot_ = dot.name();
        icon_ = icon_with_dot(dot_);
        if (system_)
            system_->setIcon(icon_);
    }
    if (tip != tool_tip_) {
        tool_tip_ = tip;
        if (system_)
            system_->setToolTip(tool_tip_);
    }
}

// The program's icon, or without its file the logo, or the "Q" badge drawn.
void TrayIcon::draw_base() {
    for (const char* file : {"favicon.ico", "images/qnllogo.png"}) {
        const QString path = resource_path(QLatin1String(file));
        if (QFileInfo::exists(path)) {
            base_ = QIcon(path);
            if (!base_.isNull())
                return;
        }
    }
    for (int size : kSizes) {
        QPixmap badge(size, size);
        badge.fill(Qt::transparent);
        QPainter p(&badge);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::teal.color());
        p.drawEllipse(QRectF(0, 0, size, size));
        QFont font = Theme::app_font();
        font.setBold(true);
        font.setPixelSize(size * 2 / 3);
        p.setFont(font);
        p.setPen(Theme::white.color());
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Q"));
        p.end();
        base_.addPixmap(badge);
    }
}

// The dot sits in the bottom right corner, ringed in the window's black so that it stands
// out on light and dark trays alike.
QIcon TrayIcon::icon_with_dot(const QString& color) {
    auto cached = icons_.constFind(color);
    if (cached != icons_.constEnd())
        return *cached;
    QIcon icon;
    for (int size : kSizes) {
        // In the image's own pixels: the icon may come at the screen's scale.
        QImage image =
            base_.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(1);
        if (image.size() != QSize(size, size))
            image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal d = size * 0.46;
        const QRectF dot(size - d, size - d, d, d);
        p.setPen(QPen(Theme::near_black.color(), qMax(1.0, size / 16.0)));
        p.setBrush(QColor(color));
        p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        p.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    icons_.insert(color, icon);
    return icon;
}
