/*
 * Couples a file-system tree with a volume combo box and a folder label. Every choice, from a tree
 * selection or a combo activation, goes through SetDirectory. SetDirectory checks the folder,
 * makes it the process's current directory, moves the tree, label and combo, and then emits
 * DirectoryChanged. Moves made by the code itself must not look like user choices: moving_ mutes
 * the tree's selection handler while ShowDirectory moves it, and QSignalBlocker mutes the combo. A
 * failed user choice is shown and the tree returns to the folder still chosen.
 */
#include "ui/DirectoryListBox.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStorageInfo>
#include <algorithm>

#include "platform/exception.h"
#include "platform/files.h"
#include "ui/modal.h"

namespace upd::ui {
namespace {

// Relative paths resolve against the current directory, and "..", "." and a final "/" are removed:
// "a/../b/" from "/home" gives "/home/b".
QString CleanDir(const QString& dir) {
    return QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

// The prefix must end at a "/", so "/mnt/a" holds "/mnt/a/x" but not "/mnt/ab"; the root holds
// everything.
bool Contains(const QString& root, const QString& dir) {
    if (root == QStringLiteral("/")) {
        return true;
    }
    return dir == root || dir.startsWith(root + QLatin1Char('/'));
}

}  // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent)
    : QTreeView(parent), model_(new QFileSystemModel(this)) {
    // Only folders are listed, hidden ones included, without the "." and ".." entries.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    model_->setReadOnly(true);
    setModel(model_);
    // Only the name column stays visible.
    for (int column = 1; column < model_->columnCount(); ++column) {
        hideColumn(column);
    }
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // This signal also fires on setCurrentIndex calls made by the code; Chosen filters those out
    // through moving_.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { Chosen(current); });
}

void TDirectoryListBox::SetDirectory(const QString& dir) {
    const QString clean = CleanDir(dir);
    // Both checks come before any state changes, so a failure leaves directory_, the label and the
    // combo as they were.
    if (!QFileInfo(clean).isDir()) {
        throw Exception("The folder does not exist:\r\n   " + ToNative(clean));
    }
    if (!SetCurrentDir(ToNative(clean))) {
        throw Exception("Cannot change to the folder:\r\n   " + ToNative(clean));
    }
    directory_ = clean;
    ShowDirectory();
    UpdateLabel();
    if (drives_ != nullptr) {
        drives_->SelectVolumeOf(directory_);
    }
    emit DirectoryChanged(directory_);
}

void TDirectoryListBox::ShowDirectory() {
    moving_ = true;
    // Without a drive box, the whole tree hangs from "/".
    const QString volume = drives_ != nullptr ? drives_->VolumeOf(directory_) : QStringLiteral("/");
    model_->setRootPath(directory_);
    // The root index is the mount folder's parent, so the mount folder itself appears as a row and
    // can be selected.
    setRootIndex(model_->index(volume).parent());
    const QModelIndex index = model_->index(directory_);
    setCurrentIndex(index);
    expand(index);
    scrollTo(index);
    moving_ = false;
}

void TDirectoryListBox::Chosen(const QModelIndex& index) {
    // An invalid index arrives when the current item is cleared.
    if (moving_ || !index.isValid()) {
        return;
    }
    const QString path = CleanDir(model_->filePath(index));
    // Reselecting the folder already chosen does nothing.
    if (path == directory_) {
        return;
    }
    try {
        SetDirectory(path);
    } catch (const std::exception& e) {
        ShowDirectory();  // the selection goes back to the folder still chosen
        ShowException(e);
    }
}

void TDirectoryListBox::SetDirLabel(QLabel* label) {
    label_ = label;
    UpdateLabel();
}

void TDirectoryListBox::SetDriveCombo(TDriveComboBox* drives) {
    drives_ = drives;
}

void TDirectoryListBox::UpdateLabel() {
    if (label_ == nullptr) {
        return;
    }
    // The text is shortened in the middle to the tree's width, so the start and the end of a long
    // path stay visible.
    label_->setText(label_->fontMetrics().elidedText(directory_, Qt::ElideMiddle, width()));
    label_->adjustSize();
}

void TDirectoryListBox::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    UpdateLabel();
}

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
    Refresh();
    connect(this, &QComboBox::activated, this, [this](int index) { Chosen(index); });
}

void TDriveComboBox::Refresh() {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // A container's bind-mounted single files are volumes too, but not places to update.
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir()) {
            roots << volume.rootPath();
        }
    }
    // "/" is always listed, so VolumeOf's default always matches an item.
    if (!roots.contains(QStringLiteral("/"))) {
        roots << QStringLiteral("/");
    }
    // Sorting first lets removeDuplicates drop a folder that is listed twice as a mount.
    roots.sort();
    roots.removeDuplicates();
    // The signals emitted while the items are rebuilt are blocked.
    const QSignalBlocker blocker(this);
    clear();
    addItems(roots);
}

QString TDriveComboBox::VolumeOf(const QString& dir) const {
    QString best = QStringLiteral("/");
    for (int i = 0; i < count(); ++i) {
        const QString root = itemText(i);
        // The longest matching root wins: for "/home/u/x" with "/" and "/home" listed, the result
        // is "/home".
        if (Contains(root, dir) && root.size() > best.size()) {
            best = root;
        }
    }
    return best;
}

void TDriveComboBox::SelectVolumeOf(const QString& dir) {
    const QSignalBlocker blocker(this);
    // If the volume is not listed, findText gives -1 and the box shows no item.
    setCurrentIndex(findText(VolumeOf(dir)));
}

void TDriveComboBox::SetDirList(TDirectoryListBox* tree) {
    tree_ = tree;
}

void TDriveComboBox::Chosen(int index) {
    // The index is -1 when the box has no items.
    if (tree_ == nullptr || index < 0) {
        return;
    }
    const QString root = itemText(index);
    // A failure is shown by Guarded, and the tree keeps its folder.
    Guarded([&] { tree_->SetDirectory(root); });
}

}  // namespace upd::ui

#include "moc_DirectoryListBox.cpp"
