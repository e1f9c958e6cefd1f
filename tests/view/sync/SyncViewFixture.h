#pragma once

#include "TestBranding.h"
#include "engine/SyncActionController.h"
#include "model/SyncMailOptionsModel.h"
#include "view/shell/MessageDialog.h"
#include "vlBackupControl.h"
#include "vlSyncControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSharedPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace vl::test {

// Mail options wired to the bridge as the sync setup controller wires them,
// over a reset stand-in and scripted sync engine.
class SyncViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installTestBranding()->line = vl::branding::IBranding::PRODUCT_LINE_SYNC;
        vlBackupControl_Reset();
        vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_CALLER_THREAD);
        vlSyncControl_Reset();
        mail = QSharedPointer<vl::model::SyncMailOptionsModel>::create();
        QObject::connect(mail.data(), &vl::model::SyncMailOptionsModel::signal_modelChanged,
            vl::core::SyncActionController::getInstance().data(),
            &vl::core::SyncActionController::slot_saveMailOptions);
    }
    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            widget->hide();
        mail.reset();
        vlSyncControl_Reset();
        vlBackupControl_Reset();
        vl::branding::BrandingSingleton::setBranding({});
    }

    // The sync engine calls that change something, as "name(arg,arg)".
    static QStringList engineChanges()
    {
        QStringList lines;
        for (const auto& call : vl::sync::control::journal()) {
            const QString function = QString::fromStdString(call.function);
            if (!function.contains(QLatin1String("_Set")) && !function.startsWith(QLatin1String("vlSync_Option_")))
                continue;
            QStringList arguments;
            for (const auto& argument : call.arguments)
                arguments << QString::fromStdWString(argument);
            lines << function + '(' + arguments.join(',') + ')';
        }
        return lines;
    }

    static QString syncJournalText() { return QString::fromWCharArray(vlSyncControl_JournalText()); }
    static QString backupJournalText() { return QString::fromWCharArray(vlBackupControl_JournalText()); }

    // The next Set call of the web-mail settings answers this verdict.
    static void engineAnswersOwa(bool accepted)
    {
        vlSyncControl_QueueApiResult("vlSync_Mailer_SetWebMailerConf", L"", accepted ? 1 : 0, 0);
    }

    // Runs `act` from the event loop that the next modal dialog starts.
    static void whenModal(std::function<void()> act) { QTimer::singleShot(0, qApp, std::move(act)); }

    // Answers every message box under `parent` with OK, counting them.
    static void answerMessages(QWidget* parent, int& count)
    {
        whenModal([parent, &count] {
            for (auto* message : parent->findChildren<vl::view::MessageDialog*>()) {
                if (!message->isVisible())
                    continue;
                ++count;
                message->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            }
        });
    }

    static QPushButton* frameButton(QWidget* frame, const char* name)
    {
        return frame->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    QSharedPointer<vl::model::SyncMailOptionsModel> mail;
};

} // namespace vl::test
