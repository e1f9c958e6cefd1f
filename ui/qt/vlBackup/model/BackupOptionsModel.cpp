/*
 * Holds the editable options of a backup profile and turns them into the XML kept with it. Edits
 * of file kinds, filters and targets go to m_currentRule, which selectSyncRuleLocation picks from
 * m_rules. The option elements are handed in as DOM handles; the engine flags and the revision
 * count are copied out of theirs into members and written back by toXML, which also refreshes
 * version and language. Size and capacity queries go to the controller through a weak pointer, and
 * an estimate comes back through updateSizeEstimated or refuseSizeEstimate.
 */
#include "model/BackupOptionsModel.h"

#include "core/InstallPathSingleton.h"
#include "core/VlApplication.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QTextStream>

namespace vl::model {

namespace {

const QString kDefaultVersion = QStringLiteral("2.7.00000");
const QString kVersion = QStringLiteral("version");
const QString kLanguage = QStringLiteral("language");
const QString kBlacklist = QStringLiteral("blacklist");
const QString kCampaign = QStringLiteral("campaign");
const QString kSetupDone = QStringLiteral("isSetupDone");
const QString kLiveSync = QStringLiteral("doLiveSync");
const QString kSyncInStart = QStringLiteral("doSyncInStart");
const QString kRevisions = QStringLiteral("nbRevisionToKeep");
const QString kTrue = QStringLiteral("true");

QString boolText(bool value) { return value ? kTrue : QStringLiteral("false"); }

// Gives the getters that return a reference something that outlives the call when there is no
// current rule; a temporary QString would dangle.
const QString& emptyText()
{
    static const QString empty;
    return empty;
}

} // namespace

// The initial current rule is not in m_rules, so edits to it reach the saved XML only if it is
// also passed to addSyncRule.
BackupOptionsModel::BackupOptionsModel()
    : m_currentRule(new SyncRule(LOCAL, FILE))
    , m_actionController(vl::core::BackupActionController::getInstance())
{ }

BackupOptionsModel::~BackupOptionsModel() = default;

void BackupOptionsModel::addSyncRule(QSharedPointer<SyncRule> rule)
{
    // The lookup goes by type and location, not by pointer, so the rule already present wins: with
    // a LOCAL FILE rule listed, a second LOCAL FILE rule is ignored.
    if (!rule || existSyncRule(rule->getType(), rule->getLocation()))
        return;
    m_rules.append(rule);
}

bool BackupOptionsModel::existSyncRule(SyncRuleType type, SyncRuleLocation location) const
{
    return !getSyncRule(type, location).isNull();
}

QSharedPointer<SyncRule> BackupOptionsModel::getSyncRule(SyncRuleType type, SyncRuleLocation location) const
{
    for (const auto& rule : m_rules) {
        if (rule->getType() == type && rule->getLocation() == location)
            return rule;
    }
    return {};
}

void BackupOptionsModel::removeSyncRule(QSharedPointer<SyncRule> rule)
{
    if (rule && existSyncRule(rule->getType(), rule->getLocation()))
        m_rules.removeOne(rule);
}

void BackupOptionsModel::removeAllSyncRules()
{
    m_rules.clear();
    m_currentRule.reset();
}

QSharedPointer<SyncRule> BackupOptionsModel::getCurrentSyncRule() const { return m_currentRule; }

void BackupOptionsModel::selectSyncRuleLocation(SyncRuleLocation location)
{
    // There is no break, so the last match wins if a location has several non-mailer rules.
    // Without a match the current rule stays as it was, and the signal below is still emitted for
    // it.
    for (const auto& rule : m_rules) {
        if (rule->getLocation() == location && rule->getType() != MAILER)
            m_currentRule = rule;
    }
    if (m_currentRule)
        emit signal_optionsLoaded();
}

bool BackupOptionsModel::isAllFilesSelected() const { return ask(&SyncRule::isAllFilesSelected); }

bool BackupOptionsModel::isSomeFilesSelected() const { return ask(&SyncRule::isSomeFilesSelected); }

bool BackupOptionsModel::isDocumentSelected() const { return ask(&SyncRule::isDocSelected); }

bool BackupOptionsModel::isSpreadSheetSelected() const { return ask(&SyncRule::isSpreadSheetSelected); }

bool BackupOptionsModel::isPresentationSelected() const { return ask(&SyncRule::isPresentationSelected); }

bool BackupOptionsModel::isPhotosSelected() const { return ask(&SyncRule::isPhotosSelected); }

bool BackupOptionsModel::isMusiqueSelected() const { return ask(&SyncRule::isMusicSelected); }

bool BackupOptionsModel::isVideoSelected() const { return ask(&SyncRule::isVideoSelected); }

bool BackupOptionsModel::isMailerSelected() const { return ask(&SyncRule::isMailerSelected); }

bool BackupOptionsModel::isOtherFilesSelected() const { return ask(&SyncRule::isOtherFilesSelected); }

bool BackupOptionsModel::isRelativeDateFilterSelected() const { return ask(&SyncRule::isRelativeDateFilterSelected); }

bool BackupOptionsModel::isAbsoluteDateFilterSelected() const { return ask(&SyncRule::isAbsoluteDateFilterSelected); }

// The rule has one size filter, reported by location: with a LOCAL rule whose filter is on, this
// answers true and isOnlineSizeFilterSelected false; with an ONLINE rule it is the reverse.
bool BackupOptionsModel::isSizeFilterSelected() const
{
    return m_currentRule && m_currentRule->getLocation() == LOCAL && m_currentRule->isSizeFilterSelected();
}

bool BackupOptionsModel::isOnlineSizeFilterSelected() const
{
    return m_currentRule && m_currentRule->getLocation() == ONLINE && m_currentRule->isSizeFilterSelected();
}

void BackupOptionsModel::selectDocumentFiles(bool selected) { tell(&SyncRule::setDocSelected, selected); }

void BackupOptionsModel::selectSpreadSheetFiles(bool selected) { tell(&SyncRule::setSpreadSheetSelected, selected); }

void BackupOptionsModel::selectPresentationFiles(bool selected) { tell(&SyncRule::setPresentationSelected, selected); }

void BackupOptionsModel::selectPhotosFiles(bool selected) { tell(&SyncRule::setPhotosSelected, selected); }

void BackupOptionsModel::selectMusiqueFiles(bool selected) { tell(&SyncRule::setMusicSelected, selected); }

void BackupOptionsModel::selectVideoFiles(bool selected) { tell(&SyncRule::setVideoSelected, selected); }

void BackupOptionsModel::selectOtherFiles(bool selected) { tell(&SyncRule::setOtherFilesSelected, selected); }

void BackupOptionsModel::selectSomeFiles(bool selected) { tell(&SyncRule::setSomeFilesSelected, selected); }

void BackupOptionsModel::selectAllFiles(bool selected)
{
    if (!m_currentRule)
        return;
    if (selected) {
        // Archives are left as they are: "all files" never picked them.
        m_currentRule->setDocSelected(true);
        m_currentRule->setMusicSelected(true);
        m_currentRule->setPhotosSelected(true);
        m_currentRule->setPresentationSelected(true);
        m_currentRule->setSpreadSheetSelected(true);
        m_currentRule->setVideoSelected(true);
    }
    m_currentRule->setAllFilesSelected(selected);
}

void BackupOptionsModel::selectSizeFilter(
    bool localOn, bool onlineOn, const QString& localSize, const QString& onlineSize)
{
    if (!m_currentRule)
        return;
    // An editor passes both pairs and the location decides which one counts: on a LOCAL rule
    // (true, false, "10", "20") passes on true with "10"; on any other location the same call
    // passes on false with "20".
    if (m_currentRule->getLocation() == LOCAL)
        m_currentRule->setSizeFilter(localOn, localSize);
    else
        m_currentRule->setSizeFilter(onlineOn, onlineSize);
}

void BackupOptionsModel::selectRelativeDateFilter(bool selected, const QString& days)
{
    tell(&SyncRule::setRelativeDateFilter, selected, days);
}

void BackupOptionsModel::selectAbsoluteDateFilter(bool selected, const QString& date)
{
    tell(&SyncRule::setAbsoluteDateFilter, selected, date);
}

const QString& BackupOptionsModel::getSizeFilter() const
{
    return m_currentRule ? m_currentRule->getSizeFilter() : emptyText();
}

const QString& BackupOptionsModel::getRelativeDateFilter() const
{
    return m_currentRule ? m_currentRule->getRelativeDateFilter() : emptyText();
}

const QString& BackupOptionsModel::getAbsoluteDateFilter() const
{
    return m_currentRule ? m_currentRule->getAbsoluteDateFilter() : emptyText();
}

QString BackupOptionsModel::getOtherFiles() const { return m_currentRule ? m_currentRule->getOtherFiles() : QString(); }

void BackupOptionsModel::setCustomFileExtension(QString text)
{
    if (!m_currentRule)
        return;
    // Static, so the pattern is set up once. Each separator splits on its own and empty parts are
    // skipped: "doc, txt;odt" breaks at the comma and again at the space, and yields doc, txt and
    // odt.
    static const QRegularExpression separators(QStringLiteral("(,|;| )"));
    m_currentRule->addCustomFileExtension(text.split(separators, Qt::SkipEmptyParts));
}

QDomNodeList BackupOptionsModel::getTargets() const
{
    return m_currentRule ? m_currentRule->getTargets() : QDomNodeList();
}

QString BackupOptionsModel::getTargetsText() const
{
    QDomDocument document;
    QDomElement targets = document.createElement(QStringLiteral("targets"));
    const QDomNodeList ticked = getTargets();
    // Deep clones go into the new element, since appendChild on the node itself would move it out
    // of the tree it belongs to.
    for (int i = 0; i < ticked.size(); ++i)
        targets.appendChild(ticked.at(i).cloneNode(true));
    QString text;
    QTextStream stream(&text);
    targets.save(stream, 2);
    stream.flush();
    return text;
}

void BackupOptionsModel::setTargets(QDomNodeList targets) { tell(&SyncRule::setTargets, targets); }

bool BackupOptionsModel::asTargetsIncluded() const { return ask(&SyncRule::asTargetsIncluded); }

// The mailer has a rule of its own outside m_rules, and is also flagged on the current rule;
// serializeSyncRules wants both. Each switch-on makes a fresh rule, so whatever the previous
// mailer rule held is dropped.
void BackupOptionsModel::selectMailerFiles(bool selected)
{
    if (selected)
        m_mailerRule.reset(new SyncRule(LOCAL, MAILER));
    else
        m_mailerRule.reset();
    tell(&SyncRule::setMailerSelected, selected);
}

// QDomElement is a handle on a shared node, so setVersion and setLanguageBackup later change the
// tree this element came from, not a private copy.
void BackupOptionsModel::setGuiOptions(QDomElement gui) { m_guiOptions = gui; }

void BackupOptionsModel::setHostOptions(QDomElement host) { m_hostOptions = host; }

void BackupOptionsModel::setMarketingOptions(QDomElement marketing) { m_marketingOptions = marketing; }

// The flags are assigned directly rather than through setLiveBackup, so a stored doLiveSync of
// true with doSyncInStart of false is kept as read. An attribute counts as true only when its text
// is exactly "true"; a missing one reads as false.
void BackupOptionsModel::setEngineOptions(QDomElement engine)
{
    m_engineOptions = engine;
    m_setupDone = engine.attribute(kSetupDone) == kTrue;
    m_liveBackup = engine.attribute(kLiveSync) == kTrue;
    m_autoStartBackup = engine.attribute(kSyncInStart) == kTrue;
    // toUInt gives 0 for a missing or invalid text.
    m_nbRevisionsToKeep = engine.attribute(kRevisions).toUInt();
}

// The default covers both a missing attribute and gui options that were never set, because
// attribute on a null element returns the default.
QString BackupOptionsModel::getVersion() const { return m_guiOptions.attribute(kVersion, kDefaultVersion); }

void BackupOptionsModel::setVersion(const QString& version)
{
    if (!m_guiOptions.isNull())
        m_guiOptions.setAttribute(kVersion, version);
}

QString BackupOptionsModel::getLanguageBackup() const { return m_guiOptions.attribute(kLanguage); }

void BackupOptionsModel::setLanguageBackup(const QString& language)
{
    if (!m_guiOptions.isNull())
        m_guiOptions.setAttribute(kLanguage, language);
}

void BackupOptionsModel::setCurrentHostId(QString hostId) { m_currentHostId = hostId; }

QString BackupOptionsModel::getCurrentHostId() const { return m_currentHostId; }

void BackupOptionsModel::setSetupDone(bool done) { m_setupDone = done; }

bool BackupOptionsModel::isSetupDone() const { return m_setupDone; }

void BackupOptionsModel::setLiveBackup(bool live)
{
    m_liveBackup = live;
    // One-way: switching live backup off leaves the automatic start on, so true followed by false
    // ends with m_liveBackup false and m_autoStartBackup true.
    if (live)
        m_autoStartBackup = true;
}

bool BackupOptionsModel::isLiveBackup() const { return m_liveBackup; }

void BackupOptionsModel::setAutoStartBackup(bool autoStart) { m_autoStartBackup = autoStart; }

bool BackupOptionsModel::isAutoStartBackup() const { return m_autoStartBackup; }

void BackupOptionsModel::setNbRevisionsToKeep(unsigned int revisions) { m_nbRevisionsToKeep = revisions; }

unsigned int BackupOptionsModel::getNbRevisionsToKeep() const { return m_nbRevisionsToKeep; }

void BackupOptionsModel::setAutoStartOnlineBackup(bool) { }

void BackupOptionsModel::setDeviceCapacity(quint64 capacity) { m_deviceCapacity = capacity; }

quint64 BackupOptionsModel::getDeviceCapacity() const { return m_deviceCapacity; }

void BackupOptionsModel::setDeviceFreeSpace(quint64 freeSpace) { m_deviceFreeSpace = freeSpace; }

quint64 BackupOptionsModel::getDeviceFreeSpace() const { return m_deviceFreeSpace; }

void BackupOptionsModel::updateDeviceCapacity()
{
    if (const auto controller = m_actionController.toStrongRef())
        controller->getDeviceCapacity(this, vl::core::InstallPathSingleton::getInstallPath());
}

// The caller passes the shared pointer that already owns this object: the controller keeps it
// during the estimate, and a new QSharedPointer built from this would make a second owner and
// delete the object twice.
void BackupOptionsModel::startSizeEstimator(QSharedPointer<BackupOptionsModel> self)
{
    if (const auto controller = m_actionController.toStrongRef())
        controller->startSizeEstimator(self);
}

void BackupOptionsModel::StopSizeEstimator()
{
    if (const auto controller = m_actionController.toStrongRef())
        controller->stopSizeEstimator();
}

void BackupOptionsModel::updateSizeEstimated(quint64 bytes)
{
    m_sizeEstimated = bytes;
    // Both members are set before the signal, so a slot that asks hasSizeEstimate sees the new
    // figure.
    m_sizeEstimateKnown = true;
    emit signal_sizeEstimatedUpdated();
}

void BackupOptionsModel::refuseSizeEstimate(const QString& reason) { emit signal_sizeEstimateRefused(reason); }

quint64 BackupOptionsModel::getDeviceSizeEstimated() const { return m_sizeEstimated; }

void BackupOptionsModel::addCampaignMarketingExclusion(const QString& campaign)
{
    QDomElement blacklist = m_marketingOptions.firstChildElement(kBlacklist);
    if (blacklist.isNull())
        return;
    QDomDocument document = blacklist.ownerDocument();
    QDomElement entry = document.createElement(kCampaign);
    entry.appendChild(document.createTextNode(campaign));
    // blacklist shares its node with m_marketingOptions, so the entry is in the tree that toXML
    // copies and isCampaignMarketingExcluded searches.
    blacklist.appendChild(entry);
}

bool BackupOptionsModel::isCampaignMarketingExcluded(const QString& campaign) const
{
    if (campaign.isEmpty())
        return false;
    const QDomElement blacklist = m_marketingOptions.firstChildElement(kBlacklist);
    for (QDomElement entry = blacklist.firstChildElement(kCampaign); !entry.isNull();
         entry = entry.nextSiblingElement(kCampaign)) {
        if (entry.text() == campaign)
            return true;
    }
    return false;
}

void BackupOptionsModel::updateOptions() { emit signal_optionsUpdated(); }

// document is taken by value but is a handle, so the elements belong to the caller's document.
// Each rule's XML comes in a document of its own and is imported as a deep copy before it is
// appended.
QDomElement BackupOptionsModel::serializeSyncRules(QDomDocument document)
{
    QDomElement rules = document.createElement(QStringLiteral("syncRules"));
    for (const auto& rule : m_rules)
        rules.appendChild(document.importNode(rule->toXML().documentElement(), true));
    if (m_mailerRule && isMailerSelected())
        rules.appendChild(document.importNode(m_mailerRule->toXML().documentElement(), true));
    return rules;
}

QDomElement BackupOptionsModel::toXML()
{
    QDomDocument document;
    QDomElement options = document.createElement(QStringLiteral("options"));
    document.appendChild(options);

    // Stamped before the loop below, because importNode copies: a later change would miss the
    // result. The language is that of the application, so one set earlier through
    // setLanguageBackup is replaced.
    setVersion(vl::core::VlApplication::getVersionNumber());
    setLanguageBackup(vl::core::AppActionController::getInstance()->getLanguage());
    for (const QDomElement& element : { m_hostOptions, m_guiOptions, m_marketingOptions }) {
        if (!element.isNull())
            options.appendChild(document.importNode(element, true));
    }
    // The members decide these four attributes, and other attributes of the engine element pass
    // through untouched. Without an engine element none of the four is written.
    if (!m_engineOptions.isNull()) {
        m_engineOptions.setAttribute(kSetupDone, boolText(m_setupDone));
        m_engineOptions.setAttribute(kLiveSync, boolText(m_liveBackup));
        m_engineOptions.setAttribute(kSyncInStart, boolText(m_autoStartBackup));
        m_engineOptions.setAttribute(kRevisions, QString::number(m_nbRevisionsToKeep));
        options.appendChild(document.importNode(m_engineOptions, true));
    }
    options.appendChild(serializeSyncRules(document));
    return options;
}

} // namespace vl::model
