/*
 * Forwards each choice to Qt's static file dialogs unless a replacement function is set; the
 * replacement then receives the same arguments and its answer is returned unchanged.
 */
#include "view/shell/FileDialogs.h"

#include <QFileDialog>

namespace vl::view {

namespace {

// Built on first use, so it can be set even during static initialisation. Returning a reference
// lets the getter and the setter work on one object, which is empty until set.
FileDialogs::SaveFileName& saveFileName()
{
    static FileDialogs::SaveFileName replacement;
    return replacement;
}

FileDialogs::ExistingDirectory& existingDirectory()
{
    static FileDialogs::ExistingDirectory replacement;
    return replacement;
}

} // namespace

QString FileDialogs::getSaveFileName(
    QWidget* parent, const QString& caption, const QString& proposedName, const QString& filter)
{
    if (saveFileName())
        return saveFileName()(parent, caption, proposedName, filter);
    return QFileDialog::getSaveFileName(parent, caption, proposedName, filter);
}

QString FileDialogs::getExistingDirectory(QWidget* parent)
{
    if (existingDirectory())
        return existingDirectory()(parent);
    return QFileDialog::getExistingDirectory(parent, QString(), QString(), QFileDialog::ShowDirsOnly);
}

void FileDialogs::setSaveFileName(SaveFileName replacement) { saveFileName() = std::move(replacement); }

void FileDialogs::setExistingDirectory(ExistingDirectory replacement) { existingDirectory() = std::move(replacement); }

} // namespace vl::view
