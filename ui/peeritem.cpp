#include "ui/peeritem.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>

namespace {
// Peers choose their own address and version strings; control characters in them would
// garble the row.
QString printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch.category() != QChar::Other_Control)
            out += ch;
    }
    return out;
}

QLabel* make_label(const QString& text, const QFont& font, const char* color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
    label->setText(text);
    return label;
}
} // namespace

PeerItem::PeerItem(const PeerEntry& peer, QWidget* parent) : QFrame(parent) {
    setMinimumHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    setStyleSheet(QStringLiteral("PeerItem { background-color: rgba(30, 30, 30, 0.7); "
                                 "border-radius: 6px; padding: 6px 8px; margin-bottom: 4px; }"));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(2);
    layout->setColumnStretch(1, 1);

    const QString dir =
        peer.direction == QLatin1String("outbound") ? QStringLiteral("🟢") : QStringLiteral("🔵");
    auto* dir_label = make_label(dir, QFont(QStringLiteral("Segoe UI"), 10), "#E0E0E0", this);
    dir_label->setAlignment(Qt::AlignCenter);
    dir_label->setFixedWidth(20);
    layout->addWidget(dir_label, 0, 0, Qt::AlignLeft);

    const QString ip = printable(peer.ip);
    auto* ip_label =
        make_label(ip, QFont(QStringLiteral("Segoe UI"), 10, QFont::DemiBold), "#FFFFFF", this);
    // Escaping alone would let Qt take the tooltip for plain text and show the entities.
    ip_label->setToolTip(QStringLiteral("<p style='white-space:pre'>") + ip.toHtmlEscaped() +
                         QStringLiteral("</p>"));
    ip_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(ip_label, 0, 1);

    auto* version_label =
        make_label(QString(), QFont(QStringLiteral("Segoe UI"), 9), "#A0A0A0", this);
    version_label->setText(
        version_label->fontMetrics().elidedText(printable(peer.version), Qt::ElideRight, 150));
    version_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    version_label->setFixedWidth(150);
    layout->addWidget(version_label, 0, 2);

    auto* uptime_label = make_label(QString::number(peer.uptime) + QLatin1Char('m'),
                                    QFont(QStringLiteral("Segoe UI"), 9), "#A0A0A0", this);
    uptime_label->setAlignment(Qt::AlignCenter);
    uptime_label->setFixedWidth(50);
    layout->addWidget(uptime_label, 0, 3);
}
