#pragma once

// What every acceptance test shares: a person's own folders (home, XDG
// folders, the engine's data folder, a demo drive), the program started
// through its own entry on the stand-in engine, and the hands and eyes of
// that person: find a widget by its object name, click, type, wait for a
// window, a message or a file. Nothing here calls a controller or a model.

#include "CheckBoxClick.h"
#include "ProgramArguments.h"
#include "controller/IWindowFactory.h"
#include "core/LanguageUtils.h"
#include "core/VlApplication.h"
#include "view/backup/AdvancedOptionsWidgetWindow.h"
#include "view/shell/AppWindowFactory.h"
#include "view/startup/TrayAgentWindows.h"
#include "vlBackup.h"
#include "vlBackupControl.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <csignal>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <unistd.h>

// The compiled-in pictures and style sheets, as main() loads them.
inline void initProgramResources()
{
    Q_INIT_RESOURCE(backup);
    Q_INIT_RESOURCE(common);
    Q_INIT_RESOURCE(styleSheets);
}

namespace vl::acceptance {

// Generous: the sanitizer build on a busy machine is slow, and a wait ends as
// soon as what it waits for is there.
constexpr int kWait = 120000;

inline bool waitFor(const std::function<bool()>& done, int milliseconds = kWait)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return done();
        QTest::qWait(20);
    }
    return true;
}

inline bool shown(const QWidget* widget) { return widget && widget->isVisible(); }

// Clicks the check box of a tree's row, as a person does.
inline void clickCheckBox(QTreeView* tree, const QModelIndex& index)
{
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, vl::test::checkBoxRect(tree, index).center());
}

// The visible top-level windows, newest last.
inline QList<QWidget*> windows()
{
    QList<QWidget*> found;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            found << window;
    return found;
}

// A visible window whose class (or a base) or object name is `name`.
inline QWidget* windowNamed(const char* name)
{
    for (QWidget* window : windows())
        if (window->inherits(name) || window->objectName() == QLatin1String(name))
            return window;
    return nullptr;
}

inline QWidget* waitForWindow(const char* name, int milliseconds = kWait)
{
    QWidget* window = nullptr;
    waitFor([&] { return (window = windowNamed(name)) != nullptr; }, milliseconds);
    EXPECT_NE(window, nullptr) << "waited for a visible window " << name;
    return window;
}

// A visible widget of that object name in any visible window.
template <class Widget = QWidget> Widget* visibleWidget(const QString& name)
{
    for (QWidget* window : windows())
        for (Widget* widget : window->findChildren<Widget*>(name))
            if (widget->isVisible())
                return widget;
    return nullptr;
}

template <class Widget = QWidget> Widget* waitForWidget(const char* name, int milliseconds = kWait)
{
    Widget* widget = nullptr;
    waitFor([&] { return (widget = visibleWidget<Widget>(QLatin1String(name))) != nullptr; }, milliseconds);
    EXPECT_NE(widget, nullptr) << "no visible " << name;
    return widget;
}

// Whether a click reached a widget: a button took it (it says released,
// then clicked, only for a click on its own area while it takes clicks);
// another widget got the release of the mouse button.
class ClickTaken : public QObject
{
public:
    explicit ClickTaken(QWidget* widget)
        : m_widget(widget)
    {
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // Released comes before clicked reaches the program, which may
            // close or delete the button in answer.
            connect(button, &QAbstractButton::released, this, [this] { m_taken = true; });
            connect(button, &QAbstractButton::clicked, this, [this] { m_taken = true; });
        } else {
            widget->installEventFilter(this);
        }
    }
    ~ClickTaken() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }

    bool taken() const { return m_taken; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::MouseButtonRelease)
            m_taken = true;
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_widget;
    bool m_taken = false;
};

// Sends `press` (a whole click) from the event loop: a click that opens a
// modal message would otherwise hold the test inside that message's loop.
// True once it was delivered and the widget took it; false at once when it
// was delivered and the widget did not, as when another window blocks it.
inline bool clickTaken(QWidget* widget, const std::function<void()>& press, int milliseconds)
{
    struct State {
        std::unique_ptr<ClickTaken> watch;
        bool delivered = false;
    };
    const auto state = std::make_shared<State>();
    state->watch = std::make_unique<ClickTaken>(widget);
    QTimer::singleShot(0, widget, [state, press] {
        press();
        state->delivered = true;
    });
    waitFor([&state] { return state->delivered; }, milliseconds);
    return state->delivered && state->watch->taken();
}

