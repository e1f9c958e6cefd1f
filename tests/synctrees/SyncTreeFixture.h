#pragma once

#include "EngineFixture.h"
#include "TestBranding.h"
#include "engine/SyncActionController.h"
#include "model/SyncRule.h"
#include "vlSyncControl.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace vl::test {

// One folder as the sync engine lists it.
struct Folder {
    QString id;
    QString childType; // engine word, such as "ITEM_MAIL"
};

// A reset scripted sync engine and stand-in backup engine, a sync branding,
// and the process-wide sync controller. Folder questions answer "not
// selected" unless a test queues otherwise.
class SyncTreeFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        auto branding = installTestBranding();
        branding->line = vl::branding::IBranding::PRODUCT_LINE_SYNC;
        m_controller = vl::core::SyncActionController::getInstance();
        vlSyncControl_Reset();
        vlSyncControl_SetApiResultDefaults(L"", 0, 0);
    }
    void TearDown() override
    {
        vlSyncControl_Reset();
        EngineFixture::TearDown();
    }

    // The engine calls since the last reset, without the poller's and the
    // result reads, as "name(arg,arg)".
    static QStringList engineCalls(const char* only = nullptr)
    {
        QStringList lines;
        for (const auto& call : vl::sync::control::journal()) {
            if (call.function == "vlSync_GetEvents" || call.function.rfind("vlSync_GetLastAPIResult_", 0) == 0)
                continue;
            if (only && call.function != only)
                continue;
            QStringList arguments;
            for (const auto& argument : call.arguments)
                arguments << QString::fromStdWString(argument);
            lines << QString::fromStdString(call.function) + '(' + arguments.join(',') + ')';
        }
        return lines;
    }

    static void queueResult(const char* function, const QString& xml, int boolValue = 0)
    {
        vlSyncControl_QueueApiResult(function, xml.toStdWString().c_str(), boolValue, 0);
    }

    static void queueAnswer(const char* function, const QString& answer)
    {
        vlSyncControl_QueueAnswer(function, answer.toStdWString().c_str());
    }

    // The rule's targets as the rule XML writes them, on one line.
    static QString targetsOf(const vl::model::SyncRule& rule)
    {
        QString text;
        QTextStream stream(&text);
        rule.toXML().documentElement().firstChildElement(QStringLiteral("targets")).save(stream, -1);
        return text;
    }

    // The engine's child list of one parent.
    static QString childrenXml(const QString& parentId, const QList<Folder>& folders)
    {
        QString xml = QStringLiteral("<as_xml><children>");
        for (const Folder& folder : folders) {
            xml += QStringLiteral("<child itemtype=\"ITEM_FOLDER\" id=\"%1\" idParent=\"%2\" name=\"%1\" "
                                  "childType=\"%3\"/>")
                       .arg(folder.id, parentId, folder.childType);
        }
        return xml + QStringLiteral("</children></as_xml>");
    }

    // Queues the children answers of a whole tree in the order a full load
    // asks for them: the root's, each of its children's, then each child's
    // subtree in turn.
    static void queueTree(const QString& rootId, const QMap<QString, QList<Folder>>& tree)
    {
        queueResult("vlSync_GetChildren", childrenXml(rootId, tree.value(rootId)));
        queueLevels(tree, tree.value(rootId));
    }

    QSharedPointer<vl::core::SyncActionController> m_controller;

private:
    static void queueLevels(const QMap<QString, QList<Folder>>& tree, const QList<Folder>& level)
    {
        for (const Folder& folder : level)
            queueResult("vlSync_GetChildren", childrenXml(folder.id, tree.value(folder.id)));
        for (const Folder& folder : level)
            queueLevels(tree, tree.value(folder.id));
    }
};

} // namespace vl::test
