/*
 * Builds the About dialog: a raised panel with a painted program picture, the product name in a
 * script font, a version line made from the running system, and an OK button that accepts.
 * Positions and sizes go through a TDesign made with 96. showEvent centres the box and focuses OK
 * each time it appears. AboutBox starts null.
 */
#include "ui/About.h"

#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QSysInfo>

#include "ui/layout.h"

namespace upd::ui {

TAboutBox* AboutBox = nullptr;

QString VersionLine() {
    QString platform = QSysInfo::kernelType();  // "linux", "darwin", "freebsd", ...
    if (platform == QStringLiteral("darwin")) {
        platform = QStringLiteral("macOS");
    } else if (!platform.isEmpty()) {
        // Other kernel types get a capital first letter, so "linux" gives "Linux" and a 64-bit
        // build reads "Version 1.05 64-bit Linux"; an empty type leaves only the space after the
        // bitness.
        platform[0] = platform[0].toUpper();
    }
    return QStringLiteral("Version 1.05 %1-bit %2").arg(QSysInfo::WordSize).arg(platform);
}

QPixmap ProgramPicture() {
    // A sheet with a folded corner and an arrow from the old version to the new one, drawn in
    // the colours of a 16-colour palette.
    QPixmap picture(32, 32);
    // A transparent fill, so only the drawn shapes show on the label.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({{6, 2}, {21, 2}, {27, 8}, {27, 30}, {6, 30}}));
    p.setBrush(Qt::lightGray);
    // The folded corner: a grey triangle over the sheet's cut corner.
    p.drawPolygon(QPolygon({{21, 2}, {21, 8}, {27, 8}}));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::darkBlue);
    p.drawRect(9, 12, 6, 3);
    p.drawRect(9, 18, 6, 3);
    p.setBrush(QColor(0, 128, 0));
    p.drawPolygon(QPolygon({{10, 24}, {18, 24}, {18, 21}, {24, 26}, {18, 31}, {18, 28}, {10, 28}}));
    return picture;
}

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent),
      Panel1(new QFrame(this)),
      OKButton(new QPushButton(QStringLiteral("OK"), this)),
      ProgramIcon(new QLabel(Panel1)),
      ProductName(new QLabel(QStringLiteral("Update"), Panel1)),
      Version(new QLabel(VersionLine(), Panel1)),
      Copyright(new QLabel(QStringLiteral("By the Update developers"), Panel1)),
      Comments(new QLabel(QStringLiteral("Applies .Upd update files."), Panel1)) {
    setObjectName(QStringLiteral("AboutBox"));
    Panel1->setObjectName(QStringLiteral("Panel1"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProductName->setObjectName(QStringLiteral("ProductName"));
    Version->setObjectName(QStringLiteral("Version"));
    Copyright->setObjectName(QStringLiteral("Copyright"));
    Comments->setObjectName(QStringLiteral("Comments"));

    setWindowTitle(QStringLiteral("About"));
    setFont(FormFont());
    const TDesign design(96);
    design.FixForm(this, 242, 173);

    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setLineWidth(1);
    design.Place(Panel1, 7, 7, 228, 130);

    design.Place(ProgramIcon, 7, 7, 52, 46);
    ProgramIcon->setPixmap(ProgramPicture());
    ProgramIcon->setScaledContents(true);

    QFont script(QStringLiteral("Z003"));
    // Families are tried in order, falling back to any serif font when no script font is
    // installed.
    script.setFamilies({QStringLiteral("Z003"), QStringLiteral("URW Chancery L"),
                        QStringLiteral("TeX Gyre Chorus"), QStringLiteral("serif")});
    // The pixel size goes through the design, so the name scales with the rest of the dialog.
    script.setPixelSize(design.Px(24));
    script.setItalic(true);
    ProductName->setFont(script);
    QPalette black = ProductName->palette();
    // Fixed black text, whatever palette the current style uses.
    black.setColor(QPalette::WindowText, Qt::black);
    ProductName->setPalette(black);
    design.Move(ProductName, 84, 13);
    // Move only positions the label, so adjustSize gives it the size of its text.
    ProductName->adjustSize();

    design.Place(Version, 76, 46, 85, 27);
    Version->setAlignment(Qt::AlignCenter);
    // Wrapping lets the platform part move to a second line in the narrow slot.
    Version->setWordWrap(true);

    design.Move(Copyright, 7, 84);
    Copyright->adjustSize();
    design.Place(Comments, 7, 103, 170, 13);
    Comments->setWordWrap(true);

    design.Place(OKButton, 90, 145, 63, 22);
    OKButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred after the base class has shown it, so the dialog's final size is used.
    CenterOnScreen(this);
    // Focus is put on OK every time the box is shown.
    OKButton->setFocus();
}

}  // namespace upd::ui

#include "moc_About.cpp"
