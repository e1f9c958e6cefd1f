/*
 * Declares the rule that says which files, or which mail data, a profile takes, together with the
 * text forms of its type and location. Views and models change it through setters and listen to
 * signal_changed; loading and saving go through setData and toXML. Flags and texts are the working
 * state, and XML is built from them on request. Several changes can be grouped by muting the
 * signal first and lifting the mute with a final emission.
 */
#pragma once

#include "core/FileUtils.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace vl::model {

// Stored in the XML as text through location2String, not as these numbers.
enum SyncRuleLocation : int {
    LOCAL = 1,
    ONLINE = 2,
};

// Unscoped, so inside vl::model the name FILE means this value and hides the C library type of
// that name.
enum SyncRuleType : int {
    FILE = 1,
    MAILER = 2,
};

[[nodiscard]] QString type2String(SyncRuleType type);
[[nodiscard]] QString location2String(SyncRuleLocation location);
// Unknown text falls back to FILE, and in string2Location to LOCAL, so a failed reading cannot be
// told from a real one.
[[nodiscard]] SyncRuleType string2Type(const QString& text);
[[nodiscard]] SyncRuleLocation string2Location(const QString& text);

// One selection rule of a profile: the folders it takes (targets) and the
// filters narrowing the files found there, or, for a mailer rule, the mail
// program's data. Reads and writes the rule XML the engines store.
class SyncRule : public QObject
{
    Q_OBJECT

public:
    SyncRule(SyncRuleLocation location, SyncRuleType type);
    // To duplicate a rule, construct one with the wanted location and type, then assign to it.
    SyncRule(const SyncRule&) = delete;
    ~SyncRule() override;

    // Copies the other rule's content through its XML; location, type,
    // mailer flag and mute depth stay this rule's own.
    SyncRule& operator=(const SyncRule& other);

    [[nodiscard]] SyncRuleLocation getLocation() const { return m_location; }
    [[nodiscard]] SyncRuleType getType() const { return m_type; }

    [[nodiscard]] bool isDocSelected() const { return m_doc; }
    void setDocSelected(bool selected);
    [[nodiscard]] bool isSpreadSheetSelected() const { return m_spreadSheet; }
    void setSpreadSheetSelected(bool selected);
    [[nodiscard]] bool isPresentationSelected() const { return m_presentation; }
    void setPresentationSelected(bool selected);
    [[nodiscard]] bool isVideoSelected() const { return m_video; }
    void setVideoSelected(bool selected);
    [[nodiscard]] bool isPhotosSelected() const { return m_photos; }
    void setPhotosSelected(bool selected);
    [[nodiscard]] bool isMusicSelected() const { return m_music; }
    void setMusicSelected(bool selected);
    [[nodiscard]] bool isArchiveSelected() const { return m_archive; }
    void setArchiveSelected(bool selected);
    [[nodiscard]] bool isMailerSelected() const { return m_mailer; }
    void setMailerSelected(bool selected);
    [[nodiscard]] bool isOtherFilesSelected() const { return m_otherFiles; }
    void setOtherFilesSelected(bool selected);
    [[nodiscard]] bool isAllFilesSelected() const { return m_allFiles; }
    // Does not touch the some-files flag, nor the reverse; a caller switching between the two sets
    // both. Writing looks at the all-files flag alone.
    void setAllFilesSelected(bool selected);
    [[nodiscard]] bool isSomeFilesSelected() const { return m_someFiles; }
    void setSomeFilesSelected(bool selected);

    // Categories 0 to 6; other values change nothing but still announce.
    void addFileExtension(vl::core::EFileType type);
    void removeFileExtension(vl::core::EFileType type);

    void setSizeFilter(bool selected, const QString& size);
    void setRelativeDateFilter(bool selected, const QString& days);
    void setAbsoluteDateFilter(bool selected, const QString& date);
    [[nodiscard]] bool isSizeFilterSelected() const { return m_sizeFilter; }
    [[nodiscard]] bool isRelativeDateFilterSelected() const { return m_relativeDateFilter; }
    [[nodiscard]] bool isAbsoluteDateFilterSelected() const { return m_absoluteDateFilter; }
    // These references show later changes and are valid as long as the rule lives; copy the text
    // to keep an earlier value.
    [[nodiscard]] const QString& getSizeFilter() const { return m_sizeLimit; }
    [[nodiscard]] const QString& getRelativeDateFilter() const { return m_relativeDate; }
    [[nodiscard]] const QString& getAbsoluteDateFilter() const { return m_absoluteDate; }

    // Replaces the custom extensions as given; the other-files flag is left alone.
    void addCustomFileExtension(const QStringList& extensions);
    // Joined with commas, in the form used inside the EXTENSION filter.
    [[nodiscard]] QString getOtherFiles() const;

    [[nodiscard]] QDomNodeList getTargets() const { return m_targets; }
    void setTargets(QDomNodeList targets);
    [[nodiscard]] bool asTargetsIncluded() const { return !m_targets.isEmpty(); }

    // Needs one matching reactivateChangeSignalEmission call, or the setters stay silent.
    void desactiveChangeSignalEmission();
    void reactivateChangeSignalEmission(bool emitChange);

    [[nodiscard]] QDomDocument toXML() const;
    // Adopts a rule document (shared, not copied) and derives the flags from it.
    void setData(const QDomDocument& document);

signals:
    void signal_changed();

private:
    void serializeFilters(QDomElement& filters) const;
    [[nodiscard]] QString getStringFromList(vl::core::EFileType type) const;
    void initFilters();
    [[nodiscard]] static QDomNodeList ownTargets(const QDomElement& rule);
    // Also shortens m_extensionText on success, so asking twice about the same category can give
    // different answers.
    [[nodiscard]] bool isElementTypeSynced(const QStringList& extensions);
    [[nodiscard]] bool* categoryFlag(vl::core::EFileType type);
    [[nodiscard]] bool isCategorySelected(vl::core::EFileType type) const;
    // Unlike the public setters, emits nothing.
    void setCategory(vl::core::EFileType type, bool selected);
    void store(bool& flag, bool value);
    void notifyChanged();

    SyncRuleLocation m_location;
    SyncRuleType m_type;
    QDomDocument m_document;
    // After setData these are copies in a separate document; after setTargets, the caller's own
    // nodes.
    QDomNodeList m_targets;
    // Filters of the document read last. The setters do not update them, and toXML works from the
    // flags instead.
    QDomNodeList m_filters;
    bool m_doc = false;
    bool m_spreadSheet = false;
    bool m_presentation = false;
    bool m_video = false;
    bool m_photos = false;
    bool m_music = false;
    bool m_archive = false;
    // Set from the type at construction and not part of the XML.
    bool m_mailer = false;
    // Decides whether m_customExtensions is written; the list itself survives while this is off.
    bool m_otherFiles = false;
    // False in a new rule, so a file rule writes an empty EXTENSION filter until something is
    // selected.
    bool m_allFiles = false;
    bool m_someFiles = false;
    bool m_sizeFilter = false;
    bool m_relativeDateFilter = false;
    bool m_absoluteDateFilter = false;
    QString m_absoluteDate;
    QString m_relativeDate;
    QString m_sizeLimit;
    // Working text of the reading step: starts as the EXTENSION filter's content and shrinks as
    // categories are recognised.
    QString m_extensionText;
    QStringList m_customExtensions;
    // Counts open mutes; the setters signal only at 0.
    quint16 m_muteDepth = 0;
};

} // namespace vl::model
