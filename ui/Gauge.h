// The gauge: a horizontal bar with a single border that shows a whole percentage as its fill and
// as the text "%d%%" in its middle.
#pragma once

#include <QColor>
#include <QWidget>

namespace upd::ui {

class TGauge : public QWidget {
    Q_OBJECT
  public:
    explicit TGauge(QWidget* parent = nullptr);

    static constexpr int MinValue = 0;
    static constexpr int MaxValue = 100;

    int Progress() const { return progress_; }
    // Held within [MinValue, MaxValue]; repaints only when the shown value changes.
    void SetProgress(int value);
    // What the bar shows as text, "45%".
    QString Text() const;

    QColor ForeColor = Qt::blue;
    QColor BackColor = Qt::white;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int progress_ = 0;
};

}  // namespace upd::ui
