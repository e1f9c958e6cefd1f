#pragma once

#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace vl::core {
class SyncActionController;
}

namespace vl::model {

// What changed in the other options.
enum SOOM_changed_t : int {
    SOOM_BROWSER = 0,
    SOOM_SECURE_BROWSING = 1,
    SOOM_WALLPAPER = 2,
    SOOM_AUTO_SYNC = 3,
    SOOM_CANCEL = 4,
    SOOM_SAVE = 5,
};

// The rest of a sync profile: the browser whose favourites are synchronised,
// secure browsing and synchronisation at start-up, the wallpaper. Changes
// are announced for the bridge to write.
class SyncOtherOptionsModel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SyncOtherOptionsModel)

public:
    SyncOtherOptionsModel();
    ~SyncOtherOptionsModel() override;

    // The list itself, so a view sees later changes.
    [[nodiscard]] const QStringList& getSupportedBrowsers() const { return m_supportedBrowsers; }
    [[nodiscard]] QString getSelectedBrowser() const { return m_selectedBrowser; }
    [[nodiscard]] bool isSecureBrowsing() const { return m_secureBrowsing; }
    [[nodiscard]] bool isWallpaperSelected() const { return m_wallpaper; }
    [[nodiscard]] bool isAutoSyncSelected() const { return m_autoSync; }

    void setSelectedBrowser(QString id);
    void setSecureBrowsing(bool on);
    void setWallpaperSelected(bool on);
    void setAutoSyncSelected(bool on);

    void clearSupportedBrowsers() { m_supportedBrowsers.clear(); }
    void addSupportedBrowser(QString id) { m_supportedBrowsers.append(std::move(id)); }

    void beginUpdate();
    void endUpdate();

    void initializeData();
    void forceSave();

public slots:
    void slot_informUserBrowserOpen();

signals:
    void signal_modelChanged(vl::model::SOOM_changed_t kind = vl::model::SOOM_SAVE);
    void signal_modelUpdated();
    void signal_warningBrowserOpened();
    void signal_modelInitialized();

private:
    void announce(SOOM_changed_t kind);

    int m_updateDepth = 0;
    QStringList m_supportedBrowsers;
    QString m_selectedBrowser;
    bool m_secureBrowsing = false;
    bool m_wallpaper = false;
    bool m_autoSync = false;
    bool m_updating = false;
    QSharedPointer<vl::core::SyncActionController> m_actionController;
};

} // namespace vl::model

Q_DECLARE_METATYPE(vl::model::SOOM_changed_t)
