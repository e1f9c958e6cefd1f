/*
 * Puts one AdvancedSettingsWidget into a dialog frame and turns its signals into button states and
 * a dialog result. The editor writes to the profile's model while the person edits, so cancel
 * undoes nothing here: reject() tells the caller to discard. Both ways out call the editor's
 * onAdvancedSettingClose().
 */
#include "view/backup/AdvancedOptionsWidgetWindow.h"

#include "core/BrandingSingleton.h"
#include "model/BackupProfileModel.h"
#include "view/backup/AdvancedSettingsWidget.h"

namespace vl::view {

namespace {
// Minimum and maximum are both set to this, which fixes the editor's width and leaves its height
// free.
const int popupEditorWidth = 820;
} // namespace

AdvancedOptionsWidgetWindow::AdvancedOptionsWidgetWindow(
    QSharedPointer<vl::model::BackupProfileModel> profile, QWidget* parent)
    : VlWindow(parent, true, false, NO_BUTTON, false)
    , m_profile(std::move(profile))
    , m_editor(new AdvancedSettingsWidget(m_profile, this, true))
{
    resizeToPopup();
    initPopup();
    initAllConnect();
    slot_localize();
}

AdvancedOptionsWidgetWindow::~AdvancedOptionsWidgetWindow()
{
    // The editor goes before the frame's own children.
    m_editor.reset();
}

void AdvancedOptionsWidgetWindow::registerAsOnlineOptionsPopup()
{
    // The lambda captures nothing, so it can outlive this call; a popup is built only when the
    // factory runs.
    IOnlineOptionsPopup::setFactory(
        [](QSharedPointer<vl::model::BackupProfileModel> profile, QWidget* parent) -> IOnlineOptionsPopup* {
            return new AdvancedOptionsWidgetWindow(std::move(profile), parent);
        });
}

// Comes after the constructor's slot_localize(), which writes the local captions that this
// replaces.
void AdvancedOptionsWidgetWindow::showOnlineTab() { m_editor->updateTabList(vl::model::ONLINE); }

void AdvancedOptionsWidgetWindow::setLogOutWidgetLocation(WidgetLocation location)
{
    m_editor->setLogOutWidgetLocation(location);
}

void AdvancedOptionsWidgetWindow::resizeToPopup()
{
    m_editor->setMinimumWidth(popupEditorWidth);
    m_editor->setMaximumWidth(popupEditorWidth);
}

void AdvancedOptionsWidgetWindow::initPopup()
{
    setOKCancelButton(OK_CANCEL_BUTTON);
    translateButton(QStringLiteral("BCKP_ADVANCED_SETTINGS_PANEL_APPLY_BTN"), QStringLiteral("BCKP_G_CANCEL"));
    setWidget(m_editor, false);
    if (const auto branding = vl::branding::BrandingSingleton::getBranding())
        setWindowFlags(branding->getPopupBorderPolicy());
    setCloseButtonVisible(false);
}

void AdvancedOptionsWidgetWindow::initAllConnect()
{
    connect(this, &VlWindow::signal_clickOkButton, this, &AdvancedOptionsWidgetWindow::slot_OkClicked);
    connect(this, &VlWindow::signal_clickCancelButton, this, &AdvancedOptionsWidgetWindow::slot_clickCancelButton);
    connect(m_editor.data(), &AdvancedSettingsWidget::signal_nextStepAllowed, this,
        &AdvancedOptionsWidgetWindow::slot_allowNextStep);
    connect(m_editor.data(), &AdvancedSettingsWidget::signal_onlineLogout, this,
        &AdvancedOptionsWidgetWindow::slot_clickCancelButton);
}

void AdvancedOptionsWidgetWindow::slot_OkClicked()
{
    // The form is saved first, because onAdvancedSettingClose() switches the options to the local
    // rule.
    m_editor->slot_updateModel();
    m_editor->onAdvancedSettingClose();
    emit signal_saveAdvancedOptions();
}

// Serves the online logout too, so logging out dismisses the popup as a cancel does.
void AdvancedOptionsWidgetWindow::slot_clickCancelButton()
{
    m_editor->onAdvancedSettingClose();
    reject();
}

void AdvancedOptionsWidgetWindow::slot_allowNextStep(bool allowed) { activateOkButton(allowed); }

void AdvancedOptionsWidgetWindow::slot_localize()
{
    m_editor->slot_localize();
    translateButton(QStringLiteral("BCKP_ADVANCED_SETTINGS_PANEL_APPLY_BTN"), QStringLiteral("BCKP_G_CANCEL"));
    slot_localizeVL();
}

} // namespace vl::view
