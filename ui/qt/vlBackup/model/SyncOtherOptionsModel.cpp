/*
 * Holds the browser, secure browsing, wallpaper and automatic sync choices of a profile and
 * announces changes to them. Setters store the value, then emit signal_modelChanged unless an
 * update is open; the outermost endUpdate sends a single signal_modelUpdated instead. The engine's
 * browser warning is passed on as a signal of this model.
 */
#include "model/SyncOtherOptionsModel.h"

#include "engine/SyncActionController.h"

namespace vl::model {

SyncOtherOptionsModel::SyncOtherOptionsModel()
    : m_actionController(vl::core::SyncActionController::getInstance())
{
    connect(m_actionController.data(), &vl::core::SyncActionController::signal_warningBrowserOpened, this,
        &SyncOtherOptionsModel::slot_informUserBrowserOpen);
}

SyncOtherOptionsModel::~SyncOtherOptionsModel() = default;

void SyncOtherOptionsModel::announce(SOOM_changed_t kind)
{
    if (!m_updating)
        emit signal_modelChanged(kind);
}

void SyncOtherOptionsModel::setSelectedBrowser(QString id)
{
    m_selectedBrowser = std::move(id);
    announce(SOOM_BROWSER);
}

void SyncOtherOptionsModel::setSecureBrowsing(bool on)
{
    m_secureBrowsing = on;
    announce(SOOM_SECURE_BROWSING);
}

void SyncOtherOptionsModel::setWallpaperSelected(bool on)
{
    m_wallpaper = on;
    announce(SOOM_WALLPAPER);
}

void SyncOtherOptionsModel::setAutoSyncSelected(bool on)
{
    m_autoSync = on;
    announce(SOOM_AUTO_SYNC);
}

void SyncOtherOptionsModel::beginUpdate()
{
    m_updating = true;
    ++m_updateDepth;
}

void SyncOtherOptionsModel::endUpdate()
{
    // An inner end, say from depth 2 to 1, stays silent.
    if (--m_updateDepth > 0)
        return;
    m_updateDepth = 0;
    // Cleared before the refresh goes out, so a setter called by a listener announces its change
    // as usual.
    m_updating = false;
    emit signal_modelUpdated();
}

void SyncOtherOptionsModel::initializeData()
{
    m_actionController->retrieveAvailableBrowsers(this);
    m_actionController->retrieveSelectedBrowser(this);
    m_actionController->retrieveMisceleniousOptions(this);
    emit signal_modelInitialized();
}

// Sent even during an update, since it does not go through announce.
void SyncOtherOptionsModel::forceSave() { emit signal_modelChanged(SOOM_SAVE); }

void SyncOtherOptionsModel::slot_informUserBrowserOpen() { emit signal_warningBrowserOpened(); }

} // namespace vl::model
