#include "ui/Gauge.h"

#include <QPainter>
#include <algorithm>

namespace upd::ui {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {}

void TGauge::SetProgress(int value) {
    value = std::clamp(value, MinValue, MaxValue);
    if (value == progress_) {
        return;
    }
    progress_ = value;
    update();
}

QString TGauge::Text() const {
    return QString::asprintf("%d%%", progress_);
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const int filled = inner.width() * (progress_ - MinValue) / (MaxValue - MinValue);
    const QRect done(inner.left(), inner.top(), filled, inner.height());
    const QRect rest(inner.left() + filled, inner.top(), inner.width() - filled, inner.height());
    painter.fillRect(done, ForeColor);
    painter.fillRect(rest, BackColor);

    // The text in the fill's colour over the empty part and in the background's over the fill,
    // so it stays readable wherever the edge of the fill runs through it.
    const QString text = Text();
    painter.setClipRect(rest);
    painter.setPen(ForeColor);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRect(done);
    painter.setPen(BackColor);
    painter.drawText(inner, Qt::AlignCenter, text);
}

}  // namespace upd::ui

#include "moc_Gauge.cpp"
