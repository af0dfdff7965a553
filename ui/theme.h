#pragma once

#include <QString>

// The look of the peers table and of the scroll bars, in one place. The column header and
// every peer row are built from the same numbers, so their columns line up.
namespace Theme {

// Columns of the peers table: fixed widths, the grid's side margins and spacing.
constexpr int peer_dir_width = 20;
constexpr int peer_version_width = 150;
constexpr int peer_uptime_width = 50;
constexpr int peer_side_margin = 8;
constexpr int peer_column_spacing = 10;

// A peer row's frame: padding (the header takes the same horizontal padding), the gap below
// its background, and its least height. Rows stand peers_list_spacing apart.
constexpr int peer_row_padding_x = 8;
constexpr int peer_row_padding_y = 6;
constexpr int peer_row_margin_bottom = 4;
constexpr int peer_row_min_height = 40;
constexpr int peers_list_spacing = 4;

// One sheet for every peer row, set on the rows' container. Each rule names the row or its
// label, so no rule reaches further than meant.
inline QString peer_rows_style() {
    return QStringLiteral("PeerItem { background-color: rgba(30, 30, 30, 0.7); "
                          "border-radius: 6px; padding: %1px %2px; margin-bottom: %3px; }"
                          "PeerItem QLabel#dir_label { color: #E0E0E0; }"
                          "PeerItem QLabel#ip_label { color: #FFFFFF; }"
                          "PeerItem QLabel#version_label { color: #A0A0A0; }"
                          "PeerItem QLabel#uptime_label { color: #A0A0A0; }")
        .arg(peer_row_padding_y)
        .arg(peer_row_padding_x)
        .arg(peer_row_margin_bottom);
}

// The column header (object name peers_header): no background, and the rows' horizontal
// padding. The rule names the header, so the padding does not reach its labels.
inline QString peers_header_style() {
    return QStringLiteral("QFrame#peers_header { background: transparent; padding: 0px %1px; }")
        .arg(peer_row_padding_x);
}

// The label an empty peers list shows.
inline QString peers_placeholder_style() {
    return QStringLiteral("color: #666666; padding: 12px;");
}

// The vertical scroll bar of the peers list; the left panel's and the console's look the same.
inline QString scroll_bar_style() {
    return QStringLiteral(
        "QScrollBar:vertical { background: rgba(30,30,30,0.5); width: 8px; border-radius: 4px; }"
        "QScrollBar::handle:vertical { background: rgba(100,100,100,0.7); border-radius: 4px; "
        "min-height: 20px; }"
        // Without these the bar keeps the platform's arrow buttons at its ends.
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");
}

inline QString scroll_area_style() {
    return QStringLiteral("QScrollArea { border: none; background: transparent; }") +
           scroll_bar_style();
}

} // namespace Theme
