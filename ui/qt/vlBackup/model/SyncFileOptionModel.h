#pragma once

#include "model/SyncRule.h"

#include <QMetaType>
#include <QObject>
#include <QSharedPointer>

namespace vl::core {
class SyncActionController;
}

namespace vl::model {

class FileOptionTreeModel;

// What a change of the file options asks the sync engine to do.
enum SFOM_changed_t : int {
    SFOM_CANCEL = 0,
    SFOM_FILE_TYPE = 1,
    SFOM_SAVE = 2,
};

// The file categories a sync profile synchronises, as the engine's bit mask,
// kept in step with the profile's FILE selection rule. Changes are announced,
// never written to the engine here: the bridge's save slot does that.
class SyncFileOptionModel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SyncFileOptionModel)

public:
    enum fileType_t : int {
        FT_DOCUMENT = 0x1,
        FT_SPREADSHEET = 0x2,
        FT_PRESENTATION = 0x4,
        FT_PICTURE = 0x8,
        FT_MUSIC = 0x10,
        FT_VIDEO = 0x20,
        FT_ARCHIVE = 0x40,
        FT_ALL_FILES = 0x1000,
        FT_OFFICE = FT_DOCUMENT | FT_SPREADSHEET | FT_PRESENTATION,
        FT_MEDIA = FT_PICTURE | FT_MUSIC | FT_VIDEO,
    };

    SyncFileOptionModel();
    ~SyncFileOptionModel() override;

    [[nodiscard]] int getFileType() const { return m_fileType; }
    [[nodiscard]] bool isAllFilesSelected() const { return m_fileType & FT_ALL_FILES; }
    [[nodiscard]] bool isDocumentSelected() const { return isCategorySelected(FT_DOCUMENT); }
    [[nodiscard]] bool isSpreadSheetSelected() const { return isCategorySelected(FT_SPREADSHEET); }
    [[nodiscard]] bool isPresentationSelected() const { return isCategorySelected(FT_PRESENTATION); }
    [[nodiscard]] bool isPictureSelected() const { return isCategorySelected(FT_PICTURE); }
    [[nodiscard]] bool isMusiqueSelected() const { return isCategorySelected(FT_MUSIC); }
    [[nodiscard]] bool isVideoSelected() const { return isCategorySelected(FT_VIDEO); }
    [[nodiscard]] bool isArchiveSelected() const { return isCategorySelected(FT_ARCHIVE); }
    [[nodiscard]] Qt::CheckState isOfficeSelected() const { return groupState(FT_OFFICE); }
    [[nodiscard]] Qt::CheckState isMediaSelected() const { return groupState(FT_MEDIA); }

    void selectAllFiles(bool selected);
    void selectDocumentFiles(bool selected);
    void selectSpreadSheetFiles(bool selected);
    void selectPresentationFiles(bool selected);
    void selectPictureFiles(bool selected);
    void selectMusiqueFiles(bool selected);
    void selectVideoFiles(bool selected);
    void selectArchiveFiles(bool selected);
    void selectOfficeFiles(bool selected);
    void selectMediaFiles(bool selected);
    // Replaces the whole mask, unknown bits included.
    void setFileType(int mask);

    // The FILE rule whose categories follow the mask; its folders belong to the file tree.
    [[nodiscard]] QSharedPointer<SyncRule> getSyncRule() const { return m_rule; }

    // Attaches the file options dialog's folder tree and hands it the rule.
    void setTreeModel(QSharedPointer<FileOptionTreeModel> tree);
    // Ends a running folder listing of the tree.
    void stopAction();

    void beginUpdate();
    void endUpdate();

    // Reads the categories and starts filling the folder tree; false, and no
    // signal_modelInitialized(), when no tree is attached.
    bool initializeData();
    void forceSave();
    void cancelModifications();

signals:
    void signal_modelChanged(vl::model::SFOM_changed_t kind = vl::model::SFOM_SAVE);
    void signal_modelUpdated();
    void signal_itemChecked();
    void signal_modelInitialized();

private slots:
    void slot_initDone();

private:
    [[nodiscard]] bool isCategorySelected(int bit) const { return m_fileType & (bit | FT_ALL_FILES); }
    [[nodiscard]] Qt::CheckState groupState(int group) const;
    void selectCategories(int bits, bool selected);
    void storeBits(int bits, bool selected);
    // Sets the rule's flags with its change signal held back, so it announces once.
    void setRuleCategories(int bits, bool selected);
    void announceFileTypeChange();

    int m_fileType = 0;
    QSharedPointer<FileOptionTreeModel> m_tree;
    QSharedPointer<SyncRule> m_rule;
    SyncRule m_savedRule{ LOCAL, FILE };
    bool m_updating = false;
    int m_updateDepth = 0;
    QSharedPointer<vl::core::SyncActionController> m_actionController;
};

} // namespace vl::model

Q_DECLARE_METATYPE(vl::model::SFOM_changed_t)
