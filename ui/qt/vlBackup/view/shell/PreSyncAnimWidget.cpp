/*
 * Puts a turning indicator into the box of a generated form and passes start and stop straight to
 * it. The waiting text is fetched in slot_localize, not in the constructor.
 */
#include "view/shell/PreSyncAnimWidget.h"

#include "ui_PreSyncAnimWidget.h"

#include "engine/AppActionController.h"
#include "view/shell/ProgressAnimWidget.h"

namespace vl::view {

namespace {

constexpr int kIndicatorSize = 75;
constexpr int kIndicatorOffset = 16;

} // namespace

PreSyncAnimWidget::PreSyncAnimWidget(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags())
    , m_ui(std::make_unique<Ui::PreSyncAnimWidget>())
{
    m_ui->setupUi(this);
    m_ui->waitLabel->setTextFormat(Qt::PlainText);
    m_animation = new ProgressAnimWidget(m_ui->animatedBox);
    // The indicator fixes itself to its parent's size when constructed, so this size has to be set
    // afterwards.
    m_animation->setFixedSize(kIndicatorSize, kIndicatorSize);
    m_animation->move(kIndicatorOffset, kIndicatorOffset);
}

// Defined here because unique_ptr needs the complete Ui class to delete it.
PreSyncAnimWidget::~PreSyncAnimWidget() = default;

void PreSyncAnimWidget::start() { m_animation->start(); }

void PreSyncAnimWidget::stop() { m_animation->stop(); }

void PreSyncAnimWidget::slot_localize()
{
    m_ui->waitLabel->setText(
        vl::core::AppActionController::getInstance()->translate(QStringLiteral("QT_SYNC_IHM_PLEASE_WAIT_GENERAL")));
}

} // namespace vl::view
