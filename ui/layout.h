// Placement of controls from the pixel figures of a form's design. The figures were drawn at a
// given number of dots per inch; Qt's logical pixel is a 96th of an inch, and Qt scales logical
// pixels to the screen.
#pragma once

#include <QFont>
#include <QWidget>

namespace upd::ui {

class TDesign {
  public:
    explicit TDesign(int dotsPerInch) : dpi_(dotsPerInch) {}
    int Px(int designPixels) const;
    void Place(QWidget* widget, int x, int y, int width, int height) const;
    // Moves only; the widget keeps the size it gives itself.
    void Move(QWidget* widget, int x, int y) const;
    // A fixed-size form with a dialog border, no minimise or maximise box. kind is Qt::Dialog
    // for a secondary window, Qt::Window for the main window.
    void FixForm(QWidget* form, int clientWidth, int clientHeight,
                 Qt::WindowType kind = Qt::Dialog) const;

  private:
    int dpi_;
};

// The forms' font: the desktop's sans-serif face at 8 points, the size of the original design.
QFont FormFont(bool bold = false);

// Centres a top-level window on the screen it is on.
void CenterOnScreen(QWidget* window);

}  // namespace upd::ui
