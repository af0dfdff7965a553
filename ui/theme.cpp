/*
 * Builds the fonts, style sheets and palette that widgets wear, from the constants in the header.
 * Labels get a LabelLook, which make_label applies; other widgets mostly get a whole sheet as
 * text, with numbered places filled from the constants. Larger sheets are joined from smaller
 * ones, so a change to the button or scroll bar rules reaches the sheets that include them.
 * Nothing is kept between calls.
 */
#include "ui/theme.h"

#include <QFrame>
#include <QLayout>

namespace Theme {

namespace {

QFont ui_font(int point_size, int weight = QFont::Normal) {
    return QFont(QLatin1String(ui_family), point_size, weight);
}

// A label's colour goes in its own sheet, never its palette, so the sheets around it cannot
// override it.
QString color_rule(const Color& color) {
    // The closing semicolon lets callers append more declarations, as logo_fallback does.
    return QStringLiteral("color: %1;").arg(color.name());
}

// The window's buttons, with their text this far from their sides.
QString button_style_with_padding(int padding_x) {
    // The first arg call fills %1 and %2 together, and the number then takes %3, the lowest place
    // left. The border is 1 px wide in each state, so hovering or disabling a button does not
    // change its size.
    return QStringLiteral(
               "QPushButton { background-color: rgba(255, 255, 255, 0.08); color: %1; "
               "border: 1px solid rgba(255, 255, 255, 0.25); border-radius: 8px; padding: 0 %3px; "
               // The base style's focus frame: the focus ring shows the focus instead.
               "outline: none; }"
               "QPushButton:hover { background-color: rgba(255, 255, 255, 0.15); "
               "border: 1px solid rgba(255, 255, 255, 0.4); }"
               "QPushButton:disabled { background-color: rgba(255, 255, 255, 0.04); color: %2; "
               "border: 1px solid rgba(255, 255, 255, 0.25); }")
        .arg(white.name(), dim_grey.name())
        .arg(padding_x);
}

} // namespace

QStringList ui_family_substitutes() {
    return {QStringLiteral("Open Sans"), QStringLiteral("Noto Sans"),
            QStringLiteral("DejaVu Sans")};
}

QStringList mono_family_substitutes() {
    return {QStringLiteral("Inconsolata"), QStringLiteral("DejaVu Sans Mono"),
            QStringLiteral("Liberation Mono")};
}

QFont app_font() {
    return ui_font(9);
}

QFont button_font() {
    return ui_font(11, QFont::DemiBold);
}

QFont header_button_font() {
    return ui_font(10, QFont::DemiBold);
}

QFont console_font() {
    return QFont(QLatin1String(mono_family), 9);
}

LabelLook logo_fallback() {
    return {ui_font(14, QFont::Bold),
            color_rule(teal) + QStringLiteral(" background-color: rgba(255, 255, 255, 0.05); "
                                              "border-radius: 20px; padding: 8px; min-width: 40px; "
                                              "min-height: 40px; text-align: center;")};
}

LabelLook app_title() {
    return {ui_font(16, QFont::DemiBold),
            color_rule(white) + QStringLiteral(" margin-left: 12px;")};
}

LabelLook section_title() {
    return {ui_font(12, QFont::DemiBold), color_rule(white)};
}

LabelLook console_title() {
    return {ui_font(11, QFont::DemiBold), color_rule(white) + QStringLiteral(" margin-top: 8px;")};
}

LabelLook footer() {
    return {ui_font(8), color_rule(footer_grey)};
}

LabelLook column_title() {
    return {ui_font(9, QFont::DemiBold), color_rule(grey)};
}

LabelLook peers_placeholder() {
    return {ui_font(10), color_rule(placeholder_grey) + QStringLiteral(" padding: 12px;")};
}

LabelLook card_title() {
    return {ui_font(10, QFont::DemiBold), color_rule(grey)};
}

// Dimming changes the colour alone: the font is the same, so the text keeps its width.
LabelLook card_value(bool dimmed) {
    return {ui_font(14, QFont::DemiBold), color_rule(dimmed ? value_dimmed : white)};
}

// Starts with the very sheet dot_style gives for idle. SyncCard::show_state compares sheets as
// text, so a first idle finds nothing to restyle.
LabelLook sync_dot() {
    return {ui_font(14), dot_style(dot_idle)};
}

LabelLook sync_text() {
    return {ui_font(14, QFont::DemiBold), color_rule(white)};
}

// With an empty sheet make_label sets none, so the colour comes from around the label; the next
// three looks do the same.
LabelLook peer_dir() {
    return {ui_font(10), QString()};
}

LabelLook peer_ip() {
    return {ui_font(10, QFont::DemiBold), QString()};
}

LabelLook peer_version() {
    return {ui_font(9), QString()};
}

LabelLook peer_uptime() {
    return {ui_font(9), QString()};
}

LabelLook notice(const Color& color) {
    return {ui_font(10, QFont::DemiBold), color_rule(color) + QStringLiteral(" padding: 4px 8px;")};
}

QString dot_style(const Color& color) {
    return color_rule(color);
}

// The type selector keeps the background on the main window; a bare declaration would also reach
// the widgets inside.
QString window_style() {
    return QStringLiteral("QMainWindow { background-color: %1; }").arg(near_black.name());
}

// Each frame rule names its own widget: a bare QFrame rule would also reach every label and
// frame inside and give them its padding and border, crushing the layout.
QString panel_style() {
    return QStringLiteral("QFrame#panel { background-color: rgba(15, 15, 15, 0.7); "
                          "border-radius: 12px; border: 1px solid rgba(255, 255, 255, 0.1); "
                          "padding: 16px; }");
}

QString button_style(bool compact) {
    return button_style_with_padding(compact ? 12 : 20);
}

QString header_button_style() {
    return button_style_with_padding(header_button_padding_x);
}

// The card needs its layout before this call, since the margins are set on it. card_class has to
// be the class name Qt's meta-object reports, or the rule matches nothing.
void apply_card_look(QFrame* card, const char* card_class, bool compact) {
    card->setStyleSheet(
        QStringLiteral("%1 { background-color: rgba(20, 20, 20, 0.6); border-radius: 12px; "
                       "border: %3px solid rgba(255, 255, 255, 0.1); padding: %2px; }")
            .arg(QLatin1String(card_class))
            .arg(compact ? 6 : 14)
            .arg(card_border));
    // Only top and bottom give way, from 10 px to 4. SyncCard::place_bar reads the bottom margin
    // from the layout to find where its bar goes.
    card->layout()->setContentsMargins(12, compact ? 4 : 10, 12, compact ? 4 : 10);
}

QString console_style() {
    return QStringLiteral("QPlainTextEdit { background-color: rgba(10, 10, 10, 0.8); "
                          "color: %1; border-radius: 8px; padding: 8px; "
                          "border: 1px solid rgba(255, 255, 255, 0.08); }")
        .arg(light_grey.name());
}

// Only the bar's own rule goes by object name; the other two reach the line edits and labels
// inside whatever widget the sheet is set on.
QString find_bar_style() {
    return QStringLiteral("QWidget#console_find { background-color: #1E1E1E; border-radius: 6px; "
                          "border: 1px solid rgba(255, 255, 255, 0.15); }"
                          "QLineEdit { background-color: #0A0A0A; color: %1; border: none; "
                          "padding: 3px; }"
                          "QLabel { color: %2; background: transparent; padding: 0 4px; }")
        .arg(light_grey.name(), grey.name());
}

// The object name limits this to the one area, so other scroll areas inside it keep their own
// look.
QString window_scroll_style() {
    return QStringLiteral("QScrollArea#window_scroll { border: none; background: transparent; }");
}

QColor peer_row_background() {
    QColor color(30, 30, 30);
    color.setAlphaF(0.7); // as a sheet's rgba(30, 30, 30, 0.7)
    return color;
}

QString scroll_bar_style() {
    // Holds complete rules and no numbered places, so it works alone or joined to another sheet,
    // as in peers_table_style. The 20 px minimum keeps the handle large enough to grab in a very
    // long list.
    return QStringLiteral(
        "QScrollBar:vertical { background: rgba(30,30,30,0.5); width: 8px; border-radius: 4px; }"
        "QScrollBar::handle:vertical { background: rgba(100,100,100,0.7); border-radius: 4px; "
        "min-height: 20px; }"
        // Without these the bar keeps the platform's arrow buttons at its ends.
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"
        "QScrollBar:horizontal { background: rgba(30,30,30,0.5); height: 8px; border-radius: 4px; }"
        "QScrollBar::handle:horizontal { background: rgba(100,100,100,0.7); border-radius: 4px; "
        "min-width: 20px; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
        "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }");
}

// The column titles start where the rows' columns do: the first section begins at the row's
// edge, the others where their column's text does.
QString peers_table_style() {
    // The first title is indented by the row's padding plus the grid's margin, 8 + 8 = 16 px. The
    // scroll bar rules are joined on after the places are filled.
    return QStringLiteral("QTableView, QHeaderView { border: none; background: transparent; }"
                          "QHeaderView::section { border: none; background: transparent; "
                          "color: %1; padding: 0px 0px %2px 0px; }"
                          "QHeaderView::section:first { padding-left: %3px; }")
               .arg(grey.name())
               .arg(peers_gap)
               .arg(peer_row_padding_x + peer_side_margin) +
           scroll_bar_style();
}

QString dialog_style() {
    // button_style has no vertical padding and sets no height, so the last rule adds a least size.
    // It sets nothing that button_style sets, so both apply to the same button.
    return QStringLiteral("QMessageBox { background-color: %1; }"
                          "QMessageBox QLabel { color: %2; }")
               .arg(dialog_background.name(), white.name()) +
           button_style() +
           QStringLiteral("QMessageBox QPushButton { min-height: 32px; min-width: 96px; }");
}

QString tray_menu_style() {
    // The numbers follow the order of the arguments, not of the text: %4, the menu's ground,
    // stands first but is filled by the last one.
    return QStringLiteral("QMenu { background-color: %4; color: %1;"
                          " border: 1px solid rgba(255, 255, 255, 0.25); padding: 4px 0; }"
                          "QMenu::item { padding: 5px 28px 5px 20px; }"
                          "QMenu::item:selected { background-color: %2; }"
                          "QMenu::item:disabled { color: %3; }"
                          "QMenu::separator { height: 1px; margin: 4px 8px;"
                          " background: rgba(255, 255, 255, 0.1); }")
        .arg(white.name(), teal.name(), dim_grey.name(), dialog_background.name());
}

QString settings_button_style() {
    // The same least size as in dialog_style, with a plain selector because no QMessageBox
    // surrounds this button.
    return button_style() + QStringLiteral("QPushButton { min-height: 32px; min-width: 96px; }");
}

LabelLook settings_problem() {
    return {app_font(), color_rule(red)};
}

// Set on the dialog and on each check box itself: the window's sheet reaches the dialog, and
// a sheet gives a widget without a palette of its own the application's.
QPalette settings_dialog_palette() {
    QPalette palette;
    // Without a colour group, setColor writes the active, inactive and disabled colours alike, so
    // the disabled ones must be set after these.
    palette.setColor(QPalette::Window, dialog_background.color());
    palette.setColor(QPalette::WindowText, white.color());
    palette.setColor(QPalette::Text, white.color());
    palette.setColor(QPalette::ButtonText, white.color());
    // The check boxes' ground and the shades their frames are drawn with.
    palette.setColor(QPalette::Base, check_box_ground.color());
    palette.setColor(QPalette::Button, check_box_ground.color());
    // Kept in the order the roles imply: Light and Midlight are brighter than the Button shade,
    // Mid, Dark and Shadow darker, so that frames drawn from them keep their relief.
    palette.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    palette.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    palette.setColor(QPalette::Mid, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::Dark, QColor(0x10, 0x10, 0x10));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(QPalette::Highlight, teal.color());
    palette.setColor(QPalette::HighlightedText, white.color());
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dim_grey.color());
    // A disabled check box takes the dialog's own ground, so its field no longer stands out.
    palette.setColor(QPalette::Disabled, QPalette::Base, dialog_background.color());
    return palette;
}

} // namespace Theme
