/*
 * Shows the product name as title and a summary line ending in the logged-in profile's name, and
 * reports when it has been closed. Both texts are built in slot_localize(), which the constructor
 * runs once and which has to run again to show another language or profile.
 */
#include "MainWindowBackup.h"

#include "engine/AppActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"

#include <QCloseEvent>
#include <QLabel>

namespace vl::view {

MainWindowBackup::MainWindowBackup(bool)
    : m_summaryTitle(new QLabel(this))
{
    setObjectName(QStringLiteral("MainWindowBackup"));
    m_summaryTitle->setObjectName(QStringLiteral("backupSummaryTitle"));
    m_summaryTitle->setTextFormat(Qt::PlainText);
    setCentralWidget(m_summaryTitle);
    resize(640, 420);
    slot_localize();
}

void MainWindowBackup::slot_localize()
{
    const auto engine = vl::core::AppActionController::getInstance();
    setWindowTitle(engine->translate(QStringLiteral("PRODUCTNAME")));
    QString name;
    // Without a profile the name stays empty and the line is the translated text and a space.
    if (const auto profile = vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile())
        name = profile->getProfileName();
    m_summaryTitle->setText(
        engine->translate(QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_BACKUP_SUMMARY")) + QLatin1Char(' ') + name);
}

// This form opens no child dialogs: nothing to show or hide.
void MainWindowBackup::slot_showActiveWindow() { }

void MainWindowBackup::slot_hideChildrenWindows() { }

void MainWindowBackup::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // The base class decides first; an ignored event leaves the window open, so nothing is
    // reported.
    if (event->isAccepted())
        emit signal_windowClosed();
}

} // namespace vl::view
