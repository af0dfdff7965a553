/*
 * Answers how many children a panel has, which one stands at an index and where one stands, all
 * from one filtered list built afresh per call, so an index holds only until a child is added,
 * removed, shown or hidden.
 */
#include "ui/panelaccessible.h"

#include <QWidget>

PanelAccessible::PanelAccessible(QWidget* panel) : QAccessibleWidget(panel) {}

QList<QWidget*> PanelAccessible::children() const {
    QList<QWidget*> found;
    for (QObject* object : widget()->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // The cast drops layouts, which are child objects too; isHidden() keeps a child that is
        // invisible only because its parent is.
        if (child && !child->isWindow() && !child->isHidden())
            found << child;
    }
    return found;
}

int PanelAccessible::childCount() const {
    return children().size();
}

QAccessibleInterface* PanelAccessible::child(int index) const {
    const QList<QWidget*> found = children();
    return index >= 0 && index < found.size() ? QAccessible::queryAccessibleInterface(found[index])
                                              : nullptr;
}

int PanelAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // An interface whose object is no widget casts to null, which the list never holds, so it
    // gives -1 as well.
    return child ? children().indexOf(qobject_cast<QWidget*>(child->object())) : -1;
}
