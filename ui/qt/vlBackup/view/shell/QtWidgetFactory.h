#pragma once

#include <QSharedPointer>

class QWidget;

namespace vl::model {
class DownloadUpdateModel;
class LoginProfileModel;
} // namespace vl::model

namespace vl::controller {
class IDownloadProgressDialog;
}

namespace vl::view {

// Makes the widgets of the login and update flows that differ by product
// line, read from the branding at each call; the caller owns what it gets.
class QtWidgetFactory
{
public:
    virtual ~QtWidgetFactory() = default;

    // The product line's profile chooser on the login profile model.
    [[nodiscard]] virtual QSharedPointer<QWidget> createChooseProfileWidget(
        QSharedPointer<vl::model::LoginProfileModel> model, QWidget* parent);
    [[nodiscard]] virtual QSharedPointer<vl::controller::IDownloadProgressDialog> createDownloadProgressDialog(
        QSharedPointer<vl::model::DownloadUpdateModel> model, QWidget* parent);
};

} // namespace vl::view
