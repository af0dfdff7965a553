#pragma once

#include "base/nodetypes.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QPalette>
#include <QString>
#include <QStringList>

// The dashboard's look in one place: fonts, colours, style sheets and the peers table's
// columns. Widgets say what they are; this file says how that looks.
namespace Theme {

// Fonts the system provides on Windows; FontSetup stands in look-alikes elsewhere.
constexpr char ui_family[] = "Segoe UI";
constexpr char mono_family[] = "Consolas";
// Installed look-alikes for each, best first.
QStringList ui_family_substitutes();
QStringList mono_family_substitutes();

// A colour as style sheets write it. Its value is read from that text when the program is
// compiled, so painting code gets it without parsing and a mistyped colour does not build.
class Color {
public:
    constexpr explicit Color(const char* hex) : hex_(hex), rgb_(parse(hex)) {}

    QString name() const { return QLatin1String(hex_); }
    QColor color() const { return QColor(rgb_); }

private:
    static constexpr int digit(char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : throw "not a hex digit";
    }
    static constexpr int length(const char* s) { return *s ? 1 + length(s + 1) : 0; }
    // "#RGB" or "#RRGGBB".
    static constexpr QRgb parse(const char* hex) {
        return hex[0] != '#'      ? throw "a colour begins with #"
               : length(hex) == 4 ? qRgb(digit(hex[1]) * 17, digit(hex[2]) * 17, digit(hex[3]) * 17)
               : length(hex) == 7
                   ? qRgb(digit(hex[1]) * 16 + digit(hex[2]), digit(hex[3]) * 16 + digit(hex[4]),
                          digit(hex[5]) * 16 + digit(hex[6]))
                   : throw "a colour is #RGB or #RRGGBB";
    }

