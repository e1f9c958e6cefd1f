#pragma once

#include "view/online/WidgetLocation.h"

#include <QSharedPointer>

#include <functional>

class QDialog;
class QWidget;

namespace vl::model {
class BackupProfileModel;
}

namespace vl::view {

// The online options popup as the account box drives it: the options editor's
// popup window wraps an options editor with an account box of its own.
class IOnlineOptionsPopup
{
public:
    virtual ~IOnlineOptionsPopup() = default;

    // The popup window itself, a Qt child of the box that made it; exec()
    // answers QDialog::Accepted when the editor's values were applied.
    [[nodiscard]] virtual QDialog* dialog() = 0;
    // The editor's settings tab becomes the online one.
    virtual void showOnlineTab() = 0;
    // Forwarded to the account box inside the popup's editor.
    virtual void setLogOutWidgetLocation(WidgetLocation location) = 0;

    // Makes the popup for a profile, with the box as its Qt parent. The options
    // editor registers it; without one the box's options button does nothing.
    using Factory = std::function<IOnlineOptionsPopup*(QSharedPointer<vl::model::BackupProfileModel>, QWidget*)>;
    static void setFactory(Factory factory);
    [[nodiscard]] static const Factory& factory();
};

} // namespace vl::view