// Waits for the widget to take clicks, then clicks it; true when it took
// the click.
inline bool click(QWidget* widget, int milliseconds = kWait)
{
    if (!widget || !waitFor([widget] { return widget->isVisible() && widget->isEnabled(); }, milliseconds))
        return false;
    // A box or a round button is clicked on its mark, as a person would.
    const QPoint where = qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)
        ? QPoint(6, widget->height() / 2)
        : widget->rect().center();
    const QPointer<QWidget> target(widget);
    return clickTaken(
        widget,
        [target, where] {
            if (target)
                QTest::mouseClick(target, Qt::LeftButton, {}, where);
        },
        milliseconds);
}

inline bool click(const char* name, int milliseconds = kWait)
{
    return click(waitForWidget<QWidget>(name, milliseconds), milliseconds);
}

// A click as the window system delivers it, at the widget's place in its
// window: a window that a modal one blocks takes nothing, as for a person,
// and the click is then not taken.
inline bool clickAsSeen(QWidget* widget, int milliseconds = kWait)
{
    if (!widget || !waitFor([widget] { return widget->isVisible() && widget->isEnabled(); }, milliseconds))
        return false;
    QWidget* window = widget->window();
    const QPointer<QWindow> handle = window->windowHandle();
    const QPoint where = widget->mapTo(window, widget->rect().center());
    return clickTaken(
        widget,
        [handle, where] {
            if (handle)
                QTest::mouseClick(handle.data(), Qt::LeftButton, {}, where);
        },
        milliseconds);
}

// The program's windows as a screen without a window manager stacks them:
// a window goes on top when the window system makes it (its native window,
// which may be made before it shows) and when it is raised; showing it
// moves nothing.
class WindowStack : public QObject
{
public:
    WindowStack() { qApp->installEventFilter(this); }

    // The visible window on top; null when none is visible.
    QWidget* top() const
    {
        for (auto window = m_stack.crbegin(); window != m_stack.crend(); ++window)
            if (*window && (*window)->isVisible())
                return *window;
        return nullptr;
    }

    // The visible windows from the top down, for a failure's message.
    std::string describe() const
    {
        QStringList names;
        for (auto window = m_stack.crbegin(); window != m_stack.crend(); ++window)
            if (*window && (*window)->isVisible())
                names << QString::fromLatin1((*window)->metaObject()->className());
        return names.join(QStringLiteral(" over ")).toStdString();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::WinIdChange || type == QEvent::ZOrderChange) && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isWindow() && window->internalWinId()) {
                m_stack.removeAll(window);
                m_stack.append(window);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QPointer<QWidget>> m_stack;
};

// Clicks into the field, clears it and types the text key by key.
inline bool type(const char* name, const QString& text)
{
    auto* field = waitForWidget<QLineEdit>(name);
    if (!field || !waitFor([field] { return field->isEnabled(); }))
        return false;
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    return field->text() == text;
}

// Steps through the closed list with the arrow keys to the entry that holds `data`.
inline bool choose(const char* name, const QVariant& data)
{
    auto* list = waitForWidget<QComboBox>(name);
    const int row = list ? list->findData(data) : -1;
    if (row < 0 || !waitFor([list] { return list->isEnabled(); }))
        return false;
    list->setFocus(Qt::TabFocusReason);
    for (int guard = list->count(); list->currentIndex() != row && guard >= 0; --guard)
        QTest::keyClick(list, list->currentIndex() < row ? Qt::Key_Down : Qt::Key_Up);
    return list->currentIndex() == row;
}

inline QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file of that name somewhere under `folder`; empty when none.
inline QString findFile(const QString& folder, const QString& name)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (QFileInfo(path).fileName() == name)
            return path;
    }
    return {};
}

// Waits until a file of that name under `folder` holds exactly `bytes`.
inline QString waitForFile(const QString& folder, const QString& name, const QByteArray& bytes, int milliseconds = kWait)
{
    QString path;
    waitFor([&] {
        path = findFile(folder, name);
        return !path.isEmpty() && contents(path) == bytes;
    }, milliseconds);
    return !path.isEmpty() && contents(path) == bytes ? path : QString();
}

