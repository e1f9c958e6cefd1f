#pragma once

#include "view/backup/DefaultView.h"

#include <QSharedPointer>

#include <memory>

class QLabel;

namespace Ui {
class BackupManagerInstallationPanel;
class SelectDefaultProfileWidget;
class BackupManagerOptionInstall;
} // namespace Ui

namespace vl::model {
class AbstractProfileManager;
}

namespace vl::view {

// The wizard's offer to install the tray agent with the new profile, or to
// make the new profile the installed agent's default. Shows the profile
// manager's state and writes the user's choices back into it.
class BackupManagerInstallationPanel : public DefaultView
{
    Q_OBJECT
    Q_DISABLE_COPY(BackupManagerInstallationPanel)

public:
    explicit BackupManagerInstallationPanel(QWidget* parent = nullptr);
    ~BackupManagerInstallationPanel() override;

public slots:
    void slot_localize();

protected:
    using QAbstractItemView::dataChanged;

protected slots:
    virtual void dataChanged();
    void slot_defaultProfileChecked(bool checked);
    void slot_installManagerChecked(bool checked);

private slots:
    void slot_changedCursor();

private:
    // Puts a plain sentence in the place of the install row.
    void replaceByLabel(const QString& text);

    std::unique_ptr<Ui::BackupManagerInstallationPanel> m_ui;
    QSharedPointer<vl::model::AbstractProfileManager> m_manager;
    QLabel* m_replacementLabel = nullptr;
};

// The options editor's choice of the profile the installed tray agent backs
// up by default, among this computer's profiles.
class SelectDefaultProfileWidget : public DefaultView
{
    Q_OBJECT
    Q_DISABLE_COPY(SelectDefaultProfileWidget)

public:
    explicit SelectDefaultProfileWidget(QWidget* parent = nullptr);
    ~SelectDefaultProfileWidget() override;

public slots:
    void slot_localize();

protected:
    using QAbstractItemView::dataChanged;

protected slots:
    void dataChanged();

private slots:
    void slot_indexChanged(const QString& name);

private:
    std::unique_ptr<Ui::SelectDefaultProfileWidget> m_ui;
    QSharedPointer<vl::model::AbstractProfileManager> m_manager;
};

// The options editor's install button for the tray agent, shown while the
// agent is not installed.
class BackupManagerOptionInstall : public DefaultView
{
    Q_OBJECT
    Q_DISABLE_COPY(BackupManagerOptionInstall)

public:
    explicit BackupManagerOptionInstall(QWidget* parent = nullptr);
    ~BackupManagerOptionInstall() override;

public slots:
    void slot_localize();

protected:
    using QAbstractItemView::dataChanged;

protected slots:
    void dataChanged();

private slots:
    void slot_install();

private:
    std::unique_ptr<Ui::BackupManagerOptionInstall> m_ui;
    QSharedPointer<vl::model::AbstractProfileManager> m_manager;
};

} // namespace vl::view
