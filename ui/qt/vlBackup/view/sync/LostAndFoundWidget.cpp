/*
 * Carries the owner's contact details between a form, one shared record and the sync engine. A
 * load hands the record to the controller, and slot_lostAndFoundLoaded then copies it into the
 * form. A save goes the other way: form into record, overlay up, controller call, and
 * slot_lostAndFoundSaved closes the window. The save handler looks at m_saveConfirmed as soon as
 * the controller call returns, so a confirmation counts there if it arrived during that call.
 */
#include "view/sync/LostAndFoundWidget.h"

#include "ui_LostAndFoundWidget.h"

#include "core/IBranding.h"
#include "engine/ActionControllerLazyFactory.h"
#include "model/LostAndFoundModel.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/ViewText.h"

#include <QCloseEvent>
#include <QPointer>

namespace vl::view {

namespace {

using vl::model::LostAndFoundModel;

// One row ties a line edit to its getter and setter through member pointers, so getModel and
// setModel walk the same table and cannot drift apart. A new line edit needs just a new row; the
// reward is a multi-line box of another type and is copied separately in both.
struct Field {
    QLineEdit* Ui::LostAndFoundWidget::*edit;
    QString (LostAndFoundModel::*get)() const;
    void (LostAndFoundModel::*set)(const QString&);
};

// The nine line edits in the form's order.
const Field kFields[] = {
    { &Ui::LostAndFoundWidget::firstName, &LostAndFoundModel::getFirstName, &LostAndFoundModel::setFirstName },
    { &Ui::LostAndFoundWidget::lastName, &LostAndFoundModel::getLastName, &LostAndFoundModel::setLastName },
    { &Ui::LostAndFoundWidget::street, &LostAndFoundModel::getStreet, &LostAndFoundModel::setStreet },
    { &Ui::LostAndFoundWidget::zipCode, &LostAndFoundModel::getZipCode, &LostAndFoundModel::setZipCode },
    { &Ui::LostAndFoundWidget::city, &LostAndFoundModel::getCity, &LostAndFoundModel::setCity },
    { &Ui::LostAndFoundWidget::email, &LostAndFoundModel::getEmail, &LostAndFoundModel::setEmail },
    { &Ui::LostAndFoundWidget::phoneNumbers, &LostAndFoundModel::getPhoneNumbers, &LostAndFoundModel::setPhoneNumbers },
    { &Ui::LostAndFoundWidget::state, &LostAndFoundModel::getState, &LostAndFoundModel::setState },
    { &Ui::LostAndFoundWidget::country, &LostAndFoundModel::getCountry, &LostAndFoundModel::setCountry },
};

} // namespace

LostAndFoundWidget::LostAndFoundWidget(QWidget* parent)
    : VlWindow(parent, true, false, NO_BUTTON, false)
    , m_ui(std::make_unique<Ui::LostAndFoundWidget>())
    , m_record(QSharedPointer<LostAndFoundModel>::create())
{
    setOKCancelButton(NO_BUTTON);
    m_content = QSharedPointer<QWidget>::create();
    // The form is built on m_content, not on this window, so Qt's connection by name finds no
    // on_..._clicked slots there. The explicit connects below are what wire the buttons, and Save
    // runs once per click.
    m_ui->setupUi(m_content.data());
    setWidget(m_content, false);
    m_actionController
        = vl::core::ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_CURRENT);

    connect(m_ui->saveButton, &QPushButton::clicked, this, &LostAndFoundWidget::on_saveButton_clicked);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QWidget::close);
    slot_localize();
}

// Defaulted here because the unique_ptr needs the complete Ui type to delete it, and the header
// just declares that type.
LostAndFoundWidget::~LostAndFoundWidget() = default;

void LostAndFoundWidget::getModel()
{
    for (const Field& field : kFields)
        (m_ui.get()->*field.edit)->setText((m_record.data()->*field.get)());
    // An empty reward leaves the box to its hint.
    m_ui->reward->setPlainText(m_record->getReward());
}

