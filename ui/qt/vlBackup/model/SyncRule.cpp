/*
 * Keeps one selection rule as flags and texts and converts it to and from rule XML. Setters store
 * a value and emit signal_changed unless the rule is muted. toXML builds a new document from the
 * flags and writes a selected category as its full extension list. setData goes the other way: it
 * takes targets and filters from a document, recognises categories by their extensions, removes
 * those from the text and keeps the rest as custom extensions. A mailer rule carries neither
 * targets nor filters in its XML.
 */
#include "model/SyncRule.h"

namespace vl::model {

using vl::core::EFileType;
using vl::core::FileUtils;

namespace {

const QString kSyncRule = QStringLiteral("syncRule");
const QString kTargets = QStringLiteral("targets");
const QString kTarget = QStringLiteral("target");
const QString kFilters = QStringLiteral("filters");
const QString kFilter = QStringLiteral("filter");
const QString kType = QStringLiteral("type");
const QString kLocation = QStringLiteral("location");
const QString kExtension = QStringLiteral("EXTENSION");
const QString kMaxSize = QStringLiteral("MAX_SIZE");
const QString kMinDate = QStringLiteral("MIN_DATE");
const QString kMaxAge = QStringLiteral("MAX_AGE");
const QChar kComma = QLatin1Char(',');

// Gives null for a type without an extension list. The types in both order tables below have one,
// so initFilters can dereference the result unchecked.
const QStringList* categoryList(EFileType type)
{
    switch (type) {
    case vl::core::FILE_TYPE_DOCUMENT: return &FileUtils::TEXT_DOC;
    case vl::core::FILE_TYPE_SPREADSHEET: return &FileUtils::SPREADSHEETS;
    case vl::core::FILE_TYPE_PRESENTATION: return &FileUtils::PRESENTATION;
    case vl::core::FILE_TYPE_VIDEO: return &FileUtils::VIDEO;
    case vl::core::FILE_TYPE_PHOTO: return &FileUtils::PHOTOS;
    case vl::core::FILE_TYPE_MUSIC: return &FileUtils::MUSIC;
    case vl::core::FILE_TYPE_ARCHIVE: return &FileUtils::ARCHIVE;
    default: return nullptr;
    }
}

// The engines expect the categories in these orders; reading in a different
// order than writing is how the stored rules have always been read.
const EFileType kWritingOrder[] = { vl::core::FILE_TYPE_DOCUMENT, vl::core::FILE_TYPE_PHOTO,
    vl::core::FILE_TYPE_PRESENTATION, vl::core::FILE_TYPE_SPREADSHEET, vl::core::FILE_TYPE_VIDEO,
    vl::core::FILE_TYPE_MUSIC, vl::core::FILE_TYPE_ARCHIVE };
// The order decides who gets a shared extension: a recognised category removes its extensions from
// the text, so a later category no longer finds them.
const EFileType kReadingOrder[] = { vl::core::FILE_TYPE_DOCUMENT, vl::core::FILE_TYPE_MUSIC,
    vl::core::FILE_TYPE_SPREADSHEET, vl::core::FILE_TYPE_PRESENTATION, vl::core::FILE_TYPE_PHOTO,
    vl::core::FILE_TYPE_VIDEO, vl::core::FILE_TYPE_ARCHIVE };

void appendFilter(QDomDocument& document, QDomElement& filters, const QString& type, const QString& text)
{
    QDomElement filter = document.createElement(kFilter);
    filter.setAttribute(kType, type);
    // As a text node the value is escaped when the document is written out, so characters such as
    // & or < are allowed in it.
    filter.appendChild(document.createTextNode(text));
    filters.appendChild(filter);
}

} // namespace

QString type2String(SyncRuleType type) { return type == MAILER ? QStringLiteral("MAILER") : QStringLiteral("FILE"); }

QString location2String(SyncRuleLocation location)
{
    return location == ONLINE ? QStringLiteral("ONLINE") : QStringLiteral("LOCAL");
}

// Reads leniently: text other than exactly "MAILER", including an empty one, gives FILE.
SyncRuleType string2Type(const QString& text) { return text == QLatin1String("MAILER") ? MAILER : FILE; }

SyncRuleLocation string2Location(const QString& text) { return text == QLatin1String("ONLINE") ? ONLINE : LOCAL; }

SyncRule::SyncRule(SyncRuleLocation location, SyncRuleType type)
    : m_location(location)
    , m_type(type)
    , m_mailer(type == MAILER)
{ }

SyncRule::~SyncRule() = default;

// The XML is built in full before it is read, so even self-assignment reads from a separate
// document. No signal_changed is emitted; a caller that needs one must trigger it.
SyncRule& SyncRule::operator=(const SyncRule& other)
{
    setData(other.toXML());
    return *this;
}

// A change made while muted is not remembered; whoever lifts the mute decides whether to signal.
void SyncRule::notifyChanged()
{
    if (m_muteDepth == 0)
        emit signal_changed();
}

// Signals even when the value is the same as before.
void SyncRule::store(bool& flag, bool value)
{
    flag = value;
    notifyChanged();
}

void SyncRule::setDocSelected(bool selected) { store(m_doc, selected); }

void SyncRule::setSpreadSheetSelected(bool selected) { store(m_spreadSheet, selected); }

void SyncRule::setPresentationSelected(bool selected) { store(m_presentation, selected); }

void SyncRule::setVideoSelected(bool selected) { store(m_video, selected); }

void SyncRule::setPhotosSelected(bool selected) { store(m_photos, selected); }

void SyncRule::setMusicSelected(bool selected) { store(m_music, selected); }

void SyncRule::setArchiveSelected(bool selected) { store(m_archive, selected); }

void SyncRule::setMailerSelected(bool selected) { store(m_mailer, selected); }

void SyncRule::setOtherFilesSelected(bool selected) { store(m_otherFiles, selected); }

void SyncRule::setAllFilesSelected(bool selected) { store(m_allFiles, selected); }

void SyncRule::setSomeFilesSelected(bool selected) { store(m_someFiles, selected); }

// The one place that ties a category to its flag; a new category needs an entry here, in
// categoryList and in both order tables.
bool* SyncRule::categoryFlag(EFileType type)
{
    switch (type) {
    case vl::core::FILE_TYPE_DOCUMENT: return &m_doc;
    case vl::core::FILE_TYPE_SPREADSHEET: return &m_spreadSheet;
    case vl::core::FILE_TYPE_PRESENTATION: return &m_presentation;
    case vl::core::FILE_TYPE_VIDEO: return &m_video;
    case vl::core::FILE_TYPE_PHOTO: return &m_photos;
    case vl::core::FILE_TYPE_MUSIC: return &m_music;
    case vl::core::FILE_TYPE_ARCHIVE: return &m_archive;
    default: return nullptr;
    }
}

bool SyncRule::isCategorySelected(EFileType type) const
{
    // The cast lets the const reader share the lookup; the flag is only read through it.
    const bool* flag = const_cast<SyncRule*>(this)->categoryFlag(type);
    return flag && *flag;
}

// Silent on purpose of its callers: addFileExtension and removeFileExtension signal themselves,
// while initFilters sets the categories without signalling.
void SyncRule::setCategory(EFileType type, bool selected)
{
    if (bool* flag = categoryFlag(type))
        *flag = selected;
}

// Selects the whole category, not a single extension.
void SyncRule::addFileExtension(EFileType type)
{
    setCategory(type, true);
    notifyChanged();
}

void SyncRule::removeFileExtension(EFileType type)
{
    setCategory(type, false);
    notifyChanged();
}

// The text is kept unchecked even when the filter is off; serializeFilters writes it only while
// the flag is on. The two date filters work the same way.
void SyncRule::setSizeFilter(bool selected, const QString& size)
{
    m_sizeFilter = selected;
    m_sizeLimit = size;
    notifyChanged();
}

void SyncRule::setRelativeDateFilter(bool selected, const QString& days)
{
    m_relativeDateFilter = selected;
    m_relativeDate = days;
    notifyChanged();
}

void SyncRule::setAbsoluteDateFilter(bool selected, const QString& date)
{
    m_absoluteDateFilter = selected;
    m_absoluteDate = date;
    notifyChanged();
}

void SyncRule::addCustomFileExtension(const QStringList& extensions)
{
    m_customExtensions = extensions;
    notifyChanged();
}

QString SyncRule::getOtherFiles() const { return m_customExtensions.join(kComma); }

// The nodes stay in the caller's document; toXML copies them when it writes.
void SyncRule::setTargets(QDomNodeList targets)
{
    m_targets = targets;
    notifyChanged();
}

void SyncRule::desactiveChangeSignalEmission() { ++m_muteDepth; }

void SyncRule::reactivateChangeSignalEmission(bool emitChange)
{
    // Mutes nest: after two, the first call goes from 2 to 1 and returns whatever its argument,
    // and the second reaches 0 and decides. With no mute active the call simply emits, which lets
    // a caller force a signal.
    if (m_muteDepth > 0 && --m_muteDepth > 0)
        return;
    if (emitChange)
        emit signal_changed();
}

QDomDocument SyncRule::toXML() const
{
    QDomDocument document;
    QDomElement rule = document.createElement(kSyncRule);
    rule.setAttribute(kType, type2String(m_type));
    rule.setAttribute(kLocation, location2String(m_location));
    // A mailer rule ends up as a bare element with its type and location.
    if (m_type != MAILER) {
        QDomElement targets = document.createElement(kTargets);
        // The nodes belong to another document. Importing makes deep copies; appending them
        // directly would take them out of their own tree.
        for (int i = 0; i < m_targets.size(); ++i)
            targets.appendChild(document.importNode(m_targets.item(i), true));
        rule.appendChild(targets);
        QDomElement filters = document.createElement(kFilters);
        serializeFilters(filters);
        rule.appendChild(filters);
    }
    document.appendChild(rule);
    return document;
}

void SyncRule::serializeFilters(QDomElement& filters) const
{
    QDomDocument document = filters.ownerDocument();
    // With all files selected no EXTENSION filter is written, and its absence is what initFilters
    // reads as all files.
    if (!m_allFiles) {
        QStringList pieces;
        for (const EFileType type : kWritingOrder) {
            // The full list is written, so a category recognised from part of its extensions is
            // completed on the next save.
            if (isCategorySelected(type))
                pieces << getStringFromList(type);
        }
        if (m_otherFiles)
            pieces << m_customExtensions;
        // Written even when the text is empty: dropping it would turn "nothing selected" into "all
        // files" on the next read.
        appendFilter(document, filters, kExtension, pieces.join(kComma));
    }
    if (m_sizeFilter)
        appendFilter(document, filters, kMaxSize, m_sizeLimit);
    if (m_absoluteDateFilter)
        appendFilter(document, filters, kMinDate, m_absoluteDate);
    if (m_relativeDateFilter)
        appendFilter(document, filters, kMaxAge, m_relativeDate);
}

QString SyncRule::getStringFromList(EFileType type) const
{
    const QStringList* list = categoryList(type);
    return list ? list->join(kComma) : QString();
}

// The type and location attributes are not read; those given to the constructor stay. No signal is
// emitted here.
void SyncRule::setData(const QDomDocument& document)
{
    m_document = document;
    if (m_type == MAILER)
        return;
    // Searches the whole document at any depth, unlike the targets below, which come from the
    // root's own list.
    m_filters = m_document.elementsByTagName(kFilter);
    m_targets = ownTargets(m_document.documentElement());
    initFilters();
}

QDomNodeList SyncRule::ownTargets(const QDomElement& rule)
{
    // Only the rule's own list: a target nested in another travels inside its
    // parent and must not be copied out beside it, or every save would grow it.
    QDomDocument document;
    QDomElement list = document.createElement(kTargets);
    document.appendChild(list);
    // Without a targets element this is a null element, the loop does not run and the result is an
    // empty list.
    const QDomElement targets = rule.firstChildElement(kTargets);
    for (QDomElement target = targets.firstChildElement(kTarget); !target.isNull();
         target = target.nextSiblingElement(kTarget))
        list.appendChild(document.importNode(target, true));
    return list.childNodes();
}

void SyncRule::initFilters()
{
    m_someFiles = false;
    // Each reading starts from this document's own text, so what an earlier
    // document left behind can never turn into custom extensions.
    m_extensionText.clear();
    for (int i = 0; i < m_filters.size(); ++i) {
        const QDomElement filter = m_filters.item(i).toElement();
        const QString type = filter.attribute(kType);
        if (type == kExtension) {
            m_someFiles = true;
            // If several EXTENSION filters are present, the last one wins.
            m_extensionText = filter.text();
        } else if (type == kMinDate) {
            m_absoluteDate = filter.text();
            m_absoluteDateFilter = true;
        } else if (type == kMaxAge) {
            m_relativeDate = filter.text();
            m_relativeDateFilter = true;
        } else if (type == kMaxSize) {
            m_sizeLimit = filter.text();
            m_sizeFilter = true;
        }
    }
    m_allFiles = !m_someFiles;
    m_extensionText.append(kComma);
    // Each recognised category shortens m_extensionText, so this loop must finish before the rest
    // is split into custom extensions. With all files the text holds no extension and the
    // categories are switched off.
    for (const EFileType type : kReadingOrder)
        setCategory(type, isElementTypeSynced(*categoryList(type)));
    // Includes the extensions of categories that missed the threshold, so they are kept as custom
    // ones. Empty parts are skipped, so the added comma yields no entry.
    m_customExtensions = m_extensionText.split(kComma, Qt::SkipEmptyParts);
    if (!m_customExtensions.isEmpty())
        m_otherFiles = true;
}

// Tells whether enough of a category's extensions are in the text, and removes them from it if so;
// otherwise the text is left as it was.
bool SyncRule::isElementTypeSynced(const QStringList& extensions)
{
    if (extensions.isEmpty())
        return false;
    // Rounded down: a list of 4 gives int(3.2) = 3, so three matches suffice. A list of 1 gives 0,
    // yet still needs a match because the test sits inside the found branch.
    const int threshold = int(extensions.size() * 0.8);
    // Whole extensions only: "gz" must not be found inside "tgz".
    QStringList remaining = m_extensionText.split(kComma, Qt::SkipEmptyParts);
    int found = 0;
    bool synced = false;
    for (const QString& extension : extensions) {
        // Case matters here, and an extension repeated in the text counts as one match while its
        // copies all go.
        if (remaining.removeAll(extension) > 0) {
            ++found;
            if (found >= threshold)
                synced = true;
        }
    }
    // Done after the loop so that matches beyond the threshold are removed too and do not reappear
    // as custom extensions.
    if (synced)
        m_extensionText = remaining.join(kComma) + kComma;
    return synced;
}

} // namespace vl::model
