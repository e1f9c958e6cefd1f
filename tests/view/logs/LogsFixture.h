#pragma once

#include "ViewFixture.h"

#include "model/ModelLazyFactory.h"
#include "model/SyncLogModel.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/ViewText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QScreen>
#include <QWindow>

#include <functional>

namespace vl::test {

// A branding that minimises and goes on to the main application by itself, or not.
class RunBranding : public ViewBranding
{
public:
    bool minimise = false;
    bool mainScreen = false;

    bool autoMinimise() const override { return minimise; }
    bool autoMainScreen() const override { return mainScreen; }
};

// Answers every message box that comes up while it lives, from the event
// loop, and remembers what each said. The answer may do more than close it.
class MessageWatcher : public QObject
{
public:
    using Answer = std::function<void(vl::view::MessageDialog&)>;

    explicit MessageWatcher(Answer answer = {})
        : m_answer(std::move(answer))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &MessageWatcher::look);
        m_timer.start();
    }

    // The texts of the messages seen, in order.
    QStringList texts;
    // Answers of the next messages, first come first used; then OK.
    QList<int> results;

private:
    // One message a turn: an answer may close other windows, or run the event loop.
    void look()
    {
        if (m_answering)
            return;
        vl::view::MessageDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* candidate = qobject_cast<vl::view::MessageDialog*>(widget);
            if (candidate && candidate->isVisible() && !m_seen.contains(candidate)) {
                dialog = candidate;
                break;
            }
        }
        if (!dialog)
            return;
        m_seen.append(dialog);
        const auto* info = dialog->findChild<QLabel*>(QStringLiteral("info"));
        // As a person reads it: without the marks where a long path may break.
        texts << (info ? QString(info->text()).remove(QChar(0x200B)) : QString());
        const QPointer<vl::view::MessageDialog> watch(dialog);
        m_answering = true;
        if (m_answer)
            m_answer(*dialog);
        m_answering = false;
        if (watch && watch->isVisible())
            watch->done(results.isEmpty() ? 1 : results.takeFirst());
    }

    Answer m_answer;
    QTimer m_timer;
    QList<QPointer<vl::view::MessageDialog>> m_seen;
    bool m_answering = false;
};

// Where a person sees a message a dialog raised: its own window stacked over
// that dialog and holding it, its whole frame inside the dialog's on the
// screen. Empty when so; else what is wrong.
inline QString placeOfMessage(const vl::view::MessageDialog& message, const QWidget& dialog)
{
    if (message.parentWidget() != &dialog || !message.windowHandle()
        || message.windowHandle()->transientParent() != dialog.windowHandle())
        return QStringLiteral("not a window of the dialog's");
    if (!message.isModal() || message.windowModality() == Qt::NonModal)
        return QStringLiteral("the dialog stays usable under it");
    if (!message.isVisible() || QApplication::activeModalWidget() != &message)
        return QStringLiteral("not the window in front");
    const QRect screen = dialog.screen()->availableGeometry();
    if (!screen.contains(message.frameGeometry()))
        return QStringLiteral("beyond the screen");
    if (!dialog.frameGeometry().contains(message.frameGeometry().center()))
        return QStringLiteral("not over the dialog");
    return {};
}

// The view tests of the run and event logs: a backup-line branding of the
// test's choice and an empty process-wide run log without its error flag.
class LogsTest : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        runBranding = QSharedPointer<RunBranding>::create();
        branding = runBranding;
        vl::branding::BrandingSingleton::setBranding(runBranding);
        useBackupLine();
        log = vl::model::ModelLazyFactory::getSyncLogModel();
        log->clear();
        log->setError(false);
    }
    void TearDown() override
    {
        log->clear();
        log->setError(false);
        ViewTest::TearDown();
    }

    void useSyncLine() { runBranding->line = vl::branding::IBranding::PRODUCT_LINE_SYNC; }

    static QString text(const char* key) { return vl::view::translate(key); }

    template <class Widget> static Widget* child(const QObject& parent, const char* name)
    {
        auto* found = parent.findChild<Widget*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 120000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < timeoutMs)
            QTest::qWait(5);
        return done();
    }

    QSharedPointer<RunBranding> runBranding;
    QSharedPointer<vl::model::SyncLogModel> log;
};

} // namespace vl::test