    const char* hex_;
    QRgb rgb_;
};

// The palette.
constexpr Color white{"#FFFFFF"};
constexpr Color light_grey{"#E0E0E0"};
constexpr Color grey{"#A0A0A0"};
constexpr Color dim_grey{"#888888"};
constexpr Color footer_grey{"#777777"};
constexpr Color placeholder_grey{"#666666"};
constexpr Color slate{"#6B7280"};
constexpr Color near_black{"#0A0A0A"};
constexpr Color teal{"#0D9488"};
constexpr Color green{"#4ADE80"};
constexpr Color red{"#FF6B6B"};
constexpr Color light_red{"#F87171"};
constexpr Color amber{"#FBBF24"};
// The dialogs' ground, a shade above the window's.
constexpr Color dialog_background{"#161616"};
constexpr Color check_box_ground{"#2A2A2A"};

// The sync card's dot: nothing known yet, synced, catching up.
constexpr Color dot_idle = slate;
constexpr Color dot_synced = green;
constexpr Color dot_syncing = light_red;
// Starting or stopping: the node runs but says nothing of its chain.
constexpr Color dot_busy = amber;
// A card's last value while the node stops: no longer live.
constexpr Color value_dimmed = footer_grey;
// The thin bar under the sync card's text: its track; the bar itself has the dot's colour.
// It keeps progress_bar_gap clear above the card's border, of card_border.
constexpr int progress_bar_height = 3;
constexpr int progress_bar_gap = 2;
constexpr int card_border = 1;
constexpr Color progress_track{"#2A2A2A"};

// Console lines: the time stamp, the supervisor's levels and the window's own lines.
constexpr Color stamp{"#888"};
constexpr Color level_log = grey;
constexpr Color level_info = green;
constexpr Color level_error = red;
constexpr Color start_banner = green;
constexpr Color stopping = amber;
// The console's find bar: every match marked, the current one brighter.
constexpr Color find_match{"#5C4A12"};
constexpr Color find_current{"#A07C10"};
constexpr int find_bar_width = 260;
constexpr int find_bar_margin = 4;
constexpr int find_bar_gap = 4; // between the bar and the lines below it

inline Color level_color(LogLevel level) {
    switch (level) {
    case LogLevel::Error:
        return level_error;
    case LogLevel::Info:
        return level_info;
    case LogLevel::Log:
        break;
    }
    return level_log;
}

// Columns of the peers table: fixed widths, the grid's side margins and spacing. The column
// header and every peer row are built from these, so their columns line up.
constexpr int peer_dir_width = 20;
constexpr int peer_version_width = 150;
constexpr int peer_uptime_width = 50;
constexpr int peer_side_margin = 8;
constexpr int peer_column_spacing = 10;

// A peer row's frame: padding (the header takes the same horizontal padding), the gap below
// its background, and its least height. Rows stand peers_list_spacing apart, and the
// column titles peers_gap above the first.
constexpr int peer_row_padding_x = 8;
constexpr int peer_row_padding_y = 6;
constexpr int peer_row_margin_bottom = 4;
constexpr int peer_row_min_height = 40;
constexpr int peers_list_spacing = 4;
constexpr int peers_gap = 12;
constexpr int peers_header_height = 24;
// The grid inside a row: margins above and below, spacing between lines.
constexpr int peer_row_margin_y = 4;
constexpr int peer_row_line_spacing = 2;

// The keyboard focus ring: a line of this width and colour over the edge of the widget that
// Tab reached (a button's own border radius), or of the current peer row.
constexpr Color focus_ring = teal;
constexpr int focus_ring_width = 1;
constexpr int button_radius = 8;
constexpr int peer_row_radius = 6;

// The header's Settings button: smaller than the window's Start and Stop, in their look, at
// the header's right end, centred on the logo's height.
constexpr int header_button_height = 32;
constexpr int header_button_padding_x = 14;

// Fonts that are not a label's.
QFont app_font();
QFont button_font();
QFont header_button_font();
QFont console_font();
// The console rows the window shows where the screen has room for them.
constexpr int console_rows = 20;

// A label's look: its font and its own style sheet. An empty sheet leaves the label to the
// sheets around it.
struct LabelLook {
    QFont font;
    QString sheet;
};

LabelLook logo_fallback(); // the "Q" badge shown without the logo image
LabelLook app_title();
LabelLook section_title(); // "Network Status", "Peers Details"
LabelLook console_title();
LabelLook footer();
LabelLook column_title(); // the peers table's column header
LabelLook peers_placeholder();
LabelLook card_title();
LabelLook card_value(bool dimmed = false);
LabelLook sync_dot();
LabelLook sync_text();
// The window's own notice beside the peers table: what a close waits for, why it did not.
LabelLook notice(const Color& color);
// A peer row's texts; their colours are the palette's light grey, white and grey.
LabelLook peer_dir();
LabelLook peer_ip();
LabelLook peer_version();
LabelLook peer_uptime();

// The sync dot's sheet in one of its colours.
QString dot_style(const Color& color);

// Names a label and gives it a look. Labels show plain text: what they show comes from
// outside as often as not.
template <class Label> Label* make_label(Label* label, const char* name, const LabelLook& look) {
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(look.font);
    if (!look.sheet.isEmpty())
        label->setStyleSheet(look.sheet);
    return label;
}

inline QLabel* make_label(const QString& text, const char* name, const LabelLook& look,
                          QWidget* parent = nullptr) {
    QLabel* label = make_label(new QLabel(parent), name, look);
    label->setText(text);
    return label;
}

// Style sheets.
QString window_style();
QString panel_style(); // both panels, by their object name "panel"
// Where the window is too low for its full layout it packs tighter (MainWindow::set_compact):
// buttons, cards and panels give up padding there.
QString button_style(bool compact = false);
// The status and sync cards: their sheet and their layout's margins. The rule names the
// card's own class, so that it does not reach the labels inside.
void apply_card_look(QFrame* card, const char* card_class, bool compact);
QString console_style();
QString find_bar_style();
// The scroll area the whole window stands in.
QString window_scroll_style();
// A peer row's background.
QColor peer_row_background();
// The scroll bars of the peers list; the window's and the console's look the same.
QString scroll_bar_style();
QString peers_table_style();
// The Force stop question, in the window's dark look.
QString dialog_style();
// The tray icon's menu: the window's dark look, the hovered entry in teal.
QString tray_menu_style();
// The header's Settings button.
QString header_button_style();
// The settings dialog in the window's dark look: its palette, from which the platform's own
// style draws the ground and the check boxes (a sheet over them would bring back the
// application's light palette), a sheet for its button alone, and the line that says the
// store failed.
QPalette settings_dialog_palette();
QString settings_button_style();
LabelLook settings_problem();
constexpr int settings_spacing = 10; // between the dialog's boxes, and again above Close

} // namespace Theme