void LostAndFoundWidget::setModel()
{
    for (const Field& field : kFields)
        (m_record.data()->*field.set)((m_ui.get()->*field.edit)->text());
    // The hint is no text of the box, so it never becomes the reward.
    m_record->setReward(m_ui->reward->toPlainText());
}

void LostAndFoundWidget::on_loadButton_clicked()
{
    // Without a controller the request does nothing and the form keeps its texts.
    if (m_actionController)
        m_actionController->loadLostAndFound(m_record);
}

void LostAndFoundWidget::slot_lostAndFoundLoaded() { getModel(); }

void LostAndFoundWidget::on_saveButton_clicked()
{
    setModel();
    slot_showPleaseWait(false);
    // Cleared before the controller call, since slot_lostAndFoundSaved may set it while that call
    // is still running. A value left from an earlier save would pass for a confirmation.
    m_saveConfirmed = false;
    const QPointer<LostAndFoundWidget> self(this);
    if (m_actionController)
        m_actionController->saveLostAndFound(m_record);
    // The pointer is tested first: the confirmation closes the window, which may be gone by now,
    // and then the flag must not be read. With no controller the flag is still false, so the user
    // gets the not-saved message.
    if (!self || m_saveConfirmed)
        return;
    // The engine refused: nothing else would lift the overlay. The form stays
    // open with what the user typed, for another try.
    slot_hidePleaseWait();
    MessageDialog message(this);
    message.setOKCancelButton(OK_BUTTON);
    message.setInfo(QStringLiteral("QT_SYNC_LOSTANDFOUND_NOT_SAVED"));
    message.exec();
}

void LostAndFoundWidget::slot_lostAndFoundSaved()
{
    // Set ahead of close(), so the save handler waiting in its controller call finds it on return
    // and shows no error.
    m_saveConfirmed = true;
    slot_hidePleaseWait();
    close();
}

void LostAndFoundWidget::slot_localize()
{
    const struct {
        QWidget* widget;
        const char* key;
    } texts[] = {
        { m_ui->firstNameLabel, "QT_SYNC_IHM_CONTACT_FIRST" },
        { m_ui->lastNameLabel, "QT_SYNC_IHM_CONTACT_LAST" },
        { m_ui->streetLabel, "QT_SYNC_IHM_CONTACT_STREET" },
        { m_ui->zipCodeLabel, "QT_SYNC_IHM_CONTACT_ZIP" },
        { m_ui->cityLabel, "QT_SYNC_IHM_CONTACT_CITY" },
        { m_ui->emailLabel, "QT_SYNC_IHM_CONTACT_EMAIL" },
        { m_ui->phoneLabel, "QT_SYNC_IHM_CONTACT_PHONE" },
        { m_ui->stateLabel, "QT_SYNC_IHM_CONTACT_STATE" },
        { m_ui->countryLabel, "QT_SYNC_IHM_CONTACT_COUNTRY" },
        { m_ui->labelLostAndFound, "QT_SYNC_IHM_LOSTANDOUND_DESCRIPTION" },
    };
    // The cast is not checked at run time, so each widget in the table must be a QLabel; buttons
    // get their texts separately below.
    for (const auto& text : texts)
        static_cast<QLabel*>(text.widget)->setText(translate(text.key));
    // Only the hint changes language; a typed reward stays.
    m_ui->reward->setPlaceholderText(translate("QT_SYNC_IHM_LOSTANDOUND_MOREINFO"));
    m_ui->saveButton->setText(translate("QT_SYNC_MENU_FILE_SAVE"));
    m_ui->cancelButton->setText(translate("QT_SYNC_IHM_DIALOG_CANCEL"));
    emit signal_languageChanged();
}

void LostAndFoundWidget::closeEvent(QCloseEvent* event)
{
    // A plain close: no quit path, no close report.
    event->accept();
}

} // namespace vl::view
