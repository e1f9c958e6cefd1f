#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vl::view {

// The standard file and folder choices the views ask for. Each can be
// replaced by a function of the same shape, so that tests answer them
// without a native dialog; an empty answer means the user cancelled.
class FileDialogs
{
public:
    using SaveFileName = std::function<QString(
        QWidget* parent, const QString& caption, const QString& proposedName, const QString& filter)>;
    using ExistingDirectory = std::function<QString(QWidget* parent)>;

    FileDialogs() = delete;

    [[nodiscard]] static QString getSaveFileName(
        QWidget* parent, const QString& caption, const QString& proposedName, const QString& filter);
    // Folders only, no caption, no start folder.
    [[nodiscard]] static QString getExistingDirectory(QWidget* parent);

    // An empty function brings the standard dialog back.
    static void setSaveFileName(SaveFileName replacement);
    static void setExistingDirectory(ExistingDirectory replacement);
};

} // namespace vl::view
