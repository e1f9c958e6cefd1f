#pragma once

#include "model/SyncRule.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <utility>

namespace vl::core {
class BackupActionController;
}

namespace vl::model {

// A backup profile's selection rules, one of them current, and the engine,
// interface, host and marketing options the engine stores with the profile.
// Selection operations work on the current rule, so an editor handles the
// rule of the location it shows without knowing the rule list.
class BackupOptionsModel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(BackupOptionsModel)

public:
    BackupOptionsModel();
    ~BackupOptionsModel() override;

    // Rules: at most one per (type, location); a duplicate is dropped.
    void addSyncRule(QSharedPointer<SyncRule> rule);
    [[nodiscard]] bool existSyncRule(SyncRuleType type, SyncRuleLocation location) const;
    [[nodiscard]] QSharedPointer<SyncRule> getSyncRule(SyncRuleType type, SyncRuleLocation location) const;
    void removeSyncRule(QSharedPointer<SyncRule> rule);
    // Empties the list and leaves no current rule until a location is selected.
    void removeAllSyncRules();
    [[nodiscard]] QSharedPointer<SyncRule> getCurrentSyncRule() const;
    void selectSyncRuleLocation(SyncRuleLocation location);

    // Forwarded to the current rule; without one, getters answer false or
    // empty and setters do nothing.
    [[nodiscard]] bool isAllFilesSelected() const;
    [[nodiscard]] bool isSomeFilesSelected() const;
    [[nodiscard]] bool isDocumentSelected() const;
    [[nodiscard]] bool isSpreadSheetSelected() const;
    [[nodiscard]] bool isPresentationSelected() const;
    [[nodiscard]] bool isPhotosSelected() const;
    [[nodiscard]] bool isMusiqueSelected() const;
    [[nodiscard]] bool isVideoSelected() const;
    [[nodiscard]] bool isMailerSelected() const;
    [[nodiscard]] bool isOtherFilesSelected() const;
    [[nodiscard]] bool isRelativeDateFilterSelected() const;
    [[nodiscard]] bool isAbsoluteDateFilterSelected() const;
    [[nodiscard]] bool isSizeFilterSelected() const;
    [[nodiscard]] bool isOnlineSizeFilterSelected() const;

    void selectDocumentFiles(bool selected);
    void selectSpreadSheetFiles(bool selected);
    void selectPresentationFiles(bool selected);
    void selectPhotosFiles(bool selected);
    void selectMusiqueFiles(bool selected);
    void selectVideoFiles(bool selected);
    void selectOtherFiles(bool selected);
    void selectSomeFiles(bool selected);
    void selectAllFiles(bool selected);
    void selectSizeFilter(bool localOn, bool onlineOn, const QString& localSize, const QString& onlineSize);
    void selectRelativeDateFilter(bool selected, const QString& days);
    void selectAbsoluteDateFilter(bool selected, const QString& date);
    [[nodiscard]] const QString& getSizeFilter() const;
    [[nodiscard]] const QString& getRelativeDateFilter() const;
    [[nodiscard]] const QString& getAbsoluteDateFilter() const;
    [[nodiscard]] QString getOtherFiles() const;
    // Extensions separated by commas, semicolons or spaces.
    void setCustomFileExtension(QString text);
    [[nodiscard]] QDomNodeList getTargets() const;
    // The ticked targets as one <targets> element, as a restore request carries them.
    [[nodiscard]] QString getTargetsText() const;
    void setTargets(QDomNodeList targets);
    [[nodiscard]] bool asTargetsIncluded() const;

    void selectMailerFiles(bool selected);

    void setGuiOptions(QDomElement gui);
    void setHostOptions(QDomElement host);
    void setMarketingOptions(QDomElement marketing);
    void setEngineOptions(QDomElement engine);

    [[nodiscard]] QString getVersion() const;
    void setVersion(const QString& version);
    [[nodiscard]] QString getLanguageBackup() const;
    void setLanguageBackup(const QString& language);
    void setCurrentHostId(QString hostId);
    [[nodiscard]] QString getCurrentHostId() const;

    void setSetupDone(bool done);
    [[nodiscard]] bool isSetupDone() const;
    // Switching live backup on also starts backups automatically.
    void setLiveBackup(bool live);
    [[nodiscard]] bool isLiveBackup() const;
    void setAutoStartBackup(bool autoStart);
    [[nodiscard]] bool isAutoStartBackup() const;
    void setNbRevisionsToKeep(unsigned int revisions);
    [[nodiscard]] unsigned int getNbRevisionsToKeep() const;
    // The automatic online backup belongs to the profile; kept for callers.
    void setAutoStartOnlineBackup(bool autoStart);

    // Figures in MiB, as the engine reports them.
    void setDeviceCapacity(quint64 capacity);
    [[nodiscard]] quint64 getDeviceCapacity() const;
    void setDeviceFreeSpace(quint64 freeSpace);
    [[nodiscard]] quint64 getDeviceFreeSpace() const;
    void updateDeviceCapacity();

    void startSizeEstimator(QSharedPointer<BackupOptionsModel> self);
    void StopSizeEstimator();
    void updateSizeEstimated(quint64 bytes);
    [[nodiscard]] quint64 getDeviceSizeEstimated() const;
    // An estimate has come in: 0 bytes is then a size, not "not yet known".
    [[nodiscard]] bool hasSizeEstimate() const { return m_sizeEstimateKnown; }
    // The engine refused to estimate: no figure will come, for this reason.
    void refuseSizeEstimate(const QString& reason);

    void addCampaignMarketingExclusion(const QString& campaign);
    [[nodiscard]] bool isCampaignMarketingExcluded(const QString& campaign) const;

    void updateOptions();

    // The "syncRules" element made in `document`, not attached to it.
    [[nodiscard]] QDomElement serializeSyncRules(QDomDocument document);
    // The "options" element, made in a new document.
    [[nodiscard]] QDomElement toXML();

signals:
    void signal_optionsLoaded();
    void signal_optionsUpdated();
    void signal_sizeEstimatedUpdated();
    void signal_sizeEstimateRefused(const QString& reason);

private:
    // The current rule's answer; false while there is none.
    [[nodiscard]] bool ask(bool (SyncRule::*getter)() const) const
    {
        return m_currentRule && (*m_currentRule.*getter)();
    }
    // Passes a change to the current rule, if there is one.
    template <typename... Params, typename... Args> void tell(void (SyncRule::*setter)(Params...), Args&&... args)
    {
        if (m_currentRule)
            (*m_currentRule.*setter)(std::forward<Args>(args)...);
    }

    QList<QSharedPointer<SyncRule>> m_rules;
    QSharedPointer<SyncRule> m_currentRule;
    QSharedPointer<SyncRule> m_mailerRule;
    QDomElement m_guiOptions;
    QDomElement m_hostOptions;
    QDomElement m_engineOptions;
    QDomElement m_marketingOptions;
    QString m_currentHostId;
    quint64 m_deviceCapacity = 0;
    quint64 m_deviceFreeSpace = 0;
    quint64 m_sizeEstimated = 0;
    bool m_sizeEstimateKnown = false;
    unsigned int m_nbRevisionsToKeep = 0;
    bool m_liveBackup = false;
    bool m_autoStartBackup = false;
    bool m_setupDone = false;
    // Not owned: the controller keeps the options of its running estimate,
    // so a strong reference here would keep both alive for ever.
    QWeakPointer<vl::core::BackupActionController> m_actionController;
};

} // namespace vl::model
