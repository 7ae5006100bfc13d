/*
 * Converts a form's design-pixel figures into Qt logical pixels at the design's dots per inch,
 * then places, fixes and centres widgets with them; FormFont gives the forms' font.
 */
#include "ui/layout.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace upd::ui {

int TDesign::Px(int designPixels) const {
    // Scales by 96 over the design's dpi and rounds to the nearest pixel: at 120 dpi, 75 design
    // pixels give 7200 / 120 = 60.
    return static_cast<int>(std::lround(designPixels * 96.0 / dpi_));
}

void TDesign::Place(QWidget* widget, int x, int y, int width, int height) const {
    widget->setGeometry(Px(x), Px(y), Px(width), Px(height));
}

void TDesign::Move(QWidget* widget, int x, int y) const {
    widget->move(Px(x), Px(y));
}

void TDesign::FixForm(QWidget* form, int clientWidth, int clientHeight, Qt::WindowType kind) const {
    form->setWindowFlags(kind | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint);
    form->setFixedSize(Px(clientWidth), Px(clientHeight));
}

QFont FormFont(bool bold) {
    QFont font = QGuiApplication::font();
    font.setPointSize(8);
    font.setBold(bold);
    return font;
}

void CenterOnScreen(QWidget* window) {
    // Falls back to the primary screen for a window not yet on one; with neither there is nothing
    // to centre on.
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    // Centres the frame, title bar and border included, not just the client area.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

}  // namespace upd::ui
