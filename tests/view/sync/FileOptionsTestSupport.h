#pragma once

#include "SyncViewFixture.h"

#include "model/SyncFileOptionModel.h"
#include "model/SyncOtherOptionsModel.h"

#include <QCheckBox>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace vl::test {

// The file and other option models wired to the bridge as the sync setup
// controller wires them, beside the fixture's mail model.
class SyncOptionsTest : public SyncViewTest
{
protected:
    void SetUp() override
    {
        SyncViewTest::SetUp();
        auto engine = vl::core::SyncActionController::getInstance();
        files = QSharedPointer<vl::model::SyncFileOptionModel>::create();
        QObject::connect(files.data(), &vl::model::SyncFileOptionModel::signal_modelChanged, engine.data(),
            &vl::core::SyncActionController::slot_saveFileOptions);
        others = QSharedPointer<vl::model::SyncOtherOptionsModel>::create();
        QObject::connect(others.data(), &vl::model::SyncOtherOptionsModel::signal_modelChanged, engine.data(),
            &vl::core::SyncActionController::slot_saveOtherOptions);
    }
    void TearDown() override
    {
        others.reset();
        files.reset();
        SyncViewTest::TearDown();
    }

    // What the engine would load: one batch, one update notice.
    void loadMask(int mask)
    {
        files->beginUpdate();
        files->setFileType(mask);
        files->endUpdate();
    }

    // The file-type calls the engine received, as "mask:on".
    static QStringList fileTypeCalls()
    {
        QStringList calls;
        for (const auto& call : vl::sync::control::callsOf("vlSync_File_SetFileTypeToSync"))
            calls << QString::fromStdWString(call.arguments.at(0)) + ':'
                    + QString::fromStdWString(call.arguments.at(1));
        return calls;
    }

    // Presses OK on the next message box under `parent` once it shows,
    // even when other event loops run before it.
    static void answerWhenShown(QWidget* parent, int& count)
    {
        auto* timer = new QTimer(qApp);
        timer->setInterval(5);
        auto ticks = std::make_shared<int>(0);
        const QPointer<QWidget> watched(parent);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, watched, &count, ticks] {
            // Gives up after a second, or with its widget, rather than outlive the test.
            if (++*ticks > 200 || !watched) {
                timer->stop();
                timer->deleteLater();
                return;
            }
            for (auto* message : watched->findChildren<vl::view::MessageDialog*>()) {
                if (!message->isVisible())
                    continue;
                ++count;
                timer->stop();
                timer->deleteLater();
                message->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
                return;
            }
        });
        timer->start();
    }

    QSharedPointer<vl::model::SyncFileOptionModel> files;
    QSharedPointer<vl::model::SyncOtherOptionsModel> others;
};

// A box's state as "name:state:enabled" with state u, p or c.
inline QString boxState(const QCheckBox* box)
{
    const char state = box->checkState() == Qt::Checked ? 'c' : box->checkState() == Qt::PartiallyChecked ? 'p' : 'u';
    return box->objectName() + ':' + QLatin1Char(state) + (box->isEnabled() ? "" : ":off");
}

} // namespace vl::test
