#pragma once

#include "view/shell/VlWindow.h"

#include <QString>

namespace Ui {
class AboutWidget;
}

namespace vl::view {

// The backup line's About box: product logo, an optional update button, the
// about message, links to the maker's and the OEM brand's sites, the version
// and the Growl download page. OK closes it; its owner shows it.
class AboutWidget : public VlWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(AboutWidget)

public:
    AboutWidget(const QString& version, bool showUpdate, QWidget* parent);
    ~AboutWidget() override;

    void setLinks();

private slots:
    void slot_localize();
    void slot_update();

private:
    Ui::AboutWidget* m_ui = nullptr;
    QString m_version;
};

} // namespace vl::view
