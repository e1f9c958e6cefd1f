#include "view/shell/PleaseWaitDialog.h"

#include "core/BrandingSingleton.h"
#include "engine/AppActionController.h"
#include "view/shell/ViewText.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace vl::view {

namespace {

QString pleaseWaitPicture()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    return branding ? branding->getPleaseWait() : QString();
}

} // namespace

PleaseWaitDialog::PleaseWaitDialog(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags())
{
    m_picture = QSharedPointer<QPixmap>::create(pleaseWaitPicture());

    // Children are stacked in creation order: picture, text, Stop on top.
    // The labels are Qt children; Qt takes them out of the children list
    // when the shared pointers release them first.
    m_pictureLabel = QSharedPointer<QLabel>(new QLabel(this));
    m_pictureLabel->setPixmap(*m_picture);
    m_pictureLabel->resize(m_picture->size());

    m_text = QSharedPointer<QLabel>(new QLabel(this));
    m_text->setGeometry(0, 15, m_picture->width(), 50);
    m_text->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_text->setWordWrap(true);
    // Engine text, shown as it is, never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setObjectName(QStringLiteral("pleaseWaitTxt"));
    m_text->setText(translate("QT_SYNC_IHM_PLEASE_WAIT_GENERAL"));

    resize(m_picture->size());
    // A picture without transparency has an empty mask, which leaves the window rectangular.
    setMask(m_picture->mask());
    setWindowFlags(Qt::FramelessWindowHint);

    m_stopButton = new QPushButton(this);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setGeometry(330, 205, 75, 30);
    connect(m_stopButton, &QPushButton::clicked, this, &PleaseWaitDialog::slot_resendAction);
    m_stopButton->setText(translate("QT_SYNC_IHM_DIALOG_STOP"));
    m_stopButton->hide();

    setWindowModality(Qt::ApplicationModal);
    hide();
}

PleaseWaitDialog::~PleaseWaitDialog()
{
    m_text.reset();
    m_pictureLabel.reset();
    m_picture.reset();
}

void PleaseWaitDialog::setParentGeometry(QWidget* source) { m_geometrySource = source; }

void PleaseWaitDialog::showPleaseWait(bool withStop)
{
    m_stopButton->setVisible(withStop);
    centerWindow();
    show();
    // The caller may block the event loop next: paint the overlay first.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void PleaseWaitDialog::centerWindow()
{
    if (!m_geometrySource)
        return;
    // A widget inside a window has its geometry in its parent's coordinates: the overlay is a window of its own.
    const QRect source(m_geometrySource->mapToGlobal(QPoint(0, 0)), m_geometrySource->size());
    move(source.x() + (source.width() / 2 - m_picture->width() / 2),
        source.y() + (source.height() / 2 - m_picture->height() / 2));
}

void PleaseWaitDialog::setWaitText(const QString& text)
{
    m_waitText = text;
    m_text->setText(m_waitText.isEmpty() ? translate("QT_SYNC_IHM_PLEASE_WAIT_GENERAL") : m_waitText);
}

void PleaseWaitDialog::slot_localize()
{
    m_text->setText(m_waitText.isEmpty() ? translate("QT_SYNC_IHM_PLEASE_WAIT_GENERAL") : m_waitText);
    m_stopButton->setText(translate("QT_SYNC_IHM_DIALOG_STOP"));
    emit signal_languageChanged();
}

void PleaseWaitDialog::slot_resendAction() { emit signal_buttonClicked(); }

void PleaseWaitDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vl::view
