#pragma once

#include "TestBranding.h"
#include "engine/SyncActionController.h"
#include "vlSyncControl.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vl::test {

// What a listener of signal_requestProcessed saw.
struct Processed {
    vl::core::lastRequestType_t type;
    vl::core::RequestResult result;
};

// Every test starts from a reset scripted sync engine and a sync branding;
// the controller is the process-wide one, as the event dispatch uses it.
class SyncFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto branding = installTestBranding();
        branding->line = vl::branding::IBranding::PRODUCT_LINE_SYNC;
        m_controller = vl::core::SyncActionController::getInstance();
        vlSyncControl_Reset();
        QObject::connect(m_controller.data(), &vl::core::IActionController::signal_requestProcessed, &m_context,
            [this](vl::core::lastRequestType_t type, vl::core::RequestResult result) {
                m_processed.push_back({ type, result });
            });
    }
    void TearDown() override { vlSyncControl_Reset(); }

    // The engine calls since the last reset, without the poller's, as "name(arg,arg)".
    static QStringList calls()
    {
        QStringList lines;
        for (const auto& call : vl::sync::control::journal()) {
            if (call.function == "vlSync_GetEvents")
                continue;
            QStringList arguments;
            for (const auto& argument : call.arguments)
                arguments << QString::fromStdWString(argument);
            lines << QString::fromStdString(call.function) + '(' + arguments.join(',') + ')';
        }
        return lines;
    }

    // Only the calls that change something or ask something of the engine.
    // The process-wide size estimator follows the option models' rules; its
    // own calls are tested where it is.
    static QStringList engineCalls()
    {
        QStringList lines = calls();
        lines.removeIf([](const QString& line) {
            return line.startsWith(QLatin1String("vlSync_GetLastAPIResult_"))
                || line.startsWith(QLatin1String("vlSync_StartSizeEstimator("))
                || line.startsWith(QLatin1String("vlSync_GetTotalSizeNeed("));
        });
        return lines;
    }

    static void queueXml(const char* function, const QString& xml, int boolValue = 1, long long longValue = 0)
    {
        vlSyncControl_QueueApiResult(function, xml.toStdWString().c_str(), boolValue, longValue);
    }

    static QString errorXml(const QString& code = QStringLiteral("3"))
    {
        return QStringLiteral("<as_xml><error code=\"%1\" criticity=\"ERROR\">refused</error></as_xml>").arg(code);
    }

    QSharedPointer<vl::core::SyncActionController> m_controller;
    std::vector<Processed> m_processed;
    QObject m_context;
};

} // namespace vl::test
