#pragma once

// What the main window scenarios share: the wizard's first backup in one
// program, then the next start, where the login window opens the profile and
// the person acts in the main window; and the hands for its tool bar, its tabs
// and its trees.

#include "Acceptance.h"

#include "view/shell/FileDialogs.h"

#include <QAction>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

namespace vl::acceptance {

class InTheMainWindow : public Acceptance
{
protected:
    void TearDown() override
    {
        vl::view::FileDialogs::setSaveFileName({});
        vl::view::FileDialogs::setExistingDirectory({});
        Acceptance::TearDown();
    }

    // The wizard's first backup of the encrypted profile "Home", in this program.
    void firstBackup()
    {
        putFiles();
        ASSERT_EQ(runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
            walkTheWizard(kPassword);
            expectFilesOnTheDrive();
        }),
            0);
    }

    // The next start (a child program, see runAgainInChild): the profile is
    // opened with its password, the main window shows and `inMainWindow`
    // acts there; then the person closes the window.
    void inTheMainWindow(const std::function<void()>& inMainWindow)
    {
        ASSERT_TRUE(inChild());
        ASSERT_EQ(runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
            ASSERT_NE(waitForWindow("LoginWindow"), nullptr);
            ASSERT_TRUE(type("passwordField", kPassword));
            ASSERT_TRUE(click("okButton"));
            ASSERT_NE(waitForWindow("MainWindowBackup"), nullptr) << messages.texts().join(QLatin1Char('\n')).toStdString();
            inMainWindow();
            if (QWidget* main = windowNamed("MainWindowBackup"))
                main->close();
            EXPECT_TRUE(waitFor([] { return vl::core::VlApplication::isQuitRequested(); }));
        }),
            0);
    }

    // What the person sees, for a failure's message: each visible window and
    // its visible labels and buttons with their texts.
    static std::string onScreen()
    {
        QStringList seen;
        for (QWidget* window : windows()) {
            seen << QString::fromLatin1(window->metaObject()->className()) + QLatin1Char(' ') + window->objectName();
            for (auto* label : window->findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty())
                    seen << QStringLiteral("  ") + label->objectName() + QStringLiteral(": ") + label->text();
            for (auto* button : window->findChildren<QAbstractButton*>())
                if (button->isVisible())
                    seen << QStringLiteral("  [") + button->objectName() + QStringLiteral("] ") + button->text();
        }
        return seen.join(QLatin1Char('\n')).toStdString();
    }

    // The tool bar's button for the action of that object name.
    static QToolButton* toolButton(const char* action)
    {
        for (QWidget* window : windows())
            for (auto* button : window->findChildren<QToolButton*>())
                if (button->isVisible() && button->defaultAction()
                    && button->defaultAction()->objectName() == QLatin1String(action))
                    return button;
        return nullptr;
    }

    // Clicks the tab that holds the page of that object name.
    static bool clickTab(const char* page)
    {
        auto* tabs = waitForWidget<QTabWidget>("tabWidget");
        auto* content = tabs ? tabs->findChild<QWidget*>(QLatin1String(page)) : nullptr;
        const int index = content ? tabs->indexOf(content) : -1;
        if (index < 0)
            return false;
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
        return waitFor([tabs, content] { return tabs->currentWidget() == content; });
    }

    // The row of the tree whose text is `name`, opening the folders on the
    // way with the arrow key as a person would, as deep as the tree goes (the
    // test's home lies as deep as its temporary folder); invalid when there
    // is none.
    static QModelIndex findRow(QTreeView* tree, const QString& name)
    {
        QModelIndex found;
        const std::function<void(const QModelIndex&)> look = [&](const QModelIndex& parent) {
            auto* model = tree->model();
            for (int row = 0; !found.isValid() && row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                if (index.data().toString() == name) {
                    found = index;
                    return;
                }
                if (model->hasChildren(index)) {
                    if (!tree->isExpanded(index)) {
                        tree->scrollTo(index);
                        select(tree, index);
                        QTest::keyClick(tree, Qt::Key_Right);
                        // Short on purpose: a folder that opens empty must not hold
                        // the search. Callers wait for the row itself, long enough
                        // for a busy machine, and search again once it has opened.
                        waitFor([tree, index] { return tree->model()->rowCount(index) > 0; }, 5000);
                    }
                    look(index);
                }
            }
        };
        look(QModelIndex());
        return found;
    }

    // Walks to the row with the arrow keys: a click would select it, and
    // the tree answers a selection by loading that folder's files again.
    static void select(QTreeView* tree, const QModelIndex& index)
    {
        if (!tree->currentIndex().isValid())
            QTest::keyClick(tree, Qt::Key_Home);
        const auto above = [tree](const QModelIndex& a, const QModelIndex& b) {
            return tree->visualRect(a).y() < tree->visualRect(b).y();
        };
        for (int guard = 500; guard > 0 && tree->currentIndex() != index; --guard) {
            tree->scrollTo(index);
            QTest::keyClick(tree, above(index, tree->currentIndex()) ? Qt::Key_Up : Qt::Key_Down);
        }
    }

    inline static const QString kPassword = QStringLiteral("Secret12");
};

} // namespace vl::acceptance
