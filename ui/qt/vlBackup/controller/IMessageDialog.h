#pragma once

class QString;

namespace vl::controller {

// The branded message box: a title, one text key, OK and Cancel by default.
class IMessageDialog
{
public:
    // Button bars: no bar, OK only, Cancel only, OK and Cancel.
    enum DialogButton : int { NO_BUTTON = 0, OK_BUTTON = 1, CANCEL_BUTTON = 2, OK_CANCEL_BUTTON = 3 };
    // Header styles.
    enum TypeMessage : int { SUCCESS_MESSAGE = 0, WARNING_MESSAGE = 1, ERROR_MESSAGE = 2 };

    virtual ~IMessageDialog() = default;

    virtual void setTitle(const QString& title) = 0;
    // Shows the translation of `key`.
    virtual void setInfo(const QString& key) = 0;
    // Shows a text already translated, as it is.
    virtual void setInfoText(const QString& text) = 0;
    virtual void setOKCancelButton(DialogButton buttons) = 0;
    virtual void setTypeTitleMessage(TypeMessage type) = 0;
    // Modal; 1 when the user pressed OK.
    virtual int exec() = 0;
};

} // namespace vl::controller
