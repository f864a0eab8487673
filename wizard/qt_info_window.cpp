#include "wizard/qt_info_window.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "platform/os/message_box.h"
#include "wizard/text_codec.h"
#include "wizard/ui_thread.h"

namespace {

// The windows shown for workers, by their text; UI thread only.
std::vector<std::pair<std::string, QPointer<QDialog>>>& Shown() {
    static std::vector<std::pair<std::string, QPointer<QDialog>>> windows;
    return windows;
}

}  // namespace

QDialog* MakeInfoWindow(const std::string& text) {
    // No parent: the window stays up whichever page or dialog is active.
    auto* window = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setWindowTitle("Info Message");
    auto* label = new QLabel(DisplayText(text), window);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(label);
    // 120 x 60 dialog units: a quarter of the average character width and an eighth of the
    // line height each.
    const QFontMetrics metrics(window->font());
    window->setMinimumSize(metrics.averageCharWidth() * 30, metrics.height() * 60 / 8);
    return window;
}

void ShowQtInfoWindow(const std::string& text, bool shown) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    RunOnUiThread(app, [&] {
        auto& windows = Shown();
        std::erase_if(windows, [](const auto& w) { return w.second.isNull(); });
        if (shown) {
            QDialog* window = MakeInfoWindow(text);
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->adjustSize();
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                window->move(screen->availableGeometry().center() - window->rect().center());
            window->show();
            windows.emplace_back(text, window);
            return;
        }
        for (auto it = windows.begin(); it != windows.end(); ++it) {
            if (it->first != text) continue;
            if (it->second) it->second->close();
            windows.erase(it);
            return;
        }
    });
}

void InstallQtInfoWindowHandler() {
    zv::os::SetInfoWindowHandler(&ShowQtInfoWindow);
}
