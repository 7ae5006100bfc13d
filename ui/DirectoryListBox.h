// The directory tree of one volume, the drive box bound to it and the label that names the
// chosen folder. Choosing a folder (selecting it, or choosing a volume in the drive box) makes
// it the process's current directory, moves the drive box to its volume and sets the label to
// the folder, shortened with an ellipsis to the tree's width.
#pragma once

#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QTreeView>

namespace upd::ui {

class TDriveComboBox;

class TDirectoryListBox : public QTreeView {
    Q_OBJECT
  public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    // The chosen folder: an absolute native path without a final "/" (except the root "/").
    const QString& Directory() const { return directory_; }
    // Moves the tree to dir and makes it the current directory. An error (a folder that does not
    // exist or cannot be entered) is raised and leaves everything as it was.
    void SetDirectory(const QString& dir);

    void SetDirLabel(QLabel* label);
    void SetDriveCombo(TDriveComboBox* drives);

  signals:
    void DirectoryChanged(const QString& dir);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ShowDirectory();
    void UpdateLabel();
    void Chosen(const QModelIndex& index);

    QFileSystemModel* model_;
    QString directory_;
    QLabel* label_ = nullptr;
    TDriveComboBox* drives_ = nullptr;
    bool moving_ = false;
};

// The mounted volumes, by the folder each is mounted on.
class TDriveComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    // Rereads the mounted volumes.
    void Refresh();
    // The mount folder of the volume that holds dir (the deepest one containing it).
    QString VolumeOf(const QString& dir) const;
    // Shows the volume of dir without moving the tree.
    void SelectVolumeOf(const QString& dir);
    void SetDirList(TDirectoryListBox* tree);

  private:
    void Chosen(int index);

    TDirectoryListBox* tree_ = nullptr;
    bool selecting_ = false;
};

}  // namespace upd::ui