// A copy the stand-in engine keeps for a profile with a password (see the
// README): "VLCR" and a version byte, the file's bytes encrypted, 36 bytes
// more in all, and nothing of the file readable in it.
inline bool isEncryptedCopyOf(const QByteArray& copy, const QByteArray& bytes)
{
    return copy.size() == bytes.size() + 36 && copy.startsWith(QByteArrayLiteral("VLCR\x01"))
        && (bytes.size() < 32 || !copy.contains(bytes.mid(bytes.size() / 2, 32)));
}

// Waits until a file of that name under `folder` is an encrypted copy of `bytes`.
inline QString waitForEncryptedCopy(
    const QString& folder, const QString& name, const QByteArray& bytes, int milliseconds = kWait)
{
    QString path;
    const auto found = [&] {
        path = findFile(folder, name);
        return !path.isEmpty() && isEncryptedCopyOf(contents(path), bytes);
    };
    return waitFor(found, milliseconds) || found() ? path : QString();
}

// Every message the program showed: the branded message box and the plain
// critical box. A watcher reads each one as it opens and answers it with
// the chosen button, so that no modal loop holds the test.
class Messages : public QObject
{
public:
    Messages()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start();
    }

    // "okButton" (the default) or "rejectButton" for the next messages.
    void answerWith(const char* button) { m_button = QLatin1String(button); }

    const QStringList& texts() const { return m_texts; }
    void clear() { m_texts.clear(); }

    // The next message is left open over the window while `reader` looks at
    // what is under it (it may wait: the message's own loop runs the
    // program), as a person reading it does; then it is answered.
    void readNextWith(std::function<void()> reader) { m_reader = std::move(reader); }

    bool waitForText(const QString& text, int milliseconds = kWait)
    {
        return waitFor([&] { return m_texts.contains(text); }, milliseconds);
    }
    bool waitForAny(int milliseconds = kWait)
    {
        return waitFor([&] { return !m_texts.isEmpty(); }, milliseconds);
    }

private:
    void look()
    {
        for (QWidget* window : windows()) {
            if (m_answered.contains(window))
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(window)) {
                m_answered << box;
                m_texts << box->text();
            } else if (window->inherits("vl::view::MessageDialog")) {
                auto* info = window->findChild<QLabel*>(QStringLiteral("info"));
                auto* button = window->findChild<QAbstractButton*>(m_button);
                if (!info || !button || !button->isVisible())
                    continue;
                m_answered << window;
                m_texts << info->text();
            } else {
                continue;
            }
            if (const std::function<void()> reader = std::exchange(m_reader, {})) {
                const QPointer<QWidget> open(window);
                reader();
                if (!open)
                    continue;
            }
            answer(window);
        }
        // A closed message may open again later (the dialogs are kept).
        for (auto it = m_answered.begin(); it != m_answered.end();) {
            if (!*it || !(*it)->isVisible())
                it = m_answered.erase(it);
            else
                ++it;
        }
    }

    void answer(QWidget* window)
    {
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            QTimer::singleShot(0, box, [box] { box->accept(); });
        } else if (auto* button = window->findChild<QAbstractButton*>(m_button)) {
            QTimer::singleShot(0, button, [button] { button->click(); });
        }
    }

    QTimer m_timer;
    std::function<void()> m_reader;
    QString m_button = QStringLiteral("okButton");
    QStringList m_texts;
    QList<QPointer<QWidget>> m_answered;
};

inline QString engineText(const char* key)
{
    return QString::fromWCharArray(vlAPP_Translate(QString::fromLatin1(key).toStdWString().c_str()));
}

