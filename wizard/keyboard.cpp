#include "wizard/keyboard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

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

// Gives the window the activation back when a window over it hides and none is active.
class ActivationKeeper : public QObject {
  public:
    explicit ActivationKeeper(QWidget* window) : QObject(window), window_(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Hide || !watched->isWidgetType())
            return QObject::eventFilter(watched, event);
        const auto* hidden = static_cast<QWidget*>(watched);
        if (hidden->isWindow() && hidden != window_ && hidden->parentWidget() != nullptr &&
            hidden->parentWidget()->window() == window_) {
            // Once the hide is through: the activation may still be on its way elsewhere.
            QPointer<QWidget> window = window_;
            QTimer::singleShot(0, window_, [window] {
                if (window && window->isVisible() && QApplication::activeWindow() == nullptr)
                    window->activateWindow();
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget* window_;
};

}  // namespace

void KeepTheKeyboardInTheWindow(QWidget* window) {
    // The keeper belongs to the window: the filter goes with it.
    if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr)
        app->installEventFilter(new ActivationKeeper(window));
}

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
