#pragma once
// The file and folder dialogs the program opens, made ready but not shown:
// the platform's own dialog where it offers one (a desktop portal or the
// desktop's toolkit), Qt's otherwise.

#include <QFileDialog>
#include <QString>

class QWidget;

namespace vantoro::app {

// An open dialog for one file or several; `filter` is the
// "description|patterns|..." text of the open dialogs.
QFileDialog* makeOpenDialog(QWidget* parent, const QString& title, const QString& filter, QFileDialog::FileMode mode);

// A dialog that chooses a folder, at `startFolder` (the root when empty).
QFileDialog* makeFolderDialog(QWidget* parent, const QString& title, const QString& startFolder);

// A dialog that asks for a file to write, opening with the name `suggested`;
// it asks before a file is replaced.
QFileDialog* makeSaveDialog(QWidget* parent, const QString& title, const QString& suggested, const QString& filter);

}  // namespace vantoro::app
