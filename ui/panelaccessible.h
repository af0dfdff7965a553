#pragma once

#include <QAccessibleWidget>
#include <QList>

// A plain frame as assistive technology sees it: the widgets in it that are shown or could
// be, not those hidden on purpose, such as a heading a layout leaves out. Qt's own interface
// lists hidden children too, marked invisible, which some readers still speak.
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(QWidget* panel);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    QList<QWidget*> children() const;
};