inline QByteArray someBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// A person's folders: home (the files to back up), the XDG folders (the
// engine's data folder "VelmoraEngine" lives in the data one) and a demo drive.
class Acceptance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());

        // A second phase of a test runs in a child program on the same folders.
        const QString given = qEnvironmentVariable("VL_ACCEPTANCE_FOLDER");
        folder = given.isEmpty() ? root.path() : given;
        for (const char* sub : { "home", "xdg/data", "xdg/config", "xdg/cache", "runtime", "drive" })
            ASSERT_TRUE(QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(sub)));
        QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("HOME", path("home").toLocal8Bit());
        qputenv("XDG_DATA_HOME", path("xdg/data").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", path("xdg/config").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", path("xdg/cache").toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", path("runtime").toLocal8Bit());
        prepareEngine();
        // The program starts once per process, as it does for a person; a
        // further test of the same run gets a program of its own.
        if (programRan()) {
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            runAgainInChild((std::string(test->test_suite_name()) + '.' + test->name()).c_str());
            if (HasFailure())
                FAIL() << "failed in a program of its own";
            GTEST_SKIP() << "passed in a program of its own";
        }
    }

    void TearDown() override
    {
        vl::controller::IWindowFactory::setInstance({});
        vlBackupControl_Reset();
    }

    // A fresh engine, as in a new process; it finds the rest itself when the
    // program starts it: its data folder under the XDG data folder, the
    // person's home ($HOME) as the local disk, the program's --datapath as
    // the drive. Its settings file switches the simulated online service on,
    // as ./run.sh does.
    void prepareEngine()
    {
        vlBackupControl_Reset();
        ASSERT_TRUE(writeFile(engineFolder() + QStringLiteral("/engine.ini"), "online=true\n"));
    }

    QString path(const QString& relative) const { return QDir(folder).filePath(relative); }
    QString path(const char* relative) const { return path(QString::fromLatin1(relative)); }
    QString home() const { return path("home"); }
    QString drive() const { return path("drive"); }
    QString engineFolder() const { return path("xdg/data/VelmoraEngine"); }

    // Starts the program through its own start-up entry, as main() does,
    // with `arguments` after the program path; `person` then acts from inside
    // the event loop. When it is done and the program still runs, the
    // program gets the system's stop request (SIGTERM), as at log-out.
    // Returns the program's exit code.
    int runProgram(const QStringList& arguments, const std::function<void()>& person,
        const char* productId = "VELMORAONLINE")
    {
        initProgramResources();
        vl::controller::IWindowFactory::setInstance(QSharedPointer<vl::view::AppWindowFactory>::create());
        vl::controller::ITrayAgentWindows::setInstance(QSharedPointer<vl::view::TrayAgentWindows>::create());
        vl::view::AdvancedOptionsWidgetWindow::registerAsOnlineOptionsPopup();

        QStringList all { path(QStringLiteral("program/") + bundle + QStringLiteral("/Contents/MacOS/VelmoraBackup")) };
        all += arguments;
        vl::test::ProgramArguments argv(all);

        programRan() = true;
        bool started = false;
        QTimer::singleShot(0, [&] {
            started = true;
            person();
            // A person who gave up (a failed step) leaves the program too.
            if (!vl::core::VlApplication::isQuitRequested())
                stopBySystem();
        });
        const int code = vl::core::VlApplication::startUp(QString::fromLatin1(productId), QStringLiteral("3.1"),
            QStringLiteral("16189"), argv.argc(), argv.argv());
        EXPECT_TRUE(started) << "the program ended before its event loop ran";
        // Windows the program released go now, while the test still stands.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return code;
    }

    static bool& programRan()
    {
        static bool ran = false;
        return ran;
    }

    // The system asks the program to stop (log-out, shutdown).
    static void stopBySystem()
    {
        ::kill(::getpid(), SIGTERM);
        waitFor([] { return vl::core::VlApplication::isQuitRequested(); });
    }

    // Runs `test` (a DISABLED_ case of this program) in a child copy of the
    // test program on the same folders: the program's second start.
    void runAgainInChild(const char* test)
    {
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VL_ACCEPTANCE_FOLDER"), folder);
        // The program's window log in the child's output: a failure there says which window came and went.
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vl.windows.info=true"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + QLatin1String(test) });
        ASSERT_TRUE(child.waitForStarted(kWait));
        const bool finished = child.waitForFinished(5 * kWait);
        if (!finished)
            child.kill();
        const QByteArray output = child.readAll();
        EXPECT_TRUE(finished);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }

    // True in the child copy that runAgainInChild started.
    static bool inChild() { return !qEnvironmentVariableIsEmpty("VL_ACCEPTANCE_FOLDER"); }

    // The setup wizard from its welcome page (language, licence) through the
    // profile "Home" (encrypted when a password is given), the options page
    // when asked for (kinds of files, without the videos) and the online
    // account offer; returns when its first backup started.
    void walkTheWizard(const QString& password, bool leaveTheVideosOut = false)
    {
        QWidget* wizard = waitForWindow("vl::view::BackupSetupWindow");
        ASSERT_NE(wizard, nullptr) << "the setup wizard did not open";

        // The language list follows the choice at once: French, then back to English.
        ASSERT_TRUE(choose("choixLangCB", int(vl::core::LANG_FR)));
        EXPECT_TRUE(waitFor([] { return QString::fromWCharArray(vlBackupControl_GetLanguage()) == QLatin1String("FR"); }));
        ASSERT_TRUE(choose("choixLangCB", int(vl::core::LANG_EN)));
        EXPECT_TRUE(waitFor([] { return QString::fromWCharArray(vlBackupControl_GetLanguage()) == QLatin1String("EN"); }));

        // Next waits for the licence.
        auto* next = waitForWidget<QPushButton>("nextButton");
        ASSERT_NE(next, nullptr);
        EXPECT_FALSE(next->isEnabled());
        ASSERT_TRUE(click("checkContrat"));
        ASSERT_TRUE(click(next));

        ASSERT_TRUE(type("profileNameValue", QStringLiteral("Home")));
        encrypted = !password.isEmpty();
        if (encrypted) {
            ASSERT_TRUE(click("encryptCheckBox"));
            ASSERT_TRUE(type("passwordValue", password));
            ASSERT_TRUE(type("passwordConfValue", password));
            ASSERT_TRUE(type("hintValue", QStringLiteral("the usual one")));
        }
        if (leaveTheVideosOut) {
            ASSERT_TRUE(click("customRadio"));
        }
        // The form is checked after a pause in typing; Next then takes it.
        ASSERT_TRUE(click(next));
        if (leaveTheVideosOut) {
            ASSERT_NE(waitForWidget("AdvancedSettingsWidget"), nullptr) << messages.texts().join(QLatin1Char('\n')).toStdString();
            ASSERT_TRUE(click("selectFileRadioButton"));
            auto* videos = waitForWidget<QCheckBox>("videoCheckBox");
            ASSERT_NE(videos, nullptr);
            if (videos->isChecked()) {
                ASSERT_TRUE(click(videos));
            }
            EXPECT_TRUE(waitFor([videos] { return !videos->isChecked(); }));
            ASSERT_TRUE(click(next));
        }
        // The online account offer follows the created profile.
        ASSERT_NE(waitForWidget("OnlinePanelWidget"), nullptr) << messages.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(shown(visibleWidget(QStringLiteral("errorTxt"))));
        ASSERT_TRUE(click(next));
        EXPECT_TRUE(waitFor([next]() -> bool { return next->isHidden(); })) << "the wizard did not reach its run page";
    }

    // The person's files: the automatic mode backs up music and videos.
    void putFiles()
    {
        ASSERT_TRUE(writeFile(home() + QStringLiteral("/Music/song.mp3"), song));
        ASSERT_TRUE(writeFile(home() + QStringLiteral("/Videos/holiday clip.avi"), clip));
    }

    // The copies of the wizard's profile: encrypted when it has a password.
    void expectFilesOnTheDrive()
    {
        const auto copy = encrypted ? &waitForEncryptedCopy : &waitForFile;
        EXPECT_FALSE(copy(drive(), QStringLiteral("song.mp3"), song, kWait).isEmpty())
            << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();
        EXPECT_FALSE(copy(drive(), QStringLiteral("holiday clip.avi"), clip, kWait).isEmpty());
    }

    const QByteArray song = someBytes(300 * 1024, 1);
    const QByteArray clip = someBytes(64 * 1024 + 7, 2);
    QTemporaryDir root;
    QString folder;
    // The wizard's profile has a password.
    bool encrypted = false;
    // The program's bundle: "VelmoraBackupManager.app" is the tray agent.
    QString bundle = QStringLiteral("VelmoraBackup.app");
    Messages messages;
};

} // namespace vl::acceptance
