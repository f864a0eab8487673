#include "wizard/keyboard.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>

namespace {

// Eats the keys a list would take as the start of a name to jump to.
class NoTypeAhead : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool modified =
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
        if (!modified && key->key() != Qt::Key_Space && !key->text().isEmpty() && key->text().at(0).isPrint())
            return true;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void KeepListChoiceToArrows(QAbstractItemView* list) {
    list->setTabKeyNavigation(false);
    list->installEventFilter(new NoTypeAhead(list));
}

QWidget* ParkFocus(QWidget* page) {
    QWidget* focus = page->window()->focusWidget();
    if (focus == nullptr || !page->isAncestorOf(focus)) return nullptr;
    page->setFocus(Qt::OtherFocusReason);
    return focus;
}

bool FocusParked(QWidget* page) {
    QWidget* focus = page->window()->focusWidget();
    return focus == nullptr || focus == page || !focus->isEnabled() || !focus->isVisible();
}
