#include "ui/accessibility.h"

#include "ui/cardaccessible.h"
#include "ui/panelaccessible.h"
#include "ui/statuscard.h"
#include "ui/synccard.h"

#include <QAccessible>
#include <QFrame>

namespace Accessibility {

namespace {

std::function<void(QAccessibleEvent*)>& observer() {
    static std::function<void(QAccessibleEvent*)> instance; // GUI thread only
    return instance;
}

QAccessibleInterface* factory(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String("StatusCard")) {
        auto* card = static_cast<StatusCard*>(object);
        return new CardAccessible(card, [card] { return card->value(); });
    }
    if (class_name == QLatin1String("SyncCard")) {
        auto* card = static_cast<SyncCard*>(object);
        return new CardAccessible(card, [card] { return card->spoken_value(); });
    }
    // Only a frame itself: a label or a scroll area is a frame too, and has its own.
    if (class_name == QLatin1String("QFrame") && object->metaObject() == &QFrame::staticMetaObject)
        return new PanelAccessible(static_cast<QFrame*>(object));
    return nullptr;
}

} // namespace

void install() {
    static bool installed = false; // GUI thread only
    if (!installed) {
        installed = true;
        QAccessible::installFactory(factory);
    }
}

bool wanted() {
    return QAccessible::isActive() || observer();
}

void notify(QAccessibleEvent* event) {
    // Qt drops events while no bridge is active; skipping them here spares building them.
    if (QAccessible::isActive())
        QAccessible::updateAccessibility(event);
    // The event may live on the caller's stack, so an observer must not keep the pointer.
    if (observer())
        observer()(event);
}

// An empty function removes the observer.
void set_observer(std::function<void(QAccessibleEvent*)> watcher) {
    observer() = std::move(watcher);
}

} // namespace Accessibility
