// The about box: the program's picture, name, version line and two lines of text, closed with
// OK. It has no behaviour of its own and lives only while it is shown.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace upd::ui {

class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QFrame* Panel1;
    QPushButton* OKButton;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Comments;

  protected:
    void showEvent(QShowEvent* event) override;
};

// The version line: the version and the platform the program was built for, with its word size
// ("Version 1.05 64-bit Linux").
QString VersionLine();

// The program's 32 x 32 picture of 16 colours (also the windows' icon).
QPixmap ProgramPicture();

extern TAboutBox* AboutBox;

}  // namespace upd::ui
